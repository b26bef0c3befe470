/*
 * Runs GUI tests under Wine by splitting each test over two threads: RunGui keeps the calling
 * thread pumping messages and runs the test body on a worker thread. A hidden 1×1 robot window
 * carries the body's requests to the GUI thread. kRun runs a function and waits for it (OnGui,
 * Read), kPost queues a heap-owned function (PostGui), and kMark sets a flag once everything
 * posted earlier has been handled (Idle). g_robot and g_guiThread, set by RunGui, are the state
 * every helper shares. Input is either posted messages followed by Idle, or real input through
 * SendInput. Every wait polls against a watchdog and, on timeout, fails the test and posts an end
 * to the top dialog.
 */
#include "support/win/harness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <sstream>
#include <thread>
#include <vector>

#include "gui/msgbox.h"
#include "gui/text.h"
#include "gui/win/gdi.h"
#include "gui/win/shared.h"
#include "gui/win/window.h"

namespace bruvano::testgui {
namespace {
// Messages only RobotProc understands. For kRun the LPARAM points to a function owned by the
// blocked sender. For kPost it points to a heap function the handler owns. For kMark it points to
// a flag on the waiting thread's stack.
enum : UINT { kRun = WM_APP + 1, kPost = WM_APP + 2, kMark = WM_APP + 3, kQuit = WM_APP + 4 };
HWND g_robot = nullptr;
// Zero until the first RunGui and never cleared after it; EndTopDialog does nothing while it is
// zero.
DWORD g_guiThread = 0;

// Runs on the GUI thread, because the robot is created there by RunGui.
LRESULT CALLBACK RobotProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    switch (m) {
        // The function belongs to OnGui's caller, which is still inside SendMessageTimeoutW, so it
        // is neither copied nor deleted here.
        case kRun: (*reinterpret_cast<std::function<void()>*>(l))(); return 0;
        case kPost: {
            auto* fn = reinterpret_cast<std::function<void()>*>(l);
            (*fn)();
            // Deleted only after it returns, so a function that opens a modal loop keeps its
            // captures alive for as long as the loop runs.
            delete fn;
            return 0;
        }
        // Posted messages are taken in order, so reaching this means every message posted to the
        // thread before the mark has been dispatched.
        case kMark: reinterpret_cast<std::atomic<bool>*>(l)->store(true); return 0;
        // Ends the current gui::RunMessageLoop; RunGui's done flag decides whether it starts
        // another one.
        case kQuit: PostQuitMessage(0); return 0;
        default: return DefWindowProcW(h, m, w, l);
    }
}

// The class is registered once per process and reused by later tests, since only the window is
// destroyed. Without WS_VISIBLE the popup is never shown.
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

// Called for each top-level window of the GUI thread. The robot is spared because RunGui still
// needs it to dispatch queued kPost messages. Returning TRUE keeps the enumeration going.
BOOL CALLBACK DestroyLeftOver(HWND h, LPARAM) {
    if (h != g_robot && IsWindow(h)) DestroyWindow(h);
    return TRUE;
}

// Polls every millisecond; false when ms elapsed without the flag being set.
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
    // The pointer parked in a corner, away from where windows and menus open: an item or a
    // row under it would be taken for the one the mouse chose whenever its move is read
    // before the keys a test sends (a click puts it back here).
    SetCursorPos(GetSystemMetrics(SM_CXSCREEN) - 1, GetSystemMetrics(SM_CYSCREEN) - 1);
    // Created on this thread, so its messages are handled by the loop below rather than by the
    // body's thread.
    g_robot = MakeRobot();
    g_guiThread = GetCurrentThreadId();
    std::atomic<bool> done{false};
    // The body and done are captured by reference; this is valid because the thread is joined
    // before RunGui returns. done is set before kQuit is posted, so the loop that kQuit ends finds
    // done true and does not restart.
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
    // The drain runs what is left. Posted functions run and free their heap copies, and the
    // destroyed windows' last messages are handled. WM_QUIT is removed without dispatch so it
    // cannot end the next test's first loop.
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
        if (m.message != WM_QUIT) DispatchMessageW(&m);
    }
    // Destroyed only after the drain, since dispatching a kPost needs the robot to still exist.
    DestroyWindow(g_robot);
    g_robot = nullptr;
    gui::ResetWndApp();
    gui::ClearKeys();
    gui::SetMsgBoxHook(nullptr);
    gui::SETWNDDEFAULT(nullptr);
    // A control that gives back a font it never took deletes a pooled font under every
    // window still drawing with it: the program's shared fonts must outlive each test.
    for (const auto* f : {&gui::OBARFNT, &gui::OBTNFNT, &gui::OBRWFNT, &gui::OELEFNT, &gui::OSAYFNT, &gui::OGETFNT})
        if (*f) {
            // GetObjectType answers 0 for a deleted GDI handle, so a pooled font freed during the
            // test fails here.
            EXPECT_EQ(GetObjectType((*f)->hFont), static_cast<DWORD>(OBJ_FONT))
                << "shared font " << (*f)->cFaceName << " " << (*f)->nHeight << " deleted";
        }
}

// SendMessageTimeoutW blocks until RobotProc has run fn, which is why Read can capture its result
// by reference. When the robot's thread is the caller itself, the window procedure is called
// directly. After kWatchdogMs the test fails and the top dialog is asked to end.
void OnGui(const std::function<void()>& fn) {
    DWORD_PTR r = 0;
    if (!SendMessageTimeoutW(g_robot, kRun, 0, reinterpret_cast<LPARAM>(&fn), SMTO_NORMAL, kWatchdogMs, &r)) {
        ADD_FAILURE() << "GUI thread did not answer";
        EndTopDialog();
    }
}

// Returns at once, so fn may open a modal loop without blocking the test thread; RobotProc frees
// the copy.
void PostGui(std::function<void()> fn) {
    PostMessageW(g_robot, kPost, 0, reinterpret_cast<LPARAM>(new std::function<void()>(std::move(fn))));
}

void EndTopDialog(int result) {
    // Read from outside the GUI thread: the watchdog of a GUI thread that does not answer
    // must not ask it again (and again, down the stack).
    GUITHREADINFO gi{};
    gi.cbSize = sizeof gi;
    // "#32770" is the system class of dialog boxes and message boxes; any other active window is
    // left alone.
    HWND top = g_guiThread && GetGUIThreadInfo(g_guiThread, &gi) && gi.hwndActive && ClassOf(gi.hwndActive) == "#32770"
                   ? gi.hwndActive
                   : nullptr;
    // Posted, so the request runs inside the dialog's own modal loop. IsWindow is checked again
    // because the dialog may have ended between this read and the dispatch.
    if (top && g_robot) PostMessageW(g_robot, kPost, 0, reinterpret_cast<LPARAM>(new std::function<void()>([top, result] {
                              if (IsWindow(top)) EndDialog(top, result);
                          })));
}

// pred runs on the GUI thread every 5 ms. The deadline is max(ms, kWatchdogMs), so ms = 1000 still
// waits up to 60000 ms. Each Read may itself block for up to a watchdog period.
bool WaitFor(const std::function<bool()>& pred, const std::string& what, int ms) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(ms, kWatchdogMs));
    for (;;) {
        if (Read<bool>(pred)) return true;
        if (std::chrono::steady_clock::now() > end) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ADD_FAILURE() << "timed out waiting for: " << what;
    EndTopDialog();
    return false;
}

// Three marks in turn: what the first round's messages post is handled before the second mark, and
// so on. A chain of posts about three deep therefore settles before Idle returns.
void Idle() {
    for (int i = 0; i < 3; ++i) {
        std::atomic<bool> f{false};
        PostMessageW(g_robot, kMark, 0, reinterpret_cast<LPARAM>(&f));
        if (!WaitFlag(f, kWatchdogMs)) {
            ADD_FAILURE() << "GUI thread stuck";
            EndTopDialog();
            // The flag lives on this stack: it must be marked before it goes.
            WaitFlag(f, kWatchdogMs);
            return;
        }
    }
}

// GetFocus only sees the calling thread's queue, so the focus has to be read on the GUI thread;
// from the test thread it would be nullptr.
HWND Focus() {
    return Read<HWND>([] { return GetFocus(); });
}

bool WaitFocus(const std::function<bool(HWND)>& pred, const std::string& what, int ms) {
    return WaitFor([pred] { return pred(GetFocus()); }, what, ms);
}

// With no dlg, the active window is read again at each poll, so the check follows whichever window
// becomes active. Only a window of class "Edit" counts.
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
            // A non-empty update region means the dialog has not finished painting.
            if (GetUpdateRect(d, nullptr, FALSE)) return false;
            HWND f = GetFocus();
            return f && IsChild(d, f);
        },
        "the dialog " + title + " ready", ms);
}

// SetActiveWindow acts on the calling thread's windows, hence both calls run on the GUI thread.
void Front(HWND top) {
    OnGui([top] {
        SetForegroundWindow(top);
        SetActiveWindow(top);
    });
}

// The lParam holds the repeat count 1 in bits 0–15 and the scan code from bit 16. Key-up adds bit
// 30 (previously down) and bit 31 (being released). For example, scan code 0x1C gives down =
// 0x001C0001 and up = 0xC01C0001.
void Key(int vk, HWND to) {
    if (!to) to = Focus();
    UINT scan = MapVirtualKeyW(static_cast<UINT>(vk), MAPVK_VK_TO_VSC);
    LPARAM down = 1 | (static_cast<LPARAM>(scan) << 16);
    PostMessageW(to, WM_KEYDOWN, static_cast<WPARAM>(vk), down);
    PostMessageW(to, WM_KEYUP, static_cast<WPARAM>(vk), down | (1u << 30) | (1u << 31));
    // A single Idle after both posts: the key-up follows the key-down in the same queue.
    Idle();
}

// The focus is read again for each character, since handling one character may move the focus. A
// character that widens to nothing is sent as 0. lParam 1 is a repeat count of one.
void Type(const std::string& text, HWND to) {
    for (char c : text) {
        HWND h = to ? to : Focus();
        std::wstring w = gui::Widen(std::string(1, c));
        PostMessageW(h, WM_CHAR, w.empty() ? 0 : w[0], 1);
        Idle();
    }
}

// Idle after each message lets the handler finish with the first press before it sees the repeat.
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

// Clicks client point (3, 3) without moving the real pointer. The Idle between press and release
// lets a focus change started by the press run first.
void Click(HWND h) {
    PostMessageW(h, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(3, 3));
    Idle();
    PostMessageW(h, WM_LBUTTONUP, 0, MAKELPARAM(3, 3));
    Idle();
}

void ClickAt(HWND h, int x, int y, bool right) {
    // The window's top level in front first (a click on a window in the back may only bring it
    // forward), and the window itself shown at that point: a modal dialog is active before
    // the system shows it.
    const HWND top = Read<HWND>([h] { return GetAncestor(h, GA_ROOT); });
    // ClientToScreen runs on the GUI thread together with the other reads of h.
    const POINT at = Read<POINT>([h, x, y] {
        POINT p{x, y};
        ClientToScreen(h, &p);
        return p;
    });
    // Checked and sent in one go on the GUI thread, which then cannot change what it found
    // before the click is queued; queued before returning, so keys sent next come after it.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWatchdogMs);
    std::string why;
    // Each try is one Read. On failure only the foreground is requested, and the loop retries
    // every 5 ms until the watchdog. why keeps the latest reason for the failure message.
    while (!Read<bool>([h, top, at, right, &why] {
        if (!ClickReaches(h, at, &why)) {
            if (GetForegroundWindow() != top) SetForegroundWindow(top);
            return false;
        }
        ClickAtScreen(at, right);
        return true;
    })) {
        if (std::chrono::steady_clock::now() > end) {
            ADD_FAILURE() << "the window to click never took the click: " << why;
            EndTopDialog();
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// Checks run from the cheapest to the most specific, and the first one that fails names the
// reason. GetGUIThreadInfo on the owning thread of top makes the check work across threads and
// processes.
bool ClickReaches(HWND h, POINT at, std::string* why) {
    auto no = [why](const std::string& reason) {
        if (why) *why = reason;
        return false;
    };
    const HWND top = GetAncestor(h, GA_ROOT);
    if (!IsWindow(h) || !top) return no("the window is gone");
    if (!IsWindowVisible(h) || !IsWindowEnabled(h) || !IsWindowEnabled(top)) return no("the window is hidden or disabled");
    if (GetForegroundWindow() != top) return no("another window is in front: \"" + TextOf(GetForegroundWindow()) + "\"");
    GUITHREADINFO gi{};
    gi.cbSize = sizeof gi;
    if (!GetGUIThreadInfo(GetWindowThreadProcessId(top, nullptr), &gi)) return no("its thread tells nothing");
    if (gi.hwndActive != top) return no("its thread has not made it active yet");
    if (gi.flags & (GUI_INMENUMODE | GUI_INMOVESIZE | GUI_POPUPMENUMODE | GUI_SYSTEMMENUMODE))
        return no("its thread is in a menu or move loop");
    if (gi.hwndCapture && gi.hwndCapture != h)
        return no("another window holds the mouse: " + ClassOf(gi.hwndCapture) + " \"" + TextOf(gi.hwndCapture) + "\"");
    // WindowFromPoint gives the deepest visible child at the point, so h must be exactly that
    // window, not one of its ancestors.
    const HWND under = WindowFromPoint(at);
    if (under != h) return no("the point lies on another window: " + ClassOf(under) + " \"" + TextOf(under) + "\"");
    return true;
}

// Runs on the caller's thread, so unlike ClickAt the check and the click are not made in one step
// on the target's thread. A timeout fails the test but ends no dialog. The deadline is at least
// kWatchdogMs.
bool ClickWhenReached(HWND h, POINT at, bool right, int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(ms, kWatchdogMs));
    std::string why;
    while (!ClickReaches(h, at, &why)) {
        if (std::chrono::steady_clock::now() > end) {
            ADD_FAILURE() << "the window to click, \"" << TextOf(h) << "\", never took the click: " << why;
            return false;
        }
        SetForegroundWindow(GetAncestor(h, GA_ROOT));
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ClickAtScreen(at, right);
    return true;
}

void ClickAtScreen(POINT at, bool right) {
    POINT back{};
    GetCursorPos(&back);
    // The pointer itself goes there first, so that no motion of the display's own pointer
    // comes in between; each input carries the position, as a button without a move would
    // take wherever the pointer is by then.
    SetCursorPos(at.x, at.y);
    // Absolute coordinates span 0–65535 over the primary screen, so dx = x·65535/(width−1). On a
    // 1920-pixel-wide screen, x = 959 gives 959·65535/1919 = 32750.
    const int cx = GetSystemMetrics(SM_CXSCREEN) - 1, cy = GetSystemMetrics(SM_CYSCREEN) - 1;
    INPUT in[2] = {};
    const DWORD what[2] = {static_cast<DWORD>(right ? MOUSEEVENTF_RIGHTDOWN : MOUSEEVENTF_LEFTDOWN),
                           static_cast<DWORD>(right ? MOUSEEVENTF_RIGHTUP : MOUSEEVENTF_LEFTUP)};
    for (int i = 0; i < 2; ++i) {
        in[i].type = INPUT_MOUSE;
        in[i].mi.dx = at.x * 65535 / cx;
        in[i].mi.dy = at.y * 65535 / cy;
        in[i].mi.dwFlags = MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_MOVE | what[i];
    }
    // One SendInput call, so the press and release are queued together with no other input between
    // them.
    SendInput(2, in, sizeof(INPUT));
    SetCursorPos(back.x, back.y);
}

void MouseClick(HWND h, bool right) {
    const RECT r = Read<RECT>([h] {
        RECT c{};
        GetClientRect(h, &c);
        return c;
    });
    // Beside the last click when that was the same spot, which would make a double click.
    int x = r.right / 2;
    // Shared across calls and tests. With a width of 200 and SM_CXDOUBLECLK of 4, the first click
    // lands at 100. A second click on the same window lands at 106, since |100−100| ≤ 4. A third
    // lands at 100 again, since |100−106| = 6.
    static std::pair<HWND, int> last{nullptr, -100};
    if (last.first == h && std::abs(x - last.second) <= GetSystemMetrics(SM_CXDOUBLECLK))
        x += GetSystemMetrics(SM_CXDOUBLECLK) + 2;
    last = {h, x};
    ClickAt(h, x, r.bottom / 2, right);
}

namespace {
// The virtual key is sent with its mapped scan code and no extended-key flag.
INPUT KeyInput(WORD vk, bool up) {
    INPUT i{};
    i.type = INPUT_KEYBOARD;
    i.ki.wVk = vk;
    i.ki.wScan = static_cast<WORD>(MapVirtualKeyW(vk, MAPVK_VK_TO_VSC));
    i.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
    return i;
}
}  // namespace

// Modifiers go down in the order Shift, Ctrl, Alt and come up in reverse after the key. All inputs
// go in one SendInput call, so other input cannot fall between them.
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
        // The low byte of the answer is the key and the high byte the shift state: 1 Shift, 2
        // Ctrl, 4 Alt. -1 means no key on the layout gives c.
        const SHORT k = VkKeyScanW(c);
        if (k != -1) {
            PressKey(LOBYTE(k), HIBYTE(k) & 1, HIBYTE(k) & 2, HIBYTE(k) & 4);
            continue;
        }
        // A character no key gives.
        INPUT in[2] = {};
        for (auto& i : in) {
            i.type = INPUT_KEYBOARD;
            // With KEYEVENTF_UNICODE the UTF-16 unit itself travels in wScan and no virtual key is
            // named.
            i.ki.wScan = c;
            i.ki.dwFlags = KEYEVENTF_UNICODE;
        }
        in[1].ki.dwFlags |= KEYEVENTF_KEYUP;
        SendInput(2, in, sizeof(INPUT));
    }
}

OtherProgram::OtherProgram() {
    // The promise is shared, so the thread can still set it after the constructor has given up
    // waiting.
    auto made = std::make_shared<std::promise<HWND>>();
    std::future<HWND> shown = made->get_future();
    thread_ = std::thread([this, made] {
        // Written before set_value, so it is in place whenever the constructor sees the future
        // ready.
        threadId_ = GetCurrentThreadId();
        const HWND w = CreateWindowExW(0, L"STATIC", L"Altro programma", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 240,
                                       160, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
        made->set_value(w);
        MSG m;
        while (GetMessageW(&m, nullptr, 0, 0) > 0) DispatchMessageW(&m);
        // Destroyed on the thread that created it, once WM_QUIT ends the loop.
        if (w) DestroyWindow(w);
    });
    // On timeout or failure hWnd_ stays nullptr, and TakeFront then answers false without trying.
    if (shown.wait_for(std::chrono::milliseconds(kWatchdogMs)) != std::future_status::ready)
        ADD_FAILURE() << "the other program's window never came";
    else if (!(hWnd_ = shown.get()))
        ADD_FAILURE() << "the other program's window could not be made: " << GetLastError();
}

OtherProgram::~OtherProgram() {
    // Its thread's queue exists once the window was asked for, before the thread said so.
    PostThreadMessageW(threadId_, WM_QUIT, 0, 0);
    thread_.join();
}

bool OtherProgram::TakeFront() {
    if (!hWnd_) return false;
    SetForegroundWindow(hWnd_);
    const HWND w = hWnd_;
    // GetFocus runs on the GUI thread inside WaitFor, so nullptr means the GUI thread's queue has
    // lost the keyboard focus.
    return WaitFor([w] { return GetForegroundWindow() == w && GetFocus() == nullptr; }, "another program in front");
}

HWND TopDialog() {
    return Read<HWND>([] {
        // Read on the GUI thread, since GetActiveWindow answers for the calling thread only.
        HWND a = GetActiveWindow();
        return a && ClassOf(a) == "#32770" ? a : nullptr;
    });
}

std::string ClassOf(HWND h) {
    wchar_t buf[256] = {};
    // A class name longer than 255 characters is cut; the buffer starts zeroed, so it is "" on
    // failure.
    GetClassNameW(h, buf, 256);
    return gui::Narrow(buf);
}

std::string TextOf(HWND h) {
    wchar_t buf[1024] = {};
    // Text beyond 1023 characters is cut.
    GetWindowTextW(h, buf, 1024);
    return gui::Narrow(buf);
}

std::vector<HWND> Descendants(HWND parent, const char* cls) {
    return Read<std::vector<HWND>>([parent, cls] {
        std::vector<HWND> v;
        std::function<void(HWND)> walk = [&](HWND p) {
            // Depth first, each child before its own children, siblings in GW_HWNDNEXT order. A
            // combo box is listed, but its children are not walked.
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
    // The first button in Descendants' order whose raw text matches exactly; a caption with a
    // mnemonic must include its '&'.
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
    // Returning FALSE stops the enumeration at the first match. Titles are compared after being
    // cut to 255 characters.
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
        // Runs inside Read, so GetCurrentThreadId names the GUI thread; only its top-level windows
        // are enumerated.
        EnumThreadWindows(GetCurrentThreadId(), MatchTitle, reinterpret_cast<LPARAM>(&q));
        return q.found;
    });
}

std::string UnixPath(const std::string& windowsPath) {
    using ToUnix = char*(CDECL*)(LPCWSTR);
    // Looked up once per process; the export exists only under Wine, and elsewhere every call
    // answers "".
    static auto toUnix = reinterpret_cast<ToUnix>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32"), "wine_get_unix_file_name")));
    if (!toUnix) return "";
    char* p = toUnix(gui::Widen(windowsPath).c_str());
    if (!p) return "";
    std::string out = p;
    // The name is returned in a buffer on the process heap, which the caller frees.
    HeapFree(GetProcessHeap(), 0, p);
    return out;
}

std::optional<std::string> UnixOutput(const std::vector<std::string>& argv, int ms) {
    ms = std::max(ms, kWatchdogMs);
    namespace fs = std::filesystem;
    static int runs = 0;
    const fs::path dir = fs::temp_directory_path() /
                         ("bruvano_unix_" + std::to_string(GetCurrentProcessId()) + "_" + std::to_string(++runs));
    fs::create_directories(dir);
    struct Gone {
        fs::path dir;
        ~Gone() {
            std::error_code ec;
            fs::remove_all(dir, ec);
        }
    } gone{dir};
    const fs::path script = dir / "run.sh", out = dir / "out.txt";
    // The path of a file to come: the folder's Unix path and the name.
    const std::string unixDir = UnixPath(dir.string());
    // Without the folder's Unix path the script could not name its output file.
    if (unixDir.empty()) return std::nullopt;
    auto quote = [](const std::string& a) {
        std::string q = "'";
        // Every argument is single-quoted, and an embedded quote closes, escapes and reopens. For
        // example, it's becomes 'it'\''s'.
        for (char c : a) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
        return q + "'";
    };
    {
        std::ofstream s(script, std::ios::binary);
        for (const auto& a : argv) s << quote(a) << ' ';
        // The program writes to out.part, and the rename follows with ";". out.txt therefore
        // appears only after the program has ended, whatever its exit status, and holds its whole
        // output. Standard error is discarded.
        s << "> " << quote(unixDir + "/out.part") << " 2>/dev/null; mv " << quote(unixDir + "/out.part") << ' '
          << quote(unixDir + "/out.txt") << '\n';
    }
    std::wstring cmd = gui::Widen("/bin/sh \"" + UnixPath(script.string()) + "\"");
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return std::nullopt;
    // The handles are closed at once, since the end of the program is detected from out.txt.
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    // Also outside RunGui: the wait needs no GUI thread.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!fs::exists(out) && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::optional<std::string> result;
    if (!fs::exists(out)) {
        ADD_FAILURE() << "timed out waiting for the Unix program " << argv.front();
    } else {
        std::ifstream f(out, std::ios::binary);
        std::ostringstream text;
        text << f.rdbuf();
        result = text.str();
    }
    return result;
}

// The last word of the test printer's spooler command.
std::string PdfFolder() {
    wchar_t buf[1024] = {};
    DWORD size = sizeof buf - 2;
    if (RegGetValueW(HKEY_CURRENT_USER, L"Software\\Wine\\Printing\\Spooler", L"BRUVANOPDF:", RRF_RT_REG_SZ, nullptr,
                     buf, &size) != ERROR_SUCCESS)
        return "";
    std::string cmd = gui::Narrow(buf);
    // If there is no space, rfind gives npos, npos + 1 is 0, and the whole command is taken. A
    // command ending in " /tmp/pdfs" gives "Z:\tmp\pdfs".
    std::string unix = cmd.substr(cmd.rfind(' ') + 1);
    std::replace(unix.begin(), unix.end(), '/', '\\');
    return "Z:" + unix;
}

std::vector<std::filesystem::path> Pdfs(const std::string& dir) {
    std::vector<std::filesystem::path> v;
    std::error_code ec;
    // A missing or unreadable folder sets ec and yields an empty list. Names starting with a dot
    // are left out.
    for (auto& e : std::filesystem::directory_iterator(dir, ec))
        if (e.path().extension() == ".pdf" && e.path().filename().string()[0] != '.') v.push_back(e.path());
    return v;
}

std::optional<std::vector<PdfWord>> PdfWords(const std::filesystem::path& pdf, int page) {
    const std::string n = std::to_string(page);
    // The same page number for -f and -l limits the output to that one page; "-" sends the output
    // to standard output.
    auto out = UnixOutput({"/usr/bin/pdftotext", "-bbox", "-f", n, "-l", n, UnixPath(pdf.string()), "-"});
    if (!out) return std::nullopt;
    auto attr = [](const std::string& tag, const std::string& name) {
        const size_t at = tag.find(name + "=\"");
        // An attribute that is missing reads as 0.0.
        return at == std::string::npos ? 0.0 : std::stod(tag.substr(at + name.size() + 2));
    };
    std::vector<PdfWord> words;
    // Parsed by plain string search. A word's text is taken as written between '>' and "</word>",
    // entities included. An unclosed tag ends the scan.
    for (size_t at = out->find("<word "); at != std::string::npos; at = out->find("<word ", at + 1)) {
        const size_t open = out->find('>', at), close = out->find("</word>", at);
        if (open == std::string::npos || close == std::string::npos) break;
        const std::string tag = out->substr(at, open - at);
        words.push_back({out->substr(open + 1, close - open - 1), attr(tag, "xMin"), attr(tag, "yMin"),
                         attr(tag, "xMax"), attr(tag, "yMax")});
    }
    return words;
}

bool HavePrinter() {
    wchar_t buf[512] = {};
    // Reads the Device entry of the Windows section of the profile; the empty default means no
    // printer is set.
    GetProfileStringW(L"Windows", L"Device", L"", buf, 512);
    return buf[0] != 0;
}

bool HaveUnixTool(const std::string& name) {
    const auto out = UnixOutput({"/bin/sh", "-c", "command -v '" + name + "' >/dev/null && echo yes"});
    // Passes only when the output starts with "yes", which is echoed only if command -v found the
    // name.
    return out && out->rfind("yes", 0) == 0;
}

std::string NewPdfText(const std::vector<std::filesystem::path>& before, int ms) {
    namespace fs = std::filesystem;
    const std::string dir = PdfFolder();
    if (dir.empty()) return "";
    fs::path pdf;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    // Polls every 20 ms. When several new files appear, the last one listed is taken.
    while (pdf.empty() && std::chrono::steady_clock::now() < end) {
        for (auto& f : Pdfs(dir))
            if (std::find(before.begin(), before.end(), f) == before.end()) pdf = f;
        if (pdf.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (pdf.empty()) return "";
    // The file is complete once its size stops changing.
    std::error_code ec;
    // Polls every 200 ms until two readings agree and are non-zero. Sizes 0, 4096, 8192, 8192 stop
    // at the second 8192. If the shared deadline passes first, the file is read as it is.
    for (uintmax_t size = 0; std::chrono::steady_clock::now() < end;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        const uintmax_t now = fs::file_size(pdf, ec);
        if (now == size && now > 0) break;
        size = now;
    }
    // If pdftotext could not be run, the result is "".
    std::string text = UnixOutput({"pdftotext", "-layout", UnixPath(pdf.string()), "-"}).value_or("");
    // pdftotext gives the hyphens of the text as soft hyphens.
    for (size_t at; (at = text.find("\xC2\xAD")) != std::string::npos;) text.replace(at, 2, "-");
    return text;
}

}  // namespace bruvano::testgui
