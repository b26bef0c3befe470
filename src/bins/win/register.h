#pragma once
namespace bruvano {
// The movement, movements-list and milling tasks and their routines.
void RegisterMovements();
}  // namespace bruvano
