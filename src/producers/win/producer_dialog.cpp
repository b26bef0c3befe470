/*
 * Builds and runs the modal producer dialog. FOR_GET fills the buffers, with a new code for a new
 * producer and the current record otherwise, and lays two folder pages of gets bound to those
 * buffers. The save button hands the buffers to FOR_REG and refreshes the counted title of the
 * window that holds the list. FOR_PIVA and FOR_CF are the valid checks of the VAT-number and
 * fiscal-code gets: each runs the format check first, then the duplicate question. When that
 * question is asked, its answer replaces the format result.
 */
#include "producers/win/producer_dialog.h"

#include <vector>

#include "gui/msgbox.h"
#include "gui/win/bitmap.h"
#include "gui/win/combobox.h"
#include "gui/win/gdi.h"
#include "gui/win/kit.h"
#include "gui/win/shared.h"
#include "operators/optable.h"
#include "producers/forcodes.h"
#include "producers/win/producers_list.h"
#include "shell/settings.h"
#include "shell/tables.h"
#include "shell/win/listkit_win.h"
#include "shell/win/notes_field.h"
#include "table/strings.h"
#include "taxcodes/win/taxfields.h"

namespace bruvano {
namespace {
using namespace gui;

constexpr COLORREF kNavy = RGB(0, 0, 128);
constexpr COLORREF kWhite = RGB(255, 255, 255);

// The window that shows the producer count: the list window or the picker holding the browse.
WndPtr CountedWindow(const ListDescriptor& d) {
    auto brw = BrowseOf(d);
    // Null when the descriptor has no browse, so no title is refreshed.
    return brw ? brw->Parent() : nullptr;
}

std::shared_ptr<TGet> Field(double row, double col, int width, std::string& var, const WndPtr& page,
                            const std::shared_ptr<TFont>& font, bool edit, const std::string& pict = {},
                            std::optional<COLORREF> fore = {}, std::optional<COLORREF> back = {}) {
    // Each get can be entered only when `edit` is true, and its row goes through GET_R.
    return TGet::New({.nRow = GET_R(row), .nCol = col, .bSetGet = BindVar(var), .oWnd = page, .nWidth = width,
                      .nHeight = Prg().GET_H, .cPict = pict, .nClrFore = fore, .nClrBack = back, .oFont = font,
                      .bWhen = [edit](TWindow&) { return edit; }});
}

void Label(double row, double col, const std::string& text, const WndPtr& page, std::optional<COLORREF> fore = {},
           bool right = true, int width = 77) {
    TSay::New(SAY_R(row), col, text, page, width, Prg().SAY_H, nullptr, false, fore, {}, false, right);
}

}  // namespace

bool FOR_PIVA(TGet& field, double code) {
    const std::string text = Trim(field.VarGet().Text());
    bool result = PIVA_CHK(field);
    // Tag 7 is the VAT-number tag. Passing the producer's own code keeps his record out of the
    // duplicate search. When a duplicate is found, the user's answer decides even if PIVA_CHK
    // failed.
    if (auto dup = CheckDuplicate(7, "PIVA", "Partita IVA", text, code,
                                  [](const std::string& q) { return MSGNOYES(q, "Controllo Partita IVA"); }))
        result = *dup;
    return result;
}

bool FOR_CF(TGet& field, double code, const ProducerDialogBuffers& b) {
    std::string text = Trim(field.VarGet().Text());
    // An empty fiscal code is first computed by CF_MAKE from the name, sex, birth date and
    // birthplace in the buffers. It is then read again so that the duplicate search uses the
    // computed code.
    if (text.empty()) {
        CF_MAKE(field, Trim(ProducerFullName(b.aDESFOR, b.aDESAGG)), b.aSESSO, b.aNATOIL, b.aNATOA);
        text = Trim(field.VarGet().Text());
    }
    bool result = CF_CHK(field);
    if (auto dup = CheckDuplicate(8, "CODFISC", "Codice Fiscale", text, code,
                                  [](const std::string& q) { return MSGNOYES(q, "Controllo Codice Fiscale"); }))
        result = *dup;
    return result;
}

bool FOR_GET(int mode, ListDescriptor& d) {
    // The title is built from the mode as asked, before OPE_LIVE may lower it.
    const std::string title = GET_DES(mode) + " " + d.cNoun1;
    mode = OPE_LIVE(mode);
    Handle* h = d.Table();
    if (!h) return false;
    ProducerDialogBuffers b;
    if (mode == kModeNew) {
        const auto code = NewProducerCode();
        // No code can be given: no dialog is shown and the answer is true, because NewProducerCode
        // has already told the user.
        if (!code) return true;
        b.aCODFOR = *code;
    } else {
        // Change, delete and view need a current record, and without one the answer is false.
        if (h->Eof()) return false;
        FOR_RIE(*h, b);
    }
    // Delete and view show every get read-only.
    const bool edit = mode == kModeNew || mode == kModeChange;

    auto font = TFont::New("Arial", 0, 18, true);
    auto getFont = TFont::New("Lucida Console", 0, 18);
    std::shared_ptr<TIcon> icon = d.cIcon.empty() ? nullptr : TIcon::New(d.cIcon);
    auto dlg = TDialog::New({.nTop = 0, .nLeft = 0, .nBottom = 33.7, .nRight = 95, .cTitle = title, .oIcon = icon,
                             .oFont = font});
    auto folder = TFolder::New(0.2, 0.5, {" Dati Produttore ", " Annotazioni "}, dlg, 370, 222);
    WndPtr p1 = folder->aDialogs[0], p2 = folder->aDialogs[1];

    Label(0.2, 0, "RAGIONE SOCIALE", p1);
    auto desfor = Field(0.3, 10, 280, b.aDESFOR, p1, getFont, edit, "@!");
    // A name that is blank after trimming keeps the focus in the get.
    desfor->bValid = [](TWindow& self) { return !Trim(static_cast<TGet&>(self).VarGet().Text()).empty(); };
    Field(1.1, 10, 280, b.aDESAGG, p1, getFont, edit);

    Label(2.0, 0, "DATA DI NASCITA", p1, kNavy);
    TGet::New({.nRow = GET_R(2.1), .nCol = 10, .bSetGet = BindVar(b.aNATOIL), .oWnd = p1, .nWidth = 60,
               .nHeight = Prg().GET_H, .cPict = "@!", .nClrFore = kNavy, .oFont = getFont,
               .bWhen = [edit](TWindow&) { return edit; }});
    TSay::New(SAY_R(2.0), 42, "SESSO", p1, 0, Prg().SAY_H, nullptr, false, kNavy);
    // Editing shows a combo bound to aSESSODES, and bChange sets aSESSO to 'M' or 'F'. Any other
    // text leaves aSESSO as it is. Read-only modes show the padded word in a get.
    if (edit) {
        // On the birth date's line, below the second name line.
        TComboBox::New({.nRow = 2.7, .nCol = 35.4, .bSetGet = BindVar(b.aSESSODES), .aItems = {"MASCHIO", "FEMMINA"},
                        .nWidth = 77, .nHeight = 5 * 14, .oWnd = p1,
                        .bChange =
                            [&b](TComboBox&, const std::string& text) {
                                // The callbacks capture `b` by reference, which holds because
                                // Activate runs inside FOR_GET and the buffers outlive it.
                                if (text == "MASCHIO") b.aSESSO.assign(1, 'M');
                                if (text == "FEMMINA") b.aSESSO.assign(1, 'F');
                            },
                        .nClrFore = kNavy, .nClrBack = kWhite, .oFont = getFont, .nStyle = 2});
    } else {
        Field(2.1, 35.4, 77, b.aSESSODES, p1, getFont, false, {}, kNavy);
    }

    Label(3.0, 0, "COMUNE NASCITA", p1, kNavy);
    auto natoa = Field(3.1, 10, 170, b.aNATOA, p1, getFont, edit, "@K!", kNavy, kWhite);
    Label(3.0, 42.5, "PROV.", p1, kNavy, false);
    auto natoprov = Field(3.1, 35.4, 16, b.aNATOPROV, p1, getFont, edit, "@K!", kNavy);
    Label(3.0, 50.5, "C.A.P.", p1, kNavy, false);
    auto natocap = Field(3.1, 41, 32, b.aNATOCAP, p1, getFont, edit, "@K!", kNavy);
    // COMUNE gets the province and postcode gets through weak references, and receives null for
    // either one once it no longer exists.
    natoa->bValid = [prov = std::weak_ptr(natoprov), cap = std::weak_ptr(natocap)](TWindow& self) {
        return COMUNE(static_cast<TGet&>(self), prov.lock().get(), cap.lock().get());
    };

    Label(4.0, 0, "INDIRIZZO", p1);
    Field(4.1, 10, 280, b.aVIA, p1, getFont, edit);
    Label(5.0, 0, "COMUNE", p1);
    auto citta = Field(5.1, 10, 170, b.aCITTA, p1, getFont, edit, "@K!");
    Label(5.0, 42.5, "PROV.", p1, {}, false);
    auto prov = Field(5.1, 35.4, 16, b.aPROV, p1, getFont, edit, "@K!");
    Label(5.0, 50.5, "C.A.P.", p1, {}, false);
    auto cap = Field(5.1, 41, 32, b.aCAP, p1, getFont, edit, "@K!");
    citta->bValid = [prov = std::weak_ptr(prov), cap = std::weak_ptr(cap)](TWindow& self) {
        return COMUNE(static_cast<TGet&>(self), prov.lock().get(), cap.lock().get());
    };

    Label(6.0, 0, "PARTITA IVA", p1);
    auto piva = Field(6.1, 10, 65, b.aPIVA, p1, getFont, edit, "@!");
    // Takes aCODFOR when the check runs, so a new producer's code given in FOR_GET is the one left
    // out of the search.
    piva->bValid = [&b](TWindow& self) { return FOR_PIVA(static_cast<TGet&>(self), b.aCODFOR); };
    Label(6.0, 31, "CODICE FISCALE", p1);
    auto cf = Field(6.1, 33.4, 93, b.aCODFISC, p1, getFont, edit, "@!");
    cf->bValid = [&b](TWindow& self) { return FOR_CF(static_cast<TGet&>(self), b.aCODFOR, b); };

    Label(7.0, 0, "TELEFONO", p1);
    Field(7.1, 10, 280, b.aTELEFONO, p1, getFont, edit);
    Label(8.0, 0, "FAX", p1);
    Field(8.1, 10, 280, b.aFAX, p1, getFont, edit);
    Label(9.0, 0, "CELLULARE", p1);
    Field(9.1, 10, 280, b.aCELL, p1, getFont, edit);
    Label(10.0, 0, "E-MAIL", p1);
    Field(10.1, 10, 280, b.aEMAIL, p1, getFont, edit);
    Label(11.0, 0, "SITO WEB", p1);
    Field(11.1, 10, 280, b.aWEB, p1, getFont, edit);
    Label(12.0, 0, "CODICE", p1);
    // The code get is never enterable and is shown with the program's code picture.
    TGet::New({.nRow = GET_R(12.1), .nCol = 10, .bSetGet = BindVar(b.aCODFOR), .oWnd = p1, .nWidth = 44,
               .nHeight = Prg().GET_H, .cPict = Prg().PC_COD, .oFont = getFont,
               .bWhen = [](TWindow&) { return false; }});

    TGroup::New(0.4, 1, 14.3, 51.3, "ANNOTAZIONI", p2, kNavy, kWhite);
    // The notes are read-only unless editing, and lNoteRead is passed on so the field knows
    // whether they could be read.
    NotesField(GET_R(0.6), 1.5, BindVar(b.aNOTEFOR), p2, 342, 179, getFont, !edit, b.lNoteRead);

    TBitmap::New({.nRow = 16.25, .nCol = 42, .nWidth = 28, .nHeight = 28, .cResName = "FOR_GET_28",
                  .lNoBorder = true, .oWnd = dlg});

    // Uses the mode as lowered. FOR_REG's answer is ignored: the title is refreshed and the dialog
    // ends with 1 in every case.
    auto save = [&, mode](TButton&) {
        FOR_REG(mode, d, b);
        if (auto w = CountedWindow(d)) FOR_INF(*w);
        dlg->End(1);
    };
    // Leaving saves nothing, so it runs no field check.
    auto leave = [&](TButton&) { dlg->End(2); };
    const char* saveCaption = mode == kModeNew ? "&SALVA" : mode == kModeChange ? "&AGGIORNA" : "&CANCELLA";
    // View has only the exit button. The other modes get a save button captioned SALVA, AGGIORNA
    // or CANCELLA by mode.
    if (mode == kModeView) {
        TButton::New(12.8, 1.5, "&ESCI", dlg, leave, 52, 18, false, false, true, OBTNFNT);
    } else {
        TButton::New(12.8, 1.5, saveCaption, dlg, save, 52, 18, false, false, false, OBTNFNT);
        TButton::New(12.8, 12, "&ESCI", dlg, leave, 52, 18, false, false, true, OBTNFNT);
    }
    dlg->Activate({.lCentered = true});
    font->End();
    getFont->End();
    // True whenever the dialog was shown.
    return true;
}

}  // namespace bruvano
