#pragma once
// What the operator login decides and sets, without its dialog.
#include <optional>
#include <string>
#include <string_view>

namespace bruvano {

class Handle;

inline constexpr const char* kWrongPassword = "PASSWORD ERRATA !";  // exclamation box
inline constexpr const char* kNoOperatorName = "Nessun Operatore";

// The logged operator of the run (PRG_CDOP, PRG_DSOP, PRG_LVOP): these defaults, every
// right, until a login succeeds; operator management off or an empty table keeps them.
struct LoggedOperator {
    int code = 0;
    std::string name = kNoOperatorName;  // DESOPE as stored (50 characters)
    int level = 9;
};

// The operator found or picked by the code field's validation (aCODOPE, aDESOPE, aLIVOPE
// and aPAS_OK, the deciphered stored password).
struct IdentifiedOperator {
    int code = 0;
    std::string name;
    int level = 0;
    std::string password;
};

// The confirmed login: it succeeds only when an operator was identified, the code field
// still holds his code and the typed password equals his, both without blanks at either
// end. No value: show kWrongPassword and refuse.
std::optional<LoggedOperator> ConfirmLogin(const std::optional<IdentifiedOperator>& identified,
                                           int codeInField, std::string_view typedPassword);

// The message-bar text of a logged operator: "OP. 7 - NAME - level name"; the banner when
// no operator is logged in.
std::string INFO_OP(const LoggedOperator& op, std::string_view banner);

// What the login finds in the operators table before it asks anyone. Only a table that
// opens and really holds no operator (deleted ones do not count) lets the run go on with
// every right; a table that cannot be opened lets nobody in: Busy when another workstation
// keeps it (the user has been asked to retry), Damaged when it cannot be read.
enum class OperatorsTableState { Busy, Damaged, Empty, HasOperators };
struct OperatorsProbe {
    OperatorsTableState state;
    std::string damage;  // Damaged: which file and why, in Italian
    std::string file;    // Damaged: the file's name without its folder
};
OperatorsProbe ProbeOperatorsTable();

// The alert of a damaged operators table: which file, why, and that the archive check
// repairs it; with `offerRepair`, that the service password runs the check now.
std::string DamagedOperatorsText(const OperatorsProbe& p, bool offerRepair);

// The code field's lookup: the operator whose code is `code`, read from the handle's
// position after a soft seek in code order; no value when the seek did not land on it (the
// handle is then on the nearest following operator, or on the last one).
std::optional<IdentifiedOperator> SeekOperator(Handle& h, int code);
// The operator at the handle's position, his password deciphered.
IdentifiedOperator OperatorAt(const Handle& h);

// The password prompt: with a stored start-up password (c_PASS not blank) the typed text
// must pass its check; without one, it must be the service password.
bool PromptPasswordPasses(std::string_view cPass, std::string_view typed);

// The password prompt without a start-up password: the typed text (already in capitals),
// without blanks at either end, against the service password of the run's settings.
bool ServicePasswordMatches(std::string_view typed);

}  // namespace bruvano
