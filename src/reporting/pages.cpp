// How a laid-out report makes its pages: the row loop, page and line breaks, groups, the
// column-title band, horizontal and vertical rules, shading, totals and free output.
#include <algorithm>

#include "reporting/report.h"
#include "reporting/rpicture.h"
#include "table/strings.h"

namespace bruvano {

// Truncates toward zero.
static int Int(double v) { return static_cast<int>(v); }

static std::string Repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// PlayRow returns false only after the report has been finished, or when it is not playing.
void TReport::Play() {
    PlayBegin();
    while (PlayRow(true)) {
    }
}

// StartPage already draws the header, title and column titles before Init runs. The groups are
// then reset and started from the first to the last.
void TReport::PlayBegin() {
    lPlaying_ = true;
    StartPage();
    Init();
    for (size_t i = 0; i < aGroups.size(); ++i) {
        aGroups[i]->Reset();
        StartGroup(static_cast<int>(i) + 1);
    }
}

// Handles one record per call. Records rejected by ForOk are skipped without output but still pass
// through Skip, and so are counted.
bool TReport::PlayRow(bool letMessagesThrough) {
    if (!lPlaying_) return false;
    if (lBreak || !WhileOk()) {
        PlayFinish();
        return false;
    }
    if (letMessagesThrough) Refresh();
    if (!ForOk()) {
        Skip(1);
        return true;
    }
    if (lGroup)
        for (auto& g : aGroups) g->Evaluate();
    if (bStartRecord) bStartRecord(*this);
    // A record may take up to nMaxData lines. The separator goes only above its first line, and
    // never on a page's first row.
    for (int l = 1; l <= nMaxData; ++l) {
        nDataLine = l;
        double h = aDataHeight[l - 1];
        if (!lSummary) StartLine(h, lSeparator && !lFirstRow && l == 1);
        for (size_t i = 0; i < aColumns.size(); ++i) {
            TRColumn& c = *aColumns[i];
            if (!lSummary) c.SayData(nRow, c.nCalCol, l);
            // Totals are gathered in summary mode too. Only numeric values count, and each group
            // receives the same amount as the column.
            if (lTotal && c.lTotal && (!c.bTotalExpr || c.bTotalExpr())) {
                Value v = aData[i][l - 1]();
                if (v.IsNumber()) {
                    c.nTotal += v.Number();
                    if (lGroup)
                        for (auto& g : aGroups)
                            if (i < g->aTotal.size()) g->aTotal[i] += v.Number();
                }
            }
        }
        if (!lSummary) EndLine(h);
    }
    Skip(1);
    // Skipping the rejected records first lets Check see the next record that will actually print.
    // Groups are checked from the last to the first, so inner footers come before outer ones.
    // Groups that EndGroup flagged are then restarted from the first.
    if (lGroup) {
        while (WhileOk() && !ForOk()) Skip(1);
        for (size_t i = aGroups.size(); i-- > 0;)
            if (aGroups[i]->Check()) EndGroup(static_cast<int>(i) + 1);
        for (size_t i = 0; i < aGroups.size(); ++i)
            if (aGroups[i]->lNeedStart) StartGroup(static_cast<int>(i) + 1);
    }
    return true;
}

// Setting lBreak makes EndPage skip bPostEnd on the last page.
void TReport::PlayStop() {
    if (!lPlaying_) return;
    lBreak = true;
    PlayFinish();
}

// Groups that counted rows are closed from the last to the first, unless printing was cancelled.
void TReport::PlayFinish() {
    // Not playing any more even when the end fails: nobody steps a broken report again.
    lPlaying_ = false;
    if (lGroup && !PrintCancelled())
        for (size_t i = aGroups.size(); i-- > 0;)
            if (aGroups[i]->nCounter > 0) EndGroup(static_cast<int>(i) + 1);
    End();
}

void TReport::Pause() {
    if (oTable) oTable->Pause();
    if (bPause) bPause(*this);
}

// Counts every step. A bSkip callback replaces the table's own skip, and its result is returned.
int TReport::Skip(int n) {
    ++nCounter;
    if (bChange) RunGuarded(Busy::change, [&] { bChange(*this); });
    if (bSkip) return bSkip(n);
    if (oTable) oTable->Skip(n);
    return 0;
}

// ColTitle resets nRow to nTitleRow and ends by setting lFirstRow itself.
void TReport::StartPage() {
    oDevice->StartPage();
    ++nPage;
    if (ReportHooks().pageStarted) ReportHooks().pageStarted(*this);
    if (bStartPage) RunGuarded(Busy::startPage, [&] { bStartPage(*this); });
    oHeader->Say();
    oTitle->Say();
    ColTitle();
    lFirstRow = true;
}

// A new page starts immediately unless lFinish is set, so while playing a page is always open for
// the next line.
void TReport::EndPage() {
    if (bEndPage) RunGuarded(Busy::endPage, [&] { bEndPage(*this); });
    PageTotal();
    oFooter->Say();
    if (bPostPage) RunGuarded(Busy::endPage, [&] { bPostPage(*this); });
    if (!lBreak && lFinish && bPostEnd) RunGuarded(Busy::endPage, [&] { bPostEnd(*this); });
    oDevice->EndPage();
    if (!lFinish) StartPage();
}

// A zero-height line draws nothing. When the line would reach nBottomRow (nRow 900 + h 50 against
// 940), the page ends first and the separator is dropped.
void TReport::StartLine(std::optional<double> height, bool separator) {
    double h = height.value_or(nStdLineHeight);
    if (h == 0) return;
    if (nRow + h >= nBottomRow) {
        EndPage();
        separator = false;
    }
    if (separator) Separator();
    Shadow(h);
    Grid(h);
    if (bStartLine) RunGuarded(Busy::startLine, [&] { bStartLine(*this); });
}

// The page ends once nRow reaches the bottom, so the following StartLine begins on a fresh page.
void TReport::EndLine(std::optional<double> height) {
    double h = height.value_or(nStdLineHeight);
    if (bEndLine) RunGuarded(Busy::endLine, [&] { bEndLine(*this); });
    nRow += h;
    lFirstRow = false;
    if (nRow >= nBottomRow) EndPage();
}

// Advances only when the page already has a row. At the top of a page, including one just opened
// by StartLine, nRow stays put.
void TReport::NewLine(std::optional<double> height) {
    StartLine(height);
    if (!lFirstRow) EndLine(height);
}

// Moves up by whole standard lines, with no page checks.
void TReport::BackLine(int lines) { nRow -= static_cast<double>(nStdLineHeight) * lines; }

// lNeedStart is cleared even when the data has ended, so the group is not asked to start again.
void TReport::StartGroup(int n) {
    if (n < 1 || n > static_cast<int>(aGroups.size())) return;
    TRGroup& g = *aGroups[n - 1];
    g.lNeedStart = false;
    if (!WhileOk()) return;
    if (bStartGroup) RunGuarded(Busy::startGroup, [&] { bStartGroup(g); });
    if (g.lHeader) {
        StartLine(g.nHeaderHeight);
        g.Header(nRow);
        EndLine(g.nHeaderHeight);
    }
}

// The group's total line is prepared at twice the footer height. Ejecting happens only when the
// page has rows and another printable record follows.
void TReport::EndGroup(int n) {
    if (n < 1 || n > static_cast<int>(aGroups.size())) return;
    TRGroup& g = *aGroups[n - 1];
    if (bEndGroup) RunGuarded(Busy::endGroup, [&] { bEndGroup(g); });
    if (!lSummary && lTotal) {
        StartLine(2.0 * g.nFooterHeight);
        TotalLine(nGroupLine, 0);
    }
    if (g.lFooter) {
        StartLine(g.nFooterHeight);
        g.Footer(nRow);
        EndLine(g.nFooterHeight);
    }
    if (bPostGroup) RunGuarded(Busy::endGroup, [&] { bPostGroup(g); });
    if (!lFirstRow && g.lEject && WhileOk() && ForOk()) EndPage();
    g.Reset();
    g.lNeedStart = true;
}

// Each title line is as tall as the tallest column title on it. Vertical rules join the title band
// only when there is an upper rule.
void TReport::ColTitle() {
    nRow = nTitleRow;
    TotalLine(nTitleUpLine, 1);
    for (int t = 1; t <= nMaxTitle; ++t) {
        int h = 0;
        for (auto& c : aColumns) {
            c->SayTitle(nRow, c->nCalCol, t);
            h = std::max(h, c->nTitleHeight);
        }
        if (nTitleUpLine != 0) Grid(h);
        nRow += h;
    }
    TotalLine(nTitleDnLine, 2);
    lFirstRow = true;
}

// Kind 1 draws a single rule and kind 2 a double one; other kinds draw nothing. In text mode,
// position picks the row of the character table and one standard line is used.
void TReport::TotalLine(int kind, int position) {
    if (kind != 1 && kind != 2) return;
    if (aColumns.empty()) return;
    if (TextOutput()) {
        // Box characters of code page 437: line, junction, left and right corner.
        static const char* const kChars[2][3][4] = {
            {{"\xC4", "\xC1", "\xC0", "\xD9"}, {"\xC4", "\xC2", "\xDA", "\xBF"},
             {"\xC4", "\xC5", "\xC3", "\xB4"}},
            {{"\xCD", "\xCF", "\xD4", "\xBE"}, {"\xCD", "\xD1", "\xD5", "\xB8"},
             {"\xCD", "\xD8", "\xC6", "\xB5"}}};
        int p = std::clamp(position, 0, 2);
        const char* const* ch = kChars[kind - 1][p];
        FontId f = Font(StdFontNo());
        int y = Int(nRow);
        for (auto& c : aColumns)
            oDevice->Say(y, c->nCalCol, Repeat(ch[0], c->nWidth), f, 0, {}, kTransparent, kSayLeft, true);
        Grid(nStdLineHeight, nRow, ch[1]);
        TRColumn& first = *aColumns.front();
        TRColumn& last = *aColumns.back();
        if (first.lGrid) oDevice->Say(y, first.nCalCol - 1, ch[2], f, 0, {}, kTransparent, kSayLeft, true);
        if (last.lGrid) oDevice->Say(y, last.nCalCol + last.nWidth, ch[3], f, 0, {}, kTransparent, kSayLeft, true);
        nRow += nStdLineHeight;
        return;
    }
    // With nPenHorzWidth 3, b is 30. Kind 1 places one rule at 15, while kind 2 places rules at 12
    // and 18. lJoin stretches each rule half a separator on both sides so that neighbouring
    // columns meet.
    double w = nPenHorzWidth;
    double b = kind == 1 ? Int(10 * w) : 10 * w;
    double ext = lJoin ? nSeparator / 2.0 : 0;
    std::vector<int> offsets = kind == 1 ? std::vector<int>{Int(b * 0.5)}
                                         : std::vector<int>{Int(b * 0.4), Int(b * 0.6)};
    for (auto& c : aColumns)
        for (int off : offsets)
            oDevice->Line(Int(nRow + off), Int(c->nCalCol - ext), Int(nRow + off),
                          Int(c->nCalCol + c->nWidth + ext), oPenHorz);
    int part = kind == 1 ? Int(b * 0.5) : Int(b * 0.6);
    int start = kind == 1 ? Int(b * 0.5) : Int(b * 0.4);
    // Position 0 runs the vertical rules down to the rule, position 1 starts them below it, and
    // any other position runs them through.
    if (position == 0) Grid(part, nRow);
    else if (position == 1) Grid(part, nRow + start);
    else Grid(b, nRow);
    nRow += b;
}

// Totals print on every page only with lPageTotal, and otherwise only at the finish. Without them,
// just a closing rule is drawn, and only when separators or joins are on.
void TReport::PageTotal() {
    if (!lTotal || (!lPageTotal && !lFinish)) {
        if (lSeparator || lJoin) TotalLine(nTotalLine, 0);
        return;
    }
    if (lBoxOnTotal) {
        TotalLine(nTotalLine, 2);
        Grid(nStdLineHeight);
    } else {
        TotalLine(nTotalLine, 0);
    }
    const std::string& label = lFinish ? cGrandTotal : cPageTotal;
    if (!label.empty() && !aColumns.empty()) {
        int fn = StdFontNo();
        oDevice->Say(Int(nRow), aColumns[0]->nCalCol, label, Font(fn), 0, FontColor(fn), kOpaque,
                     kSayLeft);
    }
    // The column totals share the label's row.
    for (auto& c : aColumns) c->SayTotal(nRow, c->nCalCol);
    nRow += nStdLineHeight;
    if (lBoxOnTotal) TotalLine(nTotalLine, 0);
}

// Text mode repeats chr nSeparator times on each side of every grid column, over at least one row.
// Graphic mode draws lines half a separator outside the column.
void TReport::Grid(std::optional<double> height, std::optional<double> row, const std::string& chr) {
    double h = height.value_or(nStdLineHeight);
    if (!lGrid || h == 0) return;
    double y = row.value_or(nRow);
    if (TextOutput()) {
        FontId f = Font(StdFontNo());
        std::string bar = Repeat(chr, nSeparator);
        for (int r = 0; r < std::max(1, Int(h)); ++r)
            for (auto& c : aColumns) {
                if (!c->lGrid) continue;
                oDevice->Say(Int(y) + r, c->nCalCol - nSeparator, bar, f, 0, {}, kTransparent, kSayLeft, true);
                oDevice->Say(Int(y) + r, c->nCalCol + c->nWidth, bar, f, 0, {}, kTransparent, kSayLeft, true);
            }
        return;
    }
    for (auto& c : aColumns) {
        if (!c->lGrid) continue;
        int x1 = Int(c->nCalCol - nSeparator / 2.0);
        int x2 = Int(c->nCalCol + c->nWidth + nSeparator / 2.0);
        PenId pen = Pen(c->nPen);
        oDevice->Line(Int(y), x1, Int(y + h), x1, pen);
        oDevice->Line(Int(y), x2, Int(y + h), x2, pen);
    }
}

// Text mode builds the whole rule as one string, starting a separator left of the margin, with a
// junction between columns and another character at the end.
void TReport::Separator(int pen, std::optional<double> row) {
    double y = row.value_or(nRow);
    if (TextOutput()) {
        std::string s = "\xC3";
        for (auto& c : aColumns) s += Repeat("\xC4", c->nWidth) + "\xC5";
        s.back() = '\xB4';
        oDevice->Say(Int(y), nMargin - nSeparator, s, Font(StdFontNo()), 0, {}, kTransparent,
                     kSayLeft, true);
        Shadow(nStdLineHeight);
        nRow += nStdLineHeight;
        return;
    }
    for (auto& c : aColumns) c->Separator(y);
    // A small gap below the rule, over which the vertical rules run on.
    double pw = pen > 0 && pen < static_cast<int>(aPen.size()) ? aPenWidth[pen - 1] : nPenHorzWidth;
    NewLine(4 * pw);
}

// The shading brush is created once and reused. The fill widens by two pen widths on each side to
// cover grid columns' rules.
void TReport::Shadow(double height) {
    if (!lShadow || TextOutput()) return;
    if (!oShdBrush) oShdBrush = oDevice->CreateBrush(nClrShadow);
    for (auto& c : aColumns) {
        if (!c->lShadow) continue;
        int ext = c->lGrid ? 2 * PenWidth(c->nPen) : 0;
        oDevice->FillRect(Int(nRow), c->nCalCol - ext, Int(nRow + height), c->nCalCol + c->nWidth + ext,
                          oShdBrush);
    }
}

// An out-of-range column or font falls back to 1. Trailing blanks are removed before measuring so
// that right alignment (2) is flush; 3 centres the text.
void TReport::Say(int col, const Value& value, int font, int align, std::optional<double> row,
                  const std::string&) {
    if (aColumns.empty()) return;
    if (col < 1 || col > static_cast<int>(aColumns.size())) col = 1;
    if (font < 1 || font > static_cast<int>(aFont.size())) font = 1;
    TRColumn& c = *aColumns[col - 1];
    std::string text = RTrim(ValueText(value));
    FontId f = Font(font);
    int w = oDevice->GetTextWidth(text, f);
    int x = c.nCalCol;
    if (align == 2) x = c.nCalCol + c.nWidth - w;
    else if (align == 3) x = c.nCalCol + c.nWidth / 2 - w / 2;
    oDevice->Say(Int(row.value_or(nRow)), x, text, f, 0, FontColor(font), kTransparent, kSayLeft);
}

// Unit 2 means centimetres and anything else means inches. The sizes become inches, then pixels:
// 5.08 cm at nLogPixY 96 gives 192.
void TReport::SayBitmap(double row, double col, const std::string& bitmap, double size1,
                        double size2, int unit) {
    std::pair<double, double> p;
    if (unit == 2) {
        p = oDevice->Cmtr2Pix(row, col);
        size1 /= 2.54;
        size2 /= 2.54;
    } else {
        p = oDevice->Inch2Pix(row, col);
    }
    oDevice->SayBitmap(Int(p.first), Int(p.second), bitmap, Int(size1 * nLogPixY), Int(size2 * nLogPixX));
}

// Both corners are converted in the same unit.
static std::pair<std::pair<double, double>, std::pair<double, double>> Corners(
    ReportDevice& d, double top, double left, double bottom, double right, int unit) {
    if (unit == 2) return {d.Cmtr2Pix(top, left), d.Cmtr2Pix(bottom, right)};
    return {d.Inch2Pix(top, left), d.Inch2Pix(bottom, right)};
}

void TReport::Box(double top, double left, double bottom, double right, int pen, int unit) {
    auto [a, b] = Corners(*oDevice, top, left, bottom, right, unit);
    oDevice->Box(Int(a.first), Int(a.second), Int(b.first), Int(b.second), Pen(pen));
}

void TReport::Line(double top, double left, double bottom, double right, int pen, int unit) {
    auto [a, b] = Corners(*oDevice, top, left, bottom, right, unit);
    oDevice->Line(Int(a.first), Int(a.second), Int(b.first), Int(b.second), Pen(pen));
}

}  // namespace bruvano
