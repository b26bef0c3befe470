/*
 * Builds the modal producers picker on a table already open under the given alias. A dialog holds
 * a 13-column browse whose rows are read from the handle's current record and whose header clicks
 * switch the index order. AttachList connects the browse, the dialog and the descriptor. After the
 * dialog closes, the choice comes back as the descriptor's lSelected.
 */
#include "producers/win/picker_window.h"

#include "gui/picture.h"
#include "gui/win/browse.h"
#include "gui/win/dialog.h"
#include "gui/win/gdi.h"
#include "shell/settings.h"
#include "shell/win/listkit_win.h"
#include "table/strings.h"

namespace bruvano {
namespace {
using namespace gui;

}  // namespace

ListDescriptor ProducersPickerDescriptor() {
    return MakeListDescriptor(ListKind::Picker, "FOR_", "FOR_STA", "FOR_SRC", "Produttore", "Produttori");
}

bool FOR_PICK(const std::string& alias) {
    auto d = std::make_shared<ListDescriptor>(ProducersPickerDescriptor());
    d->cAlias = alias;
    d->cIcon = "FOR_ICO";
    Handle* h = d->Table();
    // No table open under the alias: no dialog is shown and nobody is chosen.
    if (!h) return false;
    auto font = TFont::New("Arial", 0, 22);
    auto dlg = TDialog::New({.cTitle = kProducersPickerTitle, .oIcon = TIcon::New("FOR_ICO"), .oFont = font,
                             .nWidth = 900, .nHeight = 408});
    const std::string codeMask = Prg().PC_COD;
    auto line = [h, codeMask](BrowseNav&) {
        auto text = [h](const char* f) { return h->Get(f); };
        return std::vector<Value>{
            Value(Trim(h->Get("DESFOR").Text()) + " " + Trim(h->Get("DESAGG").Text())),
            Value(Transform(h->Get("CODFOR"), codeMask) + " "),
            text("VIA"), text("CITTA"), text("PROV"), text("CAP"), text("PIVA"), text("CODFISC"),
            text("TELEFONO"), text("FAX"), text("CELL"), text("EMAIL"), text("WEB")};
    };
    std::vector<int> sizes;
    // The 13 widths follow the column order: name, code, address, city, province, postcode, VAT
    // number, fiscal code, phone, fax, mobile, e-mail, web.
    for (double p : {44, 7, 40, 30, 5, 7, 18, 20, 40, 40, 40, 40, 40}) sizes.push_back(static_cast<int>(DLG_COL(p)));
    // The first column is given tag 2 and the second tag 1, while columns 3 to 13 are given their
    // own number.
    std::vector<TWBrowse::ActionCb> orders{OrderOnClick(2), OrderOnClick(1)};
    for (int n = 3; n <= 13; ++n) orders.push_back(OrderOnClick(n));
    auto brw = TWBrowse::New({.nRow = 0.3,
                              .nCol = 0.4,
                              .nWidth = 444,
                              .nHeight = 198,
                              .bLine = line,
                              .aHeaders = {"Nominativo", "Codice", "Indirizzo", "Citta'", "Prov.", "CAP",
                                           "Partita IVA", "Codice Fiscale", "Telefono", "Fax", "Cellulare",
                                           "e-mail", "Sito Web"},
                              .aColSizes = sizes,
                              .oWnd = dlg,
                              .oFont = font,
                              .cAlias = alias,
                              .aActions = orders});
    brw->nLineStyle = 3;
    brw->aJustify = std::vector<bool>(13, false);
    // Only the code column, index 1, is right-justified.
    brw->aJustify[1] = true;
    AttachList(d, brw, dlg, ListKind::Picker);
    dlg->Activate({.lCentered = true});
    // The font is released only after the modal dialog has returned.
    font->End();
    return d->lSelected;
}

}  // namespace bruvano
