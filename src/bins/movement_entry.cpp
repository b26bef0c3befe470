#include "bins/movement_entry.h"

#include <cstdio>

#include "bins/movements.h"
#include "gui/msgbox.h"
#include "gui/picture.h"
#include "shell/settings.h"
#include "shell/tables.h"
#include "table/strings.h"

namespace bruvano {
namespace {

MovementBuffers* g_current = nullptr;

std::string Text(const Handle& h, const char* field) {
    Value v = h.Get(field);
    return v.IsText() ? v.Text() : std::string();
}

}  // namespace

MovementBuffers NewMovementBuffers(int mode, Date today) {
    MovementBuffers b;
    if (mode == kModeNew) b.aDATAREG = today;
    return b;
}

ListDescriptor MovementDescriptor() {
    ListDescriptor d = MakeListDescriptor(ListKind::Window, "BRV_", "BRV_STA", "BRV_SRC", kMovementNoun, kMovementsNoun);
    d.cIcon = "BRV_ICO";
    return d;
}

bool BRV_RIE(Handle& h, MovementBuffers& b) {
    if (h.Eof()) return false;
    b.aDATAREG = h.Get("DATAREG").AsDate();
    b.aDATI = h.Get("DATI").Number();
    b.aRESI = h.Get("RESI").Number();
    b.aLOCAZIO = Text(h, "LOCAZIO");
    b.aNUMERI = Text(h, "NUMERI");
    b.aMOLE = h.Get("MOLE").Logical();
    b.aDATAMOLE = h.Get("DATAMOLE").AsDate();
    b.aNOTE = Text(h, "NOTE");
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
    b.aSRCFOR = Transform(Value(b.aCODFOR), "999999");
    return true;
}

bool BRV_REPL(Handle& h, const MovementBuffers& b) {
    h.Put("DATAREG", Value(b.aDATAREG));
    h.Put("DATI", Value(b.aDATI));
    h.Put("RESI", Value(b.aRESI));
    h.Put("LOCAZIO", Value(b.aLOCAZIO));
    h.Put("NUMERI", Value(b.aNUMERI));
    h.Put("MOLE", Value(b.aMOLE));
    h.Put("DATAMOLE", Value(b.aMOLE ? b.aDATAMOLE : Date()));
    h.Put("NOTE", Value(b.aNOTE));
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
    return true;
}

bool MovementSave(int mode, ListDescriptor& d, const MovementBuffers& b) {
    Handle* h = d.Table();
    if (!h) return false;
    bool written = false;
    if (mode == kModeDelete) {
        if (!h->Eof() && R_LOCK(*h)) {
            h->Delete();
            written = true;
        }
    } else if (mode == kModeNew) {
        if (b.aDATI > 0 || b.aRESI > 0) {
            // The buffers go in only once the append holds a new record of ours: after a
            // failed append the current record is someone else's.
            if (h->Append()) {
                BRV_REPL(*h, b);
                written = true;
            } else {
                gui::MSGALERT(kAppendBusy);
            }
        }
    } else if (mode == kModeChange) {
        if (!h->Eof() && R_LOCK(*h)) {
            BRV_REPL(*h, b);
            written = true;
        }
    }
    h->Commit();
    h->Unlock();
    if (d.oBrw) {
        d.oBrw->UpStable();
        d.oBrw->Refresh();
    }
    if (!written) return false;
    switch (mode) {
        case kModeNew: gui::MSGINFO(kMovementSaved, Prg().PRG_TIT); break;
        case kModeChange: gui::MSGINFO(kChangesSaved, Prg().PRG_TIT); break;
        default: gui::MSGINFO(kMovementDeleted, Prg().PRG_TIT); break;
    }
    return true;
}

MovementBuffers* CurrentMovement() { return g_current; }
MovementScope::MovementScope(MovementBuffers& b) : prev_(g_current) { g_current = &b; }
MovementScope::~MovementScope() { g_current = prev_; }

std::optional<std::string> BinCountRefusal(double count) {
    if (count < 0) return std::string(kNegativeBins);
    return std::nullopt;
}

bool LocationPrefillApplies(int mode, const std::string& location) {
    if (mode == kModeNew) return true;
    if (mode == kModeChange) return IsBlank(location);
    return false;
}

std::string MovementsTitle(long count) {
    std::string t = "PRESTITO/RESTITUZIONE BRUVANO";
    if (count <= 0) return t + " - [ nessun " + kMovementNoun + " ]";
    if (count == 1) return t + " - [ 1 " + kMovementNoun + " ]";
    const std::string n = Trim(Transform(Value(static_cast<double>(count)), "@E 999,999,999"));
    return t + " - [ " + n + " " + kMovementsNoun + " ]";
}

std::optional<long> CountMovements() {
    const std::string name = APRI_DB(kMovementsTable);
    Handle* h = OpenedTable(name);
    if (!h) return std::nullopt;
    long n = 0;
    try {
        Handle::ReadSection section(*h);
        for (h->GoTop(); !h->Eof(); h->Skip(1)) ++n;
    } catch (...) {
        h->Close();
        throw;
    }
    h->Close();
    return n;
}

}  // namespace bruvano
