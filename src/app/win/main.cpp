// Entry point of the program: every archive registers its tasks, then the start routine runs
// the whole program.
#include <windows.h>

#include "app/win/mainwin.h"
#include "app/win/program.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    bruvano::RegisterProgram();
    return bruvano::MAIN();
}
