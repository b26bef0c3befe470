/*
 * Binds the movement task names to their routines in the shell's registry, so the menu and the
 * list toolkit reach them by name: the new-movement and list tasks, the record dialog, the search
 * and the list print BRV_STA.
 */
#include "bins/win/register.h"

#include <filesystem>

#include "bins/movement_entry.h"
#include "bins/win/movement_dialog.h"
#include "bins/win/movements_list.h"
#include "config/config.h"
#include "shell/registry.h"
#include "shell/settings.h"
#include "shell/win/listprint.h"

namespace bruvano {

void RegisterMovements() {
    RegisterTask("BRV_NEW", [] { BRV_NEW(); });
    RegisterTask("BRV_BRW", [] { BRV_BRW(); });
    RegisterRecordDialog("BRV_GET", [](int mode, ListDescriptor& d) { BRV_GET(mode, d); });
    RegisterSearch("BRV_SRC", [](ListDescriptor& d, std::optional<int> key) { BRV_SRC(d, key); });
    // The columns, Prg().PC_ESI and the company heading are all taken when a print runs, not at
    // registration, so the heading follows CONFIG.MEM as it is at that moment.
    RegisterPrint("BRV_STA", [](ListDescriptor& d, bool preview) {
        PrintList(d, preview,
                  {BrowseColumn("Data Reg.", 1, 8), BrowseColumn("Nominativo", 2, 34),
                   BrowseNumberColumn("DATI", 3, 5, Prg().PC_ESI), BrowseNumberColumn("RESI", 4, 5, Prg().PC_ESI),
                   BrowseColumn("Locazione", 5, 19), BrowseColumn("Numeri", 6, 27),
                   BrowseColumn("Molitura del", 7, 8)},
                  CFG_RAG(std::filesystem::current_path()));
    });
}

}  // namespace bruvano
