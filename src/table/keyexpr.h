#pragma once
// Index key expressions, kept as text in the index and evaluated over a record buffer.
// The language is small: field names of every type, DTOS(d), STR(n[,w[,dec]]), UPPER(c),
// and the joins "+" (plain concatenation) and "-" (left text without its trailing blanks,
// then the right text, then the removed blanks). Names are case-insensitive.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace bruvano {

struct FieldInfo {
    std::string name;   // upper case, as in the DBF header
    char type = 'C';    // C, N, D, L, M
    int width = 0;      // bytes in the record
    int decimals = 0;
    int offset = 0;     // byte offset in the record buffer (byte 0 is the deletion flag)
};

// STR(v, w, d) appended to out: rounded half away from zero, right-aligned in w; a text that
// does not fit is w asterisks.
void AppendStr(double v, int w, int d, std::string& out);

class KeyExpr {
public:
    // Gives no value, and an Italian message in *error, when the text is not an expression
    // over these fields.
    static std::optional<KeyExpr> Compile(std::string_view text, const std::vector<FieldInfo>& fields,
                                          std::string* error);

    const std::string& Text() const { return text_; }
    // 'C' character keys (collation order); 'N' and 'D' 8-byte sortable doubles and
    // 'L' one byte "T"/"F": these compare as raw bytes.
    char KeyType() const { return type_; }
    int KeyLength() const { return length_; }

    // The key bytes of a record, exactly KeyLength() bytes.
    std::string Evaluate(std::string_view record) const;

    // The key of a value typed for a seek in an order of this expression: a text stays as
    // it is (a prefix match), a number or date is encoded as the 8 bytes of its key.
    static std::string EncodeNumber(double v);
    static std::string EncodeDate(int32_t julian);

    struct Node;
    KeyExpr(const KeyExpr&);
    KeyExpr& operator=(const KeyExpr&);
    KeyExpr(KeyExpr&&) noexcept;
    KeyExpr& operator=(KeyExpr&&) noexcept;
    ~KeyExpr();

private:
    KeyExpr() = default;
    std::string text_;
    char type_ = 'C';
    int length_ = 0;
    std::shared_ptr<const Node> root_;
};

}  // namespace bruvano
