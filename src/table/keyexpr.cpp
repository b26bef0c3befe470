// Key expressions: a small recursive-descent parser into an immutable tree, evaluated once
// per record when an index is built or updated. Every text node yields a fixed number of
// bytes, known when the expression is compiled, so a key always has the tag's key length.
#include "table/keyexpr.h"

#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "table/collation.h"
#include "table/date.h"

namespace bruvano {

// One node of the compiled tree: Field reads its bytes at offset/width; Dtos, Str and Upper take
// their argument in a; Plus and Minus join a and b. Only nodes of type 'C' set length, so a
// numeric, date or logical value can stand only at the root or inside a function that turns it
// into text.
struct KeyExpr::Node {
    enum class Kind { Field, Dtos, Str, Upper, Plus, Minus };
    Kind kind = Kind::Field;
    char type = 'C';  // result: C, N, D or L
    int length = 0;   // bytes of a character result
    int offset = 0;   // Field
    int width = 0;    // Field, Str
    int decimals = 0; // Str
    std::shared_ptr<const Node> a, b;
};

namespace {

using Node = KeyExpr::Node;
using NodeP = std::shared_ptr<const Node>;

// The longest key a compound index tag can hold.
constexpr int kMaxKeyLength = 240;
// Term raises the depth on entry, so an identifier inside 63 parentheses is at depth 64 and still
// parses, while one inside 64 fails.
constexpr int kMaxDepth = 64;

// An offset past the buffer gives nothing, and substr keeps only what remains: a 10-byte record
// read at offset 8 with width 5 yields 2 bytes. The callers pad or treat the short value as blank.
std::string_view FieldBytes(std::string_view rec, const Node& n) {
    if (n.offset >= static_cast<int>(rec.size())) return {};
    return rec.substr(n.offset, n.width);
}

// A numeric field is right-aligned ASCII; blank (or unreadable) reads as 0.
double FieldNumber(std::string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    // std::from_chars takes no leading '+', so it is dropped here.
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    double v = 0;
    auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    // A parse failure, a value out of range, infinity or NaN all read as 0. Bytes after the number
    // are not checked: "12AB" reads as 12.
    if (r.ec != std::errc() || !std::isfinite(v)) return 0;
    return v;
}

double EvalNumber(const Node& n, std::string_view rec) { return FieldNumber(FieldBytes(rec, n)); }

// Blank or unreadable date bytes give the empty date, Julian 0.
int32_t EvalJulian(const Node& n, std::string_view rec) {
    return Date::FromDtos(FieldBytes(rec, n)).Julian();
}

// Only the first byte counts: T, t, Y or y is true; a blank, any other byte or a missing field is
// false.
bool EvalLogical(const Node& n, std::string_view rec) {
    std::string_view s = FieldBytes(rec, n);
    if (s.empty()) return false;
    const char c = s[0];
    return c == 'T' || c == 't' || c == 'Y' || c == 'y';
}

// Digits are written straight into the key; the empty date, or a year outside 0-9999, falls back
// to Dtos(), which gives eight blanks when empty. Example: 5 March 2024 gives "20240305".
void AppendDtos(const Date& date, std::string& out) {
    const int y = date.Year();
    if (date.Empty() || y < 0 || y > 9999) {
        out += date.Dtos();
        return;
    }
    const int m = date.Month(), d = date.Day();
    const char b[8] = {static_cast<char>('0' + y / 1000),     static_cast<char>('0' + y / 100 % 10),
                       static_cast<char>('0' + y / 10 % 10),  static_cast<char>('0' + y % 10),
                       static_cast<char>('0' + m / 10),       static_cast<char>('0' + m % 10),
                       static_cast<char>('0' + d / 10),       static_cast<char>('0' + d % 10)};
    out.append(b, 8);
}

// Appends the text of node n for one record; Field, Dtos and Str each add a fixed number of bytes,
// which is what makes the key length known at compile time.
void AppendText(const Node& n, std::string_view rec, std::string& out) {
    switch (n.kind) {
    case Node::Kind::Field: {
        std::string_view s = FieldBytes(rec, n);
        out.append(s);
        // s is never longer than width, because FieldBytes cuts at width, so the subtraction
        // cannot wrap.
        out.append(n.width - s.size(), ' ');  // a short buffer still gives a full-length key
        break;
    }
    case Node::Kind::Dtos:
        AppendDtos(Date::FromJulian(EvalJulian(*n.a, rec)), out);
        break;
    case Node::Kind::Str:
        AppendStr(EvalNumber(*n.a, rec), n.width, n.decimals, out);
        break;
    // Only the bytes this node appended are put in capitals, so text already in out from a join's
    // left side is left as it was.
    case Node::Kind::Upper: {
        const size_t start = out.size();
        AppendText(*n.a, rec, out);
        const std::string u = Upper(std::string_view(out).substr(start));
        out.replace(start, std::string::npos, u);
        break;
    }
    case Node::Kind::Plus:
        AppendText(*n.a, rec, out);
        AppendText(*n.b, rec, out);
        break;
    // Example: a 10-byte "ROSSI     " minus a 7-byte "MARIO  " gives "ROSSIMARIO" followed by 7
    // blanks. The 5 blanks taken from the left go after the right text, so the total stays 17
    // bytes, the sum the parser recorded.
    case Node::Kind::Minus: {
        const size_t start = out.size();
        AppendText(*n.a, rec, out);
        size_t end = out.size();
        while (end > start && out[end - 1] == ' ') --end;
        const size_t blanks = out.size() - end;
        out.resize(end);
        AppendText(*n.b, rec, out);
        out.append(blanks, ' ');
        break;
    }
    }
}

// Recursive descent: Expr is a Term followed by any number of "+ Term" or "- Term"; a Term is a
// parenthesised Expr, a call name(args) or a field name. Every failure returns null up the chain
// and leaves its message in error_.
class Parser {
public:
    Parser(std::string_view text, const std::vector<FieldInfo>& fields) : s_(text), fields_(fields) {}

    NodeP ParseAll() {
        Skip();
        // Empty or blank-only text fails here rather than reaching Term.
        if (pos_ >= s_.size()) return Fail("Espressione chiave vuota");
        NodeP n = Expr();
        if (!n) return nullptr;
        Skip();
        // Text left over after a whole expression is refused: in "NOME COGNOME", NOME parses and
        // COGNOME is reported at position 6.
        if (pos_ < s_.size()) return Fail("Testo non atteso alla posizione " + Pos() + ": \"" +
                                          std::string(s_.substr(pos_)) + "\"");
        return n;
    }

    const std::string& Error() const { return error_; }

private:
    // Only the first message is kept, so the most precise failure, found deepest in the tree, is
    // not replaced while the callers unwind.
    NodeP Fail(std::string msg) {
        if (error_.empty()) error_ = std::move(msg);
        return nullptr;
    }
    // Positions in messages count from 1.
    std::string Pos() const { return std::to_string(pos_ + 1); }

    void Skip() {
        while (pos_ < s_.size() && (s_[pos_] == ' ' || s_[pos_] == '\t')) ++pos_;
    }
    // The skip comes first, so blanks are allowed before any punctuation.
    bool Accept(char c) {
        Skip();
        if (pos_ < s_.size() && s_[pos_] == c) {
            ++pos_;
            return true;
        }
        return false;
    }
    // Identifiers are ASCII only; any other byte is reported as an unexpected character.
    static bool IsIdentStart(char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
    }
    static bool IsIdentChar(char c) { return IsIdentStart(c) || (c >= '0' && c <= '9'); }

    // Joins are left-associative: A-B+C builds Plus(Minus(A,B),C). The result length is the sum of
    // the two sides.
    NodeP Expr() {
        NodeP left = Term();
        while (left) {
            Node::Kind kind;
            if (Accept('+'))
                kind = Node::Kind::Plus;
            else if (Accept('-'))
                kind = Node::Kind::Minus;
            else
                break;
            const char op = kind == Node::Kind::Plus ? '+' : '-';
            NodeP right = Term();
            if (!right) return nullptr;
            // Both sides must be text: NOME+DTOS(DATA) compiles, while NOME+DATA fails here.
            if (left->type != 'C' || right->type != 'C')
                return Fail(std::string("L'operatore \"") + op + "\" unisce solo testi");
            auto n = std::make_shared<Node>();
            n->kind = kind;
            n->type = 'C';
            n->length = left->length + right->length;
            n->a = left;
            n->b = right;
            left = n;
        }
        return left;
    }

    // The Leave guard lowers depth_ on every return, a failed one included, so the bound counts
    // only the current nesting.
    NodeP Term() {
        // The text may come from an index file written elsewhere: bound the recursion.
        if (++depth_ > kMaxDepth) return Fail("Espressione chiave troppo annidata");
        struct Leave {
            int& d;
            ~Leave() { --d; }
        } leave{depth_};
        Skip();
        // Reached, for example, by "NOME+" with nothing after the operator.
        if (pos_ >= s_.size()) return Fail("Espressione incompleta: manca un termine alla fine");
        if (Accept('(')) {
            NodeP n = Expr();
            if (!n) return nullptr;
            if (!Accept(')')) return Fail("Manca la parentesi chiusa alla posizione " + Pos());
            return n;
        }
        if (!IsIdentStart(s_[pos_]))
            return Fail(std::string("Carattere non atteso \"") + s_[pos_] + "\" alla posizione " + Pos());
        const size_t start = pos_;
        while (pos_ < s_.size() && IsIdentChar(s_[pos_])) ++pos_;
        // Names are compared in capitals, which makes both field and function names
        // case-insensitive.
        const std::string name = Upper(s_.substr(start, pos_ - start));
        // Accept skips blanks, so "STR (X)" is a call too.
        if (Accept('(')) return Call(name);
        return Field(name);
    }

    // The first field whose capitalised name matches wins. Types F and N both give a numeric node
    // with no length; only C fields carry their width as text length.
    NodeP Field(const std::string& name) {
        for (const auto& f : fields_) {
            if (Upper(f.name) != name) continue;
            auto n = std::make_shared<Node>();
            n->kind = Node::Kind::Field;
            n->offset = f.offset;
            n->width = f.width;
            switch (f.type) {
            case 'C': n->type = 'C'; n->length = f.width; break;
            case 'N': case 'F': n->type = 'N'; break;
            case 'D': n->type = 'D'; break;
            case 'L': n->type = 'L'; break;
            case 'M': return Fail("Il campo memo " + name + " non può far parte di una chiave");
            default: return Fail("Il campo " + name + " ha un tipo non ammesso in una chiave");
            }
            // Byte 0 of a record is the deletion flag, so a field at offset 0 or with no width
            // cannot be read as data.
            if (f.width <= 0 || f.offset < 1) return Fail("Il campo " + name + " ha una posizione non valida");
            return n;
        }
        return Fail("Campo inesistente: " + name);
    }

    // Called after the opening parenthesis.
    NodeP Call(const std::string& name) {
        // The name is checked before any argument is read, so LEFT(NOME,3) fails at once.
        if (name != "DTOS" && name != "STR" && name != "UPPER")
            return Fail("Funzione non ammessa in una chiave: " + name);
        // The argument is a whole expression, so UPPER(NOME+COGNOME) is allowed.
        NodeP arg = Expr();
        if (!arg) return nullptr;
        auto n = std::make_shared<Node>();
        n->a = arg;
        n->type = 'C';
        if (name == "DTOS") {
            if (arg->type != 'D') return Fail("DTOS richiede una data");
            n->kind = Node::Kind::Dtos;
            n->length = 8;
        } else if (name == "UPPER") {
            if (arg->type != 'C') return Fail("UPPER richiede un testo");
            n->kind = Node::Kind::Upper;
            n->length = arg->length;
        } else {
            if (arg->type != 'N') return Fail("STR richiede un numero");
            n->kind = Node::Kind::Str;
            // Without a width, STR gives 10 bytes and no decimals; STR(X,8,2) gives 8 bytes with 2
            // decimals.
            n->width = 10;
            if (Accept(',')) {
                if (!Integer(n->width)) return nullptr;
                // Integer reads no sign, so only a width of 0 reaches this test.
                if (n->width < 1) return Fail("La lunghezza di STR deve essere almeno 1");
                if (Accept(',')) {
                    if (!Integer(n->decimals)) return nullptr;
                    // Room must remain for at least one digit before the point: STR(X,3,3) is
                    // refused.
                    if (n->decimals >= n->width)
                        return Fail("I decimali di STR devono essere meno della lunghezza");
                }
            }
            n->length = n->width;
        }
        if (!Accept(')')) return Fail("Manca la parentesi chiusa di " + name + " alla posizione " + Pos());
        return n;
    }

    // One to four digits are accepted, so stoi cannot overflow and the largest value is 9999;
    // STR(X,12345) fails here.
    bool Integer(int& out) {
        Skip();
        const size_t start = pos_;
        while (pos_ < s_.size() && s_[pos_] >= '0' && s_[pos_] <= '9') ++pos_;
        if (pos_ == start || pos_ - start > 4) {
            Fail("Atteso un numero intero alla posizione " + std::to_string(start + 1));
            return false;
        }
        out = std::stoi(std::string(s_.substr(start, pos_ - start)));
        return true;
    }

    // The parser holds a view of the text and a reference to the fields, so it must not outlive
    // either; Compile uses it only within the call.
    std::string_view s_;
    const std::vector<FieldInfo>& fields_;
    size_t pos_ = 0;
    int depth_ = 0;
    std::string error_;
};

}  // namespace

// Digits are written here rather than through printf: index builds run it for every record,
// and saves for every number field.
void AppendStr(double v, int w, int d, std::string& out) {
    if (std::isfinite(v)) {
        const double scaled = v * std::pow(10.0, d);
        // One or two ulps of binary error must not turn 2.675 into 2.67.
        double r = std::round(scaled * (1 + 4 * DBL_EPSILON));
        if (r == 0) r = 0;  // no "-0"
        // The fast path needs the rounded integer to fit a long long (9e18 is below 2^63) and d
        // below 400, so the buffer holds every digit, the point and a sign.
        if (std::fabs(r) < 9e18 && d < 400) {
            const long long i = static_cast<long long>(r);
            unsigned long long u = i < 0 ? 0ULL - static_cast<unsigned long long>(i) : static_cast<unsigned long long>(i);
            char buf[432];
            char* const end = buf + sizeof buf;
            char* p = end;
            int k = 0;
            // Example: 2.675 with d=2 rounds to 268; digits 8 and 6 come first, then the point,
            // then 2, giving "2.68". The k<=d test keeps writing zeros, so 0.05 with d=2 gives
            // "0.05".
            do {  // at least one digit before the point
                *--p = static_cast<char>('0' + u % 10);
                u /= 10;
                if (++k == d) *--p = '.';
            } while (u != 0 || k <= d);
            if (i < 0) *--p = '-';
            const int len = static_cast<int>(end - p);
            // A text wider than w becomes w asterisks: STR(123456,5) gives "*****".
            if (len > w) {
                out.append(w, '*');
                return;
            }
            out.append(w - len, ' ');
            out.append(p, len);
            return;
        }
        // Huge magnitudes and d of 400 or more print the already rounded value through snprintf; a
        // result wider than w falls out of the if to the asterisks below.
        char buf[400];
        std::snprintf(buf, sizeof buf, "%.*f", d, r / std::pow(10.0, d));
        const int len = static_cast<int>(std::strlen(buf));
        if (len <= w) {
            out.append(w - len, ' ');
            out.append(buf, len);
            return;
        }
    }
    out.append(w, '*');
}

// The key length is the text length for 'C', 1 for 'L' and 8 for 'N' and 'D', the size of an
// encoded double.
std::optional<KeyExpr> KeyExpr::Compile(std::string_view text, const std::vector<FieldInfo>& fields,
                                        std::string* error) {
    Parser p(text, fields);
    NodeP root = p.ParseAll();
    if (root) {
        const int len = root->type == 'C' ? root->length : root->type == 'L' ? 1 : 8;
        // Example: a 200-byte NOME plus a 50-byte COGNOME gives 250 and is refused.
        if (len > kMaxKeyLength) {
            if (error)
                *error = "Chiave troppo lunga: " + std::to_string(len) + " caratteri (al massimo " +
                         std::to_string(kMaxKeyLength) + ")";
            return std::nullopt;
        }
        KeyExpr k;
        k.text_ = std::string(text);
        k.type_ = root->type;
        k.length_ = len;
        k.root_ = std::move(root);
        return k;
    }
    // A caller that passes no error pointer learns only that compiling failed.
    if (error) *error = p.Error();
    return std::nullopt;
}

// A KeyExpr without a tree (one that has been moved from) gives blanks of the old length.
std::string KeyExpr::Evaluate(std::string_view record) const {
    if (!root_) return std::string(length_, ' ');
    switch (type_) {
    // Only Field nodes are numeric, date or logical, so these roots read their field directly.
    case 'N': return EncodeNumber(EvalNumber(*root_, record));
    case 'D': return EncodeDate(EvalJulian(*root_, record));
    case 'L': return EvalLogical(*root_, record) ? "T" : "F";
    default: {
        std::string out;
        out.reserve(length_);
        AppendText(*root_, record, out);
        // Pads or cuts to length_, so the key has exactly KeyLength() bytes whatever the nodes
        // appended.
        out.resize(length_, ' ');
        return out;
    }
    }
}

// The double's bits become an unsigned number that orders like the value: a negative has every bit
// flipped, a positive gets its sign bit set. Example: -1 gives 0x400F..., 0 gives 0x8000..., 1
// gives 0xBFF0..., so plain byte comparison sorts them -1 < 0 < 1.
std::string KeyExpr::EncodeNumber(double v) {
    if (v == 0) v = 0;  // -0 must meet +0, not sort below every negative
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    if (bits >> 63)
        bits = ~bits;
    else
        bits ^= uint64_t{1} << 63;
    std::string out(8, '\0');
    // Most significant byte first, so a byte-by-byte comparison matches numeric order.
    for (int i = 7; i >= 0; --i) {
        out[i] = static_cast<char>(bits & 0xFF);
        bits >>= 8;
    }
    return out;
}

// Date keys sort as numbers: the empty date, 0, comes before every date with a positive day
// number.
std::string KeyExpr::EncodeDate(int32_t julian) { return EncodeNumber(static_cast<double>(julian)); }

// Defaulted here, where Node is complete; a copy shares the same immutable tree.
KeyExpr::KeyExpr(const KeyExpr&) = default;
KeyExpr& KeyExpr::operator=(const KeyExpr&) = default;
KeyExpr::KeyExpr(KeyExpr&&) noexcept = default;
KeyExpr& KeyExpr::operator=(KeyExpr&&) noexcept = default;
KeyExpr::~KeyExpr() = default;

}  // namespace bruvano
