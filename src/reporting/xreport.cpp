// The export-capable report: every page, line, group, title and text operation goes to the
// exporter while an export runs; pure drawing does nothing then.
#include "reporting/report.h"
#include "reporting/rpicture.h"

namespace bruvano {

TXReport::TXReport(std::vector<TextFn> aTitle, std::vector<TextFn> aHead,
                   std::vector<TextFn> aFoot, std::vector<RFont> aFont, std::vector<RPen> aPen,
                   bool lSummary, std::string cRptFile, std::string cResName, bool lPrinter,
                   bool lScreen, std::string cFile, std::shared_ptr<ReportDevice> oDevice,
                   std::string cName, std::string cTitleAlign, std::string cHeadAlign,
                   std::string cFootAlign)
    : TReport(std::move(aTitle), std::move(aHead), std::move(aFoot), std::move(aFont),
              std::move(aPen), lSummary, std::move(cRptFile), std::move(cResName), lPrinter,
              lScreen, std::move(cFile), std::move(oDevice), std::move(cName),
              std::move(cTitleAlign), std::move(cHeadAlign), std::move(cFootAlign)) {
    // The preview keeps Activate waiting until it is closed.
    if (this->lScreen && this->oDevice) this->oDevice->SetPrvModal(true);
}

// Runs bPreInit, when set, on this report before the base activation, so it acts ahead of every
// block passed in.
void TXReport::Activate(CondFn aFor, CondFn aWhile, ReportFn aInit, ReportFn aEnd,
                        ReportFn aStartPage, ReportFn aEndPage, GroupFn aStartGroup,
                        GroupFn aEndGroup, ReportFn aStartLine, ReportFn aEndLine,
                        ReportFn aChange, ReportFn aPostEnd, ReportFn aPostPage,
                        GroupFn aPostGroup) {
    if (bPreInit) bPreInit(*this);
    TReport::Activate(std::move(aFor), std::move(aWhile), std::move(aInit), std::move(aEnd),
                      std::move(aStartPage), std::move(aEndPage), std::move(aStartGroup),
                      std::move(aEndGroup), std::move(aStartLine), std::move(aEndLine),
                      std::move(aChange), std::move(aPostEnd), std::move(aPostPage),
                      std::move(aPostGroup));
}

// Each of these goes whole to the exporter while Exporting() holds, and to the base report
// otherwise.
void TXReport::Play() { Exporting() ? oEXPORT->Play() : TReport::Play(); }
void TXReport::ColTitle() { Exporting() ? oEXPORT->ColTitle() : TReport::ColTitle(); }
void TXReport::Stabilize() { Exporting() ? oEXPORT->Stabilize() : TReport::Stabilize(); }
void TXReport::StartPage() { Exporting() ? oEXPORT->StartPage() : TReport::StartPage(); }
void TXReport::EndPage() { Exporting() ? oEXPORT->EndPage() : TReport::EndPage(); }

// The exporter always gets a concrete height, the standard line height when none is given, and
// never the separator flag.
void TXReport::StartLine(std::optional<double> height, bool separator) {
    if (Exporting()) oEXPORT->StartLine(height.value_or(nStdLineHeight));
    else TReport::StartLine(height, separator);
}

void TXReport::EndLine(std::optional<double> height) {
    if (Exporting()) oEXPORT->EndLine(height.value_or(nStdLineHeight));
    else TReport::EndLine(height);
}

void TXReport::StartGroup(int n) { Exporting() ? oEXPORT->StartGroup(n) : TReport::StartGroup(n); }
void TXReport::EndGroup(int n) { Exporting() ? oEXPORT->EndGroup(n) : TReport::EndGroup(n); }

void TXReport::TotalLine(int kind, int position) {
    Exporting() ? oEXPORT->TotalLine(kind, position) : TReport::TotalLine(kind, position);
}

void TXReport::Say(int col, const Value& value, int font, int align, std::optional<double> row,
                   const std::string& mask) {
    // An explicit mask wins. Otherwise the column's first picture is taken, with column 1 standing
    // in for a column number outside 1 to the column count; a column without pictures leaves the
    // mask empty.
    std::string m = mask;
    if (m.empty() && !aColumns.empty()) {
        int n = col >= 1 && col <= static_cast<int>(aColumns.size()) ? col : 1;
        m = aColumns[n - 1]->aPicture.empty() ? "" : aColumns[n - 1]->aPicture[0];
    }
    // The exporter gets the raw value, the mask and the current row when none is given, and
    // formats the value itself.
    if (Exporting()) {
        oEXPORT->Say(col, value, font, align, row.value_or(nRow), m);
        return;
    }
    // On paper, a number with a mask is turned into its masked text by ReportTransform before the
    // base Say. Other values and unmasked numbers pass unchanged.
    if (value.IsNumber() && !m.empty()) TReport::Say(col, Value(ReportTransform(value, m)), font, align, row);
    else TReport::Say(col, value, font, align, row);
}

void TXReport::SayBitmap(double row, double col, const std::string& bitmap, double size1,
                         double size2, int unit) {
    if (!Exporting()) TReport::SayBitmap(row, col, bitmap, size1, size2, unit);
}

void TXReport::Box(double top, double left, double bottom, double right, int pen, int unit) {
    if (!Exporting()) TReport::Box(top, left, bottom, right, pen, unit);
}

void TXReport::Line(double top, double left, double bottom, double right, int pen, int unit) {
    if (!Exporting()) TReport::Line(top, left, bottom, right, pen, unit);
}

void TXReport::Shadow(double height) {
    if (!Exporting()) TReport::Shadow(height);
}

void TXReport::Grid(std::optional<double> height, std::optional<double> row, const std::string& chr) {
    if (!Exporting()) TReport::Grid(height, row, chr);
}

// Unlike bitmaps, boxes, lines, shadows and grids, the separator goes to the base report while
// exporting too.
void TXReport::Separator(int pen, std::optional<double> row) { TReport::Separator(pen, row); }

}  // namespace bruvano
