#pragma once
// The operators table OPERATOR.DBF with its index, and the level rule on the logged operator.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "shell/archive.h"
#include "shell/ui.h"
#include "table/table.h"
#include "table/value.h"

namespace bruvano {

inline constexpr const char* kOperatorsTable = "OPERATOR";

// CODOPE N3, DESOPE C50, LIVOPE N1, PASSWORD C10 (the enciphered password, any bytes).
const std::vector<FieldDef>& OperatorFields();
// In order number: CODOPE1 "CODOPE", DESOPE2 "DESOPE".
const std::vector<TagDef>& OperatorTags();

// Creates OPERATOR.DBF empty (with a notice) when it is missing. 1 when it created the table,
// plus 1 when OPERATOR.CDX is missing.
int OPE_DB();
// Packs the table and makes its two tags anew, closing every open table at the end. The
// record count after the pack; no value when the table could not be held exclusively (then
// the table and its index are left as they were).
std::optional<uint32_t> OPE_IDX(TextLabel& label, ProgressMeter& meter);

// The mode the logged operator (PRG_LVOP) may use for the requested one: the same or 4.
int OPE_LIVE(int mode, const Value& second = {}, const Value& third = {});

}  // namespace bruvano
