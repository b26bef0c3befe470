// Layout and drawing on the recording device: positions in device pixels, fonts and pens
// scaled from points, margins, the turn to landscape and the "Larghezza" question.
#include <algorithm>

#include "report_fixture.h"

namespace bruvano::test {
namespace {

class Layout : public ReportTest {
protected:
    std::shared_ptr<RecordingDevice> dev = std::make_shared<RecordingDevice>();

    // A report of n columns of `chars` characters each on the recording device.
    std::shared_ptr<TXReport> Make(int n, int chars, std::vector<TextFn> head = {Text("Data: x")}) {
        auto rep = RPTBEGIN({Text("TITOLO")}, std::move(head), {Text("Pag. 1")}, {}, {}, false, "",
                            "", false, false, "", dev);
        for (int i = 0; i < n; ++i) RPTADDCOLUMN({Text("C")}, 0, {Val("v")}, chars);
        RPTEND();
        return rep;
    }
    std::vector<RecordedCall> SaysOf(const std::string& text) {
        std::vector<RecordedCall> out;
        for (auto& c : dev->Of("Say"))
            if (c.text == text) out.push_back(c);
        return out;
    }
};

TEST_F(Layout, FontsPensAndMarginsScaleWithTheDevice) {
    struct Case { int dpi, fontW, fontH, pen, margin; };
    for (Case c : {Case{600, 36, 83, 8, 120}, Case{300, 18, 41, 4, 60}}) {
        auto d = std::make_shared<RecordingDevice>(8 * c.dpi, 11 * c.dpi, c.dpi, c.dpi);
        TReport rep({}, {}, {}, {}, {}, false, "", "", false, false, "", d);
        ASSERT_TRUE(rep.lCreated);
        ASSERT_EQ(d->fonts.size(), 1u);
        EXPECT_EQ(d->fonts[0].cFaceName, "ARIAL");
        EXPECT_EQ(d->fonts[0].nWidth, c.fontW) << c.dpi;
        EXPECT_EQ(d->fonts[0].nHeight, c.fontH) << c.dpi;
        EXPECT_EQ(d->pens.back().width, c.pen);
        EXPECT_DOUBLE_EQ(rep.nPenHorzWidth, c.dpi / 72.0);
        EXPECT_EQ(rep.nLeftMargin, c.margin);
        EXPECT_EQ(rep.nDnMargin, c.margin);
    }
    // Fonts and pens given by the caller: points to pixels; bold and face kept.
    RFont bold{"Courier New", 6, -12, true};
    TReport rep({}, {}, {}, {RFont{}, bold}, {RPen{0, 2, 0xFF}}, false, "", "", false, false, "", dev);
    EXPECT_EQ(dev->fonts[1].nWidth, 50);
    EXPECT_EQ(dev->fonts[1].nHeight, 100);
    EXPECT_TRUE(dev->fonts[1].lBold);
    EXPECT_EQ(dev->pens.back().width, 16);
    EXPECT_EQ(dev->pens.back().color, 0xFFu);
    rep.Margin(2.54, 2, 2);
    rep.Margin(0.5, 4);
    rep.Margin(1, 3);  // no such side
    EXPECT_EQ(rep.nRightMargin, 600);
    EXPECT_EQ(rep.nTopMargin, 300);
    EXPECT_EQ(rep.nLeftMargin, 120);
}

TEST_F(Layout, ColumnsHeaderTitleAndFooterPositions) {
    ArrayRows a;
    a.rows = {{"ab", 5}};
    auto rep = RPTBEGIN({Text("TITOLO")}, {Text("Data: x")}, {Text("Pag.   7")}, {}, {}, false, "",
                        "", false, false, "", dev, "", "", "LEFT", "RIGHT");
    RPTADDCOLUMN({Text("Nome")}, 0, {a.Cell(0)}, 10);
    RPTADDCOLUMN({Text("Bins")}, 0, {a.Cell(1)}, 20);
    RPTEND();
    a.Attach(*rep);
    rep->Activate();
    EXPECT_EQ(rep->nSeparator, 36);
    EXPECT_EQ(rep->nStdLineHeight, 83);
    EXPECT_EQ(rep->nRptWidth, 360 + 720 + 36);
    EXPECT_EQ(rep->nMargin, (4800 - 240 - 1116) / 2 + 120);
    EXPECT_EQ(rep->aColumns[0]->nCalCol, rep->nMargin);
    EXPECT_EQ(rep->aColumns[1]->nCalCol, rep->nMargin + 360 + 36);
    EXPECT_EQ(rep->aColumns[1]->nPad, 2);  // first data was a number

    auto head = SaysOf("Data: x");
    ASSERT_EQ(head.size(), 1u);
    EXPECT_EQ(head[0].a, 120);
    EXPECT_EQ(head[0].b, rep->nMargin);
    auto title = SaysOf("TITOLO");
    ASSERT_EQ(title.size(), 1u);
    EXPECT_EQ(title[0].a, 120 + 83);
    EXPECT_EQ(title[0].b, rep->nMargin + 1116 / 2 - (6 * 36) / 2);
    auto foot = SaysOf("Pag.   7");
    ASSERT_EQ(foot.size(), 1u);
    EXPECT_EQ(foot[0].a, 6900 - 120 - 83);
    EXPECT_EQ(foot[0].b + 8 * 36, rep->nMargin + rep->nRptWidth);  // flush with the right edge

    // Titles below the opening double rule, data clipped to the column and aligned in it.
    auto t = SaysOf("Bins");
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t[0].a, 286 + 83);
    EXPECT_EQ(t[0].c, 720);
    EXPECT_EQ(t[0].d, kSayRight);
    auto lines = dev->Of("Line");
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](auto& l) { return l.a == 286 + 33 && l.c == 286 + 33; }));
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](auto& l) { return l.a == 286 + 50 && l.c == 286 + 50; }));
    auto v = SaysOf("5");
    ASSERT_EQ(v.size(), 1u);
    EXPECT_EQ(v[0].b, rep->aColumns[1]->nCalCol);
    EXPECT_EQ(dev->pages, 1);
    EXPECT_TRUE(dev->ended);
    EXPECT_EQ(dev->liveFonts, 0);
    EXPECT_EQ(dev->livePens, 0);
}

TEST_F(Layout, MeasuredWidthFollowsFirstRowAndTitlesInPatternCharacters) {
    ArrayRows a;
    a.rows = {{"abcdef"}, {"a much longer text"}};
    auto rep = RPTBEGIN({}, {}, {}, {}, {}, false, "", "", false, false, "", dev);
    RPTADDCOLUMN({Text("Ti")}, 0, {a.Cell(0)});
    RPTADDCOLUMN({Text("Titolo lungo")}, 0, {a.Cell(0)});
    RPTADDCOLUMN({Text("x")}, 0, {Val(1234.5)}, 0, {"@E 999,999.99"});
    RPTEND();
    a.Attach(*rep);
    rep->Activate();
    EXPECT_EQ(rep->aColumns[0]->nWidth, 6 * 36);
    EXPECT_EQ(rep->aColumns[1]->nWidth, 12 * 36);
    EXPECT_EQ(rep->aColumns[2]->nWidth, 10 * 36);
    auto s = SaysOf("  1.234,50");
    EXPECT_EQ(s.size(), 2u);  // both rows
}

TEST_F(Layout, TooWideTurnsToLandscapeOnce) {
    int asked = 0;
    ReportHooks().yesNo = [&](const std::string&, const std::string&) {
        ++asked;
        return false;
    };
    auto rep = Make(3, 50);  // 3 * 1800 + 72 = 5472: wider than portrait, fits landscape
    rep->Activate({}, [] { return false; });
    EXPECT_EQ(dev->Of("SetLandscape").size(), 1u);
    EXPECT_EQ(asked, 0);
    EXPECT_TRUE(rep->lStable);
    EXPECT_EQ(rep->nWidth, 6900);
    EXPECT_EQ(rep->nHeight, 4800);
    EXPECT_EQ(rep->nMargin, (6900 - 240 - 5472) / 2 + 120);
    EXPECT_EQ(dev->pages, 1);
}

// A report wider than the area inside the margins but narrower than the paper turns the
// page too, instead of running into the right margin.
TEST_F(Layout, WidthIsTestedAgainstTheAreaInsideTheMargins) {
    auto rep = Make(2, 65);  // 2 * 2340 + 36 = 4716: less than 4800, more than 4560
    rep->Activate({}, [] { return false; });
    EXPECT_EQ(dev->Of("SetLandscape").size(), 1u);
    EXPECT_LE(rep->nMargin + rep->nRptWidth, rep->nWidth - rep->nRightMargin);
}

// In landscape, a report wider than the area inside the margins but not wider than the page
// is printed without a question: from the left margin when it fits there, else moved left
// just enough to end on the page's printable edge, so that its last column is not cut.
TEST_F(Layout, WiderThanTheMarginsButNotThePageRunsIntoTheMargins) {
    struct Case { int chars, width, margin; };
    for (Case c : {Case{93, 2 * 93 * 36 + 36, 120}, Case{94, 2 * 94 * 36 + 36, 6900 - (2 * 94 * 36 + 36)}}) {
        dev = std::make_shared<RecordingDevice>();
        int asked = 0;
        ReportHooks().yesNo = [&](const std::string&, const std::string&) { return ++asked, false; };
        auto rep = Make(2, c.chars);
        rep->Activate({}, [] { return false; });
        EXPECT_EQ(asked, 0) << c.chars;
        EXPECT_TRUE(rep->lStable) << c.chars;
        EXPECT_EQ(rep->nWidth, 6900);
        EXPECT_EQ(rep->nRptWidth, c.width) << c.chars;
        EXPECT_EQ(rep->nMargin, c.margin) << c.chars;
        EXPECT_EQ(rep->aColumns[0]->nCalCol, c.margin) << c.chars;
        EXPECT_LE(rep->aColumns[1]->nCalCol + rep->aColumns[1]->nWidth, rep->nWidth) << c.chars;
    }
}

TEST_F(Layout, StillTooWideAsksLarghezza) {
    for (bool answer : {false, true}) {
        dev = std::make_shared<RecordingDevice>();
        std::vector<std::string> asked;
        ReportHooks().yesNo = [&](const std::string& text, const std::string& title) {
            asked.push_back(title + "|" + text);
            return answer;
        };
        auto rep = Make(4, 50);  // 7308: too wide even in landscape
        rep->Activate({}, [] { return false; });
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked[0], "|Larghezza");
        EXPECT_TRUE(dev->ended);
        if (!answer) {
            EXPECT_EQ(dev->pages, 0);
            EXPECT_FALSE(rep->lStable);
        } else {
            EXPECT_EQ(dev->pages, 1);
            EXPECT_EQ(rep->nMargin, 120);
            EXPECT_EQ(rep->nRptWidth, 6900 - 240);
            EXPECT_EQ(rep->aColumns[0]->nCalCol, 120);
        }
    }
    // With the turn switched off the question comes at once, in portrait.
    dev = std::make_shared<RecordingDevice>();
    int asked = 0;
    ReportHooks().yesNo = [&](const std::string&, const std::string&) { return ++asked, false; };
    auto rep = Make(3, 50);
    rep->lAutoLand = false;
    rep->Activate({}, [] { return false; });
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(dev->Of("SetLandscape").empty());
}

TEST_F(Layout, WideTitleCentresTheReportAtItsWidth) {
    auto rep = RPTBEGIN({Text(std::string(40, 'T'))}, {}, {}, {}, {}, false, "", "", false, false, "", dev);
    RPTADDCOLUMN({Text("A")}, 0, {Val("a")}, 5);
    RPTEND();
    rep->Activate({}, [] { return false; });
    EXPECT_EQ(rep->nRptWidth, 40 * 36);
    EXPECT_EQ(rep->nMargin, (4800 - 240 - 1440) / 2 + 120);
    EXPECT_EQ(rep->aColumns[0]->nCalCol, rep->nMargin);
}

TEST_F(Layout, TotalsRulesSeparatorAndShading) {
    ArrayRows a;
    a.rows = {{7}, {8}};
    auto rep = RPTBEGIN({}, {}, {}, {}, {}, false, "", "", false, false, "", dev);
    RPTADDCOLUMN({Text("N")}, 0, {a.Cell(0)}, 4, {"9999"}, {}, true, {}, "", true, true);
    RPTEND();
    rep->lJoin = rep->lSeparator = true;
    rep->cGrandTotal = "Totale";
    PenId horz = rep->oPenHorz;
    a.Attach(*rep);
    rep->Activate();
    int col = rep->aColumns[0]->nCalCol;
    // Thin rule between the two rows, widened to the middle of the gaps of a ruled column.
    auto lines = dev->Of("Line");
    int thin = std::count_if(lines.begin(), lines.end(), [&](auto& l) {
        return l.a == l.c && l.b == col - 18 && l.d == col + 144 + 18 && l.handle != horz;
    });
    EXPECT_EQ(thin, 1);
    // Shaded cells widened by twice the pen width of a ruled column.
    auto fills = dev->Of("FillRect");
    ASSERT_FALSE(fills.empty());
    EXPECT_EQ(fills[0].b, col - 16);
    EXPECT_EQ(fills[0].d, col + 144 + 16);
    EXPECT_EQ(dev->brushes[0], 0xC0C0C0u);
    auto total = SaysOf("  15");
    ASSERT_EQ(total.size(), 1u);
    auto label = SaysOf("Totale");
    ASSERT_EQ(label.size(), 1u);
    EXPECT_EQ(label[0].bkMode, kOpaque);
    EXPECT_EQ(label[0].a, total[0].a);
    EXPECT_EQ(dev->liveBrushes, 0);
}

TEST_F(Layout, FreeSayAlignsOnTheColumn) {
    auto rep = RPTBEGIN({}, {}, {}, {}, {}, false, "", "", false, false, "", dev);
    RPTADDCOLUMN({Text("A")}, 0, {Val("a")}, 10, {"@E 999,999"});
    RPTEND();
    rep->Activate({}, [] { return false; },
                  {}, {}, {}, {}, {}, {}, {}, {}, {},
                  [](TReport& r) {
                      r.BackLine();
                      r.Say(1, Value("ab"), 1, 2);
                      r.Say(9, Value("cd"), 9, 3, 10.0);
                      r.Say(1, Value(1234));
                  });
    int col = rep->aColumns[0]->nCalCol;
    auto ab = SaysOf("ab");
    ASSERT_EQ(ab.size(), 1u);
    EXPECT_EQ(ab[0].b, col + 360 - 72);
    auto cd = SaysOf("cd");
    ASSERT_EQ(cd.size(), 1u);
    EXPECT_EQ(cd[0].a, 10);
    EXPECT_EQ(cd[0].b, col + 180 - 36);
    EXPECT_EQ(SaysOf("  1.234").size(), 1u);  // a number takes the column's first mask
}

TEST_F(Layout, LineSetsEmptyAndBlankLines) {
    for (auto [line, height] : {std::pair<std::string, int>{"", 0}, {" ", 83}}) {
        TReport rep({}, {Text(line), Text("second")}, {}, {}, {}, false, "", "", false, false, "", dev);
        rep.oHeader->Stabilize();
        EXPECT_EQ(rep.oHeader->nHeight, 2 * height) << "[" << line << "]";
    }
    TReport rep({}, {Text("uno")}, {}, {}, {}, false, "", "", false, false, "", dev);
    rep.oHeader->Add(Text("due"), {}, 2);
    rep.oHeader->Ins(1, Text("zero"));
    EXPECT_EQ(rep.oHeader->aLine.size(), 3u);
    EXPECT_EQ(rep.oHeader->aLine[0](), "zero");
    EXPECT_EQ(rep.oHeader->aPad[2], 2);
    rep.oHeader->Del(1, 2);
    ASSERT_EQ(rep.oHeader->aLine.size(), 1u);
    EXPECT_EQ(rep.oHeader->aLine[0](), "due");
}

TEST_F(Layout, NoPrinterMeansNoDialogAndNoPage) {
    bool progress = false, preview = false;
    ReportHooks().progress = [&](TReport&, const std::function<void()>& p) { progress = true, p(); };
    ReportHooks().preview = [&](std::shared_ptr<ReportDevice>, TReport&) { preview = true; };
    auto noDc = std::make_shared<RecordingDevice>();
    noDc->hasDC = false;
    ReportHooks().printer = [&](const std::string&, bool) { return noDc; };
    auto rep = RPTBEGIN({}, {}, {}, {}, {}, false, "", "", false, true);
    RPTADDCOLUMN({Text("A")}, 0, {Val("a")}, 3);
    RPTEND();
    EXPECT_FALSE(rep->lCreated);
    EXPECT_EQ(rep->cName, "Printing report");
    rep->Activate({}, [] { return true; });
    EXPECT_FALSE(progress);
    EXPECT_FALSE(preview);
    EXPECT_TRUE(noDc->ended);
}

TEST_F(Layout, PreviewRunsUnderTheProgressDialogThenOpens) {
    bool progress = false;
    std::shared_ptr<ReportDevice> shown;
    ReportHooks().progress = [&](TReport&, const std::function<void()>& p) { progress = true, p(); };
    ReportHooks().preview = [&](std::shared_ptr<ReportDevice> d, TReport&) { shown = d; };
    auto meta = std::make_shared<RecordingDevice>(4800, 6900, 600, 600, true, "Anteprima");
    ReportHooks().printer = [&](const std::string&, bool pageFile) {
        EXPECT_TRUE(pageFile);
        return meta;
    };
    auto rep = RPTBEGIN({}, {}, {}, {}, {}, false, "", "", false, true);
    RPTADDCOLUMN({Text("A")}, 0, {Val("a")}, 3);
    RPTEND();
    EXPECT_TRUE(meta->prvModal);
    EXPECT_EQ(rep->cName, "Anteprima");
    rep->Activate({}, [] { return false; });
    EXPECT_TRUE(progress);
    EXPECT_EQ(shown, meta);
    EXPECT_FALSE(meta->ended);  // the preview ends it
}

// A preview that makes the pages itself: it opens on the first page with the rest to make,
// the row source let go meanwhile; stepped to the end the pages are those of a report played
// at once, and stopped early the page being drawn is closed and nothing more is made.
TEST_F(Layout, APreviewWhilePlayingOpensOnTheFirstPageAndMakesTheSamePages) {
    struct PausingRows : VectorTable {
        using VectorTable::VectorTable;
        int pauses = 0;
        void Pause() override { ++pauses; }
    };
    auto run = [](bool stepped, bool stop, PausingRows& rows, int* pagesAtOpen) {
        ReportHooks() = ReportUi{};
        auto meta = std::make_shared<RecordingDevice>(4800, 6900, 600, 600, true, "Anteprima");
        ReportHooks().printer = [&](const std::string&, bool) { return meta; };
        ReportHooks().previewWhilePlaying = stepped;
        ReportHooks().preview = [&](std::shared_ptr<ReportDevice>, TReport& r) {
            *pagesAtOpen = r.PagesDone();
            if (!stepped) return;
            EXPECT_TRUE(r.Playing());
            EXPECT_EQ(meta->pages, 2);  // the second page is begun
            if (stop) r.PlayStop();
            while (r.PlayRow()) {
            }
        };
        auto rep = RPTBEGIN({}, {}, {Text("piede")}, {}, {}, false, "", "", false, true);
        RPTADDCOLUMN({Text("N")}, 0, {[&rows] { return Value(static_cast<double>(rows.pos)); }}, 6, {}, {}, true);
        RPTEND();
        rep->oTable = &rows;
        rep->Activate();
        EXPECT_FALSE(rep->Playing());
        return meta;
    };
    PausingRows onceRows(600), steppedRows(600), stoppedRows(600);
    int onceAt = 0, steppedAt = 0, stoppedAt = 0;
    auto once = run(false, false, onceRows, &onceAt);
    auto stepped = run(true, false, steppedRows, &steppedAt);
    ASSERT_GT(once->pages, 3);
    EXPECT_EQ(onceAt, once->pages);
    EXPECT_EQ(steppedAt, 1);
    EXPECT_EQ(steppedRows.pauses, 1);
    ASSERT_EQ(stepped->calls.size(), once->calls.size());
    for (size_t i = 0; i < once->calls.size(); ++i) {
        const RecordedCall &a = once->calls[i], &b = stepped->calls[i];
        EXPECT_TRUE(a.op == b.op && a.text == b.text && a.a == b.a && a.b == b.b) << i << " " << a.op << " " << b.op;
    }
    auto stopped = run(true, true, stoppedRows, &stoppedAt);
    EXPECT_EQ(stopped->pages, 2);
    EXPECT_EQ(stopped->Of("EndPage").size(), 2u);
    EXPECT_LT(stoppedRows.pos, 600u);
    EXPECT_FALSE(stopped->ended);  // the preview ends it, as it ends any other
}

}  // namespace
}  // namespace bruvano::test
