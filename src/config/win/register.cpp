#include "config/win/register.h"

#include "config/win/cfgdlg.h"
#include "shell/registry.h"

namespace bruvano {

void RegisterConfiguration() {
    RegisterTask("CFG_PRG", [] { CFG_PRG(); });
    StartHooks hooks = GetStartHooks();
    hooks.firstRunConfiguration = [] { CFG_PRG(kFirstRunMarker); };
    hooks.damagedConfiguration = CFG_REPAIR;
    SetStartHooks(std::move(hooks));
}

}  // namespace bruvano
