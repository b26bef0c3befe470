// One picture engine: a value looks the same on screen (what a field or a list cell shows
// through its mask), on paper (the report column's text) and in the spreadsheet (the cell's
// number under the format its mask becomes, read back with xlrd and shown by LibreOffice).
#include <cstdlib>

#include "gui/picture.h"
#include "report_fixture.h"
#include "reporting/repxls.h"
#include "table/strings.h"

namespace bruvano::test {
namespace {

namespace fs = std::filesystem;

struct NumberCase {
    double v;
    const char* mask;
    const char* shown;        // on screen, blanks included; on paper without the trailing ones
    const char* sheet = "";   // where the spreadsheet differs: "" when it shows the same, trimmed
};

const NumberCase kNumbers[] = {
    // Halves round away from zero, on the number as it is written.
    {1234.5, "@E 999,999", "  1.235"},
    {-1234.5, "@E 999,999", " -1.235"},
    {2.5, "9999", "   3"},
    {-2.5, "9999", "  -3"},
    {0.5, "@E 999", "  1"},
    {-0.5, "@E 999", " -1"},
    {0.125, "999.99", "  0.13"},
    {2.675, "99.99", " 2.68"},  // 2.67499999... as a double
    {1.005, "9.99", "1.01"},
    {-0.4, "@E 999,999", "      0"},  // what rounds to 0 has no sign
    {-0.001, "@E 999,999.99", "      0,00"},
    {999999.5, "@E 999,999", "*******", "1.000.000"},  // rounding carries out of the mask
    // The zero before the point, where the mask has a place for it.
    {0, "999.99", "  0.00"},
    {0, "@E 999,999.99", "      0,00"},
    {0.25, "@E 999,999.9", "      0,3"},
    {-0.5, "999.99", " -0.50"},
    // No place for both the sign and the zero, or none for the zero: the zero goes. A cell
    // has no width, so the spreadsheet keeps it.
    {-0.5, "9.9", "-.5", "-0.5"},
    {0.5, ".99", ".50", "0.50"},
    // The program's masks.
    {1234, "@E 999,999", "  1.234"},
    {123456, "@E 999,999", "123.456"},
    {0, "@E 999,999", "      0"},
    {-42, "@E 999,999", "    -42"},
    {-123, "999,999", "   -123"},
    {-1234, "999,999", " -1,234"},
    {1234567, "@E 999,999", "*******", "1.234.567"},  // a cell has no width to overflow
    {1500, "@ZE 999,999", "  1.500"},
    {0, "@ZE 999,999", "       ", "0"},  // the cell keeps its number: the format has no blank zero
    {7, "9999", "   7"},
    {345, "@E 99999", "  345"},
    {1234567, "@E 999,999,999", "  1.234.567"},
    {1234.5, "@E 999,999.99", "  1.234,50"},
    {-5, "999.99", " -5.00"},
    // Every whole-number mask becomes the format #,##0, separators or not.
    {123456789012345, "999999999999999", "123456789012345", "123,456,789,012,345"},
    {12345678901234.5, "@E 99,999,999,999,999", "12.345.678.901.235"},
};

// Prints one value with one mask in a report of its own and returns the column's text.
std::string OnPaper(const Value& v, const std::string& mask, const std::string& name = "") {
    auto dev = std::make_shared<RecordingDevice>();
    auto rep = RPTBEGIN({}, {}, {}, {}, {}, false, "", "", false, false, "", dev, name);
    RPTADDCOLUMN({Text("#")}, 0, {Val(v)}, 15, {mask});
    RPTEND();
    VectorTable row(1);
    rep->oTable = &row;
    rep->Activate();
    std::string text = "(nothing printed)";
    for (const RecordedCall& c : dev->Of("Say"))
        if (c.text != "#") text = c.text;
    return text;
}

class PictureCases : public ReportTest {};

TEST_F(PictureCases, NumbersShowTheSameOnScreenAndOnPaper) {
    for (const NumberCase& c : kNumbers) {
        EXPECT_EQ(Transform(Value(c.v), c.mask), c.shown) << c.v << " " << c.mask;
        EXPECT_EQ(OnPaper(Value(c.v), c.mask), RTrim(c.shown)) << c.v << " " << c.mask;
    }
}

TEST_F(PictureCases, TextsDatesAndLogicalsShowTheSameOnScreenAndOnPaper) {
    struct Case {
        Value v;
        const char* mask;
        const char* shown;
    };
    for (const Case& c : {Case{"citt\xE0 \xFF", "@!", "CITT\xC0 \x9F"},  // accented capitals too
                          Case{"abc", "!!!!!", "ABC  "}, Case{"abcdef", "XXX", "abc"},
                          Case{"1234", "@R 99-99", "12-34"}, Case{Date::FromYmd(2024, 2, 29), "@E", "29-02-2024"},
                          Case{Date::FromYmd(2024, 3, 5), "@!", "05-03-2024"}, Case{true, "L", "T"}}) {
        EXPECT_EQ(Transform(c.v, c.mask), c.shown) << c.mask;
        EXPECT_EQ(OnPaper(c.v, c.mask), RTrim(c.shown)) << c.mask;
    }
}

#ifndef _WIN32
// The spreadsheet: every case is a one-column report saved as a sheet. xlrd, an independent
// reader, gives each cell's number and format; LibreOffice shows the number under that
// format (TEXT), in the C locale: "," groups and "." marks decimals, so the Italian masks
// are compared with the separators swapped.
TEST_F(PictureCases, NumbersShowTheSameInTheSpreadsheet) {
    const char* py = fs::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
    if (std::system((std::string(py) + " -c 'import xlrd' >/dev/null 2>&1").c_str()) != 0)
        GTEST_SKIP() << "python3-xlrd is not installed";
    if (std::system("command -v soffice >/dev/null 2>&1") != 0) GTEST_SKIP() << "LibreOffice (soffice) is not installed";
    const ScratchWorkingFolder scratch("bruvano_pictures");
    const fs::path& dir = scratch.Path();
    std::string files;
    for (size_t i = 0; i < std::size(kNumbers); ++i) {
        const std::string name = "P" + std::to_string(i);
        auto rep = RPTBEGIN({}, {}, {}, {}, {}, false, "", "", false, false, "",
                            std::make_shared<RecordingDevice>(), name);
        RPTADDCOLUMN({Text("#")}, 0, {Val(Value(kNumbers[i].v))}, 15, {kNumbers[i].mask});
        RPTEND();
        VectorTable row(1);
        rep->oTable = &row;
        rep->Activate();
        ASSERT_EQ(rep->SaveXLS(), name + ".XLS");
        files += " " + name + ".XLS";
    }

    // One formula a case: =TEXT(number;"format"), as a quoted CSV field.
    std::ofstream(dir / "cells.py") << R"PY(
import sys, xlrd
out = open(sys.argv[1], "w")
for name in sys.argv[2:]:
    b = xlrd.open_workbook(name, formatting_info=True)
    s = b.sheet_by_index(0)
    cells = [s.cell(r, 0) for r in range(s.nrows) if s.cell(r, 0).ctype == xlrd.XL_CELL_NUMBER]
    c = cells[0]
    fmt = b.format_map[b.xf_list[c.xf_index].format_key].format_str
    out.write('"=TEXT(%r;""%s"")"\n' % (c.value, fmt))
)PY";
    const std::string cmd = "cd '" + dir.string() + "' && " + py + " cells.py cells.csv" + files +
                            " > py.log 2>&1 && LC_ALL=C.UTF-8 LANG=C.UTF-8 timeout 180 soffice -env:UserInstallation=file://" +
                            (dir / "profile").string() +
                            " --headless --norestore --convert-to 'csv:Text - txt - csv (StarCalc):44,34,76'"
                            " --outdir out cells.csv > soffice.log 2>&1";
    const int rc = std::system(cmd.c_str());
    std::vector<std::string> shown;
    std::stringstream csv(ReadFile((dir / "out" / "cells.csv").string()));
    for (std::string l; std::getline(csv, l);) {
        if (!l.empty() && l.back() == '\r') l.pop_back();
        if (l.size() >= 2 && l.front() == '"') l = l.substr(1, l.size() - 2);
        shown.push_back(l);
    }
    ASSERT_EQ(shown.size(), std::size(kNumbers)) << "rc " << rc << "\n"
                                                 << ReadFile((dir / "py.log").string())
                                                 << ReadFile((dir / "soffice.log").string());
    for (size_t i = 0; i < std::size(kNumbers); ++i) {
        const NumberCase& c = kNumbers[i];
        std::string want = *c.sheet ? c.sheet : Trim(c.shown);
        if (Picture::Parse(c.mask).Has('E'))
            for (char& ch : want) ch = ch == '.' ? ',' : ch == ',' ? '.' : ch;
        EXPECT_EQ(shown[i], want) << c.v << " " << c.mask;
    }
}
#endif

}  // namespace
}  // namespace bruvano::test
