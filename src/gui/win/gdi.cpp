/*
 * Keeps native GDI objects behind shared C++ objects. TFont::New first looks for a live font with
 * the same seven attributes in a function-static pool and counts one more use; End counts a use
 * back, and the last one deletes the native font and drops it from the pool. Brushes and icons
 * delete their handles in their destructors only when lOwned is set. Both PaintText forms draw and
 * then report the text to the single watcher, if one is set.
 */
#include "gui/win/gdi.h"

#include <algorithm>

#include "gui/text.h"

namespace bruvano::gui {
namespace {
std::vector<std::shared_ptr<TFont>>& Pool() {
    // The pool holds shared pointers, so a pooled font stays alive until its last End removes it.
    static std::vector<std::shared_ptr<TFont>> pool;
    return pool;
}
}  // namespace

std::shared_ptr<TFont> TFont::New(const std::string& face, int nWidth, int nHeight, bool lBold, bool lItalic,
                                  bool lUnderline, int nEscapement) {
    for (auto& f : Pool()) {
        if (f->cFaceName == face && f->nWidth == nWidth && f->nHeight == nHeight && f->lBold == lBold &&
            f->lItalic == lItalic && f->lUnderline == lUnderline && f->nEscapement == nEscapement) {
            ++f->nCount;
            return f;
        }
    }
    auto f = std::make_shared<TFont>();
    f->cFaceName = face;
    f->nWidth = nWidth;
    f->nHeight = nHeight;
    f->lBold = lBold;
    f->lItalic = lItalic;
    f->lUnderline = lUnderline;
    f->nEscapement = nEscapement;
    // Escapement is passed as both escapement and orientation, so the characters turn with the
    // line.
    f->hFont = CreateFontW(nHeight, nWidth, nEscapement, nEscapement, lBold ? FW_BOLD : FW_NORMAL, lItalic,
                           lUnderline, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                           DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, Widen(face).c_str());
    f->nCount = 1;
    Pool().push_back(f);
    return f;
}

// Never pooled. For example, one End drops nCount from 1 to 0, the handle is not deleted because
// lOwned is false, and the pool search finds nothing to remove.
std::shared_ptr<TFont> TFont::FromHandle(HFONT h) {
    auto f = std::make_shared<TFont>();
    f->hFont = h;
    f->lOwned = false;
    f->nCount = 1;
    LOGFONTW lf{};
    if (h && GetObjectW(h, sizeof lf, &lf)) {
        f->cFaceName = Narrow(lf.lfFaceName);
        f->nHeight = lf.lfHeight;
        f->nWidth = lf.lfWidth;
        f->lBold = lf.lfWeight >= FW_BOLD;
    }
    return f;
}

void TFont::End() {
    // Extra End calls after the count reaches zero do nothing.
    if (nCount <= 0) return;
    if (--nCount > 0) return;
    if (lOwned && hFont) DeleteObject(hFont);
    hFont = nullptr;
    auto& pool = Pool();
    pool.erase(std::remove_if(pool.begin(), pool.end(), [this](const auto& p) { return p.get() == this; }),
               pool.end());
}

int TFont::PoolSize() { return static_cast<int>(Pool().size()); }

std::shared_ptr<TBrush> TBrush::Solid(COLORREF c) {
    auto b = std::make_shared<TBrush>();
    b->hBrush = CreateSolidBrush(c);
    b->nRGBColor = c;
    return b;
}

std::shared_ptr<TBrush> TBrush::System(int nIndex) {
    auto b = std::make_shared<TBrush>();
    // Brushes from GetSysColorBrush belong to the system, so this one is marked not owned.
    b->hBrush = GetSysColorBrush(nIndex);
    b->nRGBColor = GetSysColor(nIndex);
    b->lOwned = false;
    return b;
}

TBrush::~TBrush() {
    if (lOwned && hBrush) DeleteObject(hBrush);
}

std::shared_ptr<TIcon> TIcon::New(const std::string& cName) {
    auto i = std::make_shared<TIcon>();
    std::wstring w = Widen(cName);
    // A path to an existing file loads an owned icon, destroyed with the object. Otherwise the
    // name is looked up in the program's resources.
    if (GetFileAttributesW(w.c_str()) != INVALID_FILE_ATTRIBUTES)
        i->hIcon = static_cast<HICON>(LoadImageW(nullptr, w.c_str(), IMAGE_ICON, 0, 0, LR_LOADFROMFILE | LR_DEFAULTSIZE));
    else {
        i->hIcon = LoadIconW(GetModuleHandleW(nullptr), w.c_str());
        i->lOwned = false;  // shared resource icons are never destroyed
    }
    return i;
}

std::shared_ptr<TIcon> TIcon::FromHandle(HICON h) {
    auto i = std::make_shared<TIcon>();
    i->hIcon = h;
    i->lOwned = false;
    return i;
}

TIcon::~TIcon() {
    if (lOwned && hIcon) DestroyIcon(hIcon);
}

namespace {
TextWatcher& Watcher() {
    // Function-static; while it is empty, PaintText reports nothing.
    static TextWatcher w;
    return w;
}
}  // namespace

void WatchPaintedText(TextWatcher watcher) { Watcher() = std::move(watcher); }

void PaintText(HWND hWnd, HDC hDC, int x, int y, const RECT& box, const std::wstring& text, bool opaque) {
    ExtTextOutW(hDC, x, y, ETO_CLIPPED | (opaque ? ETO_OPAQUE : 0), &box, text.c_str(),
                static_cast<UINT>(text.size()), nullptr);
    if (Watcher()) Watcher()({.hWnd = hWnd, .hDC = hDC, .cText = text, .box = box, .at = {x, y}, .nFormat = {}});
}

void PaintText(HWND hWnd, HDC hDC, const std::wstring& text, const RECT& box, UINT format) {
    // DrawText gets a copy of the box, because it may change the rectangle it is given; the
    // watcher still sees the original box.
    RECT r = box;
    DrawTextW(hDC, text.c_str(), static_cast<int>(text.size()), &r, format);
    if (Watcher()) Watcher()({.hWnd = hWnd, .hDC = hDC, .cText = text, .box = box, .nFormat = format});
}

}  // namespace bruvano::gui
