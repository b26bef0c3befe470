// Group breaks: rows with the same group value form a group with a header, a footer and
// totals of the report's total columns.
#include "reporting/report.h"
#include "reporting/rpicture.h"

namespace bruvano {

// Fills in any callback left empty. A missing group value gives the same empty value for every
// row, so there is never a break. A missing header gives no text, a missing footer gives
// "Total...", and a missing font gives font 1. The one font callback serves both header and
// footer.
TRGroup::TRGroup(DataFn group, TextFn header, TextFn footer, FontFn font, bool eject,
                 TReport* report)
    : oReport(report), bGroup(std::move(group)), bHeader(std::move(header)),
      bFooter(std::move(footer)), lEject(eject) {
    if (!bGroup) bGroup = [] { return Value(""); };
    if (!bHeader) bHeader = [] { return std::string(); };
    if (!bFooter) bFooter = [] { return std::string("Total..."); };
    if (!font) font = [] { return 1; };
    bHeadFont = font;
    bFootFont = font;
}

std::string TRGroup::ValueNow() const { return ValueText(bGroup()); }

// Adopts cOldValue, the value Check last read, as the current value. After EndGroup, the next
// group therefore starts with the value that caused the break.
void TRGroup::Reset() {
    std::fill(aTotal.begin(), aTotal.end(), 0.0);
    nCounter = 0;
    cValue = cOldValue;
}

// Sizes aTotal to one slot per report column. Whether a header or footer exists is decided here,
// once, from its text at this moment; its height is measured in its own font.
void TRGroup::Stabilize(int) {
    TReport& r = *oReport;
    aTotal.assign(r.aColumns.size(), 0.0);
    cOldValue = cValue = ValueNow();
    std::string h = bHeader(), f = bFooter();
    lHeader = !h.empty();
    lFooter = !f.empty();
    nHeaderHeight = lHeader ? r.oDevice->GetTextHeight(h, r.Font(bHeadFont())) : 0;
    nFooterHeight = lFooter ? r.oDevice->GetTextHeight(f, r.Font(bFootFont())) : 0;
}

// In summary mode with no footer text, the group totals print on the header line instead.
bool TRGroup::Header(double row) {
    if (!lHeader) return false;
    TReport& r = *oReport;
    int fn = bHeadFont();
    r.oDevice->Say(static_cast<int>(row), r.nMargin, bHeader(), r.Font(fn), 0, r.FontColor(fn),
                   kOpaque, kSayLeft);
    if (bFooter().empty() && r.lSummary) Total();
    return true;
}

// Without a footer, totals are still said here unless in summary mode, where Header says them.
bool TRGroup::Footer(double row) {
    TReport& r = *oReport;
    if (!lFooter) {
        if (!r.lSummary) Total();
        return false;
    }
    int fn = bFootFont();
    r.oDevice->Say(static_cast<int>(row), r.nMargin, bFooter(), r.Font(fn), 0, r.FontColor(fn),
                   kOpaque, kSayLeft);
    Total();
    return true;
}

// Places each total column's sum, formatted with cTotalPict, at the report's current row. With
// nCalCol 100, nWidth 80 and a text 30 wide, nPad 2 gives x 150, nPad 3 gives 125, and anything
// else gives 100.
void TRGroup::Total() {
    TReport& r = *oReport;
    if (!r.lTotal) return;
    ReportDevice& d = *r.oDevice;
    for (size_t i = 0; i < r.aColumns.size() && i < aTotal.size(); ++i) {
        TRColumn& c = *r.aColumns[i];
        if (!c.lTotal) continue;
        int fn = c.bTotalFont();
        FontId f = r.Font(fn);
        std::string text = ReportTransform(Value(aTotal[i]), c.cTotalPict);
        int w = d.GetTextWidth(text, f);
        int col = c.nCalCol;
        if (c.nPad == 2) col = c.nCalCol + c.nWidth - w;
        else if (c.nPad == 3) col = c.nCalCol + c.nWidth / 2 - w / 2;
        d.Say(static_cast<int>(r.nRow), col, text, f, 0, r.FontColor(fn), kTransparent, kSayLeft);
    }
}

// Does not move cValue, so the difference persists until Reset.
bool TRGroup::Check() {
    cOldValue = ValueNow();
    return cOldValue != cValue;
}

}  // namespace bruvano
