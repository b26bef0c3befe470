#pragma once
namespace bruvano {
// The configuration task and the first-run configuration step.
void RegisterConfiguration();
}  // namespace bruvano
