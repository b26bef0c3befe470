/*
 * Defines the COMUNI layout and its seven tags, each on a single field, and the two maintenance
 * steps. CIT_DB creates the empty table when it is missing. CIT_IDX rebuilds the table under an
 * exclusive hold and updates the label and meter while PackAndIndex packs the table and remakes
 * the tags.
 */
#include "taxcodes/comuni.h"

namespace bruvano {

const std::vector<FieldDef>& MunicipalityFields() {
    static const std::vector<FieldDef> f{{"CODICE", 'C', 4, 0}, {"COMUNE", 'C', 30, 0}, {"PROV", 'C', 2, 0},
                                         {"CAP", 'C', 5, 0},    {"CODREG", 'C', 2, 0},  {"CODPRV", 'C', 3, 0},
                                         {"CODCOM", 'C', 3, 0}};
    return f;
}

const std::vector<TagDef>& MunicipalityTags() {
    static const std::vector<TagDef> t{{"CODCIT1", "CODICE"}, {"DESCIT2", "COMUNE"}, {"PROVIN3", "PROV"},
                                       {"CODCAP4", "CAP"},    {"CODREG5", "CODREG"}, {"CODPRV6", "CODPRV"},
                                       {"CODCOM7", "CODCOM"}};
    return t;
}

int CIT_DB() {
    return CreateTableIfMissing(kMunicipalitiesTable, MunicipalityFields(), "Generazione Archivio Comuni in corso ...");
}

std::optional<uint32_t> CIT_IDX(TextLabel& label, ProgressMeter& meter) {
    IndexRebuild r(kMunicipalitiesTable);
    // Close runs on this path too before no value is returned.
    if (!r.Held()) {
        r.Close();
        return std::nullopt;
    }
    label.SetText("Ricostruzione Indice COMUNI in corso ...");
    // The bar starts empty; with k counting from 0, the eighth callback brings it to 100.
    meter.Set(0);
    // An eighth after the pack and after each of the seven tags.
    const uint32_t count =
        r.PackAndIndex(MunicipalityTags(), [&](size_t k) { meter.Set(12.5 * static_cast<double>(k + 1)); });
    r.Close();
    return count;
}

}  // namespace bruvano
