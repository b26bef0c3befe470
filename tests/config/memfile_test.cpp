/*
 * Tests the MEM record format handled by ReadMem and WriteMem. Each record is a 32-byte header
 * followed by its value: the NUL-padded name starts at byte 0, the type byte sits at 11, and bytes
 * 16 and 17 carry a size, low byte first. A file ends with 0x1A. The tests cover exact output,
 * round trips of every value type, files from other writers, damage that keeps the earlier
 * records, and values that cannot be stored.
 */
#include <gtest/gtest.h>

#include "config/memfile.h"

using namespace bruvano;

namespace {

// Builds a bare header: the name copied from byte 0, the type at 11, bytes 16 and 17 as given, and
// the rest zero. The caller appends the value.
std::string Record(const char* name, unsigned char type, int b16, int b17) {
    std::string h(32, '\0');
    for (size_t i = 0; name[i]; ++i) h[i] = name[i];
    h[11] = static_cast<char>(type);
    h[16] = static_cast<char>(b16);
    h[17] = static_cast<char>(b17);
    return h;
}

std::string Write(const std::vector<MemVar>& vars) {
    std::string out, error;
    EXPECT_TRUE(WriteMem(vars, out, &error)) << error;
    return out;
}

}  // namespace

// The type bytes are letters with the top bit set: 0xCC for a switch of size 1 with value byte 1,
// and 0xC3 for a text whose size 3 counts "AB" plus its NUL.
TEST(MemFile, ExactBytes) {
    std::string expected = Record("C_PSWD", 0xCC, 1, 0) + std::string(1, '\1') +
                           Record("C_VIA", 0xC3, 3, 0) + std::string("AB\0", 3) + "\x1A";
    // Names are stored in capitals and in name order, whatever the order given.
    EXPECT_EQ(Write({{"c_via", Value("AB")}, {"C_PSWD", Value(true)}}), expected);
}

TEST(MemFile, RoundTripsEveryType) {
    std::string longText(300, 'x');
    longText[5] = '\0';  // texts are bytes: a NUL inside is kept
    std::vector<MemVar> vars = {
        {"C_A", Value("")},
        {"C_B", Value(longText)},
        {"C_C", Value(false)},
        {"C_D", Value(-12.5), 8, 1},
        {"C_E", Value(Date::FromYmd(2024, 2, 29))},
        {"C_F", Value(Date())},
        {"C_G", Value("\xE0 \xC8")},
    };
    std::string bytes = Write(vars);
    // The empty text C_A takes 32 header bytes plus 1 NUL, so C_B's header starts at 33. Its size
    // is 300 + 1 = 301 = 0x12D, stored as 0x2D then 0x01.
    EXPECT_EQ(static_cast<unsigned char>(bytes[33 + 16]), 301 & 0xFF);  // length + 1, low byte
    EXPECT_EQ(static_cast<unsigned char>(bytes[33 + 17]), 301 >> 8);
    MemRead r = ReadMem(bytes);
    EXPECT_EQ(r.error, "");
    ASSERT_EQ(r.vars.size(), vars.size());
    for (size_t i = 0; i < vars.size(); ++i) {
        EXPECT_EQ(r.vars[i].name, vars[i].name);
        EXPECT_TRUE(r.vars[i].value == vars[i].value) << vars[i].name;
    }
    // A number keeps the width and decimals it was given, across the write and the read.
    EXPECT_EQ(r.vars[3].width, 8);
    EXPECT_EQ(r.vars[3].decimals, 1);
}

TEST(MemFile, ReadsWhatOtherWritersLeave) {
    // Junk in the reserved bytes, no closing 0x1A, a type letter without its top bit.
    std::string rec = Record("C_X", 0xC3, 2, 0) + std::string("Z\0", 2);
    rec[13] = '\x7F';
    rec[20] = '\x55';
    // The plain 'L' here is accepted like 0xCC, and the file simply ends without 0x1A.
    std::string bytes = rec + Record("C_Y", 'L', 1, 0) + '\1';
    MemRead r = ReadMem(bytes);
    EXPECT_EQ(r.error, "");
    ASSERT_EQ(r.vars.size(), 2u);
    EXPECT_EQ(r.vars[0].value.Text(), "Z");
    EXPECT_TRUE(r.vars[1].value.Logical());
    // Whatever follows the closing 0x1A is not read.
    r = ReadMem(bytes + '\x1A' + std::string(40, '\xFF'));
    EXPECT_EQ(r.error, "");
    EXPECT_EQ(r.vars.size(), 2u);
    // A lone 0x1A is a valid file with no records, unlike the empty input checked further down.
    EXPECT_EQ(ReadMem("\x1A").vars.size(), 0u);
}

TEST(MemFile, DamagedFilesGiveAnErrorAndTheRecordsBefore) {
    const std::string good = Record("C_OK", 0xC3, 2, 0) + std::string("A\0", 2);
    std::string noNul = Record("", 0xC3, 2, 0);
    // All 11 name bytes are filled, leaving no NUL to end the name.
    for (int i = 0; i < 11; ++i) noNul[i] = 'N';
    // Each damaged tail follows one good record. In "text cut short", the size 0x2710 asks for
    // 10000 bytes but only 3 follow. The same eight bytes serve as the date that is not a day and
    // as the NaN number.
    const struct { const char* what; std::string tail; } cases[] = {
        {"name without NUL", noNul + std::string("A\0", 2)},
        {"empty name", Record("", 0xC3, 2, 0) + std::string("A\0", 2)},
        {"bad name", Record("C-X", 0xC3, 2, 0) + std::string("A\0", 2)},
        {"unknown type", Record("C_X", 0xC9, 2, 0) + std::string("A\0", 2)},
        {"zero length text", Record("C_X", 0xC3, 0, 0)},
        {"text cut short", Record("C_X", 0xC3, 0x10, 0x27) + "abc"},
        {"number cut short", Record("C_X", 0xCE, 10, 0) + "1234"},
        {"header cut short", std::string("C_X\0\0\0", 6)},
        {"date not a day", Record("C_X", 0xC4, 1, 0) + std::string("\0\0\0\0\0\0\xF8\x7F", 8)},
        {"number NaN", Record("C_X", 0xCE, 10, 0) + std::string("\0\0\0\0\0\0\xF8\x7F", 8)},
    };
    for (const auto& c : cases) {
        MemRead r = ReadMem(good + c.tail);
        EXPECT_NE(r.error, "") << c.what;
        ASSERT_EQ(r.vars.size(), 1u) << c.what;
        EXPECT_EQ(r.vars[0].value.Text(), "A") << c.what;
    }
    // Empty input is an error, not an empty file.
    EXPECT_NE(ReadMem("").error, "");
}

TEST(MemFile, NeverFailsOnCutOrCorruptedBytes) {
    const std::string bytes = Write({{"C_A", Value(std::string(40, 'a'))}, {"C_B", Value(3.0)},
                                     {"C_C", Value(true)}, {"C_D", Value(Date::FromYmd(2020, 1, 1))}});
    // Nothing is checked beyond ReadMem returning: every prefix, and every byte overwritten with
    // each of four values.
    for (size_t n = 0; n <= bytes.size(); ++n) ReadMem(bytes.substr(0, n));
    for (size_t i = 0; i < bytes.size(); ++i)
        for (int v : {0x00, 0x1A, 0x7F, 0xFF}) {
            std::string b = bytes;
            b[i] = static_cast<char>(v);
            ReadMem(b);
        }
}

// The longest name that fits is 10 characters. This one is 13, and empty names or names with a
// blank are refused too. A value with no type cannot be stored. A text of 0xFFFF bytes would need
// a size of 0x10000, which does not fit in 16 bits, while 0xFFFE gives exactly 0xFFFF.
TEST(MemFile, RefusesWhatCannotBeStored) {
    std::string out, error;
    EXPECT_FALSE(WriteMem({{"C_TROPPOLUNGO", Value("x")}}, out, &error));
    EXPECT_NE(error, "");
    EXPECT_FALSE(WriteMem({{"", Value("x")}}, out, &error));
    EXPECT_FALSE(WriteMem({{"C X", Value("x")}}, out, &error));
    EXPECT_FALSE(WriteMem({{"C_X", Value()}}, out, &error));
    EXPECT_FALSE(WriteMem({{"C_X", Value(std::string(0xFFFF, 'a'))}}, out, &error));
    EXPECT_TRUE(WriteMem({{"C_X", Value(std::string(0xFFFE, 'a'))}}, out, &error));
}
