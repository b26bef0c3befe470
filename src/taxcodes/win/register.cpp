/*
 * Binds the municipalities' dialog, copy and search routines under the names the list toolkit
 * looks them up by.
 */
#include "taxcodes/win/register.h"

#include "shell/listkit.h"
#include "taxcodes/win/municipalities.h"

namespace bruvano {

void RegisterMunicipalities() {
    RegisterRecordDialog("CIT_GET", [](int mode, ListDescriptor& d) { CIT_GET(mode, d); });
    RegisterCopy("CIT_REPL", [](Handle& h, ListDescriptor& d) { CIT_REPL(h, d); });
    RegisterSearch("CIT_SRC", [](ListDescriptor& d, std::optional<int> key) { CIT_SRC(d, key); });
}

}  // namespace bruvano
