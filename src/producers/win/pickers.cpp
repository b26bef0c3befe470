// Placeholder bodies until the pickers are written.
#include "producers/win/pickers.h"

namespace bruvano {

bool FOR_SEL(ProducerBuffers&, gui::TGet&, const ProducerLabels&) { return false; }
bool PRD_SEL(ProducerBuffers&, gui::TGet&, gui::TGet&) { return false; }

}  // namespace bruvano
