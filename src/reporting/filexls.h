#pragma once
// TFileXLS: writes one worksheet as a BIFF2 file (the Excel 2.x record stream), record by
// record, as its operations are called. Nothing is kept in memory but the page breaks.
//
// Rows and columns are counted from 1 in every operation and stored from 0. Cell attributes
// are always given in this order: hidden, locked, font index, format index, shaded,
// borders (0x08 left + 0x10 right + 0x20 top + 0x40 bottom), alignment (0 general,
// 1 left, 2 centre, 3 right, 4 fill).
//
// The font and format tables are program-wide and only grow during a run, so a font or a
// format keeps its index from one file to the next; a writer copies them into its file
// in New, so they must be registered before the writer is made.
//
// Errors (subsystem "FileXLS") are handed to a hookable handler (SetXlsErrorHandler),
// which answers retry, default or end; the shell installs the one that shows the error
// dialog. Opening the finished file goes through another hook (SetXlsShellOpen), which the
// Win32 layer fills with the shell's "Open" action.
#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "table/value.h"

namespace bruvano {

// ---- Errors --------------------------------------------------------------------------

// The error record of the run-time error handler, as the writer fills it.
struct XlsError {
    int nGenCode = 0;           // general code: the writer's code (1 to 3)
    int nOsCode = 0;            // operating-system code: always 0 here
    int nSeverity = 2;          // above 1 an error, 1 a warning
    std::string cSubsystem = "FileXLS";
    int nSubCode = 0;           // the writer's code
    std::string cDescription;
    std::string cFileName;      // empty: the writer names no file
    std::string cOperation;     // a line break and what went wrong ("\nType: A")
    bool lCanRetry = false;
    bool lCanDefault = false;
};

enum class XlsErrorAnswer { Retry, Default, End };

// The handler the writer calls. Default: go on when the error can default, else end.
// The writer treats every answer the error does not allow, and End, as "abandon the
// operation": nothing is written for it. The shell's handler never returns End: it ends
// the program.
using XlsErrorHandler = std::function<XlsErrorAnswer(const XlsError&)>;
XlsErrorHandler SetXlsErrorHandler(XlsErrorHandler handler);  // returns the previous one
XlsErrorAnswer XlsRaiseError(const XlsError& error);

// The error object for code 1 "Non defined XLS function", 2 "Formula syntactic error"
// (both errors that cannot default) or 3 "Data type XLS no support" (a warning that can
// default); none for any other code.
std::optional<XlsError> XlsGenError(int nCode, const std::string& cOperation);

// ---- Opening the finished file ---------------------------------------------------------

// Asked by End with verb "Open", the file name, the owner's native window handle (null:
// the hook uses the active window) and show mode 2 (minimized). Returns the shell's result,
// above 32 on success. Default: opens nothing and returns 0.
using XlsShellOpen = std::function<long(const std::string& cVerb, const std::string& cFile,
                                        void* hWnd, int nShow)>;
XlsShellOpen SetXlsShellOpen(XlsShellOpen open);  // returns the previous one

// ---- Program-wide tables -----------------------------------------------------------------

struct XlsFont {
    int nHeight = 200;  // twips
    bool lBold = false, lItalic = false, lUnderline = false, lStrikeOut = false;
    std::string cFace = "Arial";
    bool operator==(const XlsFont&) const = default;
};

// Position (from 1) of the equal font, appended when new. Height = size x 20 twips.
int XLSFONT(const std::string& cFace = "Arial", double nSize = 10, bool lBold = false,
            bool lItalic = false, bool lUnderline = false, bool lStrikeOut = false);
// Position (from 1) of the equal format text, appended when new. Format 0 is "General".
int XLSFORMAT(const std::string& cFormat = "0");
void XLSCLSFONT();
void XLSCLSFORMAT();
const std::vector<XlsFont>& XlsFontTable();
const std::vector<std::string>& XlsFormatTable();

// True for a whole number from 0 to 65535.
bool LINTEGER(double n);

// ---- Formula names -----------------------------------------------------------------------

// Names in a formula that do not begin with "_" are program expressions: variables found by
// name, or program functions called with their arguments (args is null for a variable).
// Names are in upper case. The resolver gives no value for a name it does not know.
// The spreadsheet functions (_CELL, _SUM, ... _ATAN) are known without it and give 1.
using XlsNameResolver =
    std::function<std::optional<Value>(const std::string& cName, const std::vector<Value>* args)>;
XlsNameResolver SetXlsNameResolver(XlsNameResolver resolver);  // returns the previous one

// The formula tokens of a text, or no value after an error has gone to the handler.
std::optional<std::vector<uint8_t>> XlsFormulaTokens(const std::string& cFormula);

// ---- The writer ----------------------------------------------------------------------------

class TFileXLS {
public:
    using Callback = std::function<Value()>;

    TFileXLS() = default;
    // Same as New.
    explicit TFileXLS(const std::string& cName, bool lAutoCalc = true, int nIterations = 0,
                      bool lProtect = false, bool lAutoexec = false, void* oWnd = nullptr);
    ~TFileXLS();
    TFileXLS(const TFileXLS&) = delete;
    TFileXLS& operator=(const TFileXLS&) = delete;

    // Creates the file and writes the opening records (with the code page, Windows-1252, of
    // the texts right after BOF, so readers decode accented letters). An empty name gives the tick count
    // followed by ".xls". The records go to cName + ".tmp" in the same folder, which End
    // renames over cName: an existing file is replaced only by a complete one. A file that
    // cannot be created writes nothing and sets lFailed.
    TFileXLS& New(const std::string& cName = "", bool lAutoCalc = true, int nIterations = 0,
                  bool lProtect = false, bool lAutoexec = false, void* oWnd = nullptr);
    // Closing records, closes the file and puts it in place; with lAutoexec opens it: the
    // shell's result, else 0. After a failure (lFailed) nothing is put in place or opened.
    long End();

    void SetDisplay(int nTop = 0, int nLeft = 0, int nBottom = 200, int nRight = 300,
                    bool lHidden = false, bool lFormulas = false, bool lGrid = true,
                    bool lHeaders = true, bool lNoZero = false);
    void SetPrinter(const std::string& cHeader = "", const std::string& cFooter = "",
                    double nLeft = 0, double nRight = 0, double nTop = 0, double nBottom = 0,
                    bool lPrintHeaders = false, bool lPrintGrid = false);
    void SetRow(int nRow, double nHeight = 12.75);
    void SetCol(int nFirst, int nLast = 0 /* 0: the first */, double nWidth = 10.71,
              bool lHidden = false);

    void Blank(int nRow, int nCol, bool lHidden = false, bool lLocked = false, int nFont = 0,
               int nFormat = 0, bool lShaded = false, int nBorder = 0, int nAlign = 0);
    void Number(int nRow, int nCol, double nValue, bool lHidden = false, bool lLocked = false,
                int nFont = 0, int nFormat = 0, bool lShaded = false, int nBorder = 0,
                int nAlign = 0);
    void String(int nRow, int nCol, const std::string& cText, bool lHidden = false,
                bool lLocked = false, int nFont = 0, int nFormat = 0, bool lShaded = false,
                int nBorder = 0, int nAlign = 0);
    // An empty date gives a blank cell; a date before 1900 its text; one past 4 June 2079
    // a NUMBER holding the serial.
    void DateCell(int nRow, int nCol, Date dDate, bool lHidden = false, bool lLocked = false,
               int nFont = 0, int nFormat = 0, bool lShaded = false, int nBorder = 0,
               int nAlign = 0);
    void Boolean(int nRow, int nCol, bool lValue, bool lHidden = false, bool lLocked = false,
                 int nFont = 0, int nFormat = 0, bool lShaded = false, int nBorder = 0,
                 int nAlign = 0);
    void Formula(int nRow, int nCol, double nValue, bool lRecalc, const std::string& cFormula,
                 bool lHidden = false, bool lLocked = false, int nFont = 0, int nFormat = 0,
                 bool lShaded = false, int nBorder = 0, int nAlign = 0);
    // By the value's kind: number, text, date, logical; no value gives a blank cell.
    void Say(int nRow, int nCol, const Value& xValue, bool lHidden = false, bool lLocked = false,
             int nFont = 0, int nFormat = 0, bool lShaded = false, int nBorder = 0,
             int nAlign = 0);
    // The callback's result, written as above.
    void Say(int nRow, int nCol, const Callback& bValue, bool lHidden = false,
             bool lLocked = false, int nFont = 0, int nFormat = 0, bool lShaded = false,
             int nBorder = 0, int nAlign = 0);
    // nError: 0x00 null, 0x07 div/0, 0x0F value, 0x17 ref, 0x1D name, 0x24 num, 0x2A n/a.
    void Error(int nRow, int nCol, int nError, bool lHidden = false, bool lLocked = false,
               int nFont = 0, int nFormat = 0, bool lShaded = false, int nBorder = 0,
               int nAlign = 0);
    // Notes longer than 2048 bytes go on in continuation records.
    void Note(int nRow, int nCol, const std::string& cText);

    // cKind "HORIZONTAL" (rows) or "VERTICAL" (columns): the numbers before which a page
    // break lies; any other kind does nothing.
    void AddBreak(const std::string& cKind, const std::vector<int>& aList);
    void AddBreak(const std::vector<int>& aList) { AddBreak("HORIZONTAL", aList); }

    void PutCoors(int nRow, int nCol);
    void PutAttributes(bool lHidden = false, bool lLocked = false, int nFont = 0,
                       int nFormat = 0, bool lShaded = false, int nBorder = 0, int nAlign = 0,
                       int nLowBits = 0);

    std::string cName;
    std::FILE* hFile = nullptr;  // null after End, and when the file could not be made
    bool lFailed = false;        // the file could not be made, written or put in place
    void* oWnd = nullptr;        // owner's native window handle, or null
    bool lProtect = false;
    bool lAutoexec = false;
    std::vector<int> aHBreaks, aVBreaks;  // sorted ascending, without repeats
    // The last row asked for a cell or a note beyond the sheet's last row, 0 when none.
    // Such cells are not written: the caller tells the user that the file is incomplete.
    int nRowPast = 0;

    // The rows a sheet of the format holds.
    static int MaxRow();

private:
    void Discard();  // closes and removes the unfinished file
    void Record(uint16_t nId, const std::vector<uint8_t>& data);
    void Put(const std::vector<uint8_t>& bytes);
    // Row, column and attributes of a cell record; false for a cell the format cannot hold.
    bool CellHead(std::vector<uint8_t>& out, int nRow, int nCol, bool lHidden,
                         bool lLocked, int nFont, int nFormat, bool lShaded, int nBorder,
                         int nAlign);
};

}  // namespace bruvano
