#include "bins/win/milling.h"

#include <windows.h>

#include "gui/msgbox.h"
#include "gui/picture.h"
#include "gui/win/gdi.h"
#include "gui/win/shared.h"
#include "operators/levels.h"
#include "shell/settings.h"

namespace bruvano {
namespace {
using namespace gui;

constexpr COLORREF kNavy = RGB(0, 0, 128);

std::weak_ptr<MillingDialog>& Open() {
    static std::weak_ptr<MillingDialog> w;
    return w;
}

// Whether the window stands inside the dialog (the dialog, a page, a control).
bool Inside(const TWindow* w, const std::shared_ptr<TDialog>& dlg) {
    if (!w || !w->hWnd || !dlg || !dlg->hWnd) return false;
    return w->hWnd == dlg->hWnd || IsChild(dlg->hWnd, w->hWnd);
}

}  // namespace

std::shared_ptr<MillingDialog> OpenMilling() { return Open().lock(); }

long MillingDialog::CurrentRow() const { return src_ ? src_->nAt : 1; }

void MillingDialog::ShowRows(bool toTop) {
    if (!oBrw) return;
    if (toTop) {
        // The rows may be new ones: the top is to be reached again whatever the list knew.
        oBrw->lHitTop = false;
        oBrw->GoTop();
    } else if (src_ && src_->nAt > static_cast<long>(rows.size())) {
        src_->nAt = static_cast<long>(rows.size());
    }
    oBrw->Refresh();
}

bool MillingDialog::MOL_LOCA() {
    if (const std::optional<double> code = ProducerAtLocation(aLOCAZIO)) {
        prod.aSRCFOR = ProducerFieldText(*code);
        if (oProd) oProd->Refresh();
    }
    return true;
}

void MillingDialog::MOL_SELE(double code) {
    std::optional<std::vector<MillRow>> found = WaitingMovements(code);
    // A busy table has already been told to the user: the empty list, and the dialog stays.
    const bool none = found && found->empty();
    rows = found && !none ? std::move(*found) : std::vector<MillRow>{EmptyMillRow()};
    ShowRows(true);
    if (none) {
        MSGALERT(kNothingToMill, std::string(kMillingTitle));
        if (oDlg) oDlg->End(2);
    }
}

bool MillingDialog::MOL_REG() {
    if (prod.aCODFOR == 0) return false;
    const MillResult r = MarkMilled(rows, aDATAMOL);
    if (!r.opened) return false;
    if (!r.refused.empty()) {
        MSGALERT(RefusedRowsText(r.refused, r.written > 0), std::string(kMillingTitle));
        // What still waits stays listed: the refused rows marked, the others as they were.
        std::vector<MillRow> left;
        for (const MillRow& row : rows) {
            bool refused = false;
            for (const MillRow& x : r.refused) refused = refused || x.recno == row.recno;
            if (!row.Chosen() || refused) left.push_back(row);
        }
        rows = left.empty() ? std::vector<MillRow>{EmptyMillRow()} : std::move(left);
        ShowRows(true);
        return false;
    }
    if (r.written > 0)
        MSGINFO(kMillingSaved, std::string(kMillingTitle));
    else
        MSGALERT(kNothingToSave, std::string(kMillingTitle));
    return true;
}

void MillingDialog::Mill() {
    // Keep the dialog alive through the message boxes and the close.
    auto self = shared_from_this();
    if (MOL_REG() && oDlg) oDlg->End(1);
}

void MillingDialog::SelectAll() {
    MarkAll(rows);
    ShowRows(true);
}

void MillingDialog::ToggleCurrent() {
    const long at = CurrentRow();
    if (at < 1 || at > static_cast<long>(rows.size())) return;
    ToggleMark(rows[static_cast<size_t>(at - 1)]);
    if (oBrw) oBrw->Refresh();
}

void MillingDialog::HotKey(int nKey, TWindow* from) {
    // Pressed in another window (a picker or box opened over the dialog): not ours to act on.
    if (!Inside(from, oDlg)) return;
    auto self = shared_from_this();
    // What the user sees is what counts: the text typed in the focused field and not yet
    // left goes into its variable first.
    if (auto* get = dynamic_cast<TGet*>(from); get && get->oGet.HasFocus()) {
        if (get->oGet.BadDate()) {
            MessageBeep(MB_OK);
            return;
        }
        get->Assign();
    }
    if (nKey == VK_F12) {
        SelectAll();
        return;
    }
    // The date may not be empty, as when its field is left.
    if (aDATAMOL.Empty()) {
        MessageBeep(MB_OK);
        if (oDate) oDate->SetFocus();
        return;
    }
    Mill();
}

bool MillingDialog::ProducerCheck() {
    ProducerLabels labels;
    labels.lines = oPrd;
    labels.balance = [this](const Value& v) {
        nREST = v.Number();
        if (oRest) oRest->Refresh();
    };
    labels.loan = [this](const Value& v) {
        nINFO = v.Text();
        if (oInfo) oInfo->Refresh();
    };
    const bool ok = picker && picker(prod, *oProd, labels);
    MOL_SELE(prod.aCODFOR);
    return ok;
}

void MillingDialog::Build() {
    // Ours until the dialog has closed; the controls keep their own counts.
    auto font = Font("Arial", 26, true);
    auto getFont = Font("Lucida Console", 26);
    auto lineFont = Font("Arial", 21);
    auto captionFont = Font("Arial", 25, true);
    // Wider than the bare layout asks: the list shows its dates and marks whole, and the bin
    // status column a loan of four figures with its date.
    oDlg = TDialog::New(TDialog::NewArgs{.nTop = 0, .nLeft = 0, .nBottom = 29.6, .nRight = 102,
                                         .cTitle = kMillingTitle, .oIcon = TIcon::New("MOL_ICO"), .oFont = font});
    oFld = TFolder::New(0.2, 0.5, {" Molitura Bruvano Pieni "}, oDlg, 398, 188);
    WndPtr page = oFld->aDialogs[0];

    TGroup::New(0.2, 0.6, 5.1, 31.9, "", page)->lTransparent = true;
    const double lineRows[5] = {0.6, 1.4, 2.2, 3.0, 3.8};
    std::string* lines[5] = {&prod.nPRD1, &prod.nPRD2, &prod.nPRD3, &prod.nPRD4, &prod.nPRD5};
    for (size_t i = 0; i < 5; ++i) {
        oPrd[i] = TSay::New(lineRows[i], 1.4, *lines[i], page, 215, 11, lineFont, false, kNavy);
        std::string* line = lines[i];
        oPrd[i]->bGet = [line] { return *line; };
    }
    // The count's large figure stands below the box's caption, the box as tall as the figure.
    TGroup::New(0.2, 34, 4.95, 56, "Bruvano da Restituire", page)->lTransparent = true;
    oRest = TSay::New(1.05, 40, Transform(Value(nREST), "99999"), page, 145, 51, Font("Arial", 102, true),
                      false, kNavy, std::nullopt, false, true);
    oRest->bGet = [this] { return Transform(Value(nREST), "99999"); };
    TGroup::New(5.05, 34, 7.2, 56, "Ultimo Prestito", page)->lTransparent = true;
    oInfo = TSay::New(5.4, 40, nINFO, page, 145, 14, Font("Arial", 28, true), false, kNavy, std::nullopt,
                      false, true);
    oInfo->bGet = [this] { return nINFO; };

    // The fields keep to the right of the list, their labels right-aligned against them.
    TSay::New(SAY_R(6.4), 35.8, "D A T A", page, 85, 14, nullptr, false, std::nullopt, std::nullopt, false, true);
    oDate = TGet::New(TGet::NewArgs{.nRow = GET_R(6.5), .nCol = 38.1, .bSetGet = BindVar(aDATAMOL), .oWnd = page,
                                    .nWidth = 85, .nHeight = 16, .cPict = "@!",
                                    .bValid = [this](TWindow&) { return !aDATAMOL.Empty(); }, .oFont = getFont});
    TSay::New(SAY_R(7.85), 43, "LOCAZ.", page, 42, 14, captionFont, false, std::nullopt, std::nullopt, false, true);
    oLoca = TGet::New(TGet::NewArgs{.nRow = GET_R(7.95), .nCol = 38.1, .bSetGet = BindVar(aLOCAZIO), .oWnd = page,
                                    .nWidth = 85, .nHeight = 16, .cPict = "@!",
                                    .bValid = [this](TWindow&) { return MOL_LOCA(); }, .oFont = getFont});
    TSay::New(SAY_R(9.3), 41.3, "PRODUTTORE", page, 85, 14, captionFont, false, std::nullopt, std::nullopt, false,
              true);
    oProd = TGet::New(TGet::NewArgs{.nRow = GET_R(9.4), .nCol = 42.25, .bSetGet = BindVar(prod.aSRCFOR), .oWnd = page,
                                    .nWidth = 52, .nHeight = 16, .cPict = "@!",
                                    .bValid = [this](TWindow&) { return ProducerCheck(); }, .oFont = getFont});

    TWBrowse::NewArgs list;
    list.nRow = 5.6;
    list.nCol = 0.6;
    list.nWidth = 228;
    list.nHeight = 85;
    list.bLine = [this](BrowseNav&) -> std::vector<Value> {
        const long at = CurrentRow();
        if (at < 1 || at > static_cast<long>(rows.size())) return {"", "", "", "", ""};
        const MillRow& r = rows[static_cast<size_t>(at - 1)];
        return {Value(r.dataReg.Empty() ? std::string() : r.dataReg.Format()),
                Value(Transform(Value(r.resi), Prg().PZ_ESI) + " "), Value(r.locazio), Value(r.numeri),
                Value(std::string(r.Chosen() ? " OK" : ""))};
    };
    list.aHeaders = {"Data Reg.", "C/Resi", "Locazione", "Numeri", "Mol."};
    // A date and the header "Mol." need more than the bare widths at this font; the marks'
    // column, the last, takes what is left to the scroll bar.
    for (double p : {10.5, 6.5, 9.5, 12.0, 4.5}) list.aColSizes.push_back(static_cast<int>(DLG_COL(p)));
    list.oWnd = page;
    list.oFont = lineFont;
    list.cAlias = "ARRAY";
    list.bLClicked = [this](int y, int, int, TWindow&) -> Answer {
        // Only a click on a row marks it; the header and the blank below the rows do not.
        const int r = oBrw->nRowHeight() > 0 ? y / oBrw->nRowHeight() : 0;
        if (r >= 1 && r == oBrw->nRowPos && r <= oBrw->nLen) ToggleCurrent();
        return std::nullopt;
    };
    oBrw = TWBrowse::New(list);
    src_ = oBrw->SetArray([this] { return static_cast<long>(rows.size()); });
    oBrw->aJustify = {false, true, false, false, false};
    oBrw->nLineStyle = 3;
    oBrw->bKeyDown = [this](int nKey, int, TWindow&) -> Answer {
        if (nKey != VK_RETURN) return std::nullopt;
        ToggleCurrent();
        // Taken by the mark: it moves the focus nowhere when the list is left.
        if (WndPtr p = oBrw->Parent()) p->nLastKey = 0;
        return 0;
    };

    // The buttons and the picture stand below the folder, on the dialog itself.
    oMill = TButton::New(10.9, 1.4, "F9 - MOLITURA", oDlg, [this](TButton&) { Mill(); }, 72, 18, false, false, false,
                         OBTNFNT);
    oQuit = TButton::New(10.9, 15, "&ANNULLA", oDlg, [this](TButton&) { oDlg->End(2); }, 72, 18, false, false, true,
                         OBTNFNT);
    oAll = TButton::New(10.9, 41.5, "F12 - SELEZIONA TUTTI", oDlg, [this](TButton&) { SelectAll(); }, 96, 18, false,
                        false, false, OBTNFNT);
    TBitmap::NewArgs picture;
    picture.nRow = 13.95;
    picture.nCol = 46;
    picture.nWidth = 28;
    picture.nHeight = 28;
    picture.cResName = "MOL_GET";
    picture.lNoBorder = true;
    picture.oWnd = oDlg;
    oBmp = TBitmap::New(picture);
}

std::shared_ptr<TFont> MillingDialog::Font(const std::string& face, int height, bool bold) {
    fonts_.push_back(TFont::New(face, 0, height, bold));
    return fonts_.back();
}

void MillingDialog::Run() {
    Build();
    Open() = weak_from_this();
    std::weak_ptr<MillingDialog> weak = weak_from_this();
    auto key = [weak](int nKey) {
        return [weak, nKey](const std::string&, int, TWindow* from) -> Answer {
            if (auto m = weak.lock()) m->HotKey(nKey, from);
            return 0;
        };
    };
    // The keys leave with the dialog however it closes, also when an error ends it.
    struct Keys {
        ~Keys() {
            SETKEY(VK_F9, nullptr);
            SETKEY(VK_F12, nullptr);
        }
    } keys;
    oDlg->Activate(TDialog::ActivateArgs{.lCentered = true, .bInit = [this, key](TWindow&) -> Answer {
                                             SETKEY(VK_F9, key(VK_F9));
                                             SETKEY(VK_F12, key(VK_F12));
                                             oLoca->SetFocus();
                                             return 0;
                                         }});
    Open().reset();
    for (auto& f : fonts_) f->End();
    fonts_.clear();
}

bool MOL_BRV() {
    if (OpeLive(Prg().PRG_LVOP, kModeNew) == kModeView) {
        MSGALERT(kNoPermission, Prg().PRG_TIT);
        return false;
    }
    auto dialog = std::make_shared<MillingDialog>();
    dialog->Run();
    return true;
}

}  // namespace bruvano
