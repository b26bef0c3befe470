// How a window takes input and draws: keys and hot keys, focus moves, commands, menu
// messages, the layout of docked controls, painting through an off-screen buffer, fonts,
// the message bar and tooltips.
#include <windows.h>
#include <commctrl.h>

#include <algorithm>

#include "gui/menudef.h"
#include "gui/text.h"
#include "gui/win/control.h"
#include "gui/win/dialog.h"
#include "gui/win/gdi.h"
#include "gui/win/window.h"

namespace bruvano::gui {
namespace {
// Reads the high-order bit of the key state, which is set while the key is held down. Lower bits
// hold the toggle state and are ignored.
bool Shift() { return GetKeyState(VK_SHIFT) & 0x8000; }
bool Ctrl() { return GetKeyState(VK_CONTROL) & 0x8000; }

// True only for a real child window whose immediate parent is `parent`. KeyDown uses this to
// decide whether an unhandled key bubbles up.
bool IsNativeChildOf(HWND child, HWND parent) {
    return child && parent && GetParent(child) == parent && (GetWindowLongPtrW(child, GWL_STYLE) & WS_CHILD);
}

// Finds a control by its native handle. Returns -1 when `h` is not one of the wrapped controls,
// and the focus walkers then fall back to the dialog tab order.
int IndexOf(const std::vector<WndPtr>& v, HWND h) {
    for (size_t i = 0; i < v.size(); ++i)
        if (v[i]->hWnd == h) return static_cast<int>(i);
    return -1;
}

// Tooltip state: one tooltip shown at a time, for the tracked window.
HWND g_tipHwnd = nullptr;
// Window the shared tooltip currently belongs to. CheckToolTip compares against it to detect that
// the mouse has moved to another window.
TWindow* g_tipTracked = nullptr;
}  // namespace

// ---------------------------------------------------------------- keyboard

Answer TWindow::KeyDown(int nKey, LPARAM nFlags) {
    // Tab is handled before hot keys, so a hot key bound to Tab never fires inside a child.
    // Shift+Tab moves backward through the parent's controls.
    HotKeyFn hot = GETKEY(nKey);
    WndPtr parent = Parent();
    if (nKey == VK_TAB && parent) {
        if (Shift())
            parent->GoPrevCtrl(hWnd);
        else
            parent->GoNextCtrl(hWnd);
        return 0;
    }
    // Ctrl+F4 and Ctrl+F6 inside an MDI child are passed to the child frame itself, which closes
    // or cycles the MDI windows.
    if ((nKey == VK_F4 || nKey == VK_F6) && Ctrl() && parent && parent->ClassName() == "TMDICHILD")
        return parent->KeyDown(nKey, nFlags), Answer(0);
    if (hot) {
        auto* ctl = dynamic_cast<TControl*>(this);
        // Controls with lListKeys keep F1 to F4 for themselves, so those keys skip the hot key and
        // reach OnKeyDown and bKeyDown instead.
        bool listKeys = ctl && ctl->lListKeys && nKey >= VK_F1 && nKey <= VK_F4;
        if (!listKeys) {
            RunHotKey(nKey, nFlags, ClassName() + ":KEYDOWN", this);
            return 0;
        }
    }
    if (OnKeyDown) OnKeyDown(*this, nKey, nFlags);
    // TGET controls never reach bKeyDown here. For every other class, bKeyDown's answer ends the
    // chain, and later steps run only when it is absent.
    if (ClassName() != "TGET" && bKeyDown) return bKeyDown(nKey, static_cast<int>(nFlags), *this);
    // Unhandled keys climb to the parent only for genuine child windows. Popups and top-level
    // windows stop here and return no answer.
    if (parent && IsNativeChildOf(hWnd, parent->hWnd)) return parent->KeyDown(nKey, nFlags);
    return std::nullopt;
}

Answer TWindow::KeyChar(int nKey, LPARAM nFlags) {
    // Hot keys fire on WM_CHAR only when bit 24 of the flags, the extended-key bit, is set.
    // Ordinary typed characters pass through.
    if (GETKEY(nKey) && (nFlags & (1 << 24))) return RunHotKey(nKey, nFlags, ClassName() + ":KEYCHAR", this);
    if (bKeyChar) return bKeyChar(nKey, static_cast<int>(nFlags), *this);
    // Escape with no bKeyChar handler is forwarded up the parent chain, so a dialog or frame can
    // close on it.
    if (nKey == VK_ESCAPE)
        if (WndPtr p = Parent()) return p->KeyChar(VK_ESCAPE, nFlags);
    return std::nullopt;
}

// ---------------------------------------------------------------- focus

Answer TWindow::GotFocus(HWND hLose) {
    lFocused = true;
    if (bGotFocus) bGotFocus(*this, hLose);
    // hCtlFocus remembers the last focused control, so returning to the window puts the focus back
    // where it was. When it is stale or unset, the first tab-stop control takes the focus instead.
    if (hCtlFocus && IsWindow(hCtlFocus)) {
        std::string cls = NativeClassName(hCtlFocus);
        WndPtr tab = OWNDFROMHWND(hCtlFocus);
        if ((cls == "SYSTABCONTROL32" || cls == "TPAGES") && tab) {
            // the page shown in the tab control gives the focus to its own last control
            ::SetFocus(tab->hCtlFocus ? tab->hCtlFocus : hCtlFocus);
        } else {
            ::SetFocus(hCtlFocus);
        }
    } else if (!aControls.empty()) {
        WndPtr first = FirstActiveCtrl();
        if (first && first->hWnd) {
            hCtlFocus = first->hWnd;
            ::SetFocus(hCtlFocus);
        }
    }
    return 0;
}

// Losing focus also removes any tooltip this window shows, so no tooltip outlives the focus.
Answer TWindow::LostFocus(HWND hGet) {
    lFocused = false;
    DestroyToolTip();
    return bLostFocus ? bLostFocus(*this, hGet) : std::nullopt;
}

Answer TWindow::KillFocus(HWND hGet) { return LostFocus(hGet); }

void TWindow::GoNextCtrl(HWND hCtrl) {
    int i = IndexOf(aControls, hCtrl);
    if (i >= 0 && !aControls.empty()) {
        // Walks forward with wrap-around, up to one full lap. With 3 controls and the current at
        // index 2, k=1 picks index 0. Controls without a window, inactive or disabled, are
        // skipped, and if all are skipped the focus stays put.
        for (size_t k = 1; k <= aControls.size(); ++k) {
            WndPtr c = aControls[(i + k) % aControls.size()];
            if (c->hWnd && c->lActive && IsWindowEnabled(c->hWnd)) {
                hCtlFocus = c->hWnd;
                ::SetFocus(c->hWnd);
                return;
            }
        }
        return;
    }
    if (!hWnd) return;
    // Native children that are not wrapped in aControls use the system's tab order instead.
    HWND next = GetNextDlgTabItem(hWnd, hCtrl, FALSE);
    if (next && next != hCtrl) {
        hCtlFocus = next;
        ::SetFocus(next);
    }
}

void TWindow::GoPrevCtrl(HWND hCtrl) {
    int i = IndexOf(aControls, hCtrl);
    if (i >= 0 && !aControls.empty()) {
        size_t n = aControls.size();
        for (size_t k = 1; k <= n; ++k) {
            // Adding n*2 keeps the unsigned index from going below zero. With n=3 and i=0, k=1
            // gives (0+6-1)%3 = 2, the last control.
            WndPtr c = aControls[(i + n * 2 - k) % n];
            if (c->hWnd && c->lActive && IsWindowEnabled(c->hWnd)) {
                hCtlFocus = c->hWnd;
                ::SetFocus(c->hWnd);
                return;
            }
        }
        return;
    }
    if (!hWnd) return;
    HWND prev = GetNextDlgTabItem(hWnd, hCtrl, TRUE);
    if (prev && prev != hCtrl) {
        hCtlFocus = prev;
        ::SetFocus(prev);
    }
}

namespace {
bool TabStop(const WndPtr& c) {
    // Uses the live window style once the window exists, and the stored nStyle before it is
    // created.
    DWORD style = c->hWnd ? static_cast<DWORD>(GetWindowLongPtrW(c->hWnd, GWL_STYLE)) : c->nStyle;
    return c->lActive && (style & WS_TABSTOP);
}
}  // namespace

WndPtr TWindow::FirstActiveCtrl() {
    if (aControls.empty()) return nullptr;
    // A single control is returned even without WS_TABSTOP.
    if (aControls.size() == 1) return aControls[0];
    for (auto& c : aControls)
        if (TabStop(c)) return c;
    // When no control is a tab stop, the first control is still returned.
    return aControls[0];
}

WndPtr TWindow::LastActiveCtrl() {
    if (aControls.empty()) return nullptr;
    if (aControls.size() == 1) return aControls[0];
    for (auto it = aControls.rbegin(); it != aControls.rend(); ++it)
        if (TabStop(*it)) return *it;
    // Falls back to the first control, not the last, when none qualifies.
    return aControls[0];
}

// ---------------------------------------------------------------- commands

Answer TWindow::Command(WPARAM w, LPARAM l) {
    int id = LOWORD(w), code = HIWORD(w);
    HWND ctl = reinterpret_cast<HWND>(l);
    // While a popup menu is open it takes every WM_COMMAND, including ones from controls.
    if (oPopup) {
        oPopup->Command(id);
        return std::nullopt;
    }
    // A zero control handle means the command came from the menu or an accelerator, so it goes to
    // the window's menu.
    if (!ctl) {
        if (oMenu) oMenu->Command(id);
        return std::nullopt;
    }
    WndPtr obj = OWNDFROMHWND(ctl);
    // Toolbars receive the raw command so they can map the id to their own button.
    if (NativeClassName(ctl) == "TOOLBARWINDOW32") {
        if (obj) obj->Command(w, l);
        return std::nullopt;
    }
    if (!obj) return std::nullopt;
    // Turns notification codes into the framework's messages on the sending control. Codes not
    // listed are ignored.
    switch (code) {
        case 0: obj->SendMsg(FM_CLICK, w, l); break;  // BN_CLICKED
        case 8: obj->SendMsg(FM_CLOSEUP, w, l); break;
        case 1: obj->SendMsg(FM_CHANGE, w, l); break;
        default: break;
    }
    return std::nullopt;
}

Answer TWindow::Notify(WPARAM w, LPARAM l) {
    auto* hdr = reinterpret_cast<NMHDR*>(l);
    if (!hdr) return std::nullopt;
    WndPtr from = OWNDFROMHWND(hdr->hwndFrom);
    // Routes the notification to the object wrapping the sender. The check against `this` stops a
    // window from forwarding to itself endlessly.
    if (from && from.get() != this) return from->Notify(w, l);
    return std::nullopt;
}

Answer TWindow::CtlColor(HWND hCtl, HDC hdc) {
    // Controls with id -1 or 0xFFFF, and controls whose direct parent is not this window, get no
    // answer and so keep the default colours.
    if (GetDlgCtrlID(hCtl) == 0xFFFF || GetDlgCtrlID(hCtl) == -1 || GetParent(hCtl) != hWnd) return std::nullopt;
    WndPtr obj = OWNDFROMHWND(hCtl);
    if (!obj) return std::nullopt;
    return obj->SendMsg(FM_COLORS, reinterpret_cast<WPARAM>(hdc), reinterpret_cast<LPARAM>(hWnd));
}

namespace {
Answer Scroll(WPARAM w, LPARAM l) {
    HWND bar = reinterpret_cast<HWND>(l);
    // A zero handle means the window's own scroll bars, so the message is answered and not
    // dispatched.
    if (!bar) return 0;  // the window's own scroll bars have no objects here
    WndPtr obj = OWNDFROMHWND(bar);
    if (!obj) return 0;
    // The position word is meaningful only for the two thumb codes, which are the only ones that
    // pass it on.
    int pos = HIWORD(w);
    switch (LOWORD(w)) {
        case SB_LINEUP: obj->SendMsg(FM_SCROLLUP); break;
        case SB_LINEDOWN: obj->SendMsg(FM_SCROLLDOWN); break;
        case SB_PAGEUP: obj->SendMsg(FM_SCROLLPGUP); break;
        case SB_PAGEDOWN: obj->SendMsg(FM_SCROLLPGDN); break;
        case SB_THUMBPOSITION: obj->SendMsg(FM_THUMBPOS, pos); break;
        case SB_THUMBTRACK: obj->SendMsg(FM_THUMBTRACK, pos); break;
        default: break;
    }
    return 0;
}
}  // namespace

Answer TWindow::HScroll(WPARAM w, LPARAM l) { return Scroll(w, l); }
Answer TWindow::VScroll(WPARAM w, LPARAM l) { return Scroll(w, l); }

// ---------------------------------------------------------------- menus

Answer TWindow::DrawItem(WPARAM nId, LPARAM p) {
    // Id zero marks an owner-drawn menu item. The open popup paints it if it answers; otherwise
    // the window menu does.
    if (nId == 0) {  // a menu item: the menu painter's
        auto* di = reinterpret_cast<DRAWITEMSTRUCT*>(p);
        if (oPopup)
            if (Answer a = oPopup->DrawItem(di)) return a;
        return oMenu ? oMenu->DrawItem(di) : std::nullopt;
    }
    // Owner-drawn controls are matched by control id, and the first match gets the drawing struct.
    for (auto& c : aControls)
        if (c->nId == static_cast<int>(nId)) return c->SendMsg(FM_DRAW, nId, p);
    return std::nullopt;
}

Answer TWindow::MeasureItem(WPARAM nId, LPARAM p) {
    if (nId == 0) {
        auto* mi = reinterpret_cast<MEASUREITEMSTRUCT*>(p);
        if (oPopup)
            if (Answer a = oPopup->MeasureItem(mi)) return a;
        if (oMenu)
            if (Answer a = oMenu->MeasureItem(mi)) return a;
        // A menu item that neither menu measures still gets answer 0.
        return 0;
    }
    for (auto& c : aControls)
        if (c->nId == static_cast<int>(nId)) return c->SendMsg(WM_MEASUREITEM, nId, p);
    return std::nullopt;
}

Answer TWindow::MenuSelect(int nId, int nFlags, HMENU hMenu) {
    DestroyToolTip();
    // Flags 0xFFFF with no menu handle mean the menu closed, so the message bar is cleared.
    // Otherwise the highlighted item's message is shown from the popup if open, else the menu.
    if (!(nFlags == 0xFFFF && hMenu == nullptr)) {
        IMenu* m = oPopup ? oPopup.get() : oMenu.get();
        if (m) SetMsg(m->ItemMessage(nId));
    } else {
        SetMsg(std::nullopt);
    }
    if (bMenuSelect) bMenuSelect(nId, nFlags, hMenu);
    return std::nullopt;
}

namespace {
// Searches `root` and its submenus recursively, at any depth, for `h`.
bool OwnsMenu(HMENU root, HMENU h) {
    if (!root) return false;
    if (root == h) return true;
    int n = GetMenuItemCount(root);
    for (int i = 0; i < n; ++i)
        if (HMENU sub = GetSubMenu(root, i); sub && OwnsMenu(sub, h)) return true;
    return false;
}
}  // namespace

Answer TWindow::MenuChar(int nChar, int, HMENU hMenu) {
    IMenu* m = oPopup ? oPopup.get() : oMenu.get();
    // Only menus belonging to this window's popup or main menu are handled; others get no answer.
    if (!m || !hMenu || !OwnsMenu(m->Handle(), hMenu)) return std::nullopt;
    std::vector<std::string> prompts;
    for (int i = 0, n = GetMenuItemCount(hMenu); i < n; ++i) {
        wchar_t buf[256] = {};
        GetMenuStringW(hMenu, static_cast<UINT>(i), buf, 256, MF_BYPOSITION);
        prompts.push_back(Narrow(buf));
    }
    // Returning MAKELONG(index, MNC_EXECUTE) runs the item whose access character matches. 0 means
    // no item matched, and the keypress is ignored.
    int i = menudef::FindAccess(prompts, Narrow(std::wstring(1, static_cast<wchar_t>(nChar)))[0]);
    return i < 0 ? 0 : MAKELONG(i, MNC_EXECUTE);
}

Answer TWindow::InitMenuPopup(HMENU hPopup, int, bool lSystem) {
    // The system menu is left to Windows.
    if (lSystem) return std::nullopt;
    IMenu* m = oPopup ? oPopup.get() : oMenu.get();
    if (m) m->InitPopup(hPopup);
    return std::nullopt;
}

// ---------------------------------------------------------------- layout

Answer TWindow::ReSize(int nSizeType, int nW, int nH) {
    CoorsUpdate();
    auto ctl = [](const WndPtr& w) { return dynamic_cast<TControl*>(w.get()); };
    // Order matters. Top and bottom docks are placed first, then the message bar and button bar
    // unless they are already the top or bottom dock, then left and right, and the client control
    // last.
    if (auto c = ctl(oTop)) c->AdjTop();
    if (auto c = ctl(oBottom)) c->AdjBottom();
    if (oMsgBar && oMsgBar != oBottom)
        if (auto c = ctl(oMsgBar)) c->Adjust();
    if (oBar && oBar != oTop)
        if (auto c = ctl(oBar)) c->Adjust();
    if (auto c = ctl(oLeft)) c->AdjLeft();
    if (auto c = ctl(oRight)) c->AdjRight();
    if (auto c = ctl(oClient)) c->AdjClient();
    // The hooks run after every docked control has been placed, so they see the final layout.
    if (OnResize) OnResize(*this);
    if (bResized) bResized(nSizeType, nW, nH);
    return std::nullopt;
}

// ---------------------------------------------------------------- painting

Answer TWindow::Paint() {
    if (hWnd && IsIconic(hWnd)) {
        // A minimized window only draws its icon, using oIcon or the stock application icon. It
        // skips the buffer and every paint hook.
        SendMsg(ClassName() == "TMDICHILD" ? WM_ERASEBKGND : WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(hDC));
        DrawIcon(hDC, 0, 0, oIcon && oIcon->hIcon ? oIcon->hIcon : LoadIcon(nullptr, IDI_APPLICATION));
        return 0;
    }
    // From here on hDC is the off-screen buffer, so bEraseBkGnd and bPainted draw into memory
    // until DispEnd copies it to the screen.
    DispBegin();
    if (bEraseBkGnd) {
        bEraseBkGnd(hDC);
    } else if (oBrush && hWnd) {
        RECT r;
        GetClientRect(hWnd, &r);
        FillRect(hDC, &r, oBrush->hBrush);
    }
    Answer a = 0;
    if (bPainted) a = bPainted(hDC, cPS, *this);
    DispEnd();
    // A missing answer from bPainted is reported as 0.
    return a ? a : Answer(0);
}

// Answering 1 tells Windows the background is done. The brush fill happens in Paint on the buffer
// instead.
Answer TWindow::EraseBkGnd(HDC) { return 1; }

Answer TWindow::BeginPaint() {
    // Counts as a DC use, so Say or GetWidth called during painting reuse this DC. Their ReleaseDC
    // then only lowers the count.
    ++nPaintCount;
    cPS = new PAINTSTRUCT{};
    hDC = ::BeginPaint(hWnd, cPS);
    return std::nullopt;
}

Answer TWindow::EndPaint() {
    --nPaintCount;
    if (cPS) {
        ::EndPaint(hWnd, cPS);
        // The PAINTSTRUCT is owned here and freed after EndPaint. cPS and hDC are reset even when
        // no paint was begun.
        delete cPS;
    }
    cPS = nullptr;
    hDC = nullptr;
    return 0;
}

HDC TWindow::GetDC() {
    // Reuses the current DC, the paint one included, and only fetches a new one when none is held.
    if (!hDC && hWnd) hDC = ::GetDC(hWnd);
    ++nPaintCount;
    return hDC;
}

void TWindow::ReleaseDC() {
    // Releases only when the last user lets go. Inside a paint, with the count at 1, GetDC raises
    // it to 2 and ReleaseDC drops it back to 1, leaving the paint DC alone. The count never goes
    // below zero.
    if (--nPaintCount <= 0) {
        nPaintCount = 0;
        if (hDC && hWnd) ::ReleaseDC(hWnd, hDC);
        hDC = nullptr;
    }
}

void TWindow::DispBegin() {
    // Runs only with a live DC and no buffer already active, so nested calls keep the first
    // buffer.
    if (!hWnd || !hDC || hMemDC_) return;
    RECT r;
    GetClientRect(hWnd, &r);
    hWndDC_ = hDC;
    hMemDC_ = CreateCompatibleDC(hDC);
    // At least 1x1, so a zero-size client area still yields a bitmap.
    hMemBmp_ = CreateCompatibleBitmap(hDC, std::max<LONG>(r.right, 1), std::max<LONG>(r.bottom, 1));
    hOldBmp_ = static_cast<HBITMAP>(SelectObject(hMemDC_, hMemBmp_));
    hDC = hMemDC_;
}

void TWindow::DispEnd() {
    if (!hMemDC_) return;
    RECT r;
    GetClientRect(hWnd, &r);
    // Copies the whole client area to the real DC, then restores the original bitmap before
    // deleting, so the memory DC never deletes a selected bitmap.
    BitBlt(hWndDC_, 0, 0, r.right, r.bottom, hMemDC_, 0, 0, SRCCOPY);
    SelectObject(hMemDC_, hOldBmp_);
    DeleteObject(hMemBmp_);
    DeleteDC(hMemDC_);
    hMemDC_ = nullptr;
    hMemBmp_ = hOldBmp_ = nullptr;
    // Restores hDC to the window DC so EndPaint releases the right one.
    hDC = hWndDC_;
    hWndDC_ = nullptr;
}

void TWindow::Say(int nRow, int nCol, const std::string& cText, std::optional<COLORREF> fore,
                  std::optional<COLORREF> back, std::shared_ptr<TFont> font, bool lPixel, bool lTransparent,
                  std::optional<UINT> nAlign) {
    HDC dc = GetDC();
    if (!dc) {
        // GetDC counted a use even without a DC, so it must be balanced before returning.
        ReleaseDC();
        return;
    }
    // Uses the given font, else the window's. The previous font is selected back afterwards, so
    // the shared DC keeps its state.
    std::shared_ptr<TFont> f = font ? font : oFont;
    HGDIOBJ old = f && f->hFont ? SelectObject(dc, f->hFont) : nullptr;
    SetTextColor(dc, fore.value_or(nClrText));
    SetBkColor(dc, back.value_or(nClrPane));
    SetBkMode(dc, lTransparent ? TRANSPARENT : OPAQUE);
    UINT oldAlign = nAlign ? SetTextAlign(dc, *nAlign) : 0;
    // Without lPixel, row and column are character cells. With a tmHeight of 16 and tmAveCharWidth
    // of 7, row 2 col 10 draws at y=32, x=70.
    if (!lPixel) {
        TEXTMETRICW tm{};
        GetTextMetricsW(dc, &tm);
        nRow *= tm.tmHeight;
        nCol *= tm.tmAveCharWidth;
    }
    std::wstring w = Widen(cText);
    TextOutW(dc, nCol, nRow, w.c_str(), static_cast<int>(w.size()));
    if (nAlign) SetTextAlign(dc, oldAlign);
    if (old) SelectObject(dc, old);
    ReleaseDC();
}

int TWindow::GetWidth(const std::string& cText, std::shared_ptr<TFont> font) {
    HDC dc = GetDC();
    std::shared_ptr<TFont> f = font ? font : oFont;
    HGDIOBJ old = f && f->hFont && dc ? SelectObject(dc, f->hFont) : nullptr;
    std::wstring w = Widen(cText);
    SIZE sz{};
    if (dc) GetTextExtentPoint32W(dc, w.c_str(), static_cast<int>(w.size()), &sz);
    if (old) SelectObject(dc, old);
    ReleaseDC();
    // Returns 0 when no DC could be obtained.
    return sz.cx;
}

// ---------------------------------------------------------------- fonts

std::shared_ptr<TFont> TWindow::GetFont() {
    WndPtr parent = Parent();
    // Fonts are resolved in order: the parent's font, shared and retained; then the font the
    // native control already has; then a new font from the system message font face.
    if (!oFont && parent && parent->oFont) {
        oFont = parent->oFont;
        oFont->Retain();
        if (hWnd) SendMsg(WM_SETFONT, reinterpret_cast<WPARAM>(oFont->hFont), FALSE);
    } else if (!oFont && hWnd && SendMsg(WM_GETFONT) != 0) {
        oFont = TFont::FromHandle(reinterpret_cast<HFONT>(SendMsg(WM_GETFONT)));
    } else if (!oFont) {
        NONCLIENTMETRICSW ncm{};
        ncm.cbSize = sizeof ncm;
        SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof ncm, &ncm, 0);
        oFont = TFont::New(Narrow(ncm.lfMessageFont.lfFaceName), 0, -12);
    }
    // Caches the character height and the width of "B" in nChrHeight and nChrWidth for
    // character-based sizing.
    if (oFont && hWnd) {
        HDC dc = ::GetDC(hWnd);
        HGDIOBJ old = SelectObject(dc, oFont->hFont);
        TEXTMETRICW tm{};
        GetTextMetricsW(dc, &tm);
        SIZE sz{};
        GetTextExtentPoint32W(dc, L"B", 1, &sz);
        nChrHeight = tm.tmHeight;
        nChrWidth = sz.cx;
        SelectObject(dc, old);
        ::ReleaseDC(hWnd, dc);
    }
    return oFont;
}

void TWindow::SetFont(std::shared_ptr<TFont> font) {
    if (!font) return;
    // The old font is released before the new one is retained. Setting the same font again changes
    // no reference count but still resends it.
    if (oFont && oFont != font) oFont->End();
    if (oFont != font) {
        oFont = font;
        oFont->Retain();
    }
    // TRUE asks the control to redraw with the new font.
    if (hWnd) SendMsg(WM_SETFONT, reinterpret_cast<WPARAM>(oFont->hFont), TRUE);
}

// ---------------------------------------------------------------- message bar

void TWindow::SetMsg(const std::optional<std::string>& cText, bool lDefault) {
    WndPtr bar = oMsgBar;
    // Without an explicit message bar, a bottom dock of class TMSGBAR or TSTATUSBAR serves as one.
    if (!bar && oBottom && (oBottom->ClassName() == "TMSGBAR" || oBottom->ClassName() == "TSTATUSBAR")) bar = oBottom;
    // The `this` check stops a message bar from sending text to itself. The text then travels to
    // the parent, where lDefault is always false.
    if (bar && bar.get() != this) {
        bar->SetMsg(cText, lDefault);
        return;
    }
    if (WndPtr p = Parent()) p->SetMsg(cText, false);
}

// ---------------------------------------------------------------- tooltips

void TWindow::CheckToolTip() {
    bool has = cToolTip.has_value() || static_cast<bool>(bToolTip) || aToolTip.has_value();
    if (!has) {
        // A window with no tooltip content still becomes the tracked one, so re-entering it does
        // not recreate anything.
        if (g_tipHwnd) DestroyWindow(g_tipHwnd), g_tipHwnd = nullptr;
        g_tipTracked = this;
        return;
    }
    // A tooltip is shown only when the mouse moves onto a different window. The old tooltip goes
    // first, since only one exists at a time.
    if (g_tipTracked != this) {
        if (g_tipHwnd) DestroyWindow(g_tipHwnd), g_tipHwnd = nullptr;
        g_tipTracked = this;
        ShowToolTip();
    }
}

void TWindow::ShowToolTip() {
    // Does nothing while any tooltip exists.
    if (g_tipHwnd || !hWnd) return;
    // Text comes from aToolTip first, then the bToolTip callback, then the cToolTip string.
    std::string text = aToolTip ? aToolTip->cText : bToolTip ? bToolTip() : cToolTip.value_or("");
    bool balloon = lBalloon.value_or(SETBALLOON());
    g_tipHwnd = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr,
                                WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP | (balloon ? TTS_BALLOON : 0), CW_USEDEFAULT,
                                CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, hWnd, nullptr, AppInstance(), nullptr);
    if (!g_tipHwnd) return;
    std::wstring w = Widen(text);
    TOOLINFOW ti{};
    ti.cbSize = sizeof ti;
    // TTF_SUBCLASS lets the tooltip watch this window's mouse messages itself, so no relaying is
    // needed.
    ti.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    ti.hwnd = hWnd;
    ti.uId = reinterpret_cast<UINT_PTR>(hWnd);
    ti.lpszText = w.data();
    SendMessageW(g_tipHwnd, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&ti));
    if (aToolTip) {
        if (!aToolTip->cTitle.empty())
            SendMessageW(g_tipHwnd, TTM_SETTITLEW, static_cast<WPARAM>(aToolTip->nIcon),
                         reinterpret_cast<LPARAM>(Widen(aToolTip->cTitle).c_str()));
        // Colours are applied only when aToolTip sets them; otherwise the system colours stay.
        if (aToolTip->nClrText) SendMessageW(g_tipHwnd, TTM_SETTIPTEXTCOLOR, *aToolTip->nClrText, 0);
        if (aToolTip->nClrBack) SendMessageW(g_tipHwnd, TTM_SETTIPBKCOLOR, *aToolTip->nClrBack, 0);
    }
}

HWND TWindow::ToolTipHandle() const { return g_tipTracked == this ? g_tipHwnd : nullptr; }

void TWindow::DestroyToolTip() {
    // Also destroys a tooltip owned by this window while another window is tracked.
    if (g_tipHwnd && (g_tipTracked == this || GetParent(g_tipHwnd) == hWnd)) {
        DestroyWindow(g_tipHwnd);
        g_tipHwnd = nullptr;
    }
    if (g_tipTracked == this) g_tipTracked = nullptr;
}

}  // namespace bruvano::gui
