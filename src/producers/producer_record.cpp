/*
 * Moves one producer between a table handle and the dialog buffers, and saves him. FOR_RIE loads a
 * record and FOR_REPL writes the buffers back. FOR_REG hands the buffers to RecordSave and
 * SaveRecord with two hooks for a new record. mayAppend asks for a new code and keeps it in
 * `code`, and the write lambda puts that code into the buffers before FOR_REPL. After the append,
 * SettleNewCode renumbers the record when an earlier record already holds the same code.
 */
#include "producers/producer_record.h"

#include "gui/msgbox.h"
#include "producers/forcodes.h"
#include "shell/recordsave.h"
#include "shell/settings.h"
#include "shell/tables.h"

namespace bruvano {
namespace {

// Two workstations may read the same highest code at once; the later record takes the next
// free code. A few rounds settle any such race.
void SettleNewCode(Handle& h, ProducerDialogBuffers& b) {
    // Runs at most five rounds. A "no value" answer, when the table could not be opened, counts as
    // not taken and ends the loop just as false does.
    for (int round = 0; round < 5; ++round) {
        if (ProducerCodeTakenBefore(b.aCODFOR, h.RecNo()) != true) return;
        const auto next = NextProducerCode();
        // When no next code exists or none fits, the loop stops and the record keeps the code it
        // has.
        if (!next || !ProducerCodeFits(*next)) return;
        b.aCODFOR = *next;
        // The buffers and the record get the same code, and the commit comes before the next
        // round's check reads the table again.
        h.Put("CODFOR", Value(b.aCODFOR));
        h.Commit();
    }
}

}  // namespace

std::string SexWord(const std::string& sesso) {
    if (sesso == "M") return "MASCHIO";
    if (sesso == "F") return "FEMMINA";
    // Any other code, the blank " " included, gives an empty word, which FOR_RIE then pads.
    return {};
}

void FOR_RIE(const Handle& h, ProducerDialogBuffers& b) {
    b.aCODFOR = h.Get("CODFOR").Number();
    b.aDESFOR = h.Get("DESFOR").Text();
    b.aDESAGG = h.Get("DESAGG").Text();
    b.aNATOIL = h.Get("NATOIL").AsDate();
    b.aSESSO = h.Get("SESSO").Text();
    b.aNATOA = h.Get("NATOA").Text();
    b.aNATOPROV = h.Get("NATOPROV").Text();
    b.aNATOCAP = h.Get("NATOCAP").Text();
    b.aVIA = h.Get("VIA").Text();
    b.aCITTA = h.Get("CITTA").Text();
    b.aPROV = h.Get("PROV").Text();
    b.aCAP = h.Get("CAP").Text();
    b.aPIVA = h.Get("PIVA").Text();
    b.aCODFISC = h.Get("CODFISC").Text();
    b.aTELEFONO = h.Get("TELEFONO").Text();
    b.aFAX = h.Get("FAX").Text();
    b.aCELL = h.Get("CELL").Text();
    b.aEMAIL = h.Get("EMAIL").Text();
    b.aWEB = h.Get("WEB").Text();
    const std::optional<std::string> notes = ReadMemoOrDefault(h, "NOTEFOR");
    // lNoteRead is false only when ReadMemoOrDefault returned no value. cNoteStart keeps the text
    // as loaded so that FOR_REPL can tell whether the notes changed.
    b.lNoteRead = notes.has_value();
    b.aNOTEFOR = b.cNoteStart = notes.value_or("");
    b.aSESSODES = SexWord(b.aSESSO);
    // Pads the word to the 10 characters of the field's width: "MASCHIO" becomes "MASCHIO   " and
    // an empty word becomes ten blanks.
    b.aSESSODES.resize(10, ' ');
}

void FOR_REPL(Handle& h, const ProducerDialogBuffers& b) {
    h.Put("CODFOR", Value(b.aCODFOR));
    h.Put("DESFOR", Value(b.aDESFOR));
    h.Put("DESAGG", Value(b.aDESAGG));
    h.Put("NATOIL", Value(b.aNATOIL));
    h.Put("SESSO", Value(b.aSESSO));
    h.Put("NATOA", Value(b.aNATOA));
    h.Put("NATOPROV", Value(b.aNATOPROV));
    h.Put("NATOCAP", Value(b.aNATOCAP));
    h.Put("VIA", Value(b.aVIA));
    h.Put("CITTA", Value(b.aCITTA));
    h.Put("PROV", Value(b.aPROV));
    h.Put("CAP", Value(b.aCAP));
    h.Put("PIVA", Value(b.aPIVA));
    h.Put("CODFISC", Value(b.aCODFISC));
    h.Put("TELEFONO", Value(b.aTELEFONO));
    h.Put("FAX", Value(b.aFAX));
    h.Put("CELL", Value(b.aCELL));
    h.Put("EMAIL", Value(b.aEMAIL));
    h.Put("WEB", Value(b.aWEB));
    // Notes that could not be read are shown empty, so they are written back only if the user
    // types something different.
    if (b.aNOTEFOR != b.cNoteStart) h.Put("NOTEFOR", Value(b.aNOTEFOR));
}

std::optional<double> NewProducerCode() {
    const auto next = NextProducerCode();
    if (!next) return std::nullopt;
    // A highest code of 99999 gives 100000, which does not fit, so the user is alerted. A missing
    // next code returns without a message because the user was already told.
    if (!ProducerCodeFits(*next)) {
        gui::MSGALERT(kNoFreeProducerCode, Prg().PRG_TIT);
        return std::nullopt;
    }
    return next;
}

bool FOR_REG(int mode, ListDescriptor& d, ProducerDialogBuffers& b) {
    std::optional<double> code;
    auto write = [&](Handle& h) {
        // `code` holds a value only after mayAppend ran for an append. A change or a delete writes
        // the buffers' own code.
        if (code) b.aCODFOR = *code;
        FOR_REPL(h, b);
    };
    RecordSave s(write, kProducerSaved, kProducerDeleted);
    // Stores the new code and tests it in a single expression; no value refuses the append.
    s.mayAppend = [&] { return (code = NewProducerCode()).has_value(); };
    s.appended = [&](Handle& h) { SettleNewCode(h, b); };
    return SaveRecord(mode, d, s);
}

}  // namespace bruvano
