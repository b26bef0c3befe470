/*
 * Runs the field chooser for the custom producers list and prints the result. FOR_ELE builds a
 * modal dialog whose browse shows the 13 rows of the ChosenFields held in a ChosenListDialog.
 * Clicks toggle rows, and the preview and print buttons call FOR2_ELE and then end the dialog with
 * 1, while the exit button ends it with 2. FOR2_ELE turns the picked fields, in pick order, into
 * print columns titled from the list window's browse headers. While the dialog runs,
 * OpenChosenList hands out its ChosenListDialog.
 */
#include "producers/win/chosen_list.h"

#include <windows.h>

#include <filesystem>

#include "config/config.h"
#include "gui/picture.h"
#include "gui/win/bitmap.h"
#include "gui/win/gdi.h"
#include "gui/win/kit.h"
#include "gui/win/shared.h"
#include "shell/settings.h"
#include "shell/win/listkit_win.h"
#include "shell/win/listprint.h"

namespace bruvano {
namespace {
using namespace gui;

// A weak pointer, so this slot never keeps the chooser alive. It is set just before Activate and
// reset after.
std::weak_ptr<ChosenListDialog>& Open() {
    static std::weak_ptr<ChosenListDialog> open;
    return open;
}

constexpr COLORREF kPicked = RGB(0, 128, 0);
constexpr COLORREF kFocusPane = RGB(192, 192, 192);

}  // namespace

std::shared_ptr<ChosenListDialog> OpenChosenList() { return Open().lock(); }

bool FOR2_ELE(ListDescriptor& d, bool preview, const ChosenFields& fields) {
    const std::vector<ChosenField> picked = fields.InPickOrder();
    // A report without columns is never made: nothing to print.
    if (picked.empty()) return true;
    auto brw = BrowseOf(d);
    // When the descriptor has no browse, nothing is printed, yet the answer is still true.
    if (!brw) return true;
    std::vector<ListPrintColumn> columns;
    // The code is the one number among the fields: as the producers list shows it.
    for (const ChosenField& f : picked)
        columns.push_back({GENLOCAL(brw->aHeaders, f.column), f.width, f.numeric ? "RIGHT" : "", GENBLOCK(f.column),
                           f.numeric ? Prg().PC_COD : ""});
    PrintList(d, preview, columns, CFG_RAG(std::filesystem::current_path()),
              {.name = "Elenco Produttori", .pageInHeader = true});
    return true;
}

bool FOR_ELE(ListDescriptor& d) {
    auto c = std::make_shared<ChosenListDialog>();
    c->oDlg = TDialog::New({.nTop = 0, .nLeft = 0, .nBottom = 28.5, .nRight = 50.5,
                            .cTitle = "Seleziona Campi da stampare", .oIcon = TIcon::New("ECF_ICO")});
    ChosenListDialog* self = c.get();
    // Rows 1 to 13 whose pick number is not zero are green, and every other row is black. The same
    // callback serves plain text and focused text, so a picked row stays green under the cursor.
    auto picked = [self]() -> COLORREF {
        const long at = self->src ? self->src->nAt : 0;
        const bool on = at >= 1 && at <= 13 && self->fields.rows[static_cast<size_t>(at - 1)].nPick != 0;
        return on ? kPicked : RGB(0, 0, 0);
    };

    // A click on a row picks it, or takes it back; the second click of a quick pair arrives as
    // a double click and counts the same.
    auto toggle = [self](int y, int, int, TWindow&) -> Answer {
        TWBrowse& b = *self->oBrw;
        // Row index is y divided by the row height, and 0 when the height is zero. With a height
        // of 20, y=45 gives r=2, which toggles only when the browse's current row position is also
        // 2 and within nLen. r=0 never toggles.
        const int r = b.nRowHeight() > 0 ? y / b.nRowHeight() : 0;
        if (r >= 1 && r == b.nRowPos && r <= b.nLen && self->src) {
            self->fields.Toggle(static_cast<size_t>(self->src->nAt - 1));
            b.Refresh();
        }
        return std::nullopt;
    };
    c->oBrw = TWBrowse::New({.nRow = 0.2,
                             .nCol = 0.2,
                             .nWidth = 195,
                             .nHeight = 183,
                             .bLine = [self](BrowseNav&) -> std::vector<Value> {
                                 const long at = self->src ? self->src->nAt : 0;
                                 // Positions outside 1 to 13 show two empty cells.
                                 if (at < 1 || at > 13) return {Value(""), Value("")};
                                 const ChosenField& f = self->fields.rows[static_cast<size_t>(at - 1)];
                                 // The pick number uses the "@ZE 999" picture and the label is
                                 // shown as it is.
                                 return {Value(Transform(Value(f.nPick), "@ZE 999")), Value(std::string(f.label))};
                             },
                             .aHeaders = {"*", "Campo"},
                             .aColSizes = {50, 200},
                             .oWnd = c->oDlg,
                             .bLDblClick = toggle,
                             .oFont = OBRWFNT,
                             .cAlias = "ARRAY",
                             .bLClicked = toggle});
    // The array source always reports 13 rows, and it is kept in `src` so that the callbacks can
    // read its current position nAt.
    c->src = c->oBrw->SetArray([] { return 13L; });
    c->oBrw->aJustify = {true, false};
    c->oBrw->bClrText = BrwColor(std::function<Rgb()>(picked));
    c->oBrw->nClrForeFocus = BrwColor(std::function<Rgb()>(picked));
    c->oBrw->nClrBackFocus = BrwColor(kFocusPane);

    // The buttons reach the dialog only through a weak reference, and End is skipped once the
    // dialog is gone.
    std::weak_ptr<TDialog> dlg = c->oDlg;
    // Captures `d` by reference, so it relies on Activate not returning before the buttons are
    // done. FOR2_ELE's answer is ignored, and the dialog ends with 1 even when nothing was picked.
    auto print = [self, &d, dlg](bool preview) {
        FOR2_ELE(d, preview, self->fields);
        if (auto x = dlg.lock()) x->End(1);
    };
    TButton::New(10.45, 1, "&ANTEPRIMA", c->oDlg, [print](TButton&) { print(true); }, 45, 18, false, false, false,
                 OBTNFNT);
    TButton::New(10.45, 10, "&STAMPA", c->oDlg, [print](TButton&) { print(false); }, 45, 18, false, false, false,
                 OBTNFNT);
    TButton::New(10.45, 19, "&ESCI", c->oDlg, [dlg](TButton&) {
        if (auto x = dlg.lock()) x->End(2);
    }, 45, 18, false, false, true, OBTNFNT);
    TBitmap::New({.nRow = 13.3, .nCol = 21.2, .nWidth = 28, .nHeight = 28, .cResName = "ECF_GET", .lNoBorder = true,
                  .oWnd = c->oDlg});

    // Registered only for the time the modal dialog is active, so OpenChosenList returns null
    // before and after.
    Open() = c;
    c->oDlg->Activate({.lCentered = true});
    Open().reset();
    return true;
}

}  // namespace bruvano
