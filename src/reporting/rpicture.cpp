// Minimal picture formatting, enough for the masks the reports use; the program's edit-field
// picture engine replaces it when it exists.
#include "reporting/rpicture.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace bruvano {

// Every row of a report formats its numbers and dates, and the C library's formatting was
// most of the engine's time: whole numbers and dates are written digit by digit here.

// The digits of a whole number below 1e15, without sign; false for any other number.
static bool WholeDigits(double n, std::string& out) {
    n = std::fabs(n);
    if (!(n < 1e15) || n != std::floor(n)) return false;
    auto v = static_cast<unsigned long long>(n);
    char buf[24];
    int i = sizeof buf;
    do {
        buf[--i] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v);
    out.assign(buf + i, sizeof buf - i);
    return true;
}

// dd-mm-yyyy, as Date::Format gives it.
static std::string DateText(Date date) {
    if (date.Empty()) return date.Format();
    // Julian day to the Gregorian calendar (Fliegel and Van Flandern).
    int64_t l = date.Julian() + 68569;
    int64_t n = 4 * l / 146097;
    l = l - (146097 * n + 3) / 4;
    int64_t i = 4000 * (l + 1) / 1461001;
    l = l - 1461 * i / 4 + 31;
    int64_t j = 80 * l / 2447;
    int d = static_cast<int>(l - 2447 * j / 80);
    l = j / 11;
    int m = static_cast<int>(j + 2 - 12 * l);
    int y = static_cast<int>(100 * (n - 49) + i + l);
    if (y < 0 || y > 9999) return date.Format();
    char b[10] = {char('0' + d / 10), char('0' + d % 10), '-', char('0' + m / 10), char('0' + m % 10),
                  '-', char('0' + y / 1000), char('0' + y / 100 % 10), char('0' + y / 10 % 10),
                  char('0' + y % 10)};
    return std::string(b, sizeof b);
}

std::string ValueText(const Value& v) {
    switch (v.type()) {
        case Value::Type::Text: return v.Text();
        case Value::Type::Date: return DateText(v.AsDate());
        case Value::Type::Logical: return v.Logical() ? "T" : "F";
        case Value::Type::Number: {
            double n = v.Number();
            std::string whole;
            if (!(n == 0 && std::signbit(n)) && WholeDigits(n, whole)) return n < 0 ? "-" + whole : whole;
            char buf[64];
            if (n == std::floor(n) && std::fabs(n) < 1e15) {
                std::snprintf(buf, sizeof buf, "%.0f", n);
                return buf;
            }
            std::snprintf(buf, sizeof buf, "%.8f", n);
            std::string s = buf;
            while (!s.empty() && s.back() == '0') s.pop_back();
            if (!s.empty() && s.back() == '.') s.pop_back();
            return s;
        }
        default: return "";
    }
}

static void SwapSeparators(std::string& s) {
    for (char& c : s) c = c == '.' ? ',' : c == ',' ? '.' : c;
}

static std::string FormatNumber(double n, std::string_view tmpl) {
    size_t dot = tmpl.find('.');
    int decimals = 0;
    if (dot != std::string_view::npos)
        for (size_t i = dot + 1; i < tmpl.size(); ++i)
            if (tmpl[i] == '9' || tmpl[i] == '#') ++decimals;
    std::string ip, fp;
    bool neg;
    if (WholeDigits(n, ip)) {
        neg = n < 0;
    } else {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.*f", decimals, std::fabs(n));
        std::string_view digits = buf;
        size_t point = digits.find('.');
        ip = digits.substr(0, point);
        if (decimals) fp = digits.substr(point + 1);
        neg = n < 0 && std::strtod(buf, nullptr) != 0;
    }
    if (ip == "0" && decimals) ip.clear();
    if (neg) ip.insert(ip.begin(), '-');

    std::string_view intTmpl = tmpl.substr(0, dot);
    std::string out(intTmpl.size(), ' ');
    int k = static_cast<int>(ip.size()) - 1;
    for (int i = static_cast<int>(intTmpl.size()) - 1; i >= 0; --i) {
        char t = intTmpl[i];
        if (t == '9' || t == '#') {
            if (k >= 0) out[i] = ip[k--];
        } else if (t == ',') {
            out[i] = (k >= 0 && ip[k] != '-') ? ',' : ' ';
        } else {
            out[i] = t;
        }
    }
    if (k >= 0) return std::string(tmpl.size(), '*');  // does not fit
    if (dot != std::string_view::npos) {
        out += '.';
        size_t j = 0;
        for (size_t i = dot + 1; i < tmpl.size(); ++i) {
            char t = tmpl[i];
            out += (t == '9' || t == '#') ? (j < fp.size() ? fp[j++] : '0') : t;
        }
    }
    return out;
}

std::string ReportTransform(const Value& v, const std::string& mask) {
    if (mask.empty()) return ValueText(v);
    std::string_view funcs, tmpl = mask;
    if (mask[0] == '@') {
        size_t sp = tmpl.find(' ');
        funcs = tmpl.substr(1, sp == std::string_view::npos ? std::string_view::npos : sp - 1);
        tmpl = sp == std::string_view::npos ? std::string_view() : tmpl.substr(sp + 1);
    }
    auto has = [&](char f) {
        for (char c : funcs)
            if (c == f || (c >= 'a' && c <= 'z' && c - 'a' + 'A' == f)) return true;
        return false;
    };
    if (v.IsNumber()) {
        std::string s;
        if (has('Z') && v.Number() == 0) {
            s = std::string(tmpl.empty() ? ValueText(v).size() : tmpl.size(), ' ');
        } else {
            s = tmpl.empty() ? ValueText(v) : FormatNumber(v.Number(), tmpl);
        }
        if (has('E')) SwapSeparators(s);
        return s;
    }
    if (v.IsText()) {
        std::string s = v.Text();
        if (has('!'))
            for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (tmpl.empty()) return s;
        std::string out;
        for (size_t i = 0; i < tmpl.size(); ++i) {
            char t = tmpl[i];
            char c = i < s.size() ? s[i] : ' ';
            if (t == '!') out += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            else if (std::strchr("9#XANL", std::toupper(static_cast<unsigned char>(t)))) out += c;
            else out += t;
        }
        return out;
    }
    return ValueText(v);
}

}  // namespace bruvano
