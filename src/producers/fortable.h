#pragma once
// The producers table FORNITO.DBF (with its memo file for the notes) and its index of
// fourteen tags.
#include <cstdint>
#include <optional>
#include <vector>

#include "shell/archive.h"
#include "shell/ui.h"
#include "table/table.h"

namespace bruvano {

inline constexpr const char* kProducersTable = "FORNITO";

// The twenty fields, CODFOR N6 first and NOTEFOR memo last (records of 527 bytes).
const std::vector<FieldDef>& ProducerFields();
// CODFOR1 to NATOI14, in order number.
const std::vector<TagDef>& ProducerTags();

// Creates FORNITO.DBF empty (with a notice) when missing: 1 when created, plus 1 when
// FORNITO.CDX is missing.
int FOR_DB();
// Packs the table and makes its fourteen tags anew, closing every open table at the end.
// The record count after the pack; no value when the table could not be held exclusively.
std::optional<uint32_t> FOR_IDX(TextLabel& label, ProgressMeter& meter);

}  // namespace bruvano
