#include "producers/win/register.h"

#include "producers/win/producer_dialog.h"
#include "producers/win/producers_list.h"
#include "shell/listkit.h"
#include "shell/win/mainwin.h"

namespace bruvano {

void RegisterProducers() {
    RegisterTask("FOR_BRW", [] { FOR_BRW(); });
    RegisterRecordDialog("FOR_GET", [](int mode, ListDescriptor& d) { FOR_GET(mode, d); });
    RegisterCopy("FOR_REPL", [](Handle& h, ListDescriptor&) {
        if (const ProducerDialogBuffers* b = RunningProducerBuffers()) FOR_REPL(h, *b);
    });
    RegisterSearch("FOR_SRC", [](ListDescriptor& d, std::optional<int> key) { return FOR_SRC(d, key); });
}

}  // namespace bruvano
