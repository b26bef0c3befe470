#pragma once
namespace bruvano {
// The summaries' and the situation report's tasks.
void RegisterSummaries();
}  // namespace bruvano
