#pragma once
// The saved-variables file (CONFIG.MEM): 32-byte records, one per variable, then 0x1A.
//   0-10  name in capitals, NUL padded (byte 10 always NUL)
//   11    type letter with its top bit set: C text, N number, D date, L logical
//   16-17 text: length + 1 (little-endian 16 bits); number: width, decimals;
//         date and logical: 1, 0
//   then the value: text bytes + NUL; number and date 8-byte little-endian double (the date
//   as its Julian day); logical one byte 1/0.
// The reader never trusts the file: a damaged one gives the records read before the damage
// and an Italian description of it.
#include <string>
#include <string_view>
#include <vector>

#include "table/value.h"

namespace bruvano {

struct MemVar {
    std::string name;  // capitals, 1-10 characters
    Value value;
    int width = 10;    // numbers only
    int decimals = 0;
};

struct MemRead {
    std::vector<MemVar> vars;  // in file order
    std::string error;         // empty when the file is sound
};

MemRead ReadMem(std::string_view bytes);

// The file bytes: names in capitals, records in name order, then 0x1A. False, with an
// Italian message, for a name that cannot be stored (empty, longer than 10, not a letter,
// digit or '_'), a nil value or a text longer than 65534 bytes.
bool WriteMem(const std::vector<MemVar>& vars, std::string& out, std::string* error);

}  // namespace bruvano
