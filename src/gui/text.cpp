#include "gui/text.h"

namespace bruvano::gui {
namespace {
// 0x80..0x9F of Windows-1252; 0 marks the five bytes the code page leaves undefined,
// which map to the C1 control of the same number as Windows itself does.
constexpr char16_t kHigh[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
}  // namespace

std::wstring Widen(std::string_view s) {
    std::wstring w;
    w.reserve(s.size());
    for (unsigned char c : s) {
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
        for (int k = 0; k < 32; ++k)
            if (kHigh[k] != 0 && kHigh[k] == u) out = static_cast<char>(0x80 + k);
        // A surrogate pair is one character that 1252 cannot hold: one '?', not two.
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < w.size() && w[i + 1] >= 0xDC00 && w[i + 1] <= 0xDFFF) ++i;
        s.push_back(out);
    }
    return s;
}

}  // namespace bruvano::gui
