// Entry point of the program: the run-time error handler first, then every archive
// registers its tasks, then the start routine runs the whole program.
#include <windows.h>

#include "app/win/program.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) { return bruvano::RunProgram(); }
