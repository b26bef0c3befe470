#pragma once
namespace bruvano {
// Registers every archive's tasks and routines by name; run once before the main window.
void RegisterProgram();
}  // namespace bruvano
