#include "operators/login.h"

#include "operators/levels.h"
#include "operators/settings.h"

namespace bruvano {
namespace {

std::string_view Trim(std::string_view s) {
    size_t b = s.find_first_not_of(' ');
    if (b == std::string_view::npos) return {};
    return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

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

bool ServicePasswordMatches(std::string_view typed) {
    return !ServicePassword().empty() && Trim(typed) == ServicePassword();
}

}  // namespace bruvano
