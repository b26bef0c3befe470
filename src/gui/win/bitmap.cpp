// The bitmap control: its own window class, painting the picture double-buffered over the
// owner's background, the top-left pixel's colour left out unless lTransparent is off.
#include "gui/win/bitmap.h"

#include <algorithm>

#include "gui/text.h"
#include "gui/win/dialog.h"
#include "gui/win/gdi.h"

namespace bruvano::gui {

namespace {
// Answers false for an empty name, a missing path or a directory.
bool FileExists(const std::string& name) {
    if (name.empty()) return false;
    DWORD a = GetFileAttributesW(Widen(name).c_str());
    return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

// A null handle gives a zeroed BITMAP, so the width and height read as 0.
BITMAP Info(HBITMAP h) {
    BITMAP bm{};
    if (h) GetObjectW(h, sizeof bm, &bm);
    return bm;
}
}  // namespace

// When the owner has a window, its size is its client area. Otherwise it is the owner's stored
// rectangle, whose edges are inclusive, hence + 1.
std::shared_ptr<TBitmap> TBitmap::New(const NewArgs& a) {
    auto b = std::make_shared<TBitmap>();
    b->nZoom = 1;
    b->lStretch = a.lStretch;
    b->LoadImage(a.cResName, a.cBmpFile);
    WndPtr owner = a.oWnd ? a.oWnd : GETWNDDEFAULT();
    int ownerW = 0, ownerH = 0;
    if (owner) {
        if (owner->hWnd) {
            RECT r;
            GetClientRect(owner->hWnd, &r);
            ownerW = r.right;
            ownerH = r.bottom;
        } else {
            ownerW = owner->nRight - owner->nLeft + 1;
            ownerH = owner->nBottom - owner->nTop + 1;
        }
    }
    bool named = !a.cResName.empty() || !a.cBmpFile.empty();
    // An owner of unknown size passes 32767 as its width or height. Widths and heights of 0 in the
    // arguments take the computed default.
    BmpSize def = BitmapDefaultSize(named, b->PicWidth(), b->PicHeight(), ownerW ? ownerW : 32767,
                                    ownerH ? ownerH : 32767);
    int w = a.nWidth ? a.nWidth : def.width;
    int h = a.nHeight ? a.nHeight : def.height;
    // Without lPixel the position is given in rows of 14 and columns of 8 pixels: nRow 2.5 gives a
    // top of 35.
    b->nTop = a.lPixel ? static_cast<int>(a.nRow) : static_cast<int>(a.nRow * 14);
    b->nLeft = a.lPixel ? static_cast<int>(a.nCol) : static_cast<int>(a.nCol * 8);
    // The edges are inclusive: a width of 100 from left 16 gives right 115.
    b->nBottom = b->nTop + h - 1;
    b->nRight = b->nLeft + w - 1;
    b->nStyle = WS_CHILD | WS_VISIBLE | WS_GROUP | WS_CLIPSIBLINGS | WS_CLIPCHILDREN |
                (a.lNoBorder ? 0 : WS_BORDER) | (a.lScroll ? (WS_VSCROLL | WS_HSCROLL) : 0);
    b->bLClicked = a.bLClicked;
    b->bRClicked = a.bRClicked;
    b->lScroll = a.lScroll;
    b->lUpdate = a.lUpdate;
    b->bWhen = a.bWhen;
    b->bValid = a.bValid;
    b->lDrag = a.lDesign;
    b->lTransparent = true;
    b->SetColor(GETSYSCOLOR(COLOR_WINDOWTEXT), GETSYSCOLOR(COLOR_BTNFACE));
    if (!a.cBmpFile.empty()) b->cBmpFile = a.cBmpFile;
    b->oCursor = a.oCursor;
    // CS_HREDRAW and CS_VREDRAW repaint the whole control on every resize, which the centred or
    // stretched picture needs.
    b->Register(CS_VREDRAW | CS_HREDRAW);
    b->Place(a.oWnd);
    return b;
}

// Builds a picture without a window. A resource name wins over the file, and the file is loaded
// only when it exists.
std::shared_ptr<TBitmap> TBitmap::Define(const std::string& cResName, const std::string& cBmpFile,
                                         const WndPtr& oWnd) {
    auto b = std::make_shared<TBitmap>();
    b->oWnd = oWnd ? oWnd : GETWNDDEFAULT();
    b->nZoom = 1;
    b->SetColor(GETSYSCOLOR(COLOR_WINDOWTEXT), GETSYSCOLOR(COLOR_BTNFACE));
    if (!cResName.empty())
        b->LoadImage(cResName, std::nullopt);
    else if (FileExists(cBmpFile))
        b->LoadImage(std::nullopt, cBmpFile);
    return b;
}

// The control owns hBitmap and frees it here.
TBitmap::~TBitmap() {
    if (hBitmap) DeleteObject(hBitmap);
}

bool TBitmap::Create(const std::string& className) {
    bool ok = TControl::Create(className);
    if (ok) lVisible = true;
    return ok;
}

void TBitmap::Initiate(HWND hDlg) { TControl::Initiate(hDlg); }

// Nulls hBitmap after freeing it, so that the destructor does not delete it a second time.
void TBitmap::Destroy() {
    if (hBitmap) {
        DeleteObject(hBitmap);
        hBitmap = nullptr;
    }
    TControl::Destroy();
}

// Names left as nullopt fall back to the stored cResName and cBmpFile. A resource name wins and
// clears the file name. The result is true for any resource name, whether found or not, and for a
// file only when it loaded. With neither, nothing changes and false is returned.
bool TBitmap::LoadImage(std::optional<std::string> res, std::optional<std::string> file) {
    std::string r = res.value_or(cResName);
    std::string f = file.value_or(cBmpFile);
    HBITMAP h = nullptr;
    bool attempted = false, loaded = false;
    if (!r.empty()) {
        attempted = loaded = true;  // a resource name counts as loaded, found or not
        h = static_cast<HBITMAP>(
            ::LoadImageW(AppInstance(), Widen(r).c_str(), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
        f.clear();
    } else if (FileExists(f)) {
        attempted = true;
        h = static_cast<HBITMAP>(
            ::LoadImageW(nullptr, Widen(f).c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE | LR_CREATEDIBSECTION));
        loaded = h != nullptr;
    }
    // Once a load is tried, the old bitmap is deleted and replaced even if the new handle is null.
    if (attempted) {
        cResName = r;
        cBmpFile = f;
        if (hBitmap) DeleteObject(hBitmap);
        hBitmap = h;
    }
    return loaded;
}

// After a successful reload the scroll offsets go back to 0 and the whole control is invalidated
// with erasing.
bool TBitmap::ReLoad(std::optional<std::string> res, std::optional<std::string> file) {
    bool ok = LoadImage(std::move(res), std::move(file));
    if (ok && hWnd) {
        nX = nY = 0;
        InvalidateRect(hWnd, nullptr, TRUE);
    }
    return ok;
}

// Passes an explicit empty resource name, so a stored cResName cannot take precedence over the
// trimmed file name.
bool TBitmap::LoadBMP(const std::string& cFile) {
    return ReLoad(std::string(), Trim(cFile));
}

// Sets nZoom when n is given, and always answers the current value.
int TBitmap::Zoom(std::optional<int> n) {
    if (n) nZoom = *n;
    return nZoom;
}

// A 40-pixel-wide picture at zoom 2 answers 80.
int TBitmap::PicWidth() const { return hBitmap ? Info(hBitmap).bmWidth * nZoom : 0; }
int TBitmap::PicHeight() const { return hBitmap ? Info(hBitmap).bmHeight * nZoom : 0; }

// Does nothing without a parent window. Move takes the top and then the left, which BitmapCenter
// returns in its height and width fields.
void TBitmap::Center() {
    WndPtr p = Parent();
    if (!p || !p->hWnd) return;
    RECT r;
    GetClientRect(p->hWnd, &r);
    BmpSize at = BitmapCenter(r.right, r.bottom, PicWidth(), PicHeight());
    Move(at.height, at.width);
}

// A bEraseBkGnd callback decides alone. With a picture, erasing is skipped because Paint fills the
// whole client area anyway. Either way 1 reports the background as erased.
Answer TBitmap::EraseBkGnd(HDC hDC) {
    if (bEraseBkGnd) return bEraseBkGnd(hDC);
    if (hBitmap) return 1;
    RECT r;
    GetClientRect(hWnd, &r);
    if (oBrush) FillRect(hDC, &r, oBrush->hBrush);
    return 1;
}

// nY is the horizontal offset and nX the vertical one. A stretched picture fills w by h; otherwise
// it is drawn at its size times nZoom.
void TBitmap::DrawPicture(HDC dc, int w, int h) {
    HDC src = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(src, hBitmap);
    BITMAP bm = Info(hBitmap);
    int dw = lStretch ? w : bm.bmWidth * nZoom;
    int dh = lStretch ? h : bm.bmHeight * nZoom;
    if (lTransparent) {
        COLORREF key = GetPixel(src, 0, 0);
        TransparentBlt(dc, nY, nX, dw, dh, src, 0, 0, bm.bmWidth, bm.bmHeight, key);
    } else {
        // COLORONCOLOR drops pixel rows and columns when shrinking instead of blending them.
        SetStretchBltMode(dc, COLORONCOLOR);
        StretchBlt(dc, nY, nX, dw, dh, src, 0, 0, bm.bmWidth, bm.bmHeight, SRCCOPY);
    }
    SelectObject(src, old);
    DeleteDC(src);
}

// Draws into the window's off-screen buffer between DispBegin and DispEnd.
Answer TBitmap::Paint() {
    DispBegin();
    RECT r;
    GetClientRect(hWnd, &r);
    // The owner's background, its pattern aligned with the owner's origin.
    WndPtr p = Parent();
    HBRUSH br = p && p->oBrush ? p->oBrush->hBrush : GetSysColorBrush(COLOR_BTNFACE);
    POINT org{0, 0};
    if (p && p->hWnd) MapWindowPoints(hWnd, p->hWnd, &org, 1);
    // Shifting the brush origin by the control's offset in the owner makes a patterned owner brush
    // line up with the owner's own painting.
    SetBrushOrgEx(hDC, -org.x, -org.y, nullptr);
    FillRect(hDC, &r, br);
    // A file name without a loaded bitmap is loaded when the control first paints.
    if (!hBitmap && !cBmpFile.empty()) LoadImage();
    // A zoom of 0 or less draws nothing unless the picture is stretched.
    if (hBitmap && (lStretch || nZoom > 0)) DrawPicture(hDC, r.right, r.bottom);
    if (bPainted) bPainted(hDC, cPS, *this);
    DispEnd();
    return 0;
}

// Collects the picture, control and scroll-bar sizes with the current offsets. BmpScroll::Adjust
// then works out the ranges and thumbs from them.
BmpScroll TBitmap::ScrollState() {
    BmpScroll s;
    RECT r{};
    if (hWnd) GetClientRect(hWnd, &r);
    s.picWidth = PicWidth();
    s.picHeight = PicHeight();
    s.ctlWidth = r.right;
    s.ctlHeight = r.bottom;
    s.hBarHeight = GetSystemMetrics(SM_CYHSCROLL);
    s.vBarWidth = GetSystemMetrics(SM_CXVSCROLL);
    s.vStep = nVStep;
    s.hStep = nHStep;
    s.stretch = lStretch;
    s.nX = nX;
    s.nY = nY;
    s.Adjust();
    return s;
}

// code is a scroll-bar SB_ value. Thumb tracking and any value not listed return false, so the
// caller leaves the message to default handling. Nothing moves without lScroll or a picture.
bool TBitmap::PaintScroll(int code, bool vertical) {
    if (!lScroll || !hBitmap) return false;
    BmpScroll s = ScrollState();
    switch (code) {
        case 0: vertical ? s.ScrollDown() : s.ScrollRight(); break;
        case 1: vertical ? s.ScrollUp() : s.ScrollLeft(); break;
        case 2: vertical ? s.PageUp() : s.PageLeft(); break;
        case 3: vertical ? s.PageDown() : s.PageRight(); break;
        case 6: vertical ? s.Top() : s.LeftEnd(); break;
        case 7: vertical ? s.Bottom() : s.RightEnd(); break;
        default: return false;
    }
    nX = s.nX;
    nY = s.nY;
    SetScrollPos(hWnd, vertical ? SB_VERT : SB_HORZ, vertical ? s.vThumb : s.hThumb, TRUE);
    InvalidateRect(hWnd, nullptr, FALSE);
    return true;
}

// With lScroll, the up, down, page-up and page-down keys scroll vertically. Any other key, or a
// scroll that was refused, goes on to TControl.
Answer TBitmap::KeyDown(int nKey, LPARAM nFlags) {
    if (lScroll) {
        int code = nKey == VK_UP ? 0 : nKey == VK_DOWN ? 1 : nKey == VK_PRIOR ? 2 : nKey == VK_NEXT ? 3 : -1;
        if (code >= 0 && PaintScroll(code, true)) return 0;
    }
    return TControl::KeyDown(nKey, nFlags);
}

// WM_NCHITTEST carries screen coordinates as signed 16-bit values, which can be negative on a
// monitor left of or above the primary one.
Answer TBitmap::HandleEvent(UINT nMsg, WPARAM wParam, LPARAM lParam) {
    switch (nMsg) {
        case WM_NCHITTEST: {
            // Where no picture is drawn the mouse goes through to what lies under the control:
            // a picture's control is often larger than the picture (dialog controls are made at
            // twice their size), and a logo's reaches over the buttons beside it.
            if (!hBitmap || lStretch) return std::nullopt;
            POINT pt{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
            ScreenToClient(hWnd, &pt);
            // The picture's on-screen box starts at the scroll offsets, nY across and nX down,
            // exactly as DrawPicture places it.
            const bool onPicture = pt.x >= nY && pt.x < nY + PicWidth() && pt.y >= nX && pt.y < nX + PicHeight();
            if (!onPicture) return static_cast<LRESULT>(HTTRANSPARENT);
            return std::nullopt;
        }
        case WM_VSCROLL:
        case WM_HSCROLL:
            // An lParam of 0 means the notice comes from the control's own scroll bars rather than
            // from a separate scroll-bar control.
            if (lParam == 0 && PaintScroll(LOWORD(wParam), nMsg == WM_VSCROLL)) return 0;
            return std::nullopt;
        case WM_SIZE:
            // A resize recomputes both scroll ranges and keeps the offsets that Adjust clamped to
            // them.
            if (lScroll && hBitmap) {
                BmpScroll s = ScrollState();
                SetScrollRange(hWnd, SB_VERT, 0, s.vRange, TRUE);
                SetScrollRange(hWnd, SB_HORZ, 0, s.hRange, TRUE);
                nX = s.nX;
                nY = s.nY;
            }
            return TControl::HandleEvent(nMsg, wParam, lParam);
        default:
            return TControl::HandleEvent(nMsg, wParam, lParam);
    }
}

}  // namespace bruvano::gui
