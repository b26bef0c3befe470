/*
 * Writes a single-worksheet spreadsheet file as a stream of records, each a 16-bit id, a 16-bit
 * data length and the data. New opens a temporary file beside the target and writes the header,
 * including fonts and number formats taken from program-wide tables that XLSFONT and XLSFORMAT
 * fill. Cell, display, printer, row and column calls then append records. End adds page breaks,
 * protection and a closing record, then renames the temporary file over the target. Write failures
 * are collected in lFailed instead of stopping the writer, and a replaceable handler answers
 * format errors.
 */
#include "reporting/filexls.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>

#include "reporting/xlsbytes.h"

#include "table/strings.h"

namespace bruvano {

using namespace xlsbytes;

// ---- Errors -------------------------------------------------------------------------------

namespace {

// Each of these four is a function-local static shared by the whole program, so the handlers and
// tables outlive any writer and every writer sees the same fonts and formats.
XlsErrorHandler& Handler() {
    static XlsErrorHandler h;
    return h;
}

XlsShellOpen& ShellOpen() {
    static XlsShellOpen h;
    return h;
}

std::vector<XlsFont>& Fonts() {
    static std::vector<XlsFont> t;
    return t;
}

std::vector<std::string>& Formats() {
    static std::vector<std::string> t;
    return t;
}

}  // namespace

// Installs the new handler and returns the one it replaced, so a caller can put it back;
// installing an empty handler restores the default answers.
XlsErrorHandler SetXlsErrorHandler(XlsErrorHandler handler) {
    std::swap(Handler(), handler);
    return handler;
}

// Without a handler, an error that allows a default gets Default and any other gets End.
XlsErrorAnswer XlsRaiseError(const XlsError& error) {
    if (Handler()) return Handler()(error);
    return error.lCanDefault ? XlsErrorAnswer::Default : XlsErrorAnswer::End;
}

// Only codes 1 to 3 exist, and any other code yields no error. Code 3 alone may take a default and
// has severity 1, the others 2; the sub-code repeats the code.
std::optional<XlsError> XlsGenError(int nCode, const std::string& cOperation) {
    static const char* const kDescription[] = {"Non defined XLS function",
                                               "Formula syntactic error",
                                               "Data type XLS no support"};
    if (nCode < 1 || nCode > 3) return std::nullopt;
    XlsError e;
    e.nGenCode = nCode;
    e.nSubCode = nCode;
    e.cDescription = kDescription[nCode - 1];
    e.cOperation = cOperation;
    e.lCanDefault = nCode == 3;
    e.nSeverity = nCode == 3 ? 1 : 2;
    return e;
}

// Works like SetXlsErrorHandler; End calls this handler only when one is set.
XlsShellOpen SetXlsShellOpen(XlsShellOpen open) {
    std::swap(ShellOpen(), open);
    return open;
}

// ---- Program-wide tables ---------------------------------------------------------------------

int XLSFONT(const std::string& cFace, double nSize, bool lBold, bool lItalic, bool lUnderline,
            bool lStrikeOut) {
    // The size is stored times 20 and rounded, so 10 gives 200 and 10.5 gives 210. A font equal to
    // one already in the table returns that font's number, so numbers are 1-based positions and
    // stay stable until XLSCLSFONT.
    XlsFont f{static_cast<int>(std::lround(nSize * 20)), lBold, lItalic, lUnderline, lStrikeOut,
              cFace};
    auto& t = Fonts();
    auto it = std::find(t.begin(), t.end(), f);
    if (it == t.end()) it = t.insert(t.end(), f);
    return static_cast<int>(it - t.begin()) + 1;
}

// Format strings use the same deduplication and 1-based numbering. New writes them after the
// built-in "General", so number n is the n-th format after it.
int XLSFORMAT(const std::string& cFormat) {
    auto& t = Formats();
    auto it = std::find(t.begin(), t.end(), cFormat);
    if (it == t.end()) it = t.insert(t.end(), cFormat);
    return static_cast<int>(it - t.begin()) + 1;
}

// Clearing restarts the numbering at 1, and files started afterwards carry only what was added
// since.
void XLSCLSFONT() { Fonts().clear(); }
void XLSCLSFORMAT() { Formats().clear(); }
const std::vector<XlsFont>& XlsFontTable() { return Fonts(); }
const std::vector<std::string>& XlsFormatTable() { return Formats(); }

// True only for whole numbers from 0 to 65535, which are written as 16-bit integers: 7 qualifies,
// while 7.5, -1 and 70000 do not.
bool LINTEGER(double n) { return n >= 0 && n <= 65535 && std::floor(n) == n; }

int TFileXLS::MaxRow() { return kMaxRow; }

// ---- Helpers -------------------------------------------------------------------------------

namespace {

// Rounds, then clamps to 0..65535: -3 gives 0 and 70000.4 gives 65535.
long Clamp16(double v) { return static_cast<long>(std::clamp(std::lround(v), 0L, 65535L)); }

// Serial number of the 1900 date system (1 January 2000 is 36526).
long DateSerial(Date d) { return d.Julian() - Date::FromYmd(1900, 1, 1).Julian() + 2; }

#ifdef _WIN32
// Names are Windows-1252; the wide name keeps them whatever the system code page is.
std::FILE* OpenForWrite(const std::string& name) { return _wfopen(Widen(name).c_str(), L"wb"); }
std::filesystem::path FsPath(const std::string& name) { return std::filesystem::path(Widen(name)); }
#else
// Elsewhere the name's bytes are passed on unchanged.
std::FILE* OpenForWrite(const std::string& name) { return std::fopen(name.c_str(), "wb"); }
std::filesystem::path FsPath(const std::string& name) { return std::filesystem::path(name); }
#endif

// The file is written under this name beside the real one and renamed over it when
// complete, so that a failed or dropped writer leaves an existing file as it was.
std::string TempName(const std::string& name) { return name + ".tmp"; }

}  // namespace

// ---- The writer ------------------------------------------------------------------------------------

TFileXLS::TFileXLS(const std::string& cName, bool lAutoCalc, int nIterations, bool lProtect,
                   bool lAutoexec, void* oWnd) {
    // Construction only runs New; nothing appears under the target name until End succeeds.
    New(cName, lAutoCalc, nIterations, lProtect, lAutoexec, oWnd);
}

TFileXLS::~TFileXLS() {
    // A writer dropped without End leaves no unfinished file and no leaked handle.
    Discard();
}

// Closes and deletes the temporary file only; the file named cName is never touched here.
void TFileXLS::Discard() {
    if (!hFile) return;  // the unfinished file is no longer this writer's
    std::fclose(hFile);
    hFile = nullptr;
    std::error_code ec;
    std::filesystem::remove(FsPath(TempName(cName)), ec);
}

// A short write marks lFailed. With no open file the bytes are dropped, and lFailed was already
// set when the open failed.
void TFileXLS::Put(const std::vector<uint8_t>& bytes) {
    if (hFile && !bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), hFile) != bytes.size())
        lFailed = true;
}

// Every record is the id and the data length, both as 16-bit words, followed by the data.
void TFileXLS::Record(uint16_t nId, const std::vector<uint8_t>& data) {
    std::vector<uint8_t> b;
    b.reserve(4 + data.size());
    U16(b, nId);
    U16(b, static_cast<long>(data.size()));
    b.insert(b.end(), data.begin(), data.end());
    Put(b);
}

TFileXLS& TFileXLS::New(const std::string& cName_, bool lAutoCalc, int nIterations,
                        bool lProtect_, bool lAutoexec_, void* oWnd_) {
    // Discarding first means calling New again on a live writer deletes its unfinished temporary
    // file before starting over; the breaks and nRowPast reset as well.
    Discard();
    cName = cName_;
    if (cName.empty()) {
        // With no name, one is made from the steady clock's milliseconds cut to 32 bits, such as
        // "123456.xls", relative to the current directory.
        auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now().time_since_epoch());
        cName = std::to_string(static_cast<uint32_t>(ms.count())) + ".xls";
    }
    lProtect = lProtect_;
    lAutoexec = lAutoexec_;
    oWnd = oWnd_;
    aHBreaks.clear();
    aVBreaks.clear();
    nRowPast = 0;
    hFile = OpenForWrite(TempName(cName));
    // A file that failed to open is a failure from the start; the header below is still built but
    // not written.
    lFailed = hFile == nullptr;

    // Helper for records whose data is a single 16-bit word.
    auto word = [this](uint16_t id, long v) {
        std::vector<uint8_t> b;
        U16(b, v);
        Record(id, b);
    };
    Record(0x0009, {0x05, 0x00, 0x10, 0x00});  // BOF: version 5, worksheet
    word(0x0042, 1252);                               // CODEPAGE: the texts are Windows-1252
    word(0x000D, lAutoCalc ? 1 : 0);                  // CALCMODE
    word(0x000C, nIterations != 0 ? nIterations : 1);  // CALCCOUNT
    word(0x000F, 1);                                  // REFMODE: A1
    word(0x0011, nIterations != 0 ? 1 : 0);           // ITERATION
    std::vector<uint8_t> delta;
    F64(delta, 0.001);
    Record(0x0010, delta);        // DELTA
    word(0x000E, 1);              // PRECISION
    word(0x0022, 0);              // 1904: the 1900 date system
    word(0x0025, 0x80FF);         // DEFAULTROWHEIGHT

    // The first font record is the default face with no style bits. Three more follow: the first
    // three program fonts, or the default again where the table is shorter. Fonts past the third
    // never reach the file, and CellHead clamps font numbers to 0..3.
    const XlsFont arial;
    // Style flags share one byte (bold 1, italic 2, underline 4, strike-out 8) followed by a zero
    // byte; the default font writes a zero word there instead.
    auto font = [this](const XlsFont& f, bool first) {
        std::vector<uint8_t> b;
        U16(b, f.nHeight);
        if (first) {
            U16(b, 0);
        } else {
            U8(b, (f.lBold ? 0x01 : 0) | (f.lItalic ? 0x02 : 0) | (f.lUnderline ? 0x04 : 0) |
                      (f.lStrikeOut ? 0x08 : 0));
            U8(b, 0);
        }
        Text8(b, f.cFace);
        Record(0x0031, b);
    };
    font(arial, true);
    for (size_t i = 0; i < 3; ++i) {
        if (i < Fonts().size())
            font(Fonts()[i], false);
        else
            font(arial, true);
    }
    word(0x0040, 0);  // BACKUP
    word(0x001F, 1);  // FORMATCOUNT: "General" only is built in
    std::vector<uint8_t> general;
    Text8(general, "General");
    Record(0x001E, general);
    // Program formats follow "General" in table order, so format number n lands at position n.
    for (const std::string& f : Formats()) {
        std::vector<uint8_t> b;
        Text8(b, f);
        Record(0x001E, b);
    }
    return *this;
}

// Breaks are written 0-based, so row break 10 is stored as 9. The temporary file becomes cName
// only if every write, the close and the rename succeeded; otherwise it is deleted and 0 returned.
// With lAutoexec the shell handler opens the finished file and its result is returned, or 0 when
// no handler is set.
long TFileXLS::End() {
    auto breaks = [this](uint16_t id, const std::vector<int>& list) {
        std::vector<uint8_t> b;
        U16(b, static_cast<long>(list.size()));
        for (int n : list) U16(b, n - 1);
        Record(id, b);
    };
    // Break records are always written; an empty list is written as a count of 0.
    breaks(0x001B, aHBreaks);
    breaks(0x001A, aVBreaks);
    std::vector<uint8_t> protect;
    U16(protect, lProtect ? 1 : 0);
    Record(0x0012, protect);
    Record(0x000A, {});
    // A failed close counts as a failure, because buffered bytes may not have reached the disk.
    if (hFile && std::fclose(hFile) != 0) lFailed = true;
    hFile = nullptr;
    if (!lFailed) {
        // Replaces an existing file (MoveFileEx with replace on Windows).
        std::error_code ec;
        std::filesystem::rename(FsPath(TempName(cName)), FsPath(cName), ec);
        lFailed = static_cast<bool>(ec);
    }
    if (lFailed) {
        std::error_code ec;
        std::filesystem::remove(FsPath(TempName(cName)), ec);
        return 0;  // nothing to open
    }
    if (!lAutoexec) return 0;
    return ShellOpen() ? ShellOpen()("Open", cName, oWnd, 2) : 0;
}

// Window position and size are the given cells times 20, with width and height counting both ends:
// columns 1 to 10 give a width of 200.
void TFileXLS::SetDisplay(int nTop, int nLeft, int nBottom, int nRight, bool lHidden,
                          bool lFormulas, bool lGrid, bool lHeaders, bool lNoZero) {
    std::vector<uint8_t> w1;
    U16(w1, nLeft * 20);
    U16(w1, nTop * 20);
    U16(w1, (nRight - nLeft + 1) * 20);
    U16(w1, (nBottom - nTop + 1) * 20);
    U8(w1, lHidden ? 1 : 0);
    Record(0x003D, w1);

    std::vector<uint8_t> w2;
    U8(w2, lFormulas ? 1 : 0);
    U8(w2, lGrid ? 1 : 0);
    U8(w2, lHeaders ? 1 : 0);
    U8(w2, 0);  // no frozen panes
    // This byte is the reverse of lNoZero.
    U8(w2, lNoZero ? 0 : 1);
    U16(w2, 0);  // top row
    U16(w2, 0);  // left column
    U8(w2, 1);   // default grid-line colour
    U32(w2, 0);
    Record(0x003E, w2);
}

void TFileXLS::SetPrinter(const std::string& cHeader, const std::string& cFooter, double nLeft,
                          double nRight, double nTop, double nBottom, bool lPrintHeaders,
                          bool lPrintGrid) {
    // An empty header or footer still writes its record, with no data.
    for (auto [id, text] : {std::pair{0x0014, &cHeader}, std::pair{0x0015, &cFooter}}) {
        std::vector<uint8_t> b;
        if (!text->empty()) Text8(b, *text);
        Record(static_cast<uint16_t>(id), b);
    }
    // The four margins go to four consecutive ids, in the order left, right, top, bottom.
    uint16_t id = 0x0026;
    for (double m : {nLeft, nRight, nTop, nBottom}) {
        std::vector<uint8_t> b;
        F64(b, m);
        Record(id++, b);
    }
    std::vector<uint8_t> h, g;
    U16(h, lPrintHeaders ? 1 : 0);
    U16(g, lPrintGrid ? 1 : 0);
    Record(0x002A, h);
    Record(0x002B, g);
}

// Rows outside 1..kMaxRow are ignored. The height is written times 20 and clamped, so 12.5 gives
// 250.
void TFileXLS::SetRow(int nRow, double nHeight) {
    if (nRow < 1 || nRow > kMaxRow) return;
    std::vector<uint8_t> b;
    U16(b, nRow - 1);
    U16(b, 0);  // first column
    U16(b, 0);  // last column + 1
    U16(b, Clamp16(nHeight * 20));
    b.insert(b.end(), 8, 0);  // reserved, no default attributes, offset, attributes
    Record(0x0008, b);
}

// A last of 0 means one column. A hidden column is written with width 0; otherwise the width is
// written as (width + 0.72) times 256, so 10 gives 2744.
void TFileXLS::SetCol(int nFirst, int nLast, double nWidth, bool lHidden) {
    if (nLast == 0) nLast = nFirst;
    if (nFirst < 1 || nLast < nFirst || nLast > kMaxCol) return;
    std::vector<uint8_t> b;
    U8(b, nFirst - 1);
    U8(b, nLast - 1);
    U16(b, lHidden ? 0 : Clamp16((nWidth + 0.72) * 256));
    Record(0x0024, b);
}

// Writes the 0-based row and column and three attribute bytes, and returns false when the cell
// lies outside the sheet, so callers write no record. Font and format share one byte: font 2 with
// format 5 gives 0x85. Shading sets the top bit of the third byte, with border bits 0x78 and
// alignment bits 0x07 masked in.
bool TFileXLS::CellHead(std::vector<uint8_t>& b, int nRow, int nCol, bool lHidden, bool lLocked,
                        int nFont, int nFormat, bool lShaded, int nBorder, int nAlign) {
    // Out of the sheet: writing a wrapped row or column would put the cell elsewhere.
    if (nRow > kMaxRow) nRowPast = std::max(nRowPast, nRow);
    // nRowPast keeps the largest row that fell past the sheet; columns out of range leave no
    // trace.
    if (nRow < 1 || nRow > kMaxRow || nCol < 1 || nCol > kMaxCol) return false;
    U16(b, nRow - 1);
    U16(b, nCol - 1);
    nFont = std::clamp(nFont, 0, 3);  // a file carries four fonts
    // A format past the 6 bits would pick another format: such a cell shows "General".
    if (nFormat < 0 || nFormat > 63) nFormat = 0;
    U8(b, (lHidden ? 0x80 : 0) | (lLocked ? 0x40 : 0));
    U8(b, (nFont << 6) | nFormat);
    U8(b, (lShaded ? 0x80 : 0) | (nBorder & 0x78) | (nAlign & 0x07));
    return true;
}

// Only the 0-based row and column go out, with no record id or length before them.
void TFileXLS::PutCoors(int nRow, int nCol) {
    std::vector<uint8_t> b;
    U16(b, nRow - 1);
    U16(b, nCol - 1);
    Put(b);
}

// Builds the head for cell (1, 1), which always fits, then drops its four coordinate bytes,
// leaving the three attribute bytes; nLowBits fills the low six bits of the first of them.
void TFileXLS::PutAttributes(bool lHidden, bool lLocked, int nFont, int nFormat, bool lShaded,
                             int nBorder, int nAlign, int nLowBits) {
    std::vector<uint8_t> b;
    CellHead(b, 1, 1, lHidden, lLocked, nFont, nFormat, lShaded, nBorder, nAlign);
    b.erase(b.begin(), b.begin() + 4);
    b[0] = static_cast<uint8_t>(b[0] | (nLowBits & 0x3F));
    Put(b);
}

void TFileXLS::Blank(int nRow, int nCol, bool lHidden, bool lLocked, int nFont, int nFormat,
                     bool lShaded, int nBorder, int nAlign) {
    std::vector<uint8_t> b;
    if (!CellHead(b, nRow, nCol, lHidden, lLocked, nFont, nFormat, lShaded, nBorder, nAlign))
        return;
    Record(0x0001, b);
}

void TFileXLS::Number(int nRow, int nCol, double nValue, bool lHidden, bool lLocked, int nFont,
                      int nFormat, bool lShaded, int nBorder, int nAlign) {
    // A spreadsheet has no infinite or undefined numbers: they become the #NUM! error.
    if (!std::isfinite(nValue))
        return Error(nRow, nCol, 0x24, lHidden, lLocked, nFont, nFormat, lShaded, nBorder, nAlign);
    std::vector<uint8_t> b;
    if (!CellHead(b, nRow, nCol, lHidden, lLocked, nFont, nFormat, lShaded, nBorder, nAlign))
        return;
    // Whole numbers from 0 to 65535 take the short 16-bit form and anything else the 8-byte
    // double: 42 goes short, while 42.5 or -42 go long.
    if (LINTEGER(nValue)) {
        U16(b, static_cast<long>(nValue));
        Record(0x0002, b);
    } else {
        F64(b, nValue);
        Record(0x0003, b);
    }
}

void TFileXLS::String(int nRow, int nCol, const std::string& cText, bool lHidden, bool lLocked,
                      int nFont, int nFormat, bool lShaded, int nBorder, int nAlign) {
    std::vector<uint8_t> b;
    if (!CellHead(b, nRow, nCol, lHidden, lLocked, nFont, nFormat, lShaded, nBorder, nAlign))
        return;
    Text8(b, cText);
    Record(0x0004, b);
}

// An empty date writes a blank cell. Serials count 1900-01-01 as 2, so 1899-12-31 is 1 and any
// earlier date falls back to its formatted text.
void TFileXLS::DateCell(int nRow, int nCol, Date dDate, bool lHidden, bool lLocked, int nFont,
                     int nFormat, bool lShaded, int nBorder, int nAlign) {
    if (dDate.Empty())
        return Blank(nRow, nCol, lHidden, lLocked, nFont, nFormat, lShaded, nBorder, nAlign);
    long serial = DateSerial(dDate);
    if (serial < 1)  // before the spreadsheet's calendar: keep the date readable
        return String(nRow, nCol, dDate.Format(), lHidden, lLocked, nFont, nFormat, lShaded,
                      nBorder, nAlign);
    if (serial > 65535)  // past the 16-bit INTEGER: the same serial as a double
        return Number(nRow, nCol, static_cast<double>(serial), lHidden, lLocked, nFont, nFormat,
                      lShaded, nBorder, nAlign);
    std::vector<uint8_t> b;
    if (!CellHead(b, nRow, nCol, lHidden, lLocked, nFont, nFormat, lShaded, nBorder, nAlign))
        return;
    // Written in the same short form Number uses for whole numbers.
    U16(b, serial);
    Record(0x0002, b);
}

void TFileXLS::Boolean(int nRow, int nCol, bool lValue, bool lHidden, bool lLocked, int nFont,
                       int nFormat, bool lShaded, int nBorder, int nAlign) {
    std::vector<uint8_t> b;
    if (!CellHead(b, nRow, nCol, lHidden, lLocked, nFont, nFormat, lShaded, nBorder, nAlign))
        return;
    // Boolean and Error share a record id, and this second byte tells them apart: 0 here, 1 in
    // Error, where the first byte holds the error code.
    U8(b, lValue ? 1 : 0);
    U8(b, 0);
    Record(0x0005, b);
}

void TFileXLS::Error(int nRow, int nCol, int nError, bool lHidden, bool lLocked, int nFont,
                     int nFormat, bool lShaded, int nBorder, int nAlign) {
    std::vector<uint8_t> b;
    if (!CellHead(b, nRow, nCol, lHidden, lLocked, nFont, nFormat, lShaded, nBorder, nAlign))
        return;
    U8(b, nError);
    U8(b, 1);
    Record(0x0005, b);
}

void TFileXLS::Formula(int nRow, int nCol, double nValue, bool lRecalc,
                       const std::string& cFormula, bool lHidden, bool lLocked, int nFont,
                       int nFormat, bool lShaded, int nBorder, int nAlign) {
    // When no tokens come back nothing is written, not even a blank cell. Otherwise the stored
    // result is nValue, lRecalc sets the flag byte to 2, and the token length goes in a single
    // byte.
    std::optional<std::vector<uint8_t>> tokens = XlsFormulaTokens(cFormula);
    if (!tokens) return;
    std::vector<uint8_t> b;
    if (!CellHead(b, nRow, nCol, lHidden, lLocked, nFont, nFormat, lShaded, nBorder, nAlign))
        return;
    F64(b, nValue);
    U8(b, lRecalc ? 2 : 0);
    U8(b, static_cast<int>(tokens->size()));
    b.insert(b.end(), tokens->begin(), tokens->end());
    Record(0x0006, b);
}

// Dispatches on the value's kind; a nil value writes a blank cell.
void TFileXLS::Say(int nRow, int nCol, const Value& xValue, bool lHidden, bool lLocked,
                   int nFont, int nFormat, bool lShaded, int nBorder, int nAlign) {
    switch (xValue.type()) {
        case Value::Type::Number:
            return Number(nRow, nCol, xValue.Number(), lHidden, lLocked, nFont, nFormat, lShaded,
                          nBorder, nAlign);
        case Value::Type::Text:
            return String(nRow, nCol, xValue.Text(), lHidden, lLocked, nFont, nFormat, lShaded,
                          nBorder, nAlign);
        case Value::Type::Date:
            return DateCell(nRow, nCol, xValue.AsDate(), lHidden, lLocked, nFont, nFormat, lShaded,
                         nBorder, nAlign);
        case Value::Type::Logical:
            return Boolean(nRow, nCol, xValue.Logical(), lHidden, lLocked, nFont, nFormat,
                           lShaded, nBorder, nAlign);
        case Value::Type::Nil:
            return Blank(nRow, nCol, lHidden, lLocked, nFont, nFormat, lShaded, nBorder, nAlign);
    }
    // A kind the format cannot hold: a warning; whatever the answer, no record.
    XlsRaiseError(*XlsGenError(3, std::string("\nType: ") + xValue.TypeLetter()));
}

// A null callback is treated as nil, so it writes a blank cell.
void TFileXLS::Say(int nRow, int nCol, const Callback& bValue, bool lHidden, bool lLocked,
                   int nFont, int nFormat, bool lShaded, int nBorder, int nAlign) {
    Say(nRow, nCol, bValue ? bValue() : Value(), lHidden, lLocked, nFont, nFormat, lShaded,
        nBorder, nAlign);
}

// The address checks match CellHead's. A 5000-byte text goes out as records of 2048, 2048 and 904
// bytes, where the first carries the whole length 5000 and the rest their own. Text past 65535
// bytes is cut off, and an empty text still writes one record.
void TFileXLS::Note(int nRow, int nCol, const std::string& cText) {
    if (nRow > kMaxRow) nRowPast = std::max(nRowPast, nRow);
    if (nRow < 1 || nRow > kMaxRow || nCol < 1 || nCol > kMaxCol) return;
    // The total length is 16 bits; each record carries at most 2048 bytes, and the
    // continuation records carry row 0xFFFF.
    std::string text = cText.substr(0, 65535);
    size_t pos = 0;
    bool first = true;
    do {
        size_t n = std::min<size_t>(text.size() - pos, 2048);
        std::vector<uint8_t> b;
        U16(b, first ? nRow - 1 : 0xFFFF);
        U16(b, first ? nCol - 1 : 0);
        U16(b, static_cast<long>(first ? text.size() : n));
        b.insert(b.end(), text.begin() + static_cast<std::ptrdiff_t>(pos),
                 text.begin() + static_cast<std::ptrdiff_t>(pos + n));
        Record(0x001C, b);
        pos += n;
        first = false;
    } while (pos < text.size());
}

// Only the exact words "HORIZONTAL" and "VERTICAL" are accepted, and other kinds are ignored.
// Breaks outside 1 to the sheet's row or column limit and repeated breaks are dropped, and the
// list is kept sorted, so adding {5, 3, 5} to {4} gives {3, 4, 5}.
void TFileXLS::AddBreak(const std::string& cKind, const std::vector<int>& aList) {
    std::vector<int>* breaks = cKind == "HORIZONTAL" ? &aHBreaks
                               : cKind == "VERTICAL" ? &aVBreaks
                                                     : nullptr;
    if (!breaks) return;
    int limit = breaks == &aHBreaks ? kMaxRow : kMaxCol;
    for (int n : aList)
        if (n >= 1 && n <= limit && std::find(breaks->begin(), breaks->end(), n) == breaks->end())
            breaks->push_back(n);
    std::sort(breaks->begin(), breaks->end());
}

}  // namespace bruvano
