// TSay: a label. Its colours default to its parent's, so it sits on the dialog's background.
#include "gui/text.h"
#include "gui/win/gdi.h"
#include "gui/win/kit.h"

namespace bruvano::gui {

namespace {

// A control the user types in or presses, as opposed to a label, a picture or a frame.
bool TakesInput(HWND h) {
    const std::string cls = NativeClassName(h);
    if (cls == "BUTTON") return (GetWindowLongW(h, GWL_STYLE) & BS_TYPEMASK) != BS_GROUPBOX;
    return cls == "EDIT" || cls == "COMBOBOX" || cls == "LISTBOX" || cls == "TWBROWSE" || cls == "TBTNBMP" ||
           cls == "SYSDATETIMEPICK32";
}

// The layouts let a label's box reach over the field beside it; the label leaves that part to
// the field, whichever of the two paints last.
void LeaveFieldsToThemselves(HWND label) {
    RECT mine{};
    GetWindowRect(label, &mine);
    for (HWND s = GetWindow(GetParent(label), GW_CHILD); s; s = GetWindow(s, GW_HWNDNEXT)) {
        RECT r{}, both{};
        if (s == label || !IsWindowVisible(s) || !GetWindowRect(s, &r) || !IntersectRect(&both, &mine, &r) ||
            !TakesInput(s))
            continue;
        MapWindowPoints(nullptr, label, reinterpret_cast<POINT*>(&both), 2);
        ValidateRect(label, &both);
    }
}

}  // namespace

std::shared_ptr<TSay> TSay::New(double nRow, double nCol, const std::string& cText, WndPtr oWnd, int nWidth,
                                int nHeight, std::shared_ptr<TFont> oFont, bool lPixel,
                                std::optional<COLORREF> nClrText, std::optional<COLORREF> nClrBack, bool lCenter,
                                bool lRight, bool lBorder) {
    auto s = std::make_shared<TSay>();
    WndPtr parent = oWnd ? oWnd : GETWNDDEFAULT();
    if (nWidth <= 0) nWidth = static_cast<int>(cText.size()) * 7 + 4;
    s->SetCoors(nRow, nCol, nWidth, nHeight, 15, 6, lPixel, 2, 0);
    s->cCaption = cText;
    s->nStyle = WS_CHILD | WS_VISIBLE | SS_NOTIFY | (lCenter ? SS_CENTER : lRight ? SS_RIGHT : SS_LEFT) |
                (lBorder ? WS_BORDER : 0);
    COLORREF fore = nClrText.value_or(parent ? parent->nClrText : GetSysColor(COLOR_BTNTEXT));
    COLORREF back = nClrBack.value_or(parent ? parent->nClrPane : GetSysColor(COLOR_BTNFACE));
    s->SetColor(fore, back);
    s->oFont = oFont;
    if (oFont) oFont->Retain();
    s->Place(parent);
    if (s->hWnd && oFont) s->SetFont(oFont);
    return s;
}

Answer TSay::HandleEvent(UINT nMsg, WPARAM wParam, LPARAM lParam) {
    // A label that does nothing on a click lets the mouse through to what lies under it: its
    // box often reaches over the field beside it, which the click is meant for.
    if (nMsg == WM_NCHITTEST && !bLClicked && !bLDblClick && !bRClicked) return static_cast<LRESULT>(HTTRANSPARENT);
    if (nMsg == WM_PAINT && hWnd) LeaveFieldsToThemselves(hWnd);
    return TControl::HandleEvent(nMsg, wParam, lParam);
}

void TSay::Update() {
    if (bGet) SetText(bGet());
}

void TSay::SetText(const std::string& c) {
    cCaption = c;
    if (hWnd) {
        // The text is stored without the static control's own handling, which paints the new
        // text at once over the whole box, the part over the field beside it included; the
        // paint that follows leaves that part to the field.
        DefWindowProcW(hWnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(Widen(c).c_str()));
        InvalidateRect(hWnd, nullptr, TRUE);
    }
}

Answer TSay::Colors(HDC hdc, HWND) {
    SetTextColor(hdc, nClrText);
    SetBkColor(hdc, nClrPane);
    return oBrush ? Answer(reinterpret_cast<LRESULT>(oBrush->hBrush)) : std::nullopt;
}

}  // namespace bruvano::gui
