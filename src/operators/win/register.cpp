#include "operators/win/register.h"

namespace bruvano {

void RegisterOperators() {}

}  // namespace bruvano
