#include "support/win/harness.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <chrono>
#include <thread>
#include <vector>

#include "gui/msgbox.h"
#include "gui/text.h"
#include "gui/win/window.h"

namespace bruvano::testgui {
namespace {
enum : UINT { kRun = WM_APP + 1, kPost = WM_APP + 2, kMark = WM_APP + 3, kQuit = WM_APP + 4 };
HWND g_robot = nullptr;
DWORD g_guiThread = 0;
POINT g_mouseHome{-1, -1};  // where the mouse was before a test first moved it

LRESULT CALLBACK RobotProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    switch (m) {
        case kRun: (*reinterpret_cast<std::function<void()>*>(l))(); return 0;
        case kPost: {
            auto* fn = reinterpret_cast<std::function<void()>*>(l);
            (*fn)();
            delete fn;
            return 0;
        }
        case kMark: reinterpret_cast<std::atomic<bool>*>(l)->store(true); return 0;
        case kQuit: PostQuitMessage(0); return 0;
        default: return DefWindowProcW(h, m, w, l);
    }
}

HWND MakeRobot() {
    static bool registered = false;
    if (!registered) {
        WNDCLASSW wc{};
        wc.lpfnWndProc = RobotProc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"BruvanoTestRobot";
        RegisterClassW(&wc);
        registered = true;
    }
    return CreateWindowW(L"BruvanoTestRobot", L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, GetModuleHandleW(nullptr),
                         nullptr);
}

BOOL CALLBACK DestroyLeftOver(HWND h, LPARAM) {
    if (h != g_robot && IsWindow(h)) DestroyWindow(h);
    return TRUE;
}

bool WaitFlag(std::atomic<bool>& f, int ms) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!f.load()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}
}  // namespace

void RunGui(const std::function<void()>& body) {
    g_robot = MakeRobot();
    g_guiThread = GetCurrentThreadId();
    std::atomic<bool> done{false};
    std::thread t([&] {
        body();
        done = true;
        PostMessageW(g_robot, kQuit, 0, 0);
    });
    // The loop also ends when a test destroys the application window: run it again.
    while (!done.load()) gui::RunMessageLoop();
    t.join();
    if (g_mouseHome.x >= 0) SetCursorPos(g_mouseHome.x, g_mouseHome.y);
    gui::SysRefresh();
    // Windows the test left open go before the next test.
    EnumThreadWindows(g_guiThread, DestroyLeftOver, 0);
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
        if (m.message != WM_QUIT) DispatchMessageW(&m);
    }
    DestroyWindow(g_robot);
    g_robot = nullptr;
    gui::ResetWndApp();
    gui::ClearKeys();
    gui::SetMsgBoxHook(nullptr);
    gui::SETWNDDEFAULT(nullptr);
}

void OnGui(const std::function<void()>& fn) {
    DWORD_PTR r = 0;
    if (!SendMessageTimeoutW(g_robot, kRun, 0, reinterpret_cast<LPARAM>(&fn), SMTO_NORMAL, 10000, &r)) {
        ADD_FAILURE() << "GUI thread did not answer";
        EndTopDialog();
    }
}

void PostGui(std::function<void()> fn) {
    PostMessageW(g_robot, kPost, 0, reinterpret_cast<LPARAM>(new std::function<void()>(std::move(fn))));
}

void EndTopDialog(int result) {
    HWND top = TopDialog();
    if (top) PostMessageW(g_robot, kPost, 0, reinterpret_cast<LPARAM>(new std::function<void()>([top, result] {
                              if (IsWindow(top)) EndDialog(top, result);
                          })));
}

bool WaitFor(const std::function<bool()>& pred, const std::string& what, int ms) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        if (Read<bool>(pred)) return true;
        if (std::chrono::steady_clock::now() > end) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ADD_FAILURE() << "timed out waiting for: " << what;
    EndTopDialog();
    return false;
}

void Idle() {
    for (int i = 0; i < 3; ++i) {
        std::atomic<bool> f{false};
        PostMessageW(g_robot, kMark, 0, reinterpret_cast<LPARAM>(&f));
        if (!WaitFlag(f, 5000)) {
            ADD_FAILURE() << "GUI thread stuck";
            EndTopDialog();
            WaitFlag(f, 5000);
            return;
        }
    }
}

HWND Focus() {
    return Read<HWND>([] { return GetFocus(); });
}

bool WaitFocus(const std::function<bool(HWND)>& pred, const std::string& what, int ms) {
    return WaitFor([pred] { return pred(GetFocus()); }, what, ms);
}

bool WaitFieldFocus(HWND dlg, int ms) {
    return WaitFocus(
        [dlg](HWND f) {
            HWND top = dlg ? dlg : GetActiveWindow();
            return f && top && IsChild(top, f) && ClassOf(f) == "Edit";
        },
        "the focus on a field", ms);
}

bool WaitDialogReady(const std::string& title, int ms) {
    return WaitFor(
        [title] {
            HWND d = GetActiveWindow();
            if (!d || ClassOf(d) != "#32770" || TextOf(d) != title || !IsWindowVisible(d)) return false;
            if (GetUpdateRect(d, nullptr, FALSE)) return false;
            HWND f = GetFocus();
            return f && IsChild(d, f);
        },
        "the dialog " + title + " ready", ms);
}

namespace {
void Send(std::vector<INPUT> in) { SendInput(static_cast<UINT>(in.size()), in.data(), sizeof(INPUT)); }

INPUT KeyInput(WORD vk, bool up) {
    INPUT i{};
    i.type = INPUT_KEYBOARD;
    i.ki.wVk = vk;
    i.ki.wScan = static_cast<WORD>(MapVirtualKeyW(vk, MAPVK_VK_TO_VSC));
    i.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
    return i;
}
}  // namespace

void Front(HWND top) {
    OnGui([top] {
        SetForegroundWindow(top);
        SetActiveWindow(top);
    });
}

void MouseClick(HWND h) {
    RECT r = Read<RECT>([h] {
        RECT w{};
        GetWindowRect(h, &w);
        if (g_mouseHome.x < 0) GetCursorPos(&g_mouseHome);
        return w;
    });
    int x = (r.left + r.right) / 2;
    const int y = (r.top + r.bottom) / 2;
    // Two clicks on one spot within the double-click time would be a double click: a click
    // lands beside the last one.
    static POINT last{-100, -100};
    if (std::abs(x - last.x) <= GetSystemMetrics(SM_CXDOUBLECLK) && std::abs(y - last.y) <= GetSystemMetrics(SM_CYDOUBLECLK))
        x += GetSystemMetrics(SM_CXDOUBLECLK) + 2;
    last = {x, y};
    const int cx = GetSystemMetrics(SM_CXSCREEN) - 1, cy = GetSystemMetrics(SM_CYSCREEN) - 1;
    // Every event carries the place: a late pointer motion of the display (Wine's virtual
    // desktop) cannot move the press elsewhere.
    std::vector<INPUT> in(3);
    for (auto& i : in) {
        i.type = INPUT_MOUSE;
        i.mi.dx = (x * 65535 + cx / 2) / cx;
        i.mi.dy = (y * 65535 + cy / 2) / cy;
        i.mi.dwFlags = MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_MOVE;
    }
    in[1].mi.dwFlags |= MOUSEEVENTF_LEFTDOWN;
    in[2].mi.dwFlags |= MOUSEEVENTF_LEFTUP;
    Send({in[0]});
    WaitFor(
        [x, y] {
            POINT p{};
            return GetCursorPos(&p) && p.x == x && p.y == y;
        },
        "the mouse over the window");
    Send({in[1], in[2]});
}

void PressKey(int vk) { Send({KeyInput(static_cast<WORD>(vk), false), KeyInput(static_cast<WORD>(vk), true)}); }

void TypeKeys(const std::string& text) {
    for (char c : text) {
        const SHORT k = VkKeyScanW(gui::Widen(std::string(1, c))[0]);
        const WORD vk = LOBYTE(k);
        if (HIBYTE(k) & 1) {
            Send({KeyInput(VK_SHIFT, false), KeyInput(vk, false), KeyInput(vk, true), KeyInput(VK_SHIFT, true)});
        } else {
            Send({KeyInput(vk, false), KeyInput(vk, true)});
        }
    }
}

void MouseHome() {
    OnGui([] {
        if (g_mouseHome.x >= 0) SetCursorPos(g_mouseHome.x, g_mouseHome.y);
    });
}

void Key(int vk, HWND to) {
    if (!to) to = Focus();
    UINT scan = MapVirtualKeyW(static_cast<UINT>(vk), MAPVK_VK_TO_VSC);
    LPARAM down = 1 | (static_cast<LPARAM>(scan) << 16);
    PostMessageW(to, WM_KEYDOWN, static_cast<WPARAM>(vk), down);
    PostMessageW(to, WM_KEYUP, static_cast<WPARAM>(vk), down | (1u << 30) | (1u << 31));
    Idle();
}

void Type(const std::string& text, HWND to) {
    for (char c : text) {
        HWND h = to ? to : Focus();
        std::wstring w = gui::Widen(std::string(1, c));
        PostMessageW(h, WM_CHAR, w.empty() ? 0 : w[0], 1);
        Idle();
    }
}

void KeyHeld(int vk, HWND to) {
    if (!to) to = Focus();
    UINT scan = MapVirtualKeyW(static_cast<UINT>(vk), MAPVK_VK_TO_VSC);
    LPARAM down = 1 | (static_cast<LPARAM>(scan) << 16);
    PostMessageW(to, WM_KEYDOWN, static_cast<WPARAM>(vk), down);
    Idle();
    PostMessageW(to, WM_KEYDOWN, static_cast<WPARAM>(vk), down | (1u << 30));
    Idle();
    PostMessageW(to, WM_KEYUP, static_cast<WPARAM>(vk), down | (1u << 30) | (1u << 31));
    Idle();
}

void Click(HWND h) {
    PostMessageW(h, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(3, 3));
    Idle();
    PostMessageW(h, WM_LBUTTONUP, 0, MAKELPARAM(3, 3));
    Idle();
}

HWND TopDialog() {
    return Read<HWND>([] {
        HWND a = GetActiveWindow();
        return a && ClassOf(a) == "#32770" ? a : nullptr;
    });
}

std::string ClassOf(HWND h) {
    wchar_t buf[256] = {};
    GetClassNameW(h, buf, 256);
    return gui::Narrow(buf);
}

std::string TextOf(HWND h) {
    wchar_t buf[1024] = {};
    GetWindowTextW(h, buf, 1024);
    return gui::Narrow(buf);
}

}  // namespace bruvano::testgui
