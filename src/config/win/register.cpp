#include "config/win/register.h"

#include "config/win/cfgdlg.h"
#include "config/win/privacy.h"
#include "shell/listkit.h"
#include "shell/registry.h"

namespace bruvano {

void RegisterConfiguration() {
    RegisterTask("CFG_PRG", [] { CFG_PRG(); });
    StartHooks hooks = GetStartHooks();
    hooks.firstRunConfiguration = [] { CFG_PRG(kFirstRunMarker); };
    hooks.damagedConfiguration = CFG_REPAIR;
    SetStartHooks(std::move(hooks));
    // The privacy notice of a list's current record, addressed as the list's archive: the
    // producers list (prefix "FOR_") prints the kind "FOR".
    RegisterPrint("STA_PRVCY", [](ListDescriptor& d, bool preview) {
        if (Handle* h = d.Table()) STA_PRVCY(*h, preview, d.cPrefix.substr(0, d.cPrefix.find('_')));
    });
}

}  // namespace bruvano
