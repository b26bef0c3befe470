// The spreadsheet replay: a printed list saved as a BIFF2 sheet, read back record by record.
#include <cstring>
#include <map>

#include "gui/msgbox.h"
#include "report_fixture.h"
#include "reporting/repxls.h"

namespace bruvano::test {
namespace {

// One cell record as read back. The attribute bytes are split into font, format, border and
// alignment.
struct Cell {
    uint16_t id = 0;  // 1 blank, 2 integer, 3 number, 4 label
    std::string text;
    double number = 0;
    int font = 0, format = 0, border = 0, align = 0;
};

// Cells are keyed by 1-based (row, column). Page breaks are stored as 1-based rows.
struct Sheet {
    std::map<std::pair<int, int>, Cell> cells;  // (row, col) from 1
    std::vector<int> hbreaks;                   // rows from 1
    std::vector<double> colWidths;
};

// Walks the file as records, each a 16-bit little-endian id, a 16-bit length, then the body. Ids
// it does not know are skipped using their length.
Sheet ReadSheet(const std::string& path) {
    std::string b = ReadFile(path);
    // Reads an unsigned little-endian 16-bit value. For example, bytes 0x34 0x12 give 0x1234.
    auto u16 = [&](size_t at) {
        return static_cast<int>(static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8);
    };
    Sheet s;
    size_t i = 0;
    // Stops when fewer than four bytes are left for a record header.
    while (i + 4 <= b.size()) {
        int id = u16(i), len = u16(i + 2);
        size_t d = i + 4;
        // A cell body holds the row and column (2 bytes each), then three attribute bytes, then
        // the value from offset 7.
        if (id >= 1 && id <= 4) {
            Cell c;
            c.id = static_cast<uint16_t>(id);
            // The second attribute byte holds the font in its top two bits and the format in its
            // low six, so 0x45 gives font 1, format 5. In the third byte, bits 3 to 6 are borders
            // and the low three bits are the alignment.
            auto a2 = static_cast<uint8_t>(b[d + 5]), a3 = static_cast<uint8_t>(b[d + 6]);
            c.font = a2 >> 6;
            c.format = a2 & 0x3F;
            c.border = a3 & 0x78;
            c.align = a3 & 0x07;
            // An integer cell holds an unsigned 16-bit value.
            if (id == 2) c.number = u16(d + 7);
            // A number cell holds an 8-byte double, copied as stored and read in the host's byte
            // order.
            if (id == 3) std::memcpy(&c.number, b.data() + d + 7, 8);
            // A label holds a length byte at offset 7, followed by that many characters.
            if (id == 4) c.text = b.substr(d + 8, static_cast<uint8_t>(b[d + 7]));
            // Rows and columns are stored from 0 and kept here from 1.
            s.cells[std::make_pair(u16(d) + 1, u16(d + 2) + 1)] = c;
        } else if (id == 0x1B) {
            // A page-break record holds a count, then one 16-bit row for each break.
            for (int k = 0; k < u16(d); ++k) s.hbreaks.push_back(u16(d + 2 + 2 * k) + 1);
        } else if (id == 0x24) {
            // The width is read from body offset 2, in 1/256 units.
            s.colWidths.push_back(u16(d + 2) / 256.0 - 0.72);
        }
        // The next record always starts right after this body, whatever its id.
        i = d + len;
    }
    return s;
}

// An empty position comes back as a default Cell, so id 0 means nothing was written there.
Cell At(Sheet& s, int row, int col) {
    auto it = s.cells.find({row, col});
    return it == s.cells.end() ? Cell{} : it->second;
}
// Takes the sheet by value, so it can be called on the temporary that ReadSheet returns.
Cell AtOf(Sheet s, int row, int col) { return At(s, row, col); }

class Export : public ReportTest {
protected:
    // Members are built in declaration order, so folder_ must stay above dir, which reads its
    // path. The saved files are read back from dir.
    ScratchWorkingFolder folder_{"bruvano_export"};
    const std::filesystem::path dir = folder_.Path();
};

TEST_F(Export, ProducersListBecomesASheet) {
    // Names padded as their field pads them: the sheet holds them without the blanks.
    std::vector<std::pair<std::string, int>> rows = {{"ROSSI" + std::string(45, ' '), 12}, {" BIANCHI ", 1234}, {"VERDI", 5}};
    VectorTable table(rows.size());
    auto dev = std::make_shared<RecordingDevice>(4800, 6900, 600, 600, true, "doc");
    std::string info;
    ReportHooks().info = [&](const std::string& text, const std::string&) { info = text; };
    ReportHooks().preview = [](std::shared_ptr<ReportDevice>, TReport&) {};

    std::shared_ptr<TXReport> rep;
    // Two title lines, a header date and a page footer. The report name gives the file name, and
    // the header is aligned LEFT and the footer RIGHT.
    rep = RPTBEGIN({Text("OLEIFICIO SAN ROCCO"), Text("ARCHIVIO PRODUTTORI - [ 3 Produttori ]")},
                   {Text("Data: 14-12-2026")},
                   {[&rep] { return "Pag. " + std::to_string(rep->nPage); }}, {}, {}, false, "",
                   "", false, false, "", dev, "ARCHIVIO PRODUTTORI - [ 3 Produttori ]", "",
                   "LEFT", "RIGHT");
    // Past the last row these give an empty text and 0 instead of indexing out of range.
    auto name = [&] { return Value(table.pos < rows.size() ? rows[table.pos].first : ""); };
    auto bins = [&] { return Value(table.pos < rows.size() ? rows[table.pos].second : 0); };
    RPTADDCOLUMN({Text("Produttore")}, 0, {name}, 20, {}, {}, false, {}, "", false, true);
    RPTADDCOLUMN({Text("Bins")}, 0, {bins}, 7, {"@E 999,999"}, {}, true, {}, "RIGHT", false, true);
    RPTEND();
    // Separator rules and joined lines on, page total off.
    rep->lJoin = rep->lSeparator = true;
    rep->lPageTotal = false;
    rep->oTable = &table;
    rep->Activate();
    // The total is 12 + 1234 + 5 = 1251.
    EXPECT_EQ(rep->aColumns[1]->nTotal, 1251);
    EXPECT_EQ(table.pos, 3u);

    std::string file = rep->SaveXLS();
    EXPECT_EQ(file, "ARCHIVIO_PRODUTTORI.XLS");
    EXPECT_EQ(info, "Report salvato in\rARCHIVIO_PRODUTTORI.XLS");
    EXPECT_EQ(rep->aColumns[1]->nTotal, 1251);  // counted again from 0
    Sheet s = ReadSheet((dir / file).string());

    // The format index of "#,##0", which CHANGEPICTURE gives for "@E 999,999".
    int fmt = XLSFORMAT("#,##0");
    
    // Alignment 1 is left for the header, 2 is centred for the title lines, and 3 is right for the
    // Bins title. Row 4 is left empty.
    EXPECT_EQ(At(s, 1, 1).text, "Data: 14-12-2026");
    EXPECT_EQ(At(s, 1, 1).align, 1);
    EXPECT_EQ(At(s, 2, 1).text, "OLEIFICIO SAN ROCCO");
    EXPECT_EQ(At(s, 2, 1).align, 2);
    EXPECT_EQ(At(s, 3, 1).text, "ARCHIVIO PRODUTTORI - [ 3 Produttori ]");
    EXPECT_EQ(At(s, 4, 1).id, 0);
    EXPECT_EQ(At(s, 5, 1).text, "Produttore");
    EXPECT_EQ(At(s, 5, 2).text, "Bins");
    // The column title carries the two border bits 32 and 64. The total row further down carries
    // only 32.
    EXPECT_EQ(At(s, 5, 2).border, 32 + 64);
    EXPECT_EQ(At(s, 5, 2).align, 3);
    EXPECT_EQ(At(s, 7, 1).text, "ROSSI");
    EXPECT_EQ(At(s, 8, 1).text, "BIANCHI");
    // 1234 is stored as an integer record, with the column's picture format.
    EXPECT_EQ(At(s, 8, 2).id, 2);
    EXPECT_EQ(At(s, 8, 2).number, 1234);
    EXPECT_EQ(At(s, 8, 2).format, fmt);
    EXPECT_EQ(At(s, 9, 1).text, "VERDI");
    EXPECT_EQ(At(s, 10, 2).number, 1251);
    EXPECT_EQ(At(s, 10, 2).border, 32);
    // The cell beside the total is written as a blank record.
    EXPECT_EQ(At(s, 10, 1).id, 1);
    // The page footer is never written to the sheet.
    for (auto& [pos, c] : s.cells) EXPECT_EQ(c.text.find("Pag."), std::string::npos);
    EXPECT_EQ(s.hbreaks, std::vector<int>{11});
    ASSERT_EQ(s.colWidths.size(), 2u);
    // 720 is the 20-character column at 36 pixels per character.
    EXPECT_NEAR(s.colWidths[0], 720 / 18.85, 0.01);

    // A second save replays into a new file of the same name.
    std::filesystem::remove(dir / file);
    // After the file is removed, a second save writes it again with the same total.
    rep->SaveXLS();
    EXPECT_EQ(AtOf(ReadSheet((dir / file).string()), 10, 2).number, 1251);
}

TEST_F(Export, PictureFormatsAndFileNames) {
    struct Case { std::string mask; Value::Type type; std::string want; };
    // A numeric mask gives the grouped format with one 0 for each 9 after the point, even without
    // a comma. Text and logical values give General, and a date gives dd/mm/yyyy whatever the
    // mask.
    for (const Case& c : {Case{"@E 999,999", Value::Type::Number, "#,##0"},
                          Case{"@E 999,999.99", Value::Type::Number, "#,##0.00"},
                          Case{"9999.9 ", Value::Type::Number, "#,##0.0"},
                          Case{"@E 999,999", Value::Type::Text, "General"},
                          Case{"", Value::Type::Date, "dd/mm/yyyy"},
                          Case{"@!", Value::Type::Logical, "General"}})
        EXPECT_EQ(CHANGEPICTURE(c.mask, c.type), c.want) << c.mask;
    // Blanks become underscores, letters are upper-cased and .XLS is added.
    EXPECT_EQ(XlsFileName("Rubrica Telefonica"), "RUBRICA_TELEFONICA.XLS");
    // Outer blanks are trimmed, and the bracketed part with the dash before it is dropped.
    EXPECT_EQ(XlsFileName("  ARCHIVIO PRODUTTORI - [ 12 Produttori ] "), "ARCHIVIO_PRODUTTORI.XLS");
    EXPECT_EQ(XlsFileName("Riepilogo Movimenti Prestito/Restituzione"),
              "RIEPILOGO_MOVIMENTI_PRESTITO_RESTITUZIONE.XLS");
    EXPECT_EQ(XlsFileName("Prestiti/Restituzioni Bruvano"), "PRESTITI_RESTITUZIONI_BRUVANO.XLS");
    EXPECT_EQ(XlsFileName("a\\b:c*d?e\"f<g>h|i\tj"), "A_B_C_D_E_F_G_H_I_J.XLS");
}

// The messages after a save carry the program's title; a file that cannot be written is an
// error, never "Report salvato in", and an existing file of that name is left as it was.
TEST_F(Export, SaveReportsSuccessOrFailureUnderTheProgramTitle) {
    // Saved here so the title can be put back at the end.
    const std::string oldTitle = gui::MsgTitle();
    gui::SetMsgTitle("Titolo del programma");
    std::vector<std::pair<std::string, std::string>> infos, alerts;
    ReportHooks().info = [&](const std::string& t, const std::string& c) { infos.emplace_back(t, c); };
    ReportHooks().alert = [&](const std::string& t, const std::string& c) { alerts.emplace_back(t, c); };
    auto make = [] {
        auto rep = RPTBEGIN({Text("T")}, {}, {}, {}, {}, false, "", "", false, false, "",
                            std::make_shared<RecordingDevice>(), "Prestiti/Restituzioni Bruvano");
        RPTADDCOLUMN({Text("N")}, 0, {Val(Value(1))}, 5);
        RPTEND();
        // The while callback is false from the start, so no data rows are walked.
        rep->bWhile = [] { return false; };
        return rep;
    };
    const std::string file = "PRESTITI_RESTITUZIONI_BRUVANO.XLS";

    auto ok = make();
    // The file name comes from the report name, as XlsFileName builds it.
    EXPECT_EQ(ok->SaveXLS(), file);
    EXPECT_TRUE(std::filesystem::is_regular_file(dir / file));
    ASSERT_EQ(infos.size(), 1u);
    EXPECT_EQ(infos[0], std::make_pair("Report salvato in\r" + file, std::string("Titolo del programma")));
    EXPECT_TRUE(alerts.empty());

    // A folder of that name stands in the way.
    std::filesystem::remove(dir / file);
    // A folder that has content of its own stands at the file's path.
    std::filesystem::create_directories(dir / file / "dentro");
    auto blocked = make();
    // A failed save returns an empty name, adds no info message and raises one alert.
    EXPECT_EQ(blocked->SaveXLS(), "");
    EXPECT_EQ(infos.size(), 1u);
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].first, "Impossibile salvare il report in\r" + file);
    EXPECT_EQ(alerts[0].second, "Titolo del programma");
    EXPECT_TRUE(std::filesystem::is_directory(dir / file / "dentro"));
    // No file named the target plus ".tmp" is left beside it.
    EXPECT_FALSE(std::filesystem::exists(dir / (file + ".tmp")));
    std::filesystem::remove_all(dir / file);
    gui::SetMsgTitle(oldTitle);
}

// A report longer than a sheet: the file holds the rows up to the sheet's last, and the user
// is told how many rows were written, never "Report salvato in".
TEST_F(Export, ReportLongerThanASheetSaysHowManyRowsWereWritten) {
    std::vector<std::string> infos, alerts;
    ReportHooks().info = [&](const std::string& t, const std::string&) { infos.push_back(t); };
    ReportHooks().alert = [&](const std::string& t, const std::string&) { alerts.push_back(t); };
    VectorTable table(16400);
    auto rep = RPTBEGIN({Text("T")}, {}, {}, {}, {}, false, "", "", false, false, "",
                        std::make_shared<RecordingDevice>(), "Lungo");
    // Each row's value is its position plus 1.
    RPTADDCOLUMN({Text("N")}, 0, {[&] { return Value(static_cast<double>(table.pos + 1)); }}, 7);
    RPTEND();
    rep->oTable = &table;
    rep->Activate();
    // Title in row 1, column titles in row 3, rows 1 to 16,400 in rows 5 to 16,404.
    EXPECT_EQ(rep->SaveXLS(), "LUNGO.XLS");
    EXPECT_TRUE(infos.empty());
    // The report needs 4 rows above the data plus 16,400 data rows, 16,404 in all. Only 16,384
    // rows are written, and an alert replaces the info message.
    EXPECT_EQ(alerts, std::vector<std::string>{
                          "Il foglio elettronico contiene al massimo 16.384 righe e il report ne richiede "
                          "16.404:\rsono state scritte solo le prime 16.384 righe in\rLUNGO.XLS"});
    Sheet s = ReadSheet((dir / "LUNGO.XLS").string());
    // Sheet row 16384 holds data row 16384 - 4 = 16380.
    EXPECT_EQ(At(s, 16384, 1).number, 16380);
    // No cell lies below the sheet's last row.
    EXPECT_EQ(s.cells.rbegin()->first.first, 16384);
}

// The replay walks the report's own rows even after another report has run on other rows
// since, and the number formats come from those rows.
TEST_F(Export, ReplaysItsOwnRowsNotTheLastOnes) {
    VectorTable mine(3), other(5);
    auto dev = std::make_shared<RecordingDevice>();
    auto rep = RPTBEGIN({Text("T")}, {}, {}, {}, {}, false, "", "", false, false, "", dev, "Mine");
    RPTADDCOLUMN({Text("N")}, 0, {[&] { return Value(100.0 + mine.pos); }}, 7, {"@E 999,999.99"});
    RPTEND();
    rep->oTable = &mine;
    rep->Activate();

    auto second = RPTBEGIN({Text("T")}, {}, {}, {}, {}, false, "", "", false, false, "", dev, "Other");
    RPTADDCOLUMN({Text("N")}, 0, {[&] { return Value(900.0 + other.pos); }}, 7);
    RPTEND();
    second->oTable = &other;
    second->Activate();
    // The shared table is left in another place. The replay below must not move it.
    other.pos = 2;

    ArrayRows a;
    a.rows = {{Value(5)}, {Value(6)}};
    auto arr = RPTBEGIN({Text("T")}, {}, {}, {}, {}, false, "", "", false, false, "", dev, "Array");
    RPTADDCOLUMN({Text("N")}, 0, {a.Cell(0)}, 7, {"@E 999,999"});
    RPTEND();
    a.Attach(*arr);
    // Resets the array index before each walk, so a replay starts again at the first row.
    arr->bPreInit = [&a](TReport&) { a.i = 0; };
    arr->Activate();

    Sheet s = ReadSheet((dir / rep->SaveXLS()).string());
    EXPECT_EQ(other.pos, 2u);
    EXPECT_EQ(At(s, 5, 1).number, 100);
    EXPECT_EQ(At(s, 6, 1).number, 101);
    EXPECT_EQ(At(s, 7, 1).number, 102);
    // The format comes from this report's own picture "@E 999,999.99".
    EXPECT_EQ(At(s, 5, 1).format, XLSFORMAT("#,##0.00"));
    // Only three data rows were written.
    EXPECT_EQ(At(s, 8, 1).id, 0);

    Sheet t = ReadSheet((dir / arr->SaveXLS()).string());
    EXPECT_EQ(At(t, 5, 1).number, 5);
    EXPECT_EQ(At(t, 6, 1).number, 6);
    EXPECT_EQ(At(t, 6, 1).format, XLSFORMAT("#,##0"));
}

// Groups in the sheet: header row, data rows, the group total under a top border, then the
// footer text in column 1; the summary closing line of bPostEnd lands in the totals row.
TEST_F(Export, GroupsAndPostEndInTheSheet) {
    ArrayRows a;
    a.rows = {{"A", 1}, {"A", 2}, {"B", 5}};
    auto dev = std::make_shared<RecordingDevice>();
    auto rep = RPTBEGIN({Text("T")}, {}, {}, {}, {}, false, "", "", false, false, "", dev, "Gruppi");
    RPTADDCOLUMN({Text("L")}, 0, {a.Cell(0)}, 3);
    RPTADDCOLUMN({Text("N")}, 0, {a.Cell(1)}, 5, {"999"}, {}, true);
    // Groups on column 0, with the header "Gruppo " followed by the key.
    RPTADDGROUP(a.Cell(0), [&a] { return "Gruppo " + ValueText(a.Cell(0)()); });
    RPTEND();
    a.Attach(*rep);
    rep->bPreInit = [&a](TReport&) { a.i = 0; };
    // Moves back one line and writes "chiusura" in column 1 of the totals line.
    rep->bPostEnd = [](TReport& r) {
        r.BackLine();
        r.Say(1, Value("chiusura"));
    };
    rep->Activate();
    std::string file = rep->SaveXLS();
    Sheet s = ReadSheet((dir / file).string());
    // Title in row 1, column titles in row 3, data from row 5.
    EXPECT_EQ(At(s, 1, 1).text, "T");
    EXPECT_EQ(At(s, 3, 2).text, "N");
    EXPECT_EQ(At(s, 5, 1).text, "Gruppo A");
    EXPECT_EQ(At(s, 6, 1).text, "A");
    // The group A total is 1 + 2 = 3, under a top border, with "Total..." in column 1.
    EXPECT_EQ(At(s, 8, 2).number, 3);
    EXPECT_EQ(At(s, 8, 2).border, 32);
    EXPECT_EQ(At(s, 8, 1).text, "Total...");
    EXPECT_EQ(At(s, 10, 1).text, "Gruppo B");
    EXPECT_EQ(At(s, 11, 2).number, 5);
    // Group B's single row (row 11) and its total (row 12) are both 5.
    EXPECT_EQ(At(s, 12, 2).number, 5);
    // The row just above the first page break holds the grand total, 1 + 2 + 5 = 8.
    int last = s.hbreaks.at(0) - 1;
    EXPECT_EQ(At(s, last, 2).number, 8);
    EXPECT_EQ(At(s, last, 1).text, "chiusura");
}

}  // namespace
}  // namespace bruvano::test
