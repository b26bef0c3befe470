// Minimal picture formatting, enough for the masks the reports use; the program's edit-field
// picture engine replaces it when it exists.
#include "reporting/rpicture.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace bruvano {

std::string ValueText(const Value& v) {
    switch (v.type()) {
        case Value::Type::Text: return v.Text();
        case Value::Type::Date: return v.AsDate().Format();
        case Value::Type::Logical: return v.Logical() ? "T" : "F";
        case Value::Type::Number: {
            double n = v.Number();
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

static std::string SwapSeparators(std::string s) {
    for (char& c : s) c = c == '.' ? ',' : c == ',' ? '.' : c;
    return s;
}

static std::string FormatNumber(double n, const std::string& tmpl) {
    size_t dot = tmpl.find('.');
    int decimals = 0;
    if (dot != std::string::npos)
        for (size_t i = dot + 1; i < tmpl.size(); ++i)
            if (tmpl[i] == '9' || tmpl[i] == '#') ++decimals;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, std::fabs(n));
    std::string digits = buf;
    std::string ip = digits.substr(0, digits.find('.'));
    std::string fp = decimals ? digits.substr(digits.find('.') + 1) : "";
    if (ip == "0" && decimals) ip = "";
    bool neg = n < 0 && std::strtod(buf, nullptr) != 0;
    if (neg) ip = "-" + ip;

    std::string intTmpl = tmpl.substr(0, dot);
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
    if (dot != std::string::npos) {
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
    std::string funcs, tmpl = mask;
    if (mask[0] == '@') {
        size_t sp = mask.find(' ');
        funcs = mask.substr(1, sp == std::string::npos ? std::string::npos : sp - 1);
        tmpl = sp == std::string::npos ? "" : mask.substr(sp + 1);
    }
    auto has = [&](char f) {
        for (char c : funcs)
            if (std::toupper(static_cast<unsigned char>(c)) == f) return true;
        return false;
    };
    if (v.IsNumber()) {
        std::string s;
        if (has('Z') && v.Number() == 0) {
            s = std::string(tmpl.empty() ? ValueText(v).size() : tmpl.size(), ' ');
        } else {
            s = tmpl.empty() ? ValueText(v) : FormatNumber(v.Number(), tmpl);
        }
        return has('E') ? SwapSeparators(s) : s;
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
