// TBtnBmp: an owner-drawn button with a picture and a caption under it.
#include <windows.h>
#include <commctrl.h>

#include "gui/text.h"
#include "gui/win/gdi.h"
#include "gui/win/kit.h"

namespace bruvano::gui {
namespace {
// An empty name gives no bitmap. A name that exists as a file is loaded from disk; otherwise it is
// looked up as a bitmap resource of the executable. A failed load yields nullptr, and the button
// then draws only its caption.
HBITMAP LoadBmp(const std::string& name) {
    if (name.empty()) return nullptr;
    std::wstring w = Widen(name);
    if (GetFileAttributesW(w.c_str()) != INVALID_FILE_ATTRIBUTES)
        return static_cast<HBITMAP>(LoadImageW(nullptr, w.c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE));
    return static_cast<HBITMAP>(LoadImageW(GetModuleHandleW(nullptr), w.c_str(), IMAGE_BITMAP, 0, 0, 0));
}
}  // namespace

// The static flag makes only the first call register the tab, progress, date and bar control
// classes; later calls return at once.
void EnsureCommonControls() {
    static bool done = false;
    if (done) return;
    INITCOMMONCONTROLSEX icc{sizeof icc, ICC_TAB_CLASSES | ICC_PROGRESS_CLASS | ICC_DATE_CLASSES | ICC_BAR_CLASSES};
    InitCommonControlsEx(&icc);
    done = true;
}

// The bitmaps are loaded before Place, so they are ready when the window first asks to be drawn.
// The font is set only when Place produced a window.
std::shared_ptr<TBtnBmp> TBtnBmp::New(double nTop, double nLeft, int nWidth, int nHeight, const std::string& cBmp1,
                                      const std::string& cBmp2, const std::string& cCaption, WndPtr oWnd,
                                      std::function<void(TBtnBmp&)> bAction, std::optional<std::string> cToolTip,
                                      bool lPixel, std::shared_ptr<TFont> oFont) {
    auto b = std::make_shared<TBtnBmp>();
    b->SetCoors(nTop, nLeft, nWidth, nHeight, 18, 6, lPixel);
    b->cCaption = cCaption;
    b->bAction = std::move(bAction);
    b->cToolTip = std::move(cToolTip);
    b->nStyle = WS_CHILD | WS_VISIBLE | BS_OWNERDRAW;
    b->LoadBitmaps(cBmp1, cBmp2);
    b->Place(oWnd);
    if (b->hWnd && oFont) b->SetFont(oFont);
    return b;
}

// The button owns both bitmaps that LoadBmp created, so it deletes them here.
TBtnBmp::~TBtnBmp() {
    if (hBitmap1) DeleteObject(hBitmap1);
    if (hBitmap2) DeleteObject(hBitmap2);
}

void TBtnBmp::LoadBitmaps(const std::string& cBmp1, const std::string& cBmp2) {
    this->cBmp1 = cBmp1;
    this->cBmp2 = cBmp2;
    hBitmap1 = LoadBmp(cBmp1);
    hBitmap2 = LoadBmp(cBmp2);
}

Answer TBtnBmp::Click() {
    // Holding a reference keeps the button alive while bAction runs, even if the action drops
    // every other reference to it.
    auto self = shared_from_this();
    if (bAction) bAction(*this);
    return 0;
}

Answer TBtnBmp::HandleEvent(UINT m, WPARAM w, LPARAM l) {
    // Only the owner-draw message is painted here; lParam then points to the DRAWITEMSTRUCT of
    // this button.
    if (m != FM_DRAW) return TControl::HandleEvent(m, w, l);
    auto* di = reinterpret_cast<DRAWITEMSTRUCT*>(l);
    HDC dc = di->hDC;
    RECT r = di->rcItem;
    bool pressed = (di->itemState & ODS_SELECTED) || lPressed;
    FillRect(dc, &r, GetSysColorBrush(COLOR_BTNFACE));
    DrawEdge(dc, &r, pressed ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT);
    // The second bitmap shows only while the button is pressed and that bitmap loaded; otherwise
    // the first is used.
    HBITMAP bmp = pressed && hBitmap2 ? hBitmap2 : hBitmap1;
    int textTop = r.top + 2;
    if (bmp) {
        BITMAP bm{};
        GetObjectW(bmp, sizeof bm, &bm);
        HDC mem = CreateCompatibleDC(dc);
        HGDIOBJ old = SelectObject(mem, bmp);
        // The picture is centred across the button and shifted one pixel right and down while
        // pressed. For example, an 80-pixel button with a 32-pixel bitmap puts it at left+24, or
        // left+25 when pressed.
        int x = r.left + ((r.right - r.left) - bm.bmWidth) / 2 + (pressed ? 1 : 0);
        int y = r.top + 3 + (pressed ? 1 : 0);
        // The bitmap's top-left pixel gives the colour drawn as transparent.
        TransparentBlt(dc, x, y, bm.bmWidth, bm.bmHeight, mem, 0, 0, bm.bmWidth, bm.bmHeight, GetPixel(mem, 0, 0));
        SelectObject(mem, old);
        DeleteDC(mem);
        textTop = y + bm.bmHeight;
    }
    if (!cCaption.empty()) {
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, (di->itemState & ODS_DISABLED) ? GetSysColor(COLOR_GRAYTEXT) : nClrText);
        RECT tr{r.left + 2, textTop, r.right - 2, r.bottom - 2};
        std::wstring t = Widen(cCaption);
        // Under a picture the caption is top-aligned from the picture's bottom edge. Without one
        // it is a single line, centred vertically in the button.
        UINT vert = bmp ? DT_TOP : DT_VCENTER | DT_SINGLELINE;
        PaintText(hWnd, dc, t, tr, DT_CENTER | vert);
    }
    return 1;
}

}  // namespace bruvano::gui
