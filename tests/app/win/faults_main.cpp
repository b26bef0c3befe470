// The test build of the program: the shipped program with one difference, for the error
// handler's tests only. When BRUVANO_TEST_FAULT names a fault, F1 (the producers list)
// provokes it inside the window action: "av" an access violation, "stack" a stack overflow,
// "throw" an exception nobody expects. The shipped program has no such way to crash.
#include <windows.h>

#include <cstdlib>
#include <stdexcept>
#include <string>

#include "app/win/program.h"
#include "shell/registry.h"

namespace {

volatile int g_depth = 1 << 30;  // never reached: the stack runs out first

int Deeper(int n) {
    volatile char room[2048];
    room[0] = static_cast<char>(n);
    if (n > g_depth) return 0;
    return Deeper(n + 1) + room[0];
}

void Provoke(const std::string& fault) {
    if (fault == "av") *static_cast<volatile int*>(nullptr) = 1;
    if (fault == "stack") Deeper(1);
    if (fault == "throw") throw std::runtime_error("prova di un'eccezione non attesa");
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    return bruvano::RunProgram([] {
        const char* fault = std::getenv("BRUVANO_TEST_FAULT");
        if (!fault) return;
        std::string f = fault;
        bruvano::RegisterTask("FOR_BRW", [f] { Provoke(f); });
    });
}
