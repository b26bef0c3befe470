#include "bins/win/milling_register.h"

#include "bins/win/milling.h"
#include "gui/runonce.h"
#include "shell/registry.h"

namespace bruvano {

void RegisterMilling() {
    // F3, the menu item and the bar button all reach it: a second one never opens over the
    // first, whichever way each came.
    RegisterTask("MOL_BRV", [] { gui::RunOnce("MOL_BRV", [] { MOL_BRV(); }); });
}

}  // namespace bruvano
