// The report: construction from the sixteen arguments, the layout of a page, the run under
// the progress dialog and the end, with its fonts, pens and device.
#include <algorithm>
#include <cmath>

#include "reporting/report.h"
#include "reporting/rfile.h"

namespace bruvano {

// One hook table for the whole program, made on first use and read by every report.
ReportUi& ReportHooks() {
    static ReportUi ui;
    return ui;
}

// Truncates toward zero: 10 points at 600 per inch is 83.33 pixels, kept as 83.
static int Int(double v) { return static_cast<int>(v); }

// Picks the device and names the job. Only when the device has a DC does it turn fonts and pens
// into device units and set 0.2 inch margins. A given device sets screen or printer from its
// lMeta. Otherwise the printer flag, the screen flag and the file name are tried in that order,
// and with none of them a printer device is used and lPrinter is forced on.
TReport::TReport(std::vector<TextFn> aTitle, std::vector<TextFn> aHead,
                 std::vector<TextFn> aFoot, std::vector<RFont> fonts, std::vector<RPen> pens,
                 bool summary, std::string rptFile, std::string resName, bool printer,
                 bool screen, std::string file, std::shared_ptr<ReportDevice> device,
                 std::string name, std::string titleAlign, std::string headAlign,
                 std::string footAlign)
    : cRptFile(std::move(rptFile)), cResName(std::move(resName)), cFile(std::move(file)),
      cName(std::move(name)), lSummary(summary), lPrinter(printer), lScreen(screen) {
    bStdFont = [] { return 1; };
    bPreview = [this](std::shared_ptr<ReportDevice> d) {
        if (ReportHooks().preview) ReportHooks().preview(d, *this);
        else if (d) d->End();  // nothing can show the pages
    };
    // Titles default to centred, headers and footers to left.
    int titlePad = AlignCode(titleAlign, 3);
    int headPad = AlignCode(headAlign, 1);
    int footPad = AlignCode(footAlign, 1);
    // Made before the device is known, so a report that cannot print still has them.
    oHeader = std::make_unique<TRLine>(std::move(aHead), this, headPad);
    oTitle = std::make_unique<TRLine>(std::move(aTitle), this, titlePad);
    oFooter = std::make_unique<TRLine>(std::move(aFoot), this, footPad);

    auto& ui = ReportHooks();
    // Without a printer hook there is no device, and the report stays uncreated.
    auto printerDevice = [&](bool pageFile) -> std::shared_ptr<ReportDevice> {
        return ui.printer ? ui.printer(cName, pageFile) : nullptr;
    };
    if (device) {
        oDevice = std::move(device);
        // A metafile device counts as screen output, any other as a printer, whatever flags were
        // passed.
        lScreen = oDevice->lMeta();
        lPrinter = !lScreen;
    } else if (lPrinter) {
        oDevice = printerDevice(false);
    } else if (lScreen) {
        oDevice = printerDevice(true);
    } else if (!cFile.empty()) {
        oDevice = std::make_shared<TRFile>(cFile);
        lPrinter = false;
    } else {
        oDevice = printerDevice(false);
        lPrinter = true;
    }
    // The caller's name wins, then the device's document name, then a fixed default.
    if (cName.empty()) cName = oDevice ? oDevice->cDocument() : "";
    if (cName.empty()) cName = "Printing report";
    if (!oDevice || !oDevice->HasDC()) return;

    lCreated = true;
    nWidth = oDevice->nHorzRes();
    nHeight = oDevice->nVertRes();
    nLogPixX = oDevice->nLogPixelX();
    nLogPixY = oDevice->nLogPixelY();

    if (fonts.empty()) fonts.push_back(RFont{});
    for (const RFont& f : fonts) {
        // The kit reports a font made with width 0 as 0.44 times its height wide.
        double h = std::fabs(f.nHeight);
        // Points become pixels at 72 per inch on each axis. A height of -10 with width 0 at 600
        // per inch gives height 83 and width Int(4.4*600/72) = 36.
        double w = f.nWidth != 0 ? std::fabs(f.nWidth) : 0.44 * h;
        DeviceFont d;
        d.cFaceName = f.cFaceName;
        d.nWidth = Int(w * nLogPixX / 72);
        d.nHeight = Int(h * nLogPixY / 72);
        d.lBold = f.lBold;
        d.lItalic = f.lItalic;
        d.lUnderline = f.lUnderline;
        d.lStrikeOut = f.lStrikeOut;
        d.nEscapement = f.nEscapement;
        d.nOrientation = f.nOrientation;
        d.nWeight = f.nWeight;
        d.nCharSet = f.nCharSet;
        d.nOutPrecision = f.nOutPrecision;
        d.nClipPrecision = f.nClipPrecision;
        d.nQuality = f.nQuality;
        aDevFont.push_back(d);
        aFont.push_back(oDevice->CreateFont(d));
    }

    if (pens.empty()) pens.push_back(RPen{});
    // pens[0] also makes oPenHorz, the fallback of Pen(n). Its width keeps its fraction: 1 point
    // at 600 per inch is 8.33, and the pen is drawn with 8.
    nPenHorzWidth = pens[0].nWidth * nLogPixX / 72;
    oPenHorz = oDevice->CreatePen(pens[0].nStyle, Int(nPenHorzWidth), pens[0].nColor);
    for (const RPen& p : pens) {
        int w = Int(p.nWidth * nLogPixX / 72);
        aPenWidth.push_back(w);
        aPen.push_back(oDevice->CreatePen(p.nStyle, w, p.nColor));
    }

    aClrText.assign(aFont.size(), 0);
    // 0.2 inch is 120 pixels at 600 per inch.
    nLeftMargin = nRightMargin = Int(0.2 * nLogPixX);
    nTopMargin = nDnMargin = Int(0.2 * nLogPixY);
}

TReport::~TReport() { ReleaseResources(); }

void TReport::ReleaseResources() {
    // released_ makes this run once, so End followed by the destructor frees each handle one time.
    // Zeroing and clearing afterwards makes Font and Pen answer 0.
    if (released_ || !oDevice) return;
    released_ = true;
    if (oShdBrush) oDevice->ReleaseBrush(oShdBrush);
    for (FontId f : aFont) oDevice->ReleaseFont(f);
    for (PenId p : aPen) oDevice->ReleasePen(p);
    if (oPenHorz) oDevice->ReleasePen(oPenHorz);
    oShdBrush = oPenHorz = 0;
    aFont.clear();
    aPen.clear();
}

// A number out of range falls back to the first font; 0 comes back only when there are no fonts.
FontId TReport::Font(int n) const {
    if (aFont.empty()) return 0;
    return n >= 1 && n <= static_cast<int>(aFont.size()) ? aFont[n - 1] : aFont[0];
}

Color TReport::FontColor(int n) const {
    if (aClrText.empty()) return 0;
    return n >= 1 && n <= static_cast<int>(aClrText.size()) ? aClrText[n - 1] : aClrText[0];
}

// Out of range falls back to oPenHorz, and PenWidth then answers its truncated width.
PenId TReport::Pen(int n) const {
    return n >= 1 && n <= static_cast<int>(aPen.size()) ? aPen[n - 1] : oPenHorz;
}

int TReport::PenWidth(int n) const {
    return n >= 1 && n <= static_cast<int>(aPenWidth.size()) ? aPenWidth[n - 1] : Int(nPenHorzWidth);
}

int TReport::StdFontNo() const { return bStdFont ? bStdFont() : 1; }

void TReport::Refresh() {
    if (ReportHooks().refresh) ReportHooks().refresh();
}

void TReport::AddColumn(std::shared_ptr<TRColumn> col) {
    col->oReport = this;
    aColumns.push_back(std::move(col));
}

void TReport::DelColumn(int n) {
    if (n >= 1 && n <= static_cast<int>(aColumns.size())) aColumns.erase(aColumns.begin() + (n - 1));
}

void TReport::InsColumn(std::shared_ptr<TRColumn> col, int n) {
    col->oReport = this;
    // Positions are one-based and clamped: 0 inserts first, and any number past the end appends.
    n = std::clamp(n, 1, static_cast<int>(aColumns.size()) + 1);
    aColumns.insert(aColumns.begin() + (n - 1), std::move(col));
}

void TReport::AddGroup(std::shared_ptr<TRGroup> group) {
    group->oReport = this;
    aGroups.push_back(std::move(group));
}

void TReport::DelGroup(int n) {
    if (n >= 1 && n <= static_cast<int>(aGroups.size())) aGroups.erase(aGroups.begin() + (n - 1));
}

// Lays out the page from the current columns, groups and margins: pattern metrics, padded data
// table, report width, centred margin, column positions, band rows and last data row. It returns
// before setting lStable to ask for landscape or when a too-wide report is declined; Activate
// reads lStable and lIsNarrow afterwards.
void TReport::Stabilize() {
    if (aColumns.empty()) {
        lCreated = false;
        return;
    }
    ReportDevice& d = *oDevice;
    FontId stdFont = Font(StdFontNo());
    // A separator set beforehand is kept. The line height is measured again on every call.
    if (nSeparator == 0) nSeparator = d.GetTextWidth(cCharPattern, stdFont);
    nStdLineHeight = d.GetTextHeight(cCharPattern, stdFont);

    nMaxTitle = nMaxData = 0;
    for (auto& c : aColumns) {
        nMaxTitle = std::max(nMaxTitle, static_cast<int>(c->aTitle.size()));
        nMaxData = std::max(nMaxData, static_cast<int>(c->aData.size()));
    }
    // Shorter columns are padded with functions that return an empty text, so aData[column][line]
    // exists for every line below nMaxData.
    aData.assign(aColumns.size(), {});
    for (size_t i = 0; i < aColumns.size(); ++i)
        for (int l = 0; l < nMaxData; ++l)
            aData[i].push_back(l < static_cast<int>(aColumns[i]->aData.size())
                                   ? aColumns[i]->aData[l]
                                   : DataFn([] { return Value(""); }));
    lGroup = !aGroups.empty();

    oHeader->Stabilize();
    oFooter->Stabilize();
    oTitle->Stabilize();
    // Groups and columns are told their one-based number. The line sets are placed later, once
    // nMargin is known.
    for (size_t i = 0; i < aGroups.size(); ++i) aGroups[i]->Stabilize(static_cast<int>(i) + 1);
    for (size_t i = 0; i < aColumns.size(); ++i) aColumns[i]->Stabilize(static_cast<int>(i) + 1);

    lTotal = lShadow = lGrid = false;
    for (auto& c : aColumns) {
        lTotal = lTotal || c->lTotal;
        lShadow = lShadow || c->lShadow;
        lGrid = lGrid || c->lGrid;
    }

    // Three columns of 100 with a separator of 10 give 320; a wider title, header or footer wins.
    nRptWidth = nSeparator * (static_cast<int>(aColumns.size()) - 1);
    for (auto& c : aColumns) nRptWidth += c->nWidth;
    nRptWidth = std::max({nRptWidth, oTitle->nWidth, oHeader->nWidth, oFooter->nWidth});

    if (TextOutput()) {
        d.SetWidth(nRptWidth + 10 * nSeparator);
        nWidth = nRptWidth + 10 * nSeparator;
    }
    // A report wider than the area between the side margins turns the page when it can;
    // only one wider than the page itself needs the user's word.
    int usable = nWidth - nLeftMargin - nRightMargin;
    if (!TextOutput() && nRptWidth > usable) {
        // The first too-wide pass on a portrait page only sets lIsNarrow. Activate then turns the
        // device and runs Stabilize again, and lIsNarrow stops that second pass from returning
        // here.
        if (lAutoLand && !lIsNarrow && d.GetOrientation() == 1) {
            lIsNarrow = true;
            return;
        }
        if (nRptWidth > nWidth) {
            auto& ui = ReportHooks();
            // With no yesNo hook, or a No, lStable stays unset and Activate ends the report; a Yes
            // shrinks the width to the usable area.
            if (!(ui.yesNo && ui.yesNo("Larghezza", ""))) return;
            nRptWidth = std::max(usable, 0);
        }
    }
    nRptWidth = std::min(nRptWidth, nWidth);
    // With a 4800 page, 120 margins and a 3000 report: (4560-3000)/2+120 = 900.
    nMargin = std::max((nWidth - nLeftMargin - nRightMargin - nRptWidth) / 2, 0) + nLeftMargin;
    // Wider than the area between the margins: it runs into them, but never past the
    // printable area, where its right edge and what is aligned on it would be cut.
    nMargin = std::min(nMargin, std::max(nWidth - nRptWidth, 0));

    aCols.clear();
    for (size_t i = 0; i < aColumns.size(); ++i) {
        TRColumn& c = *aColumns[i];
        // A column with its own nCol keeps it. Any other column starts right after its
        // predecessor's position, width and one separator, so a fixed column shifts those after
        // it.
        if (c.nCol > 0) c.nCalCol = c.nCol;
        else if (i == 0) c.nCalCol = nMargin;
        else c.nCalCol = aColumns[i - 1]->nCalCol + aColumns[i - 1]->nWidth + nSeparator;
        aCols.push_back(c.nCalCol);
    }

    oHeader->Stabilize(nTopMargin, nMargin);
    oTitle->Stabilize(nTopMargin + oHeader->nHeight, nMargin);
    oFooter->Stabilize(nHeight - nDnMargin - oFooter->nHeight, nMargin);
    // nTitleRow is the first row below header and title.
    nTitleRow = nTopMargin + oHeader->nHeight + oTitle->nHeight;

    int maxData = 0;
    for (auto& c : aColumns) maxData = std::max(maxData, c->nDataHeight);
    // Room at the foot of each page for the closing rule and the totals line.
    nBottomRow = nHeight - oFooter->nHeight - nDnMargin;
    // With totals, a line height of 80 and tallest data of 80, 160 rows are reserved. Without
    // totals, a separator reserves ten widths of the horizontal pen.
    if (lTotal) nBottomRow -= nStdLineHeight + maxData;
    else if (lSeparator) nBottomRow -= 10 * nPenHorzWidth;
    if (lTotal && lBoxOnTotal) nBottomRow -= nStdLineHeight;

    // Each data line gets the tallest column's nDataHeight.
    aDataHeight.assign(nMaxData, maxData);
    lStable = true;
    lFinish = false;
}

void TReport::Init() {
    if (bInit) bInit(*this);
}

void TReport::Activate(CondFn aFor, CondFn aWhile, ReportFn aInit, ReportFn aEnd,
                       ReportFn aStartPage, ReportFn aEndPage, GroupFn aStartGroup,
                       GroupFn aEndGroup, ReportFn aStartLine, ReportFn aEndLine,
                       ReportFn aChange, ReportFn aPostEnd, ReportFn aPostPage,
                       GroupFn aPostGroup) {
    if (!aFor) aFor = [] { return true; };
    // With no oTable, the default while condition is false at once.
    if (!aWhile) aWhile = [this] { return oTable != nullptr && !oTable->Eof(); };
    // A callback set on the report before Activate wins over the argument.
    auto keep = [](auto& member, auto& arg) {
        if (!member) member = std::move(arg);
    };
    keep(bFor, aFor);
    keep(bWhile, aWhile);
    keep(bInit, aInit);
    keep(bEnd, aEnd);
    keep(bStartPage, aStartPage);
    keep(bEndPage, aEndPage);
    keep(bStartGroup, aStartGroup);
    keep(bEndGroup, aEndGroup);
    keep(bStartLine, aStartLine);
    keep(bEndLine, aEndLine);
    keep(bChange, aChange);
    keep(bPostEnd, aPostEnd);
    keep(bPostPage, aPostPage);
    keep(bPostGroup, aPostGroup);

    // The first group value must come from a printed row.
    if (!aGroups.empty())
        while (WhileOk() && !ForOk()) {
            // Each skipped row lets window messages through.
            Skip(1);
            Refresh();
        }
    // An uncreated report still goes through End, so its device is ended and its handles released.
    if (!lCreated) {
        End();
        return;
    }
    Stabilize();
    // The page size is read again after the turn, so the second Stabilize sees the wider page.
    if (!lStable && lIsNarrow && lCreated) {
        oDevice->SetLandscape();
        nWidth = oDevice->nHorzRes();
        nHeight = oDevice->nVertRes();
        Stabilize();
    }
    if (!lStable) {
        End();
        return;
    }
    auto& ui = ReportHooks();
    if (lScreen && bPreview && ui.previewWhilePlaying) {
        // The progress dialog makes the first page; the preview shows it and makes the rest.
        auto first = [this] {
            PlayBegin();
            while (PagesDone() < 1 && PlayRow(true)) {
            }
        };
        if (ui.progress) ui.progress(*this, first);
        else first();
        if (Playing()) Pause();
        bPreview(oDevice);
        // A preview that returned with pages still to make (one that does not wait) leaves
        // them to be made now: the report never stays half played.
        while (PlayRow()) {
        }
        return;
    }
    // Without a progress hook the report plays inline, and any preview opens after the last page.
    if (ui.progress) ui.progress(*this, [this] { Play(); });
    else Play();
    if (lScreen && bPreview) bPreview(oDevice);
}

// Every path releases the handles. A report never laid out only ends its device, and a cancelled
// print aborts. Otherwise bEnd runs unless the user broke off, the last page is closed, and the
// device is ended unless the output is a screen preview.
void TReport::End() {
    lFinish = true;
    if (!lCreated || !lStable) {
        ReleaseResources();
        if (oDevice) oDevice->End();
        return;
    }
    if (PrintCancelled()) {
        // The job is dropped whole: closing its page would put a totals line that looks
        // final under a part of the rows.
        oDevice->Abort();
        ReleaseResources();
        return;
    }
    if (!lBreak && bEnd) bEnd(*this);
    EndPage();
    // A preview's device stays open: the preview shows its pages and ends it.
    if (!lScreen) oDevice->End();
    ReleaseResources();
}

// Side 1 is left, 2 right, 4 top and 5 bottom; any other side changes nothing. 1 cm at 600 per
// inch is Int(600/2.54) = 236 pixels.
void TReport::Margin(double value, int side, int unit) {
    if (unit == 2) value /= 2.54;
    switch (side) {
        case 1: nLeftMargin = Int(nLogPixX * value); break;
        case 2: nRightMargin = Int(nLogPixX * value); break;
        case 4: nTopMargin = Int(nLogPixY * value); break;
        case 5: nDnMargin = Int(nLogPixY * value); break;
        default: return;
    }
    lStable = false;
}

// Only columns present now get a grid.
void TReport::CellView() {
    lJoin = lSeparator = lBoxOnTotal = true;
    for (auto& c : aColumns) c->lGrid = true;
}

// GetPhySize answers millimetres; the result is inches for unit 1 and centimetres otherwise, and 0
// without a device.
double TReport::PhyWidth(int unit) {
    double in = oDevice ? oDevice->GetPhySize().first / 25.4 : 0;
    return unit == 1 ? in : in * 2.54;
}

double TReport::PhyHeight(int unit) {
    double in = oDevice ? oDevice->GetPhySize().second / 25.4 : 0;
    return unit == 1 ? in : in * 2.54;
}

void TReport::SetTxtColor(std::optional<Color> color, int font) {
    if (color && font >= 1 && font <= static_cast<int>(aClrText.size())) aClrText[font - 1] = *color;
}

void TReport::SetPenColor(std::optional<Color> color) {
    if (!color || !oDevice) return;
    if (oPenHorz) oDevice->ReleasePen(oPenHorz);
    // Integer division: 600/72 gives 8, so the pen is a solid 1 point wide, and unlike the
    // constructor's pen no fraction is kept.
    int w = nLogPixX / 72;
    oPenHorz = oDevice->CreatePen(0, w, *color);
    nPenHorzWidth = w;
}

}  // namespace bruvano
