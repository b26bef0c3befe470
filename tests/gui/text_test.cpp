// Windows-1252 <-> UTF-16 at the Win32 boundary.
#include <gtest/gtest.h>

#include "gui/text.h"

using namespace bruvano::gui;

// Each byte from 1 to 255 must come back unchanged from Widen then Narrow; byte 0 is left out.
TEST(Text, WidenAndNarrowRoundTripEveryDefinedByte) {
    for (int c = 1; c < 256; ++c) {
        std::string s(1, static_cast<char>(c));
        EXPECT_EQ(Narrow(Widen(s)), s) << c;
    }
}

// Windows-1252 bytes such as 0x80 map to Unicode characters elsewhere, here the euro sign U+20AC,
// and Narrow maps them back.
TEST(Text, WindowsLettersMapToTheirUnicode) {
    struct Case {
        const char* cp1252;
        std::wstring wide;
    } cases[] = {
        {"gi\xE0", L"gi\u00E0"},          // già
        {"\x80 10", L"\u20AC 10"},        // euro sign
        {"\x93x\x94", L"\u201Cx\u201D"},  // curly quotes
        {"\x8A\x9E", L"\u0160\u017E"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Widen(c.cp1252), c.wide);
        EXPECT_EQ(Narrow(c.wide), c.cp1252);
    }
}

// A surrogate pair counts as one character, so the two wchar_t values after "x" give a single "?".
TEST(Text, CharactersOutside1252BecomeOneQuestionMarkEach) {
    EXPECT_EQ(Narrow(L"a\u0416b"), "a?b");                  // Cyrillic
    EXPECT_EQ(Narrow(std::wstring(L"x") + wchar_t(0xD83D) + wchar_t(0xDE00)), "x?");
}
