#pragma once
// One fuzz input through every reader of the packed form of window objects: the bytes are
// read as a form file (from the kind letter), as the text of Load (entry count on) into
// stand-ins of a window and of a dialog that carry those classes' own member lists, as the
// text of OREAD and as a packed array. A fault may only end in a refusal with a reason that
// left the stand-in exactly as it was (no member assigned, the same packed form); whatever is
// accepted must pack again and read back the same. Anything else (a crash, a sanitizer
// report, an abort) is a bug.
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace bruvano::fuzz {

void RunPersistInput(const uint8_t* data, size_t size);

// The seed corpus: packed stand-in windows (plain, and with a menu, a font, an array and an
// event), a dialog with one control of each class, a packed array, a browse column, and
// refusals (cut short, nested too deep, too many objects); name and bytes.
std::vector<std::pair<std::string, std::string>> PersistSeeds();

}  // namespace bruvano::fuzz
