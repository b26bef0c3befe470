#pragma once
// Re-entry guard for tasks started by the user: a hot key, a menu item or a bar button. A task
// opens its window in a nested loop, where the same key (held down) or the same item can
// reach it again; it must not start a second time while the first is still running.
#include <functional>
#include <string>

namespace bruvano::gui {

// Runs fn unless the task named key is running; answers whether fn ran. The task counts as
// running until fn returns or throws.
bool RunOnce(const std::string& key, const std::function<void()>& fn);
bool TaskRunning(const std::string& key);
// The task name of a program-wide hot key.
std::string HotKeyTask(int nKey);

}  // namespace bruvano::gui
