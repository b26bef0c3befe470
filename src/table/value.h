#pragma once
// The one value type of the program: what a table field, a saved setting, a browse cell or
// a report column holds. Text is Windows-1252 bytes, kept exactly (no trimming, NULs kept).
#include <string>
#include <string_view>
#include <variant>

#include "table/date.h"

namespace bruvano {

class Value {
public:
    enum class Type { Nil, Text, Number, Date, Logical };

    Value() = default;
    Value(std::string s) : v_(std::move(s)) {}
    Value(std::string_view s) : v_(std::string(s)) {}
    Value(const char* s) : v_(std::string(s)) {}
    Value(double n) : v_(n) {}
    Value(int n) : v_(static_cast<double>(n)) {}
    Value(long n) : v_(static_cast<double>(n)) {}
    Value(long long n) : v_(static_cast<double>(n)) {}
    Value(Date d) : v_(d) {}
    Value(bool b) : v_(b) {}

    Type type() const { return static_cast<Type>(v_.index()); }
    bool IsNil() const { return type() == Type::Nil; }
    bool IsText() const { return type() == Type::Text; }
    bool IsNumber() const { return type() == Type::Number; }
    bool IsDate() const { return type() == Type::Date; }
    bool IsLogical() const { return type() == Type::Logical; }

    // Each accessor gives the type's empty value when the value holds another type.
    const std::string& Text() const {  // inline: walks ask for it per character
        const std::string* s = std::get_if<std::string>(&v_);
        return s ? *s : kNoText;
    }
    double Number() const { return IsNumber() ? std::get<double>(v_) : 0.0; }
    bruvano::Date AsDate() const { return IsDate() ? std::get<bruvano::Date>(v_) : bruvano::Date(); }
    bool Logical() const { return IsLogical() && std::get<bool>(v_); }

    // The one-letter type as the table engine and the saved-variables file name it:
    // C, N, D, L, or U for nil.
    char TypeLetter() const;

    bool operator==(const Value& o) const { return v_ == o.v_; }

private:
    static const std::string kNoText;
    std::variant<std::monostate, std::string, double, bruvano::Date, bool> v_;
};

}  // namespace bruvano
