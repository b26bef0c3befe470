// The movement dialog. Its buffers live in one object for the life of the dialog; the field
// checks (producer picker, location pre-fill) and the save work on that object.
#include "bins/win/movement_dialog.h"

#include "bins/movements.h"
#include "bins/win/movements_list.h"
#include "bins/win/pickers.h"
#include "gui/msgbox.h"
#include "gui/picture.h"
#include "gui/win/bitmap.h"
#include "gui/win/dialog.h"
#include "gui/win/gdi.h"
#include "gui/win/get.h"
#include "gui/win/kit.h"
#include "gui/win/shared.h"
#include "gui/win/typed_text.h"
#include "operators/levels.h"
#include "operators/optable.h"
#include "shell/settings.h"
#include "shell/tables.h"
#include "shell/win/notes_field.h"

namespace bruvano {
namespace {
using namespace gui;

constexpr COLORREF kNavy = RGB(0, 0, 128);
// Marks the return side of the movement: the labels and texts of the returned count, the location
// and the numbers.
constexpr COLORREF kGreen = RGB(0, 128, 0);

// Sizes are the character cell in pixels, as in the milling dialog.
std::shared_ptr<TFont> LayoutFont(const char* face, int size, bool bold = false) {
    // The font is not kept here. BRV_GET ends each font it made once the modal dialog has
    // returned.
    return TFont::New(face, 0, size, bold);
}

// Uses the picture "99999", as the milling dialog's count does. It serves both the first text and
// every balance update, so the two always match.
std::string BalanceText(double n) { return Transform(Value(n), "99999"); }

// A bin-count field's check: a negative count is refused with its reason.
bool BinCountAccepted(double count) {
    // A reason present means the count is refused. The alert shows that reason, and false fails
    // both the field's own check and the save's check.
    if (auto why = BinCountRefusal(count)) {
        MSGALERT(*why);
        return false;
    }
    return true;
}

ProducerCheck& ProducerCheckInUse() {
    // A function-local static holds one check for every movement dialog. It stays empty until
    // SetProducerCheck puts one in.
    static ProducerCheck check;
    return check;
}

bool CheckProducer(ProducerBuffers& b, TGet& field, const ProducerLabels& labels) {
    const ProducerCheck& check = ProducerCheckInUse();
    // The check is looked up on each call, so an empty function falls back to FOR_SEL. A check set
    // while a dialog is open takes effect at its next producer check.
    return check ? check(b, field, labels) : FOR_SEL(b, field, labels);
}

}  // namespace

void SetProducerCheck(ProducerCheck check) { ProducerCheckInUse() = std::move(check); }

bool BRV_NEW() {
    // A view-only operator gets the alert and no dialog, and false tells the caller so.
    if (OPE_LIVE(kModeNew) == kModeView) {
        MSGALERT(kNoPermission, Prg().PRG_TIT);
        return false;
    }
    ListDescriptor d = MovementDescriptor();
    // The table is opened on a descriptor of its own, so a new movement never moves a list
    // window's handle. When the open fails, no dialog appears and the call still returns true.
    d.cAlias = APRI_DB(kMovementsTable);
    Handle* h = d.Table();
    if (!h) return true;
    BRV_GET(kModeNew, d);
    // The handle is fetched again after the dialog rather than reusing h, and it is closed only if
    // the descriptor still holds one.
    if (Handle* still = d.Table()) still->Close();
    return true;
}

bool BRV_GET(int requested, ListDescriptor& d) {
    Handle* h = d.Table();
    // The title follows the mode asked for, while the dialog works in the mode OPE_LIVE grants,
    // which can differ from it.
    const std::string title =
        (requested == kModeNew ? std::string("Nuovo") : GET_DES(requested)) + " " + kMovementNoun;
    const int mode = OPE_LIVE(requested);

    // The buffers are shared so that the field checks, the label setters and the save all work on
    // one object. That object outlives the build code for as long as any of those callbacks holds
    // it.
    auto b = std::make_shared<MovementBuffers>(NewMovementBuffers(mode, Date::Today()));
    if (mode != kModeNew) {
        // Outside new mode, the current record is read into the buffers. A missing handle or a
        // failed read ends the call here with false and no dialog.
        if (!h || !BRV_RIE(*h, *b)) return false;
        FOR_DATI(*b);
    }
    // Only new and change modes accept typing. In view and delete modes every get is read-only and
    // the save skips the count checks, so a delete is never held up by a count.
    const bool editable = mode == kModeNew || mode == kModeChange;

    auto font = LayoutFont("Arial", 26, true);
    auto getFont = LayoutFont("Lucida Console", 26);
    auto lineFont = LayoutFont("Arial", 24);
    auto restFont = LayoutFont("Arial", 102, true);
    auto infoFont = LayoutFont("Arial", 28, true);
    // An empty icon name gives no icon rather than a lookup of an empty resource name.
    std::shared_ptr<TIcon> icon = d.cIcon.empty() ? nullptr : TIcon::New(d.cIcon);

    // Wider than the bare layout asks, as the milling dialog: the bin status column holds a
    // loan of four figures with its date, and the field labels their text at full size.
    auto dlg = TDialog::New({.nBottom = 31.7, .nRight = 102, .cTitle = title, .oIcon = icon, .oFont = font});
    auto fld = TFolder::New(0.2, 0.5, {" Prestiti/Restituzioni Bruvano ", " Annotazioni ", " Altro "}, dlg, 398, 208);
    auto page1 = fld->aDialogs[0], page2 = fld->aDialogs[1], page3 = fld->aDialogs[2];

    // The producer panel.
    TGroup::New(0.2, 0.6, 5.1, 31.9, "", page1)->lTransparent = true;
    // The labels gather the producer panel's outputs: its five lines, plus setters for balance,
    // loan and location. Each setter writes the buffer and then its text, and both the producer
    // check and FOR_BRUV use them.
    ProducerLabels labels;
    std::string* lines[5] = {&b->nPRD1, &b->nPRD2, &b->nPRD3, &b->nPRD4, &b->nPRD5};
    const double lineRows[5] = {0.6, 1.4, 2.2, 3.0, 3.8};
    for (int i = 0; i < 5; ++i) {
        labels.lines[i] = TSay::New(lineRows[i], 1.4, *lines[i], page1, 215, 12, lineFont, false, kNavy);
        std::string* text = lines[i];
        // bGet reads the buffer on each refresh, so a line shows whatever the producer check wrote
        // into it.
        labels.lines[i]->bGet = [text] { return *text; };
    }
    // The count's large figure stands below the box's caption, the box as tall as the figure.
    TGroup::New(0.2, 34, 4.95, 56, "Bruvano da Restituire", page1)->lTransparent = true;
    auto rest = TSay::New(1.05, 40, BalanceText(b->nREST), page1, 145, 51, restFont, false, kNavy, {}, false, true);
    TGroup::New(5.05, 34, 7.2, 56, "Ultimo Prestito", page1)->lTransparent = true;
    auto info = TSay::New(5.4, 40, b->nINFO, page1, 145, 14, infoFont, false, kNavy, {}, false, true);
    TGroup::New(7.3, 34, 9.7, 56, "Ultima Locazione", page1)->lTransparent = true;
    auto loca = TSay::New(7.7, 40.5, b->nLOCA, page1, 140, 15, infoFont, false, kNavy);
    // Each setter holds b and its text control by shared pointer. Both stay alive as long as the
    // labels do, and the producer field's check keeps a copy of them.
    labels.balance = [b, rest](const Value& v) {
        b->nREST = v.Number();
        rest->SetText(BalanceText(b->nREST));
    };
    labels.loan = [b, info](const Value& v) {
        b->nINFO = v.Text();
        info->SetText(b->nINFO);
    };
    labels.location = [b, loca](const Value& v) {
        b->nLOCA = v.Text();
        loca->SetText(b->nLOCA);
    };

    // The movement fields, in tab order.
    auto say = [&](double row, double col, const char* text, int width, std::optional<COLORREF> clr = {}) {
        TSay::New(SAY_R(row), col, text, page1, width, 14, nullptr, false, clr, {}, false, true);
    };
    auto get = [&](TGet::NewArgs a) {
        a.oWnd = page1;
        a.nHeight = 16;
        a.oFont = getFont;
        a.lReadOnly = !editable;
        return TGet::New(a);
    };
    say(4.7, 0, "D A T A", 90);
    get({.nRow = GET_R(4.8), .nCol = 12, .bSetGet = BindVar(b->aDATAREG), .nWidth = 84, .cPict = "@!",
         .bValid = [b](TWindow&) { return !b->aDATAREG.Empty(); }});
    say(6.2, 0, "PRODUTTORE", 90);
    std::shared_ptr<TGet> producer =
        get({.nRow = GET_R(6.3), .nCol = 12, .bSetGet = BindVar(b->aSRCFOR), .nWidth = 52, .cPict = "@!",
             .bValid = [b, labels](TWindow& self) { return CheckProducer(*b, static_cast<TGet&>(self), labels); }});
    say(7.7, 0, "BRUVANO DATI", 90);
    get({.nRow = GET_R(7.8), .nCol = 12, .bSetGet = BindVar(b->aDATI), .nWidth = 50, .cPict = "@E 99999",
         .bValid = [b](TWindow&) { return BinCountAccepted(b->aDATI); }});
    say(9.2, 0, "BRUVANO RESI", 90, kGreen);
    // The return count's check must refresh the location field, which is created after it. This
    // shared weak pointer is filled once that field exists, and lock() keeps a closed field from
    // being touched.
    auto location = std::make_shared<std::weak_ptr<TGet>>();
    get({.nRow = GET_R(9.3), .nCol = 12, .bSetGet = BindVar(b->aRESI), .nWidth = 50, .cPict = "@E 99999",
         .bValid = [b, mode, location](TWindow&) {
             // A refused count fails first. Otherwise the location is pre-filled only when
             // LocationPrefillApplies allows it for this mode, count and current location.
             // BRUV_LOCA's answer then becomes the check's result, and its callback writes the
             // location and refreshes the field.
             if (!BinCountAccepted(b->aRESI)) return false;
             if (!LocationPrefillApplies(mode, b->aRESI, b->aLOCAZIO)) return true;
             return BRUV_LOCA(
                 [b, location](const Value& v) {
                     b->aLOCAZIO = v.Text();
                     if (auto field = location->lock()) field->Refresh();
                 },
                 b->aCODFOR);
         },
         .nClrFore = kGreen});
    say(9.2, 23, "LOCAZIONE", 85, kGreen);
    *location = get({.nRow = GET_R(9.3), .nCol = 28.5, .bSetGet = BindVar(b->aLOCAZIO), .nWidth = 160, .cPict = "@K",
                    .nClrFore = kGreen});
    say(10.7, 0, "NUMERI", 50, kGreen);
    get({.nRow = GET_R(10.8), .nCol = 7.2, .bSetGet = BindVar(b->aNUMERI), .nWidth = 330, .cPict = "@K",
         .nClrFore = kGreen});

    // The notes on the second page are read-only whenever the mode is not editable.
    NotesField(GET_R(0.3), 1.2, BindVar(b->aNOTE), page2, 377, 148, getFont, !editable, b->lNoteRead);
    TCheckBox::New(GET_R(0.7), 2, "MOLITURA BRUVANO PIENI EFFETTUATA", BindVar(b->aMOLE), page3, 340, 16);

    TBitmap::New({.nRow = 15.2, .nCol = 46, .nWidth = 28, .nHeight = 28, .cResName = "BRV_GET", .lNoBorder = true,
                  .oWnd = dlg});

    // The save button: what the focused field shows is saved, also when the button is
    // pressed from the keyboard without the focus leaving the field.
    auto save = [&, b, mode, editable](TButton&) {
        // The focused field's typed text goes into its buffer first, so the save sees what the
        // user sees.
        TakeFocusedText();
        // Both counts are checked again here, because pressing the button from the keyboard does
        // not leave the focused field.
        if (editable && (!BinCountAccepted(b->aDATI) || !BinCountAccepted(b->aRESI))) return;
        BRV_REG(mode, d, *b);
        // The list window's title is recounted, but only if a window is registered for this
        // descriptor.
        RecountListTitle(d);
        dlg->End(1);
    };
    auto quit = [&](TButton&) { dlg->End(2); };
    // New saves with SALVA and change with AGGIORNA; delete, the remaining editing mode, gets
    // CANCELLA. View gets only ESCI.
    const char* saveCaption = mode == kModeNew ? "&SALVA" : mode == kModeChange ? "&AGGIORNA" : "&CANCELLA";
    if (mode == kModeView) {
        TButton::New(12, 1.5, "&ESCI", dlg, quit, 52, 18, false, false, false, OBTNFNT);
    } else {
        TButton::New(12, 1.5, saveCaption, dlg, save, 52, 18, false, false, false, OBTNFNT);
        TButton::New(12, 12, "&ESCI", dlg, quit, 52, 18, false, false, false, OBTNFNT);
    }

    // An existing movement fills the producer panel before the dialog shows, through the same
    // setters the producer check uses.
    if (mode != kModeNew) FOR_BRUV(b->aCODFOR, labels.balance, labels.loan, labels.location);

    {
        // The hot-key guard lives only for the modal Activate call, so it ends when the dialog
        // closes, however that happens.
        HotKeysTakeTypedText hotKeys;
        dlg->Activate({.lCentered = true, .bInit = [producer](TWindow&) -> Answer {
                           producer->SetFocus();
                           return 0;
                       }});
    }
    for (auto& f : {font, getFont, lineFont, restFont, infoFont}) f->End();
    // Returns true whether the dialog was saved or left with ESCI.
    return true;
}

}  // namespace bruvano
