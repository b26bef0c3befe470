#include "app/win/program.h"

#include "bins/win/milling_register.h"
#include "bins/win/register.h"
#include "bins/win/register_summaries.h"
#include "config/win/register.h"
#include "operators/win/register.h"
#include "phonebook/win/phonebook_win.h"
#include "producers/win/register.h"
#include "reporting/win/printing.h"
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
    RegisterPhoneBook();
    InstallPrinting();
}

}  // namespace bruvano
