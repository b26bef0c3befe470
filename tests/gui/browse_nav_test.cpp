// Browse navigation over an array, checked on the screen a recording painter keeps.
#include <gtest/gtest.h>

#include <array>

#include "gui/browse_recorder.h"
#include "gui/browsenav.h"

using namespace bruvano;
using namespace bruvano::gui;
using namespace bruvano::testgui;

namespace {
struct ArrayBrowse {
    std::vector<std::string> rows;
    BrowseNav b;
    RecordingPainter p;
    std::shared_ptr<ArraySource> src;
    int changes = 0;

    ArrayBrowse(int count, int visible) : p(visible) {
        for (int i = 0; i < count; ++i) rows.push_back(std::string(1, static_cast<char>('A' + i % 26)));
        b.oPainter = &p;
        src = b.SetArray([this] { return static_cast<long>(rows.size()); });
        b.bLine = [this](BrowseNav&) { return std::vector<Value>{Value(rows[static_cast<size_t>(src->nAt - 1)])}; };
        b.bChangeNav = [this](BrowseNav&) { ++changes; };
        b.aHeaders = {"Nome"};
        b.aColSizes = {100};
        b.SetGeometry(visible, 16, 200);
        b.Default();
        changes = 0;
        b.PaintRows();
    }
    void Run(const std::string& ops) {
        for (char c : ops) {
            switch (c) {
                case 'd': b.GoDown(); break;
                case 'u': b.GoUp(); break;
                case 'n': b.PageDown(); break;
                case 'p': b.PageUp(); break;
                case 't': b.GoTop(); break;
                case 'b': b.GoBottom(); break;
                case 'r': b.PaintRows(); break;
                case 'w': b.NavWheel(0, -120); break;
                case 'W': b.NavWheel(0, 120); break;
            }
            p.Flush(b);
        }
    }
    std::string Current() const { return rows.empty() ? "" : rows[static_cast<size_t>(src->nAt - 1)]; }
};

struct NavCase {
    int count, visible;
    const char* ops;
    const char* screen;
    const char* current;
    int changes;
};
}  // namespace

TEST(BrowseNav, MovesOverAnArrayAsTheScreenShowsIt) {
    const NavCase cases[] = {
        {10, 4, "", ">A B C D", "A", 0},
        {10, 4, "ddd", " A B C>D", "D", 3},
        {10, 4, "dddd", " B C D>E", "E", 4},  // the rows scroll up by one
        {10, 4, "ddddu", " B C>D E", "D", 5},
        {10, 4, "ddddduuuu", ">B C D E", "B", 9},
        {10, 4, "dddddduuuuuu", ">A B C D", "A", 12},  // down the top edge: rows scroll down
        {10, 4, "b", " G H I>J", "J", 1},
        {10, 4, "bd", " G H I>J", "J", 1},    // the bottom is known: Down does nothing
        {10, 4, "bddu", " G H>I J", "I", 2},
        {10, 4, "ddddddddd", " G H I>J", "J", 9},
        {10, 4, "dddddddddd", " G H I>J", "J", 10},  // Down on the last row: runs once
        {10, 4, "ddddddddddd", " G H I>J", "J", 10},  // then nothing until moving up
        {10, 4, "dddddddddddu", " G H>I J", "I", 11},
        {10, 4, "u", ">A B C D", "A", 1},
        {10, 4, "uu", ">A B C D", "A", 1},
        {10, 4, "n", ">E F G H", "E", 1},     // a page on, cursor keeps its screen row
        {10, 4, "dn", " E>F G H", "F", 2},
        {10, 4, "nn", ">G H I J", "G", 2},    // the last page: stops short of a full page
        {10, 4, "nnn", " G H I>J", "J", 3},   // last row inside the page: cursor goes to it
        {10, 4, "nnnn", " G H I>J", "J", 3},
        {6, 4, "dddn", " C D E>F", "F", 4},   // last row below the page: last screen row
        {3, 4, "n", " A B>C .", "C", 1},
        {5, 4, "n", ">B C D E", "B", 1},
        {10, 4, "bp", " C D E>F", "F", 2},
        {10, 4, "bpp", " A>B C D", "B", 3},   // not enough rows above: cursor stays on B
        {10, 4, "bppp", ">A B C D", "A", 4},
        {10, 4, "p", ">A B C D", "A", 0},     // at the top: nothing
        {10, 4, "bt", ">A B C D", "A", 2},
        {10, 4, "btt", ">A B C D", "A", 2},
        {10, 4, "www", " A B C>D", "D", 3},   // wheel towards the user: down a row each
        {10, 4, "wwwW", " A B>C D", "C", 4},
        {1, 4, "", ">A . . .", "A", 0},
        {1, 4, "dnbpu", ">A . . .", "A", 1},
        {0, 4, "dunptbw", " . . . .", "", 0},  // empty: header only, nothing runs
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.count) + " rows, ops \"" + c.ops + "\"");
        ArrayBrowse a(c.count, c.visible);
        a.Run(c.ops);
        EXPECT_EQ(a.p.Rows(), c.screen);
        EXPECT_EQ(a.Current(), c.current);
        EXPECT_EQ(a.changes, c.changes);
        if (c.count) {
            EXPECT_EQ(a.p.screen[static_cast<size_t>(a.b.nRowPos)].text, c.current);
        }
        EXPECT_EQ(a.p.screen[0].kind, 'H');
    }
}

TEST(BrowseNav, KeysAnswerNavigationOnlyAndCtrlPageGoesToTheEnds) {
    ArrayBrowse a(10, 4);
    EXPECT_TRUE(a.b.NavKey(kVkNext, true));
    a.p.Flush(a.b);
    EXPECT_EQ(a.Current(), "J");
    EXPECT_TRUE(a.b.NavKey(kVkPrior, true));
    a.p.Flush(a.b);
    EXPECT_EQ(a.Current(), "A");
    EXPECT_TRUE(a.b.NavKey(kVkEnd, false));
    EXPECT_EQ(a.Current(), "J");
    EXPECT_TRUE(a.b.NavKey(kVkHome, false));
    EXPECT_EQ(a.Current(), "A");
    for (int k : {13, 32, 65, 0x70, 0x71, 0x2D, 0x2E}) EXPECT_FALSE(a.b.NavKey(k, false)) << k;
}

TEST(BrowseNav, ScrollBarScalesBeyondTenThousandRowsAndMovesOnThumbRelease) {
    ArrayBrowse a(25000, 10);
    EXPECT_EQ(a.p.barMin, 1);
    EXPECT_EQ(a.p.barMax, 10000);
    EXPECT_EQ(a.p.barPage, 10);
    EXPECT_FALSE(a.b.NavVScroll(5, 3000));  // dragging moves nothing
    EXPECT_EQ(a.src->nAt, 1);
    EXPECT_TRUE(a.b.NavVScroll(4, 5000));
    a.p.Flush(a.b);
    EXPECT_EQ(a.src->nAt, 12500);
    EXPECT_EQ(a.p.barThumb, 5000);
    EXPECT_EQ(a.p.screen[static_cast<size_t>(a.b.nRowPos)].text, a.Current());
    EXPECT_TRUE(a.b.NavVScroll(4, 10000));
    a.p.Flush(a.b);
    EXPECT_EQ(a.src->nAt, 25000);
    EXPECT_EQ(a.b.nRowPos, 10);
    EXPECT_TRUE(a.b.NavVScroll(4, 1));
    a.p.Flush(a.b);
    EXPECT_EQ(a.src->nAt, 1);
    EXPECT_EQ(a.b.nRowPos, 1);

    ArrayBrowse small(50, 10);
    small.Run("ddd");
    EXPECT_EQ(small.p.barMax, 50);
    EXPECT_EQ(small.p.barThumb, 4);
    small.Run("b");
    EXPECT_EQ(small.p.barThumb, 50);
}

TEST(BrowseNav, ClicksMoveTheCursorRunHeaderActionsAndStartColumnResizing) {
    ArrayBrowse a(10, 4);
    a.b.aHeaders = {"Uno", "Due"};
    a.b.aColSizes = {50, 60};
    std::vector<int> ran;
    a.b.aActions = {[&](BrowseNav&, int, int) { ran.push_back(1); }, nullptr};
    // Row 3 (y 48..63): the cursor moves there, the change callback runs once.
    EXPECT_TRUE(a.b.NavClick(50, 20));
    EXPECT_EQ(a.Current(), "C");
    EXPECT_EQ(a.b.nRowPos, 3);
    EXPECT_EQ(a.changes, 1);
    EXPECT_EQ(a.p.Rows(), " A B>C D");
    // The header: the first column's action; leftmost pixel belongs to the first column;
    // a column without an action beeps; both go on to the window's click callback.
    EXPECT_TRUE(a.b.NavClick(5, 0));
    EXPECT_EQ(ran, std::vector<int>{1});
    EXPECT_TRUE(a.b.NavClick(5, 70));
    EXPECT_EQ(a.p.beeps, 1);
    EXPECT_EQ(a.changes, 1);
    // On a column border: a resize starts, the click goes no further.
    EXPECT_FALSE(a.b.NavClick(20, 49));
    ASSERT_TRUE(a.b.Resizing());
    EXPECT_EQ(a.b.ResizeMove(2), 5);  // not left of the column's left edge + 5
    a.b.ResizeEnd();
    EXPECT_EQ(a.b.aColSizes[0], 50 + 5 - 49);
    EXPECT_FALSE(a.b.Resizing());
    // Double click acts on the cursor's row only.
    EXPECT_TRUE(a.b.NavDblClick(3 * 16 + 2));
    EXPECT_FALSE(a.b.NavDblClick(16 + 2));
    EXPECT_FALSE(a.b.NavDblClick(2));

    ArrayBrowse empty(0, 4);
    empty.b.aActions = {[&](BrowseNav&, int, int) { ran.push_back(2); }};
    EXPECT_FALSE(empty.b.NavClick(20, 10));
    EXPECT_TRUE(empty.b.NavClick(5, 10));
    EXPECT_EQ(ran.back(), 2);
    EXPECT_FALSE(empty.b.NavDblClick(20));
}

TEST(BrowseNav, ColoursAreEvaluatedOncePerRowWhileTheSourceStandsOnIt) {
    ArrayBrowse a(6, 4);
    std::vector<long> seen;
    a.b.bClrText = BrwColor(std::function<Rgb()>([&] {
        seen.push_back(a.src->nAt);
        return a.src->nAt == 2 ? MakeRgb(0, 128, 0) : Rgb(0);
    }));
    a.b.nClrForeFocus = BrwColor(std::function<Rgb()>([&] { return a.src->nAt == 2 ? MakeRgb(0, 128, 0) : Rgb(0); }));
    a.b.PaintRows();
    EXPECT_EQ(seen, (std::vector<long>{1, 2, 3, 4}));
    EXPECT_EQ(a.p.screen[2].clrText, MakeRgb(0, 128, 0));
    EXPECT_EQ(a.p.screen[3].clrText, Rgb(0));
    a.Run("d");
    EXPECT_EQ(a.p.screen[2].kind, '>');
    EXPECT_EQ(a.p.screen[2].clrText, MakeRgb(0, 128, 0));
    // Focus decides the cursor's background: focus colour, or grey without the focus.
    EXPECT_EQ(a.p.screen[2].clrPane, a.b.nClrBackFocus());
    a.b.lNavFocused = false;
    a.b.DrawSelect();
    EXPECT_EQ(a.p.screen[2].clrPane, kBrwGrey);
}

TEST(BrowseNav, LeftAndRightScrollTheColumnsOneAtATime) {
    ArrayBrowse a(3, 4);
    a.b.aColSizes = {80, 80, 80};
    a.b.aHeaders = {"a", "b", "c"};
    a.b.GoRight();
    EXPECT_EQ(a.b.nColPos, 2);
    EXPECT_EQ(a.b.nAtCol(0), 2);
    EXPECT_EQ(a.b.nAtCol(100), 3);
    EXPECT_EQ(a.b.nAtCol(1000), 3);
    a.b.GoRight();
    a.b.GoRight();
    EXPECT_EQ(a.b.nColAct, 3);
    a.b.GoLeft();
    a.b.GoLeft();
    a.b.GoLeft();
    EXPECT_EQ(a.b.nColPos, 1);
    EXPECT_EQ(a.b.nColAct, 1);
    EXPECT_TRUE(a.b.IsColVisible(2));   // 160 <= 200 - 16
    EXPECT_FALSE(a.b.IsColVisible(3));
}

TEST(BrowseRowCells, LastCellReachesTheRightLimitAndCellsBeyondItAreNotDrawn) {
    struct Case {
        std::vector<int> widths;
        int cells, first, limit;
        std::vector<std::array<int, 3>> spans;
    };
    const Case cases[] = {
        {{50, 60, 40}, 3, 1, 300, {{1, 0, 49}, {2, 50, 109}, {3, 110, 300}}},
        {{50, 60, 40}, 3, 2, 300, {{2, 0, 59}, {3, 60, 300}}},
        {{50, 60, 40}, 3, 0, 300, {{1, 0, 49}, {2, 50, 109}, {3, 110, 300}}},  // below 1: 1
        {{50, 60, 40}, 3, 1, 80, {{1, 0, 49}, {2, 50, 80}}},                   // cut at the limit
        {{200, 60}, 2, 1, 150, {{1, 0, 150}}},
        {{50}, 1, 1, 99, {{1, 0, 99}}},
    };
    for (const auto& c : cases) {
        auto got = RowCells(c.widths, c.cells, c.first, c.limit);
        ASSERT_EQ(got.size(), c.spans.size());
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].col, c.spans[i][0]);
            EXPECT_EQ(got[i].left, c.spans[i][1]);
            EXPECT_EQ(got[i].right, c.spans[i][2]);
        }
    }
}

TEST(BrowseNav, DefaultMeasuresColumnsAndNamesHeaders) {
    BrowseNav b;
    RecordingPainter p(4);
    b.oPainter = &p;
    std::vector<std::string> rows = {"ROSSI"};
    auto src = b.SetArray([&] { return 1L; });
    b.bLine = [&](BrowseNav&) { return std::vector<Value>{Value(rows[0]), Value(7.0)}; };
    int changes = 0;
    b.bChangeNav = [&](BrowseNav&) { ++changes; };
    b.SetGeometry(4, 16, 300);
    b.Default();
    EXPECT_EQ(b.aHeaders, (std::vector<std::string>{"1", "2"}));
    EXPECT_EQ(b.aColSizes, (std::vector<int>{5 * 8 + 1, 15}));
    EXPECT_EQ(changes, 1);
}
