// How a bar and its buttons look: the 2007 gradient bands with the group separators, or the
// plain face with 3-D edges; buttons blend into the bar's gradient and turn warm under the
// mouse. Both paint through the window's off-screen buffer.
#include <windows.h>

#include "gui/text.h"
#include "gui/win/bar.h"
#include "gui/win/gdi.h"
#include "gui/win/menu.h"

namespace bruvano::gui {
namespace {
using namespace barlayout;


// Draws a one-pixel vertical line from y1 to y2, both ends included. LineTo leaves its end point
// out, hence y2 + 1. The pen is made and freed on each call, and the old pen is put back before it
// is deleted.
void VLine(HDC dc, int x, int y1, int y2, COLORREF c) {
    HPEN pen = CreatePen(PS_SOLID, 1, c);
    HGDIOBJ old = SelectObject(dc, pen);
    MoveToEx(dc, x, y1, nullptr);
    LineTo(dc, x, y2 + 1);
    SelectObject(dc, old);
    DeleteObject(pen);
}

// Draws a horizontal line from x1 to x2, both ends included, the same way as VLine.
void HLine(HDC dc, int y, int x1, int x2, COLORREF c) {
    HPEN pen = CreatePen(PS_SOLID, 1, c);
    HGDIOBJ old = SelectObject(dc, pen);
    MoveToEx(dc, x1, y, nullptr);
    LineTo(dc, x2 + 1, y);
    SelectObject(dc, old);
    DeleteObject(pen);
}

// Outlines r with 4×4 rounded corners. The stock null brush keeps RoundRect from filling the
// inside, so the gradient already painted there stays visible.
void RoundFrame(HDC dc, RECT r, COLORREF c) {
    HPEN pen = CreatePen(PS_SOLID, 1, c);
    HGDIOBJ op = SelectObject(dc, pen), ob = SelectObject(dc, GetStockObject(NULL_BRUSH));
    RoundRect(dc, r.left, r.top, r.right, r.bottom, 4, 4);
    SelectObject(dc, op);
    SelectObject(dc, ob);
    DeleteObject(pen);
}
}  // namespace

// BandSpans cuts the run from..to into spans. Span i is filled with band i's two colours, along
// the height when lVertical is set and across the width otherwise.
void GRADIENTFILL(HDC dc, int nTop, int nLeft, int nBottom, int nRight, const std::vector<Band>& aBands,
                  bool lVertical) {
    // No bands, or a rectangle whose bottom or right lies before its top or left, draws nothing.
    if (aBands.empty() || nBottom < nTop || nRight < nLeft) return;
    int from = lVertical ? nTop : nLeft, to = lVertical ? nBottom : nRight;
    std::vector<Span> spans = BandSpans(from, to, aBands);
    for (size_t i = 0; i < spans.size(); ++i) {
        if (spans[i].to < spans[i].from) continue;
        TRIVERTEX v[2]{};
        auto set = [](TRIVERTEX& t, int x, int y, unsigned c) {
            t.x = x;
            t.y = y;
            // A COLORREF keeps red in its low byte, green in the next and blue in the third.
            // TRIVERTEX wants 16-bit channels, so each byte moves to the high byte: 0xFF becomes
            // 0xFF00.
            t.Red = static_cast<COLOR16>((c & 0xFF) << 8);
            t.Green = static_cast<COLOR16>(((c >> 8) & 0xFF) << 8);
            t.Blue = static_cast<COLOR16>(((c >> 16) & 0xFF) << 8);
        };
        // GradientFill's second vertex is exclusive, so the inclusive bottom and right get + 1. A
        // vertical span covers the full width from nLeft to nRight.
        if (lVertical) {
            set(v[0], nLeft, spans[i].from, aBands[i].clrFrom);
            set(v[1], nRight + 1, spans[i].to + 1, aBands[i].clrTo);
        } else {
            set(v[0], spans[i].from, nTop, aBands[i].clrFrom);
            set(v[1], spans[i].to + 1, nBottom + 1, aBands[i].clrTo);
        }
        // One rectangle whose corners are vertex 0 and vertex 1.
        GRADIENT_RECT gr{0, 1};
        GradientFill(dc, v, 2, &gr, 1, lVertical ? GRADIENT_FILL_RECT_V : GRADIENT_FILL_RECT_H);
    }
}

Answer TBar::Paint() {
    RECT r;
    GetClientRect(hWnd, &r);
    DispBegin();
    // A bar docked at the top or bottom lays its buttons in a row, so its group separators are
    // vertical lines. A bar on a side gets horizontal ones.
    bool across = nMode == kTop || nMode == kBottom;
    if (l2007) {
        // The bands come from bClrGrad when the bar has one, else from BarGradient; false asks for
        // the unlit bands.
        GRADIENTFILL(hDC, 0, 0, r.bottom - 1, r.right - 1, bClrGrad ? bClrGrad(false) : BarGradient(false));
        if (across)
            for (auto& b : Buttons()) {
                // Only buttons with lGroup set get a separator. GroupLines gives, from the
                // button's box and the bar's height, the x of a shadow line and of a highlight
                // line beside it.
                if (!b->lGroup) continue;
                Separator s = GroupLines(b->box, r.bottom);
                VLine(hDC, s.xDark, s.yFrom, s.yTo, GetSysColor(COLOR_BTNSHADOW));
                VLine(hDC, s.xLight, s.yFrom, s.yTo, GetSysColor(COLOR_BTNHIGHLIGHT));
            }
    } else {
        // The classic look is a solid fill in the pane colour. Edges and separators follow only
        // when l3D is set.
        HBRUSH br = CreateSolidBrush(nClrPane);
        FillRect(hDC, &r, br);
        DeleteObject(br);
        if (l3D) {
            // The raised inner edge runs along the bar's two long sides only.
            DrawEdge(hDC, &r, BDR_RAISEDINNER, across ? (BF_TOP | BF_BOTTOM) : (BF_LEFT | BF_RIGHT));
            for (auto& b : Buttons()) {
                if (!b->lGroup) continue;
                if (across) {
                    Separator s = GroupLines(b->box, r.bottom);
                    VLine(hDC, s.xDark, s.yFrom, s.yTo, GetSysColor(COLOR_BTNSHADOW));
                    VLine(hDC, s.xLight, s.yFrom, s.yTo, GetSysColor(COLOR_BTNHIGHLIGHT));
                } else {
                    // On a side bar the two lines sit 5 and 4 pixels above the button's top, inset
                    // from both ends of the bar.
                    HLine(hDC, b->box.top - 5, 2, r.right - 3, GetSysColor(COLOR_BTNSHADOW));
                    HLine(hDC, b->box.top - 4, 2, r.right - 3, GetSysColor(COLOR_BTNHIGHLIGHT));
                }
            }
        }
    }
    // bPainted draws over the finished bar, into the same buffer, before DispEnd shows it.
    if (bPainted) bPainted(hDC, cPS, *this);
    DispEnd();
    return 0;
}

// For a LEFT layout with a 32-pixel picture at r.left 0, the picture's x is 3 and the caption
// starts at 3 + 32 + 3 = 38. For TOP with the same picture, the caption's top is 3 + 32 = 35.
TBarBtn::Faces TBarBtn::Lay(const RECT& r) const {
    BITMAP bm{};
    // Without a picture bm stays zeroed, and the caption keeps the whole client box.
    if (hBitmap1) GetObjectW(hBitmap1, sizeof bm, &bm);
    // LEFT only counts when there is a caption; a bare picture is centred.
    const bool left = cLayout == "LEFT" && !cCaption.empty();
    Faces f;
    f.caption = r;
    if (hBitmap1) {
        if (cCaption.empty()) {
            f.picture = {(r.right - bm.bmWidth) / 2, (r.bottom - bm.bmHeight) / 2};
        } else if (left) {
            // Tight at the left: a nine-letter caption beside a 32-pixel picture in 110 pixels.
            f.picture = {r.left + 3, (r.bottom - bm.bmHeight) / 2};
            f.caption.left = f.picture.x + bm.bmWidth + 3;
        } else {
            f.picture = {(r.right - bm.bmWidth) / 2, r.top + 3};
            f.caption.top = f.picture.y + bm.bmHeight;
        }
    }
    // LEFT puts the text at the left and centres it vertically. TOP centres the text under the
    // picture, at the top of its box. With no picture the text is centred both ways.
    f.format = DT_SINGLELINE | DT_NOPREFIX | (left ? DT_LEFT | DT_VCENTER : DT_CENTER | (hBitmap1 ? DT_TOP : DT_VCENTER));
    return f;
}

Answer TBarBtn::Paint() {
    RECT r;
    GetClientRect(hWnd, &r);
    DispBegin();
    // oBar is a weak pointer. When the bar is gone the button paints in the classic look, not
    // raised.
    auto bar = oBar.lock();
    bool l2007 = bar && bar->l2007;
    bool raised = bar && bar->l3D;
    bool enabled = IsWindowEnabled(hWnd);
    POINT cur{};
    GetCursorPos(&cur);
    ScreenToClient(hWnd, &cur);
    // A button held down shows pressed only while the cursor is still inside it, so dragging out
    // of it shows it released again.
    bool down = lPressed || (lBtnDown && PtInRect(&r, cur));
    // Lit only while the mouse is really over it, whatever notices were lost.
    bool over = lMOver && PtInRect(&r, cur);
    if (l2007) {
        // The bands are lit while the button is enabled and either under the mouse or pressed.
        GradientCb grad = bar->bClrGrad ? bar->bClrGrad : GradientCb(BarGradient);
        auto bands = grad(enabled && (over || down));
        // Pressing swaps the first two bands and their fractions, so the button looks turned
        // upside down. This needs at least two bands.
        if (down) std::swap(bands[0], bands[1]), std::swap(bands[0].fraction, bands[1].fraction);
        GRADIENTFILL(hDC, 0, 0, r.bottom - 1, r.right - 1, bands);
        RECT f{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
        // The lit frame takes one colour when pressed and another when hovered. On a raised bar
        // idle buttons get a plain frame.
        if (enabled && (over || down))
            RoundFrame(hDC, f, down ? RGB(194, 118, 43) : RGB(255, 189, 105));
        else if (raised)
            RoundFrame(hDC, f, RGB(158, 187, 221));
    } else {
        FillRect(hDC, &r, GetSysColorBrush(COLOR_BTNFACE));
        // The classic face gets an edge only when raised, hovered or pressed: sunken while
        // pressed, raised otherwise.
        if (raised || over || down) DrawEdge(hDC, &r, down ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT);
    }
    const int shift = down ? 1 : 0;
    // The second picture, when there is one, is shown only while the button is pressed.
    HBITMAP bmp = down && hBitmap2 ? hBitmap2 : hBitmap1;
    const Faces f = Lay(r);
    if (bmp) DrawPicture(hDC, bmp, f.picture.x + shift, f.picture.y + shift, !enabled);
    if (!cCaption.empty()) {
        // The button's own font is selected only when it has a handle, and the old one is put back
        // afterwards.
        HGDIOBJ old = oFont && oFont->hFont ? SelectObject(hDC, oFont->hFont) : nullptr;
        SetBkMode(hDC, TRANSPARENT);
        SetTextColor(hDC, enabled ? nClrText : GetSysColor(COLOR_GRAYTEXT));
        std::wstring t = Widen(cCaption);
        RECT tr = f.caption;
        OffsetRect(&tr, shift, shift);
        PaintText(hWnd, hDC, t, tr, f.format);
        if (old) SelectObject(hDC, old);
    }
    DispEnd();
    return 0;
}

}  // namespace bruvano::gui
