#pragma once
// The band report engine: columns, line sets (title, header, footer), groups and the report
// that lays them out on a device and plays rows into pages.
//
// Units: every position, width and height is in pixels of the report's device (on the text
// file one character and one row). Fonts and pens are given in points and remade for the
// device; margins in inches or centimetres. Rows are kept as real numbers because the rule
// bands are fractions of the pen width; the device receives them truncated.
//
// Alignment codes of columns and line sets: 1 left, 2 right, 3 centre.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "reporting/device.h"
#include "table/value.h"

namespace bruvano {

class TReport;
class TRGroup;

using TextFn = std::function<std::string()>;
using DataFn = std::function<Value()>;
using FontFn = std::function<int()>;
using CondFn = std::function<bool()>;
using ReportFn = std::function<void(TReport&)>;
using GroupFn = std::function<void(TRGroup&)>;
using SkipFn = std::function<int(int)>;

// A font as a printing routine gives it: width and height in points (the height counts by
// its size; a width of 0 means 0.44 times the height).
struct RFont {
    std::string cFaceName = "ARIAL";
    double nWidth = 0;
    double nHeight = -10;
    bool lBold = false;
    bool lItalic = false;
    bool lUnderline = false;
    bool lStrikeOut = false;
    int nEscapement = 0;
    int nOrientation = 0;
    int nWeight = 0;
    int nCharSet = 0;
    int nOutPrecision = 0;
    int nClipPrecision = 0;
    int nQuality = 0;
};

// A pen: style (0 solid), width in points, colour.
struct RPen {
    int nStyle = 0;
    double nWidth = 1;
    Color nColor = 0;
};

// The "current table" of a report that has no skip callback of its own.
class RowSource {
public:
    virtual ~RowSource() = default;
    virtual bool Eof() = 0;
    virtual int Skip(int n) = 0;  // rows moved
    virtual void GoTop() = 0;
    // The row loop leaves off for a while (a preview shows pages between its steps): let go
    // of what keeps other workstations waiting.
    virtual void Pause() {}
};

// What the engine needs from the windowing layer. Empty entries do the quiet thing: no
// question is asked (answer No), no dialog is shown, play runs straight away.
struct ReportUi {
    std::function<bool(const std::string& text, const std::string& title)> yesNo;
    std::function<void(const std::string& text, const std::string& title)> info;
    // An error box; empty: the failure goes to info.
    std::function<void(const std::string& text, const std::string& title)> alert;
    std::function<void()> refresh;  // let pending window messages through
    // The modal progress dialog; it must call play once, then close.
    std::function<void(TReport&, const std::function<void()>& play)> progress;
    std::function<void(TReport&)> pageStarted;  // the progress dialog shows nPage
    std::function<void(const std::string& text, const std::function<void()>& work)> busy;
    std::function<void(std::shared_ptr<ReportDevice>, TReport&)> preview;
    // The preview opens once the first page is made and makes the others itself, in steps
    // (TReport::PlayRow); otherwise it opens after the last page.
    bool previewWhilePlaying = false;
    // A printer device for the default printer; pageFile: record page pictures (preview).
    std::function<std::shared_ptr<ReportDevice>(const std::string& doc, bool pageFile)> printer;
};
ReportUi& ReportHooks();

// Alignment word to code: LEFT 1, RIGHT 2, CENTER/CENTERED 3, anything else dflt.
int AlignCode(const std::string& word, int dflt);

class TRColumn {
public:
    TRColumn(std::vector<TextFn> aTitle = {}, double nCol = 0, std::vector<DataFn> aData = {},
             int nSize = 0, std::vector<std::string> aPicture = {}, FontFn bDataFont = {},
             bool lTotal = false, CondFn bTotalExpr = {}, std::string cAlign = "",
             bool lShadow = false, bool lGrid = false, int nPen = 0, TReport* oReport = nullptr);

    TReport* oReport;
    std::vector<DataFn> aData;
    std::vector<TextFn> aTitle;
    std::vector<std::string> aPicture;
    FontFn bDataFont, bTitleFont, bTotalFont;
    CondFn bTotalExpr;
    std::string cTotalPict;
    int nWidth = 0;
    int nDataHeight = 0;
    int nTitleHeight = 0;
    double nTotal = 0;
    int nCol = 0;
    int nSize = 0;
    int nPad = 1;
    int nPen = 1;
    int nCalCol = 0;
    bool lTotal = false;
    bool lShadow = false;
    bool lGrid = false;
    bool lTotalExpr = false;
    bool lUnderline = false, lDobleUnd = false, lTextUnd = false;
    bool lSeparator = true;
    Value Cargo;

    void Stabilize(int n);
    void SayTitle(double row = 0, std::optional<int> edge = {}, int t = 1);
    void SayData(double row = 0, std::optional<int> edge = {}, int l = 1);
    void SayTotal(double row = 0, std::optional<int> edge = {});
    void Separator(std::optional<double> row = {}, bool force = false);
    void Underline(std::optional<bool> textOnly = {}, std::optional<bool> dbl = {}, int l = 1,
                   std::optional<double> row = {});
    void TitleHeight();
};

class TRLine {
public:
    TRLine(std::vector<TextFn> aLine, TReport* oReport, int nPad = 1);

    TReport* oReport;
    std::vector<TextFn> aLine;
    std::vector<FontFn> aFont;
    std::vector<double> aRow;
    std::vector<int> aWidth;
    std::vector<int> aPad;
    int nCol = 0;
    int nHeight = 0;
    int nWidth = 0;
    Value Cargo;

    void Stabilize(double row = 0, int edge = 0);
    void Say(double offset = 0);
    void Add(TextFn line = {}, FontFn font = {}, int pad = 1);
    void Ins(int pos = 1, TextFn line = {}, FontFn font = {}, int pad = 1);
    void Del(int first, int last = 0);

private:
    bool FirstEmpty() const;
    void Relayout();
};

class TRGroup {
public:
    TRGroup(DataFn bGroup = {}, TextFn bHeader = {}, TextFn bFooter = {}, FontFn bFont = {},
            bool lEject = false, TReport* oReport = nullptr);

    TReport* oReport;
    std::vector<double> aTotal;
    DataFn bGroup;
    TextFn bHeader, bFooter;
    FontFn bHeadFont, bFootFont;
    std::string cValue, cOldValue;
    int nCounter = 0;
    int nHeaderHeight = 0, nFooterHeight = 0;
    bool lEject = false;
    bool lNeedStart = false;
    bool lHeader = false, lFooter = false;
    Value Cargo;

    void Reset();
    void Stabilize(int n);
    bool Header(double row);
    bool Footer(double row);
    void Total();
    void Evaluate() { ++nCounter; }
    bool Check();
    std::string ValueNow() const;
};

class TReport {
public:
    TReport(std::vector<TextFn> aTitle = {}, std::vector<TextFn> aHead = {},
            std::vector<TextFn> aFoot = {}, std::vector<RFont> aFont = {},
            std::vector<RPen> aPen = {}, bool lSummary = false, std::string cRptFile = "",
            std::string cResName = "", bool lPrinter = false, bool lScreen = false,
            std::string cFile = "", std::shared_ptr<ReportDevice> oDevice = nullptr,
            std::string cName = "", std::string cTitleAlign = "", std::string cHeadAlign = "",
            std::string cFootAlign = "");
    virtual ~TReport();
    TReport(const TReport&) = delete;
    TReport& operator=(const TReport&) = delete;

    std::shared_ptr<ReportDevice> oDevice;
    std::unique_ptr<TRLine> oTitle, oHeader, oFooter;
    BrushId oShdBrush = 0;
    PenId oPenHorz = 0;
    double nPenHorzWidth = 0;  // width of oPenHorz in pixels, with its fraction
    std::vector<std::shared_ptr<TRGroup>> aGroups;
    std::vector<std::shared_ptr<TRColumn>> aColumns;
    std::vector<FontId> aFont;
    std::vector<DeviceFont> aDevFont;  // the device fonts as made, parallel to aFont
    std::vector<int> aCols;
    std::vector<std::vector<DataFn>> aData;  // [column][line]
    std::vector<PenId> aPen;
    std::vector<int> aPenWidth;
    std::vector<int> aDataHeight;
    std::vector<Color> aClrText;

    CondFn bFor, bWhile;
    ReportFn bInit, bEnd, bStartLine, bEndLine, bStartPage, bEndPage;
    GroupFn bStartGroup, bEndGroup, bPostGroup;
    SkipFn bSkip;
    FontFn bStdFont;
    std::function<void(std::shared_ptr<ReportDevice>)> bPreview;
    ReportFn bChange, bPostEnd, bPostPage, bStartRecord;
    ReportFn bPause;  // run by Pause, for a row source of callbacks

    RowSource* oTable = nullptr;  // the current table when there is no bSkip

    std::string cRptFile, cResName, cFile, cName, cPageTotal, cGrandTotal;
    std::string cCharPattern = "B";
    int nWidth = 0, nHeight = 0;
    int nMargin = 0;
    double nRow = 0;
    int nPage = 0;
    int nMaxTitle = 0, nMaxData = 0;
    int nSeparator = 0;
    int nLeftMargin = 0, nRightMargin = 0, nTopMargin = 0, nDnMargin = 0;
    double nTitleRow = 0;
    double nBottomRow = 0;
    int nStdLineHeight = 0;
    int nRptWidth = 0;
    int nLogPixX = 0, nLogPixY = 0;
    int nCounter = 0;
    int nTotalLine = 2, nGroupLine = 1, nTitleUpLine = 2, nTitleDnLine = 2;
    Color nClrShadow = 0xC0C0C0;
    int nDataLine = 0;
    bool lSummary = false, lTotal = false, lFinish = false, lStable = false, lGroup = false;
    bool lPrinter = false, lScreen = false, lFirstRow = true, lCreated = false, lBreak = false;
    bool lShadow = false, lGrid = false, lJoin = false, lSeparator = false, lAutoLand = true;
    bool lIsNarrow = false, lBoxOnTotal = false, lNoCancel = false, lPageTotal = true;
    Value Cargo;

    void AddColumn(std::shared_ptr<TRColumn> col);
    void DelColumn(int n);
    void InsColumn(std::shared_ptr<TRColumn> col, int n);
    void AddGroup(std::shared_ptr<TRGroup> group);
    void DelGroup(int n);
    virtual void Stabilize();
    int Skip(int n = 1);
    void Init();
    void End();
    virtual void StartLine(std::optional<double> height = {}, bool separator = false);
    virtual void EndLine(std::optional<double> height = {});
    virtual void StartGroup(int n);
    virtual void EndGroup(int n);
    virtual void StartPage();
    virtual void EndPage();
    bool NeedNewPage() const { return nRow >= nBottomRow; }
    void NewLine(std::optional<double> height = {});
    void BackLine(int lines = 1);
    virtual void ColTitle();
    virtual void TotalLine(int kind, int position = 0);
    void PageTotal();
    virtual void Activate(CondFn bFor = {}, CondFn bWhile = {}, ReportFn bInit = {},
                          ReportFn bEnd = {}, ReportFn bStartPage = {}, ReportFn bEndPage = {},
                          GroupFn bStartGroup = {}, GroupFn bEndGroup = {},
                          ReportFn bStartLine = {}, ReportFn bEndLine = {}, ReportFn bChange = {},
                          ReportFn bPostEnd = {}, ReportFn bPostPage = {},
                          GroupFn bPostGroup = {});
    virtual void Play();
    // The row loop in steps, for a preview that shows its first page at once and makes the
    // rest while the user looks: PlayBegin opens the first page, PlayRow plays one row and
    // answers false once the report has ended, PlayStop ends it early as the progress
    // dialog's button does. Play is PlayBegin and every PlayRow.
    void PlayBegin();
    bool PlayRow(bool letMessagesThrough = false);
    void PlayStop();
    bool Playing() const { return lPlaying_; }
    // Pages the device has finished: the page being drawn is not one yet.
    int PagesDone() const { return lPlaying_ ? nPage - 1 : nPage; }
    // The stepped loop leaves off for a while: the row source lets go of its read section.
    void Pause();
    void Margin(double value = 0.2, int side = 1, int unit = 1);
    // Free text in a column: alignment 1 from its left edge, 2 ending at its right edge,
    // 3 centred. The mask formats numbers (the export-capable report's sixth argument).
    virtual void Say(int col = 1, const Value& value = Value(""), int font = 1, int align = 1,
                     std::optional<double> row = {}, const std::string& mask = "");
    virtual void SayBitmap(double row = 0.2, double col = 0.2, const std::string& bitmap = "",
                           double size1 = 1, double size2 = 1, int unit = 1);
    virtual void Box(double top = 0.2, double left = 0.2, double bottom = 5, double right = 5,
                     int pen = 1, int unit = 1);
    virtual void Line(double top = 0.2, double left = 0.2, double bottom = 5, double right = 5,
                      int pen = 1, int unit = 1);
    virtual void Shadow(double height);
    virtual void Grid(std::optional<double> height = {}, std::optional<double> row = {},
                      const std::string& chr = "\xB3");
    virtual void Separator(int pen = 1, std::optional<double> row = {});
    void CellView();
    double PhyWidth(int unit = 1);
    double PhyHeight(int unit = 1);
    void SetTxtColor(std::optional<Color> color, int font = 1);
    void SetShdColor(Color color) { nClrShadow = color; }
    void SetPenColor(std::optional<Color> color);

    // Helpers for the parts of the engine.
    FontId Font(int n) const;       // device font of number n (1 when out of range)
    Color FontColor(int n) const;
    PenId Pen(int n) const;         // device pen of number n (oPenHorz when out of range)
    int PenWidth(int n) const;
    bool TextOutput() const { return !lPrinter && !lScreen; }
    // The user pressed "ANNULLA" on a print or text output (a preview keeps its pages).
    bool PrintCancelled() const { return lBreak && !lScreen; }
    int StdFontNo() const;
    bool ForOk() { return !bFor || bFor(); }
    bool WhileOk() { return bWhile && bWhile(); }
    void Refresh();

    // One busy flag a family of callbacks, for the whole program: a callback that prints
    // lines is not entered again by them.
    struct Busy {
        static inline bool change = false, startPage = false, endPage = false,
                           startLine = false, endLine = false, startGroup = false,
                           endGroup = false;
    };

protected:
    void ReleaseResources();
    bool released_ = false;

private:
    void PlayFinish();
    bool lPlaying_ = false;
};

// The operations an export receives while it replays a report.
class RExporter {
public:
    virtual ~RExporter() = default;
    virtual void Play() = 0;
    virtual void ColTitle() = 0;
    virtual void Stabilize() = 0;
    virtual void StartPage() = 0;
    virtual void EndPage() = 0;
    virtual void StartLine(double height) = 0;
    virtual void EndLine(double height) = 0;
    virtual void StartGroup(int n) = 0;
    virtual void EndGroup(int n) = 0;
    virtual void TotalLine(int kind, int position) = 0;
    virtual void Say(int col, const Value& value, int font, int align, double row,
                     const std::string& mask) = 0;
};

// The report the commands make: a TReport that can replay itself into an exporter.
class TXReport : public TReport {
public:
    TXReport(std::vector<TextFn> aTitle = {}, std::vector<TextFn> aHead = {},
             std::vector<TextFn> aFoot = {}, std::vector<RFont> aFont = {},
             std::vector<RPen> aPen = {}, bool lSummary = false, std::string cRptFile = "",
             std::string cResName = "", bool lPrinter = false, bool lScreen = false,
             std::string cFile = "", std::shared_ptr<ReportDevice> oDevice = nullptr,
             std::string cName = "", std::string cTitleAlign = "", std::string cHeadAlign = "",
             std::string cFootAlign = "");

    bool lExport = false;
    std::shared_ptr<RExporter> oEXPORT;
    ReportFn bPreInit;

    void Activate(CondFn bFor = {}, CondFn bWhile = {}, ReportFn bInit = {}, ReportFn bEnd = {},
                  ReportFn bStartPage = {}, ReportFn bEndPage = {}, GroupFn bStartGroup = {},
                  GroupFn bEndGroup = {}, ReportFn bStartLine = {}, ReportFn bEndLine = {},
                  ReportFn bChange = {}, ReportFn bPostEnd = {}, ReportFn bPostPage = {},
                  GroupFn bPostGroup = {}) override;
    void Play() override;
    void ColTitle() override;
    void Say(int col = 1, const Value& value = Value(""), int font = 1, int align = 1,
             std::optional<double> row = {}, const std::string& mask = "") override;
    void Stabilize() override;
    void StartLine(std::optional<double> height = {}, bool separator = false) override;
    void EndLine(std::optional<double> height = {}) override;
    void StartGroup(int n) override;
    void EndGroup(int n) override;
    void StartPage() override;
    void EndPage() override;
    void TotalLine(int kind, int position = 0) override;
    void SayBitmap(double row = 0.2, double col = 0.2, const std::string& bitmap = "",
                   double size1 = 1, double size2 = 1, int unit = 1) override;
    void Box(double top = 0.2, double left = 0.2, double bottom = 5, double right = 5,
             int pen = 1, int unit = 1) override;
    void Line(double top = 0.2, double left = 0.2, double bottom = 5, double right = 5,
              int pen = 1, int unit = 1) override;
    void Shadow(double height) override;
    void Grid(std::optional<double> height = {}, std::optional<double> row = {},
              const std::string& chr = "\xB3") override;
    void Separator(int pen = 1, std::optional<double> row = {}) override;
    // Writes the report as a spreadsheet file named after it; returns the file name, or
    // an empty text when the file could not be written. The user is told either way, and
    // told that the file is incomplete when the report has more rows than a sheet holds.
    std::string SaveXLS();
    void SaveDOC() {}

private:
    bool Exporting() const { return lExport && oEXPORT; }
};

// Runs fn unless its family's flag is set, with the flag set meanwhile.
template <class F>
void RunGuarded(bool& flag, F&& fn) {
    if (flag) return;
    flag = true;
    struct Reset { bool& f; ~Reset() { f = false; } } reset{flag};
    fn();
}

}  // namespace bruvano
