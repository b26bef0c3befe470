#pragma once
// The municipalities picker and its record dialog. The picker opens on a handle of its own
// (COMUNE opens and closes it); the dialog, the copy and the search work on that handle through
// the picker's descriptor and are reached by name from the list toolkit.
#include <optional>
#include <string>

#include "shell/listkit.h"
#include "table/table.h"

namespace bruvano {

inline constexpr const char* kMunicipalitiesPickerTitle = "Archivio Comuni - F1=Ins - F2=Mod - F3=Can";

// The municipality dialog's buffers, one per field.
struct MunicipalityBuffers {
    std::string aCODICE = std::string(4, ' ');
    std::string aCOMUNE = std::string(30, ' ');
    std::string aPROV = std::string(2, ' ');
    std::string aCAP = std::string(5, ' ');
    std::string aCODREG = std::string(2, ' ');
    std::string aCODPRV = std::string(3, ' ');
    std::string aCODCOM = std::string(3, ' ');
};

// The picker's descriptor: prefix "CIT_", search "CIT_SRC", the plural "Comuni" in slot 8.
ListDescriptor MunicipalitiesDescriptor();

// The picker on an open COMUNI handle, at its current record; true when a row was chosen
// (the handle then stands on it).
bool CIT_PICK(const std::string& alias);

// The municipality dialog in edit mode 1-4 on the descriptor's handle. The logged operator's
// level may lower the mode to view (the title keeps the requested one). False when there is
// no row to change, delete or show.
bool CIT_GET(int mode, ListDescriptor& d);
// The buffers of the dialog running on the descriptor into the handle's current record.
void CIT_REPL(Handle& h, ListDescriptor& d);
void CIT_REPL(Handle& h, const MunicipalityBuffers& b);
// The toolkit's search on the picker.
void CIT_SRC(ListDescriptor& d, std::optional<int> key = std::nullopt);

}  // namespace bruvano
