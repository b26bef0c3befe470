// The window list, the framework's procedure, the dispatcher and the life of a window.
// The list is program-wide and unlocked: one thread runs every window. A slot is the key
// the native window carries (window property), so a message finds its object in O(1); the
// list is searched linearly only by handle (OWNDFROMHWND, UnLink).
#include "gui/win/window.h"

#include <commctrl.h>
#include <windowsx.h>
#include <dde.h>

#include <algorithm>
#include <map>
#include <set>

#include "gui/error.h"
#include "gui/runonce.h"
#include "gui/text.h"
#include "gui/win/control.h"
#include "gui/win/dialog.h"
#include "gui/win/gdi.h"
#include "gui/win/msgbar.h"

namespace bruvano::gui {
namespace {
// Name of the window property through which each native window carries its slot number.
const wchar_t kSlotProp[] = L"BruvanoSlot";

// Slots are 1-based, so 0 means no slot, which is what SlotOf reads when the property is absent. A
// freed slot stays as a null entry and Link reuses it.
std::vector<WndPtr> g_windows;  // slot n is g_windows[n - 1]
// Held weakly, so being the default does not keep a window alive.
std::weak_ptr<TWindow> g_default;
// The application window: its destruction posts WM_QUIT.
HWND g_app = nullptr;
bool g_loopRunning = false;
bool g_balloon = false;
std::map<int, HotKeyFn> g_keys;
// Dialogs whose keyboard messages go through IsDialogMessageW in DispatchOne; at most kMaxNonModal
// entries.
std::vector<HWND> g_nonModal;
HWND g_accelWnd = nullptr;
HACCEL g_accel = nullptr;
std::set<std::wstring> g_ownClasses;
HWND g_mdiClient = nullptr;
constexpr size_t kMaxNonModal = 1500;

// Slot 0 (no property) or any number beyond the list gives null.
WndPtr AtSlot(int slot) {
    if (slot < 1 || slot > static_cast<int>(g_windows.size())) return nullptr;
    return g_windows[slot - 1];
}

// A window without the property reads as slot 0.
int SlotOf(HWND h) { return static_cast<int>(reinterpret_cast<INT_PTR>(GetPropW(h, kSlotProp))); }

// Binds an object of one of our own classes while its native window is being created.
void BindOnCreate(HWND h, LPARAM l) {
    // A window that already has a slot is not bound again.
    if (SlotOf(h)) return;
    auto* cs = reinterpret_cast<CREATESTRUCTW*>(l);
    void* p = cs->lpCreateParams;
    // For an MDI child the creation parameter points to an MDICREATESTRUCTW, and the object
    // pointer is in its lParam.
    if (p && (cs->dwExStyle & WS_EX_MDICHILD)) p = reinterpret_cast<void*>(reinterpret_cast<MDICREATESTRUCTW*>(p)->lParam);
    if (!p) return;
    // Create passes `this` as the creation parameter, so a non-null parameter on one of our
    // classes is taken as the TWindow. Link(false) does no subclassing because the class already
    // uses FrameworkProc.
    auto* w = static_cast<TWindow*>(p);
    w->hWnd = h;
    w->Link(false);
}
}  // namespace

// Also checks that the object at the slot still owns this handle, so a stale or reused slot gives
// null rather than another window.
WndPtr LinkedObject(HWND h) {
    WndPtr w = AtSlot(SlotOf(h));
    return w && w->hWnd == h ? w : nullptr;
}

HINSTANCE AppInstance() { return GetModuleHandleW(nullptr); }

std::string NativeClassName(HWND h) {
    wchar_t buf[256] = {};
    // Names longer than 255 characters are truncated. The name is upper-cased so that comparisons
    // such as "BUTTON" or "#32770" do not depend on case.
    GetClassNameW(h, buf, 256);
    return Upper(Narrow(buf));
}

LRESULT CALLBACK FrameworkProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    // Binding at WM_NCCREATE lets the creation messages that follow reach the object; earlier
    // messages, and those for unbound windows, go to DefWindowProcW.
    if (m == WM_NCCREATE) BindOnCreate(h, l);
    WndPtr obj = AtSlot(SlotOf(h));  // keeps the object alive through the handler
    if (!obj || obj->hWnd != h) return DefWindowProcW(h, m, w, l);
    // Read before the handler because WM_DESTROY runs Destroy, whose UnLink clears nOldProc; the
    // saved value still lets the native procedure see that message.
    WNDPROC old = obj->nOldProc;
    // No exception may cross the system's frames: it goes to the run-time error handler here.
    Answer a = RunGuarded([&] { return obj->HandleEvent(m, w, l); }, Answer{});
    // An answer from the handler is final; otherwise the message goes to the subclassed native
    // procedure if there is one, else to DefProc.
    if (a) return *a;
    if (old) return CallWindowProcW(old, h, m, w, l);
    return obj->DefProc(h, m, w, l);
}

// ---------------------------------------------------------------- module functions

int NWINDOWS() { return static_cast<int>(g_windows.size()); }
const std::vector<WndPtr>& GETALLWIN() { return g_windows; }

// Linear search; a null handle, or one no window owns, gives null.
WndPtr OWNDFROMHWND(HWND h) {
    if (!h) return nullptr;
    for (auto& w : g_windows)
        if (w && w->hWnd == h) return w;
    return nullptr;
}

WndPtr WNDMAIN() { return g_app ? OWNDFROMHWND(g_app) : nullptr; }
void SETWNDDEFAULT(const WndPtr& w) { g_default = w; }
WndPtr GETWNDDEFAULT() { return g_default.lock(); }
// Only the first call has effect; ResetWndApp or the window's Destroy clears it.
void SETWNDAPP(HWND h) {
    if (!g_app) g_app = h;
}
HWND GETWNDAPP() { return g_app; }
void ResetWndApp() { g_app = nullptr; }

// Returns the previous setting; an empty argument only queries it.
bool SETBALLOON(std::optional<bool> l) {
    bool old = g_balloon;
    if (l) g_balloon = *l;
    return old;
}

void WNDCREATEERROR(TWindow& w, const std::string& className) {
    // Read first, before any other call can overwrite the thread's last error.
    DWORD err = GetLastError();
    wchar_t* buf = nullptr;
    FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                   err, 0, reinterpret_cast<wchar_t*>(&buf), 0, nullptr);
    std::string sys = buf ? Narrow(buf) : std::string();
    if (buf) LocalFree(buf);
    ErrorObject e = GuiError(kCannotCreateWindow, "\r\nClass: " + className + "\r\nCaption: " + w.cCaption +
                                                      "\r\nSystem Error: " + sys);
    e.osCode = static_cast<int>(err);
    RaiseError(e);
}

void SETKEY(int nKey, HotKeyFn action) {
    // An empty action removes the key instead of storing it.
    if (action)
        g_keys[nKey] = std::move(action);
    else
        g_keys.erase(nKey);
}
HotKeyFn GETKEY(int nKey) {
    auto it = g_keys.find(nKey);
    return it == g_keys.end() ? HotKeyFn{} : it->second;
}
void ClearKeys() { g_keys.clear(); }

Answer RunHotKey(int nKey, LPARAM nFlags, const std::string& proc, TWindow* wnd) {
    HotKeyFn hot = GETKEY(nKey);
    // Bit 30 of the key flags marks a key that was already down, so auto-repeats return 0 without
    // running the action. No action also gives 0.
    if (!hot || (nFlags & (LPARAM(1) << 30))) return 0;
    Answer a = 0;
    // The window may go while the task runs; keep it until the action returns.
    WndPtr keep = wnd ? wnd->weak_from_this().lock() : nullptr;
    // The action runs through RunOnce under the task for this key, with `keep` holding the window
    // until it returns.
    RunOnce(HotKeyTask(nKey), [&] { a = hot(proc, 0, wnd); });
    // An action that gives no answer is reported as 0.
    return a ? a : Answer(0);
}

bool AddNonModal(HWND h) {
    // Refuses once 1500 dialogs are listed; duplicates are not checked.
    if (g_nonModal.size() >= kMaxNonModal) return false;
    g_nonModal.push_back(h);
    return true;
}
bool NonModalHasRoom() { return g_nonModal.size() < kMaxNonModal; }
// Removes every occurrence of the handle.
void RemoveNonModal(HWND h) { g_nonModal.erase(std::remove(g_nonModal.begin(), g_nonModal.end(), h), g_nonModal.end()); }
void SetActiveAccel(HWND h, HACCEL a) {
    g_accelWnd = h;
    g_accel = a;
}

namespace {
void DispatchOne(MSG& m) {
    // Order matters: first MDI system keys, then each non-modal dialog's keyboard handling, then
    // the active accelerator table. Only a message none of them takes is translated and
    // dispatched.
    if (g_mdiClient && IsWindow(g_mdiClient) && TranslateMDISysAccel(g_mdiClient, &m)) return;
    for (HWND d : g_nonModal)
        if (IsWindow(d) && IsDialogMessageW(d, &m)) return;
    if (g_accel && g_accelWnd && TranslateAcceleratorW(g_accelWnd, g_accel, &m)) return;
    TranslateMessage(&m);
    DispatchMessageW(&m);
}
}  // namespace

void SetMdiClientForLoop(HWND h) { g_mdiClient = h; }

int RunMessageLoop() {
    // The previous running flag is restored on exit, so a nested loop does not clear the outer
    // one's flag.
    bool was = g_loopRunning;
    g_loopRunning = true;
    MSG m;
    int code = 0;
    for (;;) {
        BOOL r = GetMessageW(&m, nullptr, 0, 0);
        // WM_QUIT gives its wParam as the exit code; a GetMessageW error (-1) ends the loop with
        // 0.
        if (r == 0) {
            code = static_cast<int>(m.wParam);
            break;
        }
        if (r < 0) break;
        DispatchOne(m);
    }
    g_loopRunning = was;
    return code;
}

bool IsLoopRunning() { return g_loopRunning; }

bool SysRefresh() {
    MSG m;
    // Pumps waiting messages without blocking. On WM_QUIT it posts the quit again so the enclosing
    // loop also ends, and returns false.
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
        if (m.message == WM_QUIT) {
            PostQuitMessage(static_cast<int>(m.wParam));
            return false;
        }
        DispatchOne(m);
    }
    return true;
}

// Returns the ancestors of h, with h itself excluded, nearest first. The walk stops before any
// class whose name contains BROWSE, and after the first top-level dialog, MDI child or TWINDOW.
std::vector<HWND> SCANPARENTS(HWND h) {
    // Only child windows have parents here: GetParent of a top-level window is its owner,
    // and a dialog owned by a form is another form.
    auto up = [](HWND w) { return (GetWindowLongPtrW(w, GWL_STYLE) & WS_CHILD) ? GetParent(w) : nullptr; };
    std::vector<HWND> out;
    HWND p = h ? up(h) : nullptr;
    while (p) {
        std::string cls = NativeClassName(p);
        if (cls.find("BROWSE") != std::string::npos) break;
        out.push_back(p);
        LONG_PTR style = GetWindowLongPtrW(p, GWL_STYLE);
        if ((cls == "#32770" && !(style & WS_CHILD)) || cls == "TMDICHILD" || cls == "TWINDOW") break;
        p = up(p);
    }
    return out;
}

// True when the two chains share any ancestor; a window with an empty chain never matches.
bool WNDPARENTS(HWND a, HWND b) {
    auto pa = SCANPARENTS(a), pb = SCANPARENTS(b);
    for (HWND x : pa)
        if (std::find(pb.begin(), pb.end(), x) != pb.end()) return true;
    return false;
}

COLORREF GETSYSCOLOR(int nIndex) { return GetSysColor(nIndex); }

// ---------------------------------------------------------------- construction and life

TWindow::TWindow() = default;
TWindow::~TWindow() = default;

std::shared_ptr<TWindow> TWindow::New(const NewArgs& a) {
    auto w = std::make_shared<TWindow>();
    w->Init(a);
    return w;
}

void TWindow::Init(const NewArgs& a) {
    DWORD style = a.nStyle;
    // A zero nStyle means the style is built from the flags; any other value is used as given.
    if (style == 0) {
        style = WS_CLIPCHILDREN;
        if (a.cBorder == "NONE") style |= WS_POPUP;
        if (a.cBorder == "SINGLE") style |= WS_THICKFRAME;
        if (a.lCaption) {
            style |= WS_CAPTION;
            if (a.lSysMenu) style |= WS_SYSMENU;
            if (a.lMin) style |= WS_MINIMIZEBOX;
            if (a.lMax) style |= WS_MAXIMIZEBOX;
        }
        if (a.lVScroll) style |= WS_VSCROLL;
        if (a.lHScroll) style |= WS_HSCROLL;
    }
    if (a.lPixel) {
        nTop = static_cast<int>(a.nTop);
        nLeft = static_cast<int>(a.nLeft);
        nBottom = static_cast<int>(a.nBottom);
        nRight = static_cast<int>(a.nRight);
    } else {
        // Non-pixel coordinates are text cells of 16 by 8 pixels: row 2, column 10 gives nTop 32,
        // nLeft 80.
        nTop = static_cast<int>(a.nTop * 16);
        nLeft = static_cast<int>(a.nLeft * 8);
        nBottom = static_cast<int>(a.nBottom * 16);
        nRight = static_cast<int>(a.nRight * 8);
    }
    nStyle = style;
    cCaption = a.cTitle;
    oCursor = a.oCursor;
    oMenu = a.oMenu;
    oWnd = a.oWnd;
    oIcon = a.oIcon;
    lVisible = true;
    aControls.clear();
    nLastKey = 0;
    lValidating = false;
    oBrush = a.oBrush;
    // The class must exist before Create. Colours, menu and font are applied after the native
    // window exists.
    Register(CS_VREDRAW | CS_HREDRAW);
    Create();
    SetColor(a.nClrFore.value_or(GetSysColor(COLOR_WINDOWTEXT)), a.nClrBack.value_or(GetSysColor(COLOR_WINDOW)),
             a.oBrush);
    if (oMenu) SetMenu(oMenu);
    GetFont();
    // Each newly made window becomes the default window.
    SETWNDDEFAULT(shared_from_this());
}

void TWindow::Register(UINT classStyle) {
    std::wstring name = Widen(ClassName());
    // A known name skips the system call. A class already registered is recorded and left alone,
    // so its procedure, brush and icon stay as they were.
    if (g_ownClasses.count(name)) return;
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    if (GetClassInfoExW(AppInstance(), name.c_str(), &wc)) {
        g_ownClasses.insert(name);
        return;
    }
    wc = WNDCLASSEXW{};
    wc.cbSize = sizeof wc;
    // CS_DBLCLKS is what makes WM_LBUTTONDBLCLK arrive for LDblClick.
    wc.style = classStyle | CS_GLOBALCLASS | CS_DBLCLKS;
    wc.lpfnWndProc = FrameworkProc;
    wc.hInstance = AppInstance();
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    // The class background comes from the brush of whichever window registers the class first.
    wc.hbrBackground = oBrush ? oBrush->hBrush : GetSysColorBrush(COLOR_WINDOW);
    wc.hIcon = oIcon ? oIcon->hIcon : nullptr;
    wc.lpszClassName = name.c_str();
    // A failed registration is not recorded, so the next Register tries again.
    if (RegisterClassExW(&wc)) g_ownClasses.insert(name);
}

bool TWindow::Create(const std::string& className) {
    std::string cls = className.empty() ? ClassName() : className;
    DWORD style = nStyle ? nStyle : WS_OVERLAPPEDWINDOW;
    WndPtr parent = Parent();
    HWND hParent = parent ? parent->hWnd : nullptr;
    // With a parent, a non-popup window becomes a child, and a child's nId goes in the menu
    // parameter.
    if (hParent && !(style & WS_POPUP)) style |= WS_CHILD;
    int x = nLeft, y = nTop, w = nRight - nLeft + 1, h = nBottom - nTop + 1;
    // nBottom 32768 lets the system choose position and size.
    if (nBottom == 32768) x = y = w = h = CW_USEDEFAULT;
    HWND made = CreateWindowExW(nExStyle, Widen(cls).c_str(), Widen(cCaption).c_str(), style, x, y, w, h, hParent,
                                (style & WS_CHILD) ? reinterpret_cast<HMENU>(static_cast<INT_PTR>(nId)) : nullptr,
                                AppInstance(), this);
    if (!made) {
        hWnd = nullptr;
        WNDCREATEERROR(*this, cls);
        return false;
    }
    // For our own classes FrameworkProc already set hWnd during WM_NCCREATE. A native class never
    // passes through it, so it is linked here with subclassing.
    if (!hWnd) {  // a native class: not bound during creation
        hWnd = made;
        Link(true);
    }
    return true;
}

void TWindow::Link(bool subclass) {
    if (!hWnd) return;
    // Takes the first null slot or appends, then stores slot i + 1 as the property. For example,
    // with three windows and the second freed, the next window gets slot 2.
    size_t i = 0;
    while (i < g_windows.size() && g_windows[i]) ++i;
    if (i == g_windows.size())
        g_windows.push_back(shared_from_this());
    else
        g_windows[i] = shared_from_this();
    SetPropW(hWnd, kSlotProp, reinterpret_cast<HANDLE>(static_cast<INT_PTR>(i + 1)));
    if (subclass) {
        auto cur = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(hWnd, GWLP_WNDPROC));
        // Subclasses only once, keeping the native procedure for FrameworkProc to chain to.
        if (cur != FrameworkProc) {
            nOldProc = cur;
            SetWindowLongPtrW(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(FrameworkProc));
        }
    }
}

void TWindow::UnLink() {
    // Restores the native procedure, removes the property and frees the slot. The entry stays as
    // null, so other windows keep their slot numbers.
    for (auto& w : g_windows) {
        if (w.get() == this) {
            if (nOldProc && hWnd) SetWindowLongPtrW(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(nOldProc));
            nOldProc = nullptr;
            if (hWnd) RemovePropW(hWnd, kSlotProp);
            w.reset();  // last: may drop the list's reference
            return;
        }
    }
}

void TWindow::Activate(const ActivateArgs& a) {
    // Holds the object alive for the whole call, including the message loop below.
    auto self = shared_from_this();
    nResult.reset();
    lValidating = false;
    // Only the handlers given replace the current ones; empty ones leave them as they are.
    if (a.bValid) bValid = a.bValid;
    if (a.bPainted) bPainted = a.bPainted;
    if (a.bLClicked) bLClicked = a.bLClicked;
    if (a.bRClicked) bRClicked = a.bRClicked;
    AEvalWhen();
    int show = SW_SHOWNORMAL;
    if (a.cShow == "HIDDEN") show = SW_HIDE;
    if (a.cShow == "ICONIZED") show = SW_SHOWMINIMIZED;
    if (a.cShow == "MAXIMIZED") show = SW_SHOWMAXIMIZED;
    if (hWnd) {
        ShowWindow(hWnd, show);
        UpdateWindow(hWnd);
    }
    lVisible = true;
    // Before any loop runs, the first window activated becomes the application window.
    if (!g_loopRunning && hWnd) SETWNDAPP(hWnd);
    if (bInit) bInit(*this);
    RECT rc{};
    if (hWnd) GetClientRect(hWnd, &rc);
    // Sends an initial ReSize of type 0 with the client size; without a native window the size is
    // 0 by 0.
    ReSize(0, rc.right, rc.bottom);
    // A top-level window with no loop running starts the loop, so Activate returns only after
    // WM_QUIT. Child windows and nested activations return at once.
    if (!Parent() && !g_loopRunning) RunMessageLoop();
    lVisible = false;
}

bool TWindow::End() {
    // The close is posted, not done at once. If validation refuses, nothing is posted and false is
    // returned.
    bool ok = lValid();
    if (ok && hWnd) PostMsg(WM_CLOSE);
    return ok;
}

// Reached from WM_DESTROY. `self` keeps the object alive because UnLink may drop the list's last
// reference. The early return makes a second call do nothing.
void TWindow::Destroy() {
    if (!hWnd) return;
    auto self = shared_from_this();
    DestroyToolTip();
    if (oFont) {
        oFont->End();
        oFont.reset();
    }
    oBrush.reset();
    oIcon.reset();
    // Detaches the native menu only if it is still this window's menu.
    if (oMenu && oMenu->Handle() && GetMenu(hWnd) == oMenu->Handle()) ::SetMenu(hWnd, nullptr);
    oMenu.reset();
    HWND h = hWnd;
    UnLink();
    // Destroying the application window ends the message loop.
    if (h == g_app) {
        g_app = nullptr;
        PostQuitMessage(0);
    }
    RemoveNonModal(h);
    if (GETWNDDEFAULT().get() == this) g_default.reset();
    if (g_accelWnd == h) SetActiveAccel(nullptr, nullptr);
    hWnd = nullptr;
}

void TWindow::AddControl(const WndPtr& c) {
    aControls.push_back(c);
    lValidating = false;
}

LRESULT TWindow::DefProc(HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProcW(h, m, w, l); }

// ---------------------------------------------------------------- the dispatcher

Answer TWindow::HandleEvent(UINT m, WPARAM w, LPARAM l) {
    // row is y and col is x. They are computed for every message but used by the mouse and move
    // cases.
    int row = GET_Y_LPARAM(l), col = GET_X_LPARAM(l);
    switch (m) {
        // Cleans up the object, then lets the default processing run.
        case WM_DESTROY: Destroy(); return std::nullopt;
        case WM_MOVE: return Moved(row, col);
        case WM_SIZE: return ReSize(static_cast<int>(w), LOWORD(l), HIWORD(l));
        case WM_SETFOCUS: return GotFocus(reinterpret_cast<HWND>(w));
        case WM_KILLFOCUS: return KillFocus(reinterpret_cast<HWND>(w));
        case WM_PAINT: {
            BeginPaint();
            Paint();
            return EndPaint();
        }
        case WM_CLOSE: return Close(w);
        case WM_QUERYENDSESSION: return QueryEndSession();
        case WM_ERASEBKGND: return EraseBkGnd(reinterpret_cast<HDC>(w));
        case WM_GETMINMAXINFO: return GetMinMaxInfo(l);
        case WM_DRAWITEM:
        // FM_DRAW is handled like WM_DRAWITEM.
        case FM_DRAW: return DrawItem(w, l);
        case WM_MEASUREITEM: return MeasureItem(w, l);
        case WM_QUERYDRAGICON: return QueryDragIcon();
        case WM_NOTIFY: return Notify(w, l);
        case WM_HELP: return Help(w, l);
        case WM_NCACTIVATE: return NcActivate(w != 0);
        case WM_GETDLGCODE: return GetDlgCode(w, l);
        case WM_NCMOUSEMOVE: return NcMouseMove(w, row, col);
        case WM_KEYDOWN: return KeyDown(static_cast<int>(w), l);
        case WM_CHAR: return KeyChar(static_cast<int>(w), l);
        case WM_COMMAND: return Command(w, l);
        case WM_SYSCOMMAND: return SysCommand(w, l);
        case WM_TIMER: return Timer(w, l);
        case WM_HSCROLL: return HScroll(w, l);
        case WM_VSCROLL: return VScroll(w, l);
        case WM_INITMENUPOPUP: return InitMenuPopup(reinterpret_cast<HMENU>(w), LOWORD(l), HIWORD(l) != 0);
        case WM_MENUSELECT: return MenuSelect(LOWORD(w), HIWORD(w), reinterpret_cast<HMENU>(l));
        case WM_MENUCHAR: return MenuChar(LOWORD(w), HIWORD(w), reinterpret_cast<HMENU>(l));
        case WM_CTLCOLOREDIT:
        case WM_CTLCOLORLISTBOX:
        case WM_CTLCOLORSTATIC: return CtlColor(reinterpret_cast<HWND>(l), reinterpret_cast<HDC>(w));
        case WM_MOUSEMOVE: return MouseMove(row, col, static_cast<int>(w));
        case WM_LBUTTONDOWN: return LButtonDown(row, col, static_cast<int>(w));
        case WM_LBUTTONUP: return LButtonUp(row, col, static_cast<int>(w));
        case WM_LBUTTONDBLCLK: return LDblClick(row, col, static_cast<int>(w));
        case WM_RBUTTONDOWN: return RButtonDown(row, col, static_cast<int>(w));
        case WM_RBUTTONUP: return RButtonUp(row, col, static_cast<int>(w));
        case WM_MBUTTONDOWN: return MButtonDown(row, col, static_cast<int>(w));
        case WM_MBUTTONUP: return MButtonUp(row, col, static_cast<int>(w));
        case WM_MOUSEWHEEL:
            // Keys, signed wheel delta, then screen x and y.
            return MouseWheel(LOWORD(w), static_cast<short>(HIWORD(w)), static_cast<short>(LOWORD(l)),
                              static_cast<short>(HIWORD(l)));
        case FM_HELPF1: return HelpF1();
        case WM_DROPFILES: return DropFiles(reinterpret_cast<HDROP>(w));
        case WM_QUERYNEWPALETTE: return QueryNewPalette();
        case WM_PALETTECHANGED: return PaletteChanged(reinterpret_cast<HWND>(w));
        case WM_DDE_INITIATE:
            return DdeInitiate(reinterpret_cast<HWND>(w), static_cast<ATOM>(LOWORD(l)), static_cast<ATOM>(HIWORD(l)));
        case WM_DDE_TERMINATE: return DdeTerminate(reinterpret_cast<HWND>(w));
        case WM_DDE_ACK: return DdeAck(w, l);
        case WM_DDE_EXECUTE: return DdeExecute(reinterpret_cast<HWND>(w), l);
        case WM_COMMNOTIFY: return CommNotify(w, l);
        case FM_DROPOVER: return DropOver(LOWORD(l), HIWORD(l), l);
        case FM_ASYNCSELECT: return AsyncSelect(w, l);
        case FM_TASKBAR: return TaskBar(w, l);
        // An unhandled message gives no answer, so FrameworkProc passes it on.
        default: return std::nullopt;
    }
}

// ---------------------------------------------------------------- simple event operations

Answer TWindow::Moved(int nRow, int nCol) {
    if (bMoved) bMoved(nRow, nCol);
    if (OnMove) OnMove(*this);
    return std::nullopt;
}
Answer TWindow::LButtonDown(int r, int c, int f) { return bLClicked ? bLClicked(r, c, f, *this) : std::nullopt; }
Answer TWindow::LButtonUp(int r, int c, int f) {
    // A bound OnClick takes precedence over bLButtonUp.
    if (OnClick) return OnClick(r, c, f);
    return bLButtonUp ? bLButtonUp(r, c, f, *this) : std::nullopt;
}
Answer TWindow::LDblClick(int r, int c, int f) { return bLDblClick ? bLDblClick(r, c, f, *this) : std::nullopt; }
Answer TWindow::RButtonDown(int r, int c, int f) {
    if (bRClicked) bRClicked(r, c, f, *this);
    return std::nullopt;
}
Answer TWindow::RButtonUp(int r, int c, int f) {
    if (bRButtonUp) bRButtonUp(r, c, f, *this);
    return std::nullopt;
}
Answer TWindow::MButtonDown(int r, int c, int f) {
    if (bMButtonDown) bMButtonDown(r, c, f, *this);
    return std::nullopt;
}
Answer TWindow::MButtonUp(int r, int c, int f) {
    if (bMButtonUp) bMButtonUp(r, c, f, *this);
    return std::nullopt;
}
Answer TWindow::MouseMove(int r, int c, int f) {
    // Sets the cursor on each move, falling back to the arrow. The answer is 0 unless bMMoved
    // gives one.
    SetCursor(oCursor ? oCursor : LoadCursor(nullptr, IDC_ARROW));
    if (cMsg) SetMsg(cMsg);
    CheckToolTip();
    if (OnMouseMove) OnMouseMove(*this, r, c, f);
    return bMMoved ? bMMoved(r, c, f) : Answer(0);
}
Answer TWindow::MouseWheel(int k, int d, int x, int y) {
    if (bMouseWheel) bMouseWheel(k, d, x, y);
    return std::nullopt;
}
Answer TWindow::Close(WPARAM) { return std::nullopt; }
Answer TWindow::NcActivate(bool active) {
    // Runs only when activation is lost and the focus is not on this window, passing the window
    // that now has the focus.
    if (!active && bLostFocus && GetFocus() != hWnd) bLostFocus(*this, GetFocus());
    return std::nullopt;
}
Answer TWindow::NcMouseMove(WPARAM, int, int) {
    DestroyToolTip();
    return std::nullopt;
}
// Lets the session end only if End's validation passes; End then also posts WM_CLOSE.
Answer TWindow::QueryEndSession() { return End() ? 1 : 0; }
// Answers 0 when TTimer::Run takes the id, otherwise leaves the message to default processing.
Answer TWindow::Timer(WPARAM nId, LPARAM) { return TTimer::Run(nId) ? Answer(0) : std::nullopt; }
Answer TWindow::GetMinMaxInfo(LPARAM p) {
    // Overwrites the system's size limits with the stored ones.
    if (!aMinMaxInfo || !p) return std::nullopt;
    *reinterpret_cast<MINMAXINFO*>(p) = *aMinMaxInfo;
    return 0;
}
Answer TWindow::QueryDragIcon() {
    return reinterpret_cast<LRESULT>(oIcon && oIcon->hIcon ? oIcon->hIcon : LoadIcon(nullptr, IDI_APPLICATION));
}
Answer TWindow::GetDlgCode(WPARAM, LPARAM) { return std::nullopt; }
Answer TWindow::Help(WPARAM, LPARAM) { return std::nullopt; }
Answer TWindow::HelpF1() { return std::nullopt; }

Answer TWindow::SysCommand(WPARAM nCmd, LPARAM) {
    // The low four bits of a system command are masked off. The menu key (Alt or F10) runs the F10
    // hot key instead of opening the menu when one is set.
    if ((nCmd & 0xFFF0) == SC_KEYMENU) {
        if (GETKEY(VK_F10)) {
            RunHotKey(VK_F10, 0, "SYSCOMMAND", this);
            return 0;
        }
    }
    // A close from the system menu or title bar goes through End, so validation can refuse it.
    if ((nCmd & 0xFFF0) == SC_CLOSE) return Yes(End());
    return std::nullopt;
}

// ---------------------------------------------------------------- state and geometry

void TWindow::SetFocus() {
    // The focus is moved only when bWhen allows it.
    if (lWhen() && hWnd) ::SetFocus(hWnd);
}
bool TWindow::lWhen() { return bWhen ? bWhen(*this) : true; }
bool TWindow::lValid() { return bValid ? bValid(*this) : true; }
void TWindow::Enable() {
    lActive = true;
    if (hWnd) EnableWindow(hWnd, TRUE);
}
void TWindow::Disable() {
    lActive = false;
    if (hWnd) EnableWindow(hWnd, FALSE);
}
void TWindow::AEvalWhen() {
    // Iterates a copy so that handlers changing aControls do not disturb the loop. Controls
    // without bWhen are left as they are.
    auto ctrls = aControls;
    for (auto& c : ctrls) {
        if (!c->bWhen) continue;
        if (c->bWhen(*c))
            c->Enable();
        else
            c->Disable();
    }
}
void TWindow::Update() {
    auto ctrls = aControls;
    for (auto& c : ctrls) {
        auto* ctl = dynamic_cast<TControl*>(c.get());
        // A TFOLDER is always updated; other controls are updated only when they are a TControl
        // with lUpdate set.
        if (c->ClassName() == "TFOLDER" || (ctl && ctl->lUpdate)) c->Update();
    }
}

int TWindow::nWidth() {
    // With a native window this is the outer size from GetWindowRect; otherwise the inclusive
    // bounds: 560 - 16 + 1 = 545.
    if (hWnd) {
        RECT r;
        GetWindowRect(hWnd, &r);
        return r.right - r.left;
    }
    return nRight - nLeft + 1;
}
int TWindow::nHeight() {
    if (hWnd) {
        RECT r;
        GetWindowRect(hWnd, &r);
        return r.bottom - r.top;
    }
    return nBottom - nTop + 1;
}
void TWindow::nWidth(int w) {
    // Keeps the current height and position; CoorsUpdate then reads the bounds back.
    if (hWnd) SetWindowPos(hWnd, nullptr, 0, 0, w, nHeight(), SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    CoorsUpdate();
}
void TWindow::nHeight(int h) {
    if (hWnd) SetWindowPos(hWnd, nullptr, 0, 0, nWidth(), h, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    CoorsUpdate();
}

// Re-reads the bounds from the native window, in parent client coordinates for a child and screen
// coordinates otherwise. Right and bottom are stored inclusive: a rectangle from 16 to 561 gives
// nRight 560.
void TWindow::CoorsUpdate() {
    if (!hWnd) return;
    RECT r;
    GetWindowRect(hWnd, &r);
    HWND p = GetParent(hWnd);
    if (p && (GetWindowLongPtrW(hWnd, GWL_STYLE) & WS_CHILD)) MapWindowPoints(HWND_DESKTOP, p, reinterpret_cast<POINT*>(&r), 2);
    nTop = r.top;
    nLeft = r.left;
    nBottom = r.bottom - 1;
    nRight = r.right - 1;
}

void TWindow::Move(int top, int left, int width, int height, bool repaint) {
    if (hWnd) {
        // Zero or negative width and height keep the current size. Note that MoveWindow takes left
        // before top.
        if (width <= 0) width = nWidth();
        if (height <= 0) height = nHeight();
        MoveWindow(hWnd, left, top, width, height, repaint);
    }
    CoorsUpdate();
}
void TWindow::SetSize(int w, int h, bool repaint) {
    if (hWnd) SetWindowPos(hWnd, nullptr, 0, 0, w, h, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0 : SWP_NOREDRAW));
    CoorsUpdate();
}
void TWindow::Center(const WndPtr& over) {
    if (!hWnd) return;
    RECT area;
    if (over && over->hWnd)
        GetWindowRect(over->hWnd, &area);
    else
        area = RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    RECT r;
    GetWindowRect(hWnd, &r);
    // Centres over another window or the primary screen: a screen 1920 wide and a window 545 wide
    // give x = (1920 - 545) / 2 = 687.
    int x = area.left + ((area.right - area.left) - (r.right - r.left)) / 2;
    int y = area.top + ((area.bottom - area.top) - (r.bottom - r.top)) / 2;
    SetWindowPos(hWnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}
void TWindow::Show() {
    if (hWnd) ShowWindow(hWnd, SW_SHOWNA);
}
void TWindow::Hide() {
    if (hWnd) ShowWindow(hWnd, SW_HIDE);
}
void TWindow::Maximize() {
    if (hWnd) ShowWindow(hWnd, SW_MAXIMIZE);
}
void TWindow::Minimize() {
    if (hWnd) ShowWindow(hWnd, SW_MINIMIZE);
}
void TWindow::Normal() {
    if (hWnd) ShowWindow(hWnd, SW_SHOWNORMAL);
}
void TWindow::Restore() {
    if (hWnd) ShowWindow(hWnd, SW_RESTORE);
}
void TWindow::Refresh(bool lErase) {
    if (hWnd) InvalidateRect(hWnd, nullptr, lErase);
}
// Without a native window nothing is posted and FALSE is returned; SendMsg likewise gives 0.
BOOL TWindow::PostMsg(UINT m, WPARAM w, LPARAM l) { return hWnd ? PostMessageW(hWnd, m, w, l) : FALSE; }
LRESULT TWindow::SendMsg(UINT m, WPARAM w, LPARAM l) { return hWnd ? SendMessageW(hWnd, m, w, l) : 0; }
void TWindow::SetText(const std::string& c) {
    cCaption = c;
    if (hWnd) SetWindowTextW(hWnd, Widen(c).c_str());
}
std::string TWindow::GetText() {
    // Without a native window this is the stored caption; with one it is the live text.
    if (!hWnd) return cCaption;
    int n = GetWindowTextLengthW(hWnd);
    // One extra character for the terminator, trimmed off afterwards.
    std::wstring w(static_cast<size_t>(n) + 1, L'\0');
    GetWindowTextW(hWnd, w.data(), n + 1);
    w.resize(static_cast<size_t>(n));
    return Narrow(w);
}
std::string TWindow::cTitle() { return GetText(); }

void TWindow::SetColor(COLORREF fore, COLORREF back, std::shared_ptr<TBrush> brush) {
    nClrText = fore;
    nClrPane = back;
    // When no brush is given, a solid brush of the pane colour is made.
    oBrush = brush ? brush : TBrush::Solid(back);
}
void TWindow::SetBrush(std::shared_ptr<TBrush> brush) {
    oBrush = std::move(brush);
    Refresh();
}
void TWindow::SetIcon(std::shared_ptr<TIcon> icon) {
    oIcon = std::move(icon);
    if (hWnd && oIcon) {
        SendMsg(WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(oIcon->hIcon));
        SendMsg(WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(oIcon->hIcon));
    }
}
void TWindow::SetMenu(std::shared_ptr<IMenu> menu) {
    oMenu = std::move(menu);
    // An empty menu only clears oMenu; nothing else is changed.
    if (!oMenu) return;
    oMenu->SetWindow(this);
    if (hWnd) ::SetMenu(hWnd, oMenu->Handle());
    // A menu with accelerators makes its table the active one in DispatchOne, tied to this window.
    if (oMenu->Accelerators()) SetActiveAccel(hWnd, oMenu->Accelerators());
}

}  // namespace bruvano::gui
