// TBar: making the bar, placing its buttons, groups, docking and floating. The bar takes one
// of its window's slots (oBar and oTop, oLeft, oRight, oBottom); the window's layout places
// it there on every resize, so moving the bar is: leave the slot, take the new one, take the
// new size, lay the window out again, place the buttons.
#include "gui/win/bar.h"

#include <algorithm>

#include "gui/text.h"
#include "gui/win/gdi.h"
#include "gui/win/mdi.h"
#include "gui/win/menu.h"

namespace bruvano::gui {
namespace {
using namespace barlayout;

// Each side gets base + 16 x its mode number, e.g. 0x0120 for the mode numbered 2. The step of 16
// keeps the low four bits clear, which Windows reserves in WM_SYSCOMMAND and SysCommand masks off
// with 0xFFF0 before dividing back to the mode.
constexpr UINT kSysDockBase = 0x0100;  // system-menu commands of the floating window: base + 16 x side

// The floating tool window: its system menu and right click dock the bar again.
class TBarFloat : public TWindow {
public:
    std::string ClassName() const override { return "TBARFLOAT"; }
    Answer SysCommand(WPARAM nCmd, LPARAM l) override {
        UINT c = static_cast<UINT>(nCmd) & 0xFFF0;
        if (c >= kSysDockBase && c <= kSysDockBase + 16 * kBottom) {
            if (auto b = oBar.lock()) b->Dock(static_cast<Mode>((c - kSysDockBase) / 16));
            return 0;
        }
        return TWindow::SysCommand(nCmd, l);
    }
    Answer RButtonDown(int r, int c, int) override {
        if (auto b = oBar.lock()) b->FloatClick(r, c, shared_from_this());
        return 0;
    }
    // Weak, because the bar owns this window through oFloat; a strong pointer here would keep both
    // alive.
    std::weak_ptr<TBar> oBar;
};

Box BoxOf(const TBarBtn& b) { return b.box; }
}  // namespace

// ---------------------------------------------------------------- making

std::shared_ptr<TBar> TBar::New(const NewArgs& a) {
    // A floating bar is first made docked at the top, because Float needs a bar that already has
    // its window and a parent to float from; it floats only at the end.
    auto b = std::make_shared<TBar>();
    WndPtr parent = a.oWnd ? a.oWnd : GETWNDDEFAULT();
    RECT rc{};
    if (parent && parent->hWnd) GetClientRect(parent->hWnd, &rc);
    Mode mode = ModeOf(a.cPosition);
    b->nBtnWidth = a.nBtnWidth;
    b->nBtnHeight = a.nBtnHeight;
    b->l3D = a.l3D;
    b->l2007 = a.l2007;
    b->oCursor = a.oCursor;
    b->nMode = mode == kFloat ? kTop : mode;
    Box r = BarRect(b->GetMode(), b->GetLook(), rc.right, rc.bottom, a.nBtnWidth, a.nBtnHeight);
    b->nTop = r.top;
    b->nLeft = r.left;
    // The Box edges are exclusive while nBottom and nRight are inclusive, hence the -1: a box from
    // top 0 to bottom 30 gives nBottom 29.
    b->nBottom = r.bottom - 1;
    b->nRight = r.right - 1;
    // A top or bottom bar spans the full client width and sits at row 0, or at the client height
    // minus its own height.
    if (b->nMode == kTop || b->nMode == kBottom) {
        Size s = DockedSize(b->GetMode(), b->GetLook(), {}, rc.right, a.nBtnWidth, a.nBtnHeight);
        b->nTop = b->nMode == kTop ? 0 : rc.bottom - s.height;
        b->nLeft = 0;
        b->nBottom = b->nTop + s.height - 1;
    }
    b->nStyle = WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_CLIPSIBLINGS;
    b->SetColor(GetSysColor(COLOR_BTNTEXT), a.l3D ? GetSysColor(COLOR_BTNFACE) : RGB(128, 128, 128));
    b->bClrGrad = BarGradient;
    b->Register(CS_VREDRAW | CS_HREDRAW);
    b->Place(parent);
    // Without a window the bar takes no slot and lays nothing out.
    if (!b->hWnd) return b;
    b->TakeSlot();
    b->Relayout();
    if (mode == kFloat) b->Float();
    return b;
}

// Unlike New, this takes the given rectangle as it is: it claims no slot, does no relayout and
// never floats.
std::shared_ptr<TBar> TBar::NewAt(int nTop, int nLeft, int nWidth, int nHeight, int nBtnWidth, int nBtnHeight,
                                  WndPtr oWnd, bool l3D, const std::string& cPosition, HCURSOR oCursor) {
    auto b = std::make_shared<TBar>();
    b->nBtnWidth = nBtnWidth;
    b->nBtnHeight = nBtnHeight;
    b->l3D = l3D;
    b->l2007 = true;
    b->oCursor = oCursor;
    b->nMode = ModeOf(cPosition) == kFloat ? kTop : ModeOf(cPosition);
    b->nTop = nTop;
    b->nLeft = nLeft;
    b->nBottom = nTop + nHeight - 1;
    b->nRight = nLeft + nWidth - 1;
    b->nStyle = WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_CLIPSIBLINGS;
    b->SetColor(GetSysColor(COLOR_BTNTEXT), l3D ? GetSysColor(COLOR_BTNFACE) : RGB(128, 128, 128));
    b->bClrGrad = BarGradient;
    b->Register(CS_VREDRAW | CS_HREDRAW);
    b->Place(oWnd);
    return b;
}

// The bar's buttons in control order. Every 1-based button position in this file counts in this
// list, not in aControls, which can hold other controls.
std::vector<std::shared_ptr<TBarBtn>> TBar::Buttons() const {
    std::vector<std::shared_ptr<TBarBtn>> out;
    for (auto& c : aControls)
        if (auto b = std::dynamic_pointer_cast<TBarBtn>(c)) out.push_back(b);
    return out;
}

std::vector<Btn> TBar::Flags() const {
    std::vector<Btn> out;
    for (auto& b : Buttons()) out.push_back(Btn{b->lGroup, b->oPopup != nullptr});
    return out;
}

int TBar::GetBtnTop(bool lGroup) {
    std::vector<Box> boxes;
    for (auto& b : Buttons()) boxes.push_back(BoxOf(*b));
    return NewButtonPos(GetMode(), GetLook(), Flags(), boxes, lGroup, nBtnWidth, nBtnHeight).top;
}

int TBar::GetBtnLeft(bool lGroup, int nPos) {
    auto btns = Buttons();
    // An existing position gives that button's left edge, because Add will insert the new button
    // there and BtnAdjust shifts the rest along.
    if (nPos >= 1 && nPos <= static_cast<int>(btns.size())) return btns[nPos - 1]->box.left;
    std::vector<Box> boxes;
    for (auto& b : btns) boxes.push_back(BoxOf(*b));
    return NewButtonPos(GetMode(), GetLook(), Flags(), boxes, lGroup, nBtnWidth, nBtnHeight).left;
}

std::shared_ptr<TBarBtn> TBar::NewBtn(const BarBtnArgs& a) {
    auto b = MakeBtn(a);
    // A bar without a window yet keeps the button in pending_; Initiate attaches it, at the end of
    // the row, once the window exists.
    if (hWnd)
        AttachBtn(b, a.nPos);
    else
        pending_.push_back(b);
    return b;
}

std::shared_ptr<TBarBtn> TBar::MakeBtn(const BarBtnArgs& a) {
    auto b = std::make_shared<TBarBtn>();
    b->oBar = std::static_pointer_cast<TBar>(shared_from_this());
    b->cCaption = a.cCaption;
    b->bAction = a.bAction;
    b->cToolTip = a.cToolTip;
    b->cMsg = a.cMsg;
    b->cLayout = a.cLayout;
    b->bWhen = a.bWhen;
    b->oPopup = a.oPopup;
    b->lGroup = a.lGroup;
    b->cBmp1 = a.cBmp1;
    b->cBmp2 = a.cBmp2;
    b->hBitmap1 = LoadPicture(a.cBmp1);
    b->hBitmap2 = LoadPicture(a.cBmp2);
    b->nStyle = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS;
    if (a.oFont) {
        b->oFont = a.oFont;
        a.oFont->Retain();  // given back when the button's window goes
    }
    b->Register(CS_VREDRAW | CS_HREDRAW);
    return b;
}

void TBar::AttachBtn(const std::shared_ptr<TBarBtn>& b, int nPos) {
    auto self = std::static_pointer_cast<TBar>(shared_from_this());
    // The position is computed before the button joins the controls, so NewButtonPos sees only the
    // buttons already there.
    Point p{GetBtnTop(b->lGroup), GetBtnLeft(b->lGroup, nPos)};
    b->box = NewButtonBox(p, GetLook(), b->oPopup != nullptr, nBtnWidth, nBtnHeight);
    b->nTop = b->box.top;
    b->nLeft = b->box.left;
    b->nBottom = b->box.bottom - 1;
    b->nRight = b->box.right - 1;
    b->SetColor(nClrText, nClrPane);
    b->Place(self);
    if (!b->hWnd) return;
    if (b->oFont) b->SetFont(b->oFont);
    if (b->lGroup) ++nGroups;
    // A position of 1 or more moves the button into that place among the others.
    if (nPos >= 1) Add(b, nPos);
    // While floating, the buttons belong to the floating window, so a new one is moved there and
    // everything is arranged again in the floating shape.
    if (nMode == kFloat && oFloat && oFloat->hWnd) {
        SetParent(b->hWnd, oFloat->hWnd);
        BtnAdjust();
    }
    if (b->bWhen && !b->bWhen(*b)) b->Disable();
}

void TBar::Initiate(HWND hDlg) {
    TControl::Initiate(hDlg);
    if (!hWnd) return;
    // Defined before its dialog had a size: it takes its side's size now.
    RECT rc{};
    if (WndPtr p = Parent(); p && p->hWnd) GetClientRect(p->hWnd, &rc);
    Size s = DockedSize(GetMode(), GetLook(), {}, rc.right, nBtnWidth, nBtnHeight);
    if (nMode == kTop || nMode == kBottom)
        SetSize(s.width, s.height);
    else
        SetSize(s.width, std::max<int>(rc.bottom, 1));
    // Slot and size come first so that the pending buttons are placed for the bar's final mode and
    // size.
    TakeSlot();
    Relayout();
    // The list is taken out and emptied before attaching, since a moved-from vector need not be
    // empty.
    auto waiting = std::move(pending_);
    pending_.clear();
    for (auto& b : waiting) AttachBtn(b);
}

void TBar::Add(const std::shared_ptr<TBtnBmp>& oBtn, int nPos) {
    // A button that is not yet a control is appended. With A B C and a new D, nPos 2 takes D out
    // of A B C D and puts it back before B, giving A D B C.
    auto it = std::find(aControls.begin(), aControls.end(), oBtn);
    if (it == aControls.end()) {
        AddControl(oBtn);
        it = aControls.end() - 1;
    }
    if (nPos < 1) return;
    auto btns = Buttons();
    // The count already includes the new button, so a position past the end leaves it last.
    if (nPos > static_cast<int>(btns.size())) return;
    WndPtr keep = *it;
    aControls.erase(it);
    auto at = std::find(aControls.begin(), aControls.end(), btns[nPos - 1]);
    aControls.insert(at, keep);
    BtnAdjust();  // the buttons from that position on move along by one
}

// ---------------------------------------------------------------- groups

void TBar::AddGroup(int n) {
    auto btns = Buttons();
    if (n < 1 || n > static_cast<int>(btns.size()) || btns[n - 1]->lGroup) return;
    // A group gap is 8 pixels along the bar: to the right on a top or bottom bar, downwards
    // otherwise. Every button from the group's first one on moves by it.
    bool across = nMode == kTop || nMode == kBottom;
    for (size_t i = n - 1; i < btns.size(); ++i) {
        auto& b = *btns[i];
        (across ? b.box.left : b.box.top) += 8;
        (across ? b.box.right : b.box.bottom) += 8;
        b.Move(b.box.top, b.box.left, b.box.Width(), b.box.Height());
    }
    btns[n - 1]->lGroup = true;
    ++nGroups;
    Refresh();
}

void TBar::DelGroup(int n) {
    auto btns = Buttons();
    // Only a button that starts a group can lose its gap; DelGroup undoes exactly what AddGroup
    // did.
    if (n < 1 || n > static_cast<int>(btns.size()) || !btns[n - 1]->lGroup) return;
    bool across = nMode == kTop || nMode == kBottom;
    for (size_t i = n - 1; i < btns.size(); ++i) {
        auto& b = *btns[i];
        (across ? b.box.left : b.box.top) -= 8;
        (across ? b.box.right : b.box.bottom) -= 8;
        b.Move(b.box.top, b.box.left, b.box.Width(), b.box.Height());
    }
    btns[n - 1]->lGroup = false;
    --nGroups;
    Refresh();
}

void TBar::Del(int n) {
    auto btns = Buttons();
    if (n < 1 || n > static_cast<int>(btns.size())) return;
    auto gone = btns[n - 1];
    // When the deleted button starts a group, the next button takes over the start, so the gap
    // stays: with button 2 of 4 starting a group, deleting it makes button 3 the start and nGroups
    // is unchanged. If no button follows, or the next one starts its own group, the group count
    // drops.
    if (gone->lGroup) {
        if (n < static_cast<int>(btns.size()) && !btns[n]->lGroup)
            btns[n]->lGroup = true;
        else
            --nGroups;
    }
    gone->End();
    aControls.erase(std::remove(aControls.begin(), aControls.end(), gone), aControls.end());
    BtnAdjust();
    Refresh();
}

void TBar::BtnAdjust() {
    auto btns = Buttons();
    // Arrange returns one box per flag, in the same order as Buttons(), so index i of both lists
    // is the same button.
    std::vector<Box> boxes = Arrange(GetMode(), GetLook(), Flags(), nBtnWidth, nBtnHeight);
    for (size_t i = 0; i < btns.size(); ++i) {
        btns[i]->box = boxes[i];
        btns[i]->Move(boxes[i].top, boxes[i].left, boxes[i].Width(), boxes[i].Height());
        btns[i]->Refresh();
    }
}

// ---------------------------------------------------------------- docking

Free TBar::FreeSides() const {
    Free f;
    WndPtr p = Parent();
    if (!p) return f;
    // The top counts as taken by either top slot, the bottom by a bottom bar or by the message
    // bar.
    f.top = !p->oTop && !p->oBar;
    f.left = !p->oLeft;
    f.right = !p->oRight;
    f.bottom = !p->oBottom && !p->oMsgBar;
    return f;
}

void TBar::LeaveSlot() {
    WndPtr p = Parent();
    if (!p) return;
    // A top bar fills both oBar and oTop, so every slot is checked and each one that holds this
    // bar is cleared.
    for (auto* slot : {&p->oBar, &p->oTop, &p->oLeft, &p->oRight, &p->oBottom})
        if (slot->get() == this) slot->reset();
}

void TBar::TakeSlot() {
    WndPtr p = Parent();
    if (!p) return;
    WndPtr self = shared_from_this();
    switch (nMode) {
        case kTop: p->oBar = p->oTop = self; break;
        case kLeft: p->oLeft = self; break;
        case kRight: p->oRight = self; break;
        case kBottom: p->oBottom = self; break;
        // A floating bar holds no slot.
        default: break;
    }
}

void TBar::Relayout() {
    WndPtr p = Parent();
    if (!p || !p->hWnd) return;
    RECT rc;
    GetClientRect(p->hWnd, &rc);
    // Running the parent's resize with its current client size lays the window out again around
    // the slots as they stand now.
    p->ReSize(SIZE_RESTORED, rc.right, rc.bottom);
    // In an MDI frame the client area is repainted too, so the space the bar left or took shows
    // properly.
    if (auto* f = dynamic_cast<TMdiFrame*>(p.get()); f && f->oWndClient && f->oWndClient->hWnd)
        InvalidateRect(f->oWndClient->hWnd, nullptr, TRUE);
}

void TBar::Adjust() {
    // A bar that is not the window's top bar fills the client area above the message bar.
    WndPtr p = Parent();
    if (!p || !p->hWnd || !hWnd) return;
    RECT rc;
    GetClientRect(p->hWnd, &rc);
    // The height reaches the top of the message bar, if there is one, and stays at least 1.
    int bottom = rc.bottom - (p->oMsgBar ? p->oMsgBar->nHeight() : 0);
    Move(nTop, nLeft, nWidth(), std::max(bottom - nTop, 1));
}

void TBar::GoSide(Mode m) {
    if (nMode == m) return;
    // LeaveSlot may drop the last references the parent held to this bar; this one keeps the bar
    // alive to the end of the call.
    auto self = shared_from_this();
    bool wasFloating = nMode == kFloat;
    // The buttons go back into the bar before the floating window is destroyed at the end, since
    // destroying a window destroys its child windows.
    if (wasFloating) Unfloat();
    LeaveSlot();
    nMode = m;
    TakeSlot();
    WndPtr p = Parent();
    RECT rc{};
    if (p && p->hWnd) GetClientRect(p->hWnd, &rc);
    Size s = DockedSize(m, GetLook(), Flags(), rc.right, nBtnWidth, nBtnHeight);
    if (m == kTop || m == kBottom)
        SetSize(s.width, s.height);
    else
        SetSize(s.width, std::max<int>(rc.bottom, 1));
    Relayout();
    BtnAdjust();
    Refresh();
    if (wasFloating && oFloat) {
        auto fw = std::move(oFloat);
        oFloat.reset();
        if (fw->hWnd) DestroyWindow(fw->hWnd);
    }
}

void TBar::GoTop() { GoSide(kTop); }
void TBar::GoLeft() { GoSide(kLeft); }
void TBar::GoRight() { GoSide(kRight); }
void TBar::GoDown() { GoSide(kBottom); }

void TBar::Dock(Mode m) {
    if (m == kFloat)
        Float();
    else
        GoSide(m);
}

void TBar::Unfloat() {
    for (auto& b : Buttons())
        if (b->hWnd) SetParent(b->hWnd, hWnd);
    // The bar was hidden while floating.
    Show();
}

void TBar::Float() {
    if (nMode == kFloat) return;
    auto self = std::static_pointer_cast<TBar>(shared_from_this());
    WndPtr p = Parent();
    if (!p || !p->hWnd) return;
    WndPtr host = p;
    if (auto* f = dynamic_cast<TMdiFrame*>(p.get()); f && f->oWndClient) host = f->oWndClient;
    Free free = FreeSides();
    LeaveSlot();
    // Read after leaving the slot, so the side the bar has just left is offered as free in the
    // system menu.
    free = FreeSides();
    nMode = kFloat;
    Size sz = FloatSize(GetLook(), Flags(), GetSystemMetrics(SM_CYSMCAPTION), nBtnWidth, nBtnHeight);
    // The floating window opens 30 pixels right of and below the bar's top-left corner, converted
    // from the bar's client coordinates into the host's.
    POINT pt{30, 30};
    ClientToScreen(hWnd, &pt);
    ScreenToClient(host->hWnd, &pt);
    auto fw = std::make_shared<TBarFloat>();
    fw->oBar = self;
    fw->nExStyle = WS_EX_TOOLWINDOW;
    WndPtr before = GETWNDDEFAULT();
    TWindow::NewArgs na;
    na.nTop = pt.y;
    na.nLeft = pt.x;
    na.nBottom = pt.y + sz.height - 1;
    na.nRight = pt.x + sz.width - 1;
    na.nStyle = WS_CHILD | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN | WS_CLIPSIBLINGS;
    na.oWnd = host;
    na.nClrBack = GetSysColor(COLOR_BTNFACE);
    na.lPixel = true;
    fw->Init(na);
    // The default window is set back to what it was before the floating window was made.
    SETWNDDEFAULT(before);
    if (!fw->hWnd) return;
    oFloat = fw;
    HMENU sm = GetSystemMenu(fw->hWnd, FALSE);
    // Only docking ends the floating window: closing it would take the buttons with it.
    DeleteMenu(sm, SC_CLOSE, MF_BYCOMMAND);
    for (const DockItem& d : FloatSysMenu(free)) {
        // An empty prompt stands for a separator.
        if (d.cPrompt.empty()) {
            AppendMenuW(sm, MF_SEPARATOR, 0, nullptr);
            continue;
        }
        std::wstring w = Widen(d.cPrompt);
        AppendMenuW(sm, MF_STRING | (d.lEnabled ? 0 : MF_GRAYED), kSysDockBase + 16 * d.mode, w.c_str());
    }
    // The bar is hidden and the window laid out again without it before the buttons move into the
    // floating window and are arranged for its shape.
    Hide();
    Relayout();
    for (auto& b : Buttons())
        if (b->hWnd) SetParent(b->hWnd, fw->hWnd);
    ShowWindow(fw->hWnd, SW_SHOW);
    BtnAdjust();
    ::SetFocus(fw->hWnd);
}

namespace {
void DockPopup(const std::shared_ptr<TBar>& bar, const std::vector<DockItem>& items, int nRow, int nCol,
               const WndPtr& owner) {
    // The menu actions hold the bar weakly: an action that runs after the bar is gone does
    // nothing.
    std::weak_ptr<TBar> wb = bar;
    auto menu = MENUBEGIN({.lPopup = true, .l2007 = true});
    for (const DockItem& d : items) {
        if (d.cPrompt.empty()) {
            MENUADDITEM({});
            continue;
        }
        MENUADDITEM({.cPrompt = d.cPrompt, .lActive = d.lEnabled, .bAction = [wb, m = d.mode](TMenuItem&) {
                         if (auto b = wb.lock()) b->Dock(m);
                     }, .cResName = d.cResName});
    }
    MENUEND();
    menu->Activate(nRow, nCol, owner);
}
}  // namespace

Answer TBar::RButtonDown(int nRow, int nCol, int nKeyFlags) {
    // An application handler, when set, takes the right click instead of the dock menu.
    if (bRClicked) return bRClicked(nRow, nCol, nKeyFlags, *this);
    auto self = std::static_pointer_cast<TBar>(shared_from_this());
    DockPopup(self, DockedMenu(GetMode(), FreeSides()), nRow, nCol, self);
    return 0;
}

void TBar::FloatClick(int nRow, int nCol, const WndPtr& oFloatWnd) {
    auto self = std::static_pointer_cast<TBar>(shared_from_this());
    DockPopup(self, FloatMenu(FreeSides()), nRow, nCol, oFloatWnd);
}

// ---------------------------------------------------------------- buttons

Answer TBarBtn::HandleEvent(UINT m, WPARAM w, LPARAM l) {
    // The leave notice asked for in MouseMove switches the highlight off.
    if (m == WM_MOUSELEAVE) {
        lMOver = false;
        Refresh(false);
        return 0;
    }
    // Clicking a bar button does not activate its window, so the window that has the focus keeps
    // it.
    if (m == WM_MOUSEACTIVATE) return MA_NOACTIVATE;
    return TBtnBmp::HandleEvent(m, w, l);
}

Answer TBarBtn::MouseMove(int nRow, int nCol, int nKeyFlags) {
    TBtnBmp::MouseMove(nRow, nCol, nKeyFlags);
    if (!hWnd) return 0;
    // Lit only when the mouse is there now: a move read late, or one the button gets while it
    // holds the mouse, would light it with no leave notice to follow.
    POINT at{};
    GetCursorPos(&at);
    const bool over = WindowFromPoint(at) == hWnd;
    if (over) {
        // Asked again whenever none is pending: one lost would leave the button lit for good.
        TRACKMOUSEEVENT q{sizeof q, TME_QUERY, nullptr, 0};
        if (!TrackMouseEvent(&q) || q.hwndTrack != hWnd || !(q.dwFlags & TME_LEAVE)) {
            TRACKMOUSEEVENT t{sizeof t, TME_LEAVE, hWnd, 0};
            TrackMouseEvent(&t);
        }
    }
    if (over != lMOver) {
        lMOver = over;
        Refresh(false);
    }
    return 0;
}

void TBarBtn::LeaveUnlessUnderMouse() {
    if (!hWnd || !lMOver) return;
    POINT at{};
    GetCursorPos(&at);
    if (WindowFromPoint(at) == hWnd) return;
    lMOver = false;
    Refresh(false);
}

Answer TBarBtn::LButtonDown(int nRow, int nCol, int nKeyFlags) {
    if (!hWnd || !IsWindowEnabled(hWnd)) return 0;
    // The parent's last key is cleared, except while the parent is validating.
    if (WndPtr p = Parent(); p && !p->lValidating) p->nLastKey = 0;
    lBtnDown = true;
    // The capture sends the release to this button even when it happens outside it.
    SetCapture(hWnd);
    Refresh(false);
    return 0;
}

Answer TBarBtn::LButtonUp(int nRow, int nCol, int nKeyFlags) {
    if (!lBtnDown) return 0;
    lBtnDown = false;
    if (GetCapture() == hWnd) ReleaseCapture();
    RECT r;
    GetClientRect(hWnd, &r);
    POINT pt{nCol, nRow};
    Refresh(false);
    // The action runs only when the button is released over itself; dragging off before releasing
    // cancels the click.
    if (PtInRect(&r, pt)) Click();
    return 0;
}

Answer TBarBtn::RButtonDown(int nRow, int nCol, int nKeyFlags) {
    if (bRClicked) return bRClicked(nRow, nCol, nKeyFlags, *this);
    // A right click on a button is a right click on its bar (or its floating window).
    auto bar = oBar.lock();
    if (!bar || !hWnd) return 0;
    POINT pt{nCol, nRow};
    // The point is turned into the coordinates of whichever window the bar's menu opens from, the
    // floating window or the bar itself.
    if (bar->nMode == barlayout::kFloat && bar->oFloat) {
        MapWindowPoints(hWnd, bar->oFloat->hWnd, &pt, 1);
        bar->FloatClick(pt.y, pt.x, bar->oFloat);
    } else {
        MapWindowPoints(hWnd, bar->hWnd, &pt, 1);
        bar->RButtonDown(pt.y, pt.x, nKeyFlags);
    }
    return 0;
}

Answer TBarBtn::Click() {
    // The flag is cleared by the Reset guard on every way out, an exception included. The self
    // pointer keeps the button alive while its action runs.
    if (lRunning) return 0;  // the task it started is still running
    auto self = shared_from_this();
    lRunning = true;
    struct Reset {
        bool& b;
        ~Reset() { b = false; }
    } reset{lRunning};
    auto menu = std::dynamic_pointer_cast<TMenu>(oPopup);
    if (menu) {
        // A popup opens just below the button, at row nHeight() and column 0, and only while the
        // bar still exists.
        if (auto bar = oBar.lock()) menu->Activate(nHeight(), 0, shared_from_this(), false);
    } else {
        TBtnBmp::Click();
    }
    // The action may have run a dialog or a menu the mouse left the button for.
    LeaveUnlessUnderMouse();
    return 0;
}

}  // namespace bruvano::gui
