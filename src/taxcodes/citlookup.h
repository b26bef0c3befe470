#pragma once
// Finding a municipality by name in COMUNI (order 2, by name). Names are compared exactly as
// stored, small and capital letters distinct; only blanks at either end do not count.
#include <optional>
#include <string>
#include <string_view>

#include "table/table.h"

namespace bruvano {

// Puts the handle in order 2 and soft-seeks the name without blanks at either end: true when
// the record found holds exactly that name. A seek past the last name steps back onto the
// last record, so the handle stands where the picker opens (nowhere in an empty table).
bool SeekMunicipality(Handle& h, std::string_view name);

// The cadastral code (CODICE) of the municipality of that exact name, read through a handle of
// its own (closed before returning); no value when the table has no such name or cannot be
// opened.
std::optional<std::string> CadastralCode(std::string_view name);

}  // namespace bruvano
