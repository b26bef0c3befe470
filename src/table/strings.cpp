/*
 * Provides the text helpers for single-byte Windows-1252 strings: blank trimming, case mapping and
 * conversion to and from UTF-16. UpperChar, Upper and Lower share two 256-entry tables that Cases
 * builds on first use. Widen and Narrow share kHigh, the only bytes whose UTF-16 value differs
 * from the byte itself.
 */
#include "table/strings.h"

#include <array>

namespace bruvano {

// Only blanks are stripped, and all-blank or empty input gives an empty result. For "  ab " b is 2
// and the last non-blank is 3, so 2 bytes are kept.
std::string Trim(std::string_view s) {
    const size_t b = s.find_first_not_of(' ');
    if (b == std::string_view::npos) return {};
    return std::string(s.substr(b, s.find_last_not_of(' ') - b + 1));
}

std::string RTrim(std::string_view s) {
    const size_t e = s.find_last_not_of(' ');
    return e == std::string_view::npos ? std::string() : std::string(s.substr(0, e + 1));
}

bool IsBlank(std::string_view s) { return s.find_first_not_of(' ') == std::string_view::npos; }

namespace {

// Windows-1252 code points are written as escapes: the file must mean the same bytes
// whatever the execution character set.
struct CaseTables {
    std::array<unsigned char, 256> upper{};
    std::array<unsigned char, 256> lower{};

    // Starting from identity leaves every unpaired byte mapping to itself; pair then overwrites
    // both directions.
    CaseTables() {
        for (int c = 0; c < 256; ++c) upper[c] = lower[c] = static_cast<unsigned char>(c);
        auto pair = [this](int cap, int small) {
            upper[small] = static_cast<unsigned char>(cap);
            lower[cap] = static_cast<unsigned char>(small);
        };
        for (int c = 'A'; c <= 'Z'; ++c) pair(c, c + 32);
        // 0xC0..0xDE pair with 0xE0..0xFE, so skipping 0xD7 also leaves 0xF7 unpaired.
        for (int c = 0xC0; c <= 0xDE; ++c)
            if (c != 0xD7) pair(c, c + 32);  // × and ÷ are not letters
        pair(0x8A, 0x9A);  // Š š
        pair(0x8C, 0x9C);  // Œ œ
        pair(0x8E, 0x9E);  // Ž ž
        pair(0x9F, 0xFF);  // Ÿ ÿ
    }
};

// The function-local static is built once on first call and shared by every later call.
const CaseTables& Cases() {
    static const CaseTables t;
    return t;
}

// 0x80..0x9F of Windows-1252; 0 marks the five bytes the code page leaves undefined.
constexpr char16_t kHigh[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

}  // namespace

char UpperChar(char c) { return static_cast<char>(Cases().upper[static_cast<unsigned char>(c)]); }

std::string Upper(std::string_view s) {
    std::string r(s);
    const auto& u = Cases().upper;
    for (char& c : r) c = static_cast<char>(u[static_cast<unsigned char>(c)]);
    return r;
}

std::string Lower(std::string_view s) {
    std::string r(s);
    const auto& l = Cases().lower;
    for (char& c : r) c = static_cast<char>(l[static_cast<unsigned char>(c)]);
    return r;
}

std::wstring Widen(std::string_view s) {
    std::wstring w;
    w.reserve(s.size());
    for (unsigned char c : s) {
        // Byte 0x80 reads kHigh[0] and becomes U+20AC, while 0x81 has 0 there and stays U+0081.
        if (c >= 0x80 && c < 0xA0 && kHigh[c - 0x80] != 0)
            w.push_back(static_cast<wchar_t>(kHigh[c - 0x80]));
        else
            w.push_back(static_cast<wchar_t>(c));
    }
    return w;
}

std::string Narrow(std::wstring_view w) {
    std::string s;
    s.reserve(w.size());
    for (size_t i = 0; i < w.size(); ++i) {
        auto u = static_cast<unsigned long>(w[i]);
        if (u < 0x80 || (u >= 0xA0 && u <= 0xFF) || (u >= 0x80 && u < 0xA0 && kHigh[u - 0x80] == 0)) {
            s.push_back(static_cast<char>(u));
            continue;
        }
        char out = '?';
        // This is a reverse lookup, so U+20AC finds k 0 and gives byte 0x80.
        for (int k = 0; k < 32; ++k)
            if (kHigh[k] != 0 && kHigh[k] == u) out = static_cast<char>(0x80 + k);
        // A high surrogate followed by a low one is consumed together, so the pair yields one "?".
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < w.size() && w[i + 1] >= 0xDC00 && w[i + 1] <= 0xDFFF) ++i;
        s.push_back(out);
    }
    return s;
}

}  // namespace bruvano
