#pragma once
namespace bruvano {
// The configuration task, the first-run configuration step and the privacy notice.
void RegisterConfiguration();
}  // namespace bruvano
