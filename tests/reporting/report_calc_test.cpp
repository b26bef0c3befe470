// An independent reader of the exported sheet: LibreOffice converts the file to CSV and the
// values, dates and accented letters must come back as the report wrote them, whatever the
// reader's own language.
#ifndef _WIN32
#include <cstdlib>

#include "report_fixture.h"
#include "reporting/repxls.h"
#include "support/scratch.h"

namespace bruvano::test {
namespace {

namespace fs = std::filesystem;

bool HaveSoffice() { return std::system("command -v soffice >/dev/null 2>&1") == 0; }

// The CSV lines LibreOffice makes of the file (UTF-8, comma separated), or the tool's output
// after a failure. A locale given runs LibreOffice as a user of that language.
std::vector<std::string> CalcCsv(const fs::path& xls, const fs::path& out, std::string& log,
                                 const std::string& locale = "") {
    // A private profile, so that runs at the same time do not wait on each other's lock.
    fs::path profile = out / "profile";
    fs::create_directories(out);
    std::string env = locale.empty() ? "" : "LANG=" + locale + " LC_ALL=" + locale + " ";
    std::string cmd = env + "timeout 180 soffice -env:UserInstallation=file://" + profile.string() +
                      " --headless --norestore --convert-to 'csv:Text - txt - csv (StarCalc):44,34,76'"
                      " --outdir '" + out.string() + "' '" + xls.string() + "' > '" +
                      (out / "soffice.log").string() + "' 2>&1";
    int rc = std::system(cmd.c_str());
    log = "rc " + std::to_string(rc) + ": " + ReadFile((out / "soffice.log").string());
    std::vector<std::string> lines;
    std::stringstream csv(ReadFile((out / (xls.stem().string() + ".csv")).string()));
    for (std::string l; std::getline(csv, l);) {
        if (!l.empty() && l.back() == '\r') l.pop_back();
        lines.push_back(l);
    }
    return lines;
}

struct Movement {
    Value date;
    std::string producer;
    double lent, returned;
    std::string place;
};

TEST(CalcReadsTheExport, MovementsWithNumbersDatesAndAccents) {
    if (!HaveSoffice()) GTEST_SKIP() << "LibreOffice (soffice) is not installed";
    ReportHooks() = ReportUi{};
    ScratchWorkingFolder scratch("bruvano_calc");
    const fs::path& dir = scratch.Path();

    // Windows-1252 bytes, as the tables hold them.
    const std::string citta = "Citt\xE0", perche = "Perch\xE9 S.r.l.";
    std::vector<Movement> rows = {
        {Value(Date::FromYmd(2026, 11, 3)), "ROSSI MARIO", 12, 0, citta},
        {Value(Date::FromYmd(2079, 6, 5)), perche, 1234, 1000, "Sant'Agata"},
        {Value(Date()), "BIANCHI", 0, 5.5, ""},
    };
    VectorTable table(rows.size());
    auto at = [&](auto field) {
        return [&table, &rows, field]() -> Value {
            if (table.pos >= rows.size()) return Value();
            return field(rows[table.pos]);
        };
    };
    auto rep = RPTBEGIN({Text("MOVIMENTI BRUVANE")}, {}, {}, {}, {}, false, "", "", false, false,
                        "", std::make_shared<RecordingDevice>(), "Movimenti");
    RPTADDCOLUMN({Text("Data")}, 0, {at([](const Movement& m) { return m.date; })}, 10);
    RPTADDCOLUMN({Text("Produttore")}, 0,
                 {at([](const Movement& m) { return Value(m.producer); })}, 20);
    RPTADDCOLUMN({Text("Prestati")}, 0, {at([](const Movement& m) { return Value(m.lent); })}, 7,
                 {"@E 999,999"}, {}, true, {}, "RIGHT");
    RPTADDCOLUMN({Text("Restituiti")}, 0,
                 {at([](const Movement& m) { return Value(m.returned); })}, 7, {"@E 999,999.9"},
                 {}, true, {}, "RIGHT");
    RPTADDCOLUMN({Text("Localit\xE0")}, 0, {at([](const Movement& m) { return Value(m.place); })},
                 15);
    RPTEND();
    rep->oTable = &table;
    rep->Activate();
    std::string file = rep->SaveXLS();
    ASSERT_EQ(file, "MOVIMENTI.XLS");

    std::string log;
    std::vector<std::string> csv = CalcCsv(dir / file, dir, log);
    ASSERT_GE(csv.size(), 8u) << log;
    // Title centred in the middle column; column titles in row 3; rows from row 5; the totals
    // row after them. LibreOffice applies no cell formats of a BIFF2 sheet without XF
    // records, so it shows numbers plain and dates as their serials in the 1900 system
    // (days from 30 December 1899): 46329 is 3 November 2026, 65536 is 5 June 2079, past the
    // 16-bit serial. The empty date is an empty cell.
    EXPECT_EQ(csv[0], ",,MOVIMENTI BRUVANE,,");
    EXPECT_EQ(csv[2], "Data,Produttore,Prestati,Restituiti,Localit\xC3\xA0");
    EXPECT_EQ(csv[4], "46329,ROSSI MARIO,12,0,Citt\xC3\xA0");
    EXPECT_EQ(csv[5], "65536,Perch\xC3\xA9 S.r.l.,1234,1000,Sant'Agata");
    EXPECT_EQ(csv[6], ",BIANCHI,0,5.5,");
    EXPECT_EQ(csv[7], ",,1246,1005.5,");

    // The file names its code page: a user whose own is another (Cyrillic) reads the same
    // letters.
    std::vector<std::string> ru = CalcCsv(dir / file, dir / "ru", log, "ru_RU.UTF-8");
    ASSERT_GE(ru.size(), 6u) << log;
    EXPECT_EQ(ru[2], csv[2]);
    EXPECT_EQ(ru[4], csv[4]);
    EXPECT_NE(ru[5].find("Perch\xC3\xA9 S.r.l."), std::string::npos) << ru[5];
}

}  // namespace
}  // namespace bruvano::test
#endif
