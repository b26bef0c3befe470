// The browse in a window on a real table: keys, mouse, header clicks, another handle
// appending, an empty filtered list; pixels read back to see the cursor.
#include <gtest/gtest.h>

#include <filesystem>

#include "gui/win/browse.h"
#include "gui/win/gdi.h"
#include "gui/win/mdi.h"
#include "support/scratch.h"
#include "support/win/harness.h"
#include "table/strings.h"
#include "table/table.h"

using namespace bruvano;
using namespace bruvano::gui;
using namespace bruvano::testgui;

namespace {
// Fixture for one list window: a scratch folder holding table T, the open handle, the frame, child
// and browse it builds, plus the keys and change notifications the browse reports back.
struct ListWindow {
    bruvano::test::ScratchFolder dir;
    std::string file;
    Handle* h = nullptr;
    std::shared_ptr<TMdiFrame> frame;
    std::shared_ptr<TMdiChild> child;
    std::shared_ptr<TWBrowse> b;
    std::vector<int> keys;
    int changes = 0;

    // Creates the table with two tags and closes it again, so that each test's Build reopens it
    // empty. NAME is created first and NUM second; the header actions select them as orders 1 and
    // 2.
    explicit ListWindow(const std::string& name) : dir("bruvano_wbrowse_" + name) {
        file = dir.File("T");
        Tables::Create(file, {{"NAME", 'C', 10, 0}, {"NUM", 'N', 5, 0}});
        Handle* x = Tables::Open(file, "T_1", true);
        x->CreateTag("NAME", "NAME");
        x->CreateTag("NUM", "NUM");
        x->Close();
    }
    ~ListWindow() { Tables::CloseAll(); }
    // Appends one record per character and unlocks each one before the next append. NUM is 'Z'
    // minus the letter, so A gets 25 and J gets 16. Sorted by NUM, J therefore comes first and A
    // last.
    static void Add(Handle* to, const std::string& names) {
        for (char c : names) {
            ASSERT_TRUE(to->Append());
            to->Put("NAME", Value(std::string(1, c)));
            to->Put("NUM", Value(static_cast<double>('Z' - c)));
            to->Unlock();
        }
    }
    // An MDI child whose client is the browse, as the list windows make it.
    void Build(const std::string& names, std::function<void(Handle*)> before = nullptr) {
        // The order is set before the optional hook and GoTop. A filter that the hook installs
        // then decides which record, if any, the browse starts on.
        h = Tables::Open(file, "T_1", false);
        Add(h, names);
        h->SetOrder(1);
        if (before) before(h);
        h->GoTop();
        frame = TMdiFrame::New(TMdiFrame::NewArgs{.nBottom = 700, .nRight = 900, .cTitle = "Gestione Bruvano",
                                                  .lPixel = true});
        frame->Activate();
        child = TMdiChild::New(TMdiChild::NewArgs{.nBottom = 400, .nRight = 500, .cTitle = "Archivio",
                                                  .oWnd = frame, .lPixel = true});
        // The line and header lambdas capture the raw handle t. They read and reorder the table
        // the fixture opened.
        Handle* t = h;
        b = TWBrowse::New(TWBrowse::NewArgs{
            .bLine = [t](BrowseNav&) {
                // One record's cells: the name with trailing blanks trimmed, and the number as
                // stored.
                return std::vector<Value>{Value(RTrim(t->Get("NAME").Text())), Value(t->GetRaw("NUM"))};
            },
            .aHeaders = {"Nome", "Numero"},
            .aColSizes = {150, 80},
            .oWnd = child,
            .bChange = [this](TWindow&) { ++changes; },
            .oFont = TFont::New("Arial", 0, -16),
            .aActions = {[t](BrowseNav& nav, int, int) {
                             // Each header action switches the index and refreshes the browse
                             // through its navigator. Without the refresh, the rows already drawn
                             // would keep the old order.
                             t->SetOrder(1);
                             TWBrowse::Of(nav).Refresh();
                         },
                         [t](BrowseNav& nav, int, int) {
                             t->SetOrder(2);
                             TWBrowse::Of(nav).Refresh();
                         }},
        });
        b->nLineStyle = 3;
        b->lListKeys = true;
        // Records every key the browse passes on and answers 0. The first test expects only F2 and
        // Enter to arrive, so the browse has already used the movement keys.
        b->bKeyDown = [this](int k, int, TWindow&) -> Answer {
            keys.push_back(k);
            return 0;
        };
        // The child gets its client before Activate. The browse then takes the focus, so the
        // cursor is drawn in the focused highlight colour, and UpdateWindow paints it before any
        // pixel is read.
        child->oClient = b;
        child->Activate();
        b->SetFocus();
        UpdateWindow(b->hWnd);
    }
    // Past the last record this reports "<eof>" and reads no field.
    std::string Current() const { return h->Eof() ? "<eof>" : RTrim(h->Get("NAME").Text()); }
    // The colour at the left of screen row r, as the window shows it now.
    COLORREF Pixel(int r) const {
        // Pending repaints are flushed first; otherwise the pixel could show the cursor where it
        // was before. Row 0 is the header. With 20-pixel rows, r = 1 samples y = 30. x = 40 lies
        // inside the 150-pixel first column.
        UpdateWindow(b->hWnd);
        HDC dc = GetDC(b->hWnd);
        COLORREF c = GetPixel(dc, 40, b->nRowHeight() * r + b->nRowHeight() / 2);
        ReleaseDC(b->hWnd, dc);
        return c;
    }
    // A click point 3 pixels into row r. With 20-pixel rows, r = 4 gives y = 83.
    int Y(int r) const { return b->nRowHeight() * r + 3; }
};
}  // namespace

TEST(WBrowse, TableInAnMdiChildMovesByKeysMouseAndHeaderClicks) {
    RunGui([] {
        ListWindow w("keys");
        OnGui([&] { w.Build("HCAIEBJDGF"); });
        HWND hb = Read<HWND>([&] { return w.b->hWnd; });
        ASSERT_TRUE(hb);
        OnGui([&] {
            EXPECT_EQ(GetFocus(), hb);
            EXPECT_GT(w.b->nRowCount(), 5);
            EXPECT_EQ(w.Current(), "A");
            // Row 1 is the first record, A, under the header row.
            EXPECT_EQ(w.Pixel(1), GetSysColor(COLOR_HIGHLIGHT));  // the cursor, focused
            EXPECT_NE(w.Pixel(2), GetSysColor(COLOR_HIGHLIGHT));
        });
        // Two steps down from A give C on screen row 3.
        Key(VK_DOWN, hb);
        Key(VK_DOWN, hb);
        OnGui([&] {
            EXPECT_EQ(w.Current(), "C");
            EXPECT_EQ(w.b->nRowPos, 3);
            EXPECT_EQ(w.Pixel(3), GetSysColor(COLOR_HIGHLIGHT));
            EXPECT_NE(w.Pixel(1), GetSysColor(COLOR_HIGHLIGHT));
        });
        Key(VK_END, hb);
        OnGui([&] { EXPECT_EQ(w.Current(), "J"); });
        Key(VK_HOME, hb);
        OnGui([&] { EXPECT_EQ(w.Current(), "A"); });
        Key(VK_NEXT, hb);
        OnGui([&] { EXPECT_NE(w.Current(), "A"); });
        Key(VK_HOME, hb);
        // F2 and Enter reach the list's key handler; the arrows never do.
        Key(VK_F2, hb);
        Key(VK_RETURN, hb);
        OnGui([&] { EXPECT_EQ(w.keys, (std::vector<int>{VK_F2, VK_RETURN})); });

        // The wheel moves one row a notch; a click on row 4 puts the cursor there.
        OnGui([&] { PostMessageW(hb, WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-120)), 0); });
        Idle();
        OnGui([&] { EXPECT_EQ(w.Current(), "B"); });
        // Rows 1 to 4 show A, B, C and D, so the click lands on D.
        OnGui([&] { PostMessageW(hb, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(20, w.Y(4))); });
        OnGui([&] { PostMessageW(hb, WM_LBUTTONUP, 0, MAKELPARAM(20, w.Y(4))); });
        Idle();
        OnGui([&] {
            EXPECT_EQ(w.Current(), "D");
            EXPECT_EQ(w.b->nRowPos, 4);
        });
        // The header of the second column sets the order by number (J first); the first's back.
        OnGui([&] { PostMessageW(hb, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(170, 3)); });
        Idle();
        OnGui([&] {
            EXPECT_EQ(w.h->Order(), 2);
            // By NUM, J (16) is first; one line down gives I (17). Thumb position 10 is the tenth
            // and last record, A (25).
            w.b->GoTop();
            UpdateWindow(hb);
            EXPECT_EQ(w.Current(), "J");
        });
        // The scroll bar: line down, then the thumb released at the end.
        OnGui([&] { PostMessageW(hb, WM_VSCROLL, SB_LINEDOWN, 0); });
        Idle();
        OnGui([&] { EXPECT_EQ(w.Current(), "I"); });
        OnGui([&] { PostMessageW(hb, WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 10), 0); });
        Idle();
        OnGui([&] { EXPECT_EQ(w.Current(), "A"); });
        // Closing the list closes its table.
        OnGui([&] {
            // The handle is cleared so that nothing uses it after lCloseArea has closed the table.
            EXPECT_TRUE(w.b->lCloseArea());
            EXPECT_EQ(Tables::Find("T_1"), nullptr);
            w.h = nullptr;
            DestroyWindow(w.frame->hWnd);
        });
    });
}

TEST(WBrowse, RecordAppendedByAnotherHandleAppearsAfterRefresh) {
    RunGui([] {
        ListWindow w("append");
        OnGui([&] { w.Build("ABC"); });
        HWND hb = Read<HWND>([&] { return w.b->hWnd; });
        Key(VK_END, hb);
        OnGui([&] {
            EXPECT_EQ(w.Current(), "C");
            // With only three records, screen row 4 is empty.
            EXPECT_NE(w.Pixel(4), GetSysColor(COLOR_HIGHLIGHT));
            // A second handle on the same file appends D. The browse sees D only after Refresh,
            // and End then lands on row 4.
            Handle* o = Tables::Open(w.file, "T_2", false);
            ListWindow::Add(o, "D");
            o->Close();
            w.b->Refresh();
        });
        Key(VK_END, hb);  // the count has grown: End reaches the new record
        OnGui([&] {
            EXPECT_EQ(w.Current(), "D");
            EXPECT_EQ(w.b->nRowPos, 4);
            EXPECT_EQ(w.Pixel(4), GetSysColor(COLOR_HIGHLIGHT));
            DestroyWindow(w.frame->hWnd);
        });
    });
}

TEST(WBrowse, FilterHidingEveryRowLeavesAnEmptyListWithoutCursor) {
    RunGui([] {
        ListWindow w("empty");
        // No record is named Z, so the filter hides all of A, B and C.
        OnGui([&] { w.Build("ABC", [](Handle* h) { h->SetFilter(FieldFilter{"NAME", Value("Z")}); }); });
        HWND hb = Read<HWND>([&] { return w.b->hWnd; });
        // Arrows, End, F2 and a click on row 2 are sent to the empty list. Only F2 reaches the key
        // handler, and no change notification follows.
        Key(VK_DOWN, hb);
        Key(VK_END, hb);
        Key(VK_F2, hb);
        OnGui([&] { PostMessageW(hb, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(20, w.Y(2))); });
        Idle();
        OnGui([&] {
            EXPECT_FALSE(w.b->HasRows());
            EXPECT_EQ(w.changes, 1);  // the completion's own call only
            EXPECT_EQ(w.keys, std::vector<int>{VK_F2});  // the list asks HasRows before acting
            for (int r = 1; r <= 3; ++r) EXPECT_NE(w.Pixel(r), GetSysColor(COLOR_HIGHLIGHT)) << r;
            EXPECT_NE(w.Pixel(1), kBrwGrey);
            // The filter removed: the rows come back with the refresh.
            w.h->ClearFilter();
            w.h->GoTop();
            w.b->Refresh();
            EXPECT_TRUE(w.b->HasRows());
            EXPECT_EQ(w.Pixel(1), GetSysColor(COLOR_HIGHLIGHT));
            DestroyWindow(w.frame->hWnd);
        });
    });
}
