#include "operators/win/register.h"

#include "config/config.h"
#include "operators/win/gates.h"
#include "operators/win/operators_win.h"
#include "shell/win/mainwin.h"

namespace bruvano {

void RegisterOperators() {
    RegisterTask("OPE_BRW", [] { OPE_BRW(); });
    RegisterOperatorRoutines();
    StartHooks hooks = GetStartHooks();
    // c_PASS read anew at the prompt: blank means the service password stands in.
    hooks.startupPassword = [] { return PASSWORD(LoadConfig(std::filesystem::current_path()).config.pass); };
    hooks.operatorLogin = OPE_LOGIN;
    SetStartHooks(std::move(hooks));
}

}  // namespace bruvano
