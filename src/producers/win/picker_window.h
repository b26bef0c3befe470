#pragma once
// The producers picker: a modal list of the producers from which the producer fields of the
// movement, milling and summary dialogs choose one. Through the list toolkit's keys and pop-up
// producers can also be added, changed, deleted and viewed (the producer dialog, found by name)
// and the list searched.
#include <string>

#include "shell/listkit.h"

namespace bruvano {

inline constexpr const char* kProducersPickerTitle = "Archivio Produttori - F1=Ins - F2=Mod - F3=Can";

// The picker's descriptor: prefix "FOR_", print "FOR_STA", search "FOR_SRC", the plural
// "Produttori" in slot 8.
ListDescriptor ProducersPickerDescriptor();

// Opens the picker on an open producers handle, in its current order and at its current
// record. True when a producer was chosen (Enter, "Seleziona", a double click); the handle
// then stands on him. Esc and the close box choose nobody.
bool FOR_PICK(const std::string& alias);

}  // namespace bruvano
