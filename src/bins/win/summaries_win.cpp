/*
 * Builds the two period dialogs of the movement summaries from shared pieces: the period group,
 * the dialog frame and the form picture. Each routine fills a PeriodChoice that starts at
 * DefaultPeriod of today, runs the dialog modally, ends its fonts and, only after a confirmation,
 * hands the choice to RIEP2_PRD or RIEP2_LOC. RIEP_PRD also keeps a ProducerBuffers that the code
 * field fills through PRD_SEL, and it copies the chosen producer into the choice before the
 * report.
 */
#include "bins/win/summaries_win.h"

#include "bins/win/pickers.h"
#include "gui/msgbox.h"
#include "gui/win/bitmap.h"
#include "gui/win/dialog.h"
#include "gui/win/gdi.h"
#include "gui/win/kit.h"
#include "gui/win/shared.h"
#include "shell/settings.h"

namespace bruvano {
namespace {
using namespace gui;

// Shown when CONFERMA is pressed while the buffers still hold no producer code.
constexpr const char* kNoProducer = "ATTENZIONE: PRODUTTORE NON SELEZIONATO !";

// The group "Periodo" shared by both dialogs: whole history or the period, whose dates are
// editable only while the period is chosen and may not be left empty. The radio buttons
// reach their group only while the caller holds it.
std::shared_ptr<TRadMenu> PeriodControls(const std::shared_ptr<TDialog>& dlg, PeriodChoice& p) {
    TGroup::New(0.4, 0.9, 3.3, 29.5, "Periodo", dlg);
    std::weak_ptr<TDialog> weak = dlg;
    // The items as wide as "Complessivo" with its button and focus frame; the dates move
    // right to make room, still inside the group.
    auto choice = TRadMenu::New(1.2, 1.2, {"Complessivo", "Periodo dal"}, BindVar(p.nPER), dlg, [weak](TRadMenu&) {
        // Each click re-evaluates the dialog's when-conditions, which enables or disables the two
        // dates through inPeriod.
        if (auto d = weak.lock()) d->AEvalWhen();
    }, 62);
    // Both conditions read p by reference, so the PeriodChoice must outlive the dialog; the
    // callers keep it on their stack until after Activate returns.
    auto inPeriod = [&p](TWindow&) { return p.nPER == 2; };
    auto notEmpty = [](TWindow& self) { return !static_cast<TDatePick&>(self).GetDate().Empty(); };
    TDatePick::New(1.6, 12.6, BindVar(p.aINIZ), dlg, 55, 11, notEmpty, nullptr, false, nullptr, inPeriod);
    TSay::New(1.9, 22.2, "al", dlg, 12, 12);
    TDatePick::New(1.6, 24.5, BindVar(p.aFINE), dlg, 55, 11, notEmpty, nullptr, false, nullptr, inPeriod);
    return choice;
}

// Every summaries dialog is 54 wide at the origin with the FSR_ICO icon; only the height, title
// and font differ between callers.
std::shared_ptr<TDialog> PeriodDialog(double bottom, const std::string& title, const std::shared_ptr<TFont>& font) {
    return TDialog::New({.nTop = 0, .nLeft = 0, .nBottom = bottom, .nRight = 54, .cTitle = title,
                         .oIcon = TIcon::New("FSR_ICO"), .oFont = font});
}

// Each caller passes a row that puts the picture below its own buttons.
void FormPicture(const std::shared_ptr<TDialog>& dlg, double row) {
    TBitmap::NewArgs a;
    a.nRow = row;
    a.nCol = 22.8;
    a.nWidth = a.nHeight = 28;
    a.cResName = "FSR_GET";
    a.lNoBorder = true;
    a.oWnd = dlg;
    TBitmap::New(a);
}

}  // namespace

void RIEP_PRD(const ReportTarget& target) {
    PeriodChoice p = DefaultPeriod(Date::Today());
    ProducerBuffers b;
    auto font = TFont::New("Arial", 0, 18, true);
    auto getFont = TFont::New("Lucida Console", 0, 18);
    auto dlg = PeriodDialog(14.9, kByProducerTitle, font);
    auto choice = PeriodControls(dlg, p);
    TGroup::New(3.7, 0.9, 5.9, 29.5, "Seleziona Produttore", dlg);
    std::shared_ptr<TGet> code, name;
    // Leaving the code field runs PRD_SEL, which takes a typed code at once or opens the picker;
    // code and name are captured by reference, so both are assigned before the dialog can call it.
    code = TGet::New({.nRow = 5.0, .nCol = 1.5, .bSetGet = BindVar(b.aSRCFOR), .oWnd = dlg, .nWidth = 38,
                      .nHeight = Prg().GET_H, .cPict = "@!",
                      .bValid = [&](TWindow&) { return PRD_SEL(b, *code, *name); }, .oFont = getFont});
    // Read-only: only PRD_SEL writes the name, from the chosen producer.
    name = TGet::New({.nRow = 5.0, .nCol = 7, .bSetGet = BindVar(b.aDESFOR), .oWnd = dlg, .nWidth = 146,
                      .nHeight = Prg().GET_H, .oFont = getFont, .lReadOnly = true});
    bool confirmed = false;
    TButton::New(4.9, 1.5, "&CONFERMA", dlg,
                 [&](TButton&) {
                     // aCODFOR stays 0 until PRD_SEL has chosen a producer, because a failed pick
                     // leaves the buffers unchanged.
                     if (b.aCODFOR == 0) {
                         MSGALERT(kNoProducer, Prg().PRG_TIT);
                         return;
                     }
                     confirmed = true;
                     dlg->End(1);
                 },
                 52, 18, false, false, false, OBTNFNT);
    // Leaving is always possible, whatever the producer field holds.
    TButton::New(4.9, 12, "&ESCI", dlg, [&](TButton&) { dlg->End(2); }, 52, 18, false, false, true, OBTNFNT);
    FormPicture(dlg, 6.1);
    dlg->Activate({.lCentered = true});
    // The fonts are ended only after Activate returns, when no control draws with them any more.
    font->End();
    getFont->End();
    // Escaping or closing the dialog leaves confirmed false, so no report runs.
    if (confirmed) {
        // Only the code and the name travel to the report, through the PeriodChoice.
        p.aCODFOR = b.aCODFOR;
        p.aDESFOR = b.aDESFOR;
        RIEP2_PRD(p, target);
    }
}

void RIEP_LOC(const ReportTarget& target) {
    PeriodChoice p = DefaultPeriod(Date::Today());
    auto font = TFont::New("Arial", 0, 18, true);
    auto dlg = PeriodDialog(10.1, kByLocationTitle, font);
    auto choice = PeriodControls(dlg, p);
    bool confirmed = false;
    TButton::New(2.9, 1.5, "&CONFERMA", dlg, [&](TButton&) { confirmed = true; dlg->End(1); }, 52, 18, false, false,
                 false, OBTNFNT);
    TButton::New(2.9, 12, "&ESCI", dlg, [&](TButton&) { dlg->End(2); }, 52, 18, false, false, true, OBTNFNT);
    FormPicture(dlg, 3.4);
    dlg->Activate({.lCentered = true});
    font->End();
    // RIEP_LOC asks for no producer, so any confirmation runs the report.
    if (confirmed) RIEP2_LOC(p, target);
}

}  // namespace bruvano
