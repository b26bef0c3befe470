#pragma once
// The municipalities table COMUNI.DBF with its index of seven tags, one a field.
#include <cstdint>
#include <optional>
#include <vector>

#include "shell/archive.h"
#include "shell/ui.h"
#include "table/table.h"

namespace bruvano {

inline constexpr const char* kMunicipalitiesTable = "COMUNI";

// CODICE C4, COMUNE C30, PROV C2, CAP C5, CODREG C2, CODPRV C3, CODCOM C3.
const std::vector<FieldDef>& MunicipalityFields();
// CODCIT1 CODICE, DESCIT2 COMUNE, PROVIN3 PROV, CODCAP4 CAP, CODREG5 CODREG, CODPRV6 CODPRV,
// CODCOM7 CODCOM.
const std::vector<TagDef>& MunicipalityTags();

// Creates COMUNI.DBF empty (with a notice) when missing: 1 when created, plus 1 when
// COMUNI.CDX is missing.
int CIT_DB();
// Packs the table and makes its seven tags anew, closing every open table at the end. The
// record count after the pack; no value when the table could not be held exclusively.
std::optional<uint32_t> CIT_IDX(TextLabel& label, ProgressMeter& meter);

}  // namespace bruvano
