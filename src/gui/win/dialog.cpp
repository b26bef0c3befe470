// TDialog: template, modal and non-modal life, command rules, Escape and close.
// Both kinds of dialog reach HandleEvent through DialogProc (they are entered in the window
// list without a subclassed procedure, so OWNDFROMHWND finds them too).
#include "gui/win/dialog.h"

#include <algorithm>

#include "gui/error.h"
#include "gui/msgbox.h"
#include "gui/win/gdi.h"

namespace bruvano::gui {
namespace {
// Counts Activate calls that have not returned yet. A value above 1 means a dialog is being
// started from inside another one, and Activate then takes the active window as owner.
int g_activations = 0;
// Read and set through SETDIALOGESC. It only decides whether Escape ends the dialog; KeyDown and
// KeyChar consume the key either way.
bool g_escape = true;

// Modal and non-modal dialogs share this procedure. It forwards each message to the linked
// object's HandleEvent, then turns the Answer into the dialog procedure's return convention.
INT_PTR CALLBACK DialogProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == WM_INITDIALOG) {
        // WM_INITDIALOG's lParam is the TDialog pointer Activate passed as the create parameter.
        // Linking it here lets LinkedObject find the object for this message and every later one.
        auto* d = reinterpret_cast<TDialog*>(l);
        d->hWnd = h;
        d->Link(false);
    }
    WndPtr obj = LinkedObject(h);  // keeps the object alive through the handler
    if (!obj) return FALSE;
    Answer a = RunGuarded([&] { return obj->HandleEvent(m, w, l); }, Answer{});
    // An empty Answer (also the fallback given to RunGuarded) returns FALSE, so the dialog
    // manager's default handling runs.
    if (!a) return FALSE;
    // These messages take their result straight from the dialog procedure's return value rather
    // than from DWLP_MSGRESULT. For WM_INITDIALOG, nonzero lets the system set the default focus.
    switch (m) {
        case WM_INITDIALOG:
        case WM_CTLCOLORMSGBOX:
        case WM_CTLCOLOREDIT:
        case WM_CTLCOLORLISTBOX:
        case WM_CTLCOLORBTN:
        case WM_CTLCOLORDLG:
        case WM_CTLCOLORSCROLLBAR:
        case WM_CTLCOLORSTATIC:
        case WM_COMPAREITEM:
        case WM_VKEYTOITEM:
        case WM_CHARTOITEM:
        case WM_QUERYDRAGICON: return static_cast<INT_PTR>(*a);
        default: break;
    }
    if (*a == 0) return FALSE;  // false: not handled, the dialog manager's default runs
    // The end of the session by the dialog procedure's convention: true keeps it from ending.
    if (m == WM_QUERYENDSESSION) {
        // Storing FALSE as the message result refuses the end of the session. An answer of 0 has
        // already returned FALSE above and left the default handling in place.
        SetWindowLongPtrW(h, DWLP_MSGRESULT, FALSE);
        return TRUE;
    }
    // Any other handled message passes its answer back through DWLP_MSGRESULT. Returning TRUE
    // tells the dialog manager not to process it further.
    SetWindowLongPtrW(h, DWLP_MSGRESULT, *a);
    return TRUE;
}

// Raises the creation failure with the dialog's caption appended to the message, so the failing
// dialog can be identified.
void CreateDlgError(TDialog& d) {
    RaiseError(GuiError(kCannotCreateDialog, "\r\n                      Title: " + d.cCaption));
}
}  // namespace

// Returns the setting as it was before the call. With no argument, the setting is only read, not
// changed.
bool SETDIALOGESC(std::optional<bool> l) {
    bool old = g_escape;
    if (l) g_escape = *l;
    return old;
}

int TDialog::ActivationsInProgress() { return g_activations; }

// The object is made shared before Init runs, because Init calls shared_from_this.
std::shared_ptr<TDialog> TDialog::New(const NewArgs& a) {
    auto d = std::make_shared<TDialog>();
    d->Init(a);
    return d;
}

// DialogRect turns rows and columns, or pixels, into a pixel rectangle. Text and pane colours fall
// back to the system button colours when not given. Finally the dialog becomes the window that
// GETWNDDEFAULT hands back, so controls made next without a window can find it.
void TDialog::Init(const NewArgs& a) {
    PixelRect r = DialogRect(a.nTop, a.nLeft, a.nBottom, a.nRight, a.lPixel, a.nWidth, a.nHeight);
    nTop = r.top;
    nLeft = r.left;
    nBottom = r.bottom;
    nRight = r.right;
    aControls.clear();
    cCaption = a.cTitle;
    lModify = true;
    lVisible = false;
    nResult = 0;
    nStyle = a.nStyle;
    oWnd = a.oWnd;
    oIcon = a.oIcon;
    oFont = a.oFont;
    if (oFont) oFont->Retain();  // given back in Destroy
    nLastKey = 0;
    nHelpId = a.nHelpId;
    lTransparent = a.lTransparent;
    SetColor(a.nClrText.value_or(GetSysColor(COLOR_BTNTEXT)), a.nClrPane.value_or(GetSysColor(COLOR_BTNFACE)),
             a.oBrush);
    SETWNDDEFAULT(shared_from_this());
}

// An id of 0 is replaced with a fresh one. A duplicate id raises an error and leaves the control
// out of the list. The handle is cleared so the control is made from the template item that
// cToChar builds, not on its own.
void TDialog::DefControl(const std::shared_ptr<TControl>& c) {
    if (c->nId == 0) c->nId = TControl::NextId();
    for (auto& o : aControls) {
        if (o->nId == c->nId) {
            RaiseError(GuiError(kDuplicatedId, IdOperation(c->nId)));
            return;
        }
    }
    aControls.push_back(c);
    c->hWnd = nullptr;
    c->lDefined = true;
}

// Positions are converted with the system dialog base units. For a popup, the rectangle is taken
// relative to the owner's top-left corner; a child page keeps its own coordinates. Only entries
// that are TControls add items, in the order they were defined.
std::vector<uint8_t> TDialog::cToChar(HWND hOwner) const {
    LONG base = GetDialogBaseUnits();
    int bx = LOWORD(base), by = HIWORD(base);
    RECT o{};
    if (hOwner && !(nStyle & WS_CHILD)) GetWindowRect(hOwner, &o);  // a page is placed in its folder
    DlgHeader h;
    h.style = nStyle;
    h.at = DialogUnits(PixelRect{nTop, nLeft, nBottom, nRight}, o.left, o.top, bx, by);
    h.title = cCaption;
    std::vector<DlgItem> items;
    for (auto& c : aControls)
        if (auto* ctl = dynamic_cast<TControl*>(c.get())) items.push_back(ctl->TemplateItem(bx, by));
    return BuildDialogTemplate(h, items);
}

// Holding self keeps the dialog alive until Activate returns, even if the last outside owner lets
// go during a modal loop. Every path out of this method decrements g_activations.
void TDialog::Activate(const ActivateArgs& a) {
    auto self = shared_from_this();
    ++g_activations;
    nLastKey = 0;
    HWND owner = nullptr;
    // Owner choice: the parent's handle if there is a parent. Otherwise, when nested or inside a
    // running loop, the active window; otherwise the application window.
    if (WndPtr p = Parent())
        owner = p->hWnd;
    else
        owner = (g_activations > 1 || IsLoopRunning()) ? GetActiveWindow() : GETWNDAPP();
    lCentered = a.lCentered;
    lModal = a.lModal;
    // Callbacks are replaced only when given, so ones set by an earlier activation or by the
    // caller beforehand stay in force.
    if (a.bLClicked) bLClicked = a.bLClicked;
    if (a.bRClicked) bRClicked = a.bRClicked;
    if (a.bWhen) bWhen = a.bWhen;
    if (a.bValid) bValid = a.bValid;
    if (a.bInit) bInit = a.bInit;
    if (a.bPainted) bPainted = a.bPainted;
    if (a.bMoved) bMoved = a.bMoved;
    nResult.reset();
    lValidating = false;
    lVisible = true;
    // A refusing bWhen gives result 2 without ever creating a window.
    if (bWhen && !bWhen(*this)) {
        nResult = 2;
        lVisible = false;
        --g_activations;
        return;
    }
    std::vector<uint8_t> tmpl = cToChar(owner);
    auto* dt = reinterpret_cast<LPCDLGTEMPLATEW>(tmpl.data());
    // DialogProc reads this pointer back in WM_INITDIALOG.
    auto param = reinterpret_cast<LPARAM>(this);
    if (lModal) {
        INT_PTR r = DialogBoxIndirectParamW(AppInstance(), dt, owner, DialogProc, param);
        // Both -1 and 65535 count as a failed creation. Any other return keeps its low 16 bits as
        // the result.
        if (r == -1 || r == 65535)
            CreateDlgError(*this);
        else
            nResult = static_cast<int>(r & 0xFFFF);
    } else if (!aControls.empty() && !NonModalHasRoom()) {
        MSGALERT("Not possible to create more non-modal Dialogs");
    } else {
        HWND h = CreateDialogIndirectParamW(AppInstance(), dt, owner, DialogProc, param);
        if (!h) {
            CreateDlgError(*this);
        } else if (!aControls.empty() && !AddNonModal(h)) {
            // If the table refuses the new window, it is closed again with result 2.
            SendMessageW(h, WM_CLOSE, 2, 0);
            MSGALERT("Not possible to create more non-modal Dialogs");
        } else {
            ShowWindow(h, SW_SHOWNORMAL);
        }
    }
    --g_activations;
    // A modal dialog is finished once DialogBoxIndirectParamW returns. A non-modal one stays
    // visible until Close.
    if (lModal) lVisible = false;
}

// Runs on WM_INITDIALOG. With no font of its own, the dialog reads one through GetFont; a given
// font is pushed to every child through SetFont.
Answer TDialog::Initiate(HWND, HWND hDlg) {
    hWnd = hDlg;
    if (!oFont)
        GetFont();
    else
        SetFont(oFont);
    // The controls are initiated from a copy of the list, so a control's Initiate that changes
    // aControls cannot disturb the loop.
    auto ctrls = aControls;
    for (auto& c : ctrls)
        if (auto* ctl = dynamic_cast<TControl*>(c.get())) ctl->Initiate(hDlg);
    if (lCentered) {
        Center();
    } else {
        // Without centring, the window moves to nLeft/nTop and keeps the size its template gave
        // it.
        SetWindowPos(hWnd, nullptr, nLeft, nTop, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    if (!cCaption.empty()) SetText(cCaption);
    if (oIcon) SetIcon(oIcon);
    bool focusSet = false;
    if (bInit) {
        Answer r = bInit(*this);
        // bInit answering 0 means it set the focus itself. Initiate then answers false, so the
        // system does not move the focus to the first control.
        focusSet = r && *r == 0;
    }
    AEvalWhen();
    return Yes(!focusSet);
}

// Answers WM_PAINT. bStart is moved out and cleared before it runs, so it runs only after the
// first paint, even if it causes another paint or sets a new bStart.
Answer TDialog::Display() {
    BeginPaint();
    Paint();
    EndPaint();
    if (bStart) {
        SelfCb start = std::move(bStart);
        bStart = nullptr;
        start(*this);
    }
    return 0;
}

// With no bPainted, the empty Answer leaves painting to the default.
Answer TDialog::Paint() { return bPainted ? bPainted(hDC, cPS, *this) : std::nullopt; }

// Order of choice: bEraseBkGnd if set, else fill the client area with oBrush and answer 1
// (erased). With neither, or before the window exists, the default erase runs.
Answer TDialog::EraseBkGnd(HDC dc) {
    if (bEraseBkGnd) return bEraseBkGnd(dc);
    if (!oBrush || !hWnd) return std::nullopt;
    RECT r;
    GetClientRect(hWnd, &r);
    FillRect(dc, &r, oBrush->hBrush);
    return 1;
}

Answer TDialog::HandleEvent(UINT m, WPARAM w, LPARAM l) {
    switch (m) {
        case WM_INITDIALOG: return Initiate(reinterpret_cast<HWND>(w), hWnd);
        case WM_PAINT: return Display();
        // WM_PRINTCLIENT is answered 1 without drawing.
        case WM_PRINTCLIENT: return 1;
        case WM_LBUTTONDOWN:
            // lHelpIcon is set by the context-help system command. While it is set, a left click
            // goes to Help instead of the base handler.
            if (lHelpIcon) {
                Help(w, l);
                return std::nullopt;
            }
            return TWindow::HandleEvent(m, w, l);
        default: return TWindow::HandleEvent(m, w, l);
    }
}

// Rules are tried in order, and the first match ends the call: an open popup menu takes every
// command; then the dialog's menu takes keyboard or menu commands other than IDCANCEL; then
// toolbars get their own command; id 0 is dropped. Only after these come the button and
// notification rules.
Answer TDialog::Command(WPARAM w, LPARAM l) {
    int id = LOWORD(w), code = HIWORD(w);
    HWND ctl = reinterpret_cast<HWND>(l);
    if (oPopup) {
        oPopup->Command(id);
        return std::nullopt;
    }
    if (!ctl && oMenu && code == 0 && id != IDCANCEL) {
        oMenu->Command(id);
        return std::nullopt;
    }
    WndPtr sender = ctl ? OWNDFROMHWND(ctl) : nullptr;
    if (ctl && NativeClassName(ctl) == "TOOLBARWINDOW32") {
        if (sender) sender->Command(w, l);
        return std::nullopt;
    }
    if (id == 0) return std::nullopt;
    // Tells whether the sender is one of this dialog's own controls; those get FM_ messages
    // instead of ending the dialog.
    bool ours = sender && std::find(aControls.begin(), aControls.end(), sender) != aControls.end();
    if (code == BN_CLICKED && ctl && id != IDCANCEL) {
        // A click does not act while the focused control's check fails (cancel buttons do).
        WndPtr focused = oCtlFocus.lock();
        // No check is made when the clicked control already has the focus, or when the sender is a
        // cancel-flag button. IDCANCEL clicks never reach this branch.
        if (focused && focused->hWnd && focused->hWnd != ctl && !(sender && sender->lCancel)) {
            if (!focused->lValid()) return std::nullopt;
        }
        if (ours)
            sender->SendMsg(FM_CLICK, w, l);
        else if (id == IDOK)
            End(1);
    } else if ((code == 0 && !ctl) || id == IDCANCEL) {
        if (id == IDOK && !ctl)
            GoNextCtrl(GetFocus());
        else if (ours)
            sender->SendMsg(FM_CLICK, w, l);
        else
            End(2);
    } else if (code == 1 && sender) {
        sender->SendMsg(FM_CHANGE, w, l);
    } else if (code == 8 && sender) {
        sender->SendMsg(FM_CLOSEUP, w, l);
    }
    return std::nullopt;
}

namespace {
// Escape ends the dialog when it has no parent, or when the parent is an MDI child, an MDI frame
// or any dialog. Dialogs are matched by class name or by type.
bool EscapeEnds(const WndPtr& p) {
    if (!p) return true;
    std::string c = p->ClassName();
    return c == "TMDICHILD" || c == "TDIALOG" || c == "TMDIFRAME" || dynamic_cast<TDialog*>(p.get());
}
}  // namespace

Answer TDialog::KeyDown(int nKey, LPARAM nFlags) {
    if (nKey == VK_ESCAPE && EscapeEnds(Parent())) {
        // Escape is answered 0, and so consumed, even when SETDIALOGESC has switched ending off.
        if (g_escape) End(2);
        return 0;
    }
    return TWindow::KeyDown(nKey, nFlags);
}

Answer TDialog::KeyChar(int nKey, LPARAM nFlags) {
    if (nKey == VK_ESCAPE) {
        WndPtr p = Parent();
        // Unlike KeyDown, a dialog with no parent leaves a character Escape unanswered, so the
        // base handling does not run either.
        if (!p) return std::nullopt;
        if (EscapeEnds(p)) {
            if (g_escape) End(2);
            return 0;
        }
    }
    return TWindow::KeyChar(nKey, nFlags);
}

Answer TDialog::SysCommand(WPARAM nCmd, LPARAM l) {
    // The low four bits of a system command are masked off before comparing, as the system command
    // codes require.
    if ((nCmd & 0xFFF0) == SC_CLOSE && lModal) {
        if (GetCapture()) ReleaseCapture();
        return 0;  // false: the dialog manager turns it into IDCANCEL
    }
    if ((nCmd & 0xFFF0) == SC_CONTEXTHELP) {
        // Arms the next left click for Help; see HandleEvent.
        lHelpIcon = true;
        return 0;
    }
    return TWindow::SysCommand(nCmd, l);
}

// A non-modal dialog only posts WM_CLOSE with n and always returns true. Its bValid is asked
// later, in Close.
bool TDialog::End(int n) {
    if (!lModal) {
        if (hWnd) PostMessageW(hWnd, WM_CLOSE, static_cast<WPARAM>(n), 0);
        return true;
    }
    // A refusing bValid leaves nResult unchanged and the modal loop running.
    if (bValid && !bValid(*this)) return false;
    nResult = n;
    // hWnd is cleared when the native dialog is destroyed, which releases what it holds.
    if (hWnd) EndDialog(hWnd, n);
    SysRefresh();
    return true;
}

// A modal dialog leaves WM_CLOSE to the dialog manager. A non-modal one is destroyed after bValid
// agrees, taking its result from wParam. Example: End(1) posts WM_CLOSE(1), which arrives here and
// sets nResult to 1.
Answer TDialog::Close(WPARAM n) {
    if (lModal) return std::nullopt;
    if (bValid && !bValid(*this)) return Yes(false);
    nResult = static_cast<int>(n);
    lVisible = false;
    if (hWnd) DestroyWindow(hWnd);
    return Yes(true);
}

Answer TDialog::GotFocus(HWND) {
    lFocused = true;
    if (bGotFocus) bGotFocus(*this, nullptr);
    return std::nullopt;
}

Answer TDialog::LostFocus(HWND) {
    lFocused = false;
    if (bLostFocus) bLostFocus(*this, nullptr);
    return std::nullopt;
}

Answer TDialog::QueryEndSession() {
    // A modal dialog holds what was typed into it and its caller waits for it: ended here it
    // would be lost unasked. The session's end is refused and the dialog (or what it opened)
    // comes to the front, where the user can finish or leave it.
    if (lModal && hWnd) {
        if (HWND top = GetLastActivePopup(hWnd)) SetForegroundWindow(top);
        return Yes(true);
    }
    // For a non-modal dialog, End always returns true, so the session may end. For a modal one
    // with no window yet, a refusing bValid refuses the session.
    return Yes(!End(2));
}

void TDialog::Destroy() { TWindow::Destroy(); }

// After the base sets the font, it is sent to every child window with redraw, once the dialog
// exists.
void TDialog::SetFont(std::shared_ptr<TFont> font) {
    TWindow::SetFont(font);
    if (!hWnd || !oFont) return;
    for (HWND c = GetWindow(hWnd, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
        SendMessageW(c, WM_SETFONT, reinterpret_cast<WPARAM>(oFont->hFont), TRUE);
}

// The dialog is placed at 0,0, as wide as the parent's client area and keeping its own height.
// CoorsUpdate then re-reads the stored coordinates.
void TDialog::AdjTop() {
    WndPtr p = Parent();
    if (!p || !p->hWnd || !hWnd) return;
    RECT r;
    GetClientRect(p->hWnd, &r);
    SetWindowPos(hWnd, nullptr, 0, 0, r.right, nHeight(), SWP_NOZORDER | SWP_NOACTIVATE);
    CoorsUpdate();
}

void TDialog::SetControl(const WndPtr& c) {
    oClient = c;
    RECT r{};
    if (hWnd) GetClientRect(hWnd, &r);
    // With no window yet, the client size is zero, so ReSize gets 0 by 0.
    ReSize(0, r.right, r.bottom);
}

HWND TDialog::GetItem(int id) const { return hWnd ? GetDlgItem(hWnd, id) : nullptr; }

// Looks for an enabled direct child whose first '&' is followed by ch, ignoring case; for example
// "&Name" matches 'n'. At most 255 characters of each text are read. A matching static label hands
// over the next non-static window after it instead, or null if there is none.
HWND TDialog::GetHotPos(wchar_t ch, HWND hSkip) const {
    if (!hWnd) return nullptr;
    wchar_t want = static_cast<wchar_t>(towlower(ch));
    for (HWND c = GetWindow(hWnd, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
        if (c == hSkip || GetParent(c) != hWnd || !IsWindowEnabled(c)) continue;
        wchar_t buf[256] = {};
        GetWindowTextW(c, buf, 256);
        std::wstring t = buf;
        size_t amp = t.find(L'&');
        if (amp == std::wstring::npos || amp + 1 >= t.size() || towlower(t[amp + 1]) != want) continue;
        if (NativeClassName(c) == "STATIC") {
            for (HWND n = GetWindow(c, GW_HWNDNEXT); n; n = GetWindow(n, GW_HWNDNEXT))
                if (NativeClassName(n) != "STATIC") return n;
            return nullptr;
        }
        return c;
    }
    return nullptr;
}

// GetNextDlgTabItem wraps around inside the dialog. On the last active control of a page inside a
// folder, the step goes instead to the control after the folder on the form.
void TDialog::GoNextCtrl(HWND hCtrl) {
    if (!hWnd) return;
    HWND next = GetNextDlgTabItem(hWnd, hCtrl, FALSE);
    WndPtr last = LastActiveCtrl();
    WndPtr folder = Parent();
    if (last && last->hWnd == hCtrl && folder && (folder->ClassName() == "TFOLDER" || folder->ClassName() == "TPAGES"))
        if (WndPtr form = folder->Parent(); form && form->hWnd) next = GetNextDlgTabItem(form->hWnd, folder->hWnd, FALSE);
    // When an edit is the only tab stop, so the step comes back to it, the search moves to the
    // dialog's parent.
    if (next == hCtrl && NativeClassName(hCtrl) == "EDIT")
        if (HWND p = GetParent(hWnd)) next = GetNextDlgTabItem(p, hCtrl, FALSE);
    if (next && next != hCtrl) {
        hCtlFocus = next;
        ::SetFocus(next);
    }
}

// The mirror of GoNextCtrl: from the first active control of a folder page, it steps back to the
// control before the folder. There is no edit-only fallback.
void TDialog::GoPrevCtrl(HWND hCtrl) {
    if (!hWnd) return;
    HWND prev = GetNextDlgTabItem(hWnd, hCtrl, TRUE);
    WndPtr first = FirstActiveCtrl();
    WndPtr folder = Parent();
    if (first && first->hWnd == hCtrl && folder && (folder->ClassName() == "TFOLDER" || folder->ClassName() == "TPAGES"))
        if (WndPtr form = folder->Parent(); form && form->hWnd) prev = GetNextDlgTabItem(form->hWnd, folder->hWnd, TRUE);
    if (prev && prev != hCtrl) {
        hCtlFocus = prev;
        ::SetFocus(prev);
    }
}

}  // namespace bruvano::gui
