#pragma once
// The period dialogs of the movement summaries. "&CONFERMA" ends the dialog and runs the
// summary on its buffers, which live until the report (and its preview) has ended.
#include "bins/summaries.h"

namespace bruvano {

// Period and producer; the producer must be chosen before the summary runs.
void RIEP_PRD(const ReportTarget& target = {});
// Period only.
void RIEP_LOC(const ReportTarget& target = {});

}  // namespace bruvano
