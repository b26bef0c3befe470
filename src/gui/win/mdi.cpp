// The MDI frame, client and children. The frame answers WM_SIZE itself (its bars and the
// client are laid out by ReSize), so the default frame procedure never stretches the client
// over the bars. Closing the frame asks its bValid, then closes the program's other windows,
// the children and itself.
#include "gui/win/mdi.h"

#include <algorithm>
#include <utility>

#include "gui/layout.h"
#include "gui/text.h"
#include "gui/win/gdi.h"

namespace bruvano::gui {
namespace {
std::weak_ptr<TMdiFrame> g_main;
constexpr UINT kFirstChildId = 0xFF00;
}  // namespace

void SetMdiClientForLoop(HWND h);

void SetMainWindow(const std::shared_ptr<TMdiFrame>& w) {
    g_main = w;
    SetMainClientWidth([] {
        auto f = g_main.lock();
        RECT r{};
        if (f && f->hWnd) GetClientRect(f->hWnd, &r);
        return static_cast<int>(r.right);
    });
}
std::shared_ptr<TMdiFrame> MainWindow() { return g_main.lock(); }

// ---------------------------------------------------------------- frame

std::shared_ptr<TMdiFrame> TMdiFrame::New(const NewArgs& a) {
    auto f = std::make_shared<TMdiFrame>();
    TWindow::NewArgs w;
    w.nTop = a.nTop;
    w.nLeft = a.nLeft;
    w.nBottom = a.nBottom;
    w.nRight = a.nRight;
    w.lPixel = a.lPixel || a.nBottom == 32768;
    w.cTitle = a.cTitle;
    w.nStyle = a.nStyle ? a.nStyle : (WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN);
    w.oBrush = a.oBrush;
    w.oIcon = a.oIcon;
    w.nClrFore = a.nClrFore;
    w.nClrBack = a.nClrBack;
    f->Init(w);
    if (!f->hWnd) return f;
    auto c = std::make_shared<TMdiClient>();
    c->oWnd = f;
    c->nStyle = WS_CHILD | WS_CLIPCHILDREN | WS_VISIBLE | (a.lVScroll ? WS_VSCROLL : 0) | (a.lHScroll ? WS_HSCROLL : 0);
    CLIENTCREATESTRUCT ccs{a.hWindowMenu, kFirstChildId};
    RECT r{};
    GetClientRect(f->hWnd, &r);
    c->hWnd = CreateWindowExW(WS_EX_CLIENTEDGE, L"MDICLIENT", nullptr, c->nStyle, 0, 0, r.right, r.bottom, f->hWnd,
                              reinterpret_cast<HMENU>(static_cast<INT_PTR>(0xCAC)), AppInstance(), &ccs);
    if (!c->hWnd) {
        WNDCREATEERROR(*c, "MDICLIENT");
        return f;
    }
    c->nId = 0xCAC;
    c->Link(true);
    c->SetColor(GetSysColor(COLOR_WINDOWTEXT), GetSysColor(COLOR_APPWORKSPACE), TBrush::System(COLOR_APPWORKSPACE));
    f->oWndClient = c;
    f->oClient = c;
    SetMdiClientForLoop(c->hWnd);
    if (a.oMenu) f->SetMenu(a.oMenu);
    SETWNDDEFAULT(f);
    return f;
}

LRESULT TMdiFrame::DefProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    return DefFrameProcW(h, oWndClient ? oWndClient->hWnd : nullptr, m, w, l);
}

void TMdiFrame::Activate(const ActivateArgs& a) {
    // The background, clicks and painting of a frame belong to the area behind the children.
    ActivateArgs own = a;
    if (oWndClient) {
        if (a.bPainted) oWndClient->bPainted = a.bPainted;
        if (a.bLClicked) oWndClient->bLClicked = a.bLClicked;
        if (a.bRClicked) oWndClient->bRClicked = a.bRClicked;
        own.bPainted = nullptr;
        own.bLClicked = nullptr;
        own.bRClicked = nullptr;
    }
    TWindow::Activate(own);
}

namespace {
struct WindowWalk {
    HWND frame;
    std::vector<HWND> found;
};
BOOL CALLBACK BesideFrame(HWND h, LPARAM p) {
    auto& w = *reinterpret_cast<WindowWalk*>(p);
    if (h != w.frame && IsWindowVisible(h) && LinkedObject(h)) w.found.push_back(h);
    return TRUE;
}
// The program's other visible top-level windows, beside the frame (a preview, a dialog that
// is not modal).
std::vector<HWND> WindowsBeside(HWND frame) {
    WindowWalk walk{frame, {}};
    EnumThreadWindows(GetWindowThreadProcessId(frame, nullptr), BesideFrame, reinterpret_cast<LPARAM>(&walk));
    return walk.found;
}

// A window of the program that a modal window keeps disabled, the frame first; none: nullptr.
HWND HeldByModal(HWND frame) {
    if (!IsWindowEnabled(frame)) return frame;
    for (HWND h : WindowsBeside(frame))
        if (!IsWindowEnabled(h)) return h;
    return nullptr;
}
}  // namespace

bool TMdiFrame::End() {
    auto self = shared_from_this();
    // While a modal window of the program is up (over the frame or over a window beside it,
    // a preview's dialog) the frame stays, whoever asks (a close request, the close command a
    // task bar sends, the end of the session): that window's loop still runs over the tables
    // the children would close, and what is typed in it would be lost. It comes to the front
    // instead, unasked. So does the question of an earlier request: one at a time, though the
    // question's owner may be a window beside the frame, which leaves the frame enabled.
    auto refuse = [this] {
        if (HWND held = hWnd ? HeldByModal(hWnd) : nullptr)
            if (HWND popup = GetLastActivePopup(held); popup && popup != held) SetForegroundWindow(popup);
        return false;
    };
    if (lAsking_ || (hWnd && HeldByModal(hWnd))) return refuse();
    struct Asking {
        bool& on;
        explicit Asking(bool& f) : on(f) { on = true; }
        ~Asking() { on = false; }
    };
    bool ok;
    {
        Asking asking(lAsking_);
        ok = lValid();
    }
    if (!ok) return false;
    // Something opened modal while the question was up.
    if (hWnd && HeldByModal(hWnd)) return refuse();
    // The windows beside the frame close first, as their close box closes them: a preview
    // deletes its pages and ends the wait of the print that opened it, which still runs below
    // this handler and then lets its table go. One that stays keeps the frame.
    if (hWnd)
        for (HWND h : WindowsBeside(hWnd)) {
            SendMessageW(h, WM_CLOSE, 0, 0);
            if (IsWindow(h) && IsWindowVisible(h)) return false;
        }
    if (oWndClient && !oWndClient->CloseAll()) return false;
    if (hWnd) DestroyWindow(hWnd);
    return true;
}

Answer TMdiFrame::Close(WPARAM) {
    // A close request from outside (a task manager's "end task") asks as the close box does,
    // instead of the default processing that destroys the window at once.
    End();
    return 0;
}

Answer TMdiFrame::ReSize(int nSizeType, int nW, int nH) {
    TWindow::ReSize(nSizeType, nW, nH);
    return 0;
}

Answer TMdiFrame::Command(WPARAM w, LPARAM l) { return TWindow::Command(w, l); }

// ---------------------------------------------------------------- client

void TMdiClient::Tile(bool lVertical) {
    if (hWnd) SendMsg(WM_MDITILE, lVertical ? MDITILE_VERTICAL : MDITILE_HORIZONTAL);
}
void TMdiClient::Cascade() {
    if (hWnd) SendMsg(WM_MDICASCADE);
}
void TMdiClient::ArrangeIcons() {
    if (hWnd) SendMsg(WM_MDIICONARRANGE);
}
void TMdiClient::IconizeAll() {
    auto all = aWnd;
    for (auto& c : all) c->Minimize();
}
void TMdiClient::NextWindow() {
    if (hWnd) SendMsg(WM_MDINEXT, 0, TRUE);
}
bool TMdiClient::CloseAll() {
    while (!aWnd.empty()) {
        auto last = aWnd.back();
        if (!last->CloseNow()) return false;
        aWnd.erase(std::remove(aWnd.begin(), aWnd.end(), last), aWnd.end());
    }
    return true;
}
std::shared_ptr<TMdiChild> TMdiClient::GetActive() {
    HWND a = hWnd ? reinterpret_cast<HWND>(SendMsg(WM_MDIGETACTIVE)) : nullptr;
    for (auto& c : aWnd)
        if (c->hWnd == a) return c;
    return nullptr;
}

// ---------------------------------------------------------------- child

std::shared_ptr<TMdiChild> TMdiChild::New(const NewArgs& a) {
    auto c = std::make_shared<TMdiChild>();
    std::shared_ptr<TMdiFrame> frame = a.oWnd;
    if (!frame) frame = std::dynamic_pointer_cast<TMdiFrame>(WNDMAIN());
    if (!frame) frame = MainWindow();
    TWindow::NewArgs w;
    w.nTop = a.nTop;
    w.nLeft = a.nLeft;
    w.nBottom = a.nBottom;
    w.nRight = a.nRight;
    w.lPixel = a.lPixel || a.nBottom == 32768;
    w.cTitle = a.cTitle;
    w.nStyle = a.nStyle;
    w.oWnd = frame;
    w.oIcon = a.oIcon;
    w.nClrFore = a.nClrFore;
    w.nClrBack = a.nClrBack;
    w.oBrush = a.oBrush;
    w.lSysMenu = a.lSysMenu;
    w.lCaption = a.lCaption;
    w.lMin = a.lMin;
    w.lMax = a.lMax;
    c->Init(w);
    if (frame && frame->oWndClient && c->hWnd) frame->oWndClient->aWnd.push_back(c);
    if (a.oMenu) c->oMenu = a.oMenu;
    if (c->oIcon && c->hWnd) c->SetIcon(c->oIcon);
    return c;
}

std::shared_ptr<TMdiClient> TMdiChild::Client() const {
    auto f = std::dynamic_pointer_cast<TMdiFrame>(Parent());
    return f ? f->oWndClient : nullptr;
}

bool TMdiChild::Create(const std::string&) {
    auto client = Client();
    if (!client || !client->hWnd) {
        WNDCREATEERROR(*this, ClassName());
        return false;
    }
    int x = nLeft, y = nTop, w = nRight - nLeft + 1, h = nBottom - nTop + 1;
    if (nBottom == 32768) x = y = w = h = CW_USEDEFAULT;
    DWORD style = nStyle | WS_CHILD | WS_CLIPCHILDREN;
    HWND made = CreateWindowExW(WS_EX_MDICHILD | nExStyle, Widen(ClassName()).c_str(), Widen(cCaption).c_str(), style,
                                x, y, w, h, client->hWnd, nullptr, AppInstance(), this);
    if (!made) {
        hWnd = nullptr;
        WNDCREATEERROR(*this, ClassName());
        return false;
    }
    return true;
}

LRESULT TMdiChild::DefProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    const LRESULT r = DefMDIChildProcW(h, m, w, l);
    // The frame's window menu lists the children by the titles they had when it was last
    // made: the lists count their rows into their title after they are open.
    if (m == WM_SETTEXT)
        if (HWND client = GetParent(h)) {
            SendMessageW(client, WM_MDIREFRESHMENU, 0, 0);
            DrawMenuBar(GetParent(client));
        }
    return r;
}

void TMdiChild::Activate(const ActivateArgs& a) {
    TWindow::Activate(a);
    lVisible = hWnd != nullptr;  // a child lives on in the running loop
}

Answer TMdiChild::GotFocus(HWND hLose) {
    TWindow::GotFocus(hLose);
    return std::nullopt;  // the MDI default keeps the child activation right
}

Answer TMdiChild::KeyDown(int nKey, LPARAM nFlags) {
    if (GetKeyState(VK_CONTROL) & 0x8000) {
        if (nKey == VK_F4) return End(), Answer(0);
        if (nKey == VK_F6) {
            if (auto c = Client()) c->NextWindow();
            return 0;
        }
    }
    return TWindow::KeyDown(nKey, nFlags);
}

bool TMdiChild::End() {
    const bool ok = lValid();
    if (ok && hWnd) {
        lAsked_ = true;
        PostMsg(WM_CLOSE);
    }
    return ok;
}

Answer TMdiChild::Close(WPARAM) {
    if (std::exchange(lAsked_, false)) return std::nullopt;
    return lValid() ? std::nullopt : Answer(0);
}

bool TMdiChild::CloseNow() {
    auto self = shared_from_this();
    if (!lValid()) return false;
    auto client = Client();
    if (hWnd && client && client->hWnd) SendMessageW(client->hWnd, WM_MDIDESTROY, reinterpret_cast<WPARAM>(hWnd), 0);
    return true;
}

void TMdiChild::Destroy() {
    if (!hWnd) return;
    auto self = shared_from_this();
    if (auto c = Client()) c->aWnd.erase(std::remove(c->aWnd.begin(), c->aWnd.end(), self), c->aWnd.end());
    TWindow::Destroy();
}

}  // namespace bruvano::gui
