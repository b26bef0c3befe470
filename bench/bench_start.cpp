// Start to the main window, under Windows (Wine): the program and the bare program started
// in turns from the same folder, each timed from its creation to its maximized window
// waiting for input (the start sequence done), then ended.
//
//   bench_start PROGRAM BARE FOLDER ROUNDS   one line a start: "avvio-programma <seconds>",
//                                            "avvio-nudo <seconds>"; a first start of each
//                                            (tables made, files cached) is not counted
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "stats.h"

namespace {

struct Search {
    DWORD pid;
    bool found;
};

BOOL CALLBACK IsMain(HWND h, LPARAM l) {
    auto* s = reinterpret_cast<Search*>(l);
    DWORD pid = 0;
    GetWindowThreadProcessId(h, &pid);
    if (pid == s->pid && IsWindowVisible(h) && (GetWindowLongW(h, GWL_STYLE) & WS_MAXIMIZE)) {
        s->found = true;
        return FALSE;
    }
    return TRUE;
}

// Seconds from the process's creation to its main window ready for input; -1 when it did not
// come within a minute.
double Start(const std::wstring& exe, const std::wstring& folder) {
    std::wstring cmd = L"\"" + exe + L"\"";
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    const double t0 = bench::Now();
    if (!CreateProcessW(exe.c_str(), cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(), &si, &pi))
        return -1;
    double seconds = -1;
    Search s{pi.dwProcessId, false};
    // A bench, not a test: the window is looked for every millisecond.
    while (bench::Now() - t0 < 60) {
        EnumWindows(IsMain, reinterpret_cast<LPARAM>(&s));
        if (s.found) break;
        if (WaitForSingleObject(pi.hProcess, 1) == WAIT_OBJECT_0) break;
    }
    if (s.found) {
        WaitForInputIdle(pi.hProcess, 60000);
        seconds = bench::Now() - t0;
    }
    TerminateProcess(pi.hProcess, 0);
    WaitForSingleObject(pi.hProcess, 60000);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return seconds;
}

std::wstring Wide(const char* s) {
    std::wstring w;
    for (; *s; ++s) w.push_back(static_cast<unsigned char>(*s));
    return w;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 5) {
        std::fprintf(stderr, "uso: %s PROGRAMMA NUDO CARTELLA GIRI\n", argv[0]);
        return 2;
    }
    const std::wstring program = Wide(argv[1]), bare = Wide(argv[2]), folder = Wide(argv[3]);
    const int rounds = std::atoi(argv[4]);
    if (Start(program, folder) < 0 || Start(bare, folder) < 0) {
        std::printf("avvio non riuscito\n");
        return 1;
    }
    for (int r = 0; r < rounds; ++r) {
        const bool programFirst = r % 2 == 0;
        for (int k = 0; k < 2; ++k) {
            const bool isProgram = (k == 0) == programFirst;
            const double s = Start(isProgram ? program : bare, folder);
            if (s < 0) {
                std::printf("avvio non riuscito\n");
                return 1;
            }
            std::printf("%s %.4f\n", isProgram ? "avvio-programma" : "avvio-nudo", s);
            std::fflush(stdout);
        }
    }
    return 0;
}
