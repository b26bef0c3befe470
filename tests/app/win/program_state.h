#pragma once
// What a test of the whole program leaves behind, set back to nothing: the open tables, the
// main window's parts, the logged operator, every registration and hook, the interfaces.
#include "app/win/mainwin.h"
#include "gui/msgbox.h"
#include "shell/listkit.h"
#include "shell/registry.h"
#include "shell/settings.h"
#include "shell/tables.h"
#include "shell/ui.h"

namespace bruvano::test {

inline void EndProgram() {
    try {
        Tables::CloseAll();
    } catch (...) {
    }
    SetQuitHook(nullptr);
    gui::SetMsgBoxHook(nullptr);
    MainParts() = MainWindowParts{};
    Prg().PRG_CDOP = 0;
    Prg().PRG_LVOP = 9;
    ClearRegistry();
    SetUi(nullptr);
    SetListUi(nullptr);
}

}  // namespace bruvano::test
