#pragma once
// The operator dialog without its window: its buffers, the record read and write, the rules
// that decide which fields and buttons a mode offers, the code check and the window title.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "shell/listkit.h"
#include "table/table.h"

namespace bruvano {

inline constexpr const char* kOperatorNoun = "Operatore";
inline constexpr const char* kOperatorsNoun = "Operatori";

// Buffers of one running operator dialog. The three password buffers are always 10
// characters; aOLDPASS keeps the stored password for the comparison with what the user
// types into aCHKPASS, and none of them ever leaves the dialog but enciphered.
struct OperatorBuffers {
    double aCODOPE = 0;
    std::string aDESOPE = std::string(50, ' ');
    double aLIVOPE = 5;
    std::string aPASSWORD = std::string(10, ' ');
    std::string aOLDPASS = std::string(10, ' ');
    std::string aCHKPASS = std::string(10, ' ');
    std::string nINFO;  // the level list
};

// Buffers of a new operator (level 5, the rest blank) with the level list.
OperatorBuffers NewOperatorBuffers();
// The current record into the buffers, the password deciphered into aPASSWORD and aOLDPASS.
void ReadOperator(const Handle& h, OperatorBuffers& b);
// The buffers into the current record: code, name, the enciphered 10-byte password, level.
void OPE_REPL(Handle& h, const OperatorBuffers& b);

// The old password typed matches the stored one (the two 10-character texts, exactly).
bool OldPasswordMatches(const OperatorBuffers& b);
// The old-password field may be left: something typed, or nothing to type because the
// operator was saved without a password (blank is then the only matching value).
bool OldPasswordFieldAccepts(const OperatorBuffers& b);

// What the dialog offers in a mode (after the level rule) for the current buffers.
struct OperatorFieldRules {
    bool codeEditable = false;
    bool levelEditable = false;
    bool oldPasswordShown = false;  // the "VECCHIA PASSWORD" label and field
    bool nameEditable = false;
    bool passwordEditable = false;
    const char* action = nullptr;   // "&SALVA", "&AGGIORNA", "&CANCELLA"; none in view
    bool actionEnabled = false;
};
OperatorFieldRules OperatorRules(int mode, const OperatorBuffers& b);

// The code check of a new operator: not 0 and no operator has it. Opens its own handle.
bool OperatorCodeFree(int code);

// Codes of the operators: 1 to 999 (three digits).
inline constexpr int kLastOperatorCode = 999;
// `code` when no operator holds it, else the first free code after it, going round past the
// last to 1; 0 when every code is taken. No value when the table could not be opened (the
// user has been told).
std::optional<int> FreeOperatorCodeFrom(int code);
// After the append of a new operator at record `recno`: whether an operator appended before
// him holds the same code. An earlier append that another workstation has not written yet
// is waited for (as long as a busy record is), so of two saved at once the later one knows.
bool OperatorCodeTakenBefore(int code, uint32_t recno);

inline constexpr const char* kNoFreeOperatorCode =
    "Impossibile inserire un nuovo Operatore:\r"
    "i Codici Operatore (da 1 a 999) sono tutti assegnati !";
// Alert after a new operator was saved under another code than the one typed.
std::string OperatorCodeChangedText(int typed, int saved);

// The operator dialog's save (modes 1 new, 2 change, 3 delete) on the descriptor's handle
// through SaveRecord. A new operator whose code another workstation has taken meanwhile (or
// takes at the same moment: the later append gives way) gets the next free code, and the
// user is told. True when a record was appended, changed or deleted.
bool OPE_REG(int mode, ListDescriptor& d, OperatorBuffers& b);

// The operators list's descriptor, without window, table or browse. Its column filter does
// not offer the password.
ListDescriptor OperatorsListDescriptor();

// "TABELLA OPERATORI - [ 1.234 Operatori ]" for a count of records.
std::string OperatorWindowTitle(uint64_t count);
// Counts the operators (deleted ones hidden) through a handle of its own.
uint64_t CountOperators();

}  // namespace bruvano
