#pragma once
// One producer as the producer dialog edits it, and its save: the rules that need no window.
// A new producer gets the next free code (see forcodes.h) when he is saved; if another
// workstation gave the same code at the same moment, the later record takes the next one.
// Deleting a producer keeps his movements: his code is never given again while they hold it.
#include <optional>
#include <string>

#include "shell/listkit.h"
#include "table/date.h"

namespace bruvano {

inline constexpr const char* kProducerSaved = "Produttore Salvato !";
inline constexpr const char* kProducerDeleted = "Produttore Cancellato !";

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
    // The notes as loaded: NOTEFOR is written only when they changed, so notes that could
    // not be read (lNoteRead false, shown empty) stay stored as they are.
    std::string cNoteStart;
    bool lNoteRead = true;
};

// The record at the handle's position into the buffers. Notes that cannot be read go to the
// error handler, whose default loads them empty (ReadMemoOrDefault).
void FOR_RIE(const Handle& h, ProducerDialogBuffers& b);
// The buffers into the current record, in field order; the notes only when they changed.
void FOR_REPL(Handle& h, const ProducerDialogBuffers& b);
// The word shown for a sex code.
std::string SexWord(const std::string& sesso);

// The code a new producer gets; no value when none can be given (the user has been told).
std::optional<double> NewProducerCode();

// Saves the buffers in the mode (1 new, 2 change, 3 delete) on the descriptor's handle
// through SaveRecord; a new producer's code goes into the buffers. True when a record was
// appended, changed or deleted.
bool FOR_REG(int mode, ListDescriptor& d, ProducerDialogBuffers& b);

}  // namespace bruvano
