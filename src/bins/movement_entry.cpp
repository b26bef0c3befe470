/*
 * Moves one movement between the current record of a handle and the dialog's MovementBuffers.
 * BRV_RIE fills the buffers from the record, BRV_REPL writes them back, and BRV_REG gives BRV_REPL
 * to SaveRecord as the write step of the mode's save. The notes pass through cNoteStart, so NOTE
 * is written only when its text differs from what was loaded. The other functions are rules the
 * dialog asks without touching the table, except CountMovements, which opens a handle of its own
 * to count records for MovementsTitle.
 */
#include "bins/movement_entry.h"

#include <cstdio>

#include "bins/movements.h"
#include "gui/picture.h"
#include "shell/recordsave.h"
#include "shell/settings.h"
#include "shell/tables.h"
#include "table/strings.h"

namespace bruvano {
namespace {

// A value that is not text gives an empty string, so the buffer never holds a non-text field.
std::string Text(const Handle& h, const char* field) {
    Value v = h.Get(field);
    return v.IsText() ? v.Text() : std::string();
}

}  // namespace

MovementBuffers NewMovementBuffers(int mode, Date today) {
    MovementBuffers b;
    // Only a new movement is pre-dated; any other mode keeps the default-constructed Date.
    if (mode == kModeNew) b.aDATAREG = today;
    return b;
}

ListDescriptor MovementDescriptor() {
    ListDescriptor d = MakeListDescriptor(ListKind::Window, "BRV_", "BRV_STA", "BRV_SRC", kMovementNoun, kMovementsNoun);
    d.cIcon = "BRV_ICO";
    return d;
}

bool BRV_RIE(Handle& h, MovementBuffers& b) {
    // At the end of the table the buffers are left untouched.
    if (h.Eof()) return false;
    b.aDATAREG = h.Get("DATAREG").AsDate();
    b.aDATI = h.Get("DATI").Number();
    b.aRESI = h.Get("RESI").Number();
    b.aLOCAZIO = Text(h, "LOCAZIO");
    b.aNUMERI = Text(h, "NUMERI");
    b.aMOLE = h.Get("MOLE").Logical();
    b.aDATAMOLE = h.Get("DATAMOLE").AsDate();
    // Both aNOTE and cNoteStart get the same text, empty when unreadable, so BRV_REPL sees no
    // change unless the user edits the notes.
    const std::optional<std::string> note = ReadMemoOrDefault(h, "NOTE");
    b.lNoteRead = note.has_value();
    b.aNOTE = b.cNoteStart = note.value_or("");
    b.aCODFOR = h.Get("CODFOR").Number();
    b.aDESFOR = Text(h, "DESFOR");
    b.aDESAGG = Text(h, "DESAGG");
    b.aVIA = Text(h, "VIA");
    b.aCITTA = Text(h, "CITTA");
    b.aPROV = Text(h, "PROV");
    b.aCAP = Text(h, "CAP");
    b.aPIVA = Text(h, "PIVA");
    b.aCODFISC = Text(h, "CODFISC");
    b.aTELEFONO = Text(h, "TELEFONO");
    // The producer field's variable is derived from the loaded code; it has no column of its own.
    b.aSRCFOR = Transform(Value(b.aCODFOR), "999999");
    return true;
}

void BRV_REPL(Handle& h, const MovementBuffers& b) {
    h.Put("DATAREG", Value(b.aDATAREG));
    h.Put("DATI", Value(b.aDATI));
    h.Put("RESI", Value(b.aRESI));
    h.Put("LOCAZIO", Value(b.aLOCAZIO));
    h.Put("NUMERI", Value(b.aNUMERI));
    h.Put("MOLE", Value(b.aMOLE));
    // A cleared milled mark also clears the stored date: aMOLE false with aDATAMOLE set still
    // writes an empty date.
    h.Put("DATAMOLE", Value(b.aMOLE ? b.aDATAMOLE : Date()));
    // The test compares with the loaded text, not lNoteRead, so unreadable notes are replaced only
    // when the user typed something.
    if (b.aNOTE != b.cNoteStart) h.Put("NOTE", Value(b.aNOTE));
    h.Put("CODFOR", Value(b.aCODFOR));
    h.Put("DESFOR", Value(b.aDESFOR));
    h.Put("DESAGG", Value(b.aDESAGG));
    h.Put("VIA", Value(b.aVIA));
    h.Put("CITTA", Value(b.aCITTA));
    h.Put("PROV", Value(b.aPROV));
    h.Put("CAP", Value(b.aCAP));
    h.Put("PIVA", Value(b.aPIVA));
    h.Put("CODFISC", Value(b.aCODFISC));
    h.Put("TELEFONO", Value(b.aTELEFONO));
}

bool BRV_REG(int mode, ListDescriptor& d, const MovementBuffers& b) {
    RecordSave s([&b](Handle& h) { BRV_REPL(h, b); }, kMovementSaved, kMovementDeleted);
    // A new record needs bins lent or returned: DATI 0 and RESI 0 appends nothing, DATI 3 and RESI
    // 0 appends. Both lambdas hold b by reference and are used only within SaveRecord's call.
    s.mayAppend = [&b] { return b.aDATI > 0 || b.aRESI > 0; };
    return SaveRecord(mode, d, s);
}

std::optional<std::string> BinCountRefusal(double count) {
    if (count < 0) return std::string(kNegativeBins);
    return std::nullopt;
}

bool LocationPrefillApplies(int mode, double returned, const std::string& location) {
    // Checked first, so no mode pre-fills when no bins come back.
    if (returned <= 0) return false;
    if (mode == kModeNew) return true;
    if (mode == kModeChange) return IsBlank(location);
    return false;
}

std::string MovementsTitle(long count) {
    std::string t = "PRESTITO/RESTITUZIONE BRUVANO";
    // Zero or negative counts read "nessun", 1 takes the singular noun, and larger counts take the
    // plural.
    if (count <= 0) return t + " - [ nessun " + kMovementNoun + " ]";
    if (count == 1) return t + " - [ 1 " + kMovementNoun + " ]";
    // The mask pads the number, so it is trimmed before being joined into the title.
    const std::string n = Trim(Transform(Value(static_cast<double>(count)), "@E 999,999,999"));
    return t + " - [ " + n + " " + kMovementsNoun + " ]";
}

std::optional<long> CountMovements() {
    OwnHandle h(kMovementsTable);
    if (!h) return std::nullopt;
    long n = 0;
    // The section is held for the whole loop, so the count comes from one uninterrupted pass.
    Handle::ReadSection section(*h);
    for (h->GoTop(); !h->Eof(); h->Skip(1)) ++n;
    return n;
}

}  // namespace bruvano
