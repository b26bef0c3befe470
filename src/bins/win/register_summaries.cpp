#include "bins/win/register_summaries.h"

namespace bruvano {

void RegisterSummaries() {}

}  // namespace bruvano
