#include "producers/forcodes.h"

#include <algorithm>
#include <cmath>

#include "bins/movements.h"
#include "gui/picture.h"
#include "producers/fortable.h"
#include "shell/settings.h"
#include "shell/tables.h"
#include "table/strings.h"

namespace bruvano {
namespace {

// The highest code in tag 1 of the producers.
std::optional<double> HighestInProducers() {
    OwnHandle h(kProducersTable);
    if (!h) return std::nullopt;
    h->SetOrder(1);
    h->GoBottom();
    return h->Eof() ? 0.0 : h->Get("CODFOR").Number();
}

// The highest code of any movement: tag 6 runs by the code as five right-aligned characters,
// so its last record holds it (no producer is ever given a code that does not fit).
std::optional<double> HighestInMovements() {
    if (!Tables::Exists(kMovementsTable)) return 0.0;
    OwnHandle h(kMovementsTable);
    if (!h) return std::nullopt;
    h->SetOrder(kTagByProducer);
    h->GoBottom();
    return h->Eof() ? 0.0 : std::round(h->Get("CODFOR").Number());
}

}  // namespace

std::optional<double> HighestProducerCode() {
    const auto producers = HighestInProducers();
    if (!producers) return std::nullopt;
    const auto movements = HighestInMovements();
    if (!movements) return std::nullopt;
    return std::max(*producers, *movements);
}

std::optional<double> NextProducerCode() {
    const auto top = HighestProducerCode();
    if (!top) return std::nullopt;
    return *top + 1;
}

std::optional<bool> ProducerCodeTakenBefore(double code, uint32_t recno) {
    return CodeTakenBefore(kProducersTable, "CODFOR", code, recno);
}

std::optional<uint32_t> CountProducers() {
    OwnHandle h(kProducersTable);
    if (!h) return std::nullopt;
    uint32_t n = 0;
    Handle::ReadSection section(*h.operator->());
    for (h->GoTop(); !h->Eof(); h->Skip()) ++n;
    return n;
}

std::string ProducersTitle(uint32_t count) {
    std::string t = "ARCHIVIO PRODUTTORI";
    if (count == 0) return t + " - [ nessun Produttore ]";
    if (count == 1) return t + " - [ 1 Produttore ]";
    return t + " - [ " + Trim(Transform(Value(static_cast<double>(count)), "@E 999,999,999")) + " Produttori ]";
}

std::string ProducerFullName(const std::string& desfor, const std::string& desagg) {
    return Trim(desfor) + " " + Trim(desagg);
}

std::string DuplicateQuestion(const std::string& what, const std::string& text, const Handle& other) {
    std::string q = "Attenzione: " + what + " " + text + " gi\xE0 presente in archivio !\r";
    q += "Codice Produttore: " + NumberText(other.Get("CODFOR").Number()) + "\r";
    q += ProducerFullName(other.Get("DESFOR").Text(), other.Get("DESAGG").Text()) + "\r";
    if (const std::string via = Trim(other.Get("VIA").Text()); !via.empty()) q += via + "\r";
    if (const std::string citta = Trim(other.Get("CITTA").Text()); !citta.empty())
        q += Trim(other.Get("CAP").Text()) + "  " + citta + "  " + Trim(other.Get("PROV").Text()) + "\r";
    return q + "Confermi ugualmente ?";
}

std::optional<bool> CheckDuplicate(int tag, const char* field, const std::string& what, const std::string& text,
                                   double code, const std::function<bool(const std::string& question)>& ask) {
    if (text.empty()) return std::nullopt;
    OwnHandle h(kProducersTable);
    if (!h) return std::nullopt;
    h->SetOrder(tag);
    h->Seek(Value(text), true);
    // Every producer holding the same code is looked at, not only the first: the first may be
    // the producer being edited, with another one right behind him.
    for (; !h->Eof() && Trim(h->Get(field).Text()) == text; h->Skip())
        if (h->Get("CODFOR").Number() != code) return ask(DuplicateQuestion(what, text, *h.operator->()));
    return std::nullopt;
}

}  // namespace bruvano
