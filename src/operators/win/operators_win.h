#pragma once
// The operators list window and the operator dialog.
#include "shell/listkit.h"

namespace bruvano {

// The operators window (menu "Tabella Operatori").
void OPE_BRW();
// The operator dialog in a requested mode (1 new, 2 change, 3 delete, 4 show); false without
// a dialog when modes 2 to 4 find no current record.
bool OPE_GET(int mode, ListDescriptor& d);
// The code check of a new operator: not 0 and not in the table.
bool OPE_CHK(int code);
// The routines the list toolkit finds by name: OPE_GET, OPE_REPL, OPE_SRC.
void RegisterOperatorRoutines();

}  // namespace bruvano
