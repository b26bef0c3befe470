// Placeholder bodies until the field checks and the municipalities picker are written.
#include "taxcodes/win/taxfields.h"

namespace bruvano {

bool PIVA_CHK(gui::TGet&) { return true; }
bool CF_CHK(gui::TGet&) { return true; }
bool CF_MAKE(gui::TGet&, const std::string&, const std::string&, const Date&, const std::string&) { return true; }
bool COMUNE(gui::TGet&, gui::TGet*, gui::TGet*) { return true; }

}  // namespace bruvano
