// Window list, dispatch and default processing, window life under nested loops.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include "gui/win/dialog.h"
#include "gui/win/kit.h"
#include "gui/win/window.h"
#include "support/win/harness.h"

using namespace bruvano::gui;
using namespace bruvano::testgui;

// With no arguments, New takes the default rectangle and frame style, can be found again from its
// handle, and becomes the default window. Border "NONE" with no caption gives a popup instead.
TEST(Window, NewDefaultsAndStyles) {
    RunGui([] {
        OnGui([] {
            auto w = TWindow::New();
            EXPECT_EQ(w->nTop, 32);
            EXPECT_EQ(w->nLeft, 16);
            EXPECT_EQ(w->nBottom, 320);
            EXPECT_EQ(w->nRight, 560);
            EXPECT_EQ(w->nStyle, DWORD(WS_CLIPCHILDREN | WS_THICKFRAME | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX |
                                       WS_MAXIMIZEBOX));
            EXPECT_EQ(OWNDFROMHWND(w->hWnd), w);
            EXPECT_EQ(GETWNDDEFAULT(), w);

            TWindow::NewArgs a;
            a.cBorder = "NONE";
            a.lCaption = false;
            auto p = TWindow::New(a);
            EXPECT_EQ(p->nStyle, DWORD(WS_CLIPCHILDREN | WS_POPUP));
            DestroyWindow(w->hWnd);
            DestroyWindow(p->hWnd);
        });
    });
}

TEST(Window, DispatchCallsOperationsAndLeavesNoValueToDefault) {
    RunGui([] {
        OnGui([] {
            auto w = TWindow::New();
            int row = -1, col = -1;
            w->bLClicked = [&](int r, int c, int, TWindow& self) -> Answer {
                row = r;
                col = c;
                EXPECT_EQ(&self, w.get());
                return 7;
            };
            // MAKELPARAM puts x=11 in the low word and y=22 in the high word. The callback
            // receives row=y and col=x, and its answer 7 becomes the message's result.
            EXPECT_EQ(SendMessageW(w->hWnd, WM_LBUTTONDOWN, 0, MAKELPARAM(11, 22)), 7);
            EXPECT_EQ(row, 22);
            EXPECT_EQ(col, 11);
            // No operation answers WM_SETTEXT: the default procedure sets the title.
            SendMessageW(w->hWnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"Prova"));
            EXPECT_EQ(w->GetText(), "Prova");
            // A key callback answering false (0) is an answer; no value goes on to the parent.
            w->bKeyDown = [](int, int, TWindow&) -> Answer { return 0; };
            // A set callback that returns 0 still counts as an answer. With no callback,
            // HandleEvent gives nullopt, which leaves the message to default processing.
            EXPECT_EQ(w->HandleEvent(WM_KEYDOWN, 'A', 0), Answer(0));
            w->bKeyDown = nullptr;
            EXPECT_EQ(w->HandleEvent(WM_KEYDOWN, 'A', 0), std::nullopt);
            DestroyWindow(w->hWnd);
        });
    });
}

TEST(Window, RefusedValidKeepsWindowOpenAndShutdownAnswersZero) {
    RunGui([] {
        OnGui([] {
            auto w = TWindow::New();
            bool allow = false;
            w->bValid = [&](TWindow&) { return allow; };
            SendMessageW(w->hWnd, WM_SYSCOMMAND, SC_CLOSE, 0);
            // SysRefresh processes the queued messages, so the close attempt has finished before
            // the window is checked.
            SysRefresh();
            EXPECT_TRUE(IsWindow(w->hWnd));
            EXPECT_EQ(SendMessageW(w->hWnd, WM_QUERYENDSESSION, 0, 0), 0);
            allow = true;
            SendMessageW(w->hWnd, WM_SYSCOMMAND, SC_CLOSE, 0);
            // The handle is saved first because destroying the window clears w->hWnd.
            HWND h = w->hWnd;
            SysRefresh();
            EXPECT_FALSE(IsWindow(h));
            EXPECT_EQ(w->hWnd, nullptr);
            w->Destroy();  // a second Destroy changes nothing
            EXPECT_EQ(w->hWnd, nullptr);
        });
    });
}

TEST(Window, FreedSlotIsReusedAndListNeverShrinks) {
    RunGui([] {
        OnGui([] {
            int base = NWINDOWS();
            auto a = TWindow::New();
            auto b = TWindow::New();
            auto c = TWindow::New();
            int n = NWINDOWS();
            auto slotOf = [](const WndPtr& w) {
                auto& all = GETALLWIN();
                for (size_t i = 0; i < all.size(); ++i)
                    if (all[i] == w) return static_cast<int>(i);
                return -1;
            };
            // Destroying b empties its slot without shrinking the list, and the next New takes
            // that slot. The upper bound allows for slots freed by earlier tests being reused.
            int bSlot = slotOf(b);
            DestroyWindow(b->hWnd);
            EXPECT_EQ(NWINDOWS(), n);
            EXPECT_EQ(slotOf(b), -1);
            auto d = TWindow::New();
            EXPECT_EQ(slotOf(d), bSlot);
            EXPECT_EQ(NWINDOWS(), n);
            EXPECT_LE(n, base + 3);
            for (auto& w : {a, c, d}) DestroyWindow(w->hWnd);
        });
    });
}

// This test runs outside RunGui. After ResetWndApp, this window becomes the application window,
// and Activate runs the loop. bInit runs before the loop starts, and Activate returns only after
// the posted close has destroyed the window.
TEST(Window, ApplicationWindowEndsTheLoopItStarted) {
    // The first top-level window activated before the loop runs starts it; destroying it ends it.
    ResetWndApp();
    auto w = TWindow::New();
    bool inited = false;
    w->bInit = [&](TWindow& self) -> Answer {
        inited = true;
        EXPECT_TRUE(IsLoopRunning() == false);
        PostMessageW(self.hWnd, WM_CLOSE, 0, 0);
        return std::nullopt;
    };
    w->Activate();
    EXPECT_TRUE(inited);
    EXPECT_FALSE(w->lVisible);
    EXPECT_EQ(w->hWnd, nullptr);
    EXPECT_EQ(GETWNDAPP(), nullptr);
    MSG m;
    // Clears any messages left in the queue so the next test starts with it empty.
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {}
}

// The window is destroyed while its own click handler is still inside a nested dialog loop. The
// object must last until the handler returns, and only then expire once the list no longer holds
// it.
TEST(Window, ObjectOutlivesItsWindowDestroyedInANestedLoop) {
    RunGui([] {
        std::weak_ptr<TWindow> watch;
        bool handlerFinished = false;
        std::string captionAfter;
        OnGui([&] {
            auto w = TWindow::New();
            w->cCaption = "Lista";
            watch = w;
            // Only the window list holds the object from here on.
            w->bLClicked = [&](int, int, int, TWindow& self) -> Answer {
                auto dlg = TDialog::New();
                dlg->Activate(TDialog::ActivateArgs{.bInit = [&](TWindow&) -> Answer {
                    DestroyWindow(self.hWnd);  // the window goes while its own handler waits
                    PostMessageW(dlg->hWnd, WM_CLOSE, 0, 0);
                    return std::nullopt;
                }});
                captionAfter = self.cCaption;  // members still readable
                handlerFinished = true;
                return 0;
            };
            PostMessageW(w->hWnd, WM_LBUTTONDOWN, 0, 0);
        });
        WaitFor([&] { return handlerFinished; }, "handler after the nested dialog");
        EXPECT_EQ(captionAfter, "Lista");
        EXPECT_TRUE(Read<bool>([&] { return watch.expired(); }));
    });
}

namespace {
// A menu with one popup of ids 10 and 11 that records the last command id given to it.
class TestMenu : public IMenu {
public:
    TestMenu() {
        bar = CreateMenu();
        popup = CreatePopupMenu();
        AppendMenuW(popup, MF_STRING, 10, L"&Nuovo");
        AppendMenuW(popup, MF_STRING, 11, L"&Modifica");
        AppendMenuW(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(popup), L"&Archivio");
    }
    HMENU Handle() const override { return bar; }
    void Command(int id) override { last = id; }
    HMENU bar, popup;
    int last = 0;
};
}  // namespace

TEST(Window, MenuCommandsAndHotLetters) {
    RunGui([] {
        OnGui([] {
            auto menu = std::make_shared<TestMenu>();
            TWindow::NewArgs a;
            a.oMenu = menu;
            auto w = TWindow::New(a);
            SendMessageW(w->hWnd, WM_COMMAND, MAKEWPARAM(11, 0), 0);
            EXPECT_EQ(menu->last, 11);
            // 'm' matches the hot letter of &Modifica at position 1 in the popup, giving
            // MAKELONG(1, MNC_EXECUTE). 'z' matches nothing and answers 0, while a popup that is
            // not the window's gives nullopt.
            EXPECT_EQ(SendMessageW(w->hWnd, WM_MENUCHAR, MAKEWPARAM('m', MF_POPUP), reinterpret_cast<LPARAM>(menu->popup)),
                      MAKELONG(1, MNC_EXECUTE));
            EXPECT_EQ(w->MenuChar('z', MF_POPUP, menu->popup), Answer(0));
            HMENU other = CreatePopupMenu();
            EXPECT_EQ(w->MenuChar('n', MF_POPUP, other), std::nullopt);
            DestroyMenu(other);
            // A top-level window activated while the loop runs returns at once.
            auto second = TWindow::New();
            second->Activate();
            EXPECT_NE(second->hWnd, nullptr);
            EXPECT_NE(GETWNDAPP(), second->hWnd);
            DestroyWindow(second->hWnd);
            DestroyWindow(w->hWnd);
        });
    });
}

TEST(Window, TooltipShownOnMouseMoveAndRemovedOverTheFrame) {
    RunGui([] {
        OnGui([] {
            auto w = TWindow::New();
            w->aToolTip = ToolTipInfo{.cText = "F1 - Archivio Produttori", .cTitle = "Produttori"};
            // A mouse move over the client area creates the tooltip with a single tool; moving
            // over the caption then removes it.
            SendMessageW(w->hWnd, WM_MOUSEMOVE, 0, MAKELPARAM(5, 5));
            HWND tip = w->ToolTipHandle();
            ASSERT_NE(tip, nullptr);
            EXPECT_EQ(w->aToolTip->nIcon, 1);
            // Wine's tooltip does not answer TTM_GETTITLE, so the title is not read back here.
            EXPECT_EQ(SendMessageW(tip, TTM_GETTOOLCOUNT, 0, 0), 1);
            // Moving over the frame removes it.
            SendMessageW(w->hWnd, WM_NCMOUSEMOVE, HTCAPTION, 0);
            EXPECT_EQ(w->ToolTipHandle(), nullptr);
            DestroyWindow(w->hWnd);
        });
    });
}
