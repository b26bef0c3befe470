/*
 * Adds the operator routines to the registry by name: the list window task, the record dialog,
 * copy and search routines, and the phone-book-style list print. It also sets the start hooks for
 * the start-up password prompt and the operator login.
 */
#include "operators/win/register.h"

#include "config/config.h"
#include "operators/win/gates.h"
#include "operators/win/operators_win.h"
#include "shell/listkit.h"
#include "shell/registry.h"
#include "shell/win/listprint.h"

namespace bruvano {

void RegisterOperators() {
    RegisterTask("OPE_BRW", [] { OPE_BRW(); });
    RegisterOperatorRoutines();
    // The three printed columns match the three browse columns: code formatted "9999", name, and
    // level.
    RegisterPrint("OPE_STA", [](ListDescriptor& d, bool preview) {
        PrintList(d, preview,
                  {BrowseNumberColumn("Codice", 1, 8, "9999"), BrowseColumn("Descrizione Operatore", 2, 35),
                   BrowseColumn("Livello", 3, 30)},
                  CFG_RAG(std::filesystem::current_path()));
    });
    StartHooks hooks = GetStartHooks();
    // c_PASS read anew at the prompt: blank means the service password stands in.
    hooks.startupPassword = [] { return PASSWORD(LoadConfig(std::filesystem::current_path()).config.pass); };
    hooks.operatorLogin = OPE_LOGIN;
    SetStartHooks(std::move(hooks));
}

}  // namespace bruvano
