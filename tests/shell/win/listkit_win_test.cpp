// The list toolkit on real windows: the search prompt, the list's own F1-F4 before the
// program-wide hot keys, and the filter dialog.
#include "shell/win/listkit_win.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "gui/msgbox.h"
#include "gui/win/mdi.h"
#include "shell/settings.h"
#include "shell/tables.h"
#include "shell/win/shellui.h"
#include "support/scratch.h"
#include "support/win/harness.h"

namespace bruvano {
namespace {
using namespace gui;
using namespace testgui;

// Each test gets a fresh scratch working folder, the windowed shell, and a PROVA table with tags
// on CODICE and NOME.
class ListWin : public ::testing::Test {
protected:
    void SetUp() override {
        PRG_INIT();
        InstallWindowedShell();
        Tables::Create("PROVA", {{"CODICE", 'N', 5, 0}, {"NOME", 'C', 20, 0}});
        // The tags are made through an exclusive handle, which is closed again before Build opens
        // the table shared.
        Handle* h = OpenedTable(APRI_DB("PROVA", kModeExclusive));
        h->CreateTag("CODICE", "CODICE");
        h->CreateTag("NOME", "NOME");
        h->Close();
    }
    // The tables are closed here because TearDown runs before folder_ is removed with the
    // fixture's members.
    void TearDown() override {
        Tables::CloseAll();
        ClearRegistry();
        SetUi(nullptr);
        SetListUi(nullptr);
    }
    // A list window on the table: an MDI child whose client is the browse.
    void Build(int records) {
        d = std::make_shared<ListDescriptor>(
            MakeListDescriptor(ListKind::Window, "TST_", "TST_STA", "TST_SRC", "Prova", "Prove"));
        d->cAlias = APRI_DB("PROVA");
        Handle* t = d->Table();
        // Each appended record is unlocked once it is written, as Append leaves it locked.
        for (int i = 1; i <= records; ++i) {
            t->Append();
            t->Put("CODICE", Value(i));
            t->Put("NOME", Value("NOME" + std::to_string(i)));
            t->Unlock();
        }
        t->GoTop();
        frame = TMdiFrame::New({.nBottom = 600, .nRight = 800, .cTitle = "Gestione Bruvano", .lPixel = true});
        frame->Activate();
        child = TMdiChild::New({.nBottom = 400, .nRight = 500, .cTitle = "Prove", .oWnd = frame, .lPixel = true});
        brw = TWBrowse::New({.bLine = [t](BrowseNav&) { return std::vector<Value>{t->Get("NOME")}; },
                             .aHeaders = {"Nome"},
                             .aColSizes = {150},
                             .oWnd = child});
        AttachList(d, brw, child, ListKind::Window);
        child->oClient = brw;
        child->Activate();
        brw->SetFocus();
        // The record dialog is registered as TST_GET, matching the descriptor's TST_ prefix, and
        // it records each mode it is called with.
        RegisterRecordDialog("TST_GET", [this](int mode, ListDescriptor&) { modes.push_back(mode); });
        // This program-wide F2 counts its calls. It should fire only when F2 reaches a window that
        // is not the list.
        SETKEY(VK_F2, [this](const std::string&, int, TWindow*) -> Answer {
            ++hotKeys;
            return 0;
        });
    }
    std::shared_ptr<ListDescriptor> d;
    std::shared_ptr<TMdiFrame> frame;
    std::shared_ptr<TMdiChild> child;
    std::shared_ptr<TWBrowse> brw;
    std::vector<int> modes;
    int hotKeys = 0;
    test::ScratchWorkingFolder folder_{"bruvano_listwin"};
};

// F2 and F4 on the browse call the record dialog with modes 2 and 4, and the hot key never fires.
// The same F2 sent to the MDI client reaches the hot key.
TEST_F(ListWin, TheListsOwnKeysComeBeforeTheHotKeys) {
    RunGui([&] {
        OnGui([&] { Build(3); });
        Key(VK_F2, Read<HWND>([&] { return brw->hWnd; }));
        Key(VK_F4, Read<HWND>([&] { return brw->hWnd; }));
        // Idle lets the posted keys be handled before the results are read.
        Idle();
        EXPECT_EQ(Read<std::vector<int>>([&] { return modes; }), (std::vector<int>{2, 4}));
        EXPECT_EQ(hotKeys, 0);
        Key(VK_F2, Read<HWND>([&] { return frame->oWndClient->hWnd; }));
        Idle();
        EXPECT_EQ(hotKeys, 1);
    });
}

// With no records, F2, F3 and F4 do nothing and only F1 calls the dialog, with mode 1. F2 is still
// kept from the hot key.
TEST_F(ListWin, AnEmptyListHasNothingToChange) {
    RunGui([&] {
        OnGui([&] { Build(0); });
        for (int k : {VK_F2, VK_F3, VK_F4, VK_F1}) Key(k, Read<HWND>([&] { return brw->hWnd; }));
        Idle();
        EXPECT_EQ(Read<std::vector<int>>([&] { return modes; }), (std::vector<int>{1}));
        EXPECT_EQ(hotKeys, 0);
    });
}

// The 30-character field starts as "R" and spaces, with the caret after the R. Escape returns
// false and leaves the text as it was. Enter keeps the typed O at position 1, giving "RO ".
TEST_F(ListWin, SearchPromptSeededWithALetter) {
    RunGui([&] {
        OnGui([&] { Build(3); });
        std::string text = "R" + std::string(29, ' ');
        bool answer = true, done = false;
        // The prompt runs through PostGui, and done marks when the modal prompt has returned,
        // which the WaitFor below polls.
        PostGui([&] {
            answer = MSGCERCA("Ricerca Prova", "Prova da ricercare:", text, "FOR_GET");
            done = true;
        });
        ASSERT_TRUE(WaitFor([] { return TopDialog() && TextOf(TopDialog()) == "Ricerca Prova"; }, "the search prompt"));
        HWND edit = Focus();
        EXPECT_EQ(ClassOf(edit), "Edit");
        DWORD start = 0, end = 0;
        // EM_GETSEL is sent on the GUI thread and fills start and end with the selection's bounds.
        OnGui([&] { SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end)); });
        EXPECT_EQ(start, 1u);  // the caret after the letter
        Key(VK_ESCAPE, edit);
        ASSERT_TRUE(WaitFor([&] { return done; }, "the prompt to close"));
        EXPECT_FALSE(answer);
        EXPECT_EQ(text, "R" + std::string(29, ' '));
        // Confirmed with Enter: the text comes back.
        done = false;
        PostGui([&] {
            answer = MSGCERCA("Ricerca Prova", "Prova da ricercare:", text);
            done = true;
        });
        ASSERT_TRUE(WaitFor([] { return TopDialog() && TextOf(TopDialog()) == "Ricerca Prova"; }, "the search prompt"));
        Key('O', Focus());
        Key(VK_RETURN, Focus());
        ASSERT_TRUE(WaitFor([&] { return done; }, "the prompt to close"));
        EXPECT_TRUE(answer);
        EXPECT_EQ(text.substr(0, 3), "RO ");
    });
}

// The filter dialog offers two choices with none selected. Escape returns false and leaves the
// table without a filter.
TEST_F(ListWin, FilterDialogCancelledChangesNothing) {
    RunGui([&] {
        OnGui([&] { Build(3); });
        bool answer = true, done = false;
        PostGui([&] {
            answer = BRW_FILTRO(*d);
            done = true;
        });
        ASSERT_TRUE(WaitFor([] { return TopDialog() && TextOf(TopDialog()) == "Filtro Prova"; }, "the filter dialog"));
        HWND combo = Read<HWND>([] { return FindWindowExW(TopDialog(), nullptr, L"ComboBox", nullptr); });
        ASSERT_NE(combo, nullptr);
        EXPECT_EQ(Read<LRESULT>([&] { return SendMessageW(combo, CB_GETCOUNT, 0, 0); }), 2);
        EXPECT_EQ(Read<LRESULT>([&] { return SendMessageW(combo, CB_GETCURSEL, 0, 0); }), CB_ERR);
        Key(VK_ESCAPE, Focus());
        ASSERT_TRUE(WaitFor([&] { return done; }, "the filter to close"));
        EXPECT_FALSE(answer);
        EXPECT_FALSE(Read<bool>([&] { return d->Table()->HasFilter(); }));
    });
}

}  // namespace
}  // namespace bruvano
