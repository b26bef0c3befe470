/*
 * Opens the producers list as an MDI child of the main window. It holds a descriptor on the
 * producers table opened under its own alias, a 13-column browse in name order, and a button bar.
 * The buttons reach the producer dialog, the print routines found by name, the filter, the privacy
 * print and the custom list. Callbacks hold the descriptor through a weak reference, and g_last
 * keeps the parts of the most recent window for LastProducersList. FOR_INF writes the counted
 * title into a window.
 */
#include "producers/win/producers_list.h"

#include "gui/msgbox.h"
#include "gui/picture.h"
#include "gui/win/bar.h"
#include "gui/win/gdi.h"
#include "gui/win/shared.h"
#include "producers/forcodes.h"
#include "producers/fortable.h"
#include "producers/win/chosen_list.h"
#include "producers/win/producer_dialog.h"
#include "shell/mainparts.h"
#include "shell/settings.h"
#include "shell/tables.h"
#include "shell/win/listkit_win.h"

namespace bruvano {
namespace {
using namespace gui;

// Overwritten by each FOR_BRW that gets past opening the table, so it holds only the latest list.
ProducersListWindow g_last;

// Routines of other parts of the program, found by name with the descriptor; until they are
// registered the user is told that they are not available.
void RunPrintByName(const std::string& name, ListDescriptor& d, bool preview) {
    // A name with no registered routine gets the "not available" notice instead of a print.
    if (const PrintFn* fn = FindPrint(name))
        (*fn)(d, preview);
    else
        MSGINFO(kNotAvailable, Prg().PRG_TIT);
}

double MainClientWidth() {
    auto frame = MainWindow();
    HWND client = frame && frame->oWndClient ? frame->oWndClient->hWnd : nullptr;
    RECT r{};
    // Falls back to 1024 when the frame, its client area or the rectangle is unavailable, or when
    // the width is 0.
    if (client && GetClientRect(client, &r) && r.right > 0) return r.right;
    return 1024;
}

void FitToMainClient(TMdiChild& child) {
    auto frame = MainWindow();
    HWND client = frame && frame->oWndClient ? frame->oWndClient->hWnd : nullptr;
    RECT r{};
    // When the client rectangle cannot be read, the child keeps its own size.
    if (client && GetClientRect(client, &r)) child.Move(0, 0, r.right, r.bottom);
}

std::vector<Value> Row(const Handle& t) {
    auto text = [&](const char* f) { return Value(t.Get(f).Text()); };
    // Same columns and order as the headers below. The code gets a trailing blank and the address
    // a leading blank.
    return {Value(ProducerFullName(t.Get("DESFOR").Text(), t.Get("DESAGG").Text())),
            Value(Transform(t.Get("CODFOR"), Prg().PC_COD) + " "),
            Value(" " + t.Get("VIA").Text()),
            text("CITTA"), text("PROV"), text("CAP"), text("PIVA"), text("CODFISC"),
            text("TELEFONO"), text("FAX"), text("CELL"), text("EMAIL"), text("WEB")};
}

}  // namespace

ProducersListWindow LastProducersList() { return g_last; }

void FOR_INF(TWindow& w) {
    // When the table cannot be opened, the title stays as it was.
    if (const auto count = CountProducers()) w.SetText(ProducersTitle(*count));
}

void FOR_SRC(ListDescriptor& d, std::optional<int> key) {
    BRW_SRC(d, key);
}

void FOR_BRW() {
    auto d = std::make_shared<ListDescriptor>(
        MakeListDescriptor(ListKind::Window, "FOR_", "FOR_STA", "FOR_SRC", "Produttore", "Produttori"));
    d->cAlias = APRI_DB(kProducersTable);
    Handle* t = d->Table();
    if (!t) return;
    d->cIcon = "FOR_ICO";
    // Tag 2 orders by name, and the list starts at its first record.
    t->SetOrder(2);
    t->GoTop();

    auto child = TMdiChild::New({.cTitle = "", .oIcon = TIcon::New("FOR_ICO")});
    const double cw = MainClientWidth();
    std::vector<int> sizes;
    for (double p : {40, 8, 28, 24, 5, 7, 15, 18, 40, 40, 40, 40, 40})
        sizes.push_back(static_cast<int>(BRW_COL(p, cw)));
    std::vector<std::function<void(BrowseNav&, int, int)>> actions;
    const std::string alias = d->cAlias;
    for (int order = 1; order <= 13; ++order) {
        // Column n sorts by its tag; the name column is tag 2 and the code tag 1.
        const int tag = order == 1 ? 2 : order == 2 ? 1 : order;
        actions.push_back([alias, tag](BrowseNav& b, int, int) {
            // The handle is looked up by alias at click time. When it is gone the order is left
            // alone, but the browse is still refreshed.
            if (Handle* h = Tables::Find(alias)) h->SetOrder(tag);
            b.UpStable();
            TWBrowse::Of(b).Refresh();
        });
    }
    // The buttons and the double click do nothing once the descriptor no longer exists.
    std::weak_ptr<ListDescriptor> wd = d;
    // The row comes through the browse, which lets go of the table when the window closes: a
    // print's preview may replay the rows after that.
    auto brw = TWBrowse::New({.bLine = [](BrowseNav& b) {
                                  Handle* h = b.Table();
                                  // With no table, the row is 13 empty values.
                                  return h ? Row(*h) : std::vector<Value>(13);
                              },
                              .aHeaders = {"Nominativo", "Codice", "Indirizzo", "Citta'", "Prov.", "CAP", "Partita IVA",
                                           "Codice Fiscale", "Telefono", "Fax", "Cellulare", "e-mail", "Sito Web"},
                              .aColSizes = sizes,
                              .oWnd = child,
                              .oFont = OBRWFNT,
                              .cAlias = alias,
                              .aActions = actions});
    brw->nLineStyle = 3;
    brw->aJustify = std::vector<bool>(13, false);
    brw->aJustify[1] = true;
    AttachList(d, brw, child, ListKind::Window);
    // Set after AttachList, so this double click, which opens the producer in change mode, is the
    // one in force.
    brw->bLDblClick = [wd](int, int, int, TWindow&) -> Answer {
        if (auto dd = wd.lock()) FOR_GET(kModeChange, *dd);
        return 0;
    };
    child->oClient = brw;

    auto bar = TBar::New({.oWnd = child, .nBtnWidth = 110, .nBtnHeight = 40, .l3D = true, .l2007 = true});
    auto button = [&](const std::string& bmp, const std::string& caption, const std::string& tip,
                      std::function<void(ListDescriptor&)> act) {
        bar->NewBtn({.cBmp1 = bmp, .cCaption = caption,
                     .bAction = [wd, act](TBtnBmp&) {
                         if (auto dd = wd.lock()) act(*dd);
                     },
                     .cToolTip = tip, .oFont = OBARFNT, .cLayout = "LEFT"});
    };
    // TIPS slots 1 to 4 go with the four dialog modes, and 5 and 6 with preview and print.
    button("321", "Nuovo    ", TIPS(1, *d), [](ListDescriptor& x) { FOR_GET(kModeNew, x); });
    button("322", "Modifica ", TIPS(2, *d), [](ListDescriptor& x) { FOR_GET(kModeChange, x); });
    button("323", "Cancella ", TIPS(3, *d), [](ListDescriptor& x) { FOR_GET(kModeDelete, x); });
    button("324", "Mostra   ", TIPS(4, *d), [](ListDescriptor& x) { FOR_GET(kModeView, x); });
    button("325", "Anteprima", TIPS(5, *d), [](ListDescriptor& x) { RunPrintByName(x.cPrint, x, true); });
    button("326", "Stampa   ", TIPS(6, *d), [](ListDescriptor& x) { RunPrintByName(x.cPrint, x, false); });
    button("INFO_BAR", "Filtro   ", "Filtro Produttori", [](ListDescriptor& x) { BRW_FILTRO(x); });
    // The privacy notice prints the window's current producer from the descriptor's handle.
    button("PRCY_BAR", "Privacy  ", "Stampa Privacy", [](ListDescriptor& x) { RunPrintByName("STA_PRVCY", x, true); });
    button("ECF_BAR", "Elenco   ", "Stampa Personalizzata Elenco Produttori",
           [](ListDescriptor& x) { FOR_ELE(x); });

    std::weak_ptr<TWBrowse> wb = brw;
    // Closing releases the browse's table area when the browse still exists, and always lets the
    // window close.
    child->Activate({.bValid = [wb](TWindow&) {
        if (auto b = wb.lock()) b->lCloseArea();
        return true;
    }});
    // The counted title is written here, so the window starts with an empty title until this line
    // runs.
    FOR_INF(*child);
    FitToMainClient(*child);
    brw->SetFocus();
    // Records the descriptor, the child and the browse of this list for LastProducersList.
    g_last = {d, child, brw};
}

}  // namespace bruvano
