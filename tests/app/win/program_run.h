#pragma once
// The real program started as a user starts it, in a working folder a test prepared, and
// driven from outside: its windows found among the system's, real keys and clicks, its exit
// code waited for.
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "gui/text.h"
#include "support/win/harness.h"

namespace bruvano::test {
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using testgui::ClassOf;
using testgui::TextOf;

// The folder of the test program (the programs it starts are built beside it).
inline fs::path TestFolder() {
    wchar_t exe[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, exe, MAX_PATH);
    return fs::path(exe).parent_path();
}

// The shipped program, built beside the test build.
inline fs::path RealProgram() { return TestFolder().parent_path().parent_path() / "bruvano.exe"; }

// Each window an enumeration gives, to the visitor, until it answers false.
using Visitor = std::function<bool(HWND)>;
inline BOOL CALLBACK Visit(HWND h, LPARAM p) { return (*reinterpret_cast<Visitor*>(p))(h) ? TRUE : FALSE; }

// The visible windows of a kind below a window of the program, in creation order, at any depth.
inline std::vector<HWND> Descendants(HWND parent, const std::string& cls) {
    std::vector<HWND> found;
    Visitor v = [&](HWND h) {
        if (_stricmp(ClassOf(h).c_str(), cls.c_str()) == 0 && IsWindowVisible(h)) found.push_back(h);
        return true;
    };
    EnumChildWindows(parent, Visit, reinterpret_cast<LPARAM>(&v));
    return found;
}

inline HWND ButtonOf(HWND dlg, const std::string& caption) {
    for (HWND b : Descendants(dlg, "Button"))
        if (TextOf(b) == caption) return b;
    return nullptr;
}

// Keys pressed and released one after the other, as the keyboard sends them.
inline void SendKeys(const std::vector<WORD>& keys) {
    std::vector<INPUT> in;
    for (WORD k : keys)
        for (DWORD flags : {DWORD{0}, DWORD{KEYEVENTF_KEYUP}}) {
            INPUT i{};
            i.type = INPUT_KEYBOARD;
            i.ki.wVk = k;
            i.ki.dwFlags = flags;
            in.push_back(i);
        }
    SendInput(static_cast<UINT>(in.size()), in.data(), sizeof(INPUT));
}

// The program started as a user starts it: its own folder, the working folder given.
class Program {
public:
    using Environment = std::vector<std::pair<std::string, std::string>>;
    Program(const fs::path& exe, const fs::path& work, const char* fault = nullptr)
        : Program(exe, work, fault ? Environment{{"BRUVANO_TEST_FAULT", fault}} : Environment{}) {}
    // With these variables set in its environment (this process keeps its own).
    Program(const fs::path& exe, const fs::path& work, const Environment& env) {
        std::vector<std::optional<std::string>> before;
        for (const auto& [name, value] : env) {
            char buf[32768];
            const DWORD n = GetEnvironmentVariableA(name.c_str(), buf, sizeof buf);
            before.push_back(n && n < sizeof buf ? std::optional<std::string>(std::string(buf, n)) : std::nullopt);
            SetEnvironmentVariableA(name.c_str(), value.c_str());
        }
        std::wstring cmd = L"\"" + exe.wstring() + L"\"";
        STARTUPINFOW si{};
        si.cb = sizeof si;
        started_ = CreateProcessW(exe.wstring().c_str(), cmd.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                  work.wstring().c_str(), &si, &pi_);
        for (size_t i = 0; i < env.size(); ++i)
            SetEnvironmentVariableA(env[i].first.c_str(), before[i] ? before[i]->c_str() : nullptr);
    }
    ~Program() {
        if (!started_) return;
        if (WaitForSingleObject(pi_.hProcess, 0) == WAIT_TIMEOUT) TerminateProcess(pi_.hProcess, 99);
        WaitForSingleObject(pi_.hProcess, 10000);
        CloseHandle(pi_.hProcess);
        CloseHandle(pi_.hThread);
    }
    bool Started() const { return started_; }

    // A visible top-level window of the program whose caption starts with the title and
    // that passes the test; null at the deadline or when the program has ended.
    HWND WaitWindow(const std::wstring& title, int ms = testgui::kWatchdogMs, const std::function<bool(HWND)>& test = {}) {
        return Wait(ms, [&]() -> HWND {
            HWND found = nullptr;
            Visitor v = [&](HWND h) {
                DWORD pid = 0;
                GetWindowThreadProcessId(h, &pid);
                if (pid != pi_.dwProcessId || !IsWindowVisible(h) || Widen(TextOf(h)).rfind(title, 0) != 0) return true;
                if (test && !test(h)) return true;
                found = h;
                return false;
            };
            EnumWindows(Visit, reinterpret_cast<LPARAM>(&v));
            return found;
        });
    }
    // Every visible top-level window of the program whose caption starts with the title and
    // that passes the test, now.
    std::vector<HWND> Windows(const std::wstring& title, const std::function<bool(HWND)>& test = {}) {
        std::vector<HWND> found;
        Visitor v = [&](HWND h) {
            DWORD pid = 0;
            GetWindowThreadProcessId(h, &pid);
            if (pid == pi_.dwProcessId && IsWindowVisible(h) && Widen(TextOf(h)).rfind(title, 0) == 0 &&
                (!test || test(h)))
                found.push_back(h);
            return true;
        };
        EnumWindows(Visit, reinterpret_cast<LPARAM>(&v));
        return found;
    }
    // A message box of the program: a dialog with the title and the given button.
    HWND WaitBox(const std::wstring& title, int button, int ms = testgui::kWatchdogMs) {
        return WaitWindow(title, ms, [button](HWND h) { return ClassOf(h) == "#32770" && GetDlgItem(h, button); });
    }
    // A child window of the main window (a list) whose caption starts with the title.
    HWND WaitChild(HWND main, const std::string& title, int ms = testgui::kWatchdogMs) {
        return Wait(ms, [&]() -> HWND {
            HWND found = nullptr;
            Visitor v = [&](HWND h) {
                if (!IsWindowVisible(h) || TextOf(h).rfind(title, 0) != 0) return true;
                found = h;
                return false;
            };
            EnumChildWindows(main, Visit, reinterpret_cast<LPARAM>(&v));
            return found;
        });
    }
    // Whether the test held before the deadline, asked while the program runs on its own.
    bool WaitUntil(const std::function<bool()>& test, int ms = testgui::kWatchdogMs) {
        static const HWND any = reinterpret_cast<HWND>(1);
        return Wait(ms, [&]() -> HWND { return test() ? any : nullptr; }) != nullptr;
    }
    // The window that has the focus in the thread of a window of the program.
    static HWND FocusOf(HWND h) {
        GUITHREADINFO gi{};
        gi.cbSize = sizeof gi;
        return GetGUIThreadInfo(GetWindowThreadProcessId(h, nullptr), &gi) ? gi.hwndFocus : nullptr;
    }
    bool WaitGone(HWND h, int ms = testgui::kWatchdogMs) {
        const auto end = Clock::now() + std::chrono::milliseconds(ms);
        while (IsWindow(h) && IsWindowVisible(h)) {
            if (Clock::now() > end) return false;
            WaitForSingleObject(pi_.hProcess, 20);
        }
        return true;
    }
    // The exit code, or none when the program is still running at the deadline.
    std::optional<DWORD> WaitExit(int ms = testgui::kWatchdogMs) {
        if (WaitForSingleObject(pi_.hProcess, ms) != WAIT_OBJECT_0) return std::nullopt;
        DWORD code = 0;
        GetExitCodeProcess(pi_.hProcess, &code);
        return code;
    }
    bool Ended() { return WaitForSingleObject(pi_.hProcess, 0) == WAIT_OBJECT_0; }

    // Keys pressed on a window of the program, once it waits for input with that window in
    // front and active.
    void Keys(HWND to, const std::vector<WORD>& keys) {
        InFront(to);
        SendKeys(keys);
    }
    // A real mouse click at the middle of a window of the program, once the click reaches it
    // (a modal dialog is active before the system shows it, and its thread may be busy).
    void Click(HWND h) {
        RECT r{};
        GetWindowRect(h, &r);
        WaitForInputIdle(pi_.hProcess, testgui::kWatchdogMs);
        testgui::ClickWhenReached(h, POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
    }
    // What the program's window thread stands on, for the message of a wait that failed.
    std::string State(HWND h) {
        GUITHREADINFO gi{};
        gi.cbSize = sizeof gi;
        GetGUIThreadInfo(GetWindowThreadProcessId(h, nullptr), &gi);
        auto name = [](HWND w) { return w ? ClassOf(w) + " \"" + TextOf(w) + "\"" : std::string("none"); };
        return "\n  in front " + name(GetForegroundWindow()) + ", active " + name(gi.hwndActive) + ", focus " +
               name(gi.hwndFocus) + ", mouse held by " + name(gi.hwndCapture) + ", flags " + std::to_string(gi.flags) +
               (Ended() ? ", the program has ended" : "");
    }
    // Alt+F4 on a window, as the keyboard sends it.
    void AltF4(HWND to) {
        InFront(to);
        INPUT in[4] = {};
        const WORD keys[4] = {VK_MENU, VK_F4, VK_F4, VK_MENU};
        for (int i = 0; i < 4; ++i) {
            in[i].type = INPUT_KEYBOARD;
            in[i].ki.wVk = keys[i];
            in[i].ki.dwFlags = i < 2 ? 0 : KEYEVENTF_KEYUP;
        }
        SendInput(4, in, sizeof(INPUT));
    }
    // An item of the main menu chosen with the keyboard: F10, the pull-down counted from the
    // first, then its item counted from the first (separators are passed over).
    void Menu(HWND main, int pulldown, int item) {
        std::vector<WORD> keys{VK_F10};
        keys.insert(keys.end(), static_cast<size_t>(pulldown), VK_RIGHT);
        keys.insert(keys.end(), static_cast<size_t>(item) + 1, VK_DOWN);
        keys.push_back(VK_RETURN);
        Keys(main, keys);
    }

private:
    // The window's top level in front and active in its thread, which waits for input.
    void InFront(HWND to) {
        WaitForInputIdle(pi_.hProcess, testgui::kWatchdogMs);
        const HWND top = GetAncestor(to, GA_ROOT);
        const HWND ready = Wait(testgui::kWatchdogMs, [&]() -> HWND {
            GUITHREADINFO gi{};
            gi.cbSize = sizeof gi;
            if (GetForegroundWindow() != top) SetForegroundWindow(top);
            return GetForegroundWindow() == top && GetGUIThreadInfo(GetWindowThreadProcessId(top, nullptr), &gi) &&
                           gi.hwndActive == top
                       ? top
                       : nullptr;
        });
        if (!ready) ADD_FAILURE() << "\"" << TextOf(top) << "\" never came in front" << State(top);
    }
    // Asks until the answer is a window; between two asks the program runs on its own.
    HWND Wait(int ms, const std::function<HWND()>& ask) {
        const auto end = Clock::now() + std::chrono::milliseconds(ms);
        for (;;) {
            if (HWND h = ask()) return h;
            if (Clock::now() > end || Ended()) return nullptr;
            WaitForInputIdle(pi_.hProcess, 100);
            WaitForSingleObject(pi_.hProcess, 20);
        }
    }

    bool started_ = false;
    PROCESS_INFORMATION pi_{};
};

}  // namespace bruvano::test
