// Button bars on real windows: the main window's bar with its groups, buttons firing once,
// tooltips, the docking pop-up moving a list window's bar to a side and to a floating tool
// window and back.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <cstdlib>
#include <thread>

#include "gui/text.h"
#include "gui/win/bar.h"
#include "gui/win/mdi.h"
#include "gui/win/menu.h"
#include "gui/win/msgbar.h"
#include "support/win/harness.h"

using namespace bruvano;
using namespace bruvano::gui;
using namespace bruvano::testgui;

namespace {
POINT InParent(HWND h) {
    RECT r;
    GetWindowRect(h, &r);
    POINT p{r.left, r.top};
    ScreenToClient(GetParent(h), &p);
    return p;
}

// Holds the windows on screen for a look when BRUVANO_SHOW_MS is set (screenshots).
void ShowAWhile() {
    const char* ms = std::getenv("BRUVANO_SHOW_MS");
    if (!ms) return;
    Idle();
    // A file per view tells whoever takes the pictures that the view is up.
    static int n = 0;
    if (const char* dir = std::getenv("BRUVANO_SHOT_DIR")) {
        std::string f = std::string(dir) + "\\view" + std::to_string(++n);
        CloseHandle(CreateFileA(f.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(ms)));
}

struct Main {
    std::shared_ptr<TMdiFrame> frame;
    std::shared_ptr<TBar> bar;
    std::vector<std::shared_ptr<TBarBtn>> btns;
    int runs[4] = {};

    void Build() {
        frame = TMdiFrame::New({.nBottom = 700, .nRight = 900, .cTitle = "Gestione Bruvano", .lPixel = true});
        TMsgBar::New(frame, "Pronto", false, false, false, false);
        bar = TBar::New({.oWnd = frame, .nBtnWidth = 75, .nBtnHeight = 70});
        const char* bmp[] = {"FOR_GET", "BRV_GET", "MOL_GET", "LQVA_GET"};
        const char* cap[] = {"Produttori", "Bruvano", "Molitura", "Situazione"};
        const char* tip[] = {"F1 - Archivio Produttori", "F2 - Prestito/Restituzione Bruvano",
                             "F3 - Molitura Bruvano Pieni", "F4 - Situazione Bruvano Pieni"};
        for (int i = 0; i < 4; ++i)
            btns.push_back(bar->NewBtn({.cBmp1 = bmp[i], .cCaption = cap[i], .bAction = [this, i](TBtnBmp&) { ++runs[i]; },
                                        .cToolTip = tip[i]}));
        for (int i = 1; i <= 4; ++i) bar->AddGroup(i);
        bar->bRClicked = [](int, int, int, TWindow&) { return Answer(0); };
        frame->Activate();
    }
};

struct List {
    std::shared_ptr<TMdiChild> child;
    std::shared_ptr<TBar> bar;
    std::vector<std::shared_ptr<TBarBtn>> btns;
    std::shared_ptr<TWindow> body;

    void Build(const std::shared_ptr<TMdiFrame>& frame) {
        child = TMdiChild::New({.nTop = 90, .nLeft = 10, .nBottom = 500, .nRight = 800, .cTitle = "Archivio Produttori",
                                .oWnd = frame, .lPixel = true});
        bar = TBar::New({.oWnd = child, .nBtnWidth = 110, .nBtnHeight = 40, .l3D = true});
        const char* bmp[] = {"321", "322", "323", "324", "325", "326"};
        const char* cap[] = {"Nuovo    ", "Modifica ", "Cancella ", "Mostra   ", "Anteprima", "Stampa   "};
        for (int i = 0; i < 6; ++i)
            btns.push_back(bar->NewBtn({.cBmp1 = bmp[i], .cCaption = cap[i], .cToolTip = std::string("[F") +
                                        std::to_string(i + 1) + "] " + cap[i], .cLayout = "LEFT"}));
        child->Activate();
    }
};

// Chooses the n-th entry (counting separators out) of the pop-up that `open` shows.
void ChooseInPopup(const std::function<void()>& open, HWND keysTo, int n) {
    PostGui(open);
    Idle();
    for (int i = 0; i < n; ++i) Key(VK_DOWN, keysTo);
    Key(VK_RETURN, keysTo);
    Idle();
}
}  // namespace

TEST(Bar, MainBarGroupsButtonsTooltipsAndOneRunAtATime) {
    RunGui([] {
        Main m;
        OnGui([&] {
            m.Build();
            EXPECT_EQ(m.frame->oTop, m.bar);
            EXPECT_EQ(m.frame->oBar, m.bar);
            EXPECT_EQ(m.bar->nHeight(), 71);
            std::vector<int> xs;
            for (auto& b : m.btns) {
                xs.push_back(InParent(b->hWnd).x);
                EXPECT_EQ(b->nWidth(), 75);
                EXPECT_EQ(b->ClassName(), "TBTNBMP");
                EXPECT_NE(b->hBitmap1, nullptr);
            }
            EXPECT_EQ(xs, (std::vector<int>{8, 91, 174, 257}));
            EXPECT_EQ(m.bar->nGroups, 4);
            // The MDI client starts below the bar.
            EXPECT_EQ(InParent(m.frame->oWndClient->hWnd).y, m.bar->nHeight());
            EXPECT_EQ(m.btns[1]->cToolTip.value_or(""), "F2 - Prestito/Restituzione Bruvano");
        });
        // A click runs the button's action; the focus stays where it was.
        HWND focus = Focus();
        Click(m.btns[2]->hWnd);
        EXPECT_EQ(Read<int>([&] { return m.runs[2]; }), 1);
        EXPECT_EQ(Focus(), focus);
        // Moving over a button shows its tooltip.
        OnGui([&] { m.btns[0]->SendMsg(WM_MOUSEMOVE, 0, MAKELPARAM(10, 10)); });
        std::string tip = Read<std::string>([&] {
            // The tooltip is a pop-up owned by the button's top window: ask each for the button.
            HWND t = nullptr;
            while ((t = FindWindowExW(nullptr, t, TOOLTIPS_CLASSW, nullptr))) {
                wchar_t buf[256] = {};
                TOOLINFOW ti{};
                ti.cbSize = sizeof ti;
                ti.hwnd = m.btns[0]->hWnd;
                ti.uId = reinterpret_cast<UINT_PTR>(m.btns[0]->hWnd);
                ti.lpszText = buf;
                SendMessageW(t, TTM_GETTEXTW, 256, reinterpret_cast<LPARAM>(&ti));
                if (buf[0]) return Narrow(buf);
            }
            return std::string();
        });
        EXPECT_EQ(tip, "F1 - Archivio Produttori");
        // A task still running is not started again by its button.
        OnGui([&] {
            m.btns[0]->bAction = [&](TBtnBmp& b) {
                ++m.runs[0];
                b.Click();
            };
            m.btns[0]->Click();
            EXPECT_EQ(m.runs[0], 1);
            m.btns[0]->Click();
            EXPECT_EQ(m.runs[0], 2);
            // The main bar's right click does nothing: no pop-up.
            m.bar->SendMsg(WM_RBUTTONDOWN, 0, MAKELPARAM(400, 10));
            EXPECT_EQ(m.bar->oPopup, nullptr);
            // Ungrouping and deleting put the buttons back in their places.
            m.bar->DelGroup(2);
            EXPECT_EQ(InParent(m.btns[1]->hWnd).x, 83);
            EXPECT_EQ(InParent(m.btns[3]->hWnd).x, 249);
            m.bar->Del(1);
            EXPECT_EQ(m.bar->Buttons().size(), 3u);
            EXPECT_TRUE(m.btns[1]->lGroup);  // took the deleted button's group mark
            EXPECT_EQ(InParent(m.btns[1]->hWnd).x, 8);
        });
        ShowAWhile();
        OnGui([&] { DestroyWindow(m.frame->hWnd); });
    });
}

TEST(Bar, DockingPopupMovesTheBarToASideToFloatingAndBack) {
    RunGui([] {
        Main m;
        List l;
        OnGui([&] {
            m.Build();
            l.Build(m.frame);
            EXPECT_EQ(l.child->oTop, l.bar);
            for (size_t i = 0; i < l.btns.size(); ++i) EXPECT_EQ(InParent(l.btns[i]->hWnd).x, static_cast<int>(110 * i));
            auto menu = barlayout::DockedMenu(l.bar->GetMode(), l.bar->FreeSides());
            EXPECT_TRUE(menu[2].lEnabled);  // a list window has no message bar of its own
        });
        // Right click, first entry: "a Sinistra".
        ChooseInPopup([&] { l.bar->SendMsg(WM_RBUTTONDOWN, 0, MAKELPARAM(700, 10)); }, l.child->hWnd, 1);
        WaitFor([&] { return l.bar->nMode == barlayout::kLeft; }, "bar docked on the left");
        OnGui([&] {
            EXPECT_EQ(l.child->oLeft, l.bar);
            EXPECT_EQ(l.child->oTop, nullptr);
            EXPECT_EQ(l.bar->nWidth(), 113);
            RECT rc;
            GetClientRect(l.child->hWnd, &rc);
            EXPECT_EQ(l.bar->nHeight(), rc.bottom);
            for (size_t i = 0; i < l.btns.size(); ++i) {
                POINT p = InParent(l.btns[i]->hWnd);
                EXPECT_EQ(p.x, -1);
                EXPECT_EQ(p.y, -1 + 8 + 41 * static_cast<int>(i));
            }
            // The right side, then floating.
            l.bar->GoRight();
            EXPECT_EQ(l.child->oRight, l.bar);
            EXPECT_EQ(l.child->oLeft, nullptr);
            EXPECT_EQ(InParent(l.bar->hWnd).x, rc.right - 113);
            l.bar->Float();
            ASSERT_TRUE(l.bar->oFloat);
            EXPECT_FALSE(IsWindowVisible(l.bar->hWnd));
            EXPECT_EQ(l.child->oRight, nullptr);
            RECT fr;
            GetClientRect(l.bar->oFloat->hWnd, &fr);
            EXPECT_EQ(GetParent(l.bar->oFloat->hWnd), l.child->hWnd);  // inside its window
            for (size_t i = 0; i < l.btns.size(); ++i) {
                EXPECT_EQ(GetParent(l.btns[i]->hWnd), l.bar->oFloat->hWnd);
                POINT p = InParent(l.btns[i]->hWnd);
                EXPECT_EQ(p.x, i % 2 ? 110 : 0);
                EXPECT_EQ(p.y, 41 * static_cast<int>(i / 2));  // three rows of two
            }
            EXPECT_GE(fr.bottom, 3 * 41);
        });
        // The floating window's right-click menu: its first entry docks at the top and ends it.
        HWND floatWnd = Read<HWND>([&] { return l.bar->oFloat->hWnd; });
        ChooseInPopup([&] { SendMessageW(floatWnd, WM_RBUTTONDOWN, 0, MAKELPARAM(5, 5)); }, floatWnd, 1);
        WaitFor([&] { return l.bar->nMode == barlayout::kTop; }, "bar docked at the top again");
        OnGui([&] {
            EXPECT_FALSE(IsWindow(floatWnd));
            EXPECT_EQ(l.bar->oFloat, nullptr);
            EXPECT_TRUE(IsWindowVisible(l.bar->hWnd));
            EXPECT_EQ(l.child->oTop, l.bar);
            for (auto& b : l.btns) EXPECT_EQ(GetParent(b->hWnd), l.bar->hWnd);
            EXPECT_EQ(InParent(l.btns[1]->hWnd).x, 110);
            // Floating again, docked from the system menu at the bottom.
            l.bar->Float();
            HMENU sm = GetSystemMenu(l.bar->oFloat->hWnd, FALSE);
            UINT bottom = 0;
            for (int i = 0; i < GetMenuItemCount(sm); ++i) {
                wchar_t buf[128] = {};
                GetMenuStringW(sm, static_cast<UINT>(i), buf, 128, MF_BYPOSITION);
                if (Narrow(buf) == "Barra dei men\xF9 in Basso") bottom = GetMenuItemID(sm, i);
            }
            ASSERT_NE(bottom, 0u);
            HWND fw = l.bar->oFloat->hWnd;
            SendMessageW(fw, WM_SYSCOMMAND, bottom, 0);
            EXPECT_EQ(l.bar->nMode, barlayout::kBottom);
            EXPECT_EQ(l.child->oBottom, l.bar);
            EXPECT_FALSE(IsWindow(fw));
            RECT rc;
            GetClientRect(l.child->hWnd, &rc);
            EXPECT_EQ(InParent(l.bar->hWnd).y + l.bar->nHeight(), rc.bottom);
            // A bar on the main window never goes to the bottom: the message bar is there.
            auto main = barlayout::DockedMenu(m.bar->GetMode(), m.bar->FreeSides());
            EXPECT_FALSE(main[2].lEnabled);
            l.bar->GoTop();
        });
        ShowAWhile();
        OnGui([&] { DestroyWindow(m.frame->hWnd); });
    });
}

// A bar button whose click runs a dialog ("Filtro" and its "ATTIVA FILTRO") is lit while the
// mouse is over it and dark again once the mouse is elsewhere, on screen as in its state.
TEST(Bar, AButtonIsLitOnlyWhileTheMouseIsOverIt) {
    RunGui([] {
        Main m;
        List l;
        std::shared_ptr<TDialog> filter;
        OnGui([&] {
            m.Build();
            l.Build(m.frame);
            l.btns[4]->bAction = [&](TBtnBmp&) {
                filter = TDialog::New(TDialog::NewArgs{.nBottom = 8, .nRight = 30, .cTitle = "Filtro Produttori"});
                TButton::New(20, 20, "ATTIVA FILTRO", filter, [&](TButton&) { filter->End(1); }, 90, 20, true, true);
                filter->Activate(TDialog::ActivateArgs{.lCentered = true});
            };
        });
        const HWND btn = Read<HWND>([&] { return l.btns[4]->hWnd; });
        // The frame's colour at the left edge of the button, as the button has drawn it.
        auto frameColour = [btn] {
            return Read<COLORREF>([btn] {
                UpdateWindow(btn);
                RECT r{};
                GetClientRect(btn, &r);
                HDC dc = GetDC(btn);
                const COLORREF c = GetPixel(dc, 1, r.bottom / 2);
                ReleaseDC(btn, dc);
                return c;
            });
        };
        const COLORREF dark = RGB(158, 187, 221), lit = RGB(255, 189, 105);
        // The pointer moved as the mouse moves it: to the middle of a window.
        auto middle = [](HWND h) {
            RECT r{};
            GetWindowRect(h, &r);
            return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
        };
        auto move = [](POINT at) {
            SetCursorPos(at.x, at.y);
            INPUT in{};
            in.type = INPUT_MOUSE;
            in.mi.dx = at.x * 65535 / (GetSystemMetrics(SM_CXSCREEN) - 1);
            in.mi.dy = at.y * 65535 / (GetSystemMetrics(SM_CYSCREEN) - 1);
            in.mi.dwFlags = MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_MOVE;
            SendInput(1, &in, sizeof in);
        };
        auto moveTo = [&](HWND h) { OnGui([&] { move(middle(h)); }); };
        // On the GUI thread, in a wait: whether the pointer is in the middle of h. On a busy
        // machine Wine can take a late pointer event of the display after the move and put the
        // pointer back, so it is moved again while it is elsewhere; once it is there, what the
        // button shows is the program's alone.
        auto at = [&](HWND h) {
            POINT c{};
            GetCursorPos(&c);
            const POINT to = middle(h);
            if (c.x == to.x && c.y == to.y) return true;
            move(to);
            return false;
        };
        const HWND body = Read<HWND>([&] { return l.child->hWnd; });
        moveTo(body);
        ASSERT_TRUE(WaitFor([&] { return at(body); }, "the pointer on the list"));
        ASSERT_EQ(frameColour(), dark);
        MouseClick(btn);
        ASSERT_TRUE(WaitFor([] { return GetActiveWindow() && TextOf(GetActiveWindow()) == "Filtro Produttori"; },
                            "the filter dialog"));
        MouseClick(Read<HWND>([&] { return GetDlgItem(filter->hWnd, filter->aControls[0]->nId); }));
        ASSERT_TRUE(WaitFor([&] { return !filter->hWnd; }, "the filter dialog closed"));
        moveTo(body);
        EXPECT_TRUE(WaitFor([&] { return at(body) && !l.btns[4]->lMOver; }, "the button no longer lit"));
        EXPECT_EQ(frameColour(), dark);
        // Back over it: lit; away again: dark.
        moveTo(btn);
        ASSERT_TRUE(WaitFor([&] { return at(btn) && l.btns[4]->lMOver; }, "the button lit under the mouse"));
        EXPECT_EQ(frameColour(), lit);
        moveTo(body);
        EXPECT_TRUE(WaitFor([&] { return at(body) && !l.btns[4]->lMOver; }, "the button dark when the mouse left"));
        EXPECT_EQ(frameColour(), dark);
        OnGui([&] { DestroyWindow(m.frame->hWnd); });
    });
}

TEST(Bar, ClassicLookGeometry) {
    RunGui([] {
        OnGui([&] {
            auto w = TWindow::New(TWindow::NewArgs{.nTop = 0, .nLeft = 0, .nBottom = 300, .nRight = 600, .lPixel = true});
            auto bar = TBar::New({.oWnd = w, .nBtnWidth = 110, .nBtnHeight = 40, .l3D = true, .l2007 = false});
            auto a = bar->NewBtn({.cBmp1 = "321", .cCaption = "Nuovo"});
            auto b = bar->NewBtn({.cBmp1 = "322", .cCaption = "Modifica"});
            EXPECT_EQ(InParent(a->hWnd).x, 11);
            EXPECT_EQ(InParent(a->hWnd).y, 3);
            EXPECT_EQ(a->nWidth(), 108);
            EXPECT_EQ(a->nHeight(), 34);
            EXPECT_EQ(InParent(b->hWnd).x, 121);
            DestroyWindow(w->hWnd);
        });
    });
}

TEST(Bar, Screenshot) {
    // A look at the main window with its menu, bar and a list window (BRUVANO_SHOW_MS).
    if (!std::getenv("BRUVANO_SHOW_MS")) GTEST_SKIP();
    RunGui([] {
        Main m;
        List l;
        std::shared_ptr<TMenu> menu;
        OnGui([&] {
            m.Build();
            l.Build(m.frame);
            menu = MENUBEGIN({.l2007 = true});
            MENUADDITEM({.cPrompt = "Archivio"});
            MENUBEGIN();
            MENUADDITEM({.cPrompt = "Archivio Produttori", .bAction = [](TMenuItem&) {}, .cResName = "FOR_MENU"});
            MENUADDITEM({});
            MENUADDITEM({.cPrompt = "Tabella Operatori", .lActive = false, .bAction = [](TMenuItem&) {}, .cResName = "OPE_MENU"});
            MENUEND();
            MENUADDITEM({.cPrompt = "Bruvano"});
            MENUBEGIN();
            MENUADDITEM({.cPrompt = "Prestito/Restituzione", .bAction = [](TMenuItem&) {}, .cResName = "BRV_MENU"});
            MENUEND();
            menu->AddMdi();
            menu->AddInfo();
            MENUEND();
            m.frame->SetMenu(menu);
            l.btns[1]->SendMsg(WM_MOUSEMOVE, 0, MAKELPARAM(5, 5));
        });
        // The "&Finestra" pull-down, shown where the bar would drop it.
        PostGui([&] {
            RECT r;
            GetMenuItemRect(m.frame->hWnd, menu->hMenu, 2, &r);
            TrackPopupMenuEx(menu->oWindowMenu->hMenu, TPM_LEFTALIGN | TPM_TOPALIGN, r.left, r.bottom, m.frame->hWnd,
                             nullptr);
        });
        ShowAWhile();
        Key(VK_ESCAPE, m.frame->hWnd);
        Key(VK_ESCAPE, m.frame->hWnd);
        PostGui([&] { l.bar->SendMsg(WM_RBUTTONDOWN, 0, MAKELPARAM(700, 10)); });
        ShowAWhile();
        Key(VK_ESCAPE, l.child->hWnd);
        OnGui([&] { l.bar->Float(); });
        ShowAWhile();
        OnGui([&] { DestroyWindow(m.frame->hWnd); });
    });
}
