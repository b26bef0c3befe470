// Weights are a permutation of 0..255: byte order, except that every accented letter of
// Windows-1252 is lifted out of the upper half and put right after its base letter. So the
// capitals with their accented forms come before the [\]^_` run and the small letters, as
// plain byte order has it for ASCII, and no two bytes ever weigh the same.
#include "table/collation.h"

#include <array>
#include <cstring>

namespace bruvano {
namespace {

struct Followers {
    unsigned char base;
    const char* bytes;  // accented forms in order: grave, acute, circumflex, tilde,
                        // diaeresis, ring, then ligatures, strokes and carons
};

// Windows-1252 code points written as escapes: the file must mean the same bytes whatever
// the execution character set.
constexpr Followers kFollowers[] = {
    {'A', "\xC0\xC1\xC2\xC3\xC4\xC5\xC6"},  // À Á Â Ã Ä Å Æ
    {'C', "\xC7"},                          // Ç
    {'D', "\xD0"},                          // Ð
    {'E', "\xC8\xC9\xCA\xCB"},              // È É Ê Ë
    {'I', "\xCC\xCD\xCE\xCF"},              // Ì Í Î Ï
    {'N', "\xD1"},                          // Ñ
    {'O', "\xD2\xD3\xD4\xD5\xD6\xD8\x8C"},  // Ò Ó Ô Õ Ö Ø Œ
    {'S', "\x8A"},                          // Š
    {'T', "\xDE"},                          // Þ
    {'U', "\xD9\xDA\xDB\xDC"},              // Ù Ú Û Ü
    {'Y', "\xDD\x9F"},                      // Ý Ÿ
    {'Z', "\x8E"},                          // Ž
    {'a', "\xE0\xE1\xE2\xE3\xE4\xE5\xE6"},
    {'c', "\xE7"},
    {'d', "\xF0"},
    {'e', "\xE8\xE9\xEA\xEB"},
    {'i', "\xEC\xED\xEE\xEF"},
    {'n', "\xF1"},
    {'o', "\xF2\xF3\xF4\xF5\xF6\xF8\x9C"},
    {'s', "\xDF\x9A"},  // ß š
    {'t', "\xFE"},      // þ
    {'u', "\xF9\xFA\xFB\xFC"},
    {'y', "\xFD\xFF"},  // ý ÿ
    {'z', "\x9E"},
};

struct Tables {
    std::array<uint16_t, 256> weight{};

    Tables() {
        std::array<const char*, 256> after{};
        std::array<bool, 256> moved{};
        for (const auto& f : kFollowers) {
            after[f.base] = f.bytes;
            for (const char* p = f.bytes; *p; ++p) moved[static_cast<unsigned char>(*p)] = true;
        }
        uint16_t next = 0;
        for (int c = 0; c < 256; ++c) {
            if (moved[c]) continue;
            weight[c] = next++;
            if (after[c])
                for (const char* p = after[c]; *p; ++p) weight[static_cast<unsigned char>(*p)] = next++;
        }
    }
};

const Tables& T() {
    static const Tables t;
    return t;
}

}  // namespace

uint16_t CollationWeight(unsigned char c) { return T().weight[c]; }

int CollateCompare(std::string_view a, std::string_view b) {
    const auto& w = T().weight;
    const size_t n = a.size() < b.size() ? a.size() : b.size();
    size_t i = 0;
    // Keys share long starts: equal bytes weigh the same, so skip them a word at a time.
    while (i + 8 <= n && std::memcmp(a.data() + i, b.data() + i, 8) == 0) i += 8;
    for (; i < n; ++i) {
        const unsigned char x = static_cast<unsigned char>(a[i]);
        const unsigned char y = static_cast<unsigned char>(b[i]);
        if (x != y) return w[x] < w[y] ? -1 : 1;
    }
    if (a.size() == b.size()) return 0;
    return a.size() < b.size() ? -1 : 1;
}

}  // namespace bruvano
