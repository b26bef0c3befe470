#include "bins/win/register.h"

namespace bruvano {

void RegisterMovements() {}

}  // namespace bruvano
