#pragma once
// The packed byte form of window objects, as a tree, and its reader and writer.
//
//   object  "O", total length (2), class-name length (2), class name, entry count (2), entries
//   entry   name length (2), name, value
//   value   an array, an object, or a type letter, a length (2) and the value as text
//   array   "A", length (2: 2 + the elements' bytes), element count (2), elements
//
// All counts and lengths are 16-bit little-endian. A packed form read back usually comes from
// a file: the reader trusts nothing in it. Every length and count is checked against the bytes
// really there, nested lengths must cover exactly what they enclose, nesting stops at
// kMaxPackedDepth, numbers, dates and logicals must read as such; any fault ends the read
// with a reason and no tree. Nothing is applied to a window until a whole read has succeeded.
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "table/date.h"

namespace bruvano::gui {

inline constexpr int kMaxPackedDepth = 32;
inline constexpr size_t kMaxPackedLength = 0xFFFF;

struct PackedObject;

// One value of the tree. Other: a type letter the reader does not know (its text kept);
// loading passes such values over.
struct PackedValue {
    enum class Kind { Nil, Text, Number, Logical, Date, Other, Array, Object };
    Kind kind = Kind::Nil;
    char cType = 'U';
    std::string cText;
    double nNumber = 0;
    bool lLogical = false;
    bruvano::Date dDate;
    std::vector<PackedValue> aItems;
    std::shared_ptr<PackedObject> oObject;
};

struct PackedEntry {
    std::string cName;
    PackedValue value;
};

struct PackedObject {
    std::string cClass;
    std::vector<PackedEntry> aEntries;
};

// ---- reading (false and a reason, in Italian: the reason ends up in the user's stop alert) ----
// The text of Load: entry count and entries, nothing after them.
bool ReadPackedEntries(std::string_view in, std::vector<PackedEntry>& out, std::string& why);
// The text of OREAD: class-name length, class name, entry count, entries.
bool ReadPackedBody(std::string_view in, PackedObject& out, std::string& why);
// A whole packed object from its kind letter on (the file SaveFile writes).
bool ReadPackedObject(std::string_view in, PackedObject& out, std::string& why);
// A packed array from its kind letter on.
bool ReadPackedArray(std::string_view in, std::vector<PackedValue>& out, std::string& why);

// ---- writing pieces (false when a length does not fit in 16 bits) ----
void PutWord(std::string& out, size_t n);
// A scalar: type letter, length, text.
bool PackScalar(std::string& out, char cType, std::string_view cText);
// "O", lengths and class name around entries already packed.
bool PackObjectAround(std::string& out, std::string_view cClass, size_t nEntries, std::string_view entries);
// "A", length and count around elements already packed.
bool PackArrayAround(std::string& out, size_t nItems, std::string_view items);

// Numbers as the packed and text forms write them: no blanks, no exponent, no trailing zeros.
std::string FormatNumber(double n);
// The reverse, strict: an optional sign, digits, an optional fraction; nothing else.
bool ParseNumber(std::string_view s, double& out);

}  // namespace bruvano::gui
