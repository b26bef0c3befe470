/*
 * Checks the combo box item helpers: exact matching without case or surrounding blanks, prefix
 * search that wraps round the list, and search keystroke by keystroke, which keeps its typed key
 * in a string the caller holds between calls. Results are 1-based item numbers, with 0 for no
 * match.
 */
#include <gtest/gtest.h>

#include "gui/comboitems.h"

using namespace bruvano;

namespace {
const std::vector<std::string> kSex = {"MASCHIO", "FEMMINA", "ALTRO"};
}

TEST(ComboItems, MatchesTrimmedAndWithoutCase) {
    EXPECT_EQ(MatchItem(kSex, " femmina"), 2);
    EXPECT_EQ(MatchItem(kSex, "FEMMINA   "), 2);
    EXPECT_EQ(MatchItem(kSex, "FEMM"), 0);
    // A letter above 127 matches its other case too, and an empty list answers 0.
    EXPECT_EQ(MatchItem({"\xC0rea"}, "\xE0REA"), 1);
    EXPECT_EQ(MatchItem({}, "x"), 0);
}

// The start is the 0-based position of the current item, and the search begins just after it. From
// 0, "al" skips Alfa and finds alba at 3; from 2 it passes Gamma, wraps and finds Alfa at 1.
TEST(ComboItems, PrefixSearchStartsAfterTheGivenItemAndWraps) {
    std::vector<std::string> items = {"Alfa", "Beta", "alba", "Gamma"};
    EXPECT_EQ(FindItemPrefix(kSex, "f"), 2);
    EXPECT_EQ(FindItemPrefix(items, "al"), 3);       // starts at the second item
    EXPECT_EQ(FindItemPrefix(items, "al", 2), 1);    // goes round to the first
    EXPECT_EQ(FindItemPrefix(items, "Alfa", -1), 1); // a start before the list: from the first
    EXPECT_EQ(FindItemPrefix(items, "z"), 0);
}

TEST(ComboItems, IncrementalSearchWithoutEditPart) {
    std::vector<std::string> items = {"Codice", "Cognome", "Comune", "Nome"};
    std::string key;
    EXPECT_EQ(IncSearch(items, key, 'C', false, 1).item, 1);
    EXPECT_EQ(IncSearch(items, key, 'o', false, 1).item, 1);
    EXPECT_EQ(IncSearch(items, key, 'm', false, 1).item, 3);
    EXPECT_EQ(key, "Com");
    EXPECT_EQ(IncSearch(items, key, 'x', false, 3).item, 3);  // no match keeps the current item
    EXPECT_EQ(IncSearch(items, key, '\b', false, 3).item, 3);
    EXPECT_EQ(key, "Com");
    key.assign(1, 'N');
    EXPECT_EQ(IncSearch(items, key, ' ', false, 4).item, 1);  // Space starts over
    EXPECT_EQ(key, "");
    EXPECT_EQ(IncSearch(items, key, 'n', false, 0).item, 1);  // case counts; at least the first
}

TEST(ComboItems, IncrementalSearchWithEditPart) {
    std::string key;
    IncSearchStep s = IncSearch(kSex, key, 'F', true, 1);
    EXPECT_EQ(s.item, 2);
    s = IncSearch(kSex, key, 'x', true, 2);
    EXPECT_EQ(s.item, 0);
    EXPECT_EQ(s.text, "Fx");
    s = IncSearch(kSex, key, ' ', true, 2);
    EXPECT_EQ(key, "Fx ");
    EXPECT_TRUE(IncSearch(kSex, key, '\t', true, 2).moveFocus);
    EXPECT_EQ(IncSearch(kSex, key, 190, true, 2).text, "Fx .");
    EXPECT_FALSE(IncSearch({}, key, 'a', false, 0).handled);
}
