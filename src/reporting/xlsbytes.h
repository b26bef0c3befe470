#pragma once
// The sheet's limits and the little-endian byte writers of its records, shared by the writer
// and the formula translator.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace bruvano::xlsbytes {

// A BIFF2 sheet holds 16,384 rows, as the 14 bits of a formula's row reference say; the
// 16-bit row of a cell record could name more, but readers of the format (xlrd) refuse a
// file with a cell past that row.
constexpr int kMaxRow = 16384;
constexpr int kMaxCol = 256;    // 8-bit column in COLWIDTH and formula references

inline void U8(std::vector<uint8_t>& b, int v) { b.push_back(static_cast<uint8_t>(v & 0xFF)); }

inline void U16(std::vector<uint8_t>& b, long v) {
    b.push_back(static_cast<uint8_t>(v & 0xFF));
    b.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
}

inline void U32(std::vector<uint8_t>& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>((v >> (8 * i)) & 0xFF));
}

inline void F64(std::vector<uint8_t>& b, double v) {
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    for (int i = 0; i < 8; ++i) b.push_back(static_cast<uint8_t>((bits >> (8 * i)) & 0xFF));
}

// A length byte and at most 255 bytes of text.
inline void Text8(std::vector<uint8_t>& b, const std::string& s) {
    size_t n = std::min<size_t>(s.size(), 255);
    U8(b, static_cast<int>(n));
    // Byte by byte: GCC 12 at -O3 sees a range insert into a fresh vector as an overflow.
    for (size_t i = 0; i < n; ++i) b.push_back(static_cast<uint8_t>(s[i]));
}

}  // namespace bruvano::xlsbytes
