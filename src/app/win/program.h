#pragma once
#include <functional>

namespace bruvano {
// Registers every archive's tasks and routines by name; run once before the main window.
void RegisterProgram();
// The whole program: ERRORSYS, the registrations (then `extra`, which a test build uses to
// add what the shipped program has not), MAIN; the exit code.
int RunProgram(const std::function<void()>& extra = {});
}  // namespace bruvano
