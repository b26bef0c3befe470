// Whole reports written through the text-file device, compared with golden files.
#include <algorithm>

#include "report_fixture.h"

namespace bruvano::test {
namespace {

std::string Golden(const std::string& name) {
    return (std::filesystem::path(__FILE__).parent_path() / "golden" / name).string();
}

// Compares with the golden file; BRUVANO_UPDATE_GOLDEN=1 writes it instead.
void ExpectGolden(const std::string& produced, const std::string& name) {
    std::string path = Golden(name);
    if (std::getenv("BRUVANO_UPDATE_GOLDEN")) {
        std::ofstream(path, std::ios::binary) << produced;
        return;
    }
    std::string want = ReadFile(path);
    ASSERT_FALSE(want.empty()) << "missing golden file " << path;
    EXPECT_EQ(produced, want) << "differs from " << name;
}

class TextFileReport : public ReportTest {};

TEST_F(TextFileReport, ListWithTotalsGridAndSeparators) {
    ArrayRows a;
    a.rows = {{"ROSSI MARIO", 12}, {"BIANCHI LUCIA", 1234}, {"VERDI ANNA", 0}};
    std::string file = TempPath("list.txt");
    std::shared_ptr<TXReport> rep;
    rep = RPTBEGIN({Text("OLEIFICIO SAN ROCCO"), Text("ELENCO PRODUTTORI")},
                   {Text("Data: 14-12-2026")},
                   {[&rep] {
                       char buf[8];
                       std::snprintf(buf, sizeof buf, "%3d", rep->nPage);
                       return "Pag. " + std::string(buf);
                   }},
                   {}, {}, false, "", "", false, false, file, nullptr, "Elenco", "", "LEFT", "RIGHT");
    RPTADDCOLUMN({Text("Produttore")}, 0, {a.Cell(0)}, 20, {}, {}, false, {}, "", false, true);
    RPTADDCOLUMN({Text("Bins")}, 0, {a.Cell(1)}, 7, {"@E 999,999"}, {}, true, {}, "RIGHT", false, true);
    ASSERT_EQ(RPTEND(), rep);
    rep->lJoin = rep->lSeparator = true;
    rep->lPageTotal = false;
    a.Attach(*rep);
    rep->Activate();
    EXPECT_EQ(rep->aColumns[1]->nTotal, 1246);
    ExpectGolden(ReadFile(file), "list.txt");
}

// Groups by location with a header, the default footer "Total..." and group totals; the
// rows that the for-condition rejects print nothing but still count as skips.
TEST_F(TextFileReport, GroupsWithHeadersFootersAndTotals) {
    ArrayRows a;
    a.rows = {{"A1", "ROSSI", 3},  {"A1", "SKIP", 100}, {"A1", "VERDI", 4},
              {"B2", "NERI", 10},  {"C3", "BLU", 1},    {"C3", "ROSA", 2}};
    std::string file = TempPath("groups.txt");
    auto rep = RPTBEGIN({Text("RIEPILOGO PER LOCAZIONE")}, {Text("Data: 14-12-2026")}, {}, {}, {},
                        false, "", "", false, false, file);
    RPTADDCOLUMN({Text("Loc.")}, 0, {a.Cell(0)}, 4);
    RPTADDCOLUMN({Text("Produttore")}, 0, {a.Cell(1)}, 12);
    RPTADDCOLUMN({Text("Bins")}, 0, {a.Cell(2)}, 6, {"999"}, {}, true);
    RPTADDGROUP(a.Cell(0), [&a] { return "Locazione " + ValueText(a.Cell(0)()); });
    RPTEND();
    a.Attach(*rep);
    rep->Activate([&a] { return a.rows[a.i][1].Text() != "SKIP"; });
    EXPECT_EQ(rep->aColumns[2]->nTotal, 20);
    EXPECT_EQ(rep->nCounter, 6);
    ExpectGolden(ReadFile(file), "groups.txt");
}

// Cells of three lines with one mask for all, a two-line title, and enough rows to fill
// two pages: every page has header, titles and footer; each line of a cell checks the
// room left on its own, so a cell may go on at the top of the next page.
TEST_F(TextFileReport, MultiLineCellsAcrossPages) {
    ArrayRows a;
    for (int i = 1; i <= 25; ++i) a.rows.push_back({"NOME " + std::to_string(i), i * 1000, i});
    std::string file = TempPath("multiline.txt");
    std::shared_ptr<TXReport> rep;
    rep = RPTBEGIN({Text("MOVIMENTI")}, {Text("Data: 14-12-2026")},
                   {[&rep] { return "Pag. " + std::to_string(rep->nPage); }}, {}, {}, false, "",
                   "", false, false, file, nullptr, "", "", "", "RIGHT");
    RPTADDCOLUMN({Text("Nominativo"), Text("e codice")}, 0, {a.Cell(0), a.Cell(2)}, 12, {}, {},
                 false, {}, "LEFT", false, true);
    RPTADDCOLUMN({Text("Quantita'")}, 0, {a.Cell(1), a.Cell(2), Val(Value("--"))}, 9,
                 {"@E 999,999"}, {}, true, {}, "RIGHT", false, true);
    RPTEND();
    rep->lJoin = rep->lSeparator = true;
    rep->lPageTotal = false;
    a.Attach(*rep);
    rep->Activate();
    // Every numeric line of a cell enters the total: 1000*i and i.
    EXPECT_EQ(rep->aColumns[1]->nTotal, 325000 + 325);
    std::string out = ReadFile(file);
    EXPECT_EQ(std::count(out.begin(), out.end(), '\x0C'), rep->nPage);
    EXPECT_GE(rep->nPage, 2);
    ExpectGolden(out, "multiline.txt");
}

// No row at all: one page with header, title, column titles, the closing rule, a totals
// line of zeros and the footer.
TEST_F(TextFileReport, EmptySourceGivesOnePage) {
    ArrayRows a;
    std::string file = TempPath("empty.txt");
    auto rep = RPTBEGIN({Text("VUOTO")}, {Text("Data: 14-12-2026")}, {Text("fine")}, {}, {},
                        false, "", "", false, false, file);
    RPTADDCOLUMN({Text("Nome")}, 0, {a.Cell(0)}, 10);
    RPTADDCOLUMN({Text("Tot")}, 0, {a.Cell(1)}, 5, {"@Z 9999"}, {}, true);
    RPTEND();
    a.Attach(*rep);
    rep->Activate();
    EXPECT_EQ(rep->nPage, 1);
    ExpectGolden(ReadFile(file), "empty.txt");
}

TEST_F(TextFileReport, PageLayoutAndPrinterControls) {
    // Two columns of 10 and 20 characters: 31 wide, written from the fifth character.
    ArrayRows a;
    a.rows = {{"x", "y"}};
    std::string file = TempPath("layout.txt");
    auto rep = RPTBEGIN({}, {}, {}, {}, {}, false, "", "", false, false, file);
    RPTADDCOLUMN({Text("A")}, 0, {a.Cell(0)}, 10);
    RPTADDCOLUMN({Text("B")}, 0, {a.Cell(1)}, 20);
    RPTEND();
    rep->nTitleUpLine = rep->nTitleDnLine = 0;
    a.Attach(*rep);
    rep->Activate();
    EXPECT_EQ(rep->nRptWidth, 31);
    EXPECT_EQ(rep->nMargin, 5);
    std::string out = ReadFile(file);
    EXPECT_EQ(out.substr(0, 6), "    A ");
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 64);
    EXPECT_EQ(out.back(), '\x0C');
    EXPECT_NE(out[0], '\x0F');

    // A row longer than 80 characters: the page starts with the condensed-print control,
    // and Windows letters are written in code page 850.
    TRFile f(TempPath("wide.txt"));
    ASSERT_TRUE(f.HasDC());
    f.StartPage();
    f.Say(0, 1, std::string(81, 'x'), 0, 0, {}, 0, 0);
    f.Say(1, 3, "Citt\xE0", 0, 0, {}, 0, 0);
    f.Say(1, 1, "ab", 0, 0, {}, 0, 0);
    f.Say(99, 1, "fuori", 0, 0, {}, 0, 0);
    // Too long for its box: a right-aligned number keeps its digits, a text its beginning.
    f.Say(2, 1, "     10", 0, 6, {}, 0, kSayRight);
    f.Say(2, 8, "abcdefgh", 0, 3, {}, 0, 0);
    f.EndPage();
    f.End();
    std::string w = ReadFile(TempPath("wide.txt"));
    EXPECT_EQ(w[0], '\x0F');
    EXPECT_NE(w.find("abCitt\x85\r\n"), std::string::npos);
    EXPECT_EQ(w.find("fuori"), std::string::npos);
    EXPECT_NE(w.find("\r\n    10 abc\r\n"), std::string::npos);
}

TEST_F(TextFileReport, FileThatCannotBeMadeLeavesReportNotCreated) {
    bool progress = false;
    ReportHooks().progress = [&](TReport&, const std::function<void()>& play) {
        progress = true;
        play();
    };
    auto rep = RPTBEGIN({}, {}, {}, {}, {}, false, "", "", false, false, "/nonexistent/dir/r.txt");
    RPTADDCOLUMN({Text("A")}, 0, {Val(1)}, 3);
    RPTEND();
    EXPECT_FALSE(rep->lCreated);
    rep->Activate({}, [] { return false; });
    EXPECT_FALSE(progress);
    EXPECT_EQ(rep->nPage, 0);
}

// A report too wide for a portrait page, on the recording device: the page turns, the layout
// is made again for the landscape width, and the whole call log is kept as a golden file.
TEST_F(TextFileReport, LandscapeTurnCallLog) {
    ArrayRows a;
    a.rows = {{"uno", 1}, {"due", 2}};
    auto dev = std::make_shared<RecordingDevice>();
    std::shared_ptr<TXReport> rep;
    rep = RPTBEGIN({Text("LARGO")}, {Text("Data: 14-12-2026")},
                   {[&rep] { return "Pag. " + std::to_string(rep->nPage); }}, {}, {}, false, "",
                   "", false, false, "", dev, "", "", "LEFT", "RIGHT");
    RPTADDCOLUMN({Text("Nome")}, 0, {a.Cell(0)}, 80, {}, {}, false, {}, "", false, true);
    RPTADDCOLUMN({Text("Numero")}, 0, {a.Cell(1)}, 50, {"@E 999,999"}, {}, true, {}, "", false, true);
    RPTEND();
    rep->lJoin = rep->lSeparator = true;
    rep->lPageTotal = false;
    a.Attach(*rep);
    rep->Activate();
    ASSERT_EQ(dev->Of("SetLandscape").size(), 1u);
    std::string log;
    for (const auto& c : dev->calls) {
        char buf[160];
        std::snprintf(buf, sizeof buf, "%s %d %d %d %d h%d bk%d", c.op.c_str(), c.a, c.b, c.c, c.d,
                      c.handle, c.bkMode);
        log += buf;
        if (!c.text.empty()) log += " [" + c.text + "]";
        log += "\n";
    }
    ExpectGolden(log, "landscape.log");
}

}  // namespace
}  // namespace bruvano::test
