// The stand-in picture formatting the report columns use until the edit-field engine
// takes its place.
#include <gtest/gtest.h>

#include "reporting/rpicture.h"

namespace bruvano {
namespace {

TEST(ReportPicture, MasksTheReportsUse) {
    struct Case { Value v; std::string mask, want; };
    for (const Case& c : {Case{1234, "@E 999,999", "  1.234"},
                          Case{123456, "@E 999,999", "123.456"},
                          Case{12, "999,999", "     12"},
                          Case{0, "@ZE 999,999", "       "},
                          Case{0, "@E 999,999", "      0"},
                          Case{1234.5, "@E 999,999.99", "  1.234,50"},
                          Case{-42, "@E 999,999", "    -42"},
                          Case{1234567, "@E 999,999", "*******"},
                          Case{7, "9999", "   7"},
                          Case{12.5, "", "12.5"},
                          Case{3, "", "3"},
                          Case{"abc", "@!", "ABC"},
                          Case{"abc", "", "abc"},
                          Case{Date::FromYmd(2024, 2, 29), "@E", "29-02-2024"},
                          Case{true, "", "T"},
                          Case{Value(), "@E 999", ""},
                          Case{-0.0, "", "-0"},
                          Case{-1234, "", "-1234"},
                          Case{999999999999999.0, "", "999999999999999"},
                          Case{1e15, "", "1000000000000000"},
                          Case{-0.4, "@E 999,999", "      0"},
                          Case{-0.6, "@E 999", " -1"},
                          Case{-5, "999.99", " -5.00"},
                          Case{0.25, "9.9", " .2"}})
        EXPECT_EQ(ReportTransform(c.v, c.mask), c.want) << c.mask << " " << ValueText(c.v);
}

// Dates are written digit by digit: the same text as the date's own form, at the ends of
// the calendar too.
TEST(ReportPicture, DatesAsTheirOwnForm) {
    for (Date d : {Date::FromYmd(2000, 1, 1), Date::FromYmd(1, 1, 1), Date::FromYmd(9999, 12, 31),
                   Date::FromYmd(2079, 6, 5), Date::FromYmd(1900, 3, 1), Date()})
        EXPECT_EQ(ValueText(Value(d)), d.Format());
}

}  // namespace
}  // namespace bruvano
