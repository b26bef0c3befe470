/*
 * Keeps one name-keyed map for each function type, plus the start hooks and one listener per shell
 * event, all alive for the whole run. Each map is a function-local static, so it is built on first
 * use by any register or find call, whatever the order in which the archives start. A later
 * registration under the same name replaces the earlier one. A name registered with an empty
 * function counts as absent everywhere. ClearRegistry returns all of it to the empty state.
 */
#include "shell/registry.h"

#include <map>

#include "gui/msgbox.h"
#include "shell/mainparts.h"
#include "shell/settings.h"

namespace bruvano {
namespace {

// Each template argument gets its own static map, so tasks, dialogs, copy, print and search
// routines never see each other's names.
template <typename Fn>
std::map<std::string, Fn>& Registry() {
    static std::map<std::string, Fn> m;
    return m;
}
template <typename Fn>
const Fn* Lookup(const std::string& name) {
    auto& m = Registry<Fn>();
    auto it = m.find(name);
    // An entry holding an empty function is treated like a missing one: nullptr here, so HasTask
    // is false and RunTask shows the notice.
    return it == m.end() || !it->second ? nullptr : &it->second;
}

using TaskFn = std::function<void()>;

StartHooks g_hooks;
std::map<ShellEvent, std::function<void()>> g_listeners;

}  // namespace

// operator[] creates or overwrites, so registering a name twice keeps only the last task.
void RegisterTask(const std::string& name, std::function<void()> task) { Registry<TaskFn>()[name] = std::move(task); }
bool HasTask(const std::string& name) { return Lookup<TaskFn>(name) != nullptr; }

void RunTask(const std::string& name) {
    if (const TaskFn* task = Lookup<TaskFn>(name)) {
        (*task)();
        return;
    }
    // Reached both for an unknown name and for one registered with an empty function.
    gui::MSGINFO(kNotAvailable, Prg().PRG_TIT);
}

void RegisterRecordDialog(const std::string& name, RecordDialogFn fn) { Registry<RecordDialogFn>()[name] = std::move(fn); }
void RegisterCopy(const std::string& name, CopyFn fn) { Registry<CopyFn>()[name] = std::move(fn); }
void RegisterPrint(const std::string& name, PrintFn fn) { Registry<PrintFn>()[name] = std::move(fn); }
void RegisterSearch(const std::string& name, SearchFn fn) { Registry<SearchFn>()[name] = std::move(fn); }
const RecordDialogFn* FindRecordDialog(const std::string& name) { return Lookup<RecordDialogFn>(name); }
const CopyFn* FindCopy(const std::string& name) { return Lookup<CopyFn>(name); }
const PrintFn* FindPrint(const std::string& name) { return Lookup<PrintFn>(name); }
const SearchFn* FindSearch(const std::string& name) { return Lookup<SearchFn>(name); }

void SetStartHooks(StartHooks hooks) { g_hooks = std::move(hooks); }
const StartHooks& GetStartHooks() { return g_hooks; }

// Only one listener per event: a second call replaces the first.
void OnShellEvent(ShellEvent e, std::function<void()> listener) { g_listeners[e] = std::move(listener); }

void RaiseShellEvent(ShellEvent e) {
    auto it = g_listeners.find(e);
    // An event with no listener, or an empty one, is simply ignored.
    if (it != g_listeners.end() && it->second) it->second();
}

void ClearRegistry() {
    Registry<TaskFn>().clear();
    Registry<RecordDialogFn>().clear();
    Registry<CopyFn>().clear();
    Registry<PrintFn>().clear();
    Registry<SearchFn>().clear();
    // Every hook becomes empty again, which the start reads as "not provided".
    g_hooks = {};
    g_listeners.clear();
}

}  // namespace bruvano
