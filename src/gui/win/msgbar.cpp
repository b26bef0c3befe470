// TMsgBar, TMsgItem and TTimer. Timers are kept by identifier so the window that receives
// WM_TIMER runs the action of the kit timer with that identifier.
#include "gui/win/msgbar.h"

#include <map>

#include "gui/text.h"
#include "gui/win/gdi.h"

namespace bruvano::gui {
namespace {
// Maps each live timer's identifier to its object, so a WM_TIMER identifier can be turned back
// into an action. Entries are raw pointers, added by TTimer::New and erased by the destructor; the
// map never owns a timer.
std::map<UINT_PTR, TTimer*>& Timers() {
    static std::map<UINT_PTR, TTimer*> m;
    return m;
}
// Identifiers are handed out from 0x4001 upward, one per timer. The counter only ever grows, so
// identifiers are not reused.
UINT_PTR g_nextTimer = 0x4000;
constexpr int kBarHeight = 24;

// Current local date as dd-mm-yyyy when fmt starts with 'd', otherwise the time as hh:mm:ss; only
// the first character of fmt is checked.
std::string Now(const char* fmt) {
    SYSTEMTIME t;
    GetLocalTime(&t);
    char buf[32];
    if (fmt[0] == 'd')
        wsprintfA(buf, "%02d-%02d-%04d", t.wDay, t.wMonth, t.wYear);
    else
        wsprintfA(buf, "%02d:%02d:%02d", t.wHour, t.wMinute, t.wSecond);
    return buf;
}
}  // namespace

// ---------------------------------------------------------------- timers

std::shared_ptr<TTimer> TTimer::New(int nInterval, std::function<void()> bAction, WndPtr oWnd) {
    // The timer is registered straight away but not started; Activate starts it. The window is
    // held by a weak pointer, so a timer never keeps its window alive.
    auto t = std::make_shared<TTimer>();
    t->nId = ++g_nextTimer;
    t->nInterval = nInterval;
    t->bAction = std::move(bAction);
    t->oWnd = oWnd;
    Timers()[t->nId] = t.get();
    return t;
}
void TTimer::Activate() {
    // Starts the system timer only while the window still exists and has a handle. lActive records
    // whether SetTimer succeeded, and stays unchanged when there is no window.
    if (auto w = oWnd.lock(); w && w->hWnd) lActive = SetTimer(w->hWnd, nId, static_cast<UINT>(nInterval), nullptr) != 0;
}
void TTimer::DeActivate() {
    // Kills the system timer only if it was started and the window still has a handle; lActive is
    // cleared either way.
    if (auto w = oWnd.lock(); w && w->hWnd && lActive) KillTimer(w->hWnd, nId);
    lActive = false;
}
// Called with WM_TIMER's wParam. It returns true whenever the identifier belongs to a kit timer,
// even one with no action.
bool TTimer::Run(UINT_PTR id) {
    auto it = Timers().find(id);
    if (it == Timers().end()) return false;
    if (it->second->bAction) it->second->bAction();
    return true;
}
TTimer::~TTimer() {
    DeActivate();
    Timers().erase(nId);
}

// ---------------------------------------------------------------- items

std::shared_ptr<TMsgItem> TMsgItem::New(const std::shared_ptr<TMsgBar>& bar, const std::string& cMsg, int nWidth,
                                        std::shared_ptr<TFont> oFont, std::optional<COLORREF> fore,
                                        std::optional<COLORREF> back, std::function<void()> bAction,
                                        std::optional<std::string> cToolTip) {
    auto i = std::make_shared<TMsgItem>();
    i->cMsg = cMsg;
    i->nWidth = nWidth;
    i->oFont = oFont;
    i->nClrFore = fore;
    i->nClrBack = back;
    i->bAction = std::move(bAction);
    i->cToolTip = std::move(cToolTip);
    // With no bar the item is only created; with a bar, AddItem links the item back to it and may
    // size it.
    if (bar) bar->AddItem(i);
    return i;
}

void TMsgItem::SetText(const std::string& c) {
    cMsg = c;
    // Repaints only the item's own rectangle, which the bar's Paint sets; rc is all zero until the
    // first paint.
    if (auto b = oMsgBar.lock(); b && b->hWnd) InvalidateRect(b->hWnd, &rc, FALSE);
}

// ---------------------------------------------------------------- bar

std::shared_ptr<TMsgBar> TMsgBar::New(WndPtr oWnd, const std::string& cPrompt, bool lCentered, bool lClock,
                                      bool lDate, bool lKbd, std::optional<COLORREF> fore,
                                      std::optional<COLORREF> back, std::shared_ptr<TFont> oFont, bool l2007) {
    auto b = std::make_shared<TMsgBar>();
    // The prompt serves as both the default text and the text shown at first.
    b->cMsgDef = b->cShown_ = cPrompt;
    b->lCentered = lCentered;
    b->l2007 = l2007;
    b->nStyle = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS;
    b->SetColor(fore.value_or(GetSysColor(COLOR_BTNTEXT)), back.value_or(l2007 ? RGB(207, 221, 239) : GetSysColor(COLOR_BTNFACE)));
    RECT r{};
    if (oWnd && oWnd->hWnd) GetClientRect(oWnd->hWnd, &r);
    // The bar sits along the bottom of the parent's client area, kBarHeight (24) pixels high: a
    // client area 400 high gives nTop 376 and nBottom 399. With no parent window the rectangle is
    // all zero.
    b->nTop = r.bottom - kBarHeight;
    b->nBottom = r.bottom - 1;
    b->nRight = std::max<LONG>(r.right - 1, 1);
    b->Register(CS_VREDRAW | CS_HREDRAW);
    b->Place(oWnd);
    if (oFont) b->SetFont(oFont);
    if (oWnd) oWnd->oMsgBar = b;
    // Each keyboard item toggles its key by sending a press and a release. It is shown greyed
    // while the key's toggle state (the low bit of GetKeyState) is off.
    auto kbd = [&](const char* name, int vk) {
        auto i = TMsgItem::New(b, name, 0, nullptr, {}, {}, [vk] {
            INPUT in[2] = {};
            in[0].type = in[1].type = INPUT_KEYBOARD;
            in[0].ki.wVk = in[1].ki.wVk = static_cast<WORD>(vk);
            in[1].ki.dwFlags = KEYEVENTF_KEYUP;
            SendInput(2, in, sizeof(INPUT));
        });
        i->bActive = [vk] { return (GetKeyState(vk) & 1) != 0; };
    };
    if (lKbd) {
        kbd("Num", VK_NUMLOCK);
        kbd("Caps", VK_CAPITAL);
        kbd("Ins", VK_INSERT);
    }
    if (lDate) TMsgItem::New(b, Now("d"), 0)->bMsg = [] { return Now("d"); };
    if (lClock) TMsgItem::New(b, Now("t"), 0)->bMsg = [] { return Now("t"); };
    // One timer per bar re-reads every item that has a bMsg once a second. It holds the bar weakly
    // and does nothing once the bar has no window.
    if (lKbd || lDate || lClock) {
        std::weak_ptr<TMsgBar> wb = b;
        b->oTimer = TTimer::New(1000, [wb] {
            auto bar = wb.lock();
            if (!bar || !bar->hWnd) return;
            for (auto& i : bar->aItem)
                if (i->bMsg) i->cMsg = i->bMsg();
            bar->Refresh(false);
        }, b);
        b->oTimer->Activate();
    }
    b->Adjust();
    return b;
}

void TMsgBar::AddItem(const std::shared_ptr<TMsgItem>& item) {
    item->oMsgBar = std::static_pointer_cast<TMsgBar>(shared_from_this());
    // A width of 0 or less is replaced by the text's width in the item's font plus 12 pixels of
    // margin: text 28 wide gives 40.
    if (item->nWidth <= 0) item->nWidth = GetWidth(item->cMsg, item->oFont) + 12;
    aItem.push_back(item);
    Refresh(false);
}

// With lDefault, the default text changes, and it is shown at once only while the bar is showing
// the default. Without it, a text is shown as a passing message, and nullopt goes back to the
// default.
void TMsgBar::SetMsg(const std::optional<std::string>& cText, bool lDefault) {
    if (lDefault) {
        cMsgDef = cText.value_or("");
        if (lDefaultShown_) cShown_ = cMsgDef;
    } else {
        lDefaultShown_ = !cText.has_value();
        cShown_ = cText.value_or(cMsgDef);
    }
    Refresh(false);
}

// Stretches the bar over the parent's full client width at its bottom: a 640 x 480 client area
// gives a bar at y 456, 640 wide and 24 high.
void TMsgBar::Adjust() {
    WndPtr p = Parent();
    if (!p || !p->hWnd || !hWnd) return;
    RECT r;
    GetClientRect(p->hWnd, &r);
    MoveWindow(hWnd, 0, r.bottom - kBarHeight, r.right, kBarHeight, TRUE);
    CoorsUpdate();
}

// Items are laid out from the right: x starts at the client width minus the sum of all item
// widths, then steps right through the items in the order added. Each item's rc is stored here for
// LButtonDown and SetText. The message gets the space left of the items, less 4 pixels on each
// side.
Answer TMsgBar::Paint() {
    RECT r;
    GetClientRect(hWnd, &r);
    DispBegin();
    FillRect(hDC, &r, oBrush->hBrush);
    SetBkMode(hDC, TRANSPARENT);
    HGDIOBJ old = oFont && oFont->hFont ? SelectObject(hDC, oFont->hFont) : nullptr;
    int x = r.right;
    // With width 500 and items 40 and 60 wide, the items go at 400..440 and 440..500, and the
    // message ends at 396.
    for (auto it = aItem.rbegin(); it != aItem.rend(); ++it) x -= (*it)->nWidth;
    int right = x;
    for (auto& i : aItem) {
        i->rc = RECT{x, r.top + 2, x + i->nWidth, r.bottom - 2};
        if (i->nClrBack) {
            HBRUSH br = CreateSolidBrush(*i->nClrBack);
            FillRect(hDC, &i->rc, br);
            DeleteObject(br);
        }
        DrawEdge(hDC, &i->rc, BDR_SUNKENOUTER, BF_RECT);
        // An item with no bActive is always drawn as active.
        bool active = !i->bActive || i->bActive();
        SetTextColor(hDC, active ? i->nClrFore.value_or(nClrText) : GetSysColor(COLOR_GRAYTEXT));
        std::wstring w = Widen(i->cMsg);
        // A folder too long for its item keeps its start and its last folder around an ellipsis.
        PaintText(hWnd, hDC, w, i->rc, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_PATH_ELLIPSIS);
        x += i->nWidth;
    }
    RECT mr{r.left + 4, r.top, right - 4, r.bottom};
    SetTextColor(hDC, nClrText);
    std::wstring m = Widen(cShown_);
    PaintText(hWnd, hDC, m, mr, (lCentered ? DT_CENTER : DT_LEFT) | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS);
    if (old) SelectObject(hDC, old);
    DispEnd();
    return 0;
}

// Only items with an action respond. The first whose rectangle holds the click runs, and the click
// goes no further.
Answer TMsgBar::LButtonDown(int nRow, int nCol, int nKeyFlags) {
    POINT pt{nCol, nRow};
    for (auto& i : aItem)
        if (i->bAction && PtInRect(&i->rc, pt)) {
            i->bAction();
            return 0;
        }
    return TControl::LButtonDown(nRow, nCol, nKeyFlags);
}

Answer TMsgBar::HandleEvent(UINT m, WPARAM w, LPARAM l) {
    // WM_TIMER for a kit timer is handled here. WM_PAINT goes to TWindow's handling instead of
    // TControl's.
    if (m == WM_TIMER && TTimer::Run(w)) return 0;
    if (m == WM_PAINT) return TWindow::HandleEvent(m, w, l);
    return TControl::HandleEvent(m, w, l);
}

void TMsgBar::Destroy() {
    // The timer is stopped first, while the window handle is still there for KillTimer.
    if (oTimer) oTimer->DeActivate();
    TControl::Destroy();
}

}  // namespace bruvano::gui
