/*
 * Dates are held as a Julian day number, converted from year, month and day with integer
 * arithmetic and split back the same way. FromYmd checks a date and converts it, and Split inverts
 * the conversion. Parse reads typed day-month-year text, and FromDtos reads the eight-digit
 * year-month-day form that Dtos writes. Invalid input gives the empty Date(), which Dtos writes as
 * eight blanks and Format as a dashed blank.
 */
#include "table/date.h"

#include <cctype>
#include <chrono>
#include <cstdio>
#include <ctime>

namespace bruvano {

namespace {
// Parse takes years of one or two digits as years from this one: "5/3/24" is 2024.
constexpr int kEpoch = 2000;

// Fliegel and Van Flandern's conversion for the Gregorian calendar.
int32_t ToJulian(int y, int m, int d) {
    // (m - 14) / 12 truncates to -1 for January and February and to 0 otherwise, so those months
    // count as the end of the year before. 2000-01-01 gives 2451545.
    return (1461 * (y + 4800 + (m - 14) / 12)) / 4 + (367 * (m - 2 - 12 * ((m - 14) / 12))) / 12 -
           (3 * ((y + 4900 + (m - 14) / 12) / 100)) / 4 + d - 32075;
}

bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int DaysIn(int y, int m) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // m must be 1..12, which FromYmd checks before calling.
    return m == 2 && IsLeap(y) ? 29 : days[m - 1];
}
}  // namespace

Date Date::FromYmd(int y, int m, int d) {
    // Length of month bounds the day, so 2023-02-29 gives the empty date, not March 1.
    if (y < 1 || y > 9999 || m < 1 || m > 12 || d < 1 || d > DaysIn(y, m)) return Date();
    return FromJulian(ToJulian(y, m, d));
}

Date Date::Today() {
    std::time_t t = std::time(nullptr);
    std::tm tmv{};
#ifdef _WIN32
    localtime_s(&tmv, &t);
#else
    localtime_r(&t, &tmv);
#endif
    return FromYmd(tmv.tm_year + 1900, tmv.tm_mon + 1, tmv.tm_mday);
}

void Date::Split(int& y, int& m, int& d) const {
    // Inverse of ToJulian: 2451545 splits to 2000, 1, 1.
    int64_t l = jd_ + 68569;
    int64_t n = 4 * l / 146097;
    l = l - (146097 * n + 3) / 4;
    int64_t i = 4000 * (l + 1) / 1461001;
    l = l - 1461 * i / 4 + 31;
    int64_t j = 80 * l / 2447;
    d = static_cast<int>(l - 2447 * j / 80);
    l = j / 11;
    m = static_cast<int>(j + 2 - 12 * l);
    y = static_cast<int>(100 * (n - 49) + i + l);
}

int Date::Year() const { int y = 0, m = 0, d = 0; if (!Empty()) Split(y, m, d); return y; }
int Date::Month() const { int y = 0, m = 0, d = 0; if (!Empty()) Split(y, m, d); return m; }
int Date::Day() const { int y = 0, m = 0, d = 0; if (!Empty()) Split(y, m, d); return d; }
// 0 is Sunday, as DayName counts: 2451545 + 1 leaves 6, and 2000-01-01 was a Saturday.
int Date::DayOfWeek() const { return Empty() ? 0 : static_cast<int>((jd_ + 1) % 7); }

Date Date::FromDtos(std::string_view s) {
    // Only the first eight bytes are read. Any non-digit among them, such as the blanks Dtos
    // writes for an empty date, gives the empty date.
    if (s.size() < 8) return Date();
    int v[3] = {0, 0, 0};
    const int len[3] = {4, 2, 2};
    size_t p = 0;
    for (int k = 0; k < 3; ++k) {
        for (int i = 0; i < len[k]; ++i, ++p) {
            if (!std::isdigit(static_cast<unsigned char>(s[p]))) return Date();
            v[k] = v[k] * 10 + (s[p] - '0');
        }
    }
    return FromYmd(v[0], v[1], v[2]);
}

// Day, month, year split by '-', '/' or '.'. Blanks are skipped anywhere, so "12 05" runs together
// as one part. Text with no digits is the empty date, a valid result.
std::optional<Date> Date::Parse(std::string_view s) {
    int v[3] = {0, 0, 0};
    int digits[3] = {0, 0, 0};
    int part = 0;
    bool any = false;
    for (char c : s) {
        if (std::isdigit(static_cast<unsigned char>(c))) {
            if (part > 2 || digits[part] >= 4) return std::nullopt;
            v[part] = v[part] * 10 + (c - '0');
            ++digits[part];
            any = true;
        } else if (c == '-' || c == '/' || c == '.') {
            if (++part > 2) return std::nullopt;
        } else if (c != ' ') {
            return std::nullopt;
        }
    }
    if (!any) return Date();
    // A missing part fails: "12-05" has no year.
    if (digits[0] == 0 || digits[1] == 0 || digits[2] == 0) return std::nullopt;
    int year = v[2];
    if (digits[2] <= 2) year += kEpoch;
    Date d = FromYmd(year, v[1], v[0]);
    if (d.Empty()) return std::nullopt;
    return d;
}

std::string Date::Dtos() const {
    if (Empty()) return std::string(8, ' ');
    int y, m, d;
    Split(y, m, d);
    char buf[40];  // room for any int, so that no compiler sees the text cut
    std::snprintf(buf, sizeof buf, "%04d%02d%02d", y, m, d);
    return buf;
}

std::string Date::Format() const {
    if (Empty()) return "  -  -    ";
    int y, m, d;
    Split(y, m, d);
    // Every report row shows its dates: digit by digit, the C library's formatting was most
    // of the report engine's time.
    if (y >= 0 && y <= 9999) {
        // Day-month-year with dashes, digit by digit; the range check keeps each year digit a
        // single character.
        const char b[10] = {char('0' + d / 10), char('0' + d % 10), '-', char('0' + m / 10), char('0' + m % 10), '-',
                            char('0' + y / 1000), char('0' + y / 100 % 10), char('0' + y / 10 % 10), char('0' + y % 10)};
        return std::string(b, sizeof b);
    }
    char buf[24];
    std::snprintf(buf, sizeof buf, "%02d-%02d-%04d", d, m, y);
    return buf;
}

// Sunday first, matching DayOfWeek; any other number gives an empty name.
const char* DayName(int dow) {
    static const char* names[] = {"Domenica", "Lunedì", "Martedì", "Mercoledì", "Giovedì", "Venerdì", "Sabato"};
    return dow >= 0 && dow < 7 ? names[dow] : "";
}

const char* MonthName(int month) {
    static const char* names[] = {"Gennaio", "Febbraio", "Marzo",     "Aprile",  "Maggio",   "Giugno",
                                  "Luglio",  "Agosto",   "Settembre", "Ottobre", "Novembre", "Dicembre"};
    return month >= 1 && month <= 12 ? names[month - 1] : "";
}

}  // namespace bruvano
