#pragma once
// The producer dialog: adds, changes, deletes or shows one producer of the descriptor's table
// handle, with the checks of the VAT number and the fiscal code and the warnings when another
// producer already holds either of them.
#include <string>

#include "gui/win/get.h"
#include "shell/listkit.h"
#include "table/date.h"

namespace bruvano {

// The buffers of one running producer dialog: texts as wide as their fields.
struct ProducerDialogBuffers {
    double aCODFOR = 0;
    std::string aDESFOR = std::string(50, ' '), aDESAGG = std::string(50, ' ');
    Date aNATOIL{};
    std::string aSESSO = " ";
    std::string aNATOA = std::string(30, ' '), aNATOPROV = std::string(2, ' '), aNATOCAP = std::string(5, ' ');
    std::string aVIA = std::string(50, ' '), aCITTA = std::string(30, ' ');
    std::string aPROV = std::string(2, ' '), aCAP = std::string(5, ' ');
    std::string aPIVA = std::string(11, ' '), aCODFISC = std::string(16, ' ');
    std::string aTELEFONO = std::string(50, ' '), aFAX = std::string(50, ' '), aCELL = std::string(50, ' ');
    std::string aEMAIL = std::string(50, ' '), aWEB = std::string(50, ' ');
    std::string aNOTEFOR;
    std::string aSESSODES = std::string(10, ' ');  // "MASCHIO", "FEMMINA" or blank
};

// The record at the handle's position into the buffers.
void FOR_RIE(const Handle& h, ProducerDialogBuffers& b);
// The word shown for a sex code.
std::string SexWord(const std::string& sesso);

// The dialog in mode 1 new, 2 change, 3 delete, 4 view, lowered to 4 by the operator's
// level. False when an existing producer was asked for and the handle has no current record.
bool FOR_GET(int mode, ListDescriptor& d);
// Saves the buffers in the mode on the descriptor's handle and tells the user; true.
bool FOR_REG(int mode, ListDescriptor& d, ProducerDialogBuffers& b);
// The twenty buffers into the current record, in field order; true.
bool FOR_REPL(Handle& h, const ProducerDialogBuffers& b);
// The buffers of the innermost producer dialog running, nullptr when none (for the copy
// routine found by name).
ProducerDialogBuffers* RunningProducerBuffers();

// Checks of the VAT-number and fiscal-code fields of the producer `code`: true lets the
// field be left. The fiscal code is computed from the buffers' birth data when empty.
bool FOR_PIVA(gui::TGet& field, double code);
bool FOR_CF(gui::TGet& field, double code, const ProducerDialogBuffers& b);

inline constexpr const char* kProducerSaved = "Produttore Salvato !";
inline constexpr const char* kProducerDeleted = "Produttore Cancellato !";

}  // namespace bruvano
