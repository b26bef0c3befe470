#pragma once
// The order of texts in keys, seeks and comparisons (Windows-1252 bytes):
// blank < digits < letters as byte order gives for plain ASCII; each accented letter right
// after its base letter (À after A, à after a); the whole capital block before the small
// letters. Keys are stored as raw bytes: only their order follows these weights.
#include <cstdint>
#include <string>
#include <string_view>

#include "table/strings.h"  // Upper and Lower, with which keys are made case-blind

namespace bruvano {

// Sort weight of one byte; distinct bytes have distinct weights, so the order is total.
uint16_t CollationWeight(unsigned char c);

// <0, 0, >0 as a sorts before, equal to, after b. A proper prefix sorts first.
int CollateCompare(std::string_view a, std::string_view b);

}  // namespace bruvano
