#include "app/win/program.h"

#include "app/win/mainwin.h"
#include "bins/win/milling_register.h"
#include "bins/win/register.h"
#include "bins/win/register_summaries.h"
#include "config/win/register.h"
#include "gui/error.h"
#include "operators/win/register.h"
#include "producers/win/register.h"
#include "reporting/win/printing.h"
#include "shell/win/errorsys_win.h"
#include "shell/win/prginfo.h"
#include "taxcodes/win/register.h"

namespace bruvano {

void RegisterProgram() {
    RegisterMunicipalities();
    RegisterProducers();
    RegisterOperators();
    RegisterConfiguration();
    RegisterMovements();
    RegisterSummaries();
    RegisterMilling();
    InstallPrinting();
    RegisterAboutBox();
}

int RunProgram(const std::function<void()>& extra) {
    ERRORSYS();
    RegisterProgram();
    if (extra) extra();
    // What leaves MAIN outside every window's event handler still reaches the handler; the
    // start is not over then, so the run ends with exit code 1 whatever is chosen.
    try {
        return MAIN();
    } catch (...) {
        gui::ExceptionEscaped(std::current_exception());
    }
    EndRun(1);
}

}  // namespace bruvano
