// The formula translator of the spreadsheet writer: a formula's text into BIFF2 formula
// tokens. Names that do not begin with "_" are program expressions, evaluated through the
// name resolver; the spreadsheet functions are known by their own table.
#include <cmath>
#include <map>

#include "reporting/filexls.h"
#include "reporting/xlsbytes.h"

namespace bruvano {

using namespace xlsbytes;

namespace {

// One resolver shared by every translation, starting default-constructed. LookUpName tests it
// before calling, so until one is set only the stub names resolve.
XlsNameResolver& Resolver() {
    static XlsNameResolver h;
    return h;
}

}  // namespace

// Swaps the new resolver into the shared one and hands back the one it replaced, so a caller can
// put the earlier resolver back afterwards.
XlsNameResolver SetXlsNameResolver(XlsNameResolver resolver) {
    std::swap(Resolver(), resolver);
    return resolver;
}

namespace {

// Raised inside the translator and turned into the handler's error at its top.
struct FormulaFault {
    // 2 when raised by Syntax, 1 for an unknown spreadsheet function; XlsFormulaTokens passes both
    // to XlsGenError unchanged.
    int nCode;
    std::string cOperation;
};

// The operation text always starts with a line break before the offending piece, which may be
// empty.
[[noreturn]] void Syntax(const std::string& what) { throw FormulaFault{2, "\n" + what}; }

// LookUpName answers 1 for these names when they come with an argument list, without asking the
// resolver. They are the same twenty names as _CELL, _SUM, _MULT and the seventeen entries of
// SheetFunctions.
const char* const kStubNames[] = {"_CELL", "_SUM",    "_MULT", "_ABS", "_INTE", "_MOD",  "_ROUND",
                                  "_SIGN", "_SQRT",   "_EXP",  "_LN",  "_LOG",  "_PI",   "_RANDOM",
                                  "_SIN",  "_COS",    "_TAN",  "_ASIN", "_ACOS", "_ATAN"};

// Only upper-case letters count, since XlsFormulaTokens upper-cases the text before any parsing.
bool IsNameChar(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Text after the "(" at pos up to its matching ")", split at the commas of its own level;
// pos ends after the ")".
std::vector<std::string> SplitArgs(const std::string& s, size_t& pos) {
    std::vector<std::string> args;
    std::string cur;
    int depth = 0;
    // Nested parentheses are copied into the piece with their commas, so from the "(" of
    // "F(A,(B,C))" the pieces are "A" and "(B,C)". "()" gives no pieces, while "(,)" gives two
    // empty ones.
    for (size_t i = pos + 1; i < s.size(); ++i) {
        char c = s[i];
        if (c == '(') ++depth;
        if (c == ')') {
            if (depth == 0) {
                if (!cur.empty() || !args.empty()) args.push_back(cur);
                pos = i + 1;
                return args;
            }
            --depth;
        }
        if (c == ',' && depth == 0) {
            args.push_back(cur);
            cur.clear();
            continue;
        }
        cur.push_back(c);
    }
    Syntax("");  // no closing parenthesis
}

// Without an argument list a stub name is not matched and goes to the resolver like any variable;
// nullopt means the name is unknown.
std::optional<Value> LookUpName(const std::string& name, const std::vector<Value>* args) {
    for (const char* stub : kStubNames)
        if (name == stub && args) return Value(1);
    if (Resolver()) return Resolver()(name, args);
    return std::nullopt;
}

// A program expression: numbers, .T. and .F., variables and function calls found by name,
// + - * / ^ and parentheses. Division by zero gives 0, as everywhere in the program.
class ProgramExpr {
public:
    explicit ProgramExpr(const std::string& s) : s_(s) {}

    // Text left after a full sum is a fault naming its first character, so "2)" fails on ")".
    Value Evaluate() {
        Value v = Sum();
        if (i_ < s_.size()) Syntax(std::string(1, s_[i_]));
        return v;
    }

private:
    char Peek() const { return i_ < s_.size() ? s_[i_] : '\0'; }

    // Every arithmetic operand must be a number; a logical or other value fails with its type
    // letter.
    static double Num(const Value& v) {
        if (!v.IsNumber()) Syntax(std::string(1, v.TypeLetter()));
        return v.Number();
    }

    // Each level takes its operands from the next tighter one and loops, so + - * / and ^ all
    // group from the left: 8-2-1 gives 5 and 2^3^2 gives 64.
    Value Sum() {
        Value v = Product();
        while (Peek() == '+' || Peek() == '-') {
            char op = s_[i_++];
            double r = Num(Product());
            v = op == '+' ? Num(v) + r : Num(v) - r;
        }
        return v;
    }

    Value Product() {
        Value v = Power();
        while (Peek() == '*' || Peek() == '/') {
            char op = s_[i_++];
            double r = Num(Power());
            v = op == '*' ? Num(v) * r : (r == 0 ? 0.0 : Num(v) / r);
        }
        return v;
    }

    Value Power() {
        Value v = Unary();
        while (Peek() == '^') {
            ++i_;
            v = std::pow(Num(v), Num(Unary()));
        }
        return v;
    }

    // The sign binds its operand before the power loop sees it, so -2^2 is (-2)^2, which is 4; the
    // translator folds a signed literal the same way.
    Value Unary() {
        if (Peek() == '+' || Peek() == '-') {
            char op = s_[i_++];
            double v = Num(Unary());
            return op == '-' ? -v : v;
        }
        return Primary();
    }

    Value Primary() {
        char c = Peek();
        // Tested before the number case, because a number may also start with '.'. The middle
        // letter decides the value.
        if (s_.compare(i_, 3, ".T.") == 0 || s_.compare(i_, 3, ".F.") == 0) {
            i_ += 3;
            return Value(c == '.' && s_[i_ - 2] == 'T');
        }
        // Digits and dots are gathered first, and strtod must use them all, so "1.2.3" fails
        // naming the whole literal.
        if (IsDigit(c) || c == '.') {
            size_t start = i_;
            while (IsDigit(Peek()) || Peek() == '.') ++i_;
            std::string lit = s_.substr(start, i_ - start);
            char* end = nullptr;
            double v = std::strtod(lit.c_str(), &end);
            if (end != lit.c_str() + lit.size()) Syntax(lit);
            return v;
        }
        if (c == '(') {
            ++i_;
            Value v = Sum();
            if (Peek() != ')') Syntax(std::string(1, Peek()));
            ++i_;
            return v;
        }
        if (IsNameChar(c)) {
            size_t start = i_;
            while (IsNameChar(Peek())) ++i_;
            std::string name = s_.substr(start, i_ - start);
            std::optional<Value> v;
            if (Peek() == '(') {
                std::vector<Value> args;
                // Each argument text is evaluated on its own as a full expression before the name
                // is looked up.
                for (const std::string& a : SplitArgs(s_, i_)) args.push_back(ProgramExpr(a).Evaluate());
                v = LookUpName(name, &args);
            } else {
                v = LookUpName(name, nullptr);
            }
            if (!v) Syntax(name);
            return *v;
        }
        Syntax(c ? std::string(1, c) : std::string());
    }

    // A reference, so the text must outlive the parser; the argument strings do, for each nested
    // parser built here.
    const std::string& s_;
    size_t i_ = 0;
};

// nArgs is the exact argument count a call must have; nCode is the byte written after the
// arguments.
struct SheetFunction {
    int nArgs;
    uint8_t nCode;
};

const std::map<std::string, SheetFunction>& SheetFunctions() {
    static const std::map<std::string, SheetFunction> t = {
        {"_ABS", {1, 0x18}},  {"_INTE", {1, 0x19}},   {"_MOD", {2, 0x27}},  {"_ROUND", {2, 0x1B}},
        {"_SIGN", {1, 0x1A}}, {"_SQRT", {1, 0x14}},   {"_EXP", {1, 0x15}},  {"_LN", {1, 0x16}},
        {"_LOG", {1, 0x17}},  {"_PI", {0, 0x13}},     {"_RANDOM", {0, 0x3F}}, {"_SIN", {1, 0x0F}},
        {"_COS", {1, 0x10}},  {"_TAN", {1, 0x11}},    {"_ASIN", {1, 0x62}}, {"_ACOS", {1, 0x63}},
        {"_ATAN", {1, 0x12}}};
    return t;
}

// Infix text to BIFF2 tokens in postfix order.
class FormulaTranslator {
public:
    explicit FormulaTranslator(const std::string& s) : s_(s) {}

    // Nested translators for function arguments append to this same vector, and each checks that
    // its own argument text is used up.
    void Translate(std::vector<uint8_t>& out) {
        out_ = &out;
        Sum();
        if (i_ < s_.size()) Syntax(std::string(1, s_[i_]));
    }

private:
    char Peek() const { return i_ < s_.size() ? s_[i_] : '\0'; }
    void Emit(uint8_t b) { out_->push_back(b); }

    // When LINTEGER holds, the value goes out as one token byte and a 16-bit value; otherwise it
    // is a different token byte and the 8-byte double.
    void Constant(double v) {
        if (LINTEGER(v)) {
            Emit(0x1E);
            U16(*out_, static_cast<long>(v));
        } else {
            Emit(0x1F);
            F64(*out_, v);
        }
    }

    // Both operands are written before the operator byte, which gives postfix order: 1+2*3 becomes
    // 1, 2, 3, then the multiply byte, then the add byte.
    void Sum() {
        Product();
        while (Peek() == '+' || Peek() == '-') {
            char op = s_[i_++];
            Product();
            Emit(op == '+' ? 0x03 : 0x04);
        }
    }

    void Product() {
        Power();
        while (Peek() == '*' || Peek() == '/') {
            char op = s_[i_++];
            Power();
            Emit(op == '*' ? 0x05 : 0x06);
        }
    }

    void Power() {
        Unary();
        while (Peek() == '^') {
            ++i_;
            Unary();
            Emit(0x07);
        }
    }

    void Unary() {
        if (Peek() != '+' && Peek() != '-') return Primary();
        char sign = s_[i_++];
        // A sign right before a literal is folded into the constant, so "-5" is one constant
        // token. Before anything else, the sign becomes a token of its own, written after its
        // operand.
        if (IsDigit(Peek()) || Peek() == '.') {
            double v = Literal();
            return Constant(sign == '-' ? -v : v);
        }
        Unary();
        Emit(sign == '+' ? 0x12 : 0x13);
    }

    double Literal() {
        size_t start = i_;
        while (IsDigit(Peek()) || Peek() == '.') ++i_;
        std::string lit = s_.substr(start, i_ - start);
        char* end = nullptr;
        double v = std::strtod(lit.c_str(), &end);
        if (end != lit.c_str() + lit.size()) Syntax(lit);
        return v;
    }

    void Primary() {
        char c = Peek();
        if (IsDigit(c) || c == '.') return Constant(Literal());
        if (c == '(') {
            ++i_;
            Sum();
            if (Peek() != ')') Syntax(Peek() ? std::string(1, Peek()) : std::string());
            ++i_;
            // The parenthesised group is followed by a token of its own, written after its
            // contents.
            Emit(0x15);
            return;
        }
        if (IsNameChar(c)) {
            size_t start = i_;
            while (IsNameChar(Peek())) ++i_;
            std::string name = s_.substr(start, i_ - start);
            // Only names starting with "_" and followed by "(" are spreadsheet functions. Every
            // other name, called or not, is computed now through LookUpName and written as a
            // constant.
            if (name[0] == '_' && Peek() == '(') return Function(name, SplitArgs(s_, i_));
            std::optional<Value> v;
            if (Peek() == '(') {
                std::vector<Value> args;
                for (const std::string& a : SplitArgs(s_, i_)) args.push_back(ProgramExpr(a).Evaluate());
                v = LookUpName(name, &args);
            } else {
                v = LookUpName(name, nullptr);
            }
            // A logical or other non-numeric result cannot become a constant, so it fails naming
            // the name.
            if (!v || !v->IsNumber()) Syntax(name);
            return Constant(v->Number());
        }
        Syntax(c ? std::string(1, c) : std::string());
    }

    // Row reference: row - 1 with 0x8000 for a relative row and 0x4000 for a relative column.
    static long RowRef(double row, bool rowAbs, bool colAbs) {
        if (row < 1 || row > kMaxRow) Syntax("Row: " + std::to_string(static_cast<long>(row)));
        // Row 3 with both flags off gives 2 | 0x8000 | 0x4000, which is 0xC002. A fractional row
        // is cut to its whole part.
        return (static_cast<long>(row) - 1) | (rowAbs ? 0 : 0x8000) | (colAbs ? 0 : 0x4000);
    }

    static int ColByte(double col) {
        if (col < 1 || col > kMaxCol) Syntax("Column: " + std::to_string(static_cast<long>(col)));
        // Columns 1 to 256 become the bytes 0 to 255.
        return static_cast<int>(col) - 1;
    }

    void Function(const std::string& name, const std::vector<std::string>& argText) {
        // _CELL and the area functions take program expressions evaluated now, not sheet formulas.
        // They take the row and column of each corner, then optional flags that make a row or
        // column absolute.
        bool cell = name == "_CELL", area = name == "_SUM" || name == "_MULT";
        if (cell || area) {
            std::vector<Value> a;
            for (const std::string& t : argText) a.push_back(ProgramExpr(t).Evaluate());
            size_t need = cell ? 2 : 4;
            // _CELL takes 2 to 4 values and _SUM/_MULT take 4 to 8; the coordinate values must be
            // numbers.
            if (a.size() < need || a.size() > need * 2) Syntax(name);
            for (size_t k = 0; k < need; ++k)
                if (!a[k].IsNumber()) Syntax(name);
            a.resize(need * 2);  // missing flags: relative
            auto absolute = [&](size_t k) { return a[k].Logical(); };
            if (cell) {
                Emit(0x44);
                // _CELL(3,2) writes the cell token, then 0xC002, then column byte 1; the third and
                // fourth values fix the row and the column.
                U16(*out_, RowRef(a[0].Number(), absolute(2), absolute(3)));
                U8(*out_, ColByte(a[1].Number()));
                return;
            }
            // An area writes both corner rows before both column bytes. Values five to eight fix
            // the first row, first column, second row and second column. A fixed three-byte tail
            // then differs between _SUM and _MULT.
            Emit(0x25);
            U16(*out_, RowRef(a[0].Number(), absolute(4), absolute(5)));
            U16(*out_, RowRef(a[2].Number(), absolute(6), absolute(7)));
            U8(*out_, ColByte(a[1].Number()));
            U8(*out_, ColByte(a[3].Number()));
            if (name == "_SUM") {
                Emit(0x19), Emit(0x10), Emit(0x00);
            } else {
                Emit(0x42), Emit(0x01), Emit(0xB7);
            }
            return;
        }
        auto it = SheetFunctions().find(name);
        if (it == SheetFunctions().end()) throw FormulaFault{1, "\nFunction: " + name};
        // The count must match the table exactly; since "()" yields no pieces, _PI() passes while
        // _ABS() fails.
        if (static_cast<int>(argText.size()) != it->second.nArgs) Syntax(name);
        // Each argument is a complete sheet formula of its own, written before the function bytes.
        for (const std::string& t : argText) FormulaTranslator(t).Translate(*out_);
        Emit(0x41);
        Emit(it->second.nCode);
    }

    const std::string& s_;
    size_t i_ = 0;
    std::vector<uint8_t>* out_ = nullptr;
};

}  // namespace

std::optional<std::vector<uint8_t>> XlsFormulaTokens(const std::string& cFormula) {
    std::string s;
    // Spaces and tabs are dropped and a to z are upper-cased, so "_sum ( 1,1,2,2 )" and ".t." read
    // like their upper-case forms.
    for (char c : cFormula) {
        if (c == ' ' || c == '\t') continue;
        s.push_back(c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c);
    }
    std::vector<uint8_t> out;
    try {
        FormulaTranslator(s).Translate(out);
        // The check runs on the whole token string after translation, nested function arguments
        // included.
        if (out.size() > 255) Syntax(s);  // the token length is one byte
    } catch (const FormulaFault& f) {
        // A fault raised by any nested parser or translator also arrives here, and the caller gets
        // nullopt instead of tokens.
        XlsRaiseError(*XlsGenError(f.nCode, f.cOperation));
        return std::nullopt;  // neither error can default: nothing is written
    }
    return out;
}

}  // namespace bruvano
