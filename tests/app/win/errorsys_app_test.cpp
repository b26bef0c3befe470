// The run-time error handler in the real program under Wine: the program started as a user
// starts it, in a working folder prepared here, driven with real key strokes and mouse
// clicks; its dialog, its log and its exit code read from outside. The faults that the
// shipped program has no way to provoke come from the test build (bruvano_faults.exe).
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

#include "app/gendbf.h"
#include "app/win/program_state.h"
#include "config/config.h"
#include "gui/text.h"
#include "producers/fortable.h"
#include "shell/errorsys.h"
#include "shell/tables.h"
#include "support/scratch.h"
#include "table/table.h"

namespace bruvano {
namespace {
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

std::string ReadFile(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

fs::path TestFolder() {
    wchar_t exe[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, exe, MAX_PATH);
    return fs::path(exe).parent_path();
}

struct Found {
    DWORD pid;
    std::wstring title;
    HWND hwnd;
};
BOOL CALLBACK MatchWindow(HWND h, LPARAM p) {
    auto* f = reinterpret_cast<Found*>(p);
    DWORD pid = 0;
    GetWindowThreadProcessId(h, &pid);
    if (pid != f->pid || !IsWindowVisible(h)) return TRUE;
    wchar_t t[256] = {};
    GetWindowTextW(h, t, 256);
    if (std::wstring(t).rfind(f->title, 0) == 0) {
        f->hwnd = h;
        return FALSE;
    }
    return TRUE;
}

std::vector<std::pair<std::string, HWND>> Buttons(HWND dlg) {
    std::vector<std::pair<std::string, HWND>> out;
    for (HWND c = GetWindow(dlg, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
        wchar_t cls[64] = {}, text[256] = {};
        GetClassNameW(c, cls, 64);
        GetWindowTextW(c, text, 256);
        if (_wcsicmp(cls, L"Button") == 0 && IsWindowVisible(c)) out.emplace_back(Narrow(text), c);
    }
    return out;
}

HWND ButtonOf(HWND dlg, const std::string& caption) {
    for (const auto& [text, h] : Buttons(dlg))
        if (text == caption) return h;
    return nullptr;
}

// A real mouse click at the middle of a window, through the input queue.
void ClickAt(HWND h) {
    RECT r{};
    GetWindowRect(h, &r);
    const int x = (r.left + r.right) / 2, y = (r.top + r.bottom) / 2;
    const int w = GetSystemMetrics(SM_CXSCREEN), hh = GetSystemMetrics(SM_CYSCREEN);
    INPUT in[3] = {};
    for (auto& i : in) {
        i.type = INPUT_MOUSE;
        i.mi.dx = (x * 65535) / (w - 1);
        i.mi.dy = (y * 65535) / (hh - 1);
        i.mi.dwFlags = MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_MOVE;
    }
    in[1].mi.dwFlags |= MOUSEEVENTF_LEFTDOWN;
    in[2].mi.dwFlags |= MOUSEEVENTF_LEFTUP;
    SendInput(3, in, sizeof(INPUT));
}

// The program started as a user starts it: its own folder, the working folder given.
class Program {
public:
    Program(const fs::path& exe, const fs::path& work, const char* fault = nullptr) {
        if (fault) SetEnvironmentVariableA("BRUVANO_TEST_FAULT", fault);
        std::wstring cmd = L"\"" + exe.wstring() + L"\"";
        STARTUPINFOW si{};
        si.cb = sizeof si;
        started_ = CreateProcessW(exe.wstring().c_str(), cmd.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                  work.wstring().c_str(), &si, &pi_);
        if (fault) SetEnvironmentVariableA("BRUVANO_TEST_FAULT", nullptr);
    }
    ~Program() {
        if (!started_) return;
        if (WaitForSingleObject(pi_.hProcess, 0) == WAIT_TIMEOUT) TerminateProcess(pi_.hProcess, 99);
        WaitForSingleObject(pi_.hProcess, 10000);
        CloseHandle(pi_.hProcess);
        CloseHandle(pi_.hThread);
    }
    bool Started() const { return started_; }

    // A visible window of the program whose caption starts with the title; null at the
    // deadline.
    HWND WaitWindow(const std::wstring& title, int ms = 30000) {
        const auto end = Clock::now() + std::chrono::milliseconds(ms);
        for (;;) {
            Found f{pi_.dwProcessId, title, nullptr};
            EnumWindows(MatchWindow, reinterpret_cast<LPARAM>(&f));
            if (f.hwnd) return f.hwnd;
            if (Clock::now() > end || Ended()) return nullptr;
            // The program works on its own thread; wait for it to take its input again.
            WaitForInputIdle(pi_.hProcess, 100);
            WaitForSingleObject(pi_.hProcess, 20);
        }
    }
    bool WaitGone(HWND h, int ms = 15000) {
        const auto end = Clock::now() + std::chrono::milliseconds(ms);
        while (IsWindow(h) && IsWindowVisible(h)) {
            if (Clock::now() > end) return false;
            WaitForSingleObject(pi_.hProcess, 20);
        }
        return true;
    }
    // The exit code, or none when the program is still running at the deadline.
    std::optional<DWORD> WaitExit(int ms = 20000) {
        if (WaitForSingleObject(pi_.hProcess, ms) != WAIT_OBJECT_0) return std::nullopt;
        DWORD code = 0;
        GetExitCodeProcess(pi_.hProcess, &code);
        return code;
    }
    bool Ended() { return WaitForSingleObject(pi_.hProcess, 0) == WAIT_OBJECT_0; }

    // A key pressed and released on the main window, as the keyboard sends it.
    // The program is first let finish its start (it waits for input), and no modifier key
    // left down by an earlier test may change the key.
    void Press(HWND main, WORD vk) {
        WaitForInputIdle(pi_.hProcess, 30000);
        SetForegroundWindow(main);
        INPUT in[5] = {};
        const WORD keys[5] = {VK_SHIFT, VK_CONTROL, VK_MENU, vk, vk};
        for (int i = 0; i < 5; ++i) {
            in[i].type = INPUT_KEYBOARD;
            in[i].ki.wVk = keys[i];
            in[i].ki.dwFlags = i == 3 ? 0 : KEYEVENTF_KEYUP;
        }
        SendInput(5, in, sizeof(INPUT));
    }

private:
    bool started_ = false;
    PROCESS_INFORMATION pi_{};
};

class ErrorHandlerApp : public ::testing::Test {
protected:
    void SetUp() override {
        // The tables and a configuration without password or login, as after a first start,
        // made with nothing an earlier test left behind.
        test::EndProgram();
        GEN_DBF();
        Tables::CloseAll();
        ASSERT_TRUE(SaveConfig(folder_.Path(), CompanyConfig{}, nullptr));
    }
    void TearDown() override {
        try {
            Tables::CloseAll();
        } catch (...) {
        }
    }
    static fs::path RealProgram() { return TestFolder().parent_path().parent_path() / "bruvano.exe"; }
    static fs::path TestBuild() { return TestFolder() / "bruvano_faults.exe"; }
    std::string Log() { return ReadFile(folder_.Path() / kErrorLogName); }

    test::ScratchWorkingFolder folder_{"bruvano_errorsys"};
};

const std::wstring kMain = L"Gestione Bruvano";
const std::wstring kReport = L"Report Errore";

std::vector<std::string> Captions(HWND dlg) {
    std::vector<std::string> v;
    for (const auto& b : Buttons(dlg)) v.push_back(b.first);
    std::sort(v.begin(), v.end());
    return v;
}

TEST_F(ErrorHandlerApp, DamagedIndexOnF1OffersAllThreeChoicesContinueGoesOnEndExitsWithOne) {
    {
        std::ofstream cdx(folder_.File("FORNITO.CDX"), std::ios::binary | std::ios::trunc);
        cdx << std::string(100, '\x7F');
    }
    Program p(RealProgram(), folder_.Path());
    ASSERT_TRUE(p.Started());
    HWND main = p.WaitWindow(kMain);
    ASSERT_NE(main, nullptr) << "the main window never showed";

    p.Press(main, VK_F1);
    HWND dlg = p.WaitWindow(kReport);
    ASSERT_NE(dlg, nullptr) << "no error dialog after F1; exit code " << p.WaitExit(0).value_or(259) << "\n"
                            << Log().substr(0, 1500);
    EXPECT_EQ(Captions(dlg), (std::vector<std::string>{"&CONTINUA", "&RIPROVA", "&TERMINA", "Mostra errore.log"}));
    const std::string first = Log();
    EXPECT_NE(first.find("   ERRORE: Error DBFCDX/"), std::string::npos) << first;
    EXPECT_NE(first.find("FORNITO.CDX"), std::string::npos) << first;
    EXPECT_EQ(first.back(), '\x1A');

    ClickAt(ButtonOf(dlg, "&CONTINUA"));
    ASSERT_TRUE(p.WaitGone(dlg)) << "CONTINUA left the dialog open";
    EXPECT_FALSE(p.Ended()) << "CONTINUA ended the program";
    EXPECT_TRUE(IsWindow(main));

    // The program goes on: the same key reaches the same error, and TERMINA ends the run.
    p.Press(main, VK_F1);
    dlg = p.WaitWindow(kReport);
    ASSERT_NE(dlg, nullptr) << "no error dialog after the second F1";
    ClickAt(ButtonOf(dlg, "&TERMINA"));
    EXPECT_EQ(p.WaitExit(), std::optional<DWORD>(1));
    const std::string log = Log();
    for (const char* part : {"Application\r\n===========\r\n", "\r\nStack Calls\r\n", "\r\nSystem\r\n",
                             "\r\nVariables in use\r\n", "\r\nLinked table drivers\r\n====================\r\n   DBF/CDX\r\n",
                             "\r\nDataBases in use\r\n", "\r\nClasses in use:\r\n", "\r\nMemory Analysis\r\n"})
        EXPECT_NE(log.find(part), std::string::npos) << part << "\n" << log;
    EXPECT_NE(log.find("   Called from: "), std::string::npos) << log;
    EXPECT_EQ(log.find("KLAVMIRT2096"), std::string::npos) << "the operators' key in the log";
    EXPECT_EQ(log.find("TRAQ"), std::string::npos) << "the service password in the log";
    // No temporary copy of the log is left behind.
    for (const auto& e : fs::directory_iterator(folder_.Path())) EXPECT_NE(e.path().extension(), ".tmp") << e.path();
}

TEST_F(ErrorHandlerApp, TableHeldExclusivelyElsewhereAsksOnlyRetryCancel) {
    Handle* held = Tables::Open(folder_.File("FORNITO"), "FOR_1", true);
    ASSERT_NE(held, nullptr);
    Program p(RealProgram(), folder_.Path());
    ASSERT_TRUE(p.Started());
    HWND main = p.WaitWindow(kMain);
    ASSERT_NE(main, nullptr);
    p.Press(main, VK_F1);
    HWND box = p.WaitWindow(L"Apertura Archivio");
    ASSERT_NE(box, nullptr) << "no Retry/Cancel question";
    EXPECT_EQ(p.WaitWindow(kReport, 0), nullptr);
    HWND cancel = GetDlgItem(box, IDCANCEL);
    ASSERT_NE(cancel, nullptr);
    ClickAt(cancel);
    ASSERT_TRUE(p.WaitGone(box));
    EXPECT_EQ(p.WaitWindow(kReport, 500), nullptr) << "an error dialog after Cancel";
    EXPECT_FALSE(p.Ended());
    EXPECT_FALSE(fs::exists(folder_.Path() / kErrorLogName));
    held->Close();
}

// The test build's faults: each in the action of F1, each logged and shown with TERMINA
// alone, each ending the run with exit code 1.
TEST_F(ErrorHandlerApp, FaultsInAWindowActionAreLoggedAndEndTheRunWithOne) {
    const struct {
        const char* fault;
        const char* logged;
    } cases[] = {
        {"av", "Accesso non valido alla memoria"},
        {"stack", "Spazio dello stack esaurito"},
        {"throw", "Eccezione non gestita"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        fs::remove(folder_.Path() / kErrorLogName);
        Program p(TestBuild(), folder_.Path(), c.fault);
        ASSERT_TRUE(p.Started());
        HWND main = p.WaitWindow(kMain);
        ASSERT_NE(main, nullptr);
        p.Press(main, VK_F1);
        HWND dlg = p.WaitWindow(kReport);
        ASSERT_NE(dlg, nullptr) << "no error dialog";
        EXPECT_EQ(Captions(dlg), (std::vector<std::string>{"&TERMINA", "Mostra errore.log"}));
        ClickAt(ButtonOf(dlg, "&TERMINA"));
        EXPECT_EQ(p.WaitExit(), std::optional<DWORD>(1));
        const std::string log = Log();
        EXPECT_NE(log.find(c.logged), std::string::npos) << log;
        EXPECT_NE(log.find("   Called from: "), std::string::npos) << log;
    }
}

}  // namespace
}  // namespace bruvano
