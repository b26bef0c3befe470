#pragma once
// The producer dialog: adds, changes, deletes or shows one producer of the descriptor's table
// handle, with the checks of the VAT number and the fiscal code and the warnings when another
// producer already holds either of them.
#include <string>

#include "gui/win/get.h"
#include "producers/producer_record.h"
#include "shell/listkit.h"

namespace bruvano {

// The dialog in mode 1 new, 2 change, 3 delete, 4 view, lowered to 4 by the operator's
// level. False when an existing producer was asked for and the handle has no current record.
bool FOR_GET(int mode, ListDescriptor& d);

// Checks of the VAT-number and fiscal-code fields of the producer `code`: true lets the
// field be left. The fiscal code is computed from the buffers' birth data when empty.
bool FOR_PIVA(gui::TGet& field, double code);
bool FOR_CF(gui::TGet& field, double code, const ProducerDialogBuffers& b);

}  // namespace bruvano
