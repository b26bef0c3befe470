// TSay: a label. Its colours default to its parent's, so it sits on the dialog's background.
#include "gui/text.h"
#include "gui/win/gdi.h"
#include "gui/win/kit.h"

namespace bruvano::gui {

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
    return TControl::HandleEvent(nMsg, wParam, lParam);
}

void TSay::Update() {
    if (bGet) SetText(bGet());
}

void TSay::SetText(const std::string& c) {
    cCaption = c;
    if (hWnd) {
        SetWindowTextW(hWnd, Widen(c).c_str());
        InvalidateRect(hWnd, nullptr, TRUE);
    }
}

Answer TSay::Colors(HDC hdc, HWND) {
    SetTextColor(hdc, nClrText);
    SetBkColor(hdc, nClrPane);
    return oBrush ? Answer(reinterpret_cast<LRESULT>(oBrush->hBrush)) : std::nullopt;
}

}  // namespace bruvano::gui
