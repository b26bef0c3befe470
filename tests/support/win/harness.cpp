#include "support/win/harness.h"

#include <gtest/gtest.h>

#include <atomic>
#include <initializer_list>
#include <iterator>
#include <vector>
#include <chrono>
#include <thread>

#include "gui/msgbox.h"
#include "gui/text.h"
#include "gui/win/window.h"

namespace bruvano::testgui {
namespace {
enum : UINT { kRun = WM_APP + 1, kPost = WM_APP + 2, kMark = WM_APP + 3, kQuit = WM_APP + 4 };
HWND g_robot = nullptr;
DWORD g_guiThread = 0;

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

namespace {
void SendMouse(HWND h, POINT at, std::initializer_list<DWORD> buttons) {
    RECT r{};
    GetWindowRect(h, &r);
    const POINT p = at.x < 0 ? POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2} : POINT{r.left + at.x, r.top + at.y};
    const int cx = GetSystemMetrics(SM_CXSCREEN) - 1, cy = GetSystemMetrics(SM_CYSCREEN) - 1;
    // Each event carries the point, so none lands where the pointer was before.
    auto event = [&](DWORD flags) {
        INPUT i{};
        i.type = INPUT_MOUSE;
        i.mi.dx = p.x * 65535 / cx;
        i.mi.dy = p.y * 65535 / cy;
        i.mi.dwFlags = MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_MOVE | flags;
        return i;
    };
    INPUT move = event(0);
    SendInput(1, &move, sizeof(INPUT));
    // The pointer is there before a button goes down.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    for (POINT now{}; GetCursorPos(&now) && (now.x != p.x || now.y != p.y);) {
        if (std::chrono::steady_clock::now() > end) {
            ADD_FAILURE() << "the pointer did not reach " << p.x << "," << p.y;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::vector<INPUT> in;
    for (DWORD b : buttons) in.push_back(event(b));
    SendInput(static_cast<UINT>(in.size()), in.data(), sizeof(INPUT));
}

INPUT KeyInput(WORD vk, bool up) {
    INPUT i{};
    i.type = INPUT_KEYBOARD;
    i.ki.wVk = vk;
    i.ki.wScan = static_cast<WORD>(MapVirtualKeyW(vk, MAPVK_VK_TO_VSC));
    i.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
    return i;
}
}  // namespace

void MouseClick(HWND h, bool right, POINT at) {
    if (right)
        SendMouse(h, at, {MOUSEEVENTF_RIGHTDOWN, MOUSEEVENTF_RIGHTUP});
    else
        SendMouse(h, at, {MOUSEEVENTF_LEFTDOWN, MOUSEEVENTF_LEFTUP});
}

void MouseDoubleClick(HWND h) {
    SendMouse(h, {-1, -1},
              {MOUSEEVENTF_LEFTDOWN, MOUSEEVENTF_LEFTUP, MOUSEEVENTF_LEFTDOWN, MOUSEEVENTF_LEFTUP});
}

void PressKey(int vk, bool shift, bool ctrl, bool alt) {
    std::vector<INPUT> in;
    const std::pair<bool, WORD> mods[] = {{shift, VK_SHIFT}, {ctrl, VK_CONTROL}, {alt, VK_MENU}};
    for (auto [on, m] : mods)
        if (on) in.push_back(KeyInput(m, false));
    in.push_back(KeyInput(static_cast<WORD>(vk), false));
    in.push_back(KeyInput(static_cast<WORD>(vk), true));
    for (auto it = std::rbegin(mods); it != std::rend(mods); ++it)
        if (it->first) in.push_back(KeyInput(it->second, true));
    SendInput(static_cast<UINT>(in.size()), in.data(), sizeof(INPUT));
}

void TypeText(const std::string& text) {
    for (wchar_t c : gui::Widen(text)) {
        if (c == L'\n') {
            PressKey(VK_RETURN);
            continue;
        }
        const SHORT k = VkKeyScanW(c);
        if (k != -1) {
            PressKey(LOBYTE(k), HIBYTE(k) & 1, HIBYTE(k) & 2, HIBYTE(k) & 4);
            continue;
        }
        INPUT in[2] = {};
        for (auto& i : in) {
            i.type = INPUT_KEYBOARD;
            i.ki.wScan = c;
            i.ki.dwFlags = KEYEVENTF_UNICODE;
        }
        in[1].ki.dwFlags |= KEYEVENTF_KEYUP;
        SendInput(2, in, sizeof(INPUT));
    }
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

std::vector<HWND> Descendants(HWND parent, const char* cls) {
    return Read<std::vector<HWND>>([parent, cls] {
        std::vector<HWND> v;
        std::function<void(HWND)> walk = [&](HWND p) {
            for (HWND c = GetWindow(p, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
                if (!cls || ClassOf(c) == cls) v.push_back(c);
                if (ClassOf(c) != "ComboBox") walk(c);
            }
        };
        walk(parent);
        return v;
    });
}

HWND ButtonOf(HWND dlg, const std::string& caption) {
    for (HWND b : Descendants(dlg, "Button"))
        if (TextOf(b) == caption) return b;
    return nullptr;
}

namespace {
struct TitleQuery {
    std::wstring title;
    HWND found;
};

// A named function: a lambda does not convert to the 32-bit build's stdcall callback.
BOOL CALLBACK MatchTitle(HWND h, LPARAM p) {
    auto* q = reinterpret_cast<TitleQuery*>(p);
    wchar_t t[256] = {};
    GetWindowTextW(h, t, 256);
    if (IsWindowVisible(h) && IsWindowEnabled(h) && q->title == t) {
        q->found = h;
        return FALSE;
    }
    return TRUE;
}
}  // namespace

HWND OwnWindowTitled(const std::string& title) {
    return Read<HWND>([title] {
        TitleQuery q{gui::Widen(title), nullptr};
        EnumThreadWindows(g_guiThread, MatchTitle, reinterpret_cast<LPARAM>(&q));
        return q.found;
    });
}

}  // namespace bruvano::testgui
