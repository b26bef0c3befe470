/*
 * Binds each summaries task name to its routine; RIEP_PRD and RIEP_LOC are called without
 * arguments, so they get the default empty ReportTarget.
 */
#include "bins/win/register_summaries.h"

#include "bins/summaries.h"
#include "bins/win/summaries_win.h"
#include "shell/registry.h"

namespace bruvano {

void RegisterSummaries() {
    RegisterTask("SIT_MOL", [] { SIT_MOL(); });
    RegisterTask("RIEP_REST", [] { RIEP_REST(); });
    RegisterTask("RIEP_PRD", [] { RIEP_PRD(); });
    RegisterTask("RIEP_LOC", [] { RIEP_LOC(); });
    RegisterTask("RIEP_BRV", [] { RIEP_BRV(); });
}

}  // namespace bruvano
