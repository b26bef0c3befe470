// Report columns and line sets: what each measures on the device and how it prints.
#include <algorithm>

#include "reporting/report.h"
#include "reporting/rpicture.h"
#include "table/strings.h"

namespace bruvano {

// Spaces are dropped and letters upper-cased before matching, so "ri ght" gives 2. The codes are 1
// left, 2 right and 3 centre, and any other word gives dflt; the column passes nPad - 1 to Say,
// which lines up with kSayLeft, kSayRight and kSayCentre.
int AlignCode(const std::string& word, int dflt) {
    std::string w;
    for (char c : word)
        if (c != ' ') w += UpperChar(c);
    if (w == "LEFT") return 1;
    if (w == "RIGHT") return 2;
    if (w == "CENTER" || w == "CENTERED") return 3;
    return dflt;
}

static std::string Repeat(const std::string& s, size_t n) {
    std::string out;
    out.reserve(s.size() * n);
    for (size_t i = 0; i < n; ++i) out += s;
    return out;
}

static int Int(double v) { return static_cast<int>(v); }

// ---------------------------------------------------------------- TRColumn

TRColumn::TRColumn(std::vector<TextFn> title, double col, std::vector<DataFn> data, int size,
                   std::vector<std::string> picture, FontFn dataFont, bool total,
                   CondFn totalExpr, std::string align, bool shadow, bool grid, int pen,
                   TReport* report)
    : oReport(report), aData(std::move(data)), aTitle(std::move(title)),
      aPicture(std::move(picture)), bDataFont(std::move(dataFont)),
      bTotalExpr(std::move(totalExpr)), nCol(Int(col)), nSize(size), nPen(pen > 0 ? pen : 1),
      lTotal(total), lShadow(shadow), lGrid(grid) {
    // Each list gets at least one entry so later code can index [0] without checks: an empty data
    // line, an empty title, and font 1 for the data.
    if (aData.empty()) aData.push_back([] { return Value(""); });
    if (aTitle.empty()) aTitle.push_back([] { return std::string(); });
    if (!bDataFont) bDataFont = [] { return 1; };
    bTitleFont = [] { return 1; };
    // The total shares the data font function itself, so it follows whatever font that function
    // returns at print time.
    bTotalFont = bDataFont;
    if (align.empty()) {
        // Decided once, from what the first data line gives now.
        nPad = aData[0]().IsNumber() ? 2 : 1;
    } else {
        // With no word, a number as the first data value makes the column right-aligned (2) and
        // anything else left (1); a given word that AlignCode does not know falls back to left.
        nPad = AlignCode(align, 1);
    }
    // The total prints through the first picture, or through none when no picture was given.
    cTotalPict = aPicture.empty() ? "" : aPicture[0];
    // After this flag, the loop pads the pictures with that first picture until each data line has
    // one, and adds one empty picture when none were given: three data lines with {"@!"} get
    // {"@!","@!","@!"}.
    lTotalExpr = static_cast<bool>(bTotalExpr);
    while (aPicture.size() < aData.size() || aPicture.empty()) aPicture.push_back(cTotalPict);
}

// Heights come from measuring the pattern string once per font, not the real text. With a fixed
// nSize the width is that many pattern characters in the data font, so nSize 10 measures the
// pattern repeated ten times. Otherwise the widest of every data line's formatted length and every
// title's length wins, each measured as pattern characters.
void TRColumn::Stabilize(int) {
    TReport& r = *oReport;
    ReportDevice& d = *r.oDevice;
    FontId dataFont = r.Font(bDataFont());
    FontId titleFont = r.Font(bTitleFont());
    nDataHeight = d.GetTextHeight(r.cCharPattern, dataFont);
    nTitleHeight = d.GetTextHeight(r.cCharPattern, titleFont);
    if (nSize != 0) {
        nWidth = d.GetTextWidth(Repeat(r.cCharPattern, nSize), dataFont);
        return;
    }
    // Counted in pattern characters, not the real text: the first row and the titles.
    for (size_t i = 0; i < aData.size(); ++i) {
        size_t len = ReportTransform(aData[i](), aPicture[i]).size();
        nWidth = std::max(nWidth, d.GetTextWidth(Repeat(r.cCharPattern, len), dataFont));
    }
    for (auto& t : aTitle) {
        size_t len = t().size();
        nWidth = std::max(nWidth, d.GetTextWidth(Repeat(r.cCharPattern, len), titleFont));
    }
}

// Title numbers are 1-based and one out of range prints nothing. When given, edge replaces the
// column's own nCol; the text is clipped to nWidth and aligned by nPad - 1.
void TRColumn::SayTitle(double row, std::optional<int> edge, int t) {
    if (t < 1 || t > static_cast<int>(aTitle.size())) return;
    TReport& r = *oReport;
    int f = bTitleFont();
    r.oDevice->Say(Int(row), edge.value_or(nCol), aTitle[t - 1](), r.Font(f), nWidth,
                   r.FontColor(f), kTransparent, nPad - 1);
}

// The formatted value is right-trimmed, so right alignment meets the real end of the text. With
// lUnderline set, the underline is drawn one data height below row.
void TRColumn::SayData(double row, std::optional<int> edge, int l) {
    if (l < 1 || l > static_cast<int>(aData.size())) return;
    TReport& r = *oReport;
    int f = bDataFont();
    std::string text = RTrim(ReportTransform(aData[l - 1](), aPicture[l - 1]));
    r.oDevice->Say(Int(row), edge.value_or(nCol), text, r.Font(f), nWidth, r.FontColor(f),
                   kTransparent, nPad - 1);
    if (lUnderline) Underline(lTextUnd, lDobleUnd, l, row + nDataHeight);
}

// Prints the accumulated nTotal through the first picture, and only for columns built with total
// set.
void TRColumn::SayTotal(double row, std::optional<int> edge) {
    if (!lTotal) return;
    TReport& r = *oReport;
    int f = bTotalFont();
    r.oDevice->Say(Int(row), edge.value_or(nCol), ReportTransform(Value(nTotal), cTotalPict),
                   r.Font(f), nWidth, r.FontColor(f), kTransparent, nPad - 1);
}

// Drawn only when the column has lSeparator or force is set; row defaults to the report's nRow.
// Under a grid the line reaches half the report's separator past each side: nCalCol 100, nWidth 50
// and nSeparator 10 give 95 to 155.
void TRColumn::Separator(std::optional<double> row, bool force) {
    if (!lSeparator && !force) return;
    TReport& r = *oReport;
    int y = Int(row.value_or(r.nRow));
    int h = lGrid ? r.nSeparator / 2 : 0;
    r.oDevice->Line(y, nCalCol - h, y, nCalCol + nWidth + h, r.Pen(nPen));
}

// Empty optionals take the column's own lTextUnd and lDobleUnd and the report's nRow. Text-only
// measures the right-trimmed data line l and places it by nPad: with nCalCol 100, nWidth 80 and
// text 30 wide, right gives 150 to 180 and centre gives 125 to 155. An l out of range measures
// empty text; otherwise the line spans the column, shifted by half the separator under a grid.
void TRColumn::Underline(std::optional<bool> textOnly, std::optional<bool> dbl, int l,
                         std::optional<double> row) {
    TReport& r = *oReport;
    bool text = textOnly.value_or(lTextUnd);
    bool twice = dbl.value_or(lDobleUnd);
    double y = row.value_or(r.nRow);
    int from = nCalCol, to = nCalCol + nWidth;
    if (text) {
        std::string s;
        if (l >= 1 && l <= static_cast<int>(aData.size()))
            s = RTrim(ReportTransform(aData[l - 1](), aPicture[l - 1]));
        int w = r.oDevice->GetTextWidth(s, r.Font(bDataFont()));
        if (nPad == 2) from = nCalCol + nWidth - w;
        else if (nPad == 3) from = nCalCol + nWidth / 2 - w / 2;
        to = from + w;
    } else if (lGrid) {
        from = nCalCol + r.nSeparator / 2;
        to = from + nWidth + r.nSeparator / 2;
    }
    PenId pen = r.Pen(nPen);
    // A double line is two strokes, one pen width above y and one below it, instead of one stroke
    // at y.
    if (twice) {
        int pw = r.PenWidth(nPen);
        r.oDevice->Line(Int(y) - pw, from, Int(y) - pw, to, pen);
        r.oDevice->Line(Int(y) + pw, from, Int(y) + pw, to, pen);
    } else {
        r.oDevice->Line(Int(y), from, Int(y), to, pen);
    }
}

// Does nothing once a width is known. Heights here are the pattern height times the number of data
// and title lines, unlike Stabilize's single line, and the width counts data lines only, not
// titles.
void TRColumn::TitleHeight() {
    if (nWidth != 0) return;
    TReport& r = *oReport;
    ReportDevice& d = *r.oDevice;
    FontId dataFont = r.Font(bDataFont());
    FontId titleFont = r.Font(bTitleFont());
    nDataHeight = static_cast<int>(aData.size()) * d.GetTextHeight(r.cCharPattern, dataFont);
    nTitleHeight = static_cast<int>(aTitle.size()) * d.GetTextHeight(r.cCharPattern, titleFont);
    for (size_t i = 0; i < aData.size(); ++i) {
        size_t len = ReportTransform(aData[i](), aPicture[i]).size();
        nWidth = std::max(nWidth, d.GetTextWidth(Repeat(r.cCharPattern, len), dataFont));
    }
}

// ---------------------------------------------------------------- TRLine

TRLine::TRLine(std::vector<TextFn> lines, TReport* report, int pad)
    : oReport(report), aLine(std::move(lines)) {
    // A set always has at least one line. Every per-line vector (font, pad, width, row) is kept
    // the same length as aLine, starting at font 1, the given pad and zeroes.
    if (aLine.empty()) aLine.push_back([] { return std::string(); });
    for (size_t i = 0; i < aLine.size(); ++i) {
        aFont.push_back([] { return 1; });
        aPad.push_back(pad);
        aWidth.push_back(0);
        aRow.push_back(0);
    }
}

// A set whose first line is exactly "" is neither printed nor given room.
bool TRLine::FirstEmpty() const { return aLine.empty() || aLine[0]().empty(); }

// Lays the lines out one under another from row: each line's row is where the previous one ended,
// nWidth is the widest line and nHeight the sum of heights. With an empty first line the widths
// are zeroed and both sizes stay 0.
void TRLine::Stabilize(double row, int edge) {
    nCol = edge;
    nWidth = 0;
    nHeight = 0;
    aRow.resize(aLine.size(), 0);
    aWidth.assign(aLine.size(), 0);
    if (FirstEmpty()) return;
    ReportDevice& d = *oReport->oDevice;
    for (size_t i = 0; i < aLine.size(); ++i) {
        std::string text = aLine[i]();
        FontId f = oReport->Font(aFont[i]());
        aRow[i] = row;
        int h = d.GetTextHeight(text, f);
        row += h;
        aWidth[i] = d.GetTextWidth(text, f);
        nWidth = std::max(nWidth, aWidth[i]);
        nHeight += h;
    }
}

// aRow holds the positions from Stabilize, and offset shifts the whole set. Pad 2 ends the text at
// the report's right edge nMargin + nRptWidth and pad 3 centres it in that width; any other pad
// starts at nCol, and width 0 leaves the text unclipped.
void TRLine::Say(double offset) {
    if (FirstEmpty()) return;
    TReport& r = *oReport;
    ReportDevice& d = *r.oDevice;
    for (size_t i = 0; i < aLine.size(); ++i) {
        std::string text = aLine[i]();  // now, so a page number is current
        int fn = aFont[i]();
        FontId f = r.Font(fn);
        int w = d.GetTextWidth(text, f);
        int col = nCol;
        if (aPad[i] == 2) col = r.nMargin + r.nRptWidth - w;
        else if (aPad[i] == 3) col = r.nMargin + r.nRptWidth / 2 - w / 2;
        d.Say(Int(aRow[i] + offset), col, text, f, 0, r.FontColor(fn), kTransparent, kSayLeft);
    }
}

// Only a report already stabilized is laid out again, so edits made before the first layout
// trigger no measuring.
void TRLine::Relayout() {
    if (oReport && oReport->lStable) oReport->Stabilize();
}

void TRLine::Add(TextFn line, FontFn font, int pad) {
    Ins(static_cast<int>(aLine.size()) + 1, std::move(line), std::move(font), pad);
}

// A null line becomes empty text, and a null font takes the first line's font, or font 1 in an
// empty set. pos is 1-based and clamped: with two lines, 0 inserts at the front and 99 at the end.
void TRLine::Ins(int pos, TextFn line, FontFn font, int pad) {
    if (!line) line = [] { return std::string(); };
    if (!font) font = aFont.empty() ? FontFn([] { return 1; }) : aFont[0];
    size_t at = static_cast<size_t>(std::clamp(pos, 1, static_cast<int>(aLine.size()) + 1) - 1);
    aLine.insert(aLine.begin() + at, std::move(line));
    aFont.insert(aFont.begin() + at, std::move(font));
    aPad.insert(aPad.begin() + at, pad);
    aWidth.insert(aWidth.begin() + at, 0);
    aRow.insert(aRow.begin() + at, 0);
    Relayout();
}

void TRLine::Del(int first, int last) {
    if (last == 0) last = first;
    int n = static_cast<int>(aLine.size());
    first = std::max(first, 1);
    last = std::min(last, n);
    if (first > last) return;
    // All five parallel vectors are cut by the same range so their indexes keep matching.
    auto cut = [&](auto& v) { v.erase(v.begin() + (first - 1), v.begin() + last); };
    cut(aLine);
    cut(aFont);
    cut(aPad);
    cut(aWidth);
    cut(aRow);
    Relayout();
}

}  // namespace bruvano
