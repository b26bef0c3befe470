#pragma once
// One fuzz input through the table engine: the input holds a .dbf, a .cdx and a .fpt, which
// are written into a folder, opened and walked every way a screen would. TableError is the
// expected answer to damaged files; anything else escaping (or a crash, hang or leak) is a bug.
//
// Input layout: three little-endian 32-bit lengths (DBF, CDX, FPT; 0xFFFFFFFF: no such file),
// one mode byte (bit 0: open exclusively, bit 1: also change records), then the file bytes
// in that order, each cut short where the input ends.
#include <cstddef>
#include <cstdint>
#include <string>

namespace bruvano::fuzz {

// Writes the three files into `dir` (an existing folder, reused between calls) and walks them.
void RunTableInput(const uint8_t* data, size_t size, const std::string& dir);

// Builds an input in the layout above from whole files (absent ones as empty optional strings).
std::string PackTableInput(const std::string* dbf, const std::string* cdx, const std::string* fpt, uint8_t mode);

}  // namespace bruvano::fuzz
