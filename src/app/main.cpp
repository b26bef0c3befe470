// Entry point of the program: the start routine runs the whole program.
#include <windows.h>

#include "shell/win/mainwin.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) { return bruvano::MAIN(); }
