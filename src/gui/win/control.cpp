// TControl: placing a control on its parent (now, or through its dialog's template), the
// notices controls answer, and the check that runs when the focus leaves a control.
#include "gui/win/control.h"

#include <algorithm>

#include "gui/error.h"
#include "gui/win/dialog.h"
#include "gui/win/gdi.h"

namespace bruvano::gui {

// ---------------------------------------------------------------- bindings

SetGet BindVar(Value& v) {
    // The lambda keeps a reference to v, so the variable must outlive every control bound to it;
    // called with an empty optional it only reads.
    return [&v](const std::optional<Value>& x) {
        if (x) v = *x;
        return v;
    };
}
SetGet BindVar(std::string& v) {
    return [&v](const std::optional<Value>& x) {
        if (x) v = x->Text();
        return Value(v);
    };
}
SetGet BindVar(double& v) {
    return [&v](const std::optional<Value>& x) {
        if (x) v = x->Number();
        return Value(v);
    };
}
// static_cast truncates toward zero: 3.7 is stored as 3 and -2.5 as -2.
SetGet BindVar(int& v) {
    return [&v](const std::optional<Value>& x) {
        if (x) v = static_cast<int>(x->Number());
        return Value(v);
    };
}
SetGet BindVar(bool& v) {
    return [&v](const std::optional<Value>& x) {
        if (x) v = x->Logical();
        return Value(v);
    };
}
SetGet BindVar(Date& v) {
    return [&v](const std::optional<Value>& x) {
        if (x) v = x->AsDate();
        return Value(v);
    };
}

// ---------------------------------------------------------------- placing

int TControl::NextId() {
    // One counter serves every control. The first call returns 101, and after 30000 the next call
    // returns 100.
    static int id = 100;
    if (++id > 30000) id = 100;
    return id;
}

void TControl::SetCoors(double nRow, double nCol, int w, int h, double rowPx, double colPx, bool lPixel,
                        int plusTop, int plusLeft) {
    // Worked example: with nRow 2, rowPx 14 and plusTop 3, nTop = 28 + 3 = 31. With lPixel, nRow
    // is taken as pixels and plusTop is ignored.
    nTop = lPixel ? static_cast<int>(nRow) : static_cast<int>(nRow * rowPx) + plusTop;
    nLeft = lPixel ? static_cast<int>(nCol) : static_cast<int>(nCol * colPx) + plusLeft;
    // Bottom and right are inclusive: a 40-pixel-wide control at left 16 has nRight 55.
    nBottom = nTop + h - 1;
    nRight = nLeft + w - 1;
}

namespace {
// Counts the live Unplaced guards. Nested guards add up, so Place behaves normally again only when
// every guard is gone.
int g_unplaced = 0;
}  // namespace

TControl::Unplaced::Unplaced() { ++g_unplaced; }
TControl::Unplaced::~Unplaced() { --g_unplaced; }

void TControl::Place(WndPtr parent) {
    if (g_unplaced) {
        oWnd = parent;
        return;
    }
    if (!parent) parent = GETWNDDEFAULT();
    oWnd = parent;
    // shared_from_this requires the control to be owned by a std::shared_ptr already, so New must
    // run on a make_shared object.
    auto self = std::static_pointer_cast<TControl>(shared_from_this());
    if (!parent) {
        WNDCREATEERROR(*this, NativeClass());
        return;
    }
    // A dialog with no native window yet only gets the control announced; nId is not assigned here
    // and no native window is made.
    if (auto* dlg = dynamic_cast<TDialog*>(parent.get()); dlg && !parent->hWnd) {
        dlg->DefControl(self);
        return;
    }
    // An identifier set by the caller is kept; only zero draws a new one.
    if (nId == 0) nId = NextId();
    // If creation fails, the control is never added to the parent's controls and takes no font.
    if (!Create()) return;
    parent->AddControl(self);
    GetFont();
}

bool TControl::Create(const std::string& className) {
    // A zero style gets the defaults. Any other style only gets WS_CHILD forced in, without
    // WS_VISIBLE or WS_TABSTOP.
    if (nStyle == 0) nStyle = WS_CHILD | WS_VISIBLE | WS_TABSTOP;
    nStyle |= WS_CHILD;
    return TWindow::Create(className.empty() ? NativeClass() : className);
}

DlgItem TControl::TemplateItem(int bx, int by) const {
    DlgItem it;
    it.style = nStyle ? nStyle : (WS_CHILD | WS_VISIBLE | WS_TABSTOP);
    it.exStyle = nExStyle;
    it.at = ControlUnits(PixelRect{nTop, nLeft, nBottom, nRight}, bx, by);
    // The identifier is narrowed to 16 bits; values from NextId stay below 30000 and fit.
    it.id = static_cast<uint16_t>(nId);
    it.className = NativeClass();
    it.caption = cCaption;
    return it;
}

void TControl::Initiate(HWND hDlg) {
    hWnd = GetDlgItem(hDlg, nId);
    if (!hWnd) {
        RaiseError(GuiError(kNonDefinedId, IdOperation(nId)));
        return;
    }
    // The control now has a native window, so it is no longer only announced.
    lDefined = false;
    Link(true);
    // A control's own font wins over the dialog's, which the dialog gave every child first.
    if (oFont)
        SendMsg(WM_SETFONT, reinterpret_cast<WPARAM>(oFont->hFont), FALSE);
    else
        GetFont();
    // Linking comes first so that a control marked inactive is disabled on its real window.
    if (!lActive) EnableWindow(hWnd, FALSE);
}

bool TControl::End() {
    // Holding self keeps the object alive while it removes itself from the parent's list.
    auto self = shared_from_this();
    if (hWnd) DestroyWindow(hWnd);
    if (WndPtr p = Parent()) {
        auto& v = p->aControls;
        v.erase(std::remove(v.begin(), v.end(), self), v.end());
    }
    return true;
}

// ---------------------------------------------------------------- messages

Answer TControl::HandleEvent(UINT m, WPARAM w, LPARAM l) {
    switch (m) {
        case FM_CLICK: return Click();
        case FM_CHANGE: return Change();
        case FM_COLORS: return Colors(reinterpret_cast<HDC>(w), reinterpret_cast<HWND>(l));
        case FM_LOSTFOCUS: CtlLostFocus(reinterpret_cast<HWND>(w)); return 0;
        case BM_CLICK: return PressAsClick(w, l);
        case WM_KEYUP: return KeyUp(static_cast<int>(w), l);
        case WM_SYSCOMMAND:
        case WM_SYSCHAR:
        // Returning no answer leaves system keys and commands to default handling instead of the
        // control's own handlers.
        case WM_SYSKEYDOWN: return std::nullopt;
        case WM_PAINT:
        case WM_ERASEBKGND:
            // native controls paint themselves; own-class controls draw through TWindow
            if (nOldProc && !bPainted) return std::nullopt;
            return TWindow::HandleEvent(m, w, l);
        case WM_MOUSEMOVE: {
            Answer a = TWindow::HandleEvent(m, w, l);
            return bMMoved ? a : std::nullopt;  // native controls track the mouse themselves
        }
        case WM_LBUTTONDOWN:
            // A mouse click moves the focus without a key, so a recorded navigation key is cleared
            // before the click goes on.
            LeaveNoKey();
            return TWindow::HandleEvent(m, w, l);
        default: return TWindow::HandleEvent(m, w, l);
    }
}

Answer TControl::GotFocus(HWND hLose) {
    lFocused = true;
    if (WndPtr p = Parent()) {
        p->hCtlFocus = hWnd;
        p->oCtlFocus = shared_from_this();
    }
    if (cMsg) SetMsg(cMsg);
    if (bGotFocus) bGotFocus(*this, hLose);
    return std::nullopt;  // the native control shows its caret or focus frame
}

Answer TControl::KillFocus(HWND hGet) {
    lFocusLost = true;
    LostFocus(hGet);
    if (cMsg) SetMsg(std::nullopt);
    WndPtr parent = Parent();
    // Nothing is checked when there is no parent or target, a check is already running, or the
    // parent is hidden or has no window.
    if (!parent || !hGet || parent->lValidating || !parent->hWnd || !IsWindowVisible(parent->hWnd)) return std::nullopt;
    if (!WNDPARENTS(hWnd, hGet)) return std::nullopt;  // another form, a message box, another program
    WndPtr to = OWNDFROMHWND(hGet);
    int k = parent->nLastKey;
    // Example: a mouse click on a Cancel button leaves k at 0, so the check is skipped and only
    // AEvalWhen runs. A Tab onto the same button still queues the check.
    bool navKey = k == VK_TAB || k == kShiftTab || k == VK_RETURN || k == VK_UP || k == VK_DOWN;
    if (to && to->lCancel && !navKey) {
        parent->lValidating = true;
        parent->nLastKey = 0;
        parent->AEvalWhen();
        parent->lValidating = false;
        return std::nullopt;
    }
    // Posting lets the focus change finish before lValid runs in CtlLostFocus.
    PostMessageW(hWnd, FM_LOSTFOCUS, reinterpret_cast<WPARAM>(hGet), 0);
    return std::nullopt;
}

void TControl::CtlLostFocus(HWND hGet) {
    // Holding self keeps the control alive while lValid or AEvalWhen runs callbacks.
    auto self = shared_from_this();
    WndPtr parent = Parent();
    if (!parent || !hWnd) return;
    WndPtr other;
    if (WndPtr to = OWNDFROMHWND(hGet)) other = to->Parent();
    // other is set only when the focus went to a control of a different window; both windows are
    // locked against re-entry.
    if (other == parent) other = nullptr;
    if (parent->lValidating || (other && other->lValidating)) return;
    parent->lValidating = true;
    if (other) other->lValidating = true;
    lCheckFailed = !lValid();
    if (lCheckFailed) {
        parent->nLastKey = 0;
        // On a failed check the focus returns here and the key is dropped, so no navigation
        // follows.
        if (hWnd) ::SetFocus(hWnd);
    } else {
        parent->AEvalWhen();
        int k = parent->nLastKey;
        // Up and Shift+Tab go back; Down, Enter and Tab go on. With no key, the focus is only
        // restored if nothing holds it.
        if (k == VK_UP || k == kShiftTab)
            parent->GoPrevCtrl(hWnd);
        else if (k == VK_DOWN || k == VK_RETURN || k == VK_TAB)
            parent->GoNextCtrl(hWnd);
        else if (!GetFocus() && hWnd)
            ::SetFocus(hWnd);
    }
    parent->nLastKey = 0;
    parent->lValidating = false;
    if (other) other->lValidating = false;
}

void TControl::LeaveNoKey() {
    auto clear = [](const WndPtr& w) {
        if (w && !w->lValidating) w->nLastKey = 0;
    };
    clear(Parent());
    // The control that has the focus may stand in another window of the form (a list on a
    // folder's page, this button on the dialog holding the folder): its check reads that one.
    WndPtr focused;
    // Walks up from the focused window to the first one with an object, stopping at this control's
    // own window.
    for (HWND h = GetFocus(); h && h != hWnd && !focused; h = GetParent(h)) focused = OWNDFROMHWND(h);
    if (focused && focused.get() != this) clear(focused->Parent());
}

Answer TControl::PressAsClick(WPARAM w, LPARAM l) {
    // Only subclassed native windows are pressed here; others answer nothing.
    if (!nOldProc || !hWnd) return std::nullopt;
    auto self = shared_from_this();
    if (!IsWindowEnabled(hWnd)) return 0;
    if (GetFocus() != hWnd) {
        LeaveNoKey();
        // Reset so that a focus loss during the dispatched check shows up in lFocusLost below.
        lFocusLost = false;
        ::SetFocus(hWnd);
        // The check the focus change queued runs now, not after the press as it would when
        // the press is one message.
        MSG m;
        while (PeekMessageW(&m, nullptr, FM_LOSTFOCUS, FM_LOSTFOCUS, PM_REMOVE)) DispatchMessageW(&m);
        // The press is dropped if the window died, the focus left at any point, or the focus is
        // not back here.
        if (!hWnd || lFocusLost || GetFocus() != hWnd) return 0;
    }
    return CallWindowProcW(nOldProc, hWnd, BM_CLICK, w, l);
}

namespace {
int NavKey(int vk) {
    // The high bit of GetKeyState means Shift is down. Any key other than the five navigation keys
    // maps to 0.
    if (vk == VK_TAB) return (GetKeyState(VK_SHIFT) & 0x8000) ? kShiftTab : VK_TAB;
    if (vk == VK_RETURN || vk == VK_UP || vk == VK_DOWN) return vk;
    return 0;
}
}  // namespace

Answer TControl::KeyDown(int nKey, LPARAM nFlags) {
    // Every key-down overwrites nLastKey, so a non-navigation key clears it, unless a check is
    // running.
    if (WndPtr p = Parent(); p && !p->lValidating) p->nLastKey = NavKey(nKey);
    return TWindow::KeyDown(nKey, nFlags);
}

Answer TControl::GetDlgCode(WPARAM, LPARAM pMsg) {
    auto* msg = reinterpret_cast<MSG*>(pMsg);
    // The dialog-code query sees keys such as Tab that the dialog manager may take before
    // WM_KEYDOWN reaches the control.
    if (msg && msg->message == WM_KEYDOWN)
        if (WndPtr p = Parent(); p && !p->lValidating) p->nLastKey = NavKey(static_cast<int>(msg->wParam));
    return std::nullopt;
}

Answer TControl::Click() { return std::nullopt; }
Answer TControl::Change() {
    if (bChange) bChange(*this);
    return std::nullopt;
}
Answer TControl::KeyUp(int, LPARAM) { return std::nullopt; }

Answer TControl::Colors(HDC hdc, HWND) {
    // Without a brush of its own, the control keeps the default colours.
    if (!oBrush) return std::nullopt;
    SetTextColor(hdc, nClrText);
    SetBkColor(hdc, nClrPane);
    return reinterpret_cast<LRESULT>(oBrush->hBrush);
}

// ---------------------------------------------------------------- docking

namespace {
RECT ParentClient(const WndPtr& p) {
    RECT r{};
    if (p && p->hWnd) GetClientRect(p->hWnd, &r);
    return r;
}
}  // namespace

void TControl::AdjTop() {
    RECT r = ParentClient(Parent());
    // Move takes top, left, width and height: the control spans the parent's full width at the top
    // and keeps its height.
    Move(0, 0, r.right, nHeight());
}
void TControl::AdjBottom() {
    RECT r = ParentClient(Parent());
    Move(r.bottom - nHeight(), 0, r.right, nHeight());
}
void TControl::AdjLeft() {
    WndPtr p = Parent();
    RECT r = ParentClient(p);
    // Example: client area 300 high, top bar 30, bottom bar 20 gives top 30 and height 250.
    int top = p && p->oTop ? p->oTop->nHeight() : 0;
    int bottom = p && p->oBottom ? r.bottom - p->oBottom->nHeight() : r.bottom;
    Move(top, 0, nWidth(), bottom - top);
}
void TControl::AdjRight() {
    WndPtr p = Parent();
    RECT r = ParentClient(p);
    int top = p && p->oTop ? p->oTop->nHeight() : 0;
    int bottom = p && p->oBottom ? r.bottom - p->oBottom->nHeight() : r.bottom;
    Move(top, r.right - nWidth(), nWidth(), bottom - top);
}
void TControl::AdjClient() {
    WndPtr p = Parent();
    RECT r = ParentClient(p);
    // Checked after ParentClient, which already answers an empty rectangle for a missing parent.
    if (!p) return;
    int top = p->oTop ? p->oTop->nHeight() : 0;
    int bottom = p->oBottom ? r.bottom - p->oBottom->nHeight() : r.bottom;
    // A message bar that is also the bottom bar is subtracted only once.
    if (p->oMsgBar && p->oMsgBar != p->oBottom) bottom -= p->oMsgBar->nHeight();
    int left = p->oLeft ? p->oLeft->nWidth() : 0;
    int right = p->oRight ? r.right - p->oRight->nWidth() : r.right;
    // The size is kept at least 1 by 1 even when bars fill the whole client area.
    Move(top, left, std::max(right - left, 1), std::max(bottom - top, 1));
}

}  // namespace bruvano::gui
