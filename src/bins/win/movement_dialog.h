#pragma once
// The movement dialog: a new loan or return from the main window (BRV_NEW), and the record
// dialog of the movements list in its four modes (BRV_GET).
#include "bins/movement_entry.h"
#include "shell/listkit.h"

namespace bruvano {

// F2, the "Bruvano" button and the menu item: a new movement on a handle of its own. False
// when the logged operator may only view.
bool BRV_NEW();
// The dialog in a mode on the descriptor's handle (its current record in modes 2 to 4).
// False when a movement was asked for and there is none.
bool BRV_GET(int mode, ListDescriptor& d);

}  // namespace bruvano
