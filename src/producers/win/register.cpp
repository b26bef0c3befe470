/*
 * Binds the producers' list window, record dialog, search and printed list to the names the shell
 * registry looks them up by. The print routine hands the list toolkit a fixed set of browse
 * columns, one of them built from two cells of each row, and a heading taken from CFG_RAG of the
 * working directory.
 */
#include "producers/win/register.h"

#include <filesystem>

#include "config/config.h"
#include "producers/win/producer_dialog.h"
#include "producers/win/producers_list.h"
#include "shell/listkit.h"
#include "shell/registry.h"
#include "shell/settings.h"
#include "shell/win/listprint.h"

namespace bruvano {

void RegisterProducers() {
    RegisterTask("FOR_BRW", [] { FOR_BRW(); });
    RegisterRecordDialog("FOR_GET", [](int mode, ListDescriptor& d) { FOR_GET(mode, d); });
    RegisterSearch("FOR_SRC", [](ListDescriptor& d, std::optional<int> key) { FOR_SRC(d, key); });
    // The printed list: the browse's name, code, street, phones and e-mail.
    RegisterPrint("FOR_STA", [](ListDescriptor& d, bool preview) {
        PrintList(d, preview,
                  {BrowseColumn("Nominativo", 1, 35), BrowseNumberColumn("Codice", 2, 5, Prg().PC_COD),
                   BrowseColumn("Indirizzo", 3, 25),
                   {"Telefono/Cellulare", 30, "",
                    [](const std::vector<Value>& row) {
                        // Both cells are trimmed and joined by one space, so a row with only cell
                        // 11 prints it after a leading space, and a row with neither prints a
                        // single space.
                        return Trim(BrowseCell(row, 9)) + " " + Trim(BrowseCell(row, 11));
                    },
                    ""},
                   BrowseColumn("E-mail", 12, 20)},
                  CFG_RAG(std::filesystem::current_path()));
    });
}

}  // namespace bruvano
