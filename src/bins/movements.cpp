/*
 * Defines the movements table's layout and index tags, creates and rebuilds them, and derives a
 * producer's bin status by walking tag 6. ProducerCodeKey builds the seek key in the same form as
 * the tag expression; ProducerBinStatus seeks it and gathers the balance, last loan and last
 * waiting location. FOR_BRUV and BRUV_LOCA push that status into dialog sinks. WaitsForMilling is
 * also the situation report's filter.
 */
#include "bins/movements.h"

#include <cmath>
#include <cstdio>

#include "shell/tables.h"
#include "table/strings.h"

namespace bruvano {

const std::vector<FieldDef>& MovementFields() {
    // The tag expressions and the reads by name elsewhere use these names, so a renamed field must
    // change in both.
    static const std::vector<FieldDef> f{
        {"DATAREG", 'D', 8, 0},  {"DATI", 'N', 5, 0},      {"RESI", 'N', 5, 0},      {"LOCAZIO", 'C', 30, 0},
        {"NUMERI", 'C', 40, 0},  {"MOLE", 'L', 1, 0},      {"DATAMOLE", 'D', 8, 0},  {"CODFOR", 'N', 6, 0},
        {"DESFOR", 'C', 50, 0},  {"DESAGG", 'C', 50, 0},   {"VIA", 'C', 50, 0},      {"CITTA", 'C', 30, 0},
        {"PROV", 'C', 2, 0},     {"CAP", 'C', 5, 0},       {"PIVA", 'C', 11, 0},     {"CODFISC", 'C', 16, 0},
        {"TELEFONO", 'C', 50, 0}, {"NOTE", 'M', 10, 0}};
    return f;
}

const std::vector<TagDef>& MovementTags() {
    // Position k+1 is the tag number, so CODFOR6 must stay sixth for kTagByProducer, and ELECLV1
    // and RIELOC9 first and ninth for the summaries.
    static const std::vector<TagDef> t{
        {"ELECLV1", "DTOS(DATAREG)-DESFOR"}, {"FORNIT2", "DESFOR-DTOS(DATAREG)"},
        {"PRESTA3", "DATI"},                 {"RESICS4", "RESI"},
        {"LOCAZI5", "LOCAZIO"},              {"CODFOR6", "Str(CODFOR,5)-DTOS(DATAREG)"},
        {"MOLITU7", "MOLE"},                 {"DATMOL8", "DATAMOLE"},
        {"RIELOC9", "LOCAZIO-DTOS(DATAREG)"}};
    return t;
}

int BRV_DB() {
    return CreateTableIfMissing(kMovementsTable, MovementFields(),
                                "Generazione Archivio Prestiti/Restituzioni Bruvano in corso ...");
}

std::optional<uint32_t> BRV_IDX(TextLabel& label, ProgressMeter& meter) {
    IndexRebuild r(kMovementsTable);
    if (!r.Held()) {
        // Close runs on this path too, so a failed hold ends the same way as a finished rebuild.
        r.Close();
        return std::nullopt;
    }
    label.SetText("Ricostruzione Indice Prestiti/Restituzioni Bruvano in corso ...");
    meter.Set(0);
    const auto& tags = MovementTags();
    const uint32_t count =
        r.PackAndIndex(tags, [&](size_t k) { meter.Set(k < tags.size() ? 10.0 * static_cast<double>(k + 1) : 100); });
    r.Close();
    return count;
}

std::optional<std::string> ProducerCodeKey(double code) {
    if (!std::isfinite(code)) return std::nullopt;
    // Half away from zero, as the key expression rounds.
    const double r = std::round(code);
    // The bounds keep the rounded value within five characters: 99999 and -9999 fit, 100000 would
    // need six.
    if (r >= 100000 || r <= -10000) return std::nullopt;
    char buf[16];
    // Rounding -0.4 gives -0.0; mapping it to 0.0 yields "    0" rather than "   -0".
    std::snprintf(buf, sizeof buf, "%5.0f", r == 0 ? 0.0 : r);
    return std::string(buf);
}

bool WaitsForMilling(const Handle& r) {
    // Cheapest first: the situation report asks this of every movement.
    return !r.Get("MOLE").Logical() && r.Get("RESI").Number() > 0 && !IsBlank(r.GetView("LOCAZIO"));
}

std::optional<BinStatus> ProducerBinStatus(double code) {
    BinStatus s;
    const std::optional<std::string> key = ProducerCodeKey(code);
    // A code with no key returns the empty status without opening the table.
    if (!key) return s;
    OwnHandle h(kMovementsTable);
    if (!h) return std::nullopt;
    h->SetOrder(kTagByProducer);
    // One header check for the whole walk, and no other instance's write cutting into it.
    Handle::ReadSection section(*h);
    h->Seek(Value(*key), true);
    // The walk stops at the first record of another producer; only records whose stored code
    // equals code exactly are summed.
    while (!h->Eof() && h->Get("CODFOR").Number() == code) {
        const double lent = h->Get("DATI").Number();
        // Every movement counts, so the balance goes negative when more bins came back than were
        // lent.
        s.balance += lent - h->Get("RESI").Number();
        // Each later match overwrites the text, so the last movement in tag order decides both
        // loan and location.
        if (lent > 0) s.loan = "nr.  " + Trim(h->GetRaw("DATI")) + "  il  " + h->Get("DATAREG").AsDate().Format();
        if (WaitsForMilling(*h)) s.location = Trim(h->Get("LOCAZIO").Text());
        h->Skip(1);
    }
    return s;
}

void FOR_BRUV(double code, const DisplaySink& balance, const DisplaySink& loan, const DisplaySink& location) {
    const std::optional<BinStatus> s = ProducerBinStatus(code);
    // With no status the sinks are not called and keep what they showed.
    if (!s) return;
    if (balance) balance(Value(s->balance));
    if (loan) loan(Value(s->loan));
    if (location) location(Value(s->location));
}

bool BRUV_LOCA(const DisplaySink& locationField, double code) {
    const std::optional<BinStatus> s = ProducerBinStatus(code);
    if (!s) return true;
    std::string text = s->location;
    // Padding to the full field width replaces the whole field; no waiting location writes thirty
    // blanks.
    text.resize(kLocationWidth, ' ');
    if (locationField) locationField(Value(text));
    return true;
}

}  // namespace bruvano
