/*
 * Checks Date's text forms. Parse reads day-month-year typed with dashes or slashes, Format writes
 * dd-mm-yyyy and Dtos gives yyyymmdd. An empty Date shows as blanks in both forms.
 */
#include <gtest/gtest.h>

#include "table/date.h"

using bruvano::Date;

TEST(Date, ParsesTypedDates) {
    struct Case { const char* text; const char* dtos; } cases[] = {
        {"05-03-24", "20240305"},     // two-digit years fall in 2000-2099
        {"05-03-99", "20990305"},
        {"05-03-1999", "19990305"},   // four digits are taken as typed
        {"29-02-2024", "20240229"},
        {"1/2/2025", "20250201"},
    };
    for (const auto& c : cases) {
        auto d = Date::Parse(c.text);
        ASSERT_TRUE(d.has_value()) << c.text;
        EXPECT_EQ(d->Dtos(), c.dtos) << c.text;
    }
    // Rejected inputs are a day not in its month, month 13, a missing year, letters, and four
    // parts.
    for (const char* bad : {"29-02-2023", "32-01-2024", "01-13-2024", "01-01", "ab-cd-efgh", "1-2-3-4"})
        EXPECT_FALSE(Date::Parse(bad).has_value()) << bad;
    // The blank input mask parses to an empty date rather than failing.
    EXPECT_TRUE(Date::Parse("  -  -    ")->Empty());
}

TEST(Date, FormatsAndRoundTrips) {
    Date d = Date::FromYmd(2024, 10, 5);
    EXPECT_EQ(d.Format(), "05-10-2024");
    // Dtos and FromDtos give back the same date.
    EXPECT_EQ(Date::FromDtos(d.Dtos()), d);
    EXPECT_EQ(Date().Dtos(), "        ");
    EXPECT_EQ(Date().Format(), "  -  -    ");
    EXPECT_TRUE(Date::FromDtos("        ").Empty());
    EXPECT_EQ(Date::FromYmd(2026, 12, 14).DayOfWeek(), 1);  // a Monday
    EXPECT_EQ((Date::FromYmd(2024, 2, 28) + 1).Format(), "29-02-2024");
    // Written digit by digit: the ends of the calendar keep their zeros.
    EXPECT_EQ(Date::FromYmd(1, 1, 1).Format(), "01-01-0001");
    EXPECT_EQ(Date::FromYmd(9999, 12, 31).Format(), "31-12-9999");
    EXPECT_EQ(Date::FromYmd(1900, 3, 1).Format(), "01-03-1900");
}
