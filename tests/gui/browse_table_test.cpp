// A browse on a table handle: order, filter, deleted records, and another workstation
// (a second handle) changing the table underneath it.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "gui/browse_recorder.h"
#include "gui/browsenav.h"
#include "support/header_reads.h"
#include "support/scratch.h"
#include "table/os.h"
#include "table/strings.h"
#include "table/table.h"

using namespace bruvano;
using namespace bruvano::gui;
using namespace bruvano::testgui;

namespace {
class BrowseTable : public ::testing::Test {
protected:
    void SetUp() override {
        file_ = scratch_.File("T");
        Tables::Create(file_, {{"NAME", 'C', 10, 0}, {"NUM", 'N', 5, 0}});
        Handle* x = Tables::Open(file_, "T_1", true);
        x->CreateTag("NAME", "NAME");
        x->Close();
        h = Tables::Open(file_, "T_1", false);
        h->SetOrder(1);
    }
    void TearDown() override { Tables::CloseAll(); }
    // Records in the order given (the index sorts them by name).
    void Add(Handle* to, const std::string& names) {
        for (char c : names) {
            ASSERT_TRUE(to->Append());
            to->Put("NAME", Value(std::string(1, c)));
            to->Put("NUM", Value(static_cast<double>(c - 'A' + 1)));
            to->Unlock();
        }
    }
    void Open(int visible) {
        p = std::make_unique<RecordingPainter>(visible);
        b.oPainter = p.get();
        b.SetTable(h);
        b.bLine = [this](BrowseNav&) { return std::vector<Value>{Value(RTrim(h->Get("NAME").Text()))}; };
        b.bChangeNav = [this](BrowseNav&) {
            ++changes;
            seenOnChange = RTrim(h->Get("NAME").Text());
        };
        b.aHeaders = {"Nome"};
        b.aColSizes = {100};
        b.SetGeometry(visible, 16, 200);
        h->GoTop();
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
            }
            p->Flush(b);
        }
    }
    std::string Current() { return h->Eof() ? "<eof>" : RTrim(h->Get("NAME").Text()); }
    Handle* Other() { return Tables::Open(file_, "T_2", false); }
    // The cursor shows the record the handle stands on.
    void ExpectCursorOnCurrent() {
        ASSERT_GE(b.nRowPos, 1);
        EXPECT_EQ(p->screen[static_cast<size_t>(b.nRowPos)].kind, '>');
        EXPECT_EQ(p->screen[static_cast<size_t>(b.nRowPos)].text, Current());
    }

    bruvano::test::ScratchFolder scratch_{"bruvano_browse"};
    std::string file_;
    Handle* h = nullptr;
    BrowseNav b;
    std::unique_ptr<RecordingPainter> p;
    int changes = 0;
    std::string seenOnChange;
};
using test::CountHeaderReads;
using test::g_headerReads;
}  // namespace

TEST_F(BrowseTable, FollowsTheIndexOrderAndTheXBaseEnds) {
    Add(h, "GCAIEBJDHF");
    struct Case {
        const char* ops;
        const char* screen;
    };
    const Case cases[] = {
        {"", ">A B C D"},        {"dddd", " B C D>E"},   {"b", " G H I>J"},     {"bu", " G H>I J"},
        {"nn", ">G H I J"},      {"nnn", " G H I>J"},    {"bpp", " A>B C D"},   {"bpppd", " A>B C D"},
        {"ddddddddddd", " G H I>J"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ops);
        Open(4);
        Run(c.ops);
        EXPECT_EQ(p->Rows(), c.screen);
        ExpectCursorOnCurrent();
    }
    // A header click that changes the order, then a refresh: record order now.
    Open(4);
    b.aActions = {[this](BrowseNav& nav, int, int) {
        h->SetOrder(0);
        nav.oPainter->Repaint();
    }};
    b.NavClick(2, 10);
    p->Flush(b);
    EXPECT_EQ(p->Rows(), ">A I E B");  // still on A: the rows after it in record order
    h->GoTop();
    b.nRowPos = 1;
    b.PaintRows();
    EXPECT_EQ(p->Rows(), ">G C A I");
}

TEST_F(BrowseTable, EmptyTableShowsTheHeaderAloneAndIgnoresEverything) {
    Open(4);
    Run("dunptb");
    b.NavWheel(0, -120);
    EXPECT_FALSE(b.NavClick(20, 5));
    EXPECT_EQ(p->Rows(), " . . . .");
    EXPECT_EQ(p->screen[0].kind, 'H');
    EXPECT_EQ(changes, 0);
    EXPECT_FALSE(b.HasRows());
}

TEST_F(BrowseTable, RowsAllHiddenMakeAnEmptyBrowseWithNothingToActOn) {
    Add(h, "ABC");
    struct Case {
        const char* what;
        std::function<void()> hide;
    };
    const Case cases[] = {
        {"filter", [this] { h->SetFilter(FieldFilter{"NAME", Value("Z")}); }},
        {"deleted", [this] {
             for (h->GoTop(); !h->Eof();) {
                 ASSERT_TRUE(h->Lock());
                 h->Delete();
                 h->Unlock();
                 h->Skip(1);
             }
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        h->ClearFilter();
        c.hide();
        Open(4);
        EXPECT_EQ(b.nLen, 3);  // the record count still counts them
        EXPECT_FALSE(b.HasRows());
        EXPECT_EQ(p->Rows(), " . . . .");  // no blank highlighted row
        Run("dunptb");
        EXPECT_FALSE(b.NavClick(20, 5));
        EXPECT_FALSE(b.NavDblClick(16));
        EXPECT_EQ(p->Rows(), " . . . .");
        EXPECT_EQ(changes, 0);
    }
}

TEST_F(BrowseTable, FilteredAndDeletedRowsAreSkipped) {
    Add(h, "ABCDEF");
    h->GoTop();
    h->Skip(1);  // B
    ASSERT_TRUE(h->Lock());
    h->Delete();
    h->Unlock();
    h->SetFilter(RecordPredicate([](const Handle& x) { return x.Get("NAME").Text()[0] != 'D'; }));
    Open(4);
    EXPECT_EQ(p->Rows(), ">A C E F");
    Run("ddd");
    EXPECT_EQ(p->Rows(), " A C E>F");
    Run("d");
    EXPECT_EQ(p->Rows(), " A C E>F");
    EXPECT_EQ(changes, 4);
    EXPECT_TRUE(b.HasRows());
}

TEST_F(BrowseTable, AnotherWorkstationAppendsChangesAndDeletesUnderneath) {
    Add(h, "ABCDEF");
    Open(4);
    Run("b");
    EXPECT_EQ(p->Rows(), " C D E>F");
    Handle* o = Other();
    o->SetOrder(1);
    Add(o, "G");
    // The bottom was reached before; the grown count lets End go on to the new row.
    Run("b");
    EXPECT_EQ(p->Rows(), " D E F>G");
    EXPECT_EQ(Current(), "G");

    // A record changed: the next paint shows it.
    o->GoTop();
    o->Skip(4);  // E
    ASSERT_TRUE(o->Lock());
    o->Put("NAME", Value("EE"));
    o->Unlock();
    Run("r");
    EXPECT_EQ(p->Rows(), " D EE F>G");

    // The current record deleted: the next paint puts the cursor on a row that exists.
    o->GoBottom();
    ASSERT_TRUE(o->Lock());
    o->Delete();
    o->Unlock();
    Run("r");
    ExpectCursorOnCurrent();
    EXPECT_EQ(Current(), "F");
    EXPECT_EQ(p->Rows(), " C D EE>F");

    // Records above the cursor deleted: the cursor stays on its own record.
    Run("t");
    Run("ddd");  // D, row 4
    EXPECT_EQ(p->Rows(), " A B C>D");
    for (int i = 0; i < 2; ++i) {
        o->GoTop();
        ASSERT_TRUE(o->Lock());
        o->Delete();
        o->Unlock();
    }
    Run("r");
    EXPECT_EQ(Current(), "D");
    EXPECT_EQ(p->Rows(), " C>D EE F");
    ExpectCursorOnCurrent();
    Run("u");
    EXPECT_EQ(Current(), "C");
    Run("u");
    EXPECT_EQ(Current(), "C");
    EXPECT_TRUE(b.lHitTop);
}

TEST_F(BrowseTable, UpStableRunsTheChangeCallbackOnTheSavedRecord) {
    Add(h, "ABCDEFGHIJ");
    // Within the first page: the record shows where it stands from the top.
    Open(4);
    Run("dd");  // C
    ASSERT_TRUE(h->Lock());
    h->Put("NAME", Value("CC"));
    h->Unlock();
    b.UpStable();
    EXPECT_EQ(seenOnChange, "CC");
    EXPECT_EQ(b.nRowPos, 3);
    p->Repaint();
    p->Flush(b);
    EXPECT_EQ(p->Rows(), " A B>CC D");

    // Further down: keeps its screen row.
    Run("bu");  // I on row 3
    ASSERT_TRUE(h->Lock());
    h->Put("NUM", Value(99.0));
    h->Unlock();
    b.UpStable();
    EXPECT_EQ(seenOnChange, "I");
    EXPECT_EQ(b.nRowPos, 3);
    p->Repaint();
    p->Flush(b);
    EXPECT_EQ(p->Rows(), " G H>I J");

    // A new record appended (a save in mode 1).
    ASSERT_TRUE(h->Append());
    h->Put("NAME", Value("BB"));
    h->Unlock();
    b.UpStable();
    EXPECT_EQ(seenOnChange, "BB");
    p->Repaint();
    p->Flush(b);
    EXPECT_EQ(p->Rows(), " A B>BB CC");
    ExpectCursorOnCurrent();

    // The current record deleted (a save in mode 3): the next one takes its place.
    ASSERT_TRUE(h->Lock());
    h->Delete();
    h->Unlock();
    b.UpStable();
    EXPECT_EQ(seenOnChange, "CC");
    p->Repaint();
    p->Flush(b);
    ExpectCursorOnCurrent();
    EXPECT_EQ(p->Rows(), " A B>CC D");

    // Deleting the last one of a short list leaves the list full from the top.
    Run("b");
    ASSERT_TRUE(h->Lock());
    h->Delete();
    h->Unlock();
    b.UpStable();
    EXPECT_EQ(seenOnChange, "I");
    p->Repaint();
    p->Flush(b);
    EXPECT_EQ(p->Rows(), " F G H>I");
}

// Letting the thumb go far down or up a long list walks the rows between in read stretches:
// the same rows are reached, with the header read no more often than for a hop of two rows,
// not once a row (under Wine each read is a round trip: a jump over 100,000 movements took 8
// seconds). The clock is held still: a stretch a busy machine made long would end early.
TEST_F(BrowseTable, AThumbLetGoFarAwayReachesItsRowReadingTheHeaderAFewTimes) {
    for (int i = 1; i <= 3000; ++i) {
        ASSERT_TRUE(h->Append());
        char name[8];
        std::snprintf(name, sizeof name, "N%04d", i);
        h->Put("NAME", Value(std::string(name)));
        h->Unlock();
    }
    Open(10);
    const OsApi api = test::CountingHeaderReads();
    OsInstall(&api);
    auto readsTo = [&](int thumb) {
        g_headerReads = 0;
        b.NavVScroll(4, thumb);
        p->Flush(b);
        return g_headerReads;
    };
    const int hop = readsTo(3);  // the rows repainted, and a walk of two
    EXPECT_EQ(Current(), "N0003");
    struct Jump {
        int thumb;
        const char* row;
    };
    for (const Jump& j : {Jump{2500, "N2500"}, Jump{700, "N0700"}, Jump{2999, "N2999"}}) {
        SCOPED_TRACE(j.thumb);
        const int reads = readsTo(j.thumb);
        EXPECT_EQ(Current(), j.row);
        ExpectCursorOnCurrent();
        EXPECT_LE(reads, hop);
    }
    OsInstall(nullptr);
}
