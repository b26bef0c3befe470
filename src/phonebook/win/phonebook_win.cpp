// The phone-book dialog and the entry dialog. The phone book works on one shared handle for
// as long as its dialog is open; the detail pages follow the list's current entry after every
// move, key, right click and save. The entry dialog's buffers belong to the running dialog.
#include "phonebook/win/phonebook_win.h"

#include <windows.h>

#include "gui/msgbox.h"
#include "gui/win/bitmap.h"
#include "gui/win/browse.h"
#include "gui/win/dialog.h"
#include "gui/win/gdi.h"
#include "gui/win/get.h"
#include "gui/win/kit.h"
#include "gui/win/shared.h"
#include "operators/optable.h"
#include "shell/settings.h"
#include "shell/tables.h"
#include "shell/win/listkit_win.h"
#include "table/strings.h"
#include "taxcodes/win/taxfields.h"

namespace bruvano {
namespace {
using namespace gui;

// Text colour of every read-only detail field and of the notes memo on the pages.
constexpr COLORREF kNavy = RGB(0, 0, 128);
constexpr COLORREF kBlack = RGB(0, 0, 0);

// The three read-only pages: their controls show the detail buffers held here.
class WinPages : public PhoneBookPages {
public:
    // Builds the controls once and binds each field to a member of shown_, so Show only has to
    // replace shown_ and refresh; the first page has the name and six label and number pairs, the
    // second the name again with the address fields.
    WinPages(const std::shared_ptr<TFolder>& folder, const std::shared_ptr<TFont>& font) {
        const WndPtr phone = folder->aDialogs[0], detail = folder->aDialogs[1], notes = folder->aDialogs[2];
        Label(phone, 0.3, "Nominativo", 10);
        Field(phone, 1.3, shown_.aI_NOME, font);
        // Labels and numbers alternate down the page: label 1 at row 2.3 sits above its number at
        // 3.6, label 2 at 4.0 above 5.6, and so on.
        const double tipRows[6] = {2.3, 4.0, 5.75, 7.5, 9.25, 10.95};
        const double telRows[6] = {3.6, 5.6, 7.6, 9.6, 11.6, 13.6};
        for (int i = 0; i < 6; ++i) {
            tips_[i] = Label(phone, tipRows[i], "", 10);
            Field(phone, telRows[i], shown_.aI_TEL[i], font);
        }
        // Each label stands just above its field, clear of it.
        const char* const labels[5] = {"Nominativo", "Indirizzo", "Citt\xE0", "e-mail", "sito web"};
        const double labelRows[5] = {0.45, 2.65, 4.8, 7.0, 9.15};
        const double fieldRows[5] = {1.6, 4.1, 6.6, 9.1, 11.6};
        std::string* vars[5] = {&shown_.aI_NOME, &shown_.aI_VIA, &shown_.aI_CITTA, &shown_.aI_EMAIL, &shown_.aI_WEB};
        for (int i = 0; i < 5; ++i) {
            Label(detail, labelRows[i], labels[i], 11);
            Field(detail, fieldRows[i], *vars[i], font);
        }
        // Read-only, yet it takes the focus so that long notes can be scrolled.
        auto memo = TMultiGet::New(0.4, 0.7, BindVar(shown_.aI_NOTE), notes, 149, 184, font, true);
        memo->SetColor(kNavy, RGB(255, 255, 255));
        controls_.push_back(memo);
    }

    // shown_ is replaced before the refresh because every field reads it through its binding; the
    // labels get their text directly, and controls without a window handle yet are skipped.
    void Show(const PhoneBookDetail& d) override {
        shown_ = d;
        for (int i = 0; i < 6; ++i) tips_[i]->SetText(d.cTIP[i]);
        for (auto& c : controls_)
            if (c->hWnd) c->Refresh();
    }

private:
    std::shared_ptr<TSay> Label(const WndPtr& page, double row, const std::string& text, int height) {
        return TSay::New(row, 0.9, text, page, 150, height, nullptr, false, kBlack);
    }
    void Field(const WndPtr& page, double row, std::string& var, const std::shared_ptr<TFont>& font) {
        // bWhen always false keeps the field from being edited; keeping it in controls_ lets Show
        // refresh it.
        auto get = TGet::New({.nRow = row, .nCol = 0.7, .bSetGet = BindVar(var), .oWnd = page, .nWidth = 150,
                              .nHeight = 11, .nClrFore = kNavy, .oFont = font,
                              .bWhen = [](TWindow&) { return false; }});
        get->lDisColors = false;  // dark blue, though it takes no focus
        controls_.push_back(get);
    }

    PhoneBookDetail shown_;
    std::array<std::shared_ptr<TSay>, 6> tips_;
    std::vector<std::shared_ptr<TControl>> controls_;
};

// Does nothing once the descriptor is gone, or while oPages is still empty, as it is until RUB_TEL
// builds the pages.
void ShowCurrent(const std::weak_ptr<PhoneBookDescriptor>& wd) {
    if (auto d = wd.lock(); d && d->oPages) RUB_INFO(d->Table(), *d->oPages);
}

}  // namespace

// Record keys open the entry dialog in the action's mode, search keys open the search seeded with
// the key; anything else is ignored here, and the answer is always true.
bool RUB_KEY(PhoneBookDescriptor& d, int key) {
    const KeyAction a = PhoneBookKeyAction(d, key);
    if (a.kind == KeyAction::Record)
        RUB_GET(a.mode, d);
    else if (a.kind == KeyAction::Search)
        RUB_SRC(d, a.key);
    return true;
}

// The title names the requested mode, while the dialog runs in the mode OPE_LIVE gives for it.
bool RUB_GET(int requested, ListDescriptor& d) {
    Handle* h = d.Table();
    if (!h) return false;
    const std::string title = GET_DES(requested) + " " + d.cNoun2;
    const int mode = OPE_LIVE(requested);
    PhoneBookBuffers b;
    // A new entry that the operator may only look at shows an empty form.
    if (requested != kModeNew) {
        // Any mode but new needs a current entry: at the end of the table no dialog opens.
        if (h->Eof()) return false;
        RUB_RIE(*h, b);
        // The alert comes before the dialog, with the rest of the entry already in the buffers.
        if (!b.lNotesRead) MSGALERT(kNotesUnreadableAlert, Prg().PRG_TIT);
    }
    // Delete and show keep every field read-only through bWhen, so the buttons alone decide what
    // happens.
    const bool edit = mode == kModeNew || mode == kModeChange;
    const LogicCb editable = [edit](TWindow&) { return edit; };

    auto font = TFont::New("Arial", 0, 18, true);
    auto getFont = TFont::New("Lucida Console", 0, 18);
    std::shared_ptr<TIcon> icon = d.cIcon.empty() ? nullptr : TIcon::New(d.cIcon);
    auto dlg = TDialog::New({.nBottom = 22, .nRight = 78.5, .cTitle = title, .oIcon = icon, .oFont = font});
    auto folder = TFolder::New(0.2, 0.5, {" Generale ", " Numeri di Telefono ", " Annotazioni "}, dlg, 304, 131);
    const WndPtr general = folder->aDialogs[0], numbers = folder->aDialogs[1], notes = folder->aDialogs[2];
    const int sayH = Prg().SAY_H, getH = Prg().GET_H;
    // Captions go only on the first page; field returns its control so the town, province and
    // postcode fields can be tied together below.
    auto label = [&](double line, const std::string& text) {
        TSay::New(SAY_R(line), 0, text, general, 60, sayH, nullptr, false, {}, {}, false, true);
    };
    auto field = [&](const WndPtr& page, double line, double col, int width, std::string& var,
                     const std::string& pict) {
        return TGet::New({.nRow = GET_R(line), .nCol = col, .bSetGet = BindVar(var), .oWnd = page, .nWidth = width,
                          .nHeight = getH, .cPict = pict, .oFont = getFont, .bWhen = editable});
    };

    label(0.4, "NOMINATIVO");
    field(general, 0.5, 8.5, 220, b.aNOME, "@!");
    label(1.5, "INDIRIZZO");
    field(general, 1.6, 8.5, 220, b.aVIA, "");
    label(2.6, "COMUNE");
    auto citta = field(general, 2.7, 8.5, 170, b.aCITTA, "@K!");
    label(3.7, "PROV.");
    auto prov = field(general, 3.8, 8.5, 16, b.aPROV, "@K!");
    // Left of where its natural width would run into the postcode field.
    TSay::New(SAY_R(3.7), 28.5, "C.A.P.", general, 34, sayH);
    auto cap = field(general, 3.8, 25.8, 32, b.aCAP, "@K!");
    // An entry may have no town: only a typed one goes through the municipalities.
    citta->bValid = [prov = std::weak_ptr(prov), cap = std::weak_ptr(cap)](TWindow& self) {
        auto& city = static_cast<TGet&>(self);
        return IsBlank(city.cText()) || COMUNE(city, prov.lock().get(), cap.lock().get());
    };
    label(4.8, "E-MAIL");
    field(general, 4.9, 8.5, 220, b.aEMAIL, "");
    label(5.9, "SITO WEB");
    field(general, 6.0, 8.5, 220, b.aWEB, "");

    // The same rows as the first page: on each, the label of number i at column 1 and the number
    // itself at 9.3.
    const double lines[6] = {0.5, 1.6, 2.7, 3.8, 4.9, 6.0};
    for (int i = 1; i <= 6; ++i) {
        field(numbers, lines[i - 1], 1, 60, b.Tip(i), "");
        field(numbers, lines[i - 1], 9.3, 220, b.Tel(i), "");
    }
    // Read-only outside new and change, yet it scrolls, for notes longer than the field.
    TMultiGet::New(GET_R(0.4), 0.8, BindVar(b.aNOTE), notes, 288, 98, getFont, !edit);

    std::weak_ptr<TDialog> weakDlg = dlg;
    auto close = [weakDlg](int result) {
        if (auto dl = weakDlg.lock()) dl->End(result);
    };
    // Mode 4 and any other mode get no action button, and ESCI takes its place at column 1.5.
    const char* action = mode == kModeNew ? "&SALVA" : mode == kModeChange ? "&AGGIORNA" : mode == kModeDelete ? "&CANCELLA" : nullptr;
    if (action)
        TButton::New(7.8, 1.5, action, dlg,
                     [&d, &b, mode, close](TButton&) {
                         // The dialog ends with 1 whether or not RUB_REG wrote a record.
                         RUB_REG(mode, d, b);
                         close(1);
                     },
                     52, 18, false, false, false, OBTNFNT);
    // Leaving saves nothing, so it runs no field check.
    TButton::New(7.8, action ? 12 : 1.5, "&ESCI", dlg, [close](TButton&) { close(2); }, 52, 18, false, false, true,
                 OBTNFNT);
    auto bmp = TBitmap::New({.nRow = 9.8, .nCol = 34, .nWidth = 28, .nHeight = 28, .cResName = "RUB_GET_28",
                             .lNoBorder = true, .oWnd = dlg});
    bmp->lTransparent = true;
    dlg->Activate({.lCentered = true});
    font->End();
    getFont->End();
    return true;
}

// RUB_DBF first makes sure the table and index exist; every path returns true, even when nothing
// opens.
bool RUB_TEL() {
    if (!RUB_DBF()) return true;
    auto font = TFont::New("Arial", 0, 18, true);
    auto dlg = TDialog::New(
        {.nBottom = 28.8, .nRight = 86, .cTitle = kPhoneBookTitle, .oIcon = TIcon::New("RUB_ICO"), .oFont = font});
    // The one handle shared by the list, the pages and the entry dialogs; if it fails to open, the
    // dialog is never shown.
    OwnHandle table(kPhoneBookTable);
    if (!table) {
        font->End();
        return true;
    }
    Handle* h = table.get();
    // Order 1 by name from the top, so the list starts at the first name.
    h->SetOrder(1);
    h->GoTop();

    auto d = std::make_shared<PhoneBookDescriptor>(MakePhoneBookDescriptor());
    d->cAlias = table.Alias();
    auto brw = TWBrowse::New({.nRow = 0.3,
                              .nCol = 0.3,
                              .nWidth = 169,
                              .nHeight = 211,
                              .bLine = [h](BrowseNav&) { return std::vector<Value>{h->Get("NOME")}; },
                              .aHeaders = {"Nominativo"},
                              .aColSizes = {200},
                              .oWnd = dlg,
                              .oFont = font,
                              .cAlias = d->cAlias});
    brw->nLineStyle = 6;
    AttachList(d, brw, dlg, ListKind::Window);
    // Callbacks keep only a weak reference to the descriptor and do nothing once it has gone.
    std::weak_ptr<PhoneBookDescriptor> wd = d;
    brw->bKeyDown = [wd](int key, int, TWindow&) -> Answer {
        auto dd = wd.lock();
        // Keys with no phone-book action, F5 and F6 among them, get no answer; handled keys answer
        // 0 after the pages are refreshed.
        if (!dd || PhoneBookKeyAction(*dd, key).kind == KeyAction::None) return std::nullopt;
        RUB_KEY(*dd, key);
        ShowCurrent(wd);
        return 0;
    };
    brw->bRClicked = [wd](int row, int col, int, TWindow&) -> Answer {
        // The pages are refreshed after the menu, since its choices can change or remove the
        // current entry.
        if (auto dd = wd.lock()) RUB_POP(*dd, row, col);
        ShowCurrent(wd);
        return 0;
    };
    brw->bLDblClick = [wd](int, int, int, TWindow&) -> Answer {
        // A double click asks for change mode, which RUB_GET passes through OPE_LIVE.
        if (auto dd = wd.lock()) RUB_GET(kModeChange, *dd);
        return 0;
    };
    brw->bChange = [wd](TWindow&) { ShowCurrent(wd); };

    // The pages sit to the right of the list, at column 29, and are built only after the callbacks
    // that reach them.
    auto folder = TFolder::New(0.2, 29, {" Telefono ", " Dettaglio ", " Annotazioni "}, dlg, 163, 213);
    d->oPages = std::make_shared<WinPages>(folder, font);
    // bInit shows the entry at the top as soon as the dialog starts.
    dlg->Activate({.lCentered = true, .bInit = [wd](TWindow&) -> Answer {
                       ShowCurrent(wd);
                       return std::nullopt;
                   }});
    font->End();
    return true;
}

// RUB_TEL becomes a task and RUB_GET the record dialog found by name, their results dropped;
// RegisterPhoneBookRoutines adds the shared routines.
void RegisterPhoneBook() {
    RegisterTask("RUB_TEL", [] { RUB_TEL(); });
    RegisterRecordDialog("RUB_GET", [](int mode, ListDescriptor& d) { RUB_GET(mode, d); });
    RegisterPhoneBookRoutines();
}

}  // namespace bruvano
