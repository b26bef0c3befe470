// The combo box: the native list holds aItems in the same order; nAt and the variable are
// kept in step by Change, LostFocus, Set, Select and VarGet.
#include "gui/win/combobox.h"

#include "gui/comboitems.h"
#include "gui/text.h"
#include "gui/win/dialog.h"
#include "gui/win/gdi.h"

namespace bruvano::gui {

std::shared_ptr<TComboBox> TComboBox::New(const NewArgs& a) {
    auto c = std::make_shared<TComboBox>();
    // A missing variable becomes one that always reads nil and ignores writes.
    c->bSetGet = a.bSetGet ? a.bSetGet : [](const std::optional<Value>&) { return Value(); };
    c->aItems = a.aItems;
    // Text coordinates are 14 pixels per row and 8 per column; nBottom and nRight are inclusive.
    c->nTop = a.lPixel ? static_cast<int>(a.nRow) : static_cast<int>(a.nRow * 14);
    c->nLeft = a.lPixel ? static_cast<int>(a.nCol) : static_cast<int>(a.nCol * 8);
    c->nBottom = c->nTop + a.nHeight - 1;
    c->nRight = c->nLeft + a.nWidth - 1;
    c->nAt = 0;
    c->cSearchKey.clear();
    c->nHelpId = a.nHelpId;
    c->bChange = a.bChange;
    c->bValid = a.bValid;
    c->cMsg = a.cMsg;
    c->lUpdate = a.lUpdate;
    c->bWhen = a.bWhen;
    c->lDrag = a.lDesign;
    c->nComboStyle = a.nStyle;
    c->editChange_ = a.bEditChange;
    c->editPicture_ = a.cPict;
    // Style 1 is a simple combo, style 2 a drop-down with an edit part, and any other value a
    // drop-down list. Only the edit style scrolls its text sideways.
    c->nStyle = WS_CHILD | WS_VISIBLE | WS_BORDER | WS_VSCROLL | WS_TABSTOP |
                static_cast<DWORD>(a.nStyle == 1 ? CBS_SIMPLE : a.nStyle == 2 ? CBS_DROPDOWN : CBS_DROPDOWNLIST);
    if (a.nStyle == 2) c->nStyle |= CBS_AUTOHSCROLL;
    // Without a text colour the background is the window colour whatever was given.
    COLORREF fore = a.nClrFore ? *a.nClrFore : GETSYSCOLOR(COLOR_WINDOWTEXT);
    COLORREF back = a.nClrFore && a.nClrBack ? *a.nClrBack : GETSYSCOLOR(COLOR_WINDOW);
    c->SetColor(fore, back);
    c->oFont = a.oFont;
    if (c->oFont) c->oFont->Retain();  // given back when its window goes
    c->Place(a.oWnd);
    return c;
}

// Once the window exists, the native list is filled from aItems and the edit part is wrapped.
bool TComboBox::Create(const std::string& className) {
    bool ok = TControl::Create(className);
    if (ok && hWnd) {
        if (oFont) SetFont(oFont);
        Default();
        AttachEdit();
    }
    return ok;
}

// A combo attached from a dialog resource gets the same filling, plus a Refresh from the variable.
void TComboBox::Initiate(HWND hDlg) {
    TControl::Initiate(hDlg);
    if (!hWnd) return;
    Default();
    AttachEdit();
    Refresh();
}

// This wraps the edit child only for style 2, and only once. The TGet shares the combo's variable,
// picture, help, message and colours. Its callbacks hold the combo weakly, so the edit never keeps
// it alive.
void TComboBox::AttachEdit() {
    if (nComboStyle != 2 || !hWnd || oGet) return;
    COMBOBOXINFO ci{};
    ci.cbSize = sizeof ci;
    if (!GetComboBoxInfo(hWnd, &ci) || !ci.hwndItem) return;
    oGet = std::make_shared<TGet>();
    oGet->bSetGet = bSetGet;
    oGet->cPicture = editPicture_;
    oGet->bChange = editChange_;
    oGet->nHelpId = nHelpId;
    oGet->cMsg = cMsg;
    oGet->nClrText = nClrText;
    oGet->nClrPane = nClrPane;
    oGet->oComboOwner = weak_from_this();
    auto self = std::static_pointer_cast<TComboBox>(shared_from_this());
    std::weak_ptr<TComboBox> weak = self;
    // Tab and Enter in the edit move the owner's focus on (Shift+Tab moves it back) and record the
    // key as nLastKey. Other keys return nullopt and are left to the edit.
    oGet->bComboKey = [weak](int nKey, LPARAM) -> Answer {
        auto c = weak.lock();
        if (!c) return std::nullopt;
        WndPtr owner = c->Parent();
        if (!owner) return std::nullopt;
        if (nKey == VK_TAB || nKey == VK_RETURN) {
            bool back = nKey == VK_TAB && (GetKeyState(VK_SHIFT) & 0x8000);
            owner->nLastKey = back ? kShiftTab : nKey;
            if (back) owner->GoPrevCtrl(c->hWnd); else owner->GoNextCtrl(c->hWnd);
            return 0;
        }
        return std::nullopt;
    };
    // The text the edit part showed when the focus came: leaving with another text that
    // names an item chooses it (see EditLeave).
    oGet->bGotFocus = [weak](TWindow&, HWND) -> Answer {
        if (auto c = weak.lock()) c->shownText_ = c->WindowText();
        return std::nullopt;
    };
    oGet->bComboLeave = [weak](HWND hGet) {
        if (auto c = weak.lock()) c->EditLeave(hGet);
    };
    oGet->Attach(ci.hwndItem, self);
}

// The edit part is being left: the typed text is stored and matched to an item by prefix.
void TComboBox::EditLeave(HWND hGet) {
    std::string t = WindowText();
    // Every item begins with the empty text: an emptied field chooses none.
    int p = RTrim(t).empty() ? 0 : FindString(RTrim(t));
    // Selecting an item overwrites the edit text, and selecting none (p = 0) clears it. Writing t
    // back keeps what was typed, so "F" stays "F" though FEMMINA is selected.
    if (bSetGet) bSetGet(Value(t));
    Select(p);
    SetWindowTextW(hWnd, Widen(t).c_str());
    // A text typed in this visit that names an item is a choice of that item: the screen
    // hears of it as if the item had been picked ("F" in the sex field chooses FEMMINA).
    if (p >= 1 && RTrim(t) != RTrim(shownText_) && bChange) {
        shownText_ = t;
        bChange(*this, aItems[p - 1]);
    }
    shownText_ = t;
    WndPtr owner = Parent();
    // The move is done: a later focus change of the owner's must not read this key.
    if (owner && !owner->lValidating) owner->nLastKey = 0;
    // The check runs only when the focus goes to another control of the same owner. If it fails,
    // posting WM_NEXTDLGCTL returns the focus to the combo after the current move completes.
    if (bValid && owner && hGet && hGet != hWnd && GetParent(hGet) == owner->hWnd) {
        if (!bValid(oGet.get(), *this)) PostMessageW(owner->hWnd, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(hWnd), TRUE);
    }
}

bool TComboBox::NumericVar() { return bSetGet && bSetGet(std::nullopt).IsNumber(); }

// Items are 1-based and out-of-range items are ignored. A numeric variable gets the index; any
// other gets the item's text.
void TComboBox::Store(int item) {
    if (!bSetGet || item < 1 || item > static_cast<int>(aItems.size())) return;
    if (NumericVar())
        bSetGet(Value(item));
    else
        bSetGet(Value(aItems[item - 1]));
}

// The buffer has room for the terminator, which is then cut off.
std::string TComboBox::WindowText() const {
    if (!hWnd) return "";
    int n = GetWindowTextLengthW(hWnd);
    std::wstring w(n + 1, L'\0');
    GetWindowTextW(hWnd, w.data(), n + 1);
    w.resize(n);
    return Narrow(w);
}

// A nil variable is given the first item, or empty text when there are no items, and that value is
// written back. The native list is then rebuilt from aItems.
void TComboBox::Default() {
    Value v = bSetGet ? bSetGet(std::nullopt) : Value();
    if (v.IsNil()) {
        v = aItems.empty() ? Value("") : Value(aItems[0]);
        if (bSetGet) bSetGet(v);
    }
    if (hWnd) {
        SendMessageW(hWnd, CB_RESETCONTENT, 0, 0);
        for (const auto& it : aItems) SendMessageW(hWnd, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Widen(it).c_str()));
    }
    nAt = v.IsNumber() ? static_cast<int>(v.Number()) : MatchItem(aItems, v.Text());
    // A value that matches nothing, or the number 0, starts at item 1.
    if (nAt == 0) nAt = 1;
    Set(v);
}

// Any n below 1 clears the native selection by sending -1.
void TComboBox::Select(int n) {
    nAt = n;
    if (hWnd) SendMessageW(hWnd, CB_SETCURSEL, n >= 1 ? n - 1 : static_cast<WPARAM>(-1), 0);
}

// The number 0 means item 1, and text is matched against the items. Text that matches no item is
// stored and shown in the edit part, and the selection stays as it was.
void TComboBox::Set(const Value& v) {
    int item = 0;
    if (v.IsNumber()) {
        item = static_cast<int>(v.Number());
        if (item == 0) item = 1;
    } else {
        item = MatchItem(aItems, v.Text());
    }
    if (v.IsNumber() || item) {
        Select(item);
        if (bSetGet) bSetGet(v);
    } else {
        if (bSetGet) bSetGet(Value(v.Text()));
        if (hWnd) SetWindowTextW(hWnd, Widen(v.Text()).c_str());
    }
}

// This returns the selected item's text, updating nAt, even when the variable is numeric. With no
// selection it returns the window text.
Value TComboBox::VarGet() {
    int sel = hWnd ? static_cast<int>(SendMessageW(hWnd, CB_GETCURSEL, 0, 0)) : -1;
    if (sel >= 0 && sel < static_cast<int>(aItems.size())) {
        nAt = sel + 1;
        return Value(aItems[sel]);
    }
    return Value(WindowText());
}

int TComboBox::FindString(const std::string& cText, int nStart) const { return FindItemPrefix(aItems, cText, nStart); }

// Positions outside 1..size append. With no CBS_SORT in the style, CB_ADDSTRING appends too, so
// the native list keeps aItems' order.
void TComboBox::Add(const std::string& cItem, int nPos) {
    if (nPos <= 0 || nPos > static_cast<int>(aItems.size())) {
        aItems.push_back(cItem);
        if (hWnd) SendMessageW(hWnd, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Widen(cItem).c_str()));
    } else {
        Insert(cItem, nPos);
    }
}

// Positions of 0 or less are ignored. Larger ones are clamped to one past the end, which appends.
void TComboBox::Insert(const std::string& cItem, int nPos) {
    if (nPos <= 0) return;
    nPos = std::min(nPos, static_cast<int>(aItems.size()) + 1);
    aItems.insert(aItems.begin() + (nPos - 1), cItem);
    if (hWnd) SendMessageW(hWnd, CB_INSERTSTRING, nPos - 1, reinterpret_cast<LPARAM>(Widen(cItem).c_str()));
}

// The native string is deleted and re-inserted at the same place. The selection that the delete
// drops is then restored.
void TComboBox::Modify(const std::string& cItem, int nPos) {
    if (nPos <= 0 || nPos > static_cast<int>(aItems.size())) return;
    aItems[nPos - 1] = cItem;
    if (hWnd) {
        int sel = static_cast<int>(SendMessageW(hWnd, CB_GETCURSEL, 0, 0));
        SendMessageW(hWnd, CB_DELETESTRING, nPos - 1, 0);
        SendMessageW(hWnd, CB_INSERTSTRING, nPos - 1, reinterpret_cast<LPARAM>(Widen(cItem).c_str()));
        if (sel >= 0) SendMessageW(hWnd, CB_SETCURSEL, sel, 0);
    }
}

void TComboBox::Del(int nPos) {
    if (nPos <= 0 || nPos > static_cast<int>(aItems.size())) return;
    aItems.erase(aItems.begin() + (nPos - 1));
    if (hWnd) SendMessageW(hWnd, CB_DELETESTRING, nPos - 1, 0);
}

// The variable is cleared to 0 or empty text according to its current type. Change then reports
// the emptied list.
void TComboBox::Reset() {
    if (bSetGet) bSetGet(NumericVar() ? Value(0) : Value(""));
    nAt = 0;
    aItems.clear();
    if (hWnd) SendMessageW(hWnd, CB_RESETCONTENT, 0, 0);
    Change();
}

// Reset leaves the variable at 0 or empty text, and Default then applies that value to the new
// items.
void TComboBox::SetItems(const std::vector<std::string>& items) {
    Reset();
    aItems = items;
    Default();
    Change();
}

void TComboBox::Refresh() {
    if (bSetGet) Set(bSetGet(std::nullopt));
    TWindow::Refresh();
}

// CB_GETCURSEL gives -1 with no selection, so p is 0. An unchanged selection returns early only
// while the variable holds a value; an empty variable always has the selection stored.
Answer TComboBox::Change() {
    std::string t = WindowText();
    int p = hWnd ? static_cast<int>(SendMessageW(hWnd, CB_GETCURSEL, 0, 0)) + 1 : 0;
    Value v = bSetGet ? bSetGet(std::nullopt) : Value();
    bool empty = v.IsNil() || (v.IsText() && RTrim(v.Text()).empty()) || (v.IsNumber() && v.Number() == 0);
    if (p == nAt && !empty) return std::nullopt;
    nAt = p;
    if (p >= 1) Store(p);
    if (oGet) oGet->Refresh();
    // While the list reports a new choice the edit part still shows the old text: the
    // screen gets the chosen item's text.
    if (p >= 1 && p <= static_cast<int>(aItems.size())) t = aItems[p - 1];
    if (oGet) shownText_ = t;
    if (bChange) bChange(*this, t);
    return std::nullopt;
}

// Esc only closes an open list. Enter always moves on to the next control and records the key for
// the owner.
Answer TComboBox::KeyDown(int nKey, LPARAM nFlags) {
    if (nKey == VK_ESCAPE && IsOpen()) {
        Close();
        return 1;
    }
    if (nKey == VK_RETURN) {
        if (WndPtr p = Parent()) {
            p->nLastKey = VK_RETURN;
            p->GoNextCtrl(hWnd);
        }
        return 0;
    }
    return TControl::KeyDown(nKey, nFlags);
}

Answer TComboBox::KeyChar(int nKey, LPARAM nFlags) {
    if (aItems.empty()) return 0;
    bool hasEdit = oGet != nullptr;
    int before = nAt;
    if (lIncSearch) {
        IncSearchStep s = IncSearch(aItems, cSearchKey, nKey, hasEdit, nAt);
        // When the search step asks to leave, the focus moves back if Shift is down and forward
        // otherwise.
        if (s.moveFocus) {
            if (WndPtr p = Parent()) {
                if (GetKeyState(VK_SHIFT) & 0x8000) p->GoPrevCtrl(hWnd); else p->GoNextCtrl(hWnd);
            }
            return 0;
        }
        if (s.item) {
            Set(NumericVar() ? Value(s.item) : Value(aItems[s.item - 1]));
        } else if (hasEdit) {
            Set(Value(s.text));
        }
        // The caret goes just after the keys typed so far, leaving the rest of the item's text
        // after it.
        if (hasEdit && oGet->hWnd)
            SendMessageW(oGet->hWnd, EM_SETSEL, cSearchKey.size(), cSearchKey.size());
    }
    // bChange hears of each key when there is an edit part, but without one only when the chosen
    // item moved.
    if (bChange && (hasEdit || nAt != before)) bChange(*this, VarGet().Text());
    if (nKey == VK_RETURN) {
        if (WndPtr p = Parent()) p->GoNextCtrl(hWnd);
        return 0;
    }
    // Under incremental search the control's own handling never sees the key.
    if (lIncSearch) return 0;
    return TControl::KeyChar(nKey, nFlags);
}

// Each visit starts its incremental search from an empty key.
Answer TComboBox::GotFocus(HWND hLose) {
    cSearchKey.clear();
    return TControl::GotFocus(hLose);
}

// The selected item is stored on leaving. With no selection, a text variable gets the edit text,
// and a numeric one is left alone.
Answer TComboBox::LostFocus(HWND hGet) {
    Answer a = TControl::LostFocus(hGet);
    int sel = hWnd ? static_cast<int>(SendMessageW(hWnd, CB_GETCURSEL, 0, 0)) : -1;
    if (sel >= 0 && sel < static_cast<int>(aItems.size())) {
        nAt = sel + 1;
        Store(nAt);
    } else if (bSetGet && !NumericVar()) {
        bSetGet(Value(WindowText()));
    }
    return a;
}

Answer TComboBox::GetDlgCode(WPARAM nKey, LPARAM pMsg) {
    TControl::GetDlgCode(nKey, pMsg);
    // The codes come from the control's original window procedure, or DLGC_WANTARROWS when there
    // is none.
    LRESULT code = nOldProc ? CallWindowProcW(nOldProc, hWnd, WM_GETDLGCODE, nKey, pMsg) : DLGC_WANTARROWS;
    // Enter moves on from the combo box instead of pressing the dialog's default button.
    auto* m = reinterpret_cast<MSG*>(pMsg);
    if (m && (m->message == WM_KEYDOWN || m->message == WM_CHAR) && m->wParam == VK_RETURN) code |= DLGC_WANTMESSAGE;
    return code;
}

// The edit part is passed as nullptr when the combo has none.
bool TComboBox::lValid() { return bValid ? bValid(oGet.get(), *this) : true; }

// The base resize moves nBottom. It is put back so the combo keeps the height it had.
Answer TComboBox::ReSize(int nSizeType, int nW, int nH) {
    int height = nBottom - nTop;
    Answer a = TControl::ReSize(nSizeType, nW, nH);
    nBottom = nTop + height;
    return a;
}

Answer TComboBox::HandleEvent(UINT nMsg, WPARAM wParam, LPARAM lParam) {
    switch (nMsg) {
        case FM_CLOSEUP:
            CloseUp();
            return 0;
        case WM_CHAR: {
            int c = static_cast<int>(wParam);
            // Codes of 0x80 and up are converted to the narrow text's first byte, or to '?' when
            // the conversion gives nothing.
            if (c >= 0x80) {
                std::string b = Narrow(std::wstring(1, static_cast<wchar_t>(c)));
                c = b.empty() ? '?' : static_cast<unsigned char>(b[0]);
            }
            return KeyChar(c, lParam);
        }
        default:
            return TControl::HandleEvent(nMsg, wParam, lParam);
    }
}

}  // namespace bruvano::gui
