/*
 * Finds a municipality by its exact trimmed name in order 2, either by positioning a caller's
 * handle or by reading its code through a handle of its own.
 */
#include "taxcodes/citlookup.h"

#include "shell/tables.h"
#include "taxcodes/comuni.h"
#include "table/strings.h"

namespace bruvano {
namespace {

}  // namespace

bool SeekMunicipality(Handle& h, std::string_view name) {
    const std::string t = Trim(name);
    h.SetOrder(2);
    h.GoTop();
    h.Seek(Value(t), true);
    if (h.Eof()) {
        h.GoBottom();
        return false;
    }
    // An empty name never counts as found, wherever the seek lands.
    return !t.empty() && Trim(h.Get("COMUNE").Text()) == t;
}

std::optional<std::string> CadastralCode(std::string_view name) {
    OwnHandle h(kMunicipalitiesTable);
    if (!h) return std::nullopt;
    if (!SeekMunicipality(*h, name)) return std::nullopt;
    return h->Get("CODICE").Text();
}

}  // namespace bruvano
