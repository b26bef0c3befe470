#pragma once
// One movement as the movement dialog edits it, and the rules of its save that need no
// window: loading a record into the buffers, writing them back, the save of each edit mode,
// the checks of the bin counts and when leaving the returned-bins field pre-fills the
// location, and the counted title of the movements list. The buffers belong to one running
// dialog, which hands them to its save.
#include <optional>
#include <string>

#include "bins/producerbuf.h"
#include "shell/listkit.h"
#include "table/date.h"
#include "table/table.h"

namespace bruvano {

inline constexpr const char* kMovementNoun = "Prestito/Restituzione Bruvano";
inline constexpr const char* kMovementsNoun = "Prestiti/Restituzioni Bruvano";
inline constexpr const char* kMovementSaved = "Prestiti/Restituzioni Bruvano Salvato !";
inline constexpr const char* kMovementDeleted = "Prestiti/Restituzioni Bruvano Cancellato !";
inline constexpr const char* kNegativeBins = "Il numero dei bruvano non può essere negativo !";

// The dialog buffers: the producer's (filled by the picker or from the movement's copy) and
// the movement's own.
struct MovementBuffers : ProducerBuffers {
    Date aDATAREG;
    double aDATI = 0;
    double aRESI = 0;
    std::string aLOCAZIO = std::string(30, ' ');
    std::string aNUMERI = std::string(40, ' ');
    bool aMOLE = false;
    Date aDATAMOLE;
    std::string aNOTE;
    // The notes as loaded. NOTE is written only when they changed: notes that could not be
    // read (lNoteRead false, shown empty) stay stored as they are, and a damaged memo file
    // refuses no save that leaves the notes alone.
    std::string cNoteStart;
    bool lNoteRead = true;
    double nREST = 0;  // balance, last loan and last location labels
    std::string nINFO, nLOCA;
};

// Start values of the buffers for a mode: today's date in mode 1.
MovementBuffers NewMovementBuffers(int mode, Date today);

// The movements descriptor (no window and no browse until a list fills them).
ListDescriptor MovementDescriptor();

// Loads the current record into the buffers; false at the end of the table. Notes that cannot
// be read go to the error handler, whose default loads them empty (ReadMemoOrDefault).
bool BRV_RIE(Handle& h, MovementBuffers& b);
// Writes the buffers into the current record (locked or just appended). The milling date is
// kept only while the milled mark is set; the notes only when they changed.
void BRV_REPL(Handle& h, const MovementBuffers& b);

// The save of a mode on the descriptor's handle through SaveRecord: 1 appends only with bins
// lent or returned. True when a record was appended, changed or deleted.
bool BRV_REG(int mode, ListDescriptor& d, const MovementBuffers& b);

// The check of a bin-count field: the message refusing the value, none when it is accepted.
std::optional<std::string> BinCountRefusal(double count);

// Whether leaving the returned-bins field pre-fills the location: only when bins are returned,
// since a loan sets no full bins down; then always for a new movement, and when changing one
// only while the location is blank, so a stored location is never replaced unseen; never in
// the read-only modes.
bool LocationPrefillApplies(int mode, double returned, const std::string& location);

// The counted title of the movements list for a number of movements.
std::string MovementsTitle(long count);
// Counts the movements (deleted ones hidden, no filter) on a handle of its own; no value when
// the table could not be opened.
std::optional<long> CountMovements();

}  // namespace bruvano
