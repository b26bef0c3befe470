#include "operators/login.h"

#include "config/password.h"
#include "operators/cipher.h"
#include "operators/levels.h"
#include "operators/optable.h"
#include "operators/settings.h"
#include "shell/tables.h"
#include "table/strings.h"

namespace bruvano {
namespace {

}  // namespace

std::optional<LoggedOperator> ConfirmLogin(const std::optional<IdentifiedOperator>& identified,
                                           int codeInField, std::string_view typedPassword) {
    if (!identified || identified->code != codeInField) return std::nullopt;
    if (Trim(typedPassword) != Trim(identified->password)) return std::nullopt;
    return LoggedOperator{identified->code, identified->name, identified->level};
}

std::string INFO_OP(const LoggedOperator& op, std::string_view banner) {
    if (op.code <= 0) return std::string(banner);
    return "OP. " + std::to_string(op.code) + " - " + std::string(Trim(op.name)) + " - " + OPE_INF(op.level);
}

OperatorsTableState ProbeOperatorsTable() {
    OwnHandle h(kOperatorsTable, OwnHandle::Failing::Any);
    if (!h) return OperatorsTableState::Unavailable;
    h->GoTop();
    return h->Eof() ? OperatorsTableState::Empty : OperatorsTableState::HasOperators;
}

IdentifiedOperator OperatorAt(const Handle& h) {
    IdentifiedOperator op;
    op.code = static_cast<int>(h.Get("CODOPE").Number());
    op.name = h.Get("DESOPE").Text();
    op.level = static_cast<int>(h.Get("LIVOPE").Number());
    op.password = DecipherPasswordField(h.GetRaw("PASSWORD"));
    return op;
}

std::optional<IdentifiedOperator> SeekOperator(Handle& h, int code) {
    h.SetOrder(1);
    h.Seek(Value(code));
    if (h.Eof()) {
        h.GoBottom();
        return std::nullopt;
    }
    if (static_cast<int>(h.Get("CODOPE").Number()) != code) return std::nullopt;
    return OperatorAt(h);
}

bool PromptPasswordPasses(std::string_view cPass, std::string_view typed) {
    if (ClassifyStoredPassword(cPass) == StoredPassword::None) return ServicePasswordMatches(typed);
    return StartupPasswordMatches(cPass, Trim(typed));
}

bool ServicePasswordMatches(std::string_view typed) {
    return !ServicePassword().empty() && Trim(typed) == ServicePassword();
}

}  // namespace bruvano
