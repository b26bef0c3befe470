// The movements list window. It owns its table handle from opening to closing; the movement
// dialog, the print, the search and the filter work on that handle, so they share its order,
// filter and current record.
#include "bins/win/movements_list.h"

#include <map>

#include "bins/movement_entry.h"
#include "bins/movements.h"
#include "bins/win/movement_dialog.h"
#include "gui/browsenav.h"
#include "gui/picture.h"
#include "gui/win/bar.h"
#include "gui/win/browse.h"
#include "gui/win/gdi.h"
#include "gui/win/mdi.h"
#include "gui/win/shared.h"
#include "shell/settings.h"
#include "shell/tables.h"
#include "shell/win/listkit_win.h"
#include "table/strings.h"

namespace bruvano {
namespace {
using namespace gui;

// The text colour of rows whose MOLE flag is set.
constexpr Rgb kGreen = MakeRgb(0, 128, 0);

// Each open list's window, so that a save in its dialog can recount its title.
std::map<const ListDescriptor*, std::weak_ptr<TWindow>>& Windows() {
    // Each open list's descriptor address is mapped to a weak pointer to its window. A closed
    // window then locks to null, and the window's valid erases its entry.
    static std::map<const ListDescriptor*, std::weak_ptr<TWindow>> m;
    return m;
}

std::string DateText(const Value& v) {
    const Date d = v.AsDate();
    // An empty date gives empty text rather than the formatted empty date.
    return d.Empty() ? std::string() : d.Format();
}

std::vector<Value> Row(Handle& h) {
    // Seven values in header order. The name joins the trimmed DESFOR and DESAGG with one space.
    return {Value(DateText(h.Get("DATAREG"))),
            Value(Trim(h.Get("DESFOR").Text()) + " " + Trim(h.Get("DESAGG").Text())),
            Value(Transform(h.Get("DATI"), Prg().PC_ESI)),
            Value(Transform(h.Get("RESI"), Prg().PC_ESI)),
            h.Get("LOCAZIO"),
            h.Get("NUMERI"),
            Value(DateText(h.Get("DATAMOLE")))};
}

double ClientWidth() {
    auto main = MainWindow();
    if (main && main->oWndClient && main->oWndClient->hWnd) {
        RECT r;
        GetClientRect(main->oWndClient->hWnd, &r);
        return r.right - r.left;
    }
    // When the main window or its MDI client is not there yet, 1024 pixels stands in for the
    // width.
    return 1024;
}

}  // namespace

void BRV_INF(const WndPtr& wnd) {
    const std::optional<long> n = CountMovements();
    // The title changes only when both the window and the count are there. A failed count leaves
    // the old title.
    if (wnd && n) wnd->SetText(MovementsTitle(*n));
}

void BRV_SRC(ListDescriptor& d, std::optional<int> key) { BRW_SRC(d, key); }

WndPtr MovementsWindowOf(const ListDescriptor& d) {
    auto it = Windows().find(&d);
    // Null when no window was registered for this descriptor or the window has closed.
    return it == Windows().end() ? nullptr : it->second.lock();
}

void RecountListTitle(const ListDescriptor& d) {
    if (WndPtr w = MovementsWindowOf(d)) BRV_INF(w);
}

void BRV_BRW() {
    auto d = std::make_shared<ListDescriptor>(MovementDescriptor());
    d->cAlias = APRI_DB(kMovementsTable);
    Handle* h = d->Table();
    // The descriptor owns the handle. When the open fails, no window appears.
    if (!h) return;
    h->SetOrder(1);
    h->GoTop();

    auto child = TMdiChild::New({.cTitle = "", .oIcon = TIcon::New(d->cIcon)});
    const double client = ClientWidth();
    std::vector<int> sizes;
    // Seven figures for the seven headers, each sized by BRW_COL against the client width.
    for (double p : {12, 25, 8, 8, 12, 20, 12}) sizes.push_back(static_cast<int>(BRW_COL(p, client)));
    // The callbacks reach the table through the browse: a print's preview may outlive the
    // window, and the browse lets go of the table when the window closes.
    auto brw = TWBrowse::New({.bLine = [](BrowseNav& b) {
                                  Handle* t = b.Table();
                                  // With no table, seven empty values keep the row's shape.
                                  return t ? Row(*t) : std::vector<Value>(7);
                              },
                              .aHeaders = {"Data Reg.", "Nominativo", "Dati", "Resi", "Locazione", "Numeri",
                                           "Molitura del"},
                              .aColSizes = sizes,
                              .oWnd = child,
                              .oFont = OELEFNT,
                              .cAlias = d->cAlias});
    brw->nLineStyle = 3;
    brw->aJustify = {false, false, true, true, false, false, false};
    std::weak_ptr<TWBrowse> weakBrw = brw;
    const BrwColor text(std::function<Rgb()>([weakBrw] {
        // The colour is decided at each draw through a weak pointer, so a browse that has gone
        // yields 0 instead of a dangling access.
        auto b = weakBrw.lock();
        Handle* t = b ? b->Table() : nullptr;
        return t && t->Get("MOLE").Logical() ? kGreen : Rgb(0);
    }));
    brw->bClrText = text;
    // The focused row keeps the same text colour as the others, over a grey background.
    brw->nClrForeFocus = text;
    brw->nClrBackFocus = MakeRgb(192, 192, 192);
    brw->aActions.clear();
    // One action per column in header order: "Numeri" and "Molitura del" both set order 8. Each
    // action then stabilises the position and redraws.
    for (int order : {1, 2, 3, 4, 5, 8, 8})
        brw->aActions.push_back([order](BrowseNav& b, int, int) {
            if (Handle* t = b.Table()) t->SetOrder(order);
            b.UpStable();
            TWBrowse::Of(b).Refresh();
        });
    AttachList(d, brw, child, ListKind::Window);
    brw->bLDblClick = [d](int, int, int, TWindow&) -> Answer {
        // A double-click opens the current record in change mode on the list's own descriptor.
        BRV_GET(kModeChange, *d);
        return 0;
    };
    child->oClient = brw;

    auto bar = TBar::New({.oWnd = child, .nBtnWidth = 110, .nBtnHeight = 40, .l3D = true});
    struct Btn {
        const char* bmp;
        const char* caption;
        int mode;
    };
    for (const Btn& b : {Btn{"321", "Nuovo    ", kModeNew}, Btn{"322", "Modifica ", kModeChange},
                         Btn{"323", "Cancella ", kModeDelete}, Btn{"324", "Mostra   ", kModeView}}) {
        const int mode = b.mode;
        bar->NewBtn({.cBmp1 = b.bmp, .cCaption = b.caption,
                     .bAction = [d, mode](TBtnBmp&) {
                         // New always opens. Modify, delete and show open only when the browse has
                         // rows, so they never act without a record.
                         if (mode == kModeNew || (d->oBrw && d->oBrw->HasRows())) BRV_GET(mode, *d);
                     },
                     .cToolTip = TIPS(mode, *d), .oFont = OBARFNT, .cLayout = "LEFT"});
    }
    bar->NewBtn({.cBmp1 = "325", .cCaption = "Elenco",
                 .bAction = [d](TBtnBmp&) {
                     // The print is looked up by the descriptor's name, and an unknown name does
                     // nothing.
                     if (const PrintFn* print = FindPrint(d->cPrint)) (*print)(*d, true);
                 },
                 .cToolTip = TIPS(5, *d), .oFont = OBARFNT, .cLayout = "LEFT"});
    bar->NewBtn({.cBmp1 = "INFO_BAR", .cCaption = "Filtro   ", .bAction = [d](TBtnBmp&) { BRW_FILTRO(*d); },
                 .cToolTip = std::string("Filtro Prestiti/Restituzioni Bruvano"), .oFont = OBARFNT,
                 .cLayout = "LEFT"});

    // The window is registered before Activate, so a save made while the window is open can find
    // it to recount.
    Windows()[d.get()] = child;
    const ListDescriptor* key = d.get();
    // The valid always returns true, so the window closes every time. It drops the registry entry
    // and, if the browse is still there, closes the table area. Capturing d keeps the descriptor
    // alive until then.
    child->Activate({.bValid = [key, weakBrw, d](TWindow&) {
        Windows().erase(key);
        if (auto b = weakBrw.lock()) b->lCloseArea();
        return true;
    }});
    BRV_INF(child);
    if (auto main = MainWindow(); main && main->oWndClient && main->oWndClient->hWnd) {
        RECT r;
        GetClientRect(main->oWndClient->hWnd, &r);
        // The window is titled with its count first, then sized to fill the MDI client area when
        // that area exists.
        child->Move(0, 0, r.right - r.left, r.bottom - r.top);
    }
    brw->SetFocus();
}

}  // namespace bruvano
