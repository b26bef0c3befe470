// The summaries over a small movements table, written through the text-file device (rows,
// order and totals read back from the page) and, for the preview, a recording device.
#include "bins/summaries.h"

#include <gtest/gtest.h>

#include "bins/movements_fixture.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "bins/movements.h"
#include "reporting/recdevice.h"
#include "reporting/report.h"
#include "shell/settings.h"
#include "shell/shell_fixture.h"
#include "shell/tables.h"
#include "support/header_reads.h"
#include "table/os.h"
#include "table/strings.h"

namespace bruvano {
namespace {

using test::ShellTest;

struct Move {
    const char* date;
    int lent;
    int returned;
    const char* place;
    bool milled;
    const char* milledOn;
    int code;
    const char* name;
    const char* numbers;
    bool deleted = false;
};

// The worked example (producer 42) with three more producers: 7 lent and returned 10, 15
// returned more than he borrowed and changed his name, 99 has a loan stored with a location
// (as earlier versions stored them). The last movement is deleted.
const std::vector<Move> kMoves = {
    {"05-10-2024", 10, 0, "", false, "", 42, "ROSSI MARIO", "m1"},
    {"12-10-2024", 0, 6, "A3", false, "", 42, "ROSSI MARIO", "m2"},
    {"20-10-2024", 4, 4, "B1", true, "21-10-2024", 42, "ROSSI MARIO", "m3"},
    {"20-10-2024", 0, 2, "C2", false, "", 42, "ROSSI MARIO", "m4"},
    {"01-10-2024", 10, 0, "", false, "", 7, "BIANCHI LUCIA", "b1"},
    {"15-10-2024", 0, 10, "A3", false, "", 7, "BIANCHI LUCIA", "b2"},
    {"25-10-2024", 0, 5, "B1", true, "26-10-2024", 15, "VERDI ANNA MARIA", "v2"},
    {"03-10-2024", 3, 0, "", false, "", 15, "VERDI ANNA", "v1"},
    {"16-10-2024", 2, 0, "D4", false, "", 99, "ALFIERI PIETRO", "a1"},
    {"18-10-2024", 100, 0, "A3", false, "", 42, "ROSSI MARIO", "del", true},
};

class Summaries : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        file_ = (std::filesystem::current_path() / "report.txt").string();
        PRG_INIT();
        ReportHooks() = ReportUi{};
        ASSERT_EQ(BRV_DB(), 2);
        struct : TextLabel {
            void SetText(const std::string&) override {}
        } label;
        struct : ProgressMeter {
            void Set(double) override {}
        } meter;
        ASSERT_TRUE(BRV_IDX(label, meter).has_value());
        ui.events.clear();
    }
    void TearDown() override {
        ReportHooks() = ReportUi{};
        ShellTest::TearDown();
    }
    void Add(const std::vector<Move>& moves) {
        test::AppendMovements<Move>(moves, [](Handle& h, const Move& m) {
                h.Put("VIA", Value(std::string("VIA ") + m.numbers));
                h.Put("CITTA", Value("ANDRIA"));
                h.Put("TELEFONO", Value(std::string("080-") + m.numbers));
        });
    }
    // The report on a recording device, as rows of the page from top to bottom, each the
    // texts written on it from left to right, without their leading and trailing blanks.
    std::vector<std::vector<std::string>> Rows() const {
        std::map<int, std::vector<std::pair<int, std::string>>> byRow;
        for (const auto& c : dev->Of("Say")) byRow[c.a].push_back({c.b, Trim(c.text)});
        std::vector<std::vector<std::string>> rows;
        for (auto& [y, cells] : byRow) {
            std::stable_sort(cells.begin(), cells.end(), [](auto& l, auto& r) { return l.first < r.first; });
            std::vector<std::string> row;
            for (auto& c : cells) row.push_back(c.second);
            rows.push_back(row);
        }
        return rows;
    }
    // The data rows (a cell in each of the columns) whose cell n satisfies the test.
    template <class Pred>
    std::vector<std::vector<std::string>> RowsWhere(size_t columns, size_t n, Pred pred) const {
        std::vector<std::vector<std::string>> out;
        for (const auto& r : Rows())
            if (r.size() == columns && pred(r[n])) out.push_back(r);
        return out;
    }
    // The grand totals' line, just above the footer.
    std::vector<std::string> Totals() const {
        const auto rows = Rows();
        return rows.size() < 2 ? std::vector<std::string>{} : rows[rows.size() - 2];
    }
    // The row holding the text as one of its cells.
    std::vector<std::string> RowWith(const std::string& text) const {
        for (const auto& r : Rows())
            if (std::find(r.begin(), r.end(), text) != r.end()) return r;
        return {};
    }
    ReportTarget Device() { return ReportTarget{dev, ""}; }
    // No table handle is left open.
    static bool NoHandleOpen() { return Tables::FreeSlot() == 1; }

    std::shared_ptr<RecordingDevice> dev = std::make_shared<RecordingDevice>();
    std::string file_;
};

bool IsCode(const std::string& s) { return !s.empty() && std::all_of(s.begin(), s.end(), ::isdigit); }
bool IsNumbers(const std::string& s) { return s.size() == 2 && std::islower(static_cast<unsigned char>(s[0])); }
// The NUMERI cells of the movement rows, in page order.
std::vector<std::string> Order(const std::vector<std::vector<std::string>>& rows, size_t n) {
    std::vector<std::string> out;
    for (const auto& r : rows) out.push_back(r[n]);
    return out;
}
using Row = std::vector<std::string>;

TEST_F(Summaries, ToReturnListsNonZeroBalancesByNameWithTheirTotal) {
    Add(kMoves);
    ASSERT_TRUE(RIEP_REST(Device()));
    EXPECT_TRUE(NoHandleOpen());
    EXPECT_EQ(dev->cDocument(), "");
    // Code, name, phone and difference on the first line of each producer; the earliest
    // movement's name; the producer who returned all he borrowed is left out.
    const auto rows = RowsWhere(4, 0, IsCode);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0], (Row{"99", "ALFIERI PIETRO", "080-a1", "2"}));
    EXPECT_EQ(rows[1], (Row{"42", "ROSSI MARIO", "080-m1", "2"}));
    EXPECT_EQ(rows[2], (Row{"15", "VERDI ANNA", "080-v1", "-2"}));
    EXPECT_FALSE(RowWith("VIA v1").empty());
    EXPECT_TRUE(RowWith("VIA v2").empty());
    // Grand total only, negative balances included.
    EXPECT_EQ(Totals(), (Row{"2"}));
    EXPECT_EQ(Rows().back(), (Row{"Pag.   1"}));
    EXPECT_FALSE(RowWith("Riepilogo Bruvano da Restituire").empty());
    EXPECT_FALSE(RowWith("Data: " + Date::Today().Format()).empty());
    EXPECT_EQ(RowWith("Codice"), (Row{"Codice", "Produttore/Indirizzo/Citt\xE0", "Telefono", "Bruvano da"}));
    // The progress dialog: title, label, a third, two thirds, closed before the report.
    EXPECT_EQ(ui.Texts("progress"), std::vector<std::string>{kRestTitle});
    EXPECT_EQ(ui.Texts("label"), std::vector<std::string>{kRestTitle});
    EXPECT_EQ(ui.Meter(), (std::vector<double>{100.0 / 3, 200.0 / 3}));
    EXPECT_EQ(ui.events.back().what, "close progress");
}

TEST_F(Summaries, LentListsEveryProducerWithThreeTotals) {
    Add(kMoves);
    ASSERT_TRUE(RIEP_BRV(Device()));
    EXPECT_TRUE(NoHandleOpen());
    const auto rows = RowsWhere(6, 0, IsCode);
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0], (Row{"99", "ALFIERI PIETRO", "080-a1", "2", "0", "2"}));
    EXPECT_EQ(rows[1], (Row{"7", "BIANCHI LUCIA", "080-b1", "10", "10", "0"}));
    EXPECT_EQ(rows[2], (Row{"42", "ROSSI MARIO", "080-m1", "14", "12", "2"}));
    EXPECT_EQ(rows[3], (Row{"15", "VERDI ANNA", "080-v1", "3", "5", "-2"}));
    EXPECT_EQ(Totals(), (Row{"29", "27", "2"}));
    EXPECT_FALSE(RowWith("Riepiloghi Bruvano Prestati ai Produttori").empty());
    EXPECT_EQ(RowWith("Restituiti"), (Row{"Prestati", "Restituiti", "Restituire"}));
}

TEST_F(Summaries, GroupingSummariesWithoutMovementsSayNothingToShow) {
    for (bool rest : {true, false}) {
        answers.push_back(true);
        EXPECT_FALSE(rest ? RIEP_REST(Device()) : RIEP_BRV(Device()));
        const std::string title = rest ? kRestTitle : kLentTitle;
        ASSERT_FALSE(boxes.empty());
        EXPECT_EQ(boxes.back().kind, gui::MsgKind::Info);
        EXPECT_EQ(boxes.back().text, "Nessun " + title);
        EXPECT_EQ(boxes.back().title, title);
    }
    EXPECT_TRUE(dev->calls.empty());
    EXPECT_TRUE(NoHandleOpen());
    // Only deleted movements count as none.
    Add({kMoves.back()});
    answers.push_back(true);
    EXPECT_FALSE(RIEP_BRV(Device()));
    EXPECT_EQ(boxes.size(), 3u);
}

TEST_F(Summaries, ToReturnWithEveryBalanceSettledPrintsHeadingsOnly) {
    Add({kMoves[4], kMoves[5]});
    EXPECT_TRUE(RIEP_REST(Device()));
    EXPECT_TRUE(RowsWhere(4, 0, IsCode).empty());
    EXPECT_FALSE(RowWith("Codice").empty());
    EXPECT_EQ(Totals(), (Row{"0"}));
}

TEST_F(Summaries, ProducerMovementsWholeHistoryAndPeriod) {
    Add(kMoves);
    PeriodChoice p;
    p.aCODFOR = 42;
    p.aDESFOR = "  ROSSI MARIO   ";
    ASSERT_TRUE(RIEP2_PRD(p, Device()));
    EXPECT_TRUE(NoHandleOpen());
    auto rows = RowsWhere(6, 4, IsNumbers);
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0], (Row{"05-10-2024", "10", "0", "", "m1", ""}));
    EXPECT_EQ(rows[2], (Row{"20-10-2024", "4", "4", "B1", "m3", "21-10-2024"}));
    EXPECT_EQ(Order(rows, 4), (std::vector<std::string>{"m1", "m2", "m3", "m4"}));
    EXPECT_FALSE(RowWith(std::string(kByProducerTitle) + " - Complessivo").empty());
    EXPECT_FALSE(RowWith("Produttore: [42] ROSSI MARIO").empty());
    // The closing line sits on the grand totals' line.
    EXPECT_EQ(RowWith("14"), (Row{"14", "12", "Bruvano da Restituire:       2"}));

    // A period: both days included; the closing line covers the printed rows only.
    dev = std::make_shared<RecordingDevice>();
    p.nPER = 2;
    p.aINIZ = *Date::Parse("12-10-2024");
    p.aFINE = *Date::Parse("20-10-2024");
    ASSERT_TRUE(RIEP2_PRD(p, Device()));
    EXPECT_EQ(Order(RowsWhere(6, 4, IsNumbers), 4), (std::vector<std::string>{"m2", "m3", "m4"}));
    EXPECT_EQ(RowWith("Bruvano da Restituire:      -8"), (Row{"4", "12", "Bruvano da Restituire:      -8"}));
    EXPECT_FALSE(RowWith(std::string(kByProducerTitle) + " dal 12-10-2024 al 20-10-2024").empty());

    // A start after the end: headings, no rows, the closing line with 0.
    dev = std::make_shared<RecordingDevice>();
    std::swap(p.aINIZ, p.aFINE);
    ASSERT_TRUE(RIEP2_PRD(p, Device()));
    EXPECT_TRUE(RowsWhere(6, 4, IsNumbers).empty());
    EXPECT_EQ(RowWith("Bruvano da Restituire:       0"), (Row{"0", "0", "Bruvano da Restituire:       0"}));
}

TEST_F(Summaries, LocationMovementsInLocationThenDateOrder) {
    Add(kMoves);
    PeriodChoice p = DefaultPeriod(*Date::Parse("15-03-2026"));
    ASSERT_TRUE(RIEP2_LOC(p, Device()));
    EXPECT_TRUE(NoHandleOpen());
    // Without a location first (date digits sort before letters), then by location.
    EXPECT_EQ(Order(RowsWhere(6, 4, IsNumbers), 4),
              (std::vector<std::string>{"b1", "v1", "m1", "m2", "b2", "m3", "v2", "m4", "a1"}));
    EXPECT_EQ(RowWith("29"), (Row{"29", "27", "Bruvano da Restituire:       2"}));
    EXPECT_FALSE(RowWith(std::string(kByLocationTitle) + " - Complessivo").empty());

    dev = std::make_shared<RecordingDevice>();
    p.nPER = 2;
    p.aINIZ = *Date::Parse("15-10-2024");
    p.aFINE = *Date::Parse("20-10-2024");
    ASSERT_TRUE(RIEP2_LOC(p, Device()));
    EXPECT_EQ(Order(RowsWhere(6, 4, IsNumbers), 4), (std::vector<std::string>{"b2", "m3", "m4", "a1"}));
    EXPECT_EQ(RowWith("6"), (Row{"6", "16", "Bruvano da Restituire:     -10"}));
}

TEST_F(Summaries, SituationListsUnmilledMovementsWithALocation) {
    Add(kMoves);
    ASSERT_TRUE(SIT_MOL(Device()));
    EXPECT_TRUE(NoHandleOpen());
    const auto rows = RowsWhere(6, 5, IsNumbers);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0], (Row{"12-10-2024", "ROSSI MARIO", "080-m2", "6", "A3", "m2"}));
    EXPECT_EQ(rows[1], (Row{"15-10-2024", "BIANCHI LUCIA", "080-b2", "10", "A3", "b2"}));
    // The loan at D4 returned nothing: no full bins wait there.
    EXPECT_EQ(rows[2], (Row{"20-10-2024", "ROSSI MARIO", "080-m4", "2", "C2", "m4"}));
    EXPECT_EQ(Totals(), (Row{"18"}));
    EXPECT_FALSE(RowWith(kSituationTitle).empty());
}

TEST_F(Summaries, MovementReportsWithoutMovementsPrintHeadings) {
    ASSERT_TRUE(SIT_MOL(Device()));
    EXPECT_FALSE(RowWith("N.Bruvano").empty());
    EXPECT_EQ(Totals(), (Row{"0"}));
    dev = std::make_shared<RecordingDevice>();
    ASSERT_TRUE(RIEP2_LOC(PeriodChoice{}, Device()));
    EXPECT_EQ(RowWith("Bruvano da Restituire:       0"), (Row{"0", "0", "Bruvano da Restituire:       0"}));
    EXPECT_TRUE(NoHandleOpen());
}

// Without a target the reports go to the preview: the engine's printer hook gives the page
// pictures and the preview hook shows them while the report's table handle is still open.
TEST_F(Summaries, ReportsGoToThePreviewAndCloseTheirHandleAfterIt) {
    Add(kMoves);
    std::vector<std::string> docs;
    std::vector<bool> openDuringPreview;
    std::shared_ptr<RecordingDevice> pages;
    ReportHooks().printer = [&](const std::string& doc, bool pageFile) -> std::shared_ptr<ReportDevice> {
        EXPECT_TRUE(pageFile);
        docs.push_back(doc);
        pages = std::make_shared<RecordingDevice>(4800, 6900, 600, 600, true, doc);
        return pages;
    };
    int shown = 0;
    ReportHooks().preview = [&](std::shared_ptr<ReportDevice> d, TReport&) {
        ++shown;
        EXPECT_EQ(d, pages);
        EXPECT_TRUE(pages->prvModal);
        openDuringPreview.push_back(!NoHandleOpen());
        d->End();
    };
    PeriodChoice p;
    p.aCODFOR = 42;
    EXPECT_TRUE(SIT_MOL());
    EXPECT_TRUE(RIEP2_PRD(p));
    EXPECT_TRUE(RIEP2_LOC(p));
    EXPECT_TRUE(RIEP_REST());
    EXPECT_TRUE(RIEP_BRV());
    EXPECT_EQ(shown, 5);
    EXPECT_EQ(docs, (std::vector<std::string>{kSituationTitle, kByProducerTitle, kByLocationTitle,
                                              kRestTitle, kLentTitle}));
    EXPECT_EQ(openDuringPreview, (std::vector<bool>{true, true, true, false, false}));
    EXPECT_TRUE(NoHandleOpen());
}

#ifndef _WIN32
// Another instance's save, run in a child process: whether it went through within 300 ms.
bool SavedElsewhere() {
    pid_t pid = fork();
    if (pid == 0) {
        bool ok = false;
        try {
            Tables::SetWriteWait(300);
            Handle* h = Tables::Open(std::string(kMovementsTable), "ALT_1", false);
            ok = h && h->Append();
            if (ok) {
                h->Put("DESFOR", Value("ALTROVE"));
                h->Close();
            }
        } catch (...) {
        }
        _exit(ok ? 0 : 1);
    }
    int st = 0;
    waitpid(pid, &st, 0);
    return WIFEXITED(st) && WEXITSTATUS(st) == 0;
}

using test::g_headerReads;

// The situation report reads the table in stretches of read sections: the header once a
// stretch, not once a row; and no section is held while its preview shows (the report
// stopped on its second page, as the progress dialog's button stops it), nor after it.
TEST_F(Summaries, SituationReadsInStretchesAndHoldsNothingWhileThePreviewShows) {
    std::vector<Move> many;
    for (int i = 0; i < 700; ++i) many.push_back({"05-10-2024", 0, 1 + i % 5, "A1", i % 3 == 0, "", 7, "BIANCHI LUCIA", "b1"});
    Add(many);
    ReportHooks().printer = [&](const std::string& doc, bool) -> std::shared_ptr<ReportDevice> {
        return std::make_shared<RecordingDevice>(4800, 6900, 600, 600, true, doc);
    };
    bool elsewhere = false, stop = false;
    ReportHooks().preview = [&](std::shared_ptr<ReportDevice> d, TReport&) {
        elsewhere = SavedElsewhere();
        d->End();
    };
    ReportHooks().pageStarted = [&](TReport& r) {
        if (stop && r.nPage == 2) r.lBreak = true;
    };
    const OsApi api = test::CountingHeaderReads();
    OsInstall(&api);
    g_headerReads = 0;
    const bool shown = SIT_MOL();
    OsInstall(nullptr);
    EXPECT_TRUE(shown);
    EXPECT_TRUE(elsewhere);
    EXPECT_LT(g_headerReads, 30);  // 467 rows, a header read each before
    stop = true;
    elsewhere = false;
    EXPECT_TRUE(SIT_MOL());
    EXPECT_TRUE(elsewhere);
    EXPECT_TRUE(SavedElsewhere());
}
#endif

#ifndef _WIN32
// The sheets of the movement reports, saved from their previews as the preview's export
// saves them: each report its own file, named by its title; texts without the blanks that pad
// the fields, counts and codes as numbers, as two independent readers read them (xlrd and
// LibreOffice, with their defaults).
TEST_F(Summaries, SheetsHoldTrimmedTextsAndNumbersEachReportItsOwnFile) {
    const char* python = "/usr/bin/python3";
    if (std::system((std::string(python) + " -c 'import xlrd' >/dev/null 2>&1").c_str()) != 0)
        GTEST_SKIP() << "python3-xlrd is not installed";
    if (std::system("command -v soffice >/dev/null 2>&1") != 0) GTEST_SKIP() << "LibreOffice (soffice) is not installed";
    Add(kMoves);
    std::vector<std::string> files;
    ReportHooks().printer = [&](const std::string& doc, bool) -> std::shared_ptr<ReportDevice> {
        return std::make_shared<RecordingDevice>(4800, 6900, 600, 600, true, doc);
    };
    ReportHooks().preview = [&](std::shared_ptr<ReportDevice> d, TReport& r) {
        files.push_back(dynamic_cast<TXReport&>(r).SaveXLS());
        d->End();
    };
    PeriodChoice p;
    p.aCODFOR = 42;
    p.aDESFOR = "ROSSI MARIO";
    ASSERT_TRUE(SIT_MOL());
    ASSERT_TRUE(RIEP2_PRD(p));
    ASSERT_TRUE(RIEP2_LOC(p));
    ASSERT_TRUE(RIEP_BRV());
    ASSERT_EQ(files, (std::vector<std::string>{"SITUAZIONE_BRUVANO_PIENI_DA_MOLIRE.XLS",
                                               "RIEPILOGO_MOVIMENTI_PRESTITO_RESTITUZIONE_X_PRODUTTORE.XLS",
                                               "RIEPILOGO_MOVIMENTI_PRESTITO_RESTITUZIONE_X_LOCAZIONE.XLS",
                                               "RIEPILOGHI_BRUVANO_PRESTATI_AI_PRODUTTORI.XLS"}));

    // Every cell that is not empty, "row col kind value" (kind 1 text, 2 number), one a line;
    // a text with blanks at either end also as "PADDED row col value".
    std::ofstream("cells.py") << "import sys, xlrd\n"
                                 "s = xlrd.open_workbook(sys.argv[1]).sheet_by_index(0)\n"
                                 "for r in range(s.nrows):\n"
                                 "    for c in range(s.ncols):\n"
                                 "        x = s.cell(r, c)\n"
                                 "        if x.ctype != xlrd.XL_CELL_EMPTY: print(r, c, x.ctype, ascii(x.value))\n"
                                 "        if x.ctype == xlrd.XL_CELL_TEXT and x.value != x.value.strip():\n"
                                 "            print('PADDED', r, c, ascii(x.value))\n";
    auto cells = [&](const std::string& file) {
        const std::string cmd = std::string(python) + " cells.py " + file + " > cells.txt 2>&1";
        EXPECT_EQ(std::system(cmd.c_str()), 0) << file;
        std::ifstream in("cells.txt");
        std::vector<std::string> lines;
        for (std::string l; std::getline(in, l);) lines.push_back(l);
        return lines;
    };
    // A cell "kind value" among the lines.
    auto has = [](const std::vector<std::string>& lines, const std::string& cell) {
        return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) {
            return l.rfind("PADDED", 0) != 0 && l.size() > cell.size() && l.ends_with(" " + cell);
        });
    };
    const auto situation = cells(files[0]);
    for (const char* cell : {"1 'ROSSI MARIO'", "1 '080-m2'", "2 6.0", "1 'A3'", "1 'm2'", "2 18.0"})
        EXPECT_TRUE(has(situation, cell)) << cell << "\n" << testing::PrintToString(situation);
    const auto byProducer = cells(files[1]);
    for (const char* cell : {"1 'Produttore: [42] ROSSI MARIO'", "1 'B1'", "2 14.0", "1 'Bruvano da Restituire:       2'"})
        EXPECT_TRUE(has(byProducer, cell)) << cell << "\n" << testing::PrintToString(byProducer);
    const auto lent = cells(files[3]);
    for (const char* cell : {"2 42.0", "1 'ROSSI MARIO'", "1 'VIA m1'", "1 'ANDRIA'", "2 29.0"})
        EXPECT_TRUE(has(lent, cell)) << cell << "\n" << testing::PrintToString(lent);
    for (const auto& file : files)
        for (const std::string& l : cells(file)) EXPECT_NE(l.rfind("PADDED", 0), 0u) << file << ": " << l;

    // LibreOffice: the rows of the situation as CSV, every cell as it reads it.
    const std::string cmd = "timeout 180 soffice -env:UserInstallation=file://" +
                            (std::filesystem::current_path() / "profile").string() +
                            " --headless --norestore --convert-to 'csv:Text - txt - csv (StarCalc):44,34,76' --outdir . " +
                            files[0] + " > soffice.log 2>&1";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
    std::ifstream csv("SITUAZIONE_BRUVANO_PIENI_DA_MOLIRE.csv");
    std::vector<std::string> rows;
    for (std::string l; std::getline(csv, l);) rows.push_back(l.substr(0, l.find_last_not_of('\r') + 1));
    for (const char* row : {"12-10-2024,ROSSI MARIO,080-m2,6,A3,m2", ",,,18,,"})
        EXPECT_NE(std::find(rows.begin(), rows.end(), row), rows.end()) << row << "\n" << testing::PrintToString(rows);
}
#endif

// The text-file device takes the same definitions; the column title's accented letter is
// written in code page 850.
TEST_F(Summaries, TextFileOutput) {
    Add(kMoves);
    const std::string file = (std::filesystem::current_path() / "brv.txt").string();
    ASSERT_TRUE(RIEP_BRV(ReportTarget{nullptr, file}));
    std::ifstream in(file, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    const std::string text = ss.str();
    EXPECT_NE(text.find("Produttore/Indirizzo/Citt\x85"), std::string::npos);
    EXPECT_NE(text.find("ALFIERI PIETRO"), std::string::npos);
    EXPECT_LT(text.find("ALFIERI PIETRO"), text.find("VERDI ANNA"));
    EXPECT_NE(text.find("Pag.   1"), std::string::npos);
}

TEST(SummaryPeriod, DefaultIsThePreviousCalendarYearUnused) {
    const PeriodChoice p = DefaultPeriod(*Date::Parse("01-01-2026"));
    EXPECT_EQ(p.nPER, 1);
    EXPECT_EQ(p.aINIZ.Format(), "01-01-2025");
    EXPECT_EQ(p.aFINE.Format(), "31-12-2025");
    EXPECT_EQ(p.aCODFOR, 0);
}

}  // namespace
}  // namespace bruvano
