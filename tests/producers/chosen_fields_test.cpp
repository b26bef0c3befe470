// The pick order of the chosen-fields list: picks by clicks, gaps, unpick and pick again.
#include <gtest/gtest.h>

#include "producers/chosen_fields.h"

using namespace bruvano;

// Each case clicks rows of a fresh list in turn: a click on an unpicked row gives it the counter's
// number, and a click on a picked row takes it back without lowering the counter.
TEST(ChosenFields, PickOrderFollowsTheClicks) {
    struct Case {
        const char* what;
        std::vector<size_t> clicks;  // rows, 0-based
        std::vector<std::string> order;
        std::vector<int> picks;
        int counter;
    };
    const std::vector<Case> cases = {
        {"nothing picked", {}, {}, {}, 1},
        {"Telefono, Nominativo, Codice", {8, 1, 0}, {"Telefono", "Nominativo", "Codice"}, {1, 2, 3}, 4},
        {"unpicked and picked again goes behind the rows picked meanwhile",
         {0, 1, 0, 2, 0},
         {"Nominativo", "Indirizzo", "Codice"},
         {2, 3, 4},
         5},
        {"an unpick leaves a gap that nobody fills", {3, 4, 3, 5}, {"Prov.", "CAP"}, {2, 3}, 4},
        {"picked and unpicked: nothing left", {12, 12}, {}, {}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ChosenFields f;
        // In the third case row 0 takes 1, row 1 takes 2, row 0 is unpicked, row 2 takes 3 and row
        // 0 takes 4, so the counter ends at 5.
        for (size_t row : c.clicks) f.Toggle(row);
        std::vector<std::string> order;
        std::vector<int> picks;
        for (const auto& x : f.InPickOrder()) {
            order.push_back(x.label);
            picks.push_back(x.nPick);
        }
        EXPECT_EQ(order, c.order);
        EXPECT_EQ(picks, c.picks);
        // The counter is the next number to give: every pick ever made plus one, not the rows
        // still picked.
        EXPECT_EQ(f.nCounter, c.counter);
    }
}

TEST(ChosenFields, RowsPrintTheBrowseColumns) {
    ChosenFields f;
    ASSERT_EQ(f.rows.size(), 13u);
    // The code is the only numeric row; it prints browse column 2, the name column 1.
    EXPECT_TRUE(f.rows[0].numeric);
    EXPECT_EQ(f.rows[0].column, 2);
    EXPECT_EQ(f.rows[0].width, 6);
    EXPECT_EQ(f.rows[1].column, 1);
    for (size_t i = 1; i < 13; ++i) EXPECT_FALSE(f.rows[i].numeric) << f.rows[i].label;
    EXPECT_STREQ(f.rows[12].label, "sito Web");
    EXPECT_EQ(f.rows[12].width, 35);
    f.Toggle(13);  // past the rows: nothing
    // The counter still at 1 shows that a click one past the last row picks nothing.
    EXPECT_EQ(f.nCounter, 1);
}
