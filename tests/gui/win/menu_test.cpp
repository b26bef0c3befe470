// Menus on real windows: a menu bar built by levels dispatching its commands, conditions,
// accelerators and the re-entry guard; the window menu with the list of children; the "?"
// menu with and without the help file; pop-up menus driven by keys.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <thread>

#include "gui/msgbox.h"
#include "gui/text.h"
#include "gui/win/mdi.h"
#include "gui/win/menu.h"
#include "support/win/harness.h"

using namespace bruvano;
using namespace bruvano::gui;
using namespace bruvano::testgui;

namespace {
// The folder under the temp path is created if missing, and GUIDA.CHM is deleted, so each call
// starts with no help file in it.
std::string TempFolder() {
    wchar_t buf[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, buf);
    std::string dir = Narrow(buf) + "bruvano_menu_test\\";
    CreateDirectoryW(Widen(dir).c_str(), nullptr);
    DeleteFileW(Widen(dir + "GUIDA.CHM").c_str());
    return dir;
}

// Creates the file, or empties it if it exists; only its presence matters to the menu.
void Touch(const std::string& path) {
    HANDLE h = CreateFileW(Widen(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    CloseHandle(h);
}

// Reads a menu entry's text by position, up to 255 characters.
std::string EntryText(HMENU h, int pos) {
    wchar_t buf[256] = {};
    GetMenuStringW(h, static_cast<UINT>(pos), buf, 256, MF_BYPOSITION);
    return Narrow(buf);
}

// True when the entry at that position carries the MF_GRAYED bit.
bool Grey(HMENU h, int pos) { return GetMenuState(h, static_cast<UINT>(pos), MF_BYPOSITION) & MF_GRAYED; }

// The main window's menu in small: "&Archivio" with two items, then the standard menus.
struct MainMenu {
    std::shared_ptr<TMdiFrame> frame;
    std::shared_ptr<TMenu> bar;
    // prod and ope are kept so the tests can read their nId and swap their bAction.
    std::shared_ptr<TMenuItem> prod, ope;
    // Counters raised by the items' actions; about counts runs of the "?" menu's information
    // entry.
    int prodRuns = 0, opeRuns = 0, about = 0;
    // Read by ope's bWhen each time the pull-down opens, so changing it takes effect only at the
    // next opening.
    bool opeAllowed = false;
    std::vector<std::shared_ptr<TMdiChild>> kids;

    void Build(const std::string& prgDir) {
        // Items are added to the level opened last: the item added just before a MENUBEGIN gets
        // the new level as its pull-down, and MENUEND closes the level, so "&Archivio" holds prod,
        // a separator and ope.
        bar = MENUBEGIN({.l2007 = true});
        MENUADDITEM({.cPrompt = "&Archivio"});
        MENUBEGIN();
        prod = MENUADDITEM({.cPrompt = "Archivio &Produttori",
                            .cMsg = "Elenco dei produttori",
                            .bAction = [this](TMenuItem&) { ++prodRuns; },
                            .cResName = "FOR_MENU",
                            .nVKState = FCONTROL,
                            .nVirtKey = 'P'});
        // An item with no arguments is a separator; it sits at position 1 of "&Archivio".
        MENUADDITEM({});
        ope = MENUADDITEM({.cPrompt = "Tabella &Operatori",
                           .bAction = [this](TMenuItem&) { ++opeRuns; },
                           .cResName = "OPE_MENU",
                           .bWhen = [this](TMenuItem&) -> std::optional<bool> { return opeAllowed; }});
        MENUEND();
        // AddMdi and AddInfo add "&Finestra" and "?" to the top level, after "&Archivio" and
        // before the outer MENUEND.
        bar->AddMdi();
        // cPrgDir is the folder where the help file is looked for when the "?" menu is built.
        bar->AddInfo({.bAbout = [this] { ++about; }, .cPrgDir = prgDir});
        MENUEND();
        // The menu goes in as oMenu, so the frame's native menu is bar->hMenu.
        frame = TMdiFrame::New({.nBottom = 600, .nRight = 800, .cTitle = "Gestione Bruvano", .oMenu = bar,
                                .lPixel = true});
        frame->Activate();
    }
    void Child(const std::string& title) {
        auto c = TMdiChild::New({.nTop = 10, .nLeft = 10, .nBottom = 200, .nRight = 300, .cTitle = title, .oWnd = frame,
                                 .lPixel = true});
        c->Activate();
        kids.push_back(c);
    }
    // The pull-down under the top-level entry at pos.
    HMENU Sub(int pos) const { return GetSubMenu(bar->hMenu, pos); }
    // Matches the whole text, "&" included; returns -1 when no top-level entry has it.
    int Pos(const std::string& prompt) const {
        for (int i = 0; i < GetMenuItemCount(bar->hMenu); ++i)
            if (EntryText(bar->hMenu, i) == prompt) return i;
        return -1;
    }
    // WM_INITMENUPOPUP is what the system sends before a pull-down shows; conditions and the
    // window menu's grey states are worked out on it, so tests send it by hand before reading
    // states.
    void Opening(HMENU h) { frame->SendMsg(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(h), 0); }
};
}  // namespace

TEST(Menu, BarBuiltByLevelsRunsItsItemsOnce) {
    RunGui([] {
        MainMenu m;
        OnGui([&] {
            m.Build(TempFolder());
            EXPECT_EQ(GetMenu(m.frame->hWnd), m.bar->hMenu);
            ASSERT_EQ(GetMenuItemCount(m.bar->hMenu), 3);
            EXPECT_EQ(EntryText(m.bar->hMenu, 0), "&Archivio");
            EXPECT_EQ(EntryText(m.bar->hMenu, 1), "&Finestra");
            EXPECT_EQ(EntryText(m.bar->hMenu, 2), "?");
            HMENU archivio = m.Sub(0);
            ASSERT_EQ(GetMenuItemCount(archivio), 3);
            EXPECT_TRUE(GetMenuState(archivio, 1, MF_BYPOSITION) & MF_SEPARATOR);
            EXPECT_NE(m.prod->hBitmap, nullptr);  // the picture came from the resources
            // Item numbers are handed out above 20000, and GetMenuItem finds the item back by its
            // number.
            EXPECT_GT(m.prod->nId, 20000);
            EXPECT_EQ(m.bar->GetMenuItem(m.prod->nId), m.prod);
            // GetPopup finds the TMenu of a native pull-down from its handle alone, and it is the
            // same object the bar returns for that handle.
            EXPECT_EQ(TMenu::GetPopup(archivio), m.bar->GetSubMenu(archivio));
            // Conditions run as the pull-down opens: the operators item is greyed.
            m.Opening(archivio);
            // Position 2 is "Tabella &Operatori"; its condition returns false, so the entry is
            // greyed.
            EXPECT_TRUE(Grey(archivio, 2));
            EXPECT_NE(m.bar->Accelerators(), nullptr);
            // Commands reach the items through the window.
            m.frame->SendMsg(WM_COMMAND, static_cast<WPARAM>(m.prod->nId), 0);
            EXPECT_EQ(m.prodRuns, 1);
            EXPECT_EQ(TMenu::LastItem(), m.prod);
            // A command for an item whose condition failed does not run it, even when it comes
            // straight to the window and not through the menu.
            m.frame->SendMsg(WM_COMMAND, static_cast<WPARAM>(m.ope->nId), 0);  // by its accelerator, say
            EXPECT_EQ(m.opeRuns, 0);
            m.opeAllowed = true;
            m.Opening(archivio);
            EXPECT_FALSE(Grey(archivio, 2));
            m.frame->SendMsg(WM_COMMAND, static_cast<WPARAM>(m.ope->nId), 0);
            EXPECT_EQ(m.opeRuns, 1);
            // An unknown number goes through without error and runs nothing.
            m.frame->SendMsg(WM_COMMAND, 31999, 0);  // no item has it: nothing
            // The highlighted item's message goes to the message bar.
            EXPECT_EQ(m.bar->ItemMessage(m.prod->nId).value_or(""), "Elenco dei produttori");
            // A task still running is not started again from its item.
            m.prod->bAction = [&](TMenuItem&) {
                ++m.prodRuns;
                m.frame->SendMsg(WM_COMMAND, static_cast<WPARAM>(m.prod->nId), 0);
            };
            m.frame->SendMsg(WM_COMMAND, static_cast<WPARAM>(m.prod->nId), 0);
            EXPECT_EQ(m.prodRuns, 2);
            // Once the action has returned, the item can run again.
            m.frame->SendMsg(WM_COMMAND, static_cast<WPARAM>(m.prod->nId), 0);
            EXPECT_EQ(m.prodRuns, 3);
        });
        // The accelerator key reaches the item through the message loop.
        OnGui([&] { m.prod->bAction = [&](TMenuItem&) { ++m.prodRuns; }; });
        // Real keys go to the foreground window, so the frame is brought forward first; the four
        // inputs are Ctrl down, P down, P up, Ctrl up, and the accelerator table turns them into
        // prod's command, taking prodRuns from 3 to 4.
        PostGui([&] {
            INPUT in[4] = {};
            for (auto& i : in) i.type = INPUT_KEYBOARD;
            in[0].ki.wVk = VK_CONTROL;
            in[1].ki.wVk = 'P';
            in[2].ki.wVk = 'P';
            in[2].ki.dwFlags = KEYEVENTF_KEYUP;
            in[3].ki.wVk = VK_CONTROL;
            in[3].ki.dwFlags = KEYEVENTF_KEYUP;
            SetForegroundWindow(m.frame->hWnd);
            SendInput(4, in, sizeof(INPUT));
        });
        WaitFor([&] { return m.prodRuns == 4; }, "Ctrl+P ran the item");
        OnGui([&] { DestroyWindow(m.frame->hWnd); });
    });
}

TEST(Menu, PullDownOpenedByItsAccessLetterRunsTheItemChosenByKeys) {
    RunGui([] {
        MainMenu m;
        OnGui([&] {
            m.Build(TempFolder());
            // The operators item must be enabled when the pull-down opens, or Down could not
            // select it.
            m.opeAllowed = true;
        });
        // Alt+A opens "&Archivio" with its first item selected; Down skips the separator.
        PostGui([&] { m.frame->SendMsg(WM_SYSCOMMAND, SC_KEYMENU, 'a'); });
        // SC_KEYMENU was posted so the menu's own loop starts on the GUI thread; Idle waits for it
        // before keys are sent.
        Idle();
        // From "Archivio &Produttori", Down skips the separator to "Tabella &Operatori" and Return
        // runs it.
        Key(VK_DOWN, m.frame->hWnd);
        Key(VK_RETURN, m.frame->hWnd);
        WaitFor([&] { return m.opeRuns == 1; }, "Tabella Operatori chosen");
        EXPECT_EQ(m.prodRuns, 0);
        OnGui([&] { DestroyWindow(m.frame->hWnd); });
    });
}

TEST(Menu, WindowMenuFollowsTheChildrenAndListsThem) {
    RunGui([] {
        MainMenu m;
        OnGui([&] {
            m.Build(TempFolder());
            // "&Finestra" is found by its text, not by a fixed position.
            int pos = m.Pos("&Finestra");
            ASSERT_GE(pos, 0);
            HMENU w = m.Sub(pos);
            m.Opening(w);
            // With no children every listed entry is greyed; position 4 is left out of the checks.
            for (int i : {0, 1, 2, 3, 5, 6, 7}) EXPECT_TRUE(Grey(w, i)) << i;
            m.Child("Archivio Produttori");
            m.Opening(w);
            // With one child all of these are enabled.
            for (int i : {0, 1, 2, 5, 6, 7}) EXPECT_FALSE(Grey(w, i)) << i;
            EXPECT_TRUE(Grey(w, 3));  // "&Prossima finestra" needs two
            EXPECT_EQ(EntryText(w, 3), "&Prossima finestra\tCTRL+F6");
            m.Child("Tabella Operatori");
            m.Opening(w);
            EXPECT_FALSE(Grey(w, 3));
            // The frame's client lists the open children after the menu's own entries.
            std::vector<std::string> texts;
            // The client's list of children starts at position 8; titles are matched by substring
            // because the client puts a number before each.
            for (int i = 8; i < GetMenuItemCount(w); ++i) texts.push_back(EntryText(w, i));
            bool one = false, two = false;
            for (auto& t : texts) {
                one |= t.find("Archivio Produttori") != std::string::npos;
                two |= t.find("Tabella Operatori") != std::string::npos;
            }
            EXPECT_TRUE(one && two) << texts.size();
            // "&Prossima finestra" activates the other child.
            HWND before = reinterpret_cast<HWND>(m.frame->oWndClient->SendMsg(WM_MDIGETACTIVE));
            // The entry at position 3 is mapped back to its TMenuItem through its native number,
            // and the command is sent to the frame as a click would.
            auto next = m.bar->GetMenuItem(static_cast<int>(GetMenuItemID(w, 3)));
            ASSERT_TRUE(next);
            m.frame->SendMsg(WM_COMMAND, static_cast<WPARAM>(next->nId), 0);
            EXPECT_NE(reinterpret_cast<HWND>(m.frame->oWndClient->SendMsg(WM_MDIGETACTIVE)), before);
            // "&Chiudi tutte le finestre" closes them, the last opened first.
            m.kids[0]->bValid = [](TWindow&) { return false; };
            m.frame->SendMsg(WM_COMMAND, GetMenuItemID(w, 7), 0);
            EXPECT_EQ(m.kids[1]->hWnd, nullptr);
            EXPECT_NE(m.kids[0]->hWnd, nullptr);  // refused: it stays, and the rest stop there
            // Without bValid the child agrees to close.
            m.kids[0]->bValid = nullptr;
            m.frame->SendMsg(WM_COMMAND, GetMenuItemID(w, 7), 0);
            EXPECT_EQ(m.kids[0]->hWnd, nullptr);
            m.Opening(w);
            // No children are left, so the window menu greys its entries again.
            EXPECT_TRUE(Grey(w, 0));
            DestroyWindow(m.frame->hWnd);
        });
    });
}

TEST(Menu, InfoMenuOffersTheHelpFileOnlyWhenItExists) {
    RunGui([] {
        // The folder starts without GUIDA.CHM.
        std::string dir = TempFolder();
        std::vector<std::string> opened, stops;
        // The help viewer is replaced so opening the help only records the path; the old one is
        // put back at the end.
        HelpViewer old = SetHelpViewer([&](const std::string& f) {
            opened.push_back(f);
            return true;
        });
        // Message boxes are recorded instead of shown; only stop messages are kept.
        SetMsgBoxHook([&](const MsgBoxRequest& r) {
            if (r.kind == MsgKind::Stop) stops.push_back(r.text);
            return true;
        });
        OnGui([&] {
            MainMenu without;
            without.Build(dir);
            HMENU info = without.Sub(without.Pos("?"));
            // Without the help file the "?" menu holds only "&Informazioni".
            ASSERT_EQ(GetMenuItemCount(info), 1);
            EXPECT_EQ(EntryText(info, 0), "&Informazioni");
            without.frame->SendMsg(WM_COMMAND, GetMenuItemID(info, 0), 0);
            EXPECT_EQ(without.about, 1);
            DestroyWindow(without.frame->hWnd);

            // The file exists before the second menu is built, so that menu gets three entries:
            // information, a separator and the help.
            Touch(dir + "GUIDA.CHM");
            MainMenu with;
            with.Build(dir);
            info = with.Sub(with.Pos("?"));
            ASSERT_EQ(GetMenuItemCount(info), 3);
            EXPECT_TRUE(GetMenuState(info, 1, MF_BYPOSITION) & MF_SEPARATOR);
            EXPECT_EQ(EntryText(info, 2), "&Guida in Linea");
            with.frame->SendMsg(WM_COMMAND, GetMenuItemID(info, 2), 0);
            ASSERT_EQ(opened.size(), 1u);
            // The path opened is cPrgDir followed by the file name.
            EXPECT_EQ(opened[0], dir + "GUIDA.CHM");
            EXPECT_TRUE(stops.empty());
            // The file went away after the menu was built: a stop message, nothing opens.
            DeleteFileW(Widen(dir + "GUIDA.CHM").c_str());
            // The entry stays in the built menu, but the file is checked again when it is chosen:
            // a stop message names it and the viewer is not called.
            with.frame->SendMsg(WM_COMMAND, GetMenuItemID(info, 2), 0);
            EXPECT_EQ(opened.size(), 1u);
            ASSERT_EQ(stops.size(), 1u);
            EXPECT_NE(stops[0].find("GUIDA.CHM"), std::string::npos);
            DestroyWindow(with.frame->hWnd);
        });
        SetHelpViewer(old);
    });
}

TEST(Menu, PopupRunsTheChosenItemAfterClosingAndIsBuiltAnewEachTime) {
    RunGui([] {
        // The window is reached through a shared pointer filled on the GUI thread, so every lambda
        // sees it once it exists.
        auto wnd = std::make_shared<std::shared_ptr<TWindow>>();
        std::vector<int> ran;
        // Starts true, so a false value proves the action set it.
        bool shownWhileRunning = true;
        std::shared_ptr<TMenu> popup;
        int firstId = 0;
        OnGui([&] {
            *wnd = TWindow::New(TWindow::NewArgs{.nTop = 0, .nLeft = 0, .nBottom = 300, .nRight = 400, .cTitle = "Elenco",
                                                 .lPixel = true});
            (*wnd)->Activate();
        });
        // Builds the pop-up from scratch and returns the number of its first item, used to see
        // that numbers are reused.
        auto build = [&] {
            popup = MENUBEGIN({.lPopup = true, .l2007 = true});
            auto first = MENUADDITEM({.cPrompt = "&Nuovo", .bAction = [&](TMenuItem&) { ran.push_back(1); }, .cResName = "161"});
            MENUADDITEM({});
            MENUADDITEM({.cPrompt = "&Modifica", .bAction = [&](TMenuItem&) {
                             ran.push_back(2);
                             // Records whether the pop-up was still up while the action ran.
                             shownWhileRunning = popup->Shown() || (*wnd)->oPopup != nullptr;
                         }, .cResName = "162"});
            MENUEND();
            return first->nId;
        };
        OnGui([&] { firstId = build(); });
        // Activate is posted, not run with OnGui, so the test thread is free to send keys while
        // the pop-up is up.
        PostGui([&] { popup->Activate(20, 20, *wnd); });
        WaitFor([&] { return popup->Shown(); }, "pop-up shown");
        // From no selection the first Down lands on "&Nuovo" and the second skips the separator to
        // "&Modifica", which Return runs.
        Key(VK_DOWN, (*wnd)->hWnd);
        Key(VK_DOWN, (*wnd)->hWnd);
        Key(VK_RETURN, (*wnd)->hWnd);
        WaitFor([&] { return !ran.empty(); }, "item ran");
        OnGui([&] {
            EXPECT_EQ(ran, std::vector<int>{2});
            EXPECT_FALSE(shownWhileRunning);
            // The pop-up ended after its item ran, so its native menu is gone and the window no
            // longer holds it.
            EXPECT_EQ(popup->hMenu, nullptr);  // ended once its item had run
            EXPECT_EQ((*wnd)->oPopup, nullptr);
            // Building again hands out the same numbers, since the ended pop-up gave its numbers
            // back.
            EXPECT_EQ(build(), firstId);  // the next one reuses the item numbers
        });
        // Escape closes it without running anything; the access letter runs its item.
        PostGui([&] { popup->Activate(20, 20, *wnd); });
        WaitFor([&] { return popup->Shown(); }, "pop-up shown again");
        // Escape dismisses it; the menu ends without running any item.
        Key(VK_ESCAPE, (*wnd)->hWnd);
        WaitFor([&] { return popup->hMenu == nullptr; }, "pop-up dismissed");
        EXPECT_EQ(ran.size(), 1u);
        // The dismissed pop-up has ended, so it is built again before being shown a third time.
        OnGui([&] { build(); });
        PostGui([&] { popup->Activate(20, 20, *wnd); });
        WaitFor([&] { return popup->Shown(); }, "pop-up shown a third time");
        // The character 'n' is the access letter of "&Nuovo", which records 1.
        PostGui([&] { PostMessageW((*wnd)->hWnd, WM_CHAR, 'n', 0); });
        WaitFor([&] { return ran.size() == 2; }, "access letter ran its item");
        // Guarded so ran[1] is not read if the wait ran out with one entry only.
        if (ran.size() == 2) {
            EXPECT_EQ(ran[1], 1);
        }
        OnGui([&] { DestroyWindow((*wnd)->hWnd); });
    });
}
