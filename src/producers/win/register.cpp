#include "producers/win/register.h"

namespace bruvano {

void RegisterProducers() {}

}  // namespace bruvano
