#pragma once
// The program's start: settings, program-wide variables, the main MDI window with its menu,
// its bar of the four daily tasks, the date label and the message bar; then, once the window
// is up, PRG_START: tables, first-run configuration, start-up password and login, hot keys.
//
// The tasks that the menu, the bar and the hot keys start are found by name in the shell's
// registry (FOR_BRW, BRV_NEW, ...), as are the steps of the start the archives provide; the
// window shows itself anew on the shell's events (configuration saved, operator logged in).
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gui/win/bar.h"
#include "gui/win/kit.h"
#include "gui/win/mdi.h"
#include "gui/win/menu.h"
#include "gui/win/msgbar.h"

namespace bruvano {

// The main window's parts (program-wide variables).
struct MainWindowParts {
    std::shared_ptr<gui::TMdiFrame> OMAINWIN;
    std::shared_ptr<gui::TIcon> OMAINICO;
    std::shared_ptr<gui::TBar> OMAINBAR;
    std::shared_ptr<gui::TSay> OMAINDATA;
    std::shared_ptr<gui::TMsgBar> OMAINMSG;
    HBITMAP OMAINBMP = nullptr;  // the background picture read by the last paint
};
MainWindowParts& MainParts();

// Runs the whole program; the exit code when the main window has closed.
int MAIN();
// Settings, variables and the main window, shown maximized with PRG_START as its
// initialisation; runs the message loop until the window is gone unless a loop already runs
// (then it returns at once: tests drive the window from their own loop).
std::shared_ptr<gui::TMdiFrame> StartMainWindow();
// The program-wide settings and variables: PRG_INIT, the folder of the executable, the
// desktop size, the two settings outside CONFIG.MEM; the problems with them, as Italian lines.
std::vector<std::string> PrepareRun();
void PRG_START();
std::shared_ptr<gui::TMenu> MAINMENU();
void MAIN_DATA();
void MAIN_MSG();
void PRG_SFONDO(HDC hDC);
// Closes every open table and ends the process with exit code 0 (a refused password or login).
[[noreturn]] void QuitProgram();
// Stands in for QuitProgram when the start refuses a password or login (tests: the start
// then stops where it is); none restores QuitProgram.
void SetQuitHook(std::function<void()> hook);

}  // namespace bruvano
