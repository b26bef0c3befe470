#pragma once
namespace bruvano {
// The operators' tasks and routines, and the start-up password and login steps.
void RegisterOperators();
}  // namespace bruvano
