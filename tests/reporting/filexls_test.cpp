/*
 * Tests the BIFF2 spreadsheet writer by reading the bytes it writes back as records. Each record
 * is a little-endian 16-bit id, a 16-bit length and that many payload bytes. The fixture empties
 * the global font and format tables around each test and swaps in its own error handler, with no
 * shell opener and no name resolver. Body strips the fixed opening and closing records, so most
 * cases compare only the records one call produced. Where python3 with xlrd is present, two tests
 * also check that an independent reader opens the file.
 */
#include "reporting/filexls.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>

#include "support/scratch.h"

namespace bruvano {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// One parsed record. Defaulted equality lets whole record lists be compared, and PrintTo shows a
// failing record as its id and payload bytes.
struct Rec {
    uint16_t id;
    Bytes data;
    bool operator==(const Rec&) const = default;
};

void PrintTo(const Rec& r, std::ostream* os) {
    *os << "{0x" << std::hex << r.id << ":";
    for (uint8_t b : r.data) *os << " " << static_cast<int>(b);
    *os << "}";
}

// Reads the whole file as bytes; a missing file yields an empty vector.
Bytes ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Splits bytes into records. Each record needs four header bytes and then the length read from
// bytes 2 and 3. A record whose payload runs past the end fails the test but still keeps the bytes
// that are there. Fewer than four leftover bytes end the loop, and the trailing-bytes check
// reports them.
std::vector<Rec> Parse(const Bytes& b) {
    std::vector<Rec> out;
    size_t i = 0;
    while (i + 4 <= b.size()) {
        uint16_t id = static_cast<uint16_t>(b[i] | b[i + 1] << 8);
        size_t n = static_cast<size_t>(b[i + 2] | b[i + 3] << 8);
        EXPECT_LE(i + 4 + n, b.size()) << "record cut short";
        out.push_back({id, Bytes(b.begin() + i + 4, b.begin() + std::min(b.size(), i + 4 + n))});
        i += 4 + n;
    }
    EXPECT_EQ(i, b.size()) << "trailing bytes";
    return out;
}

Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Bytes of the string without a terminator, matching payloads whose length is given in a separate
// byte.
Bytes Str(const std::string& s) { return Bytes(s.begin(), s.end()); }

Bytes Dbl(double v) {
    Bytes b(8);
    std::memcpy(b.data(), &v, 8);  // the test hosts are little-endian, as the format
    return b;
}

// Fonts and formats live in global tables that persist from file to file, so SetUp and TearDown
// clear both to keep registrations from leaking between tests.
class FileXlsTest : public ::testing::Test {
protected:
    void SetUp() override {
        XLSCLSFONT();
        XLSCLSFORMAT();
        // Every raised error is recorded, and the handler answers with answer_, so a test picks
        // the outcome by setting answer_ before writing.
        oldHandler_ = SetXlsErrorHandler([this](const XlsError& e) {
            errors_.push_back(e);
            return answer_;
        });
        oldOpen_ = SetXlsShellOpen(nullptr);
        oldResolver_ = SetXlsNameResolver(nullptr);
    }
    // Restores the three hooks saved in SetUp, so later tests and other suites see the previous
    // behaviour.
    void TearDown() override {
        SetXlsErrorHandler(oldHandler_);
        SetXlsShellOpen(oldOpen_);
        SetXlsNameResolver(oldResolver_);
        XLSCLSFONT();
        XLSCLSFORMAT();
    }

    // Every file is created inside the scratch folder, and File() with no argument always names
    // the same file.
    std::string File(const std::string& name = "t.xls") { return (dir_ / name).string(); }

    // Records written between the opening records and the closing ones.
    std::vector<Rec> Body(const std::function<void(TFileXLS&)>& write) {
        TFileXLS x;
        x.New(File());
        write(x);
        x.End();
        std::vector<Rec> recs = Parse(ReadAll(File()));
        // The body begins after FORMATCOUNT, the General FORMAT record and one FORMAT record per
        // registered format, which is why 2 is added. For example, with two formats registered,
        // six records are skipped after FORMATCOUNT's index.
        size_t first = 0;
        while (first < recs.size() && recs[first].id != 0x001F) ++first;  // FORMATCOUNT
        first += 2 + Formats();                                           // FORMAT records
        size_t last = recs.size() - 4;  // two page-break records, PROTECT, EOF
        EXPECT_LE(first, last);
        return std::vector<Rec>(recs.begin() + first, recs.begin() + last);
    }

    // Counts only registered formats. General is written as well but is not in this table.
    static size_t Formats() { return XlsFormatTable().size(); }

    test::ScratchFolder scratch_{"bruvano_filexls"};
    const fs::path dir_ = scratch_.Path();
    std::vector<XlsError> errors_;
    // Default lets a defaultable error continue. The formula-error test sets End.
    XlsErrorAnswer answer_ = XlsErrorAnswer::Default;
    XlsErrorHandler oldHandler_;
    XlsShellOpen oldOpen_;
    XlsNameResolver oldResolver_;
};

// The whole file without cells: opening records with no registered font or format, and the
// closing records.
TEST_F(FileXlsTest, EmptyFileIsByteExact) {
    // End returns 0 when no shell open is asked for, and it clears hFile once the file is closed.
    TFileXLS x(File());
    EXPECT_EQ(x.End(), 0);
    EXPECT_EQ(x.hFile, nullptr);
    // Arial 10 has height 0xC8 = 200, the same 200 that xlrd reports below for a 10-point Arial
    // cell. All four font slots are Arial when nothing is registered.
    const Bytes arial = {0x31, 0x00, 0x0A, 0x00, 0xC8, 0x00, 0x00, 0x00, 0x05,
                         'A',  'r',  'i',  'a',  'l'};
    Bytes expected = Concat({
        {0x09, 0x00, 0x04, 0x00, 0x05, 0x00, 0x10, 0x00},  // BOF
        {0x42, 0x00, 0x02, 0x00, 0xE4, 0x04},              // CODEPAGE 1252
        {0x0D, 0x00, 0x02, 0x00, 0x01, 0x00},              // CALCMODE automatic
        {0x0C, 0x00, 0x02, 0x00, 0x01, 0x00},              // CALCCOUNT
        {0x0F, 0x00, 0x02, 0x00, 0x01, 0x00},              // REFMODE
        {0x11, 0x00, 0x02, 0x00, 0x00, 0x00},              // ITERATION off
        {0x10, 0x00, 0x08, 0x00}, Dbl(0.001),              // DELTA
        {0x0E, 0x00, 0x02, 0x00, 0x01, 0x00},              // PRECISION
        {0x22, 0x00, 0x02, 0x00, 0x00, 0x00},              // 1904
        {0x25, 0x00, 0x02, 0x00, 0xFF, 0x80},              // DEFAULTROWHEIGHT
        arial, arial, arial, arial,                        // fonts 0 to 3
        {0x40, 0x00, 0x02, 0x00, 0x00, 0x00},              // BACKUP
        {0x1F, 0x00, 0x02, 0x00, 0x01, 0x00},              // FORMATCOUNT
        {0x1E, 0x00, 0x08, 0x00, 0x07}, Str("General"),    // FORMAT 0
        {0x1B, 0x00, 0x02, 0x00, 0x00, 0x00},              // no horizontal breaks
        {0x1A, 0x00, 0x02, 0x00, 0x00, 0x00},              // no vertical breaks
        {0x12, 0x00, 0x02, 0x00, 0x00, 0x00},              // PROTECT off
        {0x0A, 0x00, 0x00, 0x00},                          // EOF
    });
    EXPECT_EQ(ReadAll(File()), expected);
}

// A fixed order is assumed: CALCMODE at index 2, CALCCOUNT at 3, ITERATION at 5 and PROTECT second
// to last. Turning automatic calculation off, a count of 7 and the fourth argument set show up in
// those four records.
TEST_F(FileXlsTest, CalculationIterationAndProtection) {
    TFileXLS x;
    x.New(File(), false, 7, true, false);
    x.End();
    std::vector<Rec> r = Parse(ReadAll(File()));
    EXPECT_EQ(r[2], (Rec{0x0D, {0, 0}}));
    EXPECT_EQ(r[3], (Rec{0x0C, {7, 0}}));
    EXPECT_EQ(r[5], (Rec{0x11, {1, 0}}));
    EXPECT_EQ(r[r.size() - 2], (Rec{0x12, {1, 0}}));
}

struct CellCase {
    const char* name;
    std::function<void(TFileXLS&)> write;
    std::vector<Rec> expected;
};

TEST_F(FileXlsTest, RecordsOfEachOperation) {
    // A cell starts with a zero-based row, then a zero-based column, each two bytes, then three
    // attribute bytes. Cell (1,1) is therefore all zeros here.
    const Bytes a11 = {0, 0, 0, 0, 0x00, 0x00, 0x00};  // A1, default attributes
    auto head = [](std::initializer_list<uint8_t> b) { return Bytes(b); };
    const std::string long300(300, 'x');
    // Cases below show the second attribute byte as font times 64 plus format. Font 1 with format
    // 0 gives 0x40, font 3 with format 1 gives 0xC1, and font 2 with format 5 gives 0x85. A font
    // past 3 is clamped to 3, and a format past 63 falls back to 0. Whole numbers 0 to 65535 use
    // the two-byte record 0x02, and anything else uses an eight-byte double. A date serial is
    // little-endian: 36526 = 0x8EAE is written AE 8E. 65536 no longer fits, so it becomes a
    // double. Text keeps one length byte, so it is cut to 255 characters.
    std::vector<CellCase> cases = {
        {"whole number", [](TFileXLS& x) { x.Number(1, 1, 42); },
         {{0x02, Concat({a11, {42, 0}})}}},
        {"largest INTEGER", [](TFileXLS& x) { x.Number(1, 1, 65535); },
         {{0x02, Concat({a11, {0xFF, 0xFF}})}}},
        {"fraction", [](TFileXLS& x) { x.Number(1, 1, 42.5); },
         {{0x03, Concat({a11, Dbl(42.5)})}}},
        {"negative", [](TFileXLS& x) { x.Number(1, 1, -1); }, {{0x03, Concat({a11, Dbl(-1)})}}},
        {"past 16 bits", [](TFileXLS& x) { x.Number(1, 1, 70000); },
         {{0x03, Concat({a11, Dbl(70000)})}}},
        {"infinite number is #NUM!", [](TFileXLS& x) { x.Number(1, 1, HUGE_VAL); },
         {{0x05, Concat({a11, {0x24, 1}})}}},
        {"every attribute",
         [](TFileXLS& x) { x.Number(2, 3, 7, true, true, 2, 5, true, 0x78, 3); },
         {{0x02, head({1, 0, 2, 0, 0xC0, 0x85, 0xFB, 7, 0})}}},
        {"font past 3 is font 3", [](TFileXLS& x) { x.Blank(1, 1, false, false, 5, 1); },
         {{0x01, head({0, 0, 0, 0, 0, 0xC1, 0})}}},
        {"format past 63 is General", [](TFileXLS& x) { x.Blank(1, 1, false, false, 1, 64); },
         {{0x01, head({0, 0, 0, 0, 0, 0x40, 0})}}},
        {"border bits only", [](TFileXLS& x) { x.Blank(1, 1, false, false, 0, 0, false, 0xFF, 2); },
         {{0x01, head({0, 0, 0, 0, 0, 0, 0x7A})}}},
        {"text", [](TFileXLS& x) { x.String(3, 2, "Olio \xE0"); },
         {{0x04, Concat({head({2, 0, 1, 0, 0, 0, 0, 6}), Str("Olio \xE0")})}}},
        {"text cut to 255", [&](TFileXLS& x) { x.String(1, 1, long300); },
         {{0x04, Concat({a11, {255}, Str(long300.substr(0, 255))})}}},
        {"date", [](TFileXLS& x) { x.DateCell(1, 1, Date::FromYmd(2000, 1, 1), false, false, 0, 1); },
         {{0x02, head({0, 0, 0, 0, 0, 0x01, 0, 0xAE, 0x8E})}}},  // 36526
        {"1 March 1900", [](TFileXLS& x) { x.DateCell(1, 1, Date::FromYmd(1900, 3, 1)); },
         {{0x02, Concat({a11, {61, 0}})}}},
        {"empty date is blank", [](TFileXLS& x) { x.DateCell(1, 1, Date(), false, false, 0, 1); },
         {{0x01, head({0, 0, 0, 0, 0, 0x01, 0})}}},
        {"date past 2079 is a NUMBER",
         [](TFileXLS& x) { x.DateCell(1, 1, Date::FromYmd(2079, 6, 5)); },
         {{0x03, Concat({a11, Dbl(65536)})}}},
        {"date before 1900 is its text", [](TFileXLS& x) { x.DateCell(1, 1, Date::FromYmd(1899, 12, 25)); },
         {{0x04, Concat({a11, {10}, Str("25-12-1899")})}}},
        {"true", [](TFileXLS& x) { x.Boolean(1, 1, true); }, {{0x05, Concat({a11, {1, 0}})}}},
        {"false", [](TFileXLS& x) { x.Boolean(1, 1, false); }, {{0x05, Concat({a11, {0, 0}})}}},
        {"error value", [](TFileXLS& x) { x.Error(1, 1, 0x07); },
         {{0x05, Concat({a11, {0x07, 1}})}}},
        {"blank", [](TFileXLS& x) { x.Blank(4, 1, false, false, 1, 0, false, 0x20, 1); },
         {{0x01, head({3, 0, 0, 0, 0, 0x40, 0x21})}}},
        {"formula", [](TFileXLS& x) { x.Formula(1, 1, 3, true, "1 + 2"); },
         {{0x06, Concat({a11, Dbl(3), {2, 7, 0x1E, 1, 0, 0x1E, 2, 0, 0x03}})}}},
        {"formula without recalculation", [](TFileXLS& x) { x.Formula(1, 1, 0, false, "5"); },
         {{0x06, Concat({a11, Dbl(0), {0, 3, 0x1E, 5, 0}})}}},
        {"note", [](TFileXLS& x) { x.Note(2, 3, "hi"); },
         {{0x1C, head({1, 0, 2, 0, 2, 0, 'h', 'i'})}}},
        {"column width default", [](TFileXLS& x) { x.SetCol(3); }, {{0x24, head({2, 2, 0x6E, 0x0B})}}},
        {"hidden columns", [](TFileXLS& x) { x.SetCol(1, 4, 20, true); },
         {{0x24, head({0, 3, 0, 0})}}},
        {"column 257 is not written", [](TFileXLS& x) { x.SetCol(257); }, {}},
        {"cell outside the sheet is not written",
         [](TFileXLS& x) { x.Number(1, 257, 1), x.String(0, 1, "x"), x.Number(16385, 1, 1); },
         {}},
        {"last row of the sheet", [](TFileXLS& x) { x.Number(16384, 1, 1); },
         {{0x02, head({0xFF, 0x3F, 0, 0, 0, 0, 0, 1, 0})}}},
        {"row", [](TFileXLS& x) { x.SetRow(5); },
         {{0x08, head({4, 0, 0, 0, 0, 0, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0})}}},
        {"row of 20 points", [](TFileXLS& x) { x.SetRow(1, 20); },
         {{0x08, head({0, 0, 0, 0, 0, 0, 0x90, 1, 0, 0, 0, 0, 0, 0, 0, 0})}}},
        {"display as the report export sets it", [](TFileXLS& x) { x.SetDisplay(); },
         {{0x3D, head({0, 0, 0, 0, 0x84, 0x17, 0xB4, 0x0F, 0})},
          {0x3E, head({0, 1, 1, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0})}}},
        {"display flags", [](TFileXLS& x) { x.SetDisplay(1, 2, 11, 12, true, true, false, false, true); },
         {{0x3D, head({40, 0, 20, 0, 220, 0, 220, 0, 1})},
          {0x3E, head({1, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0})}}},
        {"printer", [](TFileXLS& x) { x.SetPrinter("Testa", "", 0.5, 1, 2, 3, true, false); },
         {{0x14, Concat({{5}, Str("Testa")})},
          {0x15, {}},
          {0x26, Dbl(0.5)},
          {0x27, Dbl(1)},
          {0x28, Dbl(2)},
          {0x29, Dbl(3)},
          {0x2A, {1, 0}},
          {0x2B, {0, 0}}}},
    };
    // SCOPED_TRACE adds the case name to any failure, and each case writes a fresh file through
    // Body.
    for (const CellCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Body(c.write), c.expected);
    }
}

// Say picks the record from the value's kind. The date goes out as the integer serial 36526, whose
// low byte 0xAE sits at offset 7 after the seven header bytes. The empty value keeps its
// attributes: font 1 with format 2 gives 0x42. The callback is evaluated, and 2.5 is written as a
// double.
TEST_F(FileXlsTest, SayWritesByKind) {
    Date d = Date::FromYmd(2000, 1, 1);
    std::vector<Rec> r = Body([&](TFileXLS& x) {
        x.Say(1, 1, Value(42));
        x.Say(1, 2, Value("a"));
        x.Say(1, 3, Value(d));
        x.Say(1, 4, Value(true));
        x.Say(1, 5, Value(), false, false, 1, 2, false, 0x40, 3);
        x.Say(1, 6, TFileXLS::Callback([] { return Value(2.5); }));
    });
    std::vector<uint16_t> ids;
    for (const Rec& rec : r) ids.push_back(rec.id);
    EXPECT_EQ(ids, (std::vector<uint16_t>{0x02, 0x04, 0x02, 0x05, 0x01, 0x03}));
    EXPECT_EQ(r[2].data[7], 0xAE);
    EXPECT_EQ(r[4].data, (Bytes{0, 0, 4, 0, 0, 0x42, 0x43}));
    EXPECT_EQ(r[5].data, Concat({{0, 0, 5, 0, 0, 0, 0}, Dbl(2.5)}));
    EXPECT_TRUE(errors_.empty());
}

// The first record holds 2048 characters after row, column and the full length 2058 = 0x080A. The
// remaining 10 follow in a continuation record that has row 0xFFFF, column 0 and its own length.
TEST_F(FileXlsTest, LongNoteContinues) {
    std::string text(2048 + 10, 'n');
    std::vector<Rec> r = Body([&](TFileXLS& x) { x.Note(1, 2, text); });
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].data.size(), 6u + 2048);
    EXPECT_EQ(Bytes(r[0].data.begin(), r[0].data.begin() + 6), (Bytes{0, 0, 1, 0, 0x0A, 0x08}));
    EXPECT_EQ(r[1].data, Concat({{0xFF, 0xFF, 0, 0, 10, 0}, Bytes(10, 'n')}));
}

TEST_F(FileXlsTest, PutCoorsAndAttributesWriteRawBytes) {
    TFileXLS x(File("raw.xls"));
    // ftell gives the offset where the raw bytes will land, because PutCoors and PutAttributes
    // write no record header.
    long start = std::ftell(x.hFile);
    x.PutCoors(3, 4);
    x.PutAttributes(true, false, 1, 2, true, 0x40, 3, 0x05);
    x.End();
    Bytes all = ReadAll(File("raw.xls"));
    ASSERT_GE(all.size(), static_cast<size_t>(start) + 7);
    // Row 3 and column 4 become the zero-based 2 and 3. The second attribute byte is again font 1
    // with format 2, giving 0x42.
    EXPECT_EQ(Bytes(all.begin() + start, all.begin() + start + 7),
              (Bytes{2, 0, 3, 0, 0x85, 0x42, 0xC3}));
}

// The tokens are postfix. 0x1E carries a 16-bit integer, and 0x1F carries a double for negatives,
// fractions and values past 65535. Names starting with an underscore are sheet functions. Other
// names go to the resolver and are folded into constants, so NROW*TWICE(3) becomes 4 times 6.
TEST_F(FileXlsTest, FormulaTokens) {
    SetXlsNameResolver([](const std::string& name, const std::vector<Value>* args)
                           -> std::optional<Value> {
        if (name == "NROW" && !args) return Value(4);
        if (name == "TWICE" && args && args->size() == 1) return Value((*args)[0].Number() * 2);
        if (name == "LABS" && !args) return Value(true);
        return std::nullopt;
    });
    struct Case {
        const char* text;
        Bytes tokens;
    };
    // A negative literal is folded into one double constant rather than a unary minus on an
    // integer.
    const Bytes m5 = Concat({{0x1F}, Dbl(-5)});
    // "8-2-1" and "2^3^2" both apply the left operator first. A parenthesised group ends with
    // 0x15. In _CELL, the .T. and .F. flags change the row's high bits from 0xC0 to 0x40. NROW+1
    // is resolved to row 5, written as 4.
    const Case cases[] = {
        {"1+2*3", {0x1E, 1, 0, 0x1E, 2, 0, 0x1E, 3, 0, 0x05, 0x03}},
        {"(1+2)*3", {0x1E, 1, 0, 0x1E, 2, 0, 0x03, 0x15, 0x1E, 3, 0, 0x05}},
        {"8-2-1", {0x1E, 8, 0, 0x1E, 2, 0, 0x04, 0x1E, 1, 0, 0x04}},
        {"2*3^2", {0x1E, 2, 0, 0x1E, 3, 0, 0x1E, 2, 0, 0x07, 0x05}},
        {"2^3^2", {0x1E, 2, 0, 0x1E, 3, 0, 0x07, 0x1E, 2, 0, 0x07}},
        {"6/ 2", {0x1E, 6, 0, 0x1E, 2, 0, 0x06}},
        {"-5", m5},
        {"1.5", Concat({{0x1F}, Dbl(1.5)})},
        {"70000", Concat({{0x1F}, Dbl(70000)})},
        {"-_abs(3)", {0x1E, 3, 0, 0x41, 0x18, 0x13}},
        {"+_Pi()", {0x41, 0x13, 0x12}},
        {"_MOD(7,-5)", Concat({{0x1E, 7, 0}, m5, {0x41, 0x27}})},
        {"_ROUND(_SQRT(2),1)", {0x1E, 2, 0, 0x41, 0x14, 0x1E, 1, 0, 0x41, 0x1B}},
        {"_RANDOM()", {0x41, 0x3F}},
        {"_CELL(3,2)", {0x44, 0x02, 0xC0, 0x01}},
        {"_cell(3, 2, .T., .F.)", {0x44, 0x02, 0x40, 0x01}},
        {"_CELL(NROW+1,2,LABS,.T.)", {0x44, 0x04, 0x00, 0x01}},
        {"_SUM(1,1,3,2)", {0x25, 0x00, 0xC0, 0x02, 0xC0, 0x00, 0x01, 0x19, 0x10, 0x00}},
        {"_MULT(1,1,3,2,.T.,.T.)", {0x25, 0x00, 0x00, 0x02, 0xC0, 0x00, 0x01, 0x42, 0x01, 0xB7}},
        {"NROW*TWICE(3)", {0x1E, 4, 0, 0x1E, 6, 0, 0x05}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Tokenizing alone must succeed with the resolver in place, and it must raise no error.
        std::optional<Bytes> t = XlsFormulaTokens(c.text);
        ASSERT_TRUE(t.has_value());
        EXPECT_EQ(*t, c.tokens);
    }
    EXPECT_TRUE(errors_.empty());
}

// An unknown underscore function raises code 1. A bad token, an unbalanced parenthesis or a name
// the resolver rejects raises code 2. The operation is a newline followed by the token where
// parsing stopped.
TEST_F(FileXlsTest, FormulaErrorsReachTheHandlerAndWriteNothing) {
    struct Case {
        const char* text;
        int code;
        const char* operation;
    };
    const Case cases[] = {
        {"_FOO(1)", 1, "\nFunction: _FOO"},
        {"1+&", 2, "\n&"},
        {"(1+2", 2, "\n"},
        {"1)", 2, "\n)"},
        {"UNKNOWN+1", 2, "\nUNKNOWN"},
    };
    // When the handler answers End, the formula record is dropped, so Body returns nothing.
    answer_ = XlsErrorAnswer::End;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        errors_.clear();
        std::vector<Rec> r = Body([&](TFileXLS& x) { x.Formula(1, 1, 0, true, c.text); });
        EXPECT_TRUE(r.empty());
        ASSERT_EQ(errors_.size(), 1u);
        const XlsError& e = errors_[0];
        EXPECT_EQ(e.cSubsystem, "FileXLS");
        EXPECT_EQ(e.nSubCode, c.code);
        EXPECT_EQ(e.cOperation, c.operation);
        EXPECT_EQ(e.nSeverity, 2);
        EXPECT_FALSE(e.lCanDefault);
        EXPECT_FALSE(e.lCanRetry);
    }
}

TEST_F(FileXlsTest, ErrorObjects) {
    // Codes 0 and 4 produce no error object. Only codes 1 to 3 are checked to build one.
    EXPECT_FALSE(XlsGenError(0, "").has_value());
    EXPECT_FALSE(XlsGenError(4, "").has_value());
    std::optional<XlsError> e1 = XlsGenError(1, "\nFunction: _X");
    ASSERT_TRUE(e1);
    EXPECT_EQ(e1->cDescription, "Non defined XLS function");
    std::optional<XlsError> e2 = XlsGenError(2, "\n&");
    ASSERT_TRUE(e2);
    EXPECT_EQ(e2->cDescription, "Formula syntactic error");
    std::optional<XlsError> e3 = XlsGenError(3, "\nType: A");
    ASSERT_TRUE(e3);
    EXPECT_EQ(e3->cDescription, "Data type XLS no support");
    EXPECT_EQ(e3->nSeverity, 1);
    EXPECT_TRUE(e3->lCanDefault);
    EXPECT_EQ(e3->cOperation, "\nType: A");
    // Without a handler an error that can default goes on, the others end.
    SetXlsErrorHandler(nullptr);
    // With no handler, the answer comes from lCanDefault alone.
    EXPECT_EQ(XlsRaiseError(*e3), XlsErrorAnswer::Default);
    EXPECT_EQ(XlsRaiseError(*e1), XlsErrorAnswer::End);
}

// The file carries font 0 and the table's first three entries; later fonts fall to font 3.
TEST_F(FileXlsTest, FontsInTheFile) {
    // Builds a file with whatever fonts are registered at the time and keeps only its font
    // records.
    auto fontRecords = [this](const std::string& name) {
        TFileXLS x(File(name));
        x.End();
        std::vector<Rec> fonts;
        for (const Rec& r : Parse(ReadAll(File(name))))
            if (r.id == 0x31) fonts.push_back(r);
        return fonts;
    };
    const Rec arial = {0x31, Concat({{0xC8, 0, 0, 0, 5}, Str("Arial")})};

    // XLSFONT numbers fonts from 1, so the first registration lands in file slot 1. Height 12
    // gives 0xF0 = 240.
    EXPECT_EQ(XLSFONT("Times New Roman", 12, true, false, true, false), 1);
    std::vector<Rec> one = fontRecords("one.xls");
    ASSERT_EQ(one.size(), 4u);
    EXPECT_EQ(one[0], arial);
    EXPECT_EQ(one[1], (Rec{0x31, Concat({{0xF0, 0, 0x05, 0, 15}, Str("Times New Roman")})}));
    EXPECT_EQ(one[2], arial);
    EXPECT_EQ(one[3], arial);

    // XLSFONT with no arguments takes slot 2, which is written as plain Arial 10 like the default.
    EXPECT_EQ(XLSFONT(), 2);
    EXPECT_EQ(XLSFONT("Arial", 10, false, true, false, true), 3);
    EXPECT_EQ(XLSFONT("Courier New", 8.5), 4);
    EXPECT_EQ(XLSFONT("Times New Roman", 12, true, false, true, false), 1);
    // Identical arguments give back the existing index, but the face name is compared with case,
    // so this registers a fifth font. That font is not written, and only slots 1 to 3 reach the
    // file.
    EXPECT_EQ(XLSFONT("times new roman", 12, true, false, true, false), 5);  // exact face
    std::vector<Rec> four = fontRecords("four.xls");
    ASSERT_EQ(four.size(), 4u);
    EXPECT_EQ(four[1], one[1]);
    EXPECT_EQ(four[2], arial);
    EXPECT_EQ(four[3], (Rec{0x31, Concat({{0xC8, 0, 0x0A, 0, 5}, Str("Arial")})}));
}

// A second file in the same run: same indices, same records, plus formats added meanwhile.
TEST_F(FileXlsTest, FormatsKeepTheirIndexFromFileToFile) {
    // Builds a file and keeps only its FORMAT records. Index 0 is always General.
    auto formatRecords = [this](const std::string& name) {
        TFileXLS x(File(name));
        x.End();
        std::vector<Rec> out;
        for (const Rec& r : Parse(ReadAll(File(name))))
            if (r.id == 0x1E) out.push_back(r);
        return out;
    };
    // Formats are numbered from 1 after General, and registering the same text again returns its
    // first index.
    EXPECT_EQ(XLSFORMAT("#,##0"), 1);
    EXPECT_EQ(XLSFORMAT("#,##0.00"), 2);
    EXPECT_EQ(XLSFORMAT("#,##0"), 1);
    std::vector<Rec> first = formatRecords("a.xls");
    ASSERT_EQ(first.size(), 3u);
    EXPECT_EQ(first[1], (Rec{0x1E, Concat({{5}, Str("#,##0")})}));
    EXPECT_EQ(first[2], (Rec{0x1E, Concat({{8}, Str("#,##0.00")})}));
    // With no argument, XLSFORMAT registers "0".
    EXPECT_EQ(XLSFORMAT(), 3);  // "0"
    EXPECT_EQ(XLSFORMAT("#,##0.00"), 2);
    std::vector<Rec> second = formatRecords("b.xls");
    ASSERT_EQ(second.size(), 4u);
    // Because the table is global, the second file repeats the first file's records in order and
    // appends the format registered in between.
    EXPECT_EQ(std::vector<Rec>(second.begin(), second.begin() + 3), first);
    EXPECT_EQ(second[3], (Rec{0x1E, Concat({{1}, Str("0")})}));
}

TEST_F(FileXlsTest, PageBreaks) {
    TFileXLS x(File());
    // The first overload adds horizontal breaks. Breaks are kept sorted, and a repeated row is
    // dropped.
    x.AddBreak({40, 20, 40});
    x.AddBreak("HORIZONTAL", {30, 20});
    x.AddBreak("VERTICAL", {5});
    // A direction other than HORIZONTAL or VERTICAL adds nothing.
    x.AddBreak("DIAGONAL", {7});
    EXPECT_EQ(x.aHBreaks, (std::vector<int>{20, 30, 40}));
    EXPECT_EQ(x.aVBreaks, (std::vector<int>{5}));
    x.End();
    std::vector<Rec> r = Parse(ReadAll(File()));
    ASSERT_GE(r.size(), 4u);
    // A break record holds a count and then zero-based rows, so break 20 is written as 19.
    EXPECT_EQ(r[r.size() - 4], (Rec{0x1B, {3, 0, 19, 0, 29, 0, 39, 0}}));
    EXPECT_EQ(r[r.size() - 3], (Rec{0x1A, {1, 0, 4, 0}}));
}

TEST_F(FileXlsTest, EndOpensTheFileWhenAsked) {
    struct Call {
        std::string verb, file;
        void* wnd;
        int show;
    };
    std::vector<Call> calls;
    // The stub records each call and returns 42, so the test can see that End hands back the
    // opener's result.
    SetXlsShellOpen([&](const std::string& v, const std::string& f, void* w, int s) {
        calls.push_back({v, f, w, s});
        return 42L;
    });
    int owner = 0;
    // The fifth constructor argument asks End to open the file. With it false, no call is made.
    TFileXLS quiet(File("q.xls"), true, 0, false, false);
    EXPECT_EQ(quiet.End(), 0);
    EXPECT_TRUE(calls.empty());

    TFileXLS open(File("o.xls"), true, 0, false, true, &owner);
    EXPECT_EQ(open.End(), 42);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].verb, "Open");
    EXPECT_EQ(calls[0].file, File("o.xls"));
    EXPECT_EQ(calls[0].wnd, &owner);
    EXPECT_EQ(calls[0].show, 2);

    EXPECT_FALSE(open.lFailed);

    // A name that cannot be created: nothing is written, no complaint to the handler, the
    // failure is kept and nothing is opened.
    std::string bad = (dir_ / "missing" / "x.xls").string();
    // A path under a folder that does not exist cannot be created. hFile stays null, and later
    // writes and End do nothing but return 0.
    TFileXLS fail(bad, true, 0, false, true);
    EXPECT_EQ(fail.hFile, nullptr);
    EXPECT_TRUE(fail.lFailed);
    fail.Number(1, 1, 1);
    fail.Note(1, 1, "n");
    EXPECT_EQ(fail.End(), 0);
    EXPECT_EQ(calls.size(), 1u);
    EXPECT_TRUE(fail.lFailed);
    // No handler call and no leftover file: the failure shows only in lFailed.
    EXPECT_FALSE(fs::exists(bad));
    EXPECT_TRUE(errors_.empty());
}

// An existing file keeps its bytes until the new one is complete; a new file that cannot be
// put in place, or a writer dropped without End, leaves it as it was and no stray file.
TEST_F(FileXlsTest, ExistingFileIsReplacedOnlyWhenComplete) {
    // Seeds an old file to prove the writer does not touch the target before End.
    std::ofstream(File("r.xls"), std::ios::binary) << "old";
    {
        TFileXLS x(File("r.xls"));
        x.Number(1, 1, 7);
        // The new content goes elsewhere until End, so the old bytes are still readable here.
        EXPECT_EQ(ReadAll(File("r.xls")), Str("old"));
        x.End();
        EXPECT_FALSE(x.lFailed);
    }
    std::vector<Rec> r = Parse(ReadAll(File("r.xls")));
    ASSERT_FALSE(r.empty());
    EXPECT_EQ(r.front().id, 0x0009);
    EXPECT_EQ(r.back().id, 0x000A);

    // A writer destroyed without End leaves the old file's bytes unchanged.
    std::ofstream(File("d.xls"), std::ios::binary) << "old";
    { TFileXLS dropped(File("d.xls")); }
    EXPECT_EQ(ReadAll(File("d.xls")), Str("old"));

    // A folder in the way: the rename fails, End reports it.
    fs::create_directories(dir_ / "busy.xls" / "inside");
    // A directory with content at the target name blocks the final rename. End then reports
    // lFailed, returns 0 and does not call the opener.
    TFileXLS blocked(File("busy.xls"), true, 0, false, true);
    EXPECT_EQ(blocked.End(), 0);
    EXPECT_TRUE(blocked.lFailed);
    EXPECT_TRUE(fs::is_directory(dir_ / "busy.xls"));

    // Only the three target names remain, so no intermediate file survives success, failure or a
    // dropped writer.
    std::vector<std::string> left;
    for (auto& e : fs::directory_iterator(dir_)) left.push_back(e.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"busy.xls", "d.xls", "r.xls"}));
}

// A sheet holds 16,384 rows: cells and notes past the last row are not written, and the
// writer keeps the last row asked so that its caller can say the file is incomplete.
TEST_F(FileXlsTest, RowsPastTheSheetAreCountedNotWritten) {
    // Rows are 1-based here, so the largest row, 16384, maps to zero-based 16383, written as FF
    // 3F.
    EXPECT_EQ(TFileXLS::MaxRow(), 16384);
    TFileXLS x(File());
    x.Number(TFileXLS::MaxRow(), 1, 1);
    // Neither SetRow past the sheet nor row 0 counts toward nRowPast. Only cell and note writes
    // do.
    x.SetRow(16385);
    x.Blank(0, 1);
    EXPECT_EQ(x.nRowPast, 0);
    // nRowPast keeps the largest row asked, so the later 17000 and 16385 leave it at 20000.
    x.String(20000, 1, "x");
    x.Note(17000, 1, "n");
    x.Number(16385, 2, 5);
    EXPECT_EQ(x.nRowPast, 20000);
    x.End();
    std::vector<uint16_t> cells;
    for (const Rec& r : Parse(ReadAll(File())))
        if (r.id <= 0x08 || r.id == 0x1C) cells.push_back(r.id);
    EXPECT_EQ(cells, std::vector<uint16_t>{0x02});
    EXPECT_FALSE(x.lFailed);
    // New starts a fresh file and resets the count.
    x.New(File("again.xls"));
    EXPECT_EQ(x.nRowPast, 0);
    x.End();
}

// With no name, New makes a file name of digits followed by .xls in the current directory.
// Changing into the scratch folder keeps that file inside it.
TEST_F(FileXlsTest, DefaultNameIsTheTickCount) {
    fs::path old = fs::current_path();
    fs::current_path(dir_);
    TFileXLS x;
    x.New();
    x.End();
    fs::current_path(old);
    ASSERT_GT(x.cName.size(), 4u);
    EXPECT_EQ(x.cName.substr(x.cName.size() - 4), ".xls");
    // The first non-digit must be the dot of ".xls", so the stem is digits only.
    EXPECT_EQ(x.cName.find_first_not_of("0123456789"), x.cName.size() - 4);
    EXPECT_TRUE(fs::exists(dir_ / x.cName));
}

// True only for whole numbers from 0 to 65535, the range that the two-byte integer record holds.
TEST(FileXlsFunctions, LInteger) {
    EXPECT_TRUE(LINTEGER(0));
    EXPECT_TRUE(LINTEGER(65535));
    EXPECT_FALSE(LINTEGER(65536));
    EXPECT_FALSE(LINTEGER(-1));
    EXPECT_FALSE(LINTEGER(0.5));
}

#ifndef _WIN32
// An independent reader: Debian's python3-xlrd opens the file and reports what it finds.
const char* Python() { return fs::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3"; }

// The import command's exit status alone decides whether the xlrd tests run; its output is
// discarded.
bool HaveXlrd() {
    std::string cmd = std::string(Python()) + " -c \"import xlrd\" >/dev/null 2>&1";
    return std::system(cmd.c_str()) == 0;
}

// xlrd reports rows and columns from 0, so each cell's coordinates are one less than the ones
// written. Heights are 20 times the point size: 12 gives 240. The last argument shows up as the
// horizontal alignment. Border bits 0x20, 0x40 and 0x78 map to top, bottom, and top, bottom and
// left. The break at row 7 is read back as 6.
TEST_F(FileXlsTest, XlrdReadsWhatWasWritten) {
    if (!HaveXlrd()) GTEST_SKIP() << "python3-xlrd is not installed";
    int bold = XLSFONT("Arial", 12, true);
    int italic = XLSFONT("Times New Roman", 10, false, true);
    int thousands = XLSFORMAT("#,##0");
    int cents = XLSFORMAT("#,##0.00");
    int date = XLSFORMAT("dd/mm/yyyy");
    {
        TFileXLS x(File("r.xls"));
        x.SetCol(1, 1, 20);
        x.SetCol(2, 3, 8.5);
        x.String(1, 1, "ARCHIVIO PRODUTTORI", false, false, bold, 0, false, 0, 2);
        x.String(3, 1, "Nome", false, false, italic, 0, false, 0x60, 1);
        x.Number(4, 2, 1234, false, false, 0, thousands, false, 0x20, 3);
        x.Number(4, 3, 1234.5, false, false, 0, cents, false, 0x78, 3);
        x.DateCell(5, 1, Date::FromYmd(2024, 11, 3), false, false, 0, date);
        x.Boolean(5, 2, true);
        x.Error(5, 3, 0x07);
        x.Blank(6, 1, false, false, 0, 0, false, 0x40, 0);
        x.Formula(6, 2, 3, true, "1+2");
        x.String(7, 1, "Citt\xE0");
        x.AddBreak({7});
        x.SetDisplay();
        x.End();
    }
    // For each non-empty cell the script prints its kind, value, font, format text, alignment and
    // three border flags. It converts dates to text with the workbook's date mode so they compare
    // as strings.
    const std::string script = R"PY(
import sys, xlrd
b = xlrd.open_workbook(sys.argv[1], formatting_info=True)
s = b.sheet_by_index(0)
print("biff", b.biff_version, b.encoding)
print("size", s.nrows, s.ncols)
for r in range(s.nrows):
    for c in range(s.ncols):
        cell = s.cell(r, c)
        if cell.ctype == xlrd.XL_CELL_EMPTY:
            continue
        xf = b.xf_list[cell.xf_index]
        f = b.font_list[xf.font_index]
        fmt = b.format_map[xf.format_key].format_str
        v = cell.value
        if cell.ctype == xlrd.XL_CELL_DATE:
            v = "%04d-%02d-%02d" % xlrd.xldate_as_tuple(v, b.datemode)[:3]
        print("cell", r, c, cell.ctype, ascii(v), f.name, f.height, f.bold, f.italic, repr(fmt),
              xf.alignment.hor_align, xf.border.top_line_style > 0, xf.border.bottom_line_style > 0,
              xf.border.left_line_style > 0)
for c in range(3):
    ci = s.colinfo_map.get(c)
    print("width", c, ci.width if ci else None)
print("hbreaks", [x[0] for x in s.horizontal_page_breaks])
)PY";
    // All output, errors included, goes to a file so a failing run shows xlrd's message in the
    // assertion.
    std::ofstream(File("read.py")) << script;
    std::string cmd = std::string(Python()) + " " + File("read.py") + " " + File("r.xls") + " > " +
                      File("out.txt") + " 2>&1";
    int rc = std::system(cmd.c_str());
    std::ifstream in(File("out.txt"));
    std::stringstream out;
    out << in.rdbuf();
    ASSERT_EQ(rc, 0) << out.str();
    const std::string expected =
        "biff 20 cp1252\n"
        "size 7 3\n"
        "cell 0 0 1 'ARCHIVIO PRODUTTORI' Arial 240 1 0 'General' 2 False False False\n"
        "cell 2 0 1 'Nome' Times New Roman 200 0 1 'General' 1 True True False\n"
        "cell 3 1 2 1234.0 Arial 200 0 0 '#,##0' 3 True False False\n"
        "cell 3 2 2 1234.5 Arial 200 0 0 '#,##0.00' 3 True True True\n"
        "cell 4 0 3 '2024-11-03' Arial 200 0 0 'dd/mm/yyyy' 0 False False False\n"
        "cell 4 1 4 1 Arial 200 0 0 'General' 0 False False False\n"
        "cell 4 2 5 7 Arial 200 0 0 'General' 0 False False False\n"
        "cell 5 0 6 '' Arial 200 0 0 'General' 0 False True False\n"
        "cell 5 1 2 3.0 Arial 200 0 0 'General' 0 False False False\n"
        "cell 6 0 1 'Citt\\xe0' Arial 200 0 0 'General' 0 False False False\n"
        "width 0 5304\n"
        "width 1 2360\n"
        "width 2 2360\n"
        "hbreaks [6]\n";
    EXPECT_EQ(out.str(), expected);
}

// xlrd refuses a BIFF2 file with a cell past row 16,384: a sheet filled to the last row,
// with one more row asked, still opens and holds every row it can.
TEST_F(FileXlsTest, XlrdOpensASheetFilledToItsLastRow) {
    // Writes one row past the sheet. That row is only counted, and xlrd still opens the file and
    // finds 16384 rows, the last holding 16384.
    if (!HaveXlrd()) GTEST_SKIP() << "python3-xlrd is not installed";
    {
        TFileXLS x(File("full.xls"));
        for (int r = 1; r <= TFileXLS::MaxRow() + 1; ++r) x.Number(r, 1, r);
        EXPECT_EQ(x.nRowPast, TFileXLS::MaxRow() + 1);
        x.End();
    }
    std::string cmd = std::string(Python()) +
                      " -c \"import sys, xlrd; s = xlrd.open_workbook(sys.argv[1]).sheet_by_index(0);"
                      " print(s.nrows, s.cell_value(s.nrows - 1, 0))\" " +
                      File("full.xls") + " > " + File("full.txt") + " 2>&1";
    int rc = std::system(cmd.c_str());
    std::ifstream in(File("full.txt"));
    std::stringstream out;
    out << in.rdbuf();
    ASSERT_EQ(rc, 0) << out.str();
    EXPECT_EQ(out.str(), "16384 16384.0\n");
}
#endif

}  // namespace
}  // namespace bruvano
