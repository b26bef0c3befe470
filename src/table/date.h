#pragma once
// Calendar dates as the tables keep them: a Julian day number, 0 for the empty date.
// Shown and typed as dd-mm-yyyy; a two-digit year falls in 2000-2099 (the run's epoch).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace bruvano {

class Date {
public:
    Date() = default;
    static Date FromJulian(int32_t jd) { Date d; d.jd_ = jd; return d; }
    // An impossible day (31-02-2024, month 13 ...) gives the empty date.
    static Date FromYmd(int y, int m, int d);
    static Date Today();

    // "YYYYMMDD" as stored in a DBF field; blanks or anything unreadable give the empty date.
    static Date FromDtos(std::string_view s);
    // Text typed by the user or read back: dd-mm-yy or dd-mm-yyyy ('/' and '.' accepted too).
    // Blank text gives the empty date; a malformed or impossible date gives no value.
    static std::optional<Date> Parse(std::string_view s);

    bool Empty() const { return jd_ == 0; }
    int32_t Julian() const { return jd_; }
    int Year() const;
    int Month() const;
    int Day() const;
    int DayOfWeek() const;  // 0 = Sunday

    std::string Dtos() const;    // "YYYYMMDD", eight blanks when empty
    std::string Format() const;  // "dd-mm-yyyy", "  -  -    " when empty

    Date operator+(int days) const { return Empty() ? *this : FromJulian(jd_ + days); }
    int operator-(Date o) const { return jd_ - o.jd_; }
    auto operator<=>(const Date&) const = default;

private:
    void Split(int& y, int& m, int& d) const;
    int32_t jd_ = 0;
};

// Italian names, as the run's language setting gives them (Windows-1252 text).
const char* DayName(int dow);      // 0 = "Domenica"
const char* MonthName(int month);  // 1 = "Gennaio"

}  // namespace bruvano
