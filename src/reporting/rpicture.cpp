// Values as report texts: through the program's one picture engine, so that a value looks
// the same on paper as on screen; a column without a mask prints the value's own text.
#include "reporting/rpicture.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "gui/picture.h"

namespace bruvano {

std::string ValueText(const Value& v) {
    switch (v.type()) {
        case Value::Type::Text: return v.Text();
        case Value::Type::Date: return v.AsDate().Format();
        case Value::Type::Logical: return v.Logical() ? "T" : "F";
        case Value::Type::Number: {
            const double n = v.Number();
            char buf[64];
            if (n == std::floor(n) && std::fabs(n) < 1e15) {
                auto r = std::to_chars(buf, buf + sizeof buf, n, std::chars_format::fixed);
                return std::string(buf, r.ptr);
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

std::string ReportTransform(const Value& v, const std::string& mask) {
    return mask.empty() ? ValueText(v) : Transform(v, mask);
}

}  // namespace bruvano
