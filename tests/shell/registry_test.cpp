/*
 * Exercises the shell's process-wide registry. Tasks run by name, and an unregistered one shows a
 * not-available message titled with the program title. Each event keeps one listener, and a later
 * one replaces it. ClearRegistry forgets tasks, listeners and start hooks.
 */
#include "shell/registry.h"

#include <gtest/gtest.h>

#include <vector>

#include "gui/msgbox.h"
#include "shell/mainparts.h"
#include "shell/settings.h"

namespace bruvano {
namespace {

// What the archives register and what the top listens to, and a task nobody has registered.
TEST(Registry, TasksHooksAndEventsUntilCleared) {
    // Cleared first, so tasks or listeners left by other tests cannot answer.
    ClearRegistry();
    std::vector<std::string> seen;
    // Records each message box's text and title and answers it. The hook is removed at the end so
    // later tests get real boxes.
    gui::SetMsgBoxHook([&](const gui::MsgBoxRequest& r) {
        seen.push_back(r.text + "|" + r.title);
        return true;
    });
    // Sets PRG_TIT, which titles the not-available message.
    PRG_INIT();
    RunTask("RUB_TEL");
    EXPECT_EQ(seen, std::vector<std::string>{std::string(kNotAvailable) + "|" + Prg().PRG_TIT});
    EXPECT_FALSE(HasTask("RUB_TEL"));
    RegisterTask("RUB_TEL", [&] { seen.push_back("rubrica"); });
    EXPECT_TRUE(HasTask("RUB_TEL"));
    RunTask("RUB_TEL");
    EXPECT_EQ(seen.back(), "rubrica");

    RaiseShellEvent(ShellEvent::OperatorLoggedIn);  // nobody listens yet
    OnShellEvent(ShellEvent::OperatorLoggedIn, [&] { seen.push_back("bar"); });
    OnShellEvent(ShellEvent::ConfigurationSaved, [&] { seen.push_back("menu"); });
    RaiseShellEvent(ShellEvent::OperatorLoggedIn);
    OnShellEvent(ShellEvent::OperatorLoggedIn, [&] { seen.push_back("bar again"); });  // replaces
    RaiseShellEvent(ShellEvent::OperatorLoggedIn);
    RaiseShellEvent(ShellEvent::ConfigurationSaved);
    EXPECT_EQ(std::vector<std::string>(seen.end() - 3, seen.end()),
              (std::vector<std::string>{"bar", "bar again", "menu"}));

    StartHooks hooks = GetStartHooks();
    hooks.operatorLogin = [] { return true; };
    SetStartHooks(hooks);
    // After clearing, the task, the login hook and the saved-configuration listener are gone, so
    // raising the event adds nothing.
    ClearRegistry();
    EXPECT_FALSE(HasTask("RUB_TEL"));
    EXPECT_FALSE(GetStartHooks().operatorLogin);
    const size_t before = seen.size();
    RaiseShellEvent(ShellEvent::ConfigurationSaved);
    EXPECT_EQ(seen.size(), before);
    gui::SetMsgBoxHook({});
}

}  // namespace
}  // namespace bruvano
