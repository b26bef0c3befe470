/*
 * Decides the operator login: probing the operators table, looking an operator up by code,
 * checking the typed password against his deciphered one, and building the logged operator and its
 * message-bar text. The probe opens its own handle and turns a TableError into a Damaged result;
 * the lookups use the caller's handle.
 */
#include "operators/login.h"

#include "config/password.h"
#include "operators/cipher.h"
#include "operators/levels.h"
#include "operators/optable.h"
#include "operators/settings.h"
#include "shell/tables.h"
#include "table/strings.h"

namespace bruvano {

std::optional<LoggedOperator> ConfirmLogin(const std::optional<IdentifiedOperator>& identified,
                                           int codeInField, std::string_view typedPassword) {
    // The code is checked again because the field may have been edited after the operator was
    // identified.
    if (!identified || identified->code != codeInField) return std::nullopt;
    if (Trim(typedPassword) != Trim(identified->password)) return std::nullopt;
    return LoggedOperator{identified->code, identified->name, identified->level};
}

std::string INFO_OP(const LoggedOperator& op, std::string_view banner) {
    // Code 0, the default before any login, shows the banner.
    if (op.code <= 0) return std::string(banner);
    return "OP. " + std::to_string(op.code) + " - " + std::string(Trim(op.name)) + " - " + OPE_INF(op.level);
}

OperatorsProbe ProbeOperatorsTable() {
    try {
        OwnHandle h(kOperatorsTable);
        if (!h) return {OperatorsTableState::Busy, {}, {}};
        h->GoTop();
        return {h->Eof() ? OperatorsTableState::Empty : OperatorsTableState::HasOperators, {}, {}};
    } catch (const TableError& e) {
        // Keeps only the name after the last backslash or slash, so a path ending in \OPERATOR.CDX
        // gives OPERATOR.CDX.
        const size_t cut = e.File().find_last_of("\\/");
        std::string file = cut == std::string::npos ? e.File() : e.File().substr(cut + 1);
        return {OperatorsTableState::Damaged, e.what(), std::move(file)};
    }
}

std::string DamagedOperatorsText(const OperatorsProbe& p, bool offerRepair) {
    std::string t = "Il file " + p.file + " dell'archivio Operatori \xE8 danneggiato o illeggibile:\r";
    t += p.damage + "\r";
    t += "La Verifica Archivi (menu Utility) lo ripara.\r";
    t += offerRepair ? "Digitare la Password di servizio per eseguirla ora; senza di essa il programma termina."
                     : "Il programma termina.";
    return t;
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
    // A seek past every key leaves Eof; moving to the last record keeps the handle on a real
    // record.
    if (h.Eof()) {
        h.GoBottom();
        return std::nullopt;
    }
    // The seek is soft and may land on the next higher code: seeking 7 with codes 5 and 9 stops on
    // 9.
    if (static_cast<int>(h.Get("CODOPE").Number()) != code) return std::nullopt;
    return OperatorAt(h);
}

bool PromptPasswordPasses(std::string_view cPass, std::string_view typed) {
    if (ClassifyStoredPassword(cPass) == StoredPassword::None) return ServicePasswordMatches(typed);
    return StartupPasswordMatches(cPass, Trim(typed));
}

bool ServicePasswordMatches(std::string_view typed) {
    // An unset service password matches nothing, so a blank entry never passes.
    return !ServicePassword().empty() && Trim(typed) == ServicePassword();
}

}  // namespace bruvano
