// The edit field: the native EDIT control shows the text and the caret; every key goes to
// the edit state first, and the native control edits nothing by itself except a paste or a
// cut, whose result is taken back at once.
#include "gui/win/get.h"

#include <commctrl.h>

#include <algorithm>

#include "gui/text.h"
#include "gui/win/dialog.h"
#include "gui/win/gdi.h"

namespace bruvano::gui {

namespace {

bool g_insertMode = false;

bool KeyHeld(int vk) { return GetKeyState(vk) & 0x8000; }

// The clipboard's text; false (after saying so) when the clipboard cannot be opened.
bool ClipboardText(HWND owner, std::string& text) {
    if (!OpenClipboard(owner)) {
        MessageBoxW(owner, L"The clipboard is not available!", L"", MB_ICONEXCLAMATION);
        return false;
    }
    if (HANDLE h = GetClipboardData(CF_UNICODETEXT)) {
        if (auto* p = static_cast<const wchar_t*>(GlobalLock(h))) {
            text = Narrow(p);
            GlobalUnlock(h);
        }
    }
    CloseClipboard();
    return true;
}

bool Themed() {
    using Fn = BOOL(WINAPI*)();
    static Fn f = reinterpret_cast<Fn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"uxtheme.dll"), "IsAppThemed")));
    return f && f();
}

}  // namespace

bool TGet::InsertMode() { return g_insertMode; }
void TGet::SetInsertMode(bool on) { g_insertMode = on; }

// ---------------------------------------------------------------- construction

std::shared_ptr<TGet> TGet::New(const NewArgs& a) {
    auto g = std::make_shared<TGet>();
    if (a.bSetGet) {
        g->bSetGet = a.bSetGet;
    } else {
        g->privateVar_ = std::string(50, ' ');
        g->bSetGet = BindVar(g->privateVar_);
    }
    g->cPicture = a.cPict;
    g->oGet.SetPicture(a.cPict);
    g->bValid = a.bValid;
    g->bWhen = a.bWhen;
    g->bChange = a.bChange;
    g->lReadOnly = a.lReadOnly;
    g->lPassword = a.lPassword;
    g->lCenter = a.lCenter;
    g->lRight = a.lRight;
    g->cMsg = a.cMsg;
    g->lUpdate = a.lUpdate;
    g->lDrag = a.lDesign;
    g->lDesign = a.lDesign;
    g->nHelpId = a.nHelpId;
    g->cVarName = a.cVarName;
    g->oCursor = a.oCursor ? a.oCursor : LoadCursorW(nullptr, IDC_IBEAM);

    Value v = g->VarGet();
    std::string initial = a.cPict.empty() && v.IsText() ? v.Text() : Transform(v, a.cPict);
    int width = a.nWidth ? a.nWidth : static_cast<int>((1 + initial.size()) * 3.5);
    int height = a.nHeight ? a.nHeight : 12;
    std::shared_ptr<TFont> font = a.oFont;
    if (!font && a.lPassword) font = TFont::New("Arial", 0, -14, true);
    if (!a.nHeight && font) height = std::abs(font->nHeight) ? std::abs(font->nHeight) : 12;

    g->nTop = a.lPixel ? static_cast<int>(a.nRow) : static_cast<int>(a.nRow * 13);
    g->nLeft = a.lPixel ? static_cast<int>(a.nCol) : static_cast<int>(a.nCol * 8);
    g->nBottom = g->nTop + height - 1;
    g->nRight = g->nLeft + width - 1;
    g->cCaption = a.lPassword ? HiddenPasswordText(initial, '*') : initial;

    g->nStyle = WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL | (a.lReadOnly ? 0 : WS_TABSTOP);
    if (!a.lNoBorder) g->nStyle |= WS_BORDER;
    if (a.lCenter) g->nStyle |= ES_CENTER;
    if (a.lRight) g->nStyle |= ES_RIGHT;
    if (a.lPassword) g->nStyle |= ES_PASSWORD;

    g->nClrText = a.nClrFore ? *a.nClrFore : GETSYSCOLOR(COLOR_WINDOWTEXT);
    g->nClrPane = a.nClrBack ? *a.nClrBack : GETSYSCOLOR(COLOR_WINDOW);
    g->oFont = font;
    // Held like every control's font and given back when the field's window goes: the font
    // is shared through the pool with every other field that asked for the same one.
    if (a.oFont) font->Retain();
    g->Place(a.oWnd);
    return g;
}

bool TGet::Create(const std::string& className) {
    bool ok = TControl::Create(className);
    if (ok && hWnd) {
        SetColor(nClrText, nClrPane);
        if (oFont) SetFont(oFont);
        Refresh();
        HideSel();
    }
    return ok;
}

void TGet::Initiate(HWND hDlg) {
    TControl::Initiate(hDlg);
    if (!hWnd) return;
    LONG_PTR st = GetWindowLongPtrW(hWnd, GWL_STYLE);
    if (lPassword && !(st & ES_PASSWORD)) SendMessageW(hWnd, EM_SETPASSWORDCHAR, Themed() ? 0x25CF : '*', 0);
    if (st & ES_PASSWORD) lPassword = true;
    if (lReadOnly && nClrText == GETSYSCOLOR(COLOR_WINDOWTEXT) && nClrPane == GETSYSCOLOR(COLOR_WINDOW))
        SetColor(GETSYSCOLOR(COLOR_GRAYTEXT), GETSYSCOLOR(COLOR_BTNFACE));
    if (oFont) SetFont(oFont);
    Refresh();
    SetMargins(1, 1);
}

std::shared_ptr<TGet> TGet::ReDefine(int nId, SetGet bSetGet, const WndPtr& oWnd, const std::string& cPict,
                                     bool lReadOnly) {
    auto g = std::make_shared<TGet>();
    g->privateVar_ = std::string(30, ' ');
    g->bSetGet = bSetGet ? bSetGet : BindVar(g->privateVar_);
    if (g->VarGet().IsNil()) g->VarPut(std::string(30, ' '));
    g->cPicture = cPict;
    g->oGet.SetPicture(cPict);
    g->lReadOnly = lReadOnly;
    g->nId = nId;
    g->oCursor = LoadCursorW(nullptr, IDC_IBEAM);
    if (oWnd && oWnd->hWnd) {
        if (HWND h = GetDlgItem(oWnd->hWnd, nId)) g->Attach(h, oWnd);
    }
    return g;
}

void TGet::Attach(HWND hEdit, const WndPtr& owner) {
    oWnd = owner;
    hWnd = hEdit;
    nId = GetDlgCtrlID(hEdit);
    Link(true);
    Refresh();
}

// ---------------------------------------------------------------- variable and text

void TGet::ActivateState() {
    oGet.SetPicture(cPicture);
    oGet.Activate(VarGet());
}

void TGet::Assign() {
    if (oGet.HasFocus()) VarPut(oGet.Unformatted());
}

std::string TGet::ShownText() const {
    if (lPassword) {
        // The native control never holds a password in clear (another program can read it),
        // and one not being typed shows no length either.
        const char mask = Themed() ? '\x95' : '*';
        if (oGet.HasFocus() && lFocused) return PasswordText(oGet.Buffer(), mask);
        return HiddenPasswordText(const_cast<TGet*>(this)->VarGet().Text(), mask);
    }
    // A number out of focus shows its full picture, separators included.
    if (!oGet.HasFocus() || (!lFocused && oGet.Type() == 'N'))
        return Transform(const_cast<TGet*>(this)->VarGet(), cPicture);
    return oGet.Buffer();
}

void TGet::ShowTextOnly() {
    if (!hWnd) return;
    std::wstring w = Widen(ShownText());
    // The native control keeps its own copy; only a real change is sent, so the caret does
    // not flicker on every key.
    int n = GetWindowTextLengthW(hWnd);
    std::wstring cur(n + 1, L'\0');
    GetWindowTextW(hWnd, cur.data(), n + 1);
    cur.resize(n);
    if (cur != w) SetWindowTextW(hWnd, w.c_str());
}

void TGet::DispText() {
    ShowTextOnly();
    if (hWnd && lFocused) ShowCaretAt(oGet.Pos());
}

void TGet::ShowCaretAt(int pos) {
    if (!hWnd) return;
    nPos = pos;
    if (replaceHidden_)
        SendMessageW(hWnd, EM_SETSEL, 0, -1);  // what the next edit replaces
    else
        SendMessageW(hWnd, EM_SETSEL, pos - 1, pos - 1);
}

void TGet::EditUpdate() {
    ShowTextOnly();
    if (lFocused) ShowCaretAt(oGet.Pos());
}

std::string TGet::cText() {
    if (!hWnd) return ShownText();
    int n = GetWindowTextLengthW(hWnd);
    std::wstring w(n + 1, L'\0');
    GetWindowTextW(hWnd, w.data(), n + 1);
    w.resize(n);
    return Narrow(w);
}

void TGet::cText(const Value& v) {
    VarPut(v);
    Refresh();
}

void TGet::Refresh() {
    ActivateState();
    if (oGet.Type() == 'N') oGet.SetClear(true);
    ShowTextOnly();
    nPos = oGet.Pos();
    if (hWnd && lFocused) ShowCaretAt(nPos);
}

void TGet::UnDo() {
    VarPut(undo_);
    Refresh();
}

// ---------------------------------------------------------------- caret and selection

void TGet::SetPos(int nStart, std::optional<int> nEnd) {
    int e = nEnd.value_or(nStart);
    nPos = nStart;
    if (oGet.HasFocus() && lFocused) oGet.SetPos(nStart);
    if (hWnd) SendMessageW(hWnd, EM_SETSEL, nStart - 1, e - 1);
}

void TGet::SetSel(int nStart, int nEnd) {
    nPos = nStart;
    if (hWnd) SendMessageW(hWnd, EM_SETSEL, nStart, nEnd);
}

void TGet::GetSelPos(int& nStart, int& nEnd) const {
    DWORD s = 0, e = 0;
    if (hWnd) SendMessageW(hWnd, EM_GETSEL, reinterpret_cast<WPARAM>(&s), reinterpret_cast<LPARAM>(&e));
    nStart = static_cast<int>(s);
    nEnd = static_cast<int>(e);
}

std::string TGet::GetSel() const {
    int s, e;
    GetSelPos(s, e);
    if (s == e) return "";
    std::string t = const_cast<TGet*>(this)->cText();
    return t.substr(std::min<size_t>(s, t.size()), e - s);
}

void TGet::GetDelSel(int nStart, int nEnd) {
    if (!oGet.HasFocus()) ActivateState();
    oGet.DeleteRange(nStart, nEnd);
    VarPut(oGet.Unformatted());
    ShowTextOnly();
    ShowCaretAt(oGet.Pos());
}

void TGet::HideSel() {
    if (hWnd) SendMessageW(hWnd, EM_SETSEL, static_cast<WPARAM>(-1), 0);
}

void TGet::GoHome() {
    oGet.Home();
    if (oGet.Type() == 'N') oGet.SetClear(true);
    ShowCaretAt(oGet.Pos());
}

void TGet::SetMargins(int nL, int nR) {
    if (hWnd) SendMessageW(hWnd, EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, MAKELPARAM(nL, nR));
}

void TGet::GetMargins(int& nL, int& nR) const {
    LRESULT r = hWnd ? SendMessageW(hWnd, EM_GETMARGINS, 0, 0) : 0;
    nL = LOWORD(r);
    nR = HIWORD(r);
}

void TGet::SetCueBanner(const std::string& c) {
    if (hWnd) SendMessageW(hWnd, EM_SETCUEBANNER, FALSE, reinterpret_cast<LPARAM>(Widen(c).c_str()));
}

// ---------------------------------------------------------------- clipboard

void TGet::Copy() {
    std::string sel = GetSel();
    if (!OpenClipboard(hWnd)) {
        MessageBoxW(hWnd, L"The clipboard is not available now!", L"", MB_ICONEXCLAMATION);
        return;
    }
    EmptyClipboard();
    std::wstring w = Widen(sel);
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, (w.size() + 1) * sizeof(wchar_t));
    if (h) {
        std::copy(w.c_str(), w.c_str() + w.size() + 1, static_cast<wchar_t*>(GlobalLock(h)));
        GlobalUnlock(h);
        if (!SetClipboardData(CF_UNICODETEXT, h)) GlobalFree(h);
    }
    CloseClipboard();
}

void TGet::Cut() {
    if (lReadOnly) {
        MessageBoxW(hWnd, L"The get is read only!", L"Can't cut", MB_ICONEXCLAMATION);
        return;
    }
    int s, e;
    GetSelPos(s, e);
    Copy();
    if (!oGet.HasFocus()) ActivateState();
    oGet.DeleteRange(s, e);
    VarPut(oGet.Unformatted());
    ShowTextOnly();
    ShowCaretAt(oGet.Pos());
}

void TGet::Paste(std::optional<std::string> cText) {
    std::string text;
    if (cText) {
        text = *cText;
    } else if (!ClipboardText(hWnd, text)) {
        return;
    }
    if (!oGet.HasFocus()) ActivateState();
    std::string shown = oGet.Buffer();
    oGet.SetBuffer(PasteInto(shown, nPos, text));
    ShowTextOnly();
    CallChange(0, 0);
}

bool TGet::TakeHiddenAfresh() {
    if (!replaceHidden_) return false;
    replaceHidden_ = false;
    oGet.DeleteAll();
    oGet.SetPos(oGet.FirstEditable());
    return true;
}

// A paste into a hidden field is typed, its first line key by key: the picture applies as it
// does to the keys, and the native control, which holds only masks, takes no part.
void TGet::PasteHidden() {
    std::string text;
    if (lReadOnly || !ClipboardText(hWnd, text)) return;
    if (!oGet.HasFocus()) ActivateState();
    if (!TakeHiddenAfresh()) DeleteSelection();
    for (char c : Trim(text.substr(0, text.find_first_of("\r\n")))) oGet.Input(c, true);
    VarPut(oGet.Unformatted());
    ShowTextOnly();
    ShowCaretAt(oGet.Pos());
    CallChange(0, 0);
}

void TGet::TakeNativeText() {
    if (!oGet.HasFocus()) ActivateState();
    if (!lPassword) oGet.SetBuffer(cText());
    VarPut(oGet.Unformatted());
    int s, e;
    GetSelPos(s, e);
    oGet.SetPos(s + 1);
    nPos = s + 1;
    CallChange(0, 0);
}

// ---------------------------------------------------------------- focus

Answer TGet::GotFocus(HWND hLose) {
    // The native control makes its caret first; ours replaces it below.
    if (nOldProc) CallWindowProcW(nOldProc, hWnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(hLose), 0);
    // Back from another window without passing through a control of its form, a field goes
    // on as it was left: its text, its caret, and whether the next key empties it (a number)
    // or replaces the whole text (a hidden field). So does a hidden field after a message box.
    // Entered from within, a field starts afresh.
    const bool back = !(hLose && WNDPARENTS(hWnd, hLose));
    // Kept open across another program's turn (KillFocus): its buffer is what was typed.
    const bool kept = back && !lPassword && leftProgram_ && oGet.HasFocus();
    const bool resumed = kept || (back && lPassword && leftForm_);
    leftForm_ = leftProgram_ = false;
    lFocused = true;
    Value v = VarGet();
    if (!resumed) undo_ = v;
    int keep = kept ? oGet.Pos() : nPos;
    if (!kept) ActivateState();
    ShowTextOnly();
    char t = oGet.Type();
    if (resumed) {
        nPos = std::clamp(keep, 1, static_cast<int>(oGet.Buffer().size()) + 1);
        if (!kept) oGet.SetPos(nPos);  // a kept edit's caret is where it was, a pending Clear too
    } else if (t == 'N' || t == 'D' || oGet.FirstEditable() != 1) {
        nPos = oGet.FirstEditable();
    } else {
        nPos = std::clamp(keep, 1, static_cast<int>(oGet.Buffer().size()) + 1);
        oGet.SetPos(nPos);
        // Clearing applies only at the first position; SetPos ended it, "@K" keeps it.
        if (Picture::Parse(cPicture).Has('K')) oGet.SetClear(true);
    }
    if (t == 'N' && !resumed) oGet.SetClear(true);
    if (!resumed) replaceHidden_ = lPassword && !lReadOnly;
    DrawCaret();
    ShowCaretAt(nPos);
    TControl::GotFocus(hLose);
    return 0;
}

void TGet::DrawCaret() {
    if (!hWnd || !lFocused) return;
    if (lDesign) {
        HideCaret(hWnd);
        return;
    }
    int h = 12;
    if (HDC dc = ::GetDC(hWnd)) {
        HFONT f = reinterpret_cast<HFONT>(SendMessageW(hWnd, WM_GETFONT, 0, 0));
        HGDIOBJ old = f ? SelectObject(dc, f) : nullptr;
        TEXTMETRICW tm{};
        if (GetTextMetricsW(dc, &tm)) h = tm.tmHeight;
        if (old) SelectObject(dc, old);
        ::ReleaseDC(hWnd, dc);
    }
    DestroyCaret();
    CreateCaret(hWnd, nullptr, g_insertMode ? 5 : 12, std::max(1, h - 1));
    ShowCaret(hWnd);
}

Answer TGet::KillFocus(HWND hGet) {
    // Only a move within the form ends a hidden field's fresh start; a switch to another
    // window keeps it for the return (and another program's turn any field's edit).
    leftForm_ = !hGet || !WNDPARENTS(hWnd, hGet);
    // Another program took the focus (a message of the e-mail program, the task bar): no
    // window of this thread has it.
    leftProgram_ = leftForm_ && (!hGet || GetWindowThreadProcessId(hGet, nullptr) != GetCurrentThreadId());
    if (!leftForm_) replaceHidden_ = false;
    if (lPassword == false && oGet.HasFocus()) {
        std::string shown = cText();
        if (shown != oGet.Buffer() && shown.size() == oGet.Buffer().size()) {
            oGet.SetBuffer(shown);
            VarPut(oGet.Unformatted());
        }
    }
    if (oGet.HasFocus() && !oGet.BadDate() && !lReadOnly && oGet.Changed()) VarPut(oGet.Unformatted());
    bool bad = oGet.HasFocus() && oGet.BadDate();
    if (leftProgram_ && !lPassword) {
        // The edit stays open for the return, its variable already holding what was typed.
    } else if (!bad) {
        oGet.Deactivate();
        ShowTextOnly();
    } else {
        oGet.SetPos(1);
    }
    if (nOldProc) CallWindowProcW(nOldProc, hWnd, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hGet), 0);
    if (bComboLeave) {
        LostFocus(hGet);
        bComboLeave(hGet);
    } else {
        TControl::KillFocus(hGet);
    }
    return 0;
}

bool TGet::lValid() {
    if (oGet.HasFocus() && oGet.BadDate()) {
        oGet.Deactivate();
        VarPut(Date());
        ShowTextOnly();
        MessageBeep(MB_OK);
        if (WndPtr p = Parent()) p->nLastKey = 0;
        return false;
    }
    if (oGet.HasFocus() && !lFocused) oGet.Deactivate();
    if (!bValid) return true;
    bool ok = bValid(*this);
    if (!ok)
        if (WndPtr p = Parent()) p->nLastKey = 0;
    return ok;
}

// ---------------------------------------------------------------- keys

bool TGet::CallChange(int nKey, int nFlags) {
    if (!bChange) return true;
    std::optional<bool> r = bChange(nKey, nFlags, *this);
    return !r.has_value() || *r;
}

void TGet::DeleteSelection() {
    int s, e;
    GetSelPos(s, e);
    if (s != e) {
        oGet.DeleteRange(s, e);
        ShowTextOnly();
        ShowCaretAt(oGet.Pos());
    }
}

Answer TGet::GetDlgCode(WPARAM nKey, LPARAM pMsg) {
    WndPtr p = Parent();
    if (p && p->aControls.size() > 1) TControl::GetDlgCode(nKey, pMsg);
    return DLGC_WANTALLKEYS;
}

Answer TGet::KeyDown(int nKey, LPARAM nFlags) {
    if (bComboKey)
        if (Answer a = bComboKey(nKey, nFlags)) return a;
    if (bKeyDown)
        if (Answer a = bKeyDown(nKey, static_cast<int>(nFlags), *this); a && *a == 0) return 0;
    WndPtr parent = Parent();
    bool shift = KeyHeld(VK_SHIFT), ctrl = KeyHeld(VK_CONTROL), alt = KeyHeld(VK_MENU);
    if (!oGet.HasFocus()) ActivateState();
    switch (nKey) {
        case VK_UP:
        case VK_DOWN:
            if (parent && parent->aControls.size() > 1) {
                parent->nLastKey = nKey;
                if (nKey == VK_UP) parent->GoPrevCtrl(hWnd); else parent->GoNextCtrl(hWnd);
                return 0;
            }
            break;
        case VK_LEFT:
        case VK_RIGHT:
            if (shift) break;  // the native control extends the selection
            [[fallthrough]];
        case VK_HOME:
        case VK_END: {
            if (shift && (nKey == VK_HOME || nKey == VK_END)) {
                int s, e;
                GetSelPos(s, e);
                int anchor = nPos - 1;
                int to = nKey == VK_HOME ? oGet.FirstEditable() - 1 : static_cast<int>(oGet.Buffer().size());
                SendMessageW(hWnd, EM_SETSEL, anchor, to);
                return 0;
            }
            if (nKey == VK_HOME) {
                GoHome();
                return 0;
            }
            if (nKey == VK_LEFT) ctrl ? oGet.WordLeft() : oGet.Left();
            else if (nKey == VK_RIGHT) ctrl ? oGet.WordRight() : oGet.Right();
            else oGet.End();
            ShowCaretAt(oGet.Pos());
            return 0;
        }
        case VK_INSERT:
            if (shift && !alt) {
                if (lReadOnly) return 0;
                if (lPassword) {
                    PasteHidden();
                    return 0;
                }
                if (nOldProc) CallWindowProcW(nOldProc, hWnd, WM_PASTE, 0, 0);
                TakeNativeText();
                return 0;
            }
            if (!ctrl) {
                g_insertMode = !g_insertMode;
                DrawCaret();
                ShowCaretAt(oGet.Pos());
                return 0;
            }
            break;
        case 'V':
        case 'X':
            if (ctrl && !alt) {
                if (lReadOnly) return 0;
                if (lPassword) {
                    // A hidden text is never cut, as it is never copied.
                    if (nKey == 'V') PasteHidden();
                    return 0;
                }
                if (nOldProc) CallWindowProcW(nOldProc, hWnd, nKey == 'V' ? WM_PASTE : WM_CUT, 0, 0);
                TakeNativeText();
                return 0;
            }
            break;
        case 'C':
            if (ctrl && !alt) {
                if (!lPassword) Copy();
                return 0;
            }
            break;
        case VK_DELETE:
        case VK_BACK: {
            if (lReadOnly) return 0;
            int s, e;
            GetSelPos(s, e);
            // A hidden field's first edit empties it, and that is all it does.
            if (TakeHiddenAfresh()) {
            } else if (s != e) {
                if (shift && nKey == VK_DELETE && !lPassword) Copy();
                oGet.DeleteRange(s, e);
            } else if (nKey == VK_DELETE) {
                oGet.Delete();
            } else {
                oGet.Backspace();
            }
            ShowTextOnly();
            ShowCaretAt(oGet.Pos());
            CallChange(nKey, static_cast<int>(nFlags));
            return 0;
        }
        case VK_TAB:
            if (parent) parent->nLastKey = shift ? kShiftTab : VK_TAB;
            break;
        default:
            break;
    }
    return TControl::KeyDown(nKey, nFlags);
}

Answer TGet::KeyChar(int nKey, LPARAM nFlags) {
    if (bComboKey && (nKey == VK_TAB || nKey == VK_RETURN)) return 0;
    if (bKeyChar)
        if (Answer a = bKeyChar(nKey, static_cast<int>(nFlags), *this); a && *a == 0) return 0;
    WndPtr parent = Parent();
    if (nKey == VK_ESCAPE) {
        // The key-down already went to the owner (a dialog ended there).
        if (parent) parent->KeyChar(VK_ESCAPE, nFlags);
        return 0;
    }
    char c = static_cast<char>(nKey);
    if (Picture::Parse(cPicture).Has('!')) c = UpperChar(c);
    if (GETKEY(nKey) && (nFlags & (1 << 24))) return RunHotKey(nKey, nFlags, "TGET:KEYCHAR", this);
    if (lReadOnly || nKey == VK_BACK) return 0;
    if (nKey == VK_TAB) {
        // The focus moved when the key went down; Tab in a combo box's edit part asks the
        // combo box's owner.
        return 0;
    }
    if (nKey == VK_RETURN) return EnterKey(nFlags);
    if (nKey < 32 || nKey > 255) return 0;
    if (!oGet.HasFocus()) ActivateState();
    // Before the caret's place counts: a hidden field's whole text goes, wherever the caret is.
    const bool afresh = TakeHiddenAfresh();
    if (oGet.Pos() > static_cast<int>(oGet.Buffer().size())) return 0;
    if (!afresh) DeleteSelection();
    if (oGet.Type() == 'N' && (c == '.' || c == ',')) {
        oGet.ToDecPos();
        VarPut(oGet.Unformatted());
    } else {
        oGet.Input(c, g_insertMode);
    }
    ShowTextOnly();
    ShowCaretAt(oGet.Pos());
    if (!CallChange(nKey, static_cast<int>(nFlags))) return 0;
    if (bPostKey) bPostKey(*this, oGet.Buffer());
    return 0;
}

Answer TGet::EnterKey(LPARAM nFlags) {
    WndPtr parent = Parent();
    // The dialog's default button, asked before the move: a push button the move gives the
    // focus to becomes the default one only while it has the focus, and is not pressed.
    const bool inDialog = parent && parent->hWnd && dynamic_cast<TDialog*>(parent.get());
    const LRESULT def = inDialog ? SendMessageW(parent->hWnd, DM_GETDEFID, 0, 0) : 0;
    bool go = true;
    if (bChange && oGet.HasFocus() && oGet.Changed()) go = CallChange(VK_RETURN, static_cast<int>(nFlags));
    lCheckFailed = false;
    if (go && parent) {
        parent->nLastKey = VK_RETURN;
        parent->GoNextCtrl(hWnd);
    }
    // Let the queued check run, then press the default button, unless the check refused
    // (the focus is back in this field).
    auto self = shared_from_this();
    SysRefresh();
    if (!parent || !parent->hWnd || lCheckFailed) return 0;
    if (inDialog) {
        if (HIWORD(def) == DC_HASDEFID && static_cast<int>(LOWORD(def)) != nId) {
            if (HWND hb = GetDlgItem(parent->hWnd, LOWORD(def))) {
                if (WndPtr b = OWNDFROMHWND(hb)) {
                    bool was = parent->lValidating;
                    parent->lValidating = true;
                    b->SendMsg(FM_CLICK);
                    parent->lValidating = was;
                } else {
                    SendMessageW(parent->hWnd, WM_COMMAND, MAKEWPARAM(LOWORD(def), BN_CLICKED),
                                 reinterpret_cast<LPARAM>(hb));
                }
                return 0;
            }
        }
    }
    for (const WndPtr& c : parent->aControls) {
        if (c->nId == 1 && c->ClassName() == "TBTNBMP") {
            c->SendMsg(FM_CLICK);
            return 0;
        }
    }
    parent->KeyChar(VK_RETURN, nFlags);
    return 0;
}

Answer TGet::KeyUp(int nKey, LPARAM nFlags) {
    if (nKey == VK_UP || nKey == VK_DOWN) return 0;
    return TControl::KeyUp(nKey, nFlags);
}

// ---------------------------------------------------------------- mouse

Answer TGet::LButtonDown(int nRow, int nCol, int nKeyFlags) {
    const bool hadFocus = GetFocus() == hWnd;
    if (nOldProc)
        CallWindowProcW(nOldProc, hWnd, WM_LBUTTONDOWN, static_cast<WPARAM>(nKeyFlags), MAKELPARAM(nCol, nRow));
    pressTookFocus_ = !hadFocus && GetFocus() == hWnd;
    int s, e;
    GetSelPos(s, e);
    int pos = s + 1;
    if (oGet.HasFocus()) {
        if (oGet.Type() != 'N' && pos == 1) pos = oGet.FirstEditable();
        oGet.ClickAt(pos, pressTookFocus_);
        nPos = oGet.Pos();
        if (s == e) ShowCaretAt(nPos);
    } else {
        nPos = pos;
    }
    if (bLClicked) bLClicked(nRow, nCol, nKeyFlags, *this);
    return 0;
}

Answer TGet::LButtonUp(int nRow, int nCol, int nKeyFlags) {
    if (nOldProc)
        CallWindowProcW(nOldProc, hWnd, WM_LBUTTONUP, static_cast<WPARAM>(nKeyFlags), MAKELPARAM(nCol, nRow));
    int s, e;
    GetSelPos(s, e);
    if (replaceHidden_) {
        ShowCaretAt(nPos);  // a drag may have narrowed the selection; the whole text stays chosen
    } else if (s == e) {
        int pos = CaretAfterClick(cText(), s + 1);
        if (oGet.HasFocus()) {
            oGet.ClickAt(pos, pressTookFocus_);
            pos = oGet.Pos();
        }
        nPos = pos;
        ShowCaretAt(pos);
    }
    pressTookFocus_ = false;
    return TControl::LButtonUp(nRow, nCol, nKeyFlags);
}

Answer TGet::RButtonDown(int nRow, int nCol, int nKeyFlags) {
    if (GetFocus() != hWnd) {
        ::SetFocus(hWnd);
        if (GetFocus() != hWnd) return 0;
    }
    if (bRClicked) {
        bRClicked(nRow, nCol, nKeyFlags, *this);
        return 0;
    }
    return std::nullopt;  // the native context menu
}

// ---------------------------------------------------------------- messages

Answer TGet::HandleEvent(UINT nMsg, WPARAM wParam, LPARAM lParam) {
    switch (nMsg) {
        case WM_CHAR: {
            // Every character goes to the edit state; the native control never types.
            int c = static_cast<int>(wParam);
            if (c >= 0x80) {
                std::string b = Narrow(std::wstring(1, static_cast<wchar_t>(c)));
                c = b.empty() ? '?' : static_cast<unsigned char>(b[0]);
            }
            KeyChar(c, lParam);
            return 0;
        }
        case WM_UNDO:
            UnDo();
            return 0;
        case WM_CUT:
        case WM_PASTE:
        case WM_CLEAR: {
            // The context menu and programs: the native control acts, then the edit text
            // follows what it shows.
            if (lReadOnly) return 0;
            if (lPassword && nMsg != WM_CLEAR) {
                if (nMsg == WM_PASTE) PasteHidden();
                return 0;
            }
            if (nMsg == WM_CLEAR) {
                replaceHidden_ = false;
                if (!oGet.HasFocus()) ActivateState();
                oGet.DeleteAll();
                oGet.SetPos(1);
                VarPut(oGet.Unformatted());
                ShowTextOnly();
                ShowCaretAt(1);
                return 0;
            }
            if (nOldProc) CallWindowProcW(nOldProc, hWnd, nMsg, wParam, lParam);
            TakeNativeText();
            ShowTextOnly();
            ShowCaretAt(oGet.Pos());
            return 0;
        }
        case WM_PAINT:
            if (!IsWindowEnabled(hWnd)) return Paint();
            return std::nullopt;
        default:
            break;
    }
    return TControl::HandleEvent(nMsg, wParam, lParam);
}

Answer TGet::Paint() {
    // An enabled field is painted by the native control; a disabled one here.
    PAINTSTRUCT ps;
    HDC dc = ::BeginPaint(hWnd, &ps);
    RECT rc;
    GetClientRect(hWnd, &rc);
    COLORREF fore = lDisColors ? GetSysColor(COLOR_GRAYTEXT) : nClrTextDis.value_or(nClrText);
    COLORREF back = lDisColors ? GetSysColor(COLOR_WINDOW) : nClrPaneDis.value_or(nClrPane);
    if (!lDisColors && nClrTextDis && *nClrTextDis == 0) fore = nClrText;
    if (!lDisColors && nClrPaneDis && *nClrPaneDis == 0) back = nClrPane;
    HBRUSH br = CreateSolidBrush(back);
    FillRect(dc, &rc, br);
    DeleteObject(br);
    HFONT f = reinterpret_cast<HFONT>(SendMessageW(hWnd, WM_GETFONT, 0, 0));
    HGDIOBJ old = f ? SelectObject(dc, f) : nullptr;
    SetTextColor(dc, fore);
    SetBkMode(dc, TRANSPARENT);
    std::wstring w = Widen(lPassword ? PasswordText(cText(), '*') : cText());
    RECT tr = rc;
    UINT fmt = DT_SINGLELINE | DT_NOPREFIX;
    if (lRight) {
        tr.right -= 7;
        fmt |= DT_RIGHT;
    } else if (lCenter) {
        fmt |= DT_CENTER;
    } else {
        tr.left += 2;
        tr.top += 1;
    }
    PaintText(hWnd, dc, w, tr, fmt);
    if (old) SelectObject(dc, old);
    if (bPainted) bPainted(dc, &ps, *this);
    ::EndPaint(hWnd, &ps);
    return 0;
}

}  // namespace bruvano::gui
