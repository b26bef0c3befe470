/*
 * Os() gives the installed table, or the platform's own when none is.
 */
#include "table/os.h"

namespace bruvano {

namespace {
const OsApi* g_installed = nullptr;
}

const OsApi& Os() { return g_installed ? *g_installed : OsPlatform(); }
void OsInstall(const OsApi* api) { g_installed = api; }

}  // namespace bruvano
