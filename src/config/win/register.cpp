#include "config/win/register.h"

namespace bruvano {

void RegisterConfiguration() {}

}  // namespace bruvano
