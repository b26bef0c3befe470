#include "table/collation.h"

#include <gtest/gtest.h>

#include <set>

namespace bruvano {
namespace {

// Each pair must sort strictly first < second.
struct Pair {
    const char* first;
    const char* second;
};

TEST(Collation, OrderedPairs) {
    const Pair cases[] = {
        {" ", "0"},            // blank before digits
        {"9", "A"},            // digits before letters
        {"Z", "a"},            // every capital before every small letter
        {"A", "\xC0"},         // À right after A
        {"\xC0", "B"},         // ... and before B
        {"\xC5", "\xC6"},      // Å before Æ: both in the A run
        {"\xC6", "B"},
        {"a", "\xE0"},         // à after a
        {"\xE0", "b"},
        {"E", "\xC8"},         // È É Ê Ë after E, in that order
        {"\xC8", "\xC9"},
        {"\xC9", "\xCA"},
        {"\xCA", "\xCB"},
        {"\xCB", "F"},
        {"\xD9", "V"},         // Ù before V
        {"\xDC", "a"},         // accented capitals still before the small letters
        {"\xDC", "["},         // ... and before [ which byte order puts after Z
        {"Z", "\x8E"},         // Ž after Z
        {"\x8E", "["},
        {"s", "\xDF"},         // ß among the s
        {"\xDF", "t"},
        {"y", "\xFF"},         // ÿ after y
        {"z", "{"},
        {"\xFE", "u"},         // þ with the t
        {"~", "\x80"},         // non-letters of the upper half after ASCII
        {"\xD7", "\xF7"},      // × ÷ keep byte order
        {"\x01", " "},
        {"CAFE", "CAF\xC8"},   // accent decides only after the base letters tie
        {"CAF\xC8", "CAFF"},
        {"PERO", "PER\xD2"},
        {"ROSSI", "ROSSI "},   // a proper prefix first
        {"ROSSI ANNA", "ROSSI20240101"},  // blank before digit
        {"", "A"},
        {"ZORRO", "abate"},
    };
    for (const auto& c : cases) {
        EXPECT_LT(CollateCompare(c.first, c.second), 0) << c.first << " / " << c.second;
        EXPECT_GT(CollateCompare(c.second, c.first), 0) << c.first << " / " << c.second;
    }
}

TEST(Collation, TotalOrderWithDistinctWeights) {
    std::set<uint16_t> seen;
    for (int c = 0; c < 256; ++c) seen.insert(CollationWeight(static_cast<unsigned char>(c)));
    EXPECT_EQ(seen.size(), 256u);
    for (int c = 0; c < 256; ++c) EXPECT_LT(CollationWeight(static_cast<unsigned char>(c)), 256);

    // Plain ASCII keeps byte order.
    for (int c = 1; c < 128; ++c)
        EXPECT_LT(CollationWeight(static_cast<unsigned char>(c - 1)), CollationWeight(static_cast<unsigned char>(c)));

    EXPECT_EQ(CollateCompare("ABC", "ABC"), 0);
    EXPECT_EQ(CollateCompare(std::string("A\0B", 3), std::string("A\0B", 3)), 0);
    EXPECT_NE(CollateCompare("\xC0", "A"), 0);
}

}  // namespace
}  // namespace bruvano
