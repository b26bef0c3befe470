/*
 * Defines the producers table's field layout and index tags as static lists built once on first
 * use, and the two table routines that use them. FOR_DB creates the table from the field list when
 * it is missing. FOR_IDX packs the table and rebuilds every tag, driving a label and a progress
 * meter, and only after it has held the table exclusively.
 */
#include "producers/fortable.h"

namespace bruvano {

const std::vector<FieldDef>& ProducerFields() {
    static const std::vector<FieldDef> f{
        {"CODFOR", 'N', 6, 0},   {"DESFOR", 'C', 50, 0},  {"DESAGG", 'C', 50, 0},  {"NATOIL", 'D', 8, 0},
        {"SESSO", 'C', 1, 0},    {"NATOA", 'C', 30, 0},   {"NATOPROV", 'C', 2, 0}, {"NATOCAP", 'C', 5, 0},
        {"VIA", 'C', 50, 0},     {"CITTA", 'C', 30, 0},   {"PROV", 'C', 2, 0},     {"CAP", 'C', 5, 0},
        {"PIVA", 'C', 11, 0},    {"CODFISC", 'C', 16, 0}, {"TELEFONO", 'C', 50, 0}, {"FAX", 'C', 50, 0},
        {"CELL", 'C', 50, 0},    {"EMAIL", 'C', 50, 0},   {"WEB", 'C', 50, 0},     {"NOTEFOR", 'M', 10, 0}};
    return f;
}

const std::vector<TagDef>& ProducerTags() {
    static const std::vector<TagDef> t{
        {"CODFOR1", "CODFOR"}, {"DESFOR2", "DESFOR"},  {"VIAFOR3", "VIA"},       {"CITFOR4", "CITTA"},
        {"PRVFOR5", "PROV"},   {"CAPFOR6", "CAP"},     {"PIVAFR7", "PIVA"},      {"CFFORE8", "CODFISC"},
        {"TELFOR9", "TELEFONO"}, {"FAXFR10", "FAX"},   {"CELFR11", "CELL"},      {"EMALR12", "EMAIL"},
        {"WEBFR13", "WEB"},    {"NATOI14", "NATOIL"}};
    return t;
}

int FOR_DB() {
    return CreateTableIfMissing(kProducersTable, ProducerFields(), "Generazione Archivio Produttori in corso ...");
}

std::optional<uint32_t> FOR_IDX(TextLabel& label, ProgressMeter& meter) {
    IndexRebuild r(kProducersTable);
    // Close also runs on this early return, as it does after a successful rebuild.
    if (!r.Held()) {
        r.Close();
        return std::nullopt;
    }
    label.SetText("Ricostruzione Indice PRODUTTORI in corso ...");
    meter.Set(0);
    const auto& tags = ProducerTags();
    const uint32_t count =
        r.PackAndIndex(tags, [&](size_t k) { meter.Set(k < tags.size() ? static_cast<double>(k + 1) * 100 / 15 : 100); });
    r.Close();
    return count;
}

}  // namespace bruvano
