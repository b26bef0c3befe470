#pragma once
// Operator levels and the rule that lowers a record dialog's edit mode to "view" when the
// logged operator's level does not allow the requested one. Pure: the caller passes the
// logged level (PRG_LVOP); OPE_LIVE itself is the caller's one-line wrapper.
#include <string>

#include "shell/settings.h"  // the edit modes
#include "table/value.h"

namespace bruvano {

inline constexpr int kLevelSuper = 9;  // the only level that may change the operators table

// Alert (exclamation, titled with the program title) of a command refused by the rule.
inline constexpr const char* kNoPermission =
    "Non si dispone delle autorizzazioni necessarie a compiere questa operazione";
// Third argument passed by the operator dialog.
inline constexpr const char* kSuperArgument = "SUPER";
// Information box with the level list.
inline constexpr const char* kLevelInfoTitle = "Info Livello Operatori";

// The mode the operator of level `level` may use for the requested one: the same or 4.
// `second` and `third` count as present when they hold a non-empty value (not nil, not
// blank text, not 0, not an empty date, not false); the second needs a level of 4 or
// more, the third the super level.
int OpeLive(int level, int mode, const Value& second = {}, const Value& third = {});

// The level's name ("" for a digit that is no level, which grants every mode).
const char* OPE_INF(int level);

// The level field's validation: 0, 1, 2, 3, 5 and 9 are accepted (a refusal is silent);
// typing 0 first shows the level list.
bool LevelAccepted(int level);
inline bool LevelShowsList(int level) { return level == 0; }
// "Livello Operatori:", a blank line, the level lines (a blank line before the super
// level); every line ends with CR.
std::string LevelListText();

}  // namespace bruvano
