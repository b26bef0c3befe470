#pragma once
// What the operator login decides and sets, without its dialog.
#include <optional>
#include <string>
#include <string_view>

namespace bruvano {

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

// The password prompt without a start-up password: the typed text (already in capitals),
// without blanks at either end, against the service password of the run's settings.
bool ServicePasswordMatches(std::string_view typed);

}  // namespace bruvano
