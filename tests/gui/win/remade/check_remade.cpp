// Linked with the program cGenPrg wrote: once that program's window is up and its message loop
// runs, the window is described and compared with the description of the form it was written
// from (expected.txt in the working folder). The same window: it is closed and the program
// ends as it would. Another: both descriptions are printed and the program ends with 1.
#include <windows.h>

#include <cstdio>

#include "describe.h"
#include "gui/persist.h"

namespace {

using namespace bruvano::gui;

bool g_done = false;

LRESULT CALLBACK OnMessage(int code, WPARAM w, LPARAM l) {
    if (code == HC_ACTION && !g_done && IsLoopRunning()) {
        for (const auto& win : GETALLWIN()) {
            if (!win || !win->hWnd || win->Parent() || win->ClassName() != "TWINDOW") continue;
            g_done = true;
            std::string made = bruvano::remade::Describe(*win);
            std::string expected = ReadWholeFile("expected.txt").value_or("(expected.txt non si legge)");
            if (made != expected) {
                std::printf("La finestra rifatta non e' quella scritta.\n--- attesa\n%s--- rifatta\n%s", expected.c_str(),
                            made.c_str());
                std::fflush(stdout);
                ExitProcess(1);
            }
            std::printf("La finestra rifatta e' quella scritta.\n");
            std::fflush(stdout);
            PostMessageW(win->hWnd, WM_CLOSE, 0, 0);
            break;
        }
    }
    return CallNextHookEx(nullptr, code, w, l);
}

// Set before the program's own main runs, on its thread.
[[maybe_unused]] const HHOOK g_hook = SetWindowsHookExW(WH_GETMESSAGE, OnMessage, nullptr, GetCurrentThreadId());

}  // namespace
