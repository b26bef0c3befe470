/*
 * Defines the operators table's fields and index tags, creates or rebuilds the table, and applies
 * the level rule to the logged operator's level.
 */
#include "operators/optable.h"

#include "operators/levels.h"
#include "shell/archive.h"
#include "shell/settings.h"

namespace bruvano {

const std::vector<FieldDef>& OperatorFields() {
    static const std::vector<FieldDef> f{
        {"CODOPE", 'N', 3, 0}, {"DESOPE", 'C', 50, 0}, {"LIVOPE", 'N', 1, 0}, {"PASSWORD", 'C', 10, 0}};
    return f;
}

const std::vector<TagDef>& OperatorTags() {
    static const std::vector<TagDef> t{{"CODOPE1", "CODOPE"}, {"DESOPE2", "DESOPE"}};
    return t;
}

int OPE_DB() {
    return CreateTableIfMissing(kOperatorsTable, OperatorFields(), "Generazione archivio Operatori in corso ...");
}

std::optional<uint32_t> OPE_IDX(TextLabel& label, ProgressMeter& meter) {
    IndexRebuild r(kOperatorsTable);
    // If the table cannot be held exclusively, it is closed and left untouched.
    if (!r.Held()) {
        r.Close();
        return std::nullopt;
    }
    label.SetText("Ricostruzione Indice Operatori in corso ...");
    meter.Set(0);
    const auto& tags = OperatorTags();
    const uint32_t count =
        r.PackAndIndex(tags, [&](size_t k) { meter.Set(k < tags.size() ? 100.0 * static_cast<double>(k + 1) / 3 : 100); });
    r.Close();
    return count;
}

int OPE_LIVE(int mode, const Value& second, const Value& third) {
    return OpeLive(Prg().PRG_LVOP, mode, second, third);
}

}  // namespace bruvano
