// The MDI frame with children, the message bar, fonts from the counted pool.
#include <gtest/gtest.h>

#include <algorithm>

#include "gui/layout.h"
#include "gui/text.h"
#include "gui/win/gdi.h"
#include "gui/win/kit.h"
#include "gui/win/mdi.h"
#include "gui/win/msgbar.h"
#include "gui/win/shared.h"
#include "gui/win/testctl.h"
#include "support/win/harness.h"

using namespace bruvano;
using namespace bruvano::gui;
using namespace bruvano::testgui;

namespace {
// Main holds one frame with its message bar and a set of children; kids[i] and fields[i] are
// filled in the same pass, so fields[i] is the edit that lives in kids[i].
struct Main {
    std::shared_ptr<TMdiFrame> frame;
    std::shared_ptr<TMsgBar> bar;
    std::vector<std::shared_ptr<TMdiChild>> kids;
    std::vector<std::shared_ptr<TTestEdit>> fields;

    void Build(int children) {
        frame = TMdiFrame::New(TMdiFrame::NewArgs{.nBottom = 600, .nRight = 800, .cTitle = "Gestione Bruvano",
                                                  .lPixel = true});
        // The bar is made before the frame is activated and before any child, so the layout check
        // finds it in place; "Pronto" is the text the bar goes back to once a control clears its
        // own message.
        bar = TMsgBar::New(frame, "Pronto", false, true, true, true);
        frame->Activate();
        for (int i = 0; i < children; ++i) {
            auto c = TMdiChild::New(TMdiChild::NewArgs{.cTitle = "Archivio " + std::to_string(i + 1), .oWnd = frame});
            // The edit is put on the child before the child is activated, so each child opens with
            // exactly one control of its own.
            fields.push_back(TTestEdit::New(5, 5, 100, 20, c));
            c->Activate();
            kids.push_back(c);
        }
    }
};
}  // namespace

TEST(Mdi, FrameHoldsChildrenInItsClientAndArrangesThem) {
    RunGui([] {
        Main m;
        OnGui([&] {
            m.Build(3);
            ASSERT_TRUE(m.frame->oWndClient);
            // Three children were built, so the client's list must hold exactly those three and
            // nothing else.
            EXPECT_EQ(m.frame->oWndClient->aWnd.size(), 3u);
            for (auto& k : m.kids) {
                // The native parent is the MDI client window, while Parent() reports the frame:
                // code that walks up from a child must expect the two to differ.
                EXPECT_EQ(GetParent(k->hWnd), m.frame->oWndClient->hWnd);
                EXPECT_EQ(k->Parent(), m.frame);
                EXPECT_EQ(NativeClassName(k->hWnd), "TMDICHILD");
            }
            // Tile, Cascade and NextWindow are only run to see that they go through; their result
            // on the children's positions is not checked.
            m.frame->oWndClient->Tile(false);
            m.frame->oWndClient->Cascade();
            m.frame->oWndClient->NextWindow();
            // The client sits between the top of the frame and the message bar.
            RECT cl, fr, br;
            GetWindowRect(m.frame->oWndClient->hWnd, &cl);
            GetClientRect(m.frame->hWnd, &fr);
            GetWindowRect(m.bar->hWnd, &br);
            // The client must end at or above the top edge of the bar, which means the bar's
            // height is taken out of the client's area.
            EXPECT_LE(cl.bottom, br.top);
            // Once the frame is the main window, BRW_COL(100) must equal the frame's client width
            // read above, so column 100 is the right edge of this frame.
            SetMainWindow(m.frame);
            EXPECT_DOUBLE_EQ(BRW_COL(100), fr.right);
        });
        // A child closed by its own close command leaves the list.
        OnGui([&] { PostMessageW(m.kids[1]->hWnd, WM_SYSCOMMAND, SC_CLOSE, 0); });
        // The close is posted rather than sent, so it goes through the message loop; WaitFor polls
        // until the child's handle has been cleared.
        WaitFor([&] { return m.kids[1]->hWnd == nullptr; }, "child closed");
        // Two of the three children are left, which shows the closed one was taken out of the
        // client's list rather than only destroyed.
        EXPECT_EQ(Read<size_t>([&] { return m.frame->oWndClient->aWnd.size(); }), 2u);
        OnGui([&] { DestroyWindow(m.frame->hWnd); });
    });
}

// The lists open with an empty title and count their rows into it afterwards: the window
// menu must name them by the title they have, not the one they were listed with.
TEST(Mdi, TheWindowMenuNamesEachChildByItsCurrentTitle) {
    RunGui([] {
        std::shared_ptr<TMdiFrame> frame;
        // Both menus are native ones made here; passing windows as hWindowMenu is what makes the
        // MDI client add its list of children to it.
        HMENU bar = nullptr, windows = nullptr;
        OnGui([&] {
            bar = CreateMenu();
            windows = CreatePopupMenu();
            // The menu gets one entry of its own, so the children's entries come after it rather
            // than at its start.
            AppendMenuW(windows, MF_STRING, 100, L"Sovrapponi finestre");
            AppendMenuW(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(windows), L"Finestra");
            frame = TMdiFrame::New(TMdiFrame::NewArgs{.nBottom = 600, .nRight = 800, .cTitle = "Gestione Bruvano",
                                                      .lPixel = true, .hWindowMenu = windows});
            ::SetMenu(frame->hWnd, bar);
            frame->Activate();
            for (const char* title : {"ARCHIVIO PRODUTTORI - [ 4 Produttori ]",
                                      "PRESTITO/RESTITUZIONE BRUVANO - [ 2 Prestiti/Restituzioni Bruvano ]"}) {
                // Each child opens with an empty title and is renamed only after it is activated,
                // which is the order the comment above the test describes.
                auto c = TMdiChild::New(TMdiChild::NewArgs{.cTitle = "", .oWnd = frame});
                c->Activate();
                c->SetText(title);
            }
            std::vector<std::string> items;
            // Every entry is read by position, the menu's own one included, so the checks below
            // look for the children's texts anywhere in the list.
            for (int i = 0, n = GetMenuItemCount(windows); i < n; ++i) {
                wchar_t buf[256] = {};
                GetMenuStringW(windows, static_cast<UINT>(i), buf, 256, MF_BYPOSITION);
                items.push_back(Narrow(buf));
            }
            // The "&1 " and "&2 " prefixes are the numbers the MDI client puts before each child's
            // title, in the order the children were made.
            EXPECT_NE(std::find(items.begin(), items.end(), "&1 ARCHIVIO PRODUTTORI - [ 4 Produttori ]"), items.end());
            EXPECT_NE(std::find(items.begin(), items.end(),
                                "&2 PRESTITO/RESTITUZIONE BRUVANO - [ 2 Prestiti/Restituzioni Bruvano ]"),
                      items.end());
            frame->End();
        });
    });
}

TEST(Mdi, ClosingTheFrameAsksItsValidThenEveryChildAndStopsAtARefusal) {
    RunGui([] {
        Main m;
        // Both answers start false, so the first close is refused by the frame and the second by
        // the first child; asked counts how often the frame was asked.
        bool frameOk = false, childOk = false;
        int asked = 0;
        OnGui([&] {
            m.Build(2);
            // Returning false from bValid refuses the close; the counter shows the frame is asked
            // exactly once for each close request.
            m.frame->bValid = [&](TWindow&) {
                ++asked;
                return frameOk;
            };
            m.kids[0]->bValid = [&](TWindow&) { return childOk; };
        });
        OnGui([&] { PostMessageW(m.frame->hWnd, WM_SYSCOMMAND, SC_CLOSE, 0); });
        // Idle lets the posted close be handled before the results are read.
        Idle();
        OnGui([&] {
            // A refusal by the frame stops everything: neither the frame nor any child is touched.
            EXPECT_EQ(asked, 1);
            EXPECT_NE(m.frame->hWnd, nullptr);
            EXPECT_EQ(m.frame->oWndClient->aWnd.size(), 2u);
            frameOk = true;
        });
        // The last opened child closes first; the first one refuses: the frame stays.
        OnGui([&] { PostMessageW(m.frame->hWnd, WM_SYSCOMMAND, SC_CLOSE, 0); });
        // Now the frame agrees, so its children are asked from the last one made: kids[1] has no
        // bValid and closes, kids[0] refuses, and the frame stays open.
        Idle();
        OnGui([&] {
            EXPECT_NE(m.frame->hWnd, nullptr);
            EXPECT_EQ(m.kids[1]->hWnd, nullptr);
            EXPECT_NE(m.kids[0]->hWnd, nullptr);
            childOk = true;
        });
        OnGui([&] { PostMessageW(m.frame->hWnd, WM_SYSCOMMAND, SC_CLOSE, 0); });
        // With every answer true the third close ends the frame, and the child it still held is
        // destroyed along with it.
        WaitFor([&] { return m.frame->hWnd == nullptr; }, "frame closed");
        EXPECT_EQ(Read<HWND>([&] { return m.kids[0]->hWnd; }), nullptr);
    });
}

TEST(Mdi, ControlsOfAChildWriteOnTheFramesBarAndFormsStaySeparate) {
    RunGui([] {
        Main m;
        OnGui([&] {
            m.Build(2);
            // A message set on a control inside a child is shown on the frame's bar, not on a bar
            // of the child.
            m.fields[0]->SetMsg(std::string("Codice del produttore"));
            EXPECT_EQ(m.bar->cShown(), "Codice del produttore");
            // Clearing the message with nullopt puts the bar back to the default text given when
            // the bar was made.
            m.fields[0]->SetMsg(std::nullopt);
            EXPECT_EQ(m.bar->cShown(), "Pronto");
            m.frame->SetMsg(std::string("Nessun Operatore"), true);
            EXPECT_EQ(m.bar->cShown(), "Nessun Operatore");
            // WNDPARENTS is false for controls that live in different children and true for two
            // controls in the same child, so each child is a form on its own.
            EXPECT_FALSE(WNDPARENTS(m.fields[0]->hWnd, m.fields[1]->hWnd));
            auto other = TTestEdit::New(40, 5, 100, 20, m.kids[0]);
            EXPECT_TRUE(WNDPARENTS(m.fields[0]->hWnd, other->hWnd));
            // Tab in a window that is not a dialog moves through its controls, last to first.
            m.fields[0]->SetFocus();
            // Tab is passed straight to HandleEvent; with two controls in the child each Tab lands
            // on the other, so the order shows only as a round trip back to fields[0].
            m.fields[0]->HandleEvent(WM_KEYDOWN, VK_TAB, 0);
            EXPECT_EQ(GetFocus(), other->hWnd);
            other->HandleEvent(WM_KEYDOWN, VK_TAB, 0);
            EXPECT_EQ(GetFocus(), m.fields[0]->hWnd);
            DestroyWindow(m.frame->hWnd);
        });
    });
}

TEST(FontPool, SameFaceAndAttributesShareOneCountedFont) {
    RunGui([] {
        OnGui([] {
            // The pool may already hold fonts from other code, so the counts below are taken
            // relative to this starting size.
            int before = TFont::PoolSize();
            // a and b ask for the same face, height and bold, so they get one pooled object with
            // count 2; c differs only in bold and gets its own entry, so the pool grows by 2, not
            // 3.
            auto a = TFont::New("Arial", 0, 16, true);
            auto b = TFont::New("Arial", 0, 16, true);
            auto c = TFont::New("Arial", 0, 16, false);
            EXPECT_EQ(a, b);
            EXPECT_NE(a, c);
            EXPECT_EQ(a->nCount, 2);
            EXPECT_EQ(TFont::PoolSize(), before + 2);
            // A window that takes the font counts one more user and gives it back when destroyed.
            auto w = TWindow::New();
            // A window that takes the font adds one to its count (2 to 3), and destroying the
            // window gives that use back (3 to 2).
            w->SetFont(a);
            EXPECT_EQ(a->nCount, 3);
            DestroyWindow(w->hWnd);
            EXPECT_EQ(a->nCount, 2);
            // Each End drops one use; after both ends the count is 0 and the native handle is
            // released, while the object itself stays readable through a.
            a->End();
            b->End();
            EXPECT_EQ(a->nCount, 0);
            EXPECT_EQ(a->hFont, nullptr);
            c->End();
            // Ending c removes the last of the three requests, so the pool returns to the size it
            // had at the start.
            EXPECT_EQ(TFont::PoolSize(), before);
            // A request made after a was released builds a new object with a new handle rather
            // than bringing a back.
            auto d = TFont::New("Arial", 0, 16, true);
            EXPECT_NE(d, a);
            EXPECT_NE(d->hFont, nullptr);
            d->End();
        });
    });
}

TEST(FontPool, SharedFontsOfTheProgram) {
    RunGui([] {
        OnGui([] {
            CreateSharedFonts();
            // The bar font and the button font are one pooled object, so it counts two uses.
            EXPECT_EQ(OBARFNT, OBTNFNT);
            EXPECT_EQ(OBARFNT->nCount, 2);
            EXPECT_TRUE(OBARFNT->lBold);
            EXPECT_EQ(OGETFNT->cFaceName, "Lucida Console");
            EXPECT_EQ(OBRWFNT->nHeight, 18);
            // Each shared font is ended and its global pointer reset, so later tests start without
            // them; the bar and button fonts are both ended because each holds one of the two
            // counts.
            for (auto* f : {&OBARFNT, &OBTNFNT, &OBRWFNT, &OELEFNT, &OSAYFNT, &OGETFNT}) {
                (*f)->End();
                f->reset();
            }
        });
    });
}
