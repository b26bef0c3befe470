#pragma once
// The movement dialog: a new loan or return from the main window (BRV_NEW), and the record
// dialog of the movements list in its four modes (BRV_GET).
#include <functional>

#include "bins/movement_entry.h"
#include "bins/win/pickers.h"
#include "shell/listkit.h"

namespace bruvano {

// F2, the "Bruvano" button and the menu item: a new movement on a handle of its own. False
// when the logged operator may only view.
bool BRV_NEW();
// The dialog in a mode on the descriptor's handle (its current record in modes 2 to 4).
// False when a movement was asked for and there is none.
bool BRV_GET(int mode, ListDescriptor& d);

// The producer field's check (FOR_SEL); tests put a picker of their own in its place. An empty
// function restores FOR_SEL.
using ProducerCheck = std::function<bool(ProducerBuffers& b, gui::TGet& field, const ProducerLabels& labels)>;
void SetProducerCheck(ProducerCheck check);

}  // namespace bruvano
