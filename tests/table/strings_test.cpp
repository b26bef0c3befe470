// The text toolkit: blanks, letter case and the crossing to UTF-16.
#include "table/strings.h"

#include <gtest/gtest.h>

namespace bruvano {
namespace {

TEST(Text, TrimsAndBlankTestsTakeBlanksOnly) {
    struct Case {
        std::string in, trim, rtrim;
        bool blank;
    };
    for (const Case& c : {Case{"", "", "", true}, Case{"   ", "", "", true}, Case{" a b  ", "a b", " a b", false},
                          Case{"\tx\r\n", "\tx\r\n", "\tx\r\n", false},  // tabs and line ends are data
                          Case{std::string("\0 ", 2), std::string("\0", 1), std::string("\0", 1), false}}) {
        EXPECT_EQ(Trim(c.in), c.trim) << c.in;
        EXPECT_EQ(RTrim(c.in), c.rtrim) << c.in;
        EXPECT_EQ(IsBlank(c.in), c.blank) << c.in;
    }
}

TEST(Text, UpperAndLower) {
    struct Case {
        const char* lower;
        const char* upper;
    };
    const Case cases[] = {
        {"rossi anna", "ROSSI ANNA"},
        {"citt\xE0 e perch\xE9", "CITT\xC0 E PERCH\xC9"},  // città e perché
        {"\xE7\xF1\xF6\xF8\xFE", "\xC7\xD1\xD6\xD8\xDE"},  // ç ñ ö ø þ
        {"\x9A\x9C\x9E\xFF", "\x8A\x8C\x8E\x9F"},          // š œ ž ÿ
        {"123-_ ,.", "123-_ ,."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Upper(c.lower), c.upper);
        EXPECT_EQ(Lower(c.upper), c.lower);
    }
    // Not letters, or no case partner in Windows-1252: unchanged both ways.
    for (const char* s : {"\xD7", "\xF7", "\xDF", "\xB5", "[\\]^_`{|}"}) {
        EXPECT_EQ(Upper(s), s);
        EXPECT_EQ(Lower(s), s);
    }
    // Bytes are kept exactly, NULs too.
    EXPECT_EQ(Upper(std::string("a\0b", 3)), std::string("A\0B", 3));
    // One byte at a time the same as a whole text.
    for (int c = 0; c < 256; ++c)
        EXPECT_EQ(std::string(1, UpperChar(static_cast<char>(c))), Upper(std::string(1, static_cast<char>(c)))) << c;
}

TEST(Text, WidenAndNarrowRoundTripEveryDefinedByte) {
    for (int c = 1; c < 256; ++c) {
        std::string s(1, static_cast<char>(c));
        EXPECT_EQ(Narrow(Widen(s)), s) << c;
    }
}

TEST(Text, WindowsLettersMapToTheirUnicode) {
    struct Case {
        const char* cp1252;
        std::wstring wide;
    } cases[] = {
        {"gi\xE0", L"gi\u00E0"},          // già
        {"\x80 10", L"\u20AC 10"},        // euro sign
        {"\x93x\x94", L"\u201Cx\u201D"},  // curly quotes
        {"\x8A\x9E", L"\u0160\u017E"},
        {"\x81\x9D", L"\u0081\u009D"},    // undefined in 1252: the C1 control of that number
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Widen(c.cp1252), c.wide);
        EXPECT_EQ(Narrow(c.wide), c.cp1252);
    }
}

TEST(Text, CharactersOutside1252BecomeOneQuestionMarkEach) {
    EXPECT_EQ(Narrow(L"a\u0416b"), "a?b");  // Cyrillic
    EXPECT_EQ(Narrow(L"\u0100"), "?");      // no best fit to a plain letter
    EXPECT_EQ(Narrow(std::wstring(L"x") + wchar_t(0xD83D) + wchar_t(0xDE00)), "x?");
}

}  // namespace
}  // namespace bruvano
