// Menu building levels, item numbers, prompts and the standard menus' entries.
#include <gtest/gtest.h>

#include "gui/menudef.h"

using namespace bruvano::gui::menudef;

namespace {
struct FakeMenu {
    std::string name;
};
struct FakeItem {
    std::string prompt;
};
using Stack = DefStack<FakeMenu, FakeItem>;
std::shared_ptr<FakeItem> It(const std::string& p) { return std::make_shared<FakeItem>(FakeItem{p}); }
}  // namespace

TEST(MenuDef, NestedLevelsHangFromTheLastItemBelow) {
    Stack s;
    auto bar = std::make_shared<FakeMenu>(FakeMenu{"bar"});
    EXPECT_TRUE(s.Begin(bar, true));
    EXPECT_TRUE(s.Add(It("Archivio")));
    auto sub = std::make_shared<FakeMenu>(FakeMenu{"archivio"});
    // Begin answers the look of the outermost level, so an inner level asking for false still gets
    // true.
    EXPECT_TRUE(s.Begin(sub, false));  // inner levels keep the outermost look
    s.Add(It("Archivio Produttori"));
    s.Add(It(""));
    s.Add(It("Tabella Operatori"));
    // End hands back the closed level: its menu, its items, whether it was outermost, and as owner
    // the last item added on the level below, here Archivio.
    auto closed = s.End();
    EXPECT_EQ(closed.menu, sub);
    EXPECT_FALSE(closed.outermost);
    ASSERT_TRUE(closed.owner);
    EXPECT_EQ(closed.owner->prompt, "Archivio");
    EXPECT_EQ(closed.items.size(), 3u);
    EXPECT_EQ(s.Top(), bar);
    s.Add(It("Bruvano"));
    auto outer = s.End();
    EXPECT_TRUE(outer.outermost);
    EXPECT_FALSE(outer.owner);
    EXPECT_EQ(outer.items.size(), 2u);
    EXPECT_FALSE(s.Open());
    // Nothing open: adding fails and closing gives nothing.
    EXPECT_FALSE(s.Add(It("x")));
    EXPECT_FALSE(s.End().menu);
    // A new outermost level takes its own look.
    EXPECT_FALSE(s.Begin(std::make_shared<FakeMenu>(), false));
}

TEST(MenuDef, ItemNumbersAreReusedAfterEnding) {
    ItemIds ids;
    // Numbers start at 20001, and Release hands them back, so after two releases the next number
    // is 20001 again.
    int a = ids.Next(), b = ids.Next();
    EXPECT_EQ(a, 20001);
    EXPECT_EQ(b, 20002);
    ids.Release();
    ids.Release();
    EXPECT_EQ(ids.Next(), 20001);
    // Numbers in use elsewhere are skipped.
    EXPECT_EQ(ids.Next([](int n) { return n == 20002 || n == 20003; }), 20004);
}

TEST(MenuDef, PromptsAccessLettersAndHints) {
    Prompt p = SplitPrompt("&Prossima finestra\tCTRL+F6");
    EXPECT_EQ(p.text, "&Prossima finestra");
    EXPECT_EQ(p.hint, "CTRL+F6");
    EXPECT_EQ(SplitPrompt("Configurazione").hint, "");
    // A doubled ampersand is a literal one. A single one marks the next letter, which AccessLetter
    // answers in upper case, and one at the very end marks nothing.
    EXPECT_EQ(StripAccess("Salva && &Esci"), "Salva & Esci");
    EXPECT_EQ(AccessLetter("Salva && &esci"), 'E');
    EXPECT_EQ(AccessLetter("Nessuna"), 0);
    EXPECT_EQ(AccessLetter("Fine&"), 0);
    std::vector<std::string> prompts{"Affianca &Orizzontalmente", "Affianca &Verticalmente", "", "&Sovrapponi"};
    // FindAccess compares without case, skips separators and answers the 0-based position, or -1.
    EXPECT_EQ(FindAccess(prompts, 'v'), 1);
    EXPECT_EQ(FindAccess(prompts, 'S'), 3);
    EXPECT_EQ(FindAccess(prompts, 'x'), -1);
    // Only these two results are pinned: 190 with the flag, 90 without.
    EXPECT_EQ(EntryWidth(100, true), 190);
    EXPECT_EQ(EntryWidth(100, false), 90);
}

TEST(MenuDef, WindowMenuEnablingByChildren) {
    const auto& m = WindowMenu();
    ASSERT_EQ(m.size(), 8u);
    EXPECT_TRUE(m[4].cPrompt.empty());
    EXPECT_EQ(m[3].cResName, "XWPRO_MEN");
    EXPECT_EQ(SplitPrompt(m[3].cPrompt).hint, "CTRL+F6");
    for (int children : {0, 1, 2}) {
        for (const auto& e : m) {
            if (e.cPrompt.empty()) continue;
            // Every entry is enabled with two or more child windows, every entry but Next with
            // one, and none with no children.
            bool want = children >= 2 || (children == 1 && e.action != WindowAction::Next);
            EXPECT_EQ(WindowEntryEnabled(e, children), want) << e.cPrompt << " with " << children;
        }
    }
}

TEST(MenuDef, InfoMenuOffersHelpOnlyWithTheFile) {
    auto without = InfoMenu(false);
    ASSERT_EQ(without.size(), 1u);
    EXPECT_EQ(without[0].cPrompt, "&Informazioni");
    // With the flag, a separator and the help entry follow Informazioni.
    auto with = InfoMenu(true);
    ASSERT_EQ(with.size(), 3u);
    EXPECT_TRUE(with[1].cPrompt.empty());
    EXPECT_EQ(with[2].cPrompt, "&Guida in Linea");
    EXPECT_EQ(with[2].cResName, "XHELP_MEN");
    EXPECT_EQ(with[2].action, InfoAction::Help);
}
