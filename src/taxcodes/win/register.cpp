#include "taxcodes/win/register.h"

namespace bruvano {

void RegisterMunicipalities() {}

}  // namespace bruvano
