// Entry point of the program: every archive registers its tasks, then the start routine runs
// the whole program.
#include <windows.h>

#include "app/program.h"
#include "shell/win/mainwin.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    bruvano::RegisterProgram();
    return bruvano::MAIN();
}
