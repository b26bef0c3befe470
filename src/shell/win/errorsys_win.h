#pragma once
// The run-time error handler with windows: ERRORSYS installs ERRORDIALOG for every error the
// program raises (window classes, configuration, spreadsheet writer, table services), for
// every exception that leaves a window's event handler, and for what C++ cannot turn into an
// error record: an exception nobody catches and a processor fault (access violation, stack
// overflow). Faults are reported from a thread kept in reserve for them, with a stack of its
// own, while the faulting thread waits; they can neither retry nor default.
#include <string>
#include <vector>

#include "gui/error.h"
#include "shell/errorsys.h"
#include "table/value.h"

namespace bruvano {

// Installs the handler; once, before the start routine.
void ERRORSYS();
// The handler: the silent kinds answer at once; anything else is logged to errore.log and
// shown in "Report Errore". Answers true (retry) or false (default), or ends the program
// with exit code 1 (no choice, or an error during the start).
Value ERRORDIALOG(const gui::ErrorObject& e);
// The processor's name from the registry, "" when it cannot be read.
std::string GETCPU();
// The version of Windows the program runs on, as the system itself tells it (not as a
// compatibility shim would); zeros when it cannot be read.
struct WindowsVersion {
    int major = 0, minor = 0, build = 0;
    std::string servicePack;
};
WindowsVersion GetWindowsVersion();

// The start is over: from now on a choice of the dialog counts. Before, every error ends
// the program, whatever is chosen.
void ErrorsysStartDone();
// Closes every open table (flushed and unlocked) and ends the process with the exit code.
[[noreturn]] void EndRun(int code);

// The routines on the current stack, from the caller of this function outwards (the
// handler's own frames left out); names as far as the symbols resolve them.
std::vector<StackFrame> CallStack();

}  // namespace bruvano
