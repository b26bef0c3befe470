// Real windows saved and rebuilt: a window with a menu, a font and an array through
// Save / OREAD and SaveFile / LoadFile, events bound to the program's operations and run by
// a real click, damaged files, the program source and the control table.
#include <gtest/gtest.h>

#include <algorithm>

#include "gui/msgbox.h"
#include "gui/persist_classes.h"
#include "gui/persist_design.h"
#include "gui/text.h"
#include "gui/win/bar.h"
#include "gui/win/bitmap.h"
#include "gui/win/browse.h"
#include "gui/win/combobox.h"
#include "gui/win/gdi.h"
#include "gui/win/get.h"
#include "gui/win/kit.h"
#include "gui/win/menu.h"
#include "gui/win/msgbar.h"
#include "gui/win/persist_ops.h"
#include "support/win/harness.h"
#include "table/table.h"

using namespace bruvano;
using namespace bruvano::gui;
using namespace bruvano::testgui;

namespace {

// The folder under the temp path is created if missing; unlike the menu tests, its files are left
// in place.
std::string Folder() {
    wchar_t buf[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, buf);
    std::string dir = Narrow(buf) + "bruvano_persist_test\\";
    CreateDirectoryW(Widen(dir).c_str(), nullptr);
    return dir;
}

std::string MenuText(HMENU h, int pos) {
    wchar_t buf[256] = {};
    GetMenuStringW(h, static_cast<UINT>(pos), buf, 256, MF_BYPOSITION);
    return Narrow(buf);
}

// Message boxes answered and recorded; operations that record their calls.
struct Scene {
    // boxes records every message box; answer is what each one returns, true for yes.
    std::vector<MsgBoxRequest> boxes;
    bool answer = true;
    // One entry for each call of a known operation: the window it ran on and its arguments.
    std::vector<std::pair<TWindow*, std::vector<LPARAM>>> calls;
    MsgBoxHook oldBox;
    OperationLookup oldOps;
    // Both hooks are installed and the old ones kept; the destructor puts them back, so a Scene
    // must last for the whole test body.
    Scene() {
        oldBox = SetMsgBoxHook([this](const MsgBoxRequest& r) {
            boxes.push_back(r);
            return answer;
        });
        oldOps = SetOperationLookup([this](const std::string& name) -> WindowOperation {
            // Only SALVA and APRI are known; any other name gets an empty operation, which a load
            // reports as unknown.
            if (name != "SALVA" && name != "APRI") return {};
            return [this](TWindow& t, const std::vector<LPARAM>& args) -> Answer {
                calls.emplace_back(&t, args);
                return 0;
            };
        });
    }
    ~Scene() {
        SetMsgBoxHook(oldBox);
        SetOperationLookup(oldOps);
    }
};

// A window with a title, a menu bar with a pull-down and an accelerator, a bold font and
// an array in its Cargo.
std::shared_ptr<TWindow> RichWindow() {
    // cVarName "oMain" is what SaveFile turns into Main.ffm in the form-file test.
    auto w = TWindow::New({.nTop = 40, .nLeft = 60, .nBottom = 400, .nRight = 700, .cTitle = "Anagrafica Produttori",
                           .lPixel = true});
    w->cVarName = "oMain";
    auto menu = MENUBEGIN();
    MENUADDITEM({.cPrompt = "&Archivio"});
    MENUBEGIN();
    // The item has a message and a Ctrl+A accelerator; "&Chiudi" is made inactive, so it is
    // greyed.
    MENUADDITEM({.cPrompt = "&Apri", .cMsg = "Apre l'archivio", .nVKState = FCONTROL, .nVirtKey = 'A'});
    MENUADDITEM({});
    MENUADDITEM({.cPrompt = "&Chiudi", .lActive = false});
    MENUEND();
    MENUEND();
    w->SetMenu(menu);
    // Ending the font after SetFont gives back the use this function took; the window keeps its
    // own.
    auto font = TFont::New("Arial", 0, -16, true);
    w->SetFont(font);
    font->End();
    // The array carries one value of each kind: text with a non-ASCII letter, number, logical,
    // date, empty value and a nested array.
    w->Cargo = PArray{"più", 12.5, true, Date::FromYmd(2024, 11, 5), PValue(), PArray{-3, "x"}};
    return w;
}

// Checks everything RichWindow set; used on the window itself and on each one rebuilt from it.
void ExpectRich(TWindow& w) {
    EXPECT_EQ(w.GetText(), "Anagrafica Produttori");
    EXPECT_EQ(w.cVarName, "oMain");
    RECT r;
    GetWindowRect(w.hWnd, &r);
    EXPECT_EQ(r.left, 60);
    EXPECT_EQ(r.top, 40);
    // 641 is the width from nLeft 60 to nRight 700 with both edges counted: 700 - 60 + 1.
    EXPECT_EQ(r.right - r.left, 641);
    HMENU bar = GetMenu(w.hWnd);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(MenuText(bar, 0), "&Archivio");
    HMENU sub = GetSubMenu(bar, 0);
    ASSERT_NE(sub, nullptr);
    ASSERT_EQ(GetMenuItemCount(sub), 3);
    EXPECT_TRUE(GetMenuState(sub, 1, MF_BYPOSITION) & MF_SEPARATOR);
    EXPECT_TRUE(GetMenuState(sub, 2, MF_BYPOSITION) & MF_GRAYED);
    auto menu = std::dynamic_pointer_cast<TMenu>(w.oMenu);
    ASSERT_TRUE(menu);
    EXPECT_NE(menu->Accelerators(), nullptr);
    // "&Apri" is the first item of the pull-down under the first top-level item.
    auto apri = menu->aMenuItems.at(0)->oSubMenu->aMenuItems.at(0);
    EXPECT_EQ(apri->cMsg.value_or(""), "Apre l'archivio");
    EXPECT_EQ(apri->nVirtKey, 'A');
    ASSERT_TRUE(w.oFont);
    EXPECT_EQ(w.oFont->cFaceName, "Arial");
    EXPECT_EQ(w.oFont->nHeight, -16);
    EXPECT_TRUE(w.oFont->lBold);
    ASSERT_EQ(w.Cargo.Items().size(), 6u);
    EXPECT_EQ(w.Cargo.Items()[0].Text(), "più");
    EXPECT_EQ(w.Cargo.Items()[3].AsDate(), Date::FromYmd(2024, 11, 5));
    EXPECT_EQ(w.Cargo.Items()[5].Items()[0].Number(), -3);
}

}  // namespace

TEST(WindowPersist, ClassListsAreTheWindowsOwn) {
    // The persistence lists must hold the same properties and events as TWindow's own lists, in
    // the same order; events also compare their parameter names.
    const PClassInfo& info = WindowPersistInfo();
    ASSERT_EQ(info.aProperties.size(), TWindow::aProperties().size());
    for (size_t i = 0; i < info.aProperties.size(); ++i) EXPECT_EQ(info.aProperties[i].cName, TWindow::aProperties()[i]);
    ASSERT_EQ(info.aEvents.size(), TWindow::aEvents().size());
    for (size_t i = 0; i < info.aEvents.size(); ++i) {
        EXPECT_EQ(info.aEvents[i].cName, TWindow::aEvents()[i].first);
        EXPECT_EQ(info.aEvents[i].aParams, TWindow::aEvents()[i].second);
    }
}

TEST(WindowPersist, FreshWindowPacksToItsClassAlone) {
    RunGui([] {
        OnGui([] {
            auto w = TWindow::New();
            // A fresh window writes no members, only its class header; the expected bytes are
            // built with an explicit length of 14 because they hold zero bytes.
            EXPECT_EQ(w->Save(), std::string("O\x0B\x00\x07\x00TWINDOW\x00\x00", 14));
            // With no cVarName the object is named noname.
            EXPECT_EQ(w->SaveToText(), "OBJECT noname AS TWINDOW\r\n\r\n\r\nENDOBJECT");
            DestroyWindow(w->hWnd);
        });
    });
}

TEST(WindowPersist, SaveAndOreadRebuildWindowMenuFontAndArray) {
    RunGui([] {
        OnGui([] {
            Scene s;
            auto w = RichWindow();
            ExpectRich(*w);
            std::string packed = w->Save();
            ASSERT_FALSE(packed.empty());
            // The pool size is taken before reading, so any new font would show.
            int fonts = TFont::PoolSize();
            // substr(3) skips "O" and the two-byte total length, the same header the obj helper
            // further down builds; OREAD starts at the class name.
            auto back = std::dynamic_pointer_cast<TWindow>(OREAD(std::string_view(packed).substr(3)));
            ASSERT_TRUE(back);
            // No message box means the read met nothing to complain about.
            EXPECT_TRUE(s.boxes.empty());
            ASSERT_NE(back->hWnd, nullptr);
            ExpectRich(*back);
            // The font comes from the pool: the same font, one more user.
            EXPECT_EQ(back->oFont, w->oFont);
            EXPECT_EQ(TFont::PoolSize(), fonts);
            // Saving the rebuilt window gives the same bytes, so nothing was lost or added.
            EXPECT_EQ(back->Save(), packed);
            // The text form of the same window names its nested objects.
            std::string text = w->SaveToText();
            // rfind with position 0 tests that the text starts with this prefix.
            EXPECT_EQ(text.rfind("OBJECT oMain AS TWINDOW\r\n\r\n   ::cTitle = \"Anagrafica Produttori\"\r\n", 0), 0u)
                << text;
            EXPECT_NE(text.find("\r\n   OBJECT ::noname AS TMenu\r\n"), std::string::npos) << text;
            EXPECT_NE(text.find("      ::aItems = Array( 1 )\r\n"), std::string::npos) << text;
            EXPECT_NE(text.find("\r\n   OBJECT ::noname AS TFont\r\n\r\n      ::cFaceName = \"Arial\"\r\n"),
                      std::string::npos)
                << text;
            DestroyWindow(back->hWnd);
            DestroyWindow(w->hWnd);
        });
    });
}

TEST(WindowPersist, FormFileRoundTripAndDamagedFiles) {
    RunGui([] {
        OnGui([] {
            Scene s;
            std::string dir = Folder();
            wchar_t home[MAX_PATH] = {};
            // The current folder is changed because SaveFile and LoadFile use plain file names; it
            // is put back at the end.
            GetCurrentDirectoryW(MAX_PATH, home);
            SetCurrentDirectoryW(Widen(dir).c_str());
            // An old Main.ffm is removed so the save below is the one checked.
            DeleteFileW(L"Main.ffm");
            auto w = RichWindow();
            ASSERT_TRUE(w->SaveFile());  // the name comes from cVarName
            ASSERT_EQ(GetFileAttributesW(L"Main.ffm") != INVALID_FILE_ATTRIBUTES, true);

            // The window loaded into starts with another title and no menu; LoadFile replaces all
            // of it.
            auto into = TWindow::New({.cTitle = "Vuota"});
            ASSERT_TRUE(into->LoadFile("Main.ffm"));
            EXPECT_TRUE(s.boxes.empty());
            ExpectRich(*into);
            // The loaded window saves to the same bytes as the one it was saved from.
            EXPECT_EQ(into->Save(), w->Save());

            // Missing, then cut short: a stop alert each time, and the window as it was.
            auto other = TWindow::New({.cTitle = "Prima"});
            // Taken before both failed loads, to show they change nothing.
            std::string before = other->Save();
            EXPECT_FALSE(other->LoadFile("Manca.ffm"));
            std::string bytes = w->Save();
            // The saved bytes less their last 4 make a file that stops inside its data.
            ASSERT_TRUE(WriteWholeFile("Rotto.ffm", bytes.substr(0, bytes.size() - 4)));
            EXPECT_FALSE(other->LoadFile("Rotto.ffm"));
            ASSERT_EQ(s.boxes.size(), 2u);
            EXPECT_EQ(s.boxes[0].text, "File not found: Manca.ffm");
            EXPECT_EQ(s.boxes[1].kind, MsgKind::Stop);
            EXPECT_EQ(s.boxes[1].text.rfind("Il file Rotto.ffm non si può caricare: ", 0), 0u) << s.boxes[1].text;
            EXPECT_EQ(other->GetText(), "Prima");
            EXPECT_EQ(GetMenu(other->hWnd), nullptr);
            EXPECT_EQ(other->Save(), before);

            // ReadFile has no loader behind it.
            EXPECT_EQ(other->ReadFile("Main.ffm"), nullptr);
            ASSERT_EQ(s.boxes.size(), 3u);
            EXPECT_NE(s.boxes[2].text.find("nessun oggetto letto"), std::string::npos);

            for (auto& x : {w, into, other}) DestroyWindow(x->hWnd);
            SetCurrentDirectoryW(home);
        });
    });
}

namespace {
// Writes n as two bytes, low byte first; n must be below 65536.
std::string W(size_t n) { return std::string{static_cast<char>(n & 0xFF), static_cast<char>(n >> 8)}; }
// One entry: name length, name, one type letter, value length, value; Entry("OnClick", 'C',
// "SALVA") is W(7) + "OnClick" + "C" + W(5) + "SALVA".
std::string Entry(const std::string& name, char t, const std::string& v) {
    return W(name.size()) + name + std::string(1, t) + W(v.size()) + v;
}
}  // namespace

// A child's click event calls its parent's operation; a real click runs it. A name the
// program has not is reported and binds nothing.
TEST(WindowPersist, EventsBindToTheParentsOperationsAndRunOnAClick) {
    RunGui([] {
        Scene s;
        std::shared_ptr<TWindow> parent, child;
        POINT mouse{};
        OnGui([&] {
            // The pointer position is kept so it can be put back after the real click.
            GetCursorPos(&mouse);
            parent = TWindow::New({.nTop = 100, .nLeft = 100, .nBottom = 400, .nRight = 500, .cTitle = "Padre", .lPixel = true});
            // The child has no border and no caption, so a click at its centre lands on its client
            // area.
            child = TWindow::New({.nTop = 20, .nLeft = 20, .nBottom = 120, .nRight = 220, .oWnd = parent, .cBorder = "NONE",
                                  .lCaption = false, .lPixel = true});
            auto other = TWindow::New();
            // The parent is made the default window even though other was made after it; the
            // child's variable name is filed with the default window.
            SETWNDDEFAULT(parent);
            // W(3) is the count of entries that follow; OnClick comes before cVarName in the data.
            std::string entries = W(3) + Entry("OnClick", 'C', "SALVA") + Entry("cVarName", 'C', "oFiglio") +
                                  Entry("OnKeyDown", 'C', "NONESISTE");
            // The load succeeds although one name is unknown: that one is reported in a message
            // box and the other entries are applied.
            EXPECT_TRUE(child->Load(entries));
            ASSERT_EQ(s.boxes.size(), 1u);
            EXPECT_EQ(s.boxes[0].text, "Operazione sconosciuta: NONESISTE");
            EXPECT_TRUE(child->OnClick != nullptr);
            EXPECT_TRUE(child->OnKeyDown == nullptr);
            // A binding that failed leaves no entry in aEventOps.
            EXPECT_EQ(child->aEventOps.count("OnKeyDown"), 0u);
            // The default window knows the child by its variable name.
            ASSERT_EQ(parent->aVars.count("oFiglio"), 1u);
            EXPECT_EQ(parent->aVars["oFiglio"].lock(), child);
            // The text form writes the bound event as a block that calls the operation on ::oWnd
            // with the event's three parameters.
            EXPECT_NE(child->SaveToText().find("::OnClick = { |nRow, nCol, nKeyFlags | ::oWnd:SALVA(nRow, nCol, nKeyFlags ) }"),
                      std::string::npos);
            // other is destroyed so only the parent and the child are on screen.
            DestroyWindow(other->hWnd);
            parent->Activate();
            child->Activate();
        });
        // A real click once the child is in front and is what lies under the pointer.
        const HWND top = Read<HWND>([&] { return parent->hWnd; }), target = Read<HWND>([&] { return child->hWnd; });
        Front(top);
        // The parent is brought to the front first, so the click really reaches the child.
        MouseClick(target);
        WaitFor([&] { return !s.calls.empty(); }, "the click ran SALVA");
        OnGui([&] {
            ASSERT_EQ(s.calls.size(), 1u);
            // The operation ran on the parent, not on the child, with the event's three values.
            EXPECT_EQ(s.calls[0].first, parent.get());
            EXPECT_EQ(s.calls[0].second.size(), 3u);
            DestroyWindow(parent->hWnd);
            SetCursorPos(mouse.x, mouse.y);  // where later tests expect it
        });
    });
}

TEST(WindowPersist, ListBoxesReloadTheirItems) {
    RunGui([] {
        OnGui([] {
            Scene s;
            auto w = TWindow::New();
            std::string sel;
            // The list box is made with "uno" only; aItems is changed afterwards, so the native
            // list still has one row.
            auto lb = TListBox::New(1, 1, BindVar(sel), {"uno"}, w);
            lb->aItems = {"uno", "due", "tre"};
            EXPECT_EQ(lb->SendMsg(LB_GETCOUNT), 1);
            // A load with no entries still refills the native list from aItems, giving three rows.
            EXPECT_TRUE(lb->Load(W(0)));
            EXPECT_EQ(lb->SendMsg(LB_GETCOUNT), 3);
            DestroyWindow(w->hWnd);
        });
    });
}

TEST(WindowPersist, ProgramSourceAndControlTable) {
    RunGui([] {
        OnGui([] {
            Scene s;
            std::string dir = Folder();
            wchar_t home[MAX_PATH] = {};
            GetCurrentDirectoryW(MAX_PATH, home);
            SetCurrentDirectoryW(Widen(dir).c_str());
            // The table is removed so the first GenDbf finds no file and asks nothing.
            DeleteFileW(L"Anagrafi.dbf");
            auto w = RichWindow();
            w->SetBrush(TBrush::Solid(RGB(10, 20, 30)));
            auto bar = TBar::New({.oWnd = w, .nBtnWidth = 40, .nBtnHeight = 36});
            bar->NewBtn({.cCaption = "Nuovo", .cToolTip = "Nuovo produttore"});
            TMsgBar::New(w, "Pronto");
            TSay::New(80, 16, "Nominativo", w, 90, 14, nullptr, true);
            TButton::New(110, 16, "&Salva", w, nullptr, 70, 24, false, true);

            // cGenPrg writes the program to the file and returns the same text.
            std::string prg = w->cGenPrg(dir + "form.cpp");
            EXPECT_EQ(ReadWholeFile(dir + "form.cpp").value_or(""), prg);
            // Coordinates come out in rows and columns: pixels 40, 60, 400 and 700 become 40/16 =
            // 2.5, 60/8 = 7.5, 400/16 = 25 and 700/8 = 87.5; "&Apri" is written without its
            // accelerator.
            for (const char* part : {
                     "MENUADDITEM({.cPrompt = \"&Archivio\"});\n    MENUBEGIN();\n"
                     "        MENUADDITEM({.cPrompt = \"&Apri\", .cMsg = \"Apre l'archivio\"});\n",
                     "        MENUADDITEM({.cPrompt = \"&Chiudi\", .lActive = false});\n",
                     "auto oWnd = TWindow::New({.nTop = 2.5, .nLeft = 7.5, .nBottom = 25, .nRight = 87.5, "
                     ".cTitle = \"Anagrafica Produttori\", .oMenu = oMenu, .oBrush = TBrush::Solid(RGB(10, 20, 30))});\n",
                     "auto oBar = TBar::New({.oWnd = oWnd, .nBtnWidth = 40, .nBtnHeight = 36});\n"
                     "    oBar->NewBtn({.cCaption = \"Nuovo\", .cToolTip = \"Nuovo produttore\"});\n",
                     "TMsgBar::New(oWnd, \"Pronto\");\n",
                     "TSay::New(",
                     "\"Nominativo\", oWnd, 90, 14, nullptr, true);\n",
                     "TButton::New(",
                     "\"&Salva\", oWnd, nullptr, 70, 24, false, true);\n",
                 })
                EXPECT_NE(prg.find(part), std::string::npos) << part << "\n---\n" << prg;

            // The control table: named after the title, asked before replacing.
            ASSERT_TRUE(w->GenDbf());
            // No table existed, so nothing was asked.
            EXPECT_TRUE(s.boxes.empty());
            // Fields are counted from 1, so Field(15) is the last of the 15.
            Handle* h = Tables::Open("Anagrafi.dbf", "CTL", true);
            ASSERT_TRUE(h);
            EXPECT_EQ(h->FieldCount(), 15);
            EXPECT_EQ(h->Field(15).name, "FNTITALIC");
            h->Close();
            // The table now exists: GenDbf asks with a yes/no box, the answer is no, and it
            // returns false.
            s.answer = false;
            EXPECT_FALSE(w->GenDbf());
            ASSERT_EQ(s.boxes.size(), 1u);
            EXPECT_EQ(s.boxes[0].kind, MsgKind::YesNo);
            DestroyWindow(w->hWnd);
            SetCurrentDirectoryW(home);
        });
    });
}

namespace {

// Every written member of a and b the same, objects member by member in turn.
void ExpectSameMembers(Persistent& a, Persistent& b, const std::string& path) {
    // Walks every written property: objects are compared member by member, arrays whose first item
    // is an object item by item, and all else with SameValue; path grows as "dialog.aControls[3]"
    // so a failure names its place.
    ASSERT_EQ(a.ClassName(), b.ClassName()) << path;
    for (const auto& name : a.PersistInfo().Written()) {
        PValue va = a.GetProperty(name), vb = b.GetProperty(name);
        std::string at = path + "." + name;
        if (va.IsObject() && vb.IsObject()) {
            ExpectSameMembers(*va.Object(), *vb.Object(), at);
        } else if (va.IsArray() && vb.IsArray() && !va.Items().empty() && va.Items()[0].IsObject()) {
            ASSERT_EQ(va.Items().size(), vb.Items().size()) << at;
            for (size_t i = 0; i < va.Items().size(); ++i) {
                ASSERT_TRUE(vb.Items()[i].IsObject()) << at;
                ExpectSameMembers(*va.Items()[i].Object(), *vb.Items()[i].Object(), at + "[" + std::to_string(i) + "]");
            }
        } else {
            EXPECT_TRUE(SameValue(va, vb)) << at << ": " << ValueText(va) << " / " << ValueText(vb);
        }
    }
}

// The same, control by control: a dialog on screen stands where the window manager put it.
void ExpectSameControls(TDialog& a, TDialog& b, const std::string& path) {
    // Controls are compared by position, so both dialogs must list them in the same order.
    ASSERT_EQ(a.aControls.size(), b.aControls.size()) << path;
    for (size_t i = 0; i < a.aControls.size(); ++i)
        ExpectSameMembers(*a.aControls[i], *b.aControls[i], path + "[" + std::to_string(i) + "]");
}

// A dialog defined as the screens define theirs, with one control of each class the kit
// saves: label, field, button, group, check box, two radio buttons, combo box, list box,
// folder with a label on its first page, browse, picture, and a bar with two buttons.
struct Form {
    // The screen's variables; each control is bound to one of them, and their values are what the
    // controls show.
    std::string cName = "Rossi";
    bool lActive = true;
    int nOption = 2;
    std::string cSex = "F", cPick;
    std::shared_ptr<TDialog> oDlg;
    std::shared_ptr<TRadMenu> oRadios;

    Form() {
        oDlg = TDialog::New({.nTop = 30, .nLeft = 30, .cTitle = "Produttore", .nWidth = 520, .nHeight = 330});
        auto& d = oDlg;
        TSay::New(6, 6, "&Nome", d, 40, 12, nullptr, true);
        TGet::New({.nRow = 6, .nCol = 50, .bSetGet = BindVar(cName), .oWnd = d, .nWidth = 90, .nHeight = 12,
                   .cPict = "@!", .lPixel = true});
        TButton::New(140, 180, "&Salva", d, nullptr, 50, 14, true, true);
        TButton::New(140, 120, "&Annulla", d, nullptr, 50, 14, false, true, true);
        TGroup::New(22, 4, 70, 100, "Stato", d, {}, {}, true);
        TCheckBox::New(30, 8, "Attivo", BindVar(lActive), d, 60, 12, nullptr, nullptr, nullptr, true);
        oRadios = TRadMenu::New(44, 8, {"Uno", "Due"}, BindVar(nOption), d, nullptr, 60, 12, true);
        TComboBox::New({.nRow = 22, .nCol = 110, .bSetGet = BindVar(cSex), .aItems = {"M", "F"}, .nWidth = 40,
                        .nHeight = 60, .oWnd = d, .lPixel = true});
        TListBox::New(22, 160, BindVar(cPick), {"uno", "due", "tre"}, d, 60, 40, nullptr, true);
        // The folder label goes on the dialog of the first page, not on d.
        auto folder = TFolder::New(75, 4, {"Dati", "Note"}, d, 150, 60, 1, true);
        TSay::New(4, 4, "Pagina", folder->aDialogs[0], 40, 12, nullptr, true);
        auto brw = TWBrowse::New({.nRow = 75, .nCol = 160, .nWidth = 90, .nHeight = 55, .aHeaders = {"Codice", "Nome"},
                                  .aColSizes = {30, 60}, .oWnd = d, .cAlias = "ARRAY", .lPixel = true});
        // Justification and line style are set after New, so they are saved only as members.
        brw->aJustify = {true, false};
        brw->nLineStyle = 4;
        TBitmap::New({.nRow = 6, .nCol = 220, .cResName = "FOR_GET_28", .lNoBorder = true, .oWnd = d, .lPixel = true});
        // The bar becomes the dialog's oTop, where the test later finds it.
        auto bar = TBar::New({.oWnd = d, .nBtnWidth = 30, .nBtnHeight = 30, .l3D = true});
        bar->NewBtn({.cCaption = "Nuovo", .cToolTip = "Nuovo record"});
        bar->NewBtn({.cCaption = "Fine", .lGroup = true, .cMsg = "Chiude"});
    }
};

// The native children of a dialog, by class and text, in order. A field's text is its
// variable's, which stays with the screen that made it.
std::vector<std::string> Children(HWND dlg) {
    std::vector<std::string> out;
    // Descendants are taken in the order given, so both dialogs must make their native children in
    // the same order.
    for (HWND h : Descendants(dlg)) {
        std::string line = ClassOf(h);
        if (line != "Edit") line.append(" ").append(TextOf(h));
        out.push_back(line);
    }
    return out;
}

}  // namespace

// Saved and read back, a dialog comes back whole: every control of every class, member by
// member, before it starts and once both are on screen.
TEST(WindowPersist, ADialogWithItsControlsComesBackWhole) {
    RunGui([] {
        OnGui([] {
            Scene s;
            Form f;
            std::string packed = f.oDlg->Save();
            ASSERT_FALSE(packed.empty());
            // Same header skip as before; the dialog is read back without any screen variables.
            auto back = std::dynamic_pointer_cast<TDialog>(OREAD(std::string_view(packed).substr(3)));
            ASSERT_TRUE(back);
            EXPECT_TRUE(s.boxes.empty());
            // Every control came back, checked before either dialog is shown.
            ASSERT_EQ(back->aControls.size(), f.oDlg->aControls.size());
            ExpectSameMembers(*f.oDlg, *back, "dialog");
            // The read-back dialog saves to the same bytes.
            EXPECT_EQ(back->Save(), packed);
            std::string text = f.oDlg->SaveToText();
            for (const char* cls : {"TSay", "TGet", "TButton", "TGroup", "TCheckbox", "TRadio", "TCombobox", "TListbox",
                                    "TFolder", "TWbrowse", "TBitmap", "TBar", "TBtnbmp", "TDialog"})
                EXPECT_NE(text.find(std::string(" AS ") + cls + "\r\n"), std::string::npos) << cls;

            for (auto& d : {f.oDlg, back}) {
                // Shown without a modal loop, so Activate returns and both dialogs are on screen
                // at once.
                d->Activate(TDialog::ActivateArgs{.lModal = false});
                ASSERT_NE(d->hWnd, nullptr);
            }
            // The members are compared again once the native controls exist.
            ExpectSameControls(*f.oDlg, *back, "on screen");
            EXPECT_EQ(Children(back->hWnd), Children(f.oDlg->hWnd));
            // The bar made its buttons when its dialog started.
            auto bar = std::dynamic_pointer_cast<TBar>(back->oTop);
            ASSERT_TRUE(bar);
            // The bar's two buttons came back and got native windows when the dialog started.
            ASSERT_EQ(bar->Buttons().size(), 2u);
            EXPECT_NE(bar->Buttons()[1]->hWnd, nullptr);
            EXPECT_TRUE(bar->Buttons()[1]->lGroup);
            // What the controls show without a screen behind them.
            HWND combo = Descendants(back->hWnd, "ComboBox").at(0);
            // The combo shows "F", the value saved with it.
            EXPECT_EQ(TextOf(combo), "F");
            auto checked = [&](const std::string& caption) {
                HWND h = ButtonOf(back->hWnd, caption);
                return h && SendMessageW(h, BM_GETCHECK, 0, 0) == BST_CHECKED;
            };
            EXPECT_TRUE(checked("Attivo"));
            // "Due" is the second option and nOption was 2, so it is the checked one.
            EXPECT_TRUE(checked("Due"));
            EXPECT_FALSE(checked("Uno"));
            DestroyWindow(back->hWnd);
            DestroyWindow(f.oDlg->hWnd);
        });
    });
}

// Loaded into a dialog, the controls read back replace the dialog's own, made at once on a
// dialog on screen; a refused load leaves the dialog as it was.
TEST(WindowPersist, LoadReplacesADialogsControlsOrNothing) {
    RunGui([] {
        OnGui([] {
            Scene s;
            Form f;
            std::string packed = f.oDlg->Save();
            // Removes "O", the total length, W(7) and the seven-letter class name, leaving the
            // entry count and entries that Load takes.
            std::string entries = packed.substr(3 + 2 + 7);
            // Builds an object the way Save writes one: "O", the length of the rest (2 + class + 2
            // + entries), the class length, the class, the entry count and the entries.
            auto obj = [](const std::string& cls, size_t n, const std::string& e) {
                return "O" + W(2 + cls.size() + 2 + e.size()) + W(cls.size()) + cls + W(n) + e;
            };
            // A label read back, then a font where a control should be.
            std::string items = obj("TSAY", 1, Entry("cTitle", 'C', "Nuova")) + obj("TFONT", 0, "");
            // One entry, aControls, of type A holding two items: a label and a font; the font is
            // not a control, so the whole load is refused.
            std::string bad = W(1) + W(9) + "aControls" + "A" + W(2 + items.size()) + W(2) + items;

            auto defined = TDialog::New({.cTitle = "Vuota", .nWidth = 520, .nHeight = 330});
            TSay::New(4, 4, "Vecchia", defined, 60, 12, nullptr, true);
            std::string before = defined->Save();
            EXPECT_FALSE(defined->Load(bad));
            ASSERT_EQ(s.boxes.size(), 1u);
            EXPECT_EQ(s.boxes[0].kind, MsgKind::Stop);
            // The refused load left the dialog exactly as it was.
            EXPECT_EQ(defined->Save(), before);
            EXPECT_TRUE(defined->Load(entries));
            // The good entries replace the old label with all of the form's controls.
            ExpectSameMembers(*f.oDlg, *defined, "dialog");

            f.oDlg->Activate(TDialog::ActivateArgs{.lModal = false});
            auto shown = TDialog::New({.cTitle = "Vuota", .nWidth = 520, .nHeight = 330});
            // This dialog is on screen before its label is added, so the label is made natively at
            // once.
            shown->Activate(TDialog::ActivateArgs{.lModal = false});
            TSay::New(4, 4, "Vecchia", shown, 60, 12, nullptr, true);
            before = shown->Save();
            EXPECT_FALSE(shown->Load(bad));
            EXPECT_EQ(shown->Save(), before);
            // After the refusal the screen still shows only the old label.
            EXPECT_EQ(Children(shown->hWnd), (std::vector<std::string>{"Static Vecchia"}));
            EXPECT_TRUE(shown->Load(entries));
            std::vector<std::string> got = Children(shown->hWnd), want = Children(f.oDlg->hWnd);
            // Controls made on a dialog already on screen may come in another order, so both lists
            // are sorted.
            std::sort(got.begin(), got.end());
            std::sort(want.begin(), want.end());
            EXPECT_EQ(got, want);
            DestroyWindow(shown->hWnd);
            DestroyWindow(f.oDlg->hWnd);
        });
    });
}

// A menu's entries loaded into another menu replace what it held.
TEST(WindowPersist, MenuLoadReplacesItsItems) {
    RunGui([] {
        OnGui([] {
            Scene s;
            auto saved = MENUBEGIN({.lPopup = true});
            MENUADDITEM({.cPrompt = "A"});
            MENUADDITEM({.cPrompt = "B"});
            MENUEND();
            auto into = MENUBEGIN({.lPopup = true});
            MENUADDITEM({.cPrompt = "Vecchia"});
            MENUEND();
            std::string packed = saved->Save();
            // Skips "O", the total length, W(5) and the five-letter class name, leaving the count
            // and entries.
            EXPECT_TRUE(into->Load(std::string_view(packed).substr(3 + 2 + 5)));
            ASSERT_EQ(into->aMenuItems.size(), 2u);
            EXPECT_EQ(into->aMenuItems[0]->cPrompt, "A");
            // The native menu is rebuilt with the two loaded items.
            EXPECT_EQ(GetMenuItemCount(into->hMenu), 2);
            EXPECT_EQ(MenuText(into->hMenu, 1), "B");
            into->End();
            saved->End();
        });
    });
}

// A control read back on its own goes on the default window, as its New would put it; windows
// read back inside another leave the default window to the outer one; a file asking for more
// objects than a load may make makes none.
TEST(WindowPersist, OreadPlacesControlsAndMakesNoMoreThanItMay) {
    RunGui([] {
        OnGui([] {
            Scene s;
            auto w = TWindow::New({.cTitle = "Ospite"});
            // Only the saved bytes are kept; the button made here stays on w as its first control.
            std::string button = TButton::New(10, 10, "&Salva", w, nullptr, 60, 20, false, true, true)->Save();
            auto b = std::dynamic_pointer_cast<TButton>(OREAD(std::string_view(button).substr(3)));
            ASSERT_TRUE(b);
            // Read on its own, the button goes on the default window, which is w, the window made
            // last.
            EXPECT_EQ(b->Parent(), w);
            ASSERT_NE(b->hWnd, nullptr);
            EXPECT_EQ(b->GetText(), "&Salva");
            EXPECT_TRUE(b->lCancel);
            // w now holds the first button and the one read back.
            EXPECT_EQ(w->aControls.size(), 2u);

            auto outer = TWindow::New({.cTitle = "Esterna"});
            auto inner = TWindow::New({.cTitle = "Interna"});
            // inner is saved inside outer's Cargo, so reading outer reads inner as well.
            outer->Cargo = PArray{PValue(inner)};
            std::string nested = outer->Save();
            auto again = std::dynamic_pointer_cast<TWindow>(OREAD(std::string_view(nested).substr(3)));
            ASSERT_TRUE(again);
            // After the nested read the default window is the outer one read back, not the inner.
            EXPECT_EQ(GETWNDDEFAULT(), again);
            auto innerAgain = again->Cargo.Items().at(0).ObjectAs<TWindow>();
            ASSERT_TRUE(innerAgain);
            EXPECT_EQ(innerAgain->GetText(), "Interna");

            PArray many;
            // With the outer window itself this makes one object more than kMaxLoadedObjects.
            for (size_t i = 0; i < kMaxLoadedObjects; ++i) many.emplace_back(inner);
            outer->Cargo = many;
            std::string tooMany = outer->Save();
            ASSERT_FALSE(tooMany.empty());
            // Taken before the read to show it made no window.
            int windows = NWINDOWS();
            s.boxes.clear();
            EXPECT_EQ(OREAD(std::string_view(tooMany).substr(3)), nullptr);
            ASSERT_EQ(s.boxes.size(), 1u);
            EXPECT_NE(s.boxes[0].text.find("più di 500 oggetti"), std::string::npos) << s.boxes[0].text;
            EXPECT_EQ(NWINDOWS(), windows);
            // The refused read left the default window as it was.
            EXPECT_EQ(GETWNDDEFAULT(), again);
            for (auto& x : {w, outer, inner, again, innerAgain}) DestroyWindow(x->hWnd);
        });
    });
}
