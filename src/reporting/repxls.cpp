/*
 * Turns a report into a spreadsheet file by replaying it. The constructor rewinds the report,
 * registers its fonts and number formats, then opens a TFileXLS writer. Save has the report
 * stabilize, size the columns and play through this exporter, then closes the file. While the
 * report plays, its callbacks land in StartPage, SayData, Say and the group and page methods,
 * which place cells at the shared cursor nRow and move it on. TXReport::SaveXLS ties these steps
 * together and tells the user how the save went.
 */
#include "reporting/repxls.h"

#include <algorithm>
#include <cmath>

#include "gui/msgbox.h"
#include "reporting/rpicture.h"
#include "table/strings.h"

namespace bruvano {

namespace {
// Border codes passed to the writer: kTop goes on the first column-title row and on totals,
// kBottom on the last title row, and kBox on total rows when lBoxOnTotal is set.
constexpr int kTop = 32, kBottom = 64, kBox = 120;

// A value as a cell holds it: a text without the blanks that pad it to its field or place it
// on paper (the sheet aligns by itself, and padded texts sort, filter and compare wrong), a
// text of blanks as an empty cell; numbers and dates as they are.
Value CellValue(const Value& v) {
    if (!v.IsText()) return v;
    std::string t = Trim(v.Text());
    return t.empty() ? Value() : Value(std::move(t));
}

}  // namespace

// Numbers keep as many decimals as the mask has characters after its first dot, with the blanks
// around them removed: "999,999.99" gives "#,##0.00", "99.999 " gives "#,##0.000", and a mask with
// no dot gives "#,##0". Dates get a fixed day-first format and every other type "General"; the
// mask's other characters are not read.
std::string CHANGEPICTURE(const std::string& mask, Value::Type type) {
    switch (type) {
        case Value::Type::Number: {
            size_t dot = mask.find('.');
            if (dot == std::string::npos) return "#,##0";
            return "#,##0." + std::string(Trim(mask.substr(dot + 1)).size(), '0');
        }
        case Value::Type::Date: return "dd/mm/yyyy";
        default: return "General";
    }
}

// "Vendite - Marzo" becomes "VENDITE", then "VENDITE.XLS"; "Conti clienti" becomes
// "CONTI_CLIENTI.XLS". The first " - " cuts off all that follows, and the extension's dot survives
// because '.' is not in the replaced set.
std::string XlsFileName(const std::string& cName) {
    std::string name = Upper(Trim(cName));
    size_t dash = name.find(" - ");
    if (dash != std::string::npos) name = Trim(name.substr(0, dash));
    name += ".XLS";
    // Blanks as the program always did; "/" and the other characters Windows refuses in a
    // file name would name a folder or fail.
    for (char& c : name)
        if (static_cast<unsigned char>(c) < 32 || std::string(" \\/:*?\"<>|").find(c) != std::string::npos)
            c = '_';
    return name;
}

bool TRepXLS::Replayable(TXReport& r) { return r.oTable != nullptr || static_cast<bool>(r.bPreInit); }

TRepXLS::TRepXLS(TXReport& report, std::string file) : oRpt(&report), cFile(std::move(file)) {
    TXReport& r = *oRpt;
    r.Cargo = Value(1);
    // The table goes back to its first row before bPreInit runs, so the type probe below reads the
    // first row the report will play.
    if (r.oTable) r.oTable->GoTop();
    if (r.bPreInit) r.bPreInit(r);
    // Fonts are registered in the report's order, so aFont[n-1] is the writer font of report font
    // n; a zero nLogPixY falls back to 10 points.
    for (const DeviceFont& f : r.aDevFont) {
        // Points to the nearest whole number, halves up: 83 pixels at 600 dpi give 10.
        double size = r.nLogPixY ? std::floor(f.nHeight * 72.0 / r.nLogPixY + 0.5) : 10;
        aFont.push_back(XLSFONT(f.cFaceName, size, f.lBold, f.lItalic, f.lUnderline, f.lStrikeOut));
    }
    // One format is registered per distinct format text, for every data line with its own mask or
    // falling back to cTotalPict. The type comes from evaluating the line now, so a line whose
    // first row is a number gets the numeric format; when the report cannot be rewound, every line
    // counts as text and registers "General".
    for (auto& c : r.aColumns) {
        for (size_t l = 0; l < c->aData.size(); ++l) {
            const std::string& mask = l < c->aPicture.size() ? c->aPicture[l] : c->cTotalPict;
            if (mask.empty()) continue;
            // The type of the report's own first row, when it can be read again.
            Value::Type type = Replayable(r) ? c->aData[l]().type() : Value::Type::Text;
            std::string fmt = CHANGEPICTURE(mask, type);
            bool known = std::any_of(aFormat.begin(), aFormat.end(),
                                     [&](auto& p) { return p.second == fmt; });
            if (!known) aFormat.emplace_back(XLSFORMAT(fmt), fmt);
        }
        // Column totals start from zero for this replay.
        c->nTotal = 0;
    }
    // The writer copies the font and format tables now: everything is registered before.
    oXls = std::make_unique<TFileXLS>(cFile, true, 0, false, true);
}

// Returns the writer number registered for the format that mask and type give, or 0 when the
// constructor registered none, as for a mask probed as text that now holds a number.
int TRepXLS::cFormat(const std::string& mask, Value::Type type) const {
    std::string fmt = CHANGEPICTURE(mask, type);
    for (auto& p : aFormat)
        if (p.second == fmt) return p.first;
    return 0;
}

// Report font numbers are 1-based; 0 and out-of-range numbers give writer font 0.
int TRepXLS::cFont(int n) const {
    return n >= 1 && n <= static_cast<int>(aFont.size()) ? aFont[n - 1] : 0;
}

void TRepXLS::FormatColumns() {
    for (size_t i = 0; i < oRpt->aColumns.size(); ++i) {
        int n = static_cast<int>(i) + 1;
        oXls->SetCol(n, n, oRpt->aColumns[i]->nWidth / 18.85, false);
    }
}

bool TRepXLS::Save() {
    TXReport& r = *oRpt;
    // With groups, rows failing ForOk are skipped first, so Stabilize's ValueNow reads the group
    // value of the first row that will be written.
    if (!r.aGroups.empty())
        while (r.WhileOk() && !r.ForOk()) r.Skip(1);
    auto work = [&] {
        r.Stabilize();  // the exporter's, through the report
        FormatColumns();
        r.Play();
    };
    // When a busy hook is set, it receives the work; the file gets rows only if the hook runs it.
    if (ReportHooks().busy) ReportHooks().busy("Esportazione EXCEL ...", work);
    else work();
    oXls->SetDisplay(0, 0, 200, 300, false, false, true, true, false);
    // lFailed is read after End, so it covers the closing of the file too.
    oXls->End();
    return !oXls->lFailed;
}

void TRepXLS::Stabilize() {
    TXReport& r = *oRpt;
    // nMaxData is the most data lines any column has. Columns with fewer get entries yielding "",
    // so columns of 2 and 3 lines give nMaxData 3 and one padding entry for the first.
    r.nMaxTitle = r.nMaxData = 0;
    for (auto& c : r.aColumns) {
        r.nMaxTitle = std::max(r.nMaxTitle, static_cast<int>(c->aTitle.size()));
        r.nMaxData = std::max(r.nMaxData, static_cast<int>(c->aData.size()));
    }
    r.aData.assign(r.aColumns.size(), {});
    for (size_t i = 0; i < r.aColumns.size(); ++i)
        for (int l = 0; l < r.nMaxData; ++l)
            r.aData[i].push_back(l < static_cast<int>(r.aColumns[i]->aData.size())
                                     ? r.aColumns[i]->aData[l]
                                     : DataFn([] { return Value(""); }));
    // Group sums restart at zero per column, and the old and current group values both take the
    // value now, so the first row raises no break.
    r.lGroup = !r.aGroups.empty();
    for (auto& g : r.aGroups) {
        g->aTotal.assign(r.aColumns.size(), 0.0);
        g->cOldValue = g->cValue = g->ValueNow();
    }
    r.lTotal = std::any_of(r.aColumns.begin(), r.aColumns.end(), [](auto& c) { return c->lTotal; });
    // With lFinish false, PageTotal takes the page-total path and EndPage starts a new page until
    // Play ends.
    r.lStable = true;
    r.lFinish = false;
}

void TRepXLS::LineCell(int row, int pad, const std::string& text, int font) {
    // Pad 3 centres the line in the middle column, (cols + 1) / 2: 5 columns give column 3, 4 give
    // column 2. Pad 2 right-aligns it in the last column, and any other pad puts it left in column
    // 1. With no columns the sheet counts as one column wide.
    int cols = std::max(1, static_cast<int>(oRpt->aColumns.size()));
    int col = 1, align = 1;
    if (pad == 3) {
        col = std::max(1, (cols + 1) / 2);  // half the columns, halves up
        align = 2;
    } else if (pad == 2) {
        col = cols;
        align = 3;
    }
    oXls->Say(row, col, CellValue(Value(text)), false, false, cFont(font), 0, false, 0, align);
}

void TRepXLS::SayHeader() {
    TRLine& h = *oRpt->oHeader;
    // Blank header lines are skipped and take no row, so k counts only written lines and the
    // cursor moves past exactly those.
    int k = 0;
    for (size_t i = 0; i < h.aLine.size(); ++i) {
        std::string text = h.aLine[i]();
        if (IsBlank(text)) continue;
        ++k;
        LineCell(nRow + k, h.aPad[i], text, h.aFont[i]());
    }
    nRow += k;
}

void TRepXLS::SayTitle() {
    TRLine& t = *oRpt->oTitle;
    int n = static_cast<int>(t.aLine.size());
    // Title lines keep their rows even when blank: line i goes to row nRow+i+1.
    for (int i = 0; i < n; ++i) {
        std::string text = t.aLine[i]();
        if (!IsBlank(text)) LineCell(nRow + i + 1, t.aPad[i], text, t.aFont[i]());
    }
    // The cursor ends one row past the last title line and never below 2: with no title lines and
    // nRow 0 it becomes 2.
    nRow = std::max(nRow + n + 1, 2);
}

void TRepXLS::ColTitle() {
    TXReport& r = *oRpt;
    int n = r.nMaxTitle;
    for (int t = 1; t <= n; ++t) {
        int border = 0;
        // A single title row takes the top and bottom rules only as nTitleUpLine and nTitleDnLine
        // ask. With several rows, the first always gets the top rule, the last the bottom rule and
        // those between none; columns with fewer titles get empty bordered cells.
        if (n == 1) border = (r.nTitleUpLine ? kTop : 0) + (r.nTitleDnLine ? kBottom : 0);
        else if (t == 1) border = kTop;
        else if (t == n) border = kBottom;
        for (size_t i = 0; i < r.aColumns.size(); ++i) {
            TRColumn& c = *r.aColumns[i];
            int col = static_cast<int>(i) + 1;
            Value v = CellValue(Value(t <= static_cast<int>(c.aTitle.size()) ? c.aTitle[t - 1]() : ""));
            oXls->Say(nRow + t, col, v, false, false, cFont(c.bTitleFont()), 0, false, border,
                      XlsAlign(c.nPad));
        }
    }
    // Titles fill nRow+1 to nRow+n; the cursor moves to nRow+n+2, leaving one empty row before the
    // first data row.
    nRow += n + 2;
}

void TRepXLS::StartPage() {
    TXReport& r = *oRpt;
    // bStartPage runs before the header; header, title and column titles then each advance nRow in
    // turn.
    if (r.bStartPage) RunGuarded(Busy::startPage, [&] { r.bStartPage(r); });
    SayHeader();
    SayTitle();
    ColTitle();
    r.lFirstRow = true;
}

void TRepXLS::Play() {
    TXReport& r = *oRpt;
    StartPage();
    for (size_t i = 0; i < r.aGroups.size(); ++i) {
        r.aGroups[i]->Reset();
        r.StartGroup(static_cast<int>(i) + 1);
    }
    // Each row passing ForOk writes nMaxData sheet rows, one per data line. With lSummary nothing
    // is written, but totals still accumulate.
    while (!r.lBreak && r.WhileOk()) {
        r.Refresh();
        if (!r.ForOk()) {
            r.Skip(1);
            continue;
        }
        if (r.lGroup)
            for (auto& g : r.aGroups) g->Evaluate();
        if (r.bStartRecord) r.bStartRecord(r);
        for (int l = 1; l <= r.nMaxData; ++l) {
            r.nDataLine = l;
            for (size_t i = 0; i < r.aColumns.size(); ++i) {
                TRColumn& c = *r.aColumns[i];
                if (!r.lSummary) SayData(static_cast<int>(i) + 1, l);
                // Only numeric values are added, for columns with lTotal whose bTotalExpr, when
                // set, agrees. Each value goes into the column's running total and into the sum of
                // every group.
                if (r.lTotal && c.lTotal && (!c.bTotalExpr || c.bTotalExpr())) {
                    Value v = r.aData[i][l - 1]();
                    if (v.IsNumber()) {
                        c.nTotal += v.Number();
                        if (r.lGroup)
                            for (auto& g : r.aGroups)
                                if (i < g->aTotal.size()) g->aTotal[i] += v.Number();
                    }
                }
            }
            if (!r.lSummary) ++nRow;
        }
        r.Skip(1);
        if (r.lGroup) {
            while (r.WhileOk() && !r.ForOk()) r.Skip(1);
            for (size_t i = r.aGroups.size(); i-- > 0;)
                if (r.aGroups[i]->Check()) r.EndGroup(static_cast<int>(i) + 1);
            for (size_t i = 0; i < r.aGroups.size(); ++i)
                if (r.aGroups[i]->lNeedStart) r.StartGroup(static_cast<int>(i) + 1);
        }
    }
    // After the last row, groups that counted rows are closed innermost first.
    if (r.lGroup)
        for (size_t i = r.aGroups.size(); i-- > 0;)
            if (r.aGroups[i]->nCounter > 0) r.EndGroup(static_cast<int>(i) + 1);
    // lFinish is set before EndPage so PageTotal writes the grand total under cGrandTotal and
    // EndPage starts no further page.
    r.lFinish = true;
    if (r.bEnd) r.bEnd(r);
    EndPage();
}

void TRepXLS::SayData(int c, int l) {
    TRColumn& col = *oRpt->aColumns[c - 1];
    // A column with fewer data lines than nMaxData leaves its cell empty on the extra rows. The
    // format is looked up by the value's type now, so a line whose type changed since the
    // constructor's probe may find none and get 0.
    if (l > static_cast<int>(col.aData.size())) return;
    Value v = CellValue(col.aData[l - 1]());
    const std::string& mask = l <= static_cast<int>(col.aPicture.size()) ? col.aPicture[l - 1] : col.cTotalPict;
    int fmt = mask.empty() ? 0 : cFormat(mask, v.type());
    oXls->Say(nRow, c, v, false, false, cFont(col.bDataFont()), fmt, false, 0, XlsAlign(col.nPad));
}

// The row argument is not used: the cell goes to the current nRow, in column 1 or later.
void TRepXLS::Say(int col, const Value& value, int font, int align, double, const std::string& mask) {
    int fmt = mask.empty() ? 0 : cFormat(mask, value.type());
    oXls->Say(nRow, std::max(col, 1), CellValue(value), false, false, cFont(font), fmt, false, 0, XlsAlign(align));
}

void TRepXLS::StartLine(double) {
    TXReport& r = *oRpt;
    if (r.bStartLine) RunGuarded(Busy::startLine, [&] { r.bStartLine(r); });
}

void TRepXLS::EndLine(double) {
    TXReport& r = *oRpt;
    if (r.bEndLine) RunGuarded(Busy::endLine, [&] { r.bEndLine(r); });
    // Of the line callbacks, only EndLine moves the cursor, one row per report line.
    ++nRow;
}

void TRepXLS::PageTotal() {
    TXReport& r = *oRpt;
    int cols = static_cast<int>(r.aColumns.size());
    // Without totals, or on a page that is not the last when page totals are off, only a top-ruled
    // empty row is written, and only with lSeparator or lJoin.
    if (!r.lTotal || (!r.lPageTotal && !r.lFinish)) {
        if (r.lSeparator || r.lJoin)
            for (int c = 1; c <= cols; ++c) oXls->Blank(nRow, c, false, false, 0, 0, false, kTop, 0);
        return;
    }
    int border = r.lBoxOnTotal ? kBox : kTop;
    for (int c = 1; c <= cols; ++c) {
        TRColumn& col = *r.aColumns[c - 1];
        if (col.lTotal) {
            int fmt = col.cTotalPict.empty() ? 0 : cFormat(col.cTotalPict, Value::Type::Number);
            oXls->Say(nRow, c, Value(col.nTotal), false, false, cFont(col.bTotalFont()), fmt,
                      false, border, XlsAlign(col.nPad));
        } else {
            oXls->Blank(nRow, c, false, false, 0, 0, false, border, 0);
        }
    }
    const std::string& label = r.lFinish ? r.cGrandTotal : r.cPageTotal;
    // The label goes in column 1 after the totals, so it replaces that column's cell; nRow is not
    // advanced here.
    if (!label.empty()) oXls->Say(nRow, 1, CellValue(Value(label)), false, false, cFont(1), 0, false, border, 1);
}

void TRepXLS::EndPage() {
    TXReport& r = *oRpt;
    if (r.bEndPage) RunGuarded(Busy::endPage, [&] { r.bEndPage(r); });
    PageTotal();
    if (r.bPostPage) RunGuarded(Busy::endPage, [&] { r.bPostPage(r); });
    if (r.lFinish && r.bPostEnd) RunGuarded(Busy::endPage, [&] { r.bPostEnd(r); });
    // The break goes below the row after the cursor. Unless the report has finished, as after a
    // group eject, a new page then repeats header, titles and column titles.
    oXls->AddBreak("HORIZONTAL", {nRow + 1});
    if (!r.lFinish) StartPage();
}

void TRepXLS::StartGroup(int n) {
    TXReport& r = *oRpt;
    if (n < 1 || n > static_cast<int>(r.aGroups.size())) return;
    TRGroup& g = *r.aGroups[n - 1];
    // lNeedStart is cleared even when no rows remain, so Play does not try to open the group
    // again.
    g.lNeedStart = false;
    if (!r.WhileOk()) return;
    if (r.bStartGroup) RunGuarded(Busy::startGroup, [&] { r.bStartGroup(g); });
    if (g.lHeader) {
        oXls->Say(nRow, 1, CellValue(Value(g.bHeader())), false, false, cFont(g.bHeadFont()), 0, false, 0, 1);
        ++nRow;
        // In summary mode with no footer text, the group's sums go on the row after the header;
        // TotalGroup does not move nRow.
        if (g.bFooter().empty() && r.lSummary) TotalGroup(g, 0);
    }
}

void TRepXLS::EndGroup(int n) {
    TXReport& r = *oRpt;
    if (n < 1 || n > static_cast<int>(r.aGroups.size())) return;
    TRGroup& g = *r.aGroups[n - 1];
    if (r.bEndGroup) RunGuarded(Busy::endGroup, [&] { r.bEndGroup(g); });
    // Totals get the top rule only when data rows are written and totals exist.
    int border = !r.lSummary && r.lTotal ? kTop : 0;
    if (g.lFooter) {
        TotalGroup(g, border);
        // The footer text follows the totals in column 1 of the same row, so it replaces that
        // column's cell.
        oXls->Say(nRow, 1, CellValue(Value(g.bFooter())), false, false, cFont(g.bFootFont()), 0, false, border, 1);
    } else if (!r.lSummary) {
        TotalGroup(g, border);
    }
    if (!r.lSummary) ++nRow;
    if (r.bPostGroup) RunGuarded(Busy::endGroup, [&] { r.bPostGroup(g); });
    // With lEject and a printable row still to come, the page ends with its totals and a break and
    // a new page starts; otherwise an empty row separates the groups. Reset and lNeedStart let
    // Play reopen the group on the next row.
    if (g.lEject && r.WhileOk() && r.ForOk()) EndPage();
    else ++nRow;
    g.Reset();
    g.lNeedStart = true;
}

void TRepXLS::TotalGroup(TRGroup& g, int border) {
    TXReport& r = *oRpt;
    if (!r.lTotal) return;
    for (size_t i = 0; i < r.aColumns.size(); ++i) {
        TRColumn& c = *r.aColumns[i];
        int col = static_cast<int>(i) + 1;
        if (c.lTotal) {
            int fmt = c.cTotalPict.empty() ? 0 : cFormat(c.cTotalPict, Value::Type::Number);
            // Columns beyond the group's sums show 0; the row is written at nRow, which the caller
            // advances.
            double v = i < g.aTotal.size() ? g.aTotal[i] : 0;
            oXls->Say(nRow, col, Value(v), false, false, cFont(c.bTotalFont()), fmt, false, border,
                      XlsAlign(c.nPad));
        } else {
            oXls->Blank(nRow, col, false, false, 0, 0, false, border, 0);
        }
    }
}

std::string TXReport::SaveXLS() {
    std::string file = XlsFileName(cName);
    lExport = true;
    oEXPORT.reset();  // the previous export's writer is done with the file
    auto exporter = std::make_shared<TRepXLS>(*this, file);
    oEXPORT = exporter;
    auto& ui = ReportHooks();
    const std::string& title = gui::MsgTitle();  // the program's title
    // On failure the user is told and an empty name is returned; a cut-short file still returns
    // its name.
    if (!exporter->Save()) {
        // alert is preferred and info is used when it is missing; with neither set, no message is
        // shown.
        auto& say = ui.alert ? ui.alert : ui.info;
        if (say) say("Impossibile salvare il report in\r" + file, title);
        return "";
    }
    // nRowPast is non-zero when the report needed rows past the sheet's last; both counts are
    // formatted with the report's own picture transform and trimmed.
    if (int past = exporter->oXls->nRowPast) {
        // The file holds the rows up to the sheet's last: never "saved" as if complete.
        auto rows = [](int n) { return Trim(ReportTransform(Value(n), "@E 999,999,999")); };
        const std::string max = rows(TFileXLS::MaxRow());
        auto& say = ui.alert ? ui.alert : ui.info;
        if (say)
            say("Il foglio elettronico contiene al massimo " + max + " righe e il report ne richiede " + rows(past) +
                    ":\rsono state scritte solo le prime " + max + " righe in\r" + file,
                title);
        return file;
    }
    if (ui.info) ui.info("Report salvato in\r" + file, title);
    return file;
}

}  // namespace bruvano
