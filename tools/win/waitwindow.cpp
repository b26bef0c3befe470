// waitwindow SECONDS: waits, at most SECONDS, until another program shows a window with a
// title and has painted it, so a screenshot taken next shows the program and not an empty
// desktop. Exit code 0 when it did, 1 when the time ran out.
#include <windows.h>

#include <cstdlib>

namespace {
struct Search {
    DWORD self;
    HWND found;
};

BOOL CALLBACK Look(HWND h, LPARAM p) {
    auto* s = reinterpret_cast<Search*>(p);
    DWORD pid = 0;
    GetWindowThreadProcessId(h, &pid);
    if (pid == s->self || !IsWindowVisible(h) || GetWindowTextLengthW(h) == 0) return TRUE;
    wchar_t cls[64] = {};
    GetClassNameW(h, cls, 64);
    // The desktop's own windows belong to Wine's shell, not to the program.
    if (lstrcmpW(cls, L"Progman") == 0 || lstrcmpW(cls, L"Shell_TrayWnd") == 0) return TRUE;
    s->found = h;
    return FALSE;
}

// Shown, its pending messages handled and nothing left to paint.
bool Ready(HWND h) {
    DWORD_PTR r = 0;
    if (!SendMessageTimeoutW(h, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 1000, &r)) return false;
    return !GetUpdateRect(h, nullptr, FALSE);
}
}  // namespace

int main(int argc, char** argv) {
    const DWORD seconds = argc > 1 ? static_cast<DWORD>(std::atoi(argv[1])) : 120;
    const ULONGLONG end = GetTickCount64() + seconds * 1000ULL;
    HANDLE never = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    while (GetTickCount64() < end) {
        Search s{GetCurrentProcessId(), nullptr};
        EnumWindows(Look, reinterpret_cast<LPARAM>(&s));
        if (s.found && Ready(s.found)) return 0;
        // Nothing to be told of another process's windows: look again shortly.
        WaitForSingleObject(never, 100);
    }
    return 1;
}
