#pragma once
// One fuzz input through every reader of the packed form of window objects: the bytes are
// read as a form file (from the kind letter), as the text of Load (entry count on) into a
// stand-in window that carries the window's own member list, as the text of OREAD and as a
// packed array. A fault may only end in a refusal with a reason; whatever is accepted must
// pack again and read back the same. Anything else (a crash, a sanitizer report, an abort)
// is a bug.
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace bruvano::fuzz {

void RunPersistInput(const uint8_t* data, size_t size);

// The seed corpus: packed stand-in windows (plain, and with a menu, a font, an array and an
// event), a packed array, a browse column; name and bytes.
std::vector<std::pair<std::string, std::string>> PersistSeeds();

}  // namespace bruvano::fuzz
