#pragma once
// What the program finds by name or calls back, filled by each archive at start: the tasks
// that the menu, the bar and the hot keys start (FOR_BRW, BRV_NEW, ...), the routines a list
// reaches by name (record dialogs, copy, print and search), the steps of the start that the
// archives provide, and the events after which the main window shows itself anew.
//
// The archives register here and raise the events; only the program's top runs the start
// and listens, so no archive needs the main window.
#include <functional>
#include <optional>
#include <string>

namespace bruvano {

class Handle;
struct ListDescriptor;

// ---- tasks by name ----
void RegisterTask(const std::string& name, std::function<void()> task);
bool HasTask(const std::string& name);
// Runs the task, or tells that it is not available yet.
void RunTask(const std::string& name);

// ---- routines found by name ----
using RecordDialogFn = std::function<void(int mode, ListDescriptor& d)>;          // prefix + "GET"
using CopyFn = std::function<void(Handle& h, ListDescriptor& d)>;                 // prefix + "REPL"
using PrintFn = std::function<void(ListDescriptor& d, bool preview)>;             // slot 6
using SearchFn = std::function<void(ListDescriptor& d, std::optional<int> key)>;  // slot 7

void RegisterRecordDialog(const std::string& name, RecordDialogFn fn);
void RegisterCopy(const std::string& name, CopyFn fn);
void RegisterPrint(const std::string& name, PrintFn fn);
void RegisterSearch(const std::string& name, SearchFn fn);
// nullptr when no routine of that name is registered.
const RecordDialogFn* FindRecordDialog(const std::string& name);
const CopyFn* FindCopy(const std::string& name);
const PrintFn* FindPrint(const std::string& name);
const SearchFn* FindSearch(const std::string& name);

// ---- the steps of the start that the archives provide ----
struct StartHooks {
    // The configuration in its first-run form (no configuration password). None: the
    // missing file means the defaults.
    std::function<void()> firstRunConfiguration;
    // A CONFIG.MEM that cannot be read (the reason given): its switches cannot say which
    // gates stand, so only the service password passes, into the configuration to repair
    // it. True when the file reads soundly afterwards; false (or none) ends the program.
    std::function<bool(const std::string& error)> damagedConfiguration;
    // The start-up password against the stored verifier; false ends the program.
    std::function<bool()> startupPassword;
    // The operator login; false ends the program.
    std::function<bool()> operatorLogin;
};
void SetStartHooks(StartHooks hooks);
// The hooks set so far (each archive adds its own steps to them).
const StartHooks& GetStartHooks();

// ---- what changes the main window ----
enum class ShellEvent {
    ConfigurationSaved,  // the menu follows the operator switch
    OperatorLoggedIn,    // the message bar names the operator
};
// The one listener of an event (a later one replaces it; none: nobody listens).
void OnShellEvent(ShellEvent e, std::function<void()> listener);
void RaiseShellEvent(ShellEvent e);

// Forgets every task, routine, start hook and listener (tests start from nothing).
void ClearRegistry();

}  // namespace bruvano
