// The report commands and the row loop: the definition stack, argument defaults, callbacks
// and their guards, counting, totals and cancelling.
#include "report_fixture.h"

namespace bruvano::test {
namespace {

// Each test gets a fresh recording device in dev, and Begin opens a definition that draws on it.
// Says counts the texts that were drawn.
class Commands : public ReportTest {
protected:
    std::shared_ptr<RecordingDevice> dev = std::make_shared<RecordingDevice>();
    // Opens a report definition with empty titles, header, footer, fonts and pens on dev. The
    // commands that follow add to it until RPTEND closes it.
    std::shared_ptr<TXReport> Begin() {
        return RPTBEGIN({}, {}, {}, {}, {}, false, "", "", false, false, "", dev);
    }
    // Matches the whole text, so a padded number such as "  15" does not count as "15".
    int Says(const std::string& text) {
        int n = 0;
        for (auto& c : dev->Of("Say")) n += c.text == text;
        return n;
    }
};

// Columns added straight through AddColumn come before the ones from RPTADDCOLUMN, even though o1
// was given first. o2 still goes to outer once inner has been closed.
TEST_F(Commands, DefinitionsNestAndDirectColumnsComeFirst) {
    auto outer = Begin();
    RPTADDCOLUMN({Text("o1")});
    outer->AddColumn(std::make_shared<TRColumn>(std::vector<TextFn>{Text("direct")}));
    auto inner = Begin();
    RPTADDCOLUMN({Text("i1")});
    // Both definitions are still open here, and RPTEND closes them innermost first.
    EXPECT_EQ(RptDefinitionDepth(), 2u);
    EXPECT_EQ(RPTEND(), inner);
    RPTADDCOLUMN({Text("o2")});
    EXPECT_EQ(RPTEND(), outer);
    EXPECT_EQ(RptDefinitionDepth(), 0u);
    ASSERT_EQ(inner->aColumns.size(), 1u);
    EXPECT_EQ(inner->aColumns[0]->aTitle[0](), "i1");
    ASSERT_EQ(outer->aColumns.size(), 3u);
    EXPECT_EQ(outer->aColumns[0]->aTitle[0](), "direct");
    EXPECT_EQ(outer->aColumns[1]->aTitle[0](), "o1");
    EXPECT_EQ(outer->aColumns[2]->aTitle[0](), "o2");
    // Each column from the commands points back to the report that holds it.
    EXPECT_EQ(outer->aColumns[2]->oReport, outer.get());
    // Without an open definition the commands do nothing.
    EXPECT_EQ(RPTADDCOLUMN(), nullptr);
    EXPECT_EQ(RPTADDGROUP(), nullptr);
    EXPECT_EQ(RPTEND(), nullptr);
}

// The last three strings are alignments. "bogus" still leaves a title pad of 3, "CENTERED" gives
// the header 3, and "nonsense" gives the footer 1.
TEST_F(Commands, DefaultsOfBeginAndAddColumn) {
    auto rep = RPTBEGIN({}, {}, {}, {}, {}, false, "", "", false, false, "", dev, "", "bogus",
                        "CENTERED", "nonsense");
    EXPECT_EQ(rep->oTitle->aPad[0], 3);
    EXPECT_EQ(rep->oHeader->aPad[0], 3);
    EXPECT_EQ(rep->oFooter->aPad[0], 1);
    EXPECT_EQ(rep->oTitle->aLine.size(), 1u);
    EXPECT_EQ(rep->oTitle->aLine[0](), "");
    EXPECT_EQ(rep->cCharPattern, "B");
    EXPECT_EQ(rep->nTotalLine, 2);
    EXPECT_TRUE(rep->lPageTotal);
    EXPECT_TRUE(rep->lAutoLand);
    EXPECT_TRUE(rep->lPrinter);  // a device without page pictures prints

    struct Case { std::string align; Value first; int pad; };
    // From these cases: RIGHT gives pad 2, a centring word gives 3, and any other word gives 1. An
    // empty alignment takes 2 when the first data is a number and 1 when it is text.
    for (const Case& c : {Case{"", Value(5), 2}, Case{"", Value("x"), 1}, Case{"CENTERED", Value(5), 3},
                          Case{"center", Value("x"), 3}, Case{"sideways", Value(5), 1},
                          Case{"RIGHT", Value("x"), 2}}) {
        auto col = RPTADDCOLUMN({}, 0, {Val(c.first)}, 0, {}, {}, false, {}, c.align);
        EXPECT_EQ(col->nPad, c.pad) << c.align;
    }
    // Even with no arguments, a column gets one data slot, one empty picture, pen 1 and data font
    // 1.
    auto plain = RPTADDCOLUMN();
    EXPECT_EQ(plain->aData.size(), 1u);
    EXPECT_EQ(plain->aPicture, std::vector<std::string>{""});
    EXPECT_EQ(plain->nPen, 1);
    EXPECT_EQ(plain->bDataFont(), 1);
    // A single picture is copied to every data entry and also becomes the total's picture.
    auto three = RPTADDCOLUMN({}, 0, {Val(1), Val(2), Val(3)}, 0, {"@E 999"});
    EXPECT_EQ(three->aPicture, (std::vector<std::string>{"@E 999", "@E 999", "@E 999"}));
    EXPECT_EQ(three->cTotalPict, "@E 999");
    // An empty picture list leaves one empty picture for each data entry.
    auto bare = RPTADDCOLUMN({}, 0, {Val(1), Val(2), Val(3)}, 0, {});
    EXPECT_EQ(bare->aPicture, (std::vector<std::string>{"", "", ""}));
    // Closes the definition opened by RPTBEGIN above, so the definition stack is empty again.
    RPTEND();
}

TEST_F(Commands, EndWithoutColumnsPrintsNoPage) {
    auto rep = Begin();
    RPTEND();
    // The while condition never turns false, so this call returns only because a report with no
    // columns walks no rows. The device is still ended and its fonts are freed.
    rep->Activate({}, [] { return true; });
    EXPECT_EQ(dev->pages, 0);
    EXPECT_TRUE(dev->ended);
    EXPECT_EQ(dev->liveFonts, 0);
}

// Callbacks put on the report before Activate win over the ones passed to it. theirs is passed as
// the change callback and never runs.
TEST_F(Commands, CallbacksSetBeforeActivateWinAndSkipsAreCounted) {
    ArrayRows a;
    a.rows = {{1}, {2}, {3}, {5}};
    auto rep = Begin();
    // Width 3 and totalled. The last argument keeps a row out of the total when it returns false,
    // here for the row holding 5.
    RPTADDCOLUMN({Text("n")}, 0, {a.Cell(0)}, 3, {}, {}, true, [&a] { return a.rows[a.i][0].Number() != 5; });
    RPTEND();
    int mine = 0, changes = 0, theirs = 0;
    // Called once for each row, rejected ones included. It moves the index by n and reports n rows
    // skipped.
    rep->bSkip = [&](int n) {
        ++mine;
        a.i += n;
        return n;
    };
    rep->bChange = [&](TReport&) { ++changes; };
    // The first argument filters rows: row 2 is neither drawn nor totalled, but it is still
    // skipped and counted.
    rep->Activate([&a] { return a.rows[a.i][0].Number() != 2; }, [&a] { return a.i < a.rows.size(); },
                  {}, {}, {}, {}, {}, {}, {}, {}, [&](TReport&) { ++theirs; });
    EXPECT_EQ(mine, 4);
    EXPECT_EQ(theirs, 0);
    EXPECT_EQ(rep->nCounter, 4);  // the rejected row counts too
    // The change callback also runs once per row, the rejected row included.
    EXPECT_EQ(changes, 4);
    EXPECT_EQ(rep->aColumns[0]->nTotal, 1 + 3);  // 2 not printed, 5 not in the total
    EXPECT_EQ(Says("2"), 0);
    EXPECT_EQ(Says("5"), 1);
}

// With no skip or while callbacks, Activate walks oTable. pos 0, 1 and 2 give the cells 10, 11 and
// 12, and the walk ends at Eof.
TEST_F(Commands, DefaultRowSourceIsTheCurrentTable) {
    VectorTable t(3);
    auto rep = Begin();
    RPTADDCOLUMN({Text("n")}, 0, {[&t] { return Value(static_cast<int>(t.pos) + 10); }}, 3);
    RPTEND();
    rep->oTable = &t;
    rep->Activate();
    EXPECT_EQ(Says("10") + Says("11") + Says("12"), 3);
    EXPECT_TRUE(t.Eof());
}

// A NewLine made from inside the start-line callback does not call that callback again. So starts
// is 2, one for each row.
TEST_F(Commands, GuardedCallbacksAreNotReentered) {
    ArrayRows a;
    a.rows = {{1}, {2}};
    auto rep = Begin();
    RPTADDCOLUMN({Text("n")}, 0, {a.Cell(0)}, 3, {}, {}, false, {}, "", false, true);
    RPTEND();
    a.Attach(*rep);
    int starts = 0;
    rep->bStartLine = [&](TReport& r) {
        ++starts;
        r.NewLine();  // prints a line itself
    };
    rep->Activate();
    EXPECT_EQ(starts, 2);
}

// The phone book's change callback: an empty ruled line after each entry, none at the top
// of a page.
TEST_F(Commands, NewLineOnChangeAddsRuledEmptyLines) {
    ArrayRows a;
    a.rows = {{"a"}, {"b"}};
    auto rep = Begin();
    RPTADDCOLUMN({Text("n")}, 0, {a.Cell(0)}, 3, {}, {}, false, {}, "", false, true);
    RPTEND();
    a.Attach(*rep);
    // nRow is in device pixels. At 600 dpi a standard line is 83 pixels high, so one data line
    // plus one empty line apart is 166.
    std::vector<double> rows;
    rep->Activate({}, {}, {}, {}, {}, {}, {}, {}, {}, {}, [&](TReport& r) {
        r.NewLine();
        rows.push_back(r.nRow);
    });
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_DOUBLE_EQ(rows[1] - rows[0], 2 * 83);  // one data line and one empty line
}

// "ANNULLA" on a preview closes the page with the totals of the rows shown so far; on a print
// the job is dropped: no closing page, no group or grand totals, the device aborted, not ended.
TEST_F(Commands, CancelShowsThePreviewPagesButAbortsAPrint) {
    // The same run is made once on a preview device and once on a printing device, told apart by
    // the constructor's last argument.
    for (bool preview : {true, false}) {
        SCOPED_TRACE(preview ? "preview" : "print");
        dev = std::make_shared<RecordingDevice>(4800, 6900, 600, 600, preview);
        // A preview hook that does nothing, so no preview is shown and Activate returns.
        ReportHooks().preview = [](std::shared_ptr<ReportDevice>, TReport&) {};
        ArrayRows a;
        // Rows 0 to 9. The group key is A for 0 to 4 and B for 5 to 9.
        for (int i = 0; i < 10; ++i) a.rows.push_back({i, i < 5 ? "A" : "B"});
        auto rep = Begin();
        RPTADDCOLUMN({Text("n")}, 0, {a.Cell(0)}, 3, {}, {}, true);
        RPTADDGROUP(a.Cell(1), {}, [] { return "fine gruppo"; });
        RPTEND();
        a.Attach(*rep);
        bool end = false, postEnd = false;
        int endGroups = 0;
        // The change callback sets lBreak while row 2 is current. Rows 0, 1 and 2 are totalled (3)
        // before the walk stops, and group A is still open.
        rep->Activate({}, {}, {}, [&](TReport&) { end = true; }, {}, {},
                      {}, [&](TRGroup&) { ++endGroups; }, {},
                      [&a](TReport& r) {
                          if (a.i == 2) r.lBreak = true;
                      },
                      {}, [&](TReport&) { postEnd = true; });
        // Cancelling skips the end and post-end callbacks on both kinds of device.
        EXPECT_FALSE(end);
        EXPECT_FALSE(postEnd);
        EXPECT_EQ(dev->pages, 1);
        EXPECT_EQ(rep->aColumns[0]->nTotal, 0 + 1 + 2);
        if (preview) {
            EXPECT_EQ(Says("3"), 2);  // the group's and the report's totals of the rows so far
            EXPECT_EQ(endGroups, 1);
            EXPECT_FALSE(dev->aborted);
            // In a preview the one page is still closed, with the totals of the rows so far.
            EXPECT_EQ(dev->Of("EndPage").size(), 1u);
        } else {
            EXPECT_EQ(Says("3"), 0);
            EXPECT_EQ(Says("fine gruppo"), 0);
            EXPECT_EQ(endGroups, 0);
            EXPECT_TRUE(dev->aborted);
            EXPECT_FALSE(dev->ended);
            EXPECT_EQ(dev->calls.back().op, "Abort");
            EXPECT_TRUE(dev->Of("EndPage").empty());
        }
        // In both modes every font and pen made for the report is freed.
        EXPECT_EQ(dev->liveFonts + dev->livePens, 0);
    }
}

TEST_F(Commands, PageBreaksKeepRoomForTotalsAndNumberPages) {
    ArrayRows a;
    for (int i = 0; i < 200; ++i) a.rows.push_back({1});
    std::shared_ptr<TXReport> rep;
    // rep is captured by reference, so the footer reads nPage each time it is drawn, not when the
    // lambda is made.
    rep = RPTBEGIN({}, {}, {[&rep] { return "Pag. " + std::to_string(rep->nPage); }}, {}, {}, false,
                   "", "", false, false, "", dev, "", "", "", "RIGHT");
    RPTADDCOLUMN({Text("n")}, 0, {a.Cell(0)}, 3, {}, {}, true);
    RPTEND();
    a.Attach(*rep);
    double lowest = 0;
    // Records the bottom of each printed line, that is its top plus the 83-pixel line height.
    rep->bEndLine = [&](TReport& r) { lowest = std::max(lowest, r.nRow + 83); };
    rep->Activate();
    EXPECT_GT(dev->pages, 1);
    // No data line reaches the bottom row, so room is left for the page total.
    EXPECT_LT(lowest, rep->nBottomRow);
    EXPECT_EQ(Says("Pag. 1"), 1);
    // The last page's footer shows the number of pages.
    EXPECT_EQ(Says("Pag. " + std::to_string(dev->pages)), 1);
    EXPECT_EQ(rep->aColumns[0]->nTotal, 200);
    EXPECT_EQ(Says("200"), 1);  // every page shows the running total, the last one all
}

}  // namespace
}  // namespace bruvano::test
