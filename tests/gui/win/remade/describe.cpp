/*
 * Builds the sample form from which a program is written, and turns a window into a text
 * description so that two windows can be compared line by line. SampleForm creates the window, its
 * menu, brush, bar, message bar and controls. Describe writes the title and place, then the native
 * menu, brush colour, bar and its buttons, and the message bar's text. Controls then walks the
 * control list, descending into each folder page with deeper indentation. Place puts child windows
 * in their parent's client coordinates, so positions do not depend on where the frame sits on the
 * screen.
 */
#include "describe.h"

#include <windows.h>
#include <commctrl.h>

#include "gui/text.h"
#include "gui/win/bar.h"
#include "gui/win/bitmap.h"
#include "gui/win/browse.h"
#include "gui/win/combobox.h"
#include "gui/win/gdi.h"
#include "gui/win/get.h"
#include "gui/win/kit.h"
#include "gui/win/menu.h"
#include "gui/win/msgbar.h"

namespace bruvano::remade {

using namespace bruvano::gui;

std::shared_ptr<TWindow> SampleForm() {
    auto w = TWindow::New({.nTop = 40, .nLeft = 64, .nBottom = 560, .nRight = 760, .cTitle = "Anagrafica Produttori",
                           .lPixel = true});
    auto menu = MENUBEGIN();
    MENUADDITEM({.cPrompt = "&Archivio"});
    // The second MENUBEGIN opens the items under &Archivio. The two MENUEND calls then close that
    // popup and the bar, in that order, before the result is attached with SetMenu.
    MENUBEGIN();
    MENUADDITEM({.cPrompt = "&Apri", .cMsg = "Apre l'archivio"});
    MENUADDITEM({});
    MENUADDITEM({.cPrompt = "&Chiudi", .lActive = false});
    MENUEND();
    MENUEND();
    w->SetMenu(menu);
    w->SetBrush(TBrush::Solid(RGB(200, 220, 240)));
    auto bar = TBar::New({.oWnd = w, .nBtnWidth = 40, .nBtnHeight = 36});
    bar->NewBtn({.cCaption = "Nuovo", .cToolTip = "Nuovo produttore"});
    bar->NewBtn({.cCaption = "Fine", .lGroup = true, .cMsg = "Chiude"});
    TMsgBar::New(w, "Pronto");

    // These are static, so the variables bound to the controls stay alive after SampleForm returns
    // and while the form stays open.
    static std::string name = "ROSSI MARIO", sex = "F", pick = "due";
    static bool active = true;
    static int option = 2;
    TSay::New(80, 16, "&Nominativo", w, 90, 14, nullptr, true);
    TGet::New({.nRow = 80, .nCol = 110, .bSetGet = BindVar(name), .oWnd = w, .nWidth = 160, .nHeight = 20,
               .cPict = "@!", .lPixel = true});
    TButton::New(110, 16, "&Salva", w, nullptr, 70, 24, true, true);
    TGroup::New(140, 16, 220, 200, "Stato", w, {}, {}, true);
    TCheckBox::New(160, 24, "Attivo", BindVar(active), w, 80, 16, nullptr, nullptr, nullptr, true);
    // Only the radio menu's object is kept in a pointer that outlives the function; the results of
    // the other New calls are dropped.
    static std::shared_ptr<TRadMenu> radios;
    radios = TRadMenu::New(180, 24, {"Uno", "Due"}, BindVar(option), w, nullptr, 70, 16, true);
    TComboBox::New({.nRow = 140, .nCol = 220, .bSetGet = BindVar(sex), .aItems = {"M", "F"}, .nWidth = 60,
                    .nHeight = 80, .oWnd = w, .lPixel = true});
    TListBox::New(140, 300, BindVar(pick), {"uno", "due", "tre"}, w, 90, 60, nullptr, true);
    auto folder = TFolder::New(230, 16, {"Dati", "Note"}, w, 260, 120, 1, true);
    // aDialogs holds one page per prompt: index 0 is Dati and index 1 is Note. Describe prints
    // them as pagina 1 and pagina 2.
    TSay::New(10, 10, "Pagina uno", folder->aDialogs[0], 80, 14, nullptr, true);
    TButton::New(10, 10, "Vai", folder->aDialogs[1], nullptr, 50, 20, false, true);
    auto brw = TWBrowse::New({.nRow = 230, .nCol = 300, .nWidth = 200, .nHeight = 120, .aHeaders = {"Codice", "Nome"},
                              .aColSizes = {50, 120}, .oWnd = w, .cAlias = "ARRAY", .lPixel = true});
    // One flag per column, true for right. Describe prints this form's columns as " destra
    // sinistra".
    brw->aJustify = {true, false};
    TBitmap::New({.nRow = 80, .nCol = 400, .cResName = "FOR_GET_28", .lNoBorder = true, .oWnd = w, .lPixel = true});
    return w;
}

namespace {

std::string N(long n) { return std::to_string(n); }

// GetWindowRect gives screen coordinates. For a child window, both corners (the RECT read as two
// POINTs) are mapped into the parent's client area, while top-level windows stay in screen
// coordinates. The rectangle 100,50 to 260,70 prints as "100,50 160x20".
std::string Place(HWND h) {
    RECT r{};
    GetWindowRect(h, &r);
    if (HWND p = GetParent(h); p && (GetWindowLongPtrW(h, GWL_STYLE) & WS_CHILD))
        MapWindowPoints(HWND_DESKTOP, p, reinterpret_cast<POINT*>(&r), 2);
    return N(r.left) + "," + N(r.top) + " " + N(r.right - r.left) + "x" + N(r.bottom - r.top);
}

// Reads each item by position: its text (cut to 255 characters by the buffer), then the separator
// and grayed flags from GetMenuState. It recurses into any submenu with two more spaces of indent,
// so nesting shows as indentation.
void Menu(std::string& out, HMENU h, const std::string& indent) {
    for (int i = 0; i < GetMenuItemCount(h); ++i) {
        wchar_t buf[256] = {};
        GetMenuStringW(h, static_cast<UINT>(i), buf, 256, MF_BYPOSITION);
        UINT st = GetMenuState(h, static_cast<UINT>(i), MF_BYPOSITION);
        out += indent + "voce " + Narrow(buf) + ((st & MF_SEPARATOR) ? " separatore" : "") +
               ((st & MF_GRAYED) ? " spenta" : "") + "\n";
        if (HMENU sub = GetSubMenu(h, i)) Menu(out, sub, indent + "  ");
    }
}

// Items are joined with "|", with no separator before the first: {"M","F"} gives "M|F", and an
// empty list gives "".
std::string Joined(const std::vector<std::string>& v) {
    std::string out;
    for (const auto& s : v) out += (out.empty() ? "" : "|") + s;
    return out;
}

// skip1 and skip2 let Describe leave out the bar and message bar it has already described. Null
// entries and controls without a native handle print nothing. The class checks are separate ifs
// rather than else-ifs, so a control that casts to more than one class gets every matching suffix.
void Controls(std::string& out, const std::vector<WndPtr>& controls, const std::string& indent, const WndPtr& skip1,
              const WndPtr& skip2) {
    for (const auto& c : controls) {
        if (!c || c == skip1 || c == skip2 || !c->hWnd) continue;
        std::string line = indent + c->ClassName() + " " + Place(c->hWnd) + " \"" + c->GetText() + "\"";
        if (auto* b = dynamic_cast<TButton*>(c.get())) line += b->lDefault ? " predefinito" : "";
        if (auto* k = dynamic_cast<TCheckBox*>(c.get())) line += k->lChecked() ? " segnato" : " vuoto";
        // The radio state is read from the native button with BM_GETCHECK, so the line shows what
        // is on screen, not a stored value.
        if (auto* r = dynamic_cast<TRadio*>(c.get()))
            line += SendMessageW(r->hWnd, BM_GETCHECK, 0, 0) == BST_CHECKED ? " scelto" : " libero";
        if (auto* g = dynamic_cast<TGet*>(c.get())) line += " maschera " + g->cPicture;
        if (auto* cb = dynamic_cast<TComboBox*>(c.get())) {
            RECT dropped{};
            // The combo's dropped-down list rectangle comes back in screen coordinates; only its
            // height is printed, which is enough to compare the open size.
            SendMessageW(cb->hWnd, CB_GETDROPPEDCONTROLRECT, 0, reinterpret_cast<LPARAM>(&dropped));
            line += " aperta alta " + N(dropped.bottom - dropped.top) + " voci " + Joined(cb->aItems);
        }
        if (auto* lb = dynamic_cast<TListBox*>(c.get())) line += " voci " + Joined(lb->aItems) + " scelta " + lb->GetSelText();
        if (auto* br = dynamic_cast<TWBrowse*>(c.get())) {
            line += " colonne " + Joined(br->aHeaders);
            for (int n : br->GetColSizes()) line.append(" ").append(N(n));
            for (bool j : br->aJustify) line += j ? " destra" : " sinistra";
        }
        if (auto* bm = dynamic_cast<TBitmap*>(c.get()))
            line += " figura " + bm->cResName + (bm->hBitmap ? " caricata" : " assente");
        out += line + "\n";
        // A folder's own line is followed by its tab count from the native tab control, the page
        // chosen in nOption, and each page's place. The page's controls then follow four spaces
        // deeper, with nothing skipped.
        if (auto* f = dynamic_cast<TFolder*>(c.get())) {
            out += indent + "  linguette " + N(static_cast<long>(SendMessageW(f->hWnd, TCM_GETITEMCOUNT, 0, 0))) +
                   " aperta " + N(f->nOption) + "\n";
            for (size_t i = 0; i < f->aDialogs.size(); ++i) {
                out += indent + "  pagina " + N(static_cast<long>(i) + 1) + " " + Place(f->aDialogs[i]->hWnd) + "\n";
                Controls(out, f->aDialogs[i]->aControls, indent + "    ", nullptr, nullptr);
            }
        }
    }
}

}  // namespace

// The sections always come in this order: title and place, menu, brush, bar, message bar,
// controls. Each of the middle four is left out when the window lacks it.
std::string Describe(TWindow& w) {
    std::string out = "finestra \"" + w.GetText() + "\" " + Place(w.hWnd) + "\n";
    if (HMENU m = GetMenu(w.hWnd)) Menu(out, m, "  ");
    // The colour is printed as a decimal number, so a COLORREF of RGB(200, 220, 240) appears as
    // 15785160.
    if (w.oBrush) out += "sfondo " + N(static_cast<long>(w.oBrush->nRGBColor)) + "\n";
    // When oBar is not a TBar the cast gives null. Then no bar lines are written and Controls is
    // handed null, which skips nothing.
    auto bar = std::dynamic_pointer_cast<TBar>(w.oBar);
    if (bar) {
        out += "barra " + Place(bar->hWnd) + " pulsanti " + N(bar->nBtnWidth) + "x" + N(bar->nBtnHeight) + "\n";
        // A button with no tooltip or message prints "-" in that place, so every button line keeps
        // the same number of fields.
        for (const auto& b : bar->Buttons())
            out += "  pulsante " + Place(b->hWnd) + " \"" + b->cCaption + "\" " + b->cToolTip.value_or("-") + " " +
                   b->cMsg.value_or("-") + (b->lGroup ? " gruppo" : "") + "\n";
    }
    auto msg = std::dynamic_pointer_cast<TMsgBar>(w.oMsgBar);
    if (msg) out += "messaggi \"" + msg->cMsgDef + "\"\n";
    Controls(out, w.aControls, "", bar, msg);
    return out;
}

}  // namespace bruvano::remade
