#pragma once
namespace bruvano {
// The producers' tasks and routines: list window, dialog, copy, search, print.
void RegisterProducers();
}  // namespace bruvano
