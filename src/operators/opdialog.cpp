/*
 * Holds the operator dialog's logic apart from its window: buffer setup, record read and write
 * with the password enciphered, the fields each mode allows, and the checks on a new operator's
 * code. A new operator's save goes through OPE_REG. Before the append it takes the first free code
 * from the typed one. After the append it scans earlier records and moves to the next free code if
 * another workstation appended the same code first. Each code lookup opens its own handle on the
 * operators table.
 */
#include "operators/opdialog.h"

#include "gui/msgbox.h"
#include "gui/picture.h"
#include "operators/cipher.h"
#include "operators/levels.h"
#include "operators/optable.h"
#include "shell/recordsave.h"
#include "shell/settings.h"
#include "shell/tables.h"
#include "table/strings.h"

namespace bruvano {
namespace {

// Pads with blanks or truncates to exactly width characters.
std::string Fit(std::string s, size_t width) {
    s.resize(width, ' ');
    return s;
}

// "@E 999,999,999" without the leading blanks: thousands separated by dots.
std::string Grouped(uint64_t n) { return Trim(Transform(Value(static_cast<double>(n)), "@E 999,999,999")); }

// Codes wrap from 999 back to 1, so 0 is never produced.
int CodeAfter(int code) { return code >= kLastOperatorCode ? 1 : code + 1; }

// A deleted blank still held by its appender: another workstation's new record, not yet
// written. One that nobody holds was left by an appender that died.
bool PendingAppend(Handle& h) {
    // Only a deleted record with a blank code qualifies; getting the lock shows no appender holds
    // it, so the lock is released at once.
    if (!h.Deleted() || !IsBlank(h.GetRaw("CODOPE"))) return false;
    if (!h.Lock()) return true;
    h.Unlock();
    return false;
}

// Two workstations may save the same new code at once; the later record takes the next
// free one. A few rounds settle any such race.
void SettleNewCode(Handle& h, OperatorBuffers& b) {
    // Each round checks whether an earlier record holds the code and, if so, moves to the next
    // free one and commits. It stops when the code is unique, the table cannot be opened or no
    // code is free.
    for (int round = 0; round < 5; ++round) {
        const int code = static_cast<int>(b.aCODOPE);
        if (!OperatorCodeTakenBefore(code, h.RecNo())) return;
        const auto next = FreeOperatorCodeFrom(CodeAfter(code));
        if (!next || *next == 0) return;
        b.aCODOPE = *next;
        h.Put("CODOPE", Value(b.aCODOPE));
        h.Commit();
    }
}

}  // namespace

OperatorBuffers NewOperatorBuffers() {
    OperatorBuffers b;
    b.nINFO = LevelListText();
    return b;
}

void ReadOperator(const Handle& h, OperatorBuffers& b) {
    b.aCODOPE = h.Get("CODOPE").Number();
    b.aDESOPE = Fit(h.Get("DESOPE").Text(), 50);
    b.aLIVOPE = h.Get("LIVOPE").Number();
    b.aPASSWORD = DecipherPasswordField(h.GetRaw("PASSWORD"));
    b.aOLDPASS = b.aPASSWORD;
    // The check buffer is left blank, so change and delete require the old password to be typed
    // again.
    b.aCHKPASS = std::string(kPasswordWidth, ' ');
}

void OPE_REPL(Handle& h, const OperatorBuffers& b) {
    h.Put("CODOPE", Value(b.aCODOPE));
    h.Put("DESOPE", Value(b.aDESOPE));
    h.PutRaw("PASSWORD", EncipherPasswordField(b.aPASSWORD));
    h.Put("LIVOPE", Value(b.aLIVOPE));
}

bool OldPasswordMatches(const OperatorBuffers& b) {
    // Both sides are padded or cut to 10, so a shorter buffer still matches its padded equal.
    return Fit(b.aOLDPASS, kPasswordWidth) == Fit(b.aCHKPASS, kPasswordWidth);
}

bool OldPasswordFieldAccepts(const OperatorBuffers& b) { return !IsBlank(b.aCHKPASS) || IsBlank(b.aOLDPASS); }

OperatorFieldRules OperatorRules(int mode, const OperatorBuffers& b) {
    OperatorFieldRules r;
    switch (mode) {
        case kModeNew:
            r.codeEditable = r.levelEditable = r.nameEditable = r.passwordEditable = true;
            r.action = "&SALVA";
            r.actionEnabled = true;
            break;
        case kModeChange:
            r.oldPasswordShown = true;
            r.nameEditable = r.passwordEditable = r.actionEnabled = OldPasswordMatches(b);
            r.action = "&AGGIORNA";
            break;
        case kModeDelete:
            r.oldPasswordShown = true;
            r.actionEnabled = OldPasswordMatches(b);
            r.action = "&CANCELLA";
            break;
        // View and any other mode leave every field read-only, with no action.
        default: break;
    }
    return r;
}

bool OperatorCodeFree(int code) {
    if (code == 0) return false;
    OwnHandle h(kOperatorsTable, OwnHandle::Failing::Any);
    if (!h) return false;  // cannot tell: a code that may be taken is not accepted
    h->SetOrder(1);
    h->GoTop();
    h->Seek(Value(code));
    // Eof, or a landing on a different code, means the code is unused.
    return h->Eof() || static_cast<int>(h->Get("CODOPE").Number()) != code;
}

std::optional<int> FreeOperatorCodeFrom(int code) {
    OwnHandle h(kOperatorsTable);
    if (!h) return std::nullopt;
    h->SetOrder(1);
    // A start out of range begins at 1. Example: from 998 with 998 and 999 taken, the walk tries 1
    // next; after 999 tries every code has been seen and 0 is returned.
    if (code < 1 || code > kLastOperatorCode) code = 1;
    for (int tried = 0; tried < kLastOperatorCode; ++tried, code = CodeAfter(code))
        if (!h->Seek(Value(code), false)) return code;
    return 0;
}

bool OperatorCodeTakenBefore(int code, uint32_t recno) {
    OwnHandle h(kOperatorsTable);
    if (!h) return false;
    h->SetOrder(0);
    // Walks physical order downward from the record before recno to record 1: recno 5 visits 4, 3,
    // 2 and 1, while recno 0 or 1 visits none.
    for (uint32_t r = recno; r-- > 1;) {
        h->Goto(r);
        if (PendingAppend(*h))
            RetryFor5Seconds([&] {
                h->Goto(r);
                return !PendingAppend(*h);
            });
        if (!h->Deleted() && static_cast<int>(h->Get("CODOPE").Number()) == code) return true;
    }
    return false;
}

std::string OperatorCodeChangedText(int typed, int saved) {
    return "Il Codice Operatore " + std::to_string(typed) +
           " \xE8 stato appena assegnato da un altro utente:\r"
           "il nuovo Operatore \xE8 stato salvato con il Codice " +
           std::to_string(saved) + " !";
}

bool OPE_REG(int mode, ListDescriptor& d, OperatorBuffers& b) {
    // The typed code is kept so the user can be told when the save ends up under another code.
    const int typed = static_cast<int>(b.aCODOPE);
    RecordSave s([&b](Handle& h) { OPE_REPL(h, b); }, std::string(kOperatorNoun) + " Salvato !",
                 std::string(kOperatorNoun) + " Cancellato !");
    s.mayAppend = [&b, typed] {
        // The field's check was passed a while ago: another workstation may have saved the
        // code since.
        const auto code = FreeOperatorCodeFrom(typed);
        if (!code) return false;
        // 0 means every code is taken, so the append is refused with an alert.
        if (*code == 0) {
            gui::MSGALERT(kNoFreeOperatorCode, Prg().PRG_TIT);
            return false;
        }
        b.aCODOPE = *code;
        return true;
    };
    s.appended = [&b](Handle& h) { SettleNewCode(h, b); };
    if (!SaveRecord(mode, d, s)) return false;
    if (mode == kModeNew && static_cast<int>(b.aCODOPE) != typed)
        gui::MSGALERT(OperatorCodeChangedText(typed, static_cast<int>(b.aCODOPE)), Prg().PRG_TIT);
    return true;
}

ListDescriptor OperatorsListDescriptor() {
    ListDescriptor d =
        MakeListDescriptor(ListKind::Window, "OPE_", "OPE_STA", "OPE_SRC", kOperatorNoun, kOperatorsNoun);
    d.cIcon = "OPE_ICO";
    d.aNoFilter = {"PASSWORD"};
    return d;
}

std::string OperatorWindowTitle(uint64_t count) {
    std::string t = "TABELLA OPERATORI";
    if (count == 0) return t + " - [ nessun Operatore ]";
    return t + " - [ " + Grouped(count) + (count == 1 ? " Operatore ]" : " Operatori ]");
}

uint64_t CountOperators() {
    OwnHandle h(kOperatorsTable);
    if (!h) return 0;
    h->SetOrder(0);
    uint64_t n = 0;
    for (h->GoTop(); !h->Eof(); h->Skip()) ++n;
    return n;
}

}  // namespace bruvano
