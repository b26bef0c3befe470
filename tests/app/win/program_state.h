#pragma once
// What a test of the whole program leaves behind, set back to nothing: the open tables, the
// main window's parts, the logged operator, every registration and hook, the interfaces;
// and the program's start and end as a test drives them.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>

#include "app/win/mainwin.h"
#include "app/win/program.h"
#include "config/config.h"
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

// The working folder made ready for a start: the company data (its name only), the program's
// parts registered.
inline ::testing::AssertionResult ReadyToStart() {
    CompanyConfig c;
    c.rag1 = "OLEIFICIO";
    std::string err;
    if (!SaveConfig(std::filesystem::current_path(), c, &err)) return ::testing::AssertionFailure() << err;
    RegisterProgram();
    return ::testing::AssertionSuccess();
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
