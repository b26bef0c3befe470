#pragma once
// What a test of the whole program leaves behind, set back to nothing: the open tables, the
// main window's parts, the logged operator, every registration and hook, the interfaces;
// and the program's start and end as a test drives them.
#include <atomic>
#include <memory>

#include "app/win/mainwin.h"
#include "gui/msgbox.h"
#include "shell/listkit.h"
#include "shell/registry.h"
#include "shell/settings.h"
#include "shell/tables.h"
#include "shell/ui.h"
#include "support/win/harness.h"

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

// Starts the main window from the GUI thread's queue (its start may open modal dialogs) and
// waits until it is up.
inline bool StartProgram() {
    auto up = std::make_shared<std::atomic<bool>>(false);
    testgui::PostGui([up] {
        StartMainWindow();
        *up = true;
    });
    const bool ok = testgui::WaitFor([up] { return up->load(); }, "the main window", 20000);
    testgui::Idle();
    return ok;
}

// Closes the main window as the user would, every question answered yes.
inline void CloseProgram() {
    testgui::OnGui([] {
        gui::SetMsgBoxHook([](const gui::MsgBoxRequest&) { return true; });
        if (auto w = MainParts().OMAINWIN; w && w->hWnd) w->SendMsg(WM_SYSCOMMAND, SC_CLOSE, 0);
    });
    testgui::Idle();
}

}  // namespace bruvano::test
