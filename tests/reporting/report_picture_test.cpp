// The texts of report columns: a mask goes through the program's picture engine (the table
// of cases in picture_cases_test.cpp), a column without one prints the value's own text.
#include <gtest/gtest.h>

#include "reporting/rpicture.h"

namespace bruvano {
namespace {

TEST(ReportPicture, MasksAndTheValuesOwnText) {
    struct Case { Value v; std::string mask, want; };
    for (const Case& c : {Case{12, "999,999", "     12"},
                          Case{12.5, "", "12.5"},
                          Case{3, "", "3"},
                          Case{"abc", "@!", "ABC"},
                          Case{"abc", "", "abc"},
                          Case{Date::FromYmd(2024, 2, 29), "@E", "29-02-2024"},
                          Case{Date::FromYmd(2024, 3, 5), "", "05-03-2024"},
                          Case{true, "", "T"},
                          Case{Value(), "@E 999", "   "},
                          Case{Value(), "", ""},
                          Case{-0.0, "", "-0"},
                          Case{-1234, "", "-1234"},
                          Case{999999999999999.0, "", "999999999999999"},
                          Case{1e15, "", "1000000000000000"},
                          Case{-0.6, "@E 999", " -1"},
                          Case{0.25, "9.9", "0.3"}})
        EXPECT_EQ(ReportTransform(c.v, c.mask), c.want) << c.mask << " " << ValueText(c.v);
}

}  // namespace
}  // namespace bruvano
