#pragma once
namespace bruvano {
// The municipalities' routines (dialog, copy, search) in the list toolkit's registry.
void RegisterMunicipalities();
}  // namespace bruvano
