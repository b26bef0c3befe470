/*
 * Reads and writes the packed byte form of window objects. Reading goes through Reader, a cursor
 * over a slice of the input that shares one reason string with every sub-reader it opens. Object
 * and Array each open a sub-reader over exactly their declared length, and Value dispatches on the
 * kind letter, recursing back into Object and Array. The public Read functions clear the reason,
 * start at depth 0 and require the whole input to be consumed. Writing is bottom-up: callers pack
 * scalars and entries first, then wrap them with PackObjectAround or PackArrayAround, which
 * compute the enclosing lengths.
 */
#include "gui/persist_codec.h"

#include <charconv>
#include <cmath>
#include <optional>

namespace bruvano::gui {
namespace {

// A cursor over one bounded slice of the input. Offsets in messages count from the start of
// the whole text, so a reason points at the faulty byte of the file.
class Reader {
public:
    // why is held by reference and shared with every slice, so the reason from the innermost
    // failure is the one returned; base is the slice's offset within the whole input.
    Reader(std::string_view in, size_t base, int depth, std::string& why)
        : in_(in), base_(base), depth_(depth), why_(why) {}

    bool Fail(const std::string& what) {
        // Only the first reason is kept: later Fail calls made while unwinding just return false.
        // The offset is absolute; a slice starting at byte 10 that fails at its own position 3
        // reports byte 13.
        if (why_.empty()) why_ = what + " al byte " + std::to_string(base_ + pos_);
        return false;
    }
    size_t Left() const { return in_.size() - pos_; }
    bool AtEnd() const { return pos_ == in_.size(); }

    bool Word(size_t& n, const char* what) {
        if (Left() < 2) return Fail(std::string("dato incompleto (") + what + ")");
        // Little-endian: bytes 0x34 0x12 give 0x1234. Each byte goes through unsigned char so that
        // values above 0x7F are not sign-extended.
        n = static_cast<unsigned char>(in_[pos_]) | (static_cast<unsigned char>(in_[pos_ + 1]) << 8);
        pos_ += 2;
        return true;
    }
    // out views the input itself and is valid only while the input is.
    bool Bytes(size_t n, std::string_view& out, const char* what) {
        if (Left() < n) return Fail(std::string(what) + " oltre la fine dei dati");
        out = in_.substr(pos_, n);
        pos_ += n;
        return true;
    }
    // A sub-reader over the next n bytes, one level deeper.
    std::optional<Reader> Slice(size_t n, const char* what) {
        // The depth check runs before the bytes are taken, so an over-deep slice fails at its
        // start.
        if (depth_ + 1 > kMaxPackedDepth) {
            Fail("annidamento oltre " + std::to_string(kMaxPackedDepth) + " livelli");
            return std::nullopt;
        }
        std::string_view s;
        // at is the slice's start, so the sub-reader's offsets stay absolute.
        size_t at = pos_;
        if (!Bytes(n, s, what)) return std::nullopt;
        return Reader(s, base_ + at, depth_ + 1, why_);
    }

    bool Entries(std::vector<PackedEntry>& out) {
        size_t count = 0;
        if (!Word(count, "numero delle voci")) return false;
        out.clear();
        for (size_t i = 0; i < count; ++i) {
            PackedEntry e;
            size_t n = 0;
            std::string_view name;
            // count is trusted only as far as the bytes go: a count larger than the entries
            // actually present fails at the first missing one.
            if (!Word(n, "lunghezza del nome di una voce") || !Bytes(n, name, "nome di una voce")) return false;
            if (name.empty()) return Fail("nome di una voce vuoto");
            e.cName = std::string(name);
            if (!Value(e.value)) return false;
            out.push_back(std::move(e));
        }
        return true;
    }

    bool Body(PackedObject& out) {
        size_t n = 0;
        std::string_view cls;
        if (!Word(n, "lunghezza del nome della classe") || !Bytes(n, cls, "nome della classe")) return false;
        if (cls.empty()) return Fail("nome della classe vuoto");
        out.cClass = std::string(cls);
        // A body has no length of its own; the enclosing slice, or Finish at top level, bounds it.
        return Entries(out.aEntries);
    }

    // "O" already read.
    bool Object(PackedObject& out) {
        size_t total = 0;
        if (!Word(total, "lunghezza dell'oggetto")) return false;
        auto sub = Slice(total, "oggetto");
        if (!sub) return false;
        if (!sub->Body(out)) return false;
        // The declared total must match exactly: leftover bytes inside the slice fail here, while
        // a slice that is too short fails inside Body.
        if (!sub->AtEnd()) return sub->Fail("la lunghezza dell'oggetto non corrisponde alle sue voci");
        return true;
    }

    // "A" already read.
    bool Array(std::vector<PackedValue>& out) {
        size_t len = 0;
        if (!Word(len, "lunghezza del vettore")) return false;
        auto sub = Slice(len, "vettore");
        if (!sub) return false;
        size_t count = 0;
        // The count is read inside the slice because the array's length includes these two bytes.
        if (!sub->Word(count, "numero degli elementi")) return false;
        out.clear();
        for (size_t i = 0; i < count; ++i) {
            PackedValue v;
            if (!sub->Value(v)) return false;
            out.push_back(std::move(v));
        }
        if (!sub->AtEnd()) return sub->Fail("la lunghezza del vettore non corrisponde ai suoi elementi");
        return true;
    }

    bool Value(PackedValue& v) {
        std::string_view kind;
        if (!Bytes(1, kind, "valore")) return false;
        char k = kind[0];
        if (k == 'A') {
            v.kind = PackedValue::Kind::Array;
            return Array(v.aItems);
        }
        if (k == 'O') {
            v.kind = PackedValue::Kind::Object;
            v.oObject = std::make_shared<PackedObject>();
            return Object(*v.oObject);
        }
        size_t n = 0;
        std::string_view text;
        // at is the position of the length word, so a bad value's reason points at its length
        // rather than past its text.
        size_t at = pos_;
        if (!Word(n, "lunghezza di un valore") || !Bytes(n, text, "valore")) return false;
        // cType and cText are kept for every scalar, so an unknown letter still carries its raw
        // text as Other.
        v.cType = k;
        v.cText = std::string(text);
        // Rewinds to the length word before failing, so the reported offset is that value's start.
        auto bad = [&](const char* what) {
            pos_ = at;
            return Fail(std::string("valore ") + what + " illeggibile");
        };
        switch (k) {
            case 'C': v.kind = PackedValue::Kind::Text; return true;
            case 'N':
                v.kind = PackedValue::Kind::Number;
                return ParseNumber(text, v.nNumber) ? true : bad("numerico");
            case 'L':
                v.kind = PackedValue::Kind::Logical;
                // Only the exact texts ".T." and ".F." are accepted.
                if (text != ".T." && text != ".F.") return bad("logico");
                v.lLogical = text == ".T.";
                return true;
            case 'D': {
                v.kind = PackedValue::Kind::Date;
                auto d = Date::Parse(text);
                // A non-empty date must format back to exactly its text, so only the canonical
                // spelling is accepted; an empty date skips that check.
                if (!d || (!d->Empty() && d->Format() != text)) return bad("data");
                v.dDate = *d;
                return true;
            }
            case 'U':
                v.kind = PackedValue::Kind::Nil;
                // A nil value must have zero length.
                return text.empty() ? true : bad("nullo");
            // An unknown letter is not an error.
            default: v.kind = PackedValue::Kind::Other; return true;
        }
    }

private:
    std::string_view in_;
    size_t base_;
    int depth_;
    std::string& why_;
    size_t pos_ = 0;
};

// Both a good read and no bytes left are needed; a good read with trailing bytes records a reason
// and returns false.
bool Finish(Reader& r, bool ok) { return ok && (r.AtEnd() || r.Fail("byte in più dopo la fine")); }

}  // namespace

bool ReadPackedEntries(std::string_view in, std::vector<PackedEntry>& out, std::string& why) {
    why.clear();
    Reader r(in, 0, 0, why);
    return Finish(r, r.Entries(out));
}

bool ReadPackedBody(std::string_view in, PackedObject& out, std::string& why) {
    why.clear();
    Reader r(in, 0, 0, why);
    return Finish(r, r.Body(out));
}

bool ReadPackedObject(std::string_view in, PackedObject& out, std::string& why) {
    why.clear();
    Reader r(in, 0, 0, why);
    std::string_view kind;
    // An empty input fails here with its reason set.
    if (!r.Bytes(1, kind, "oggetto")) return false;
    if (kind[0] != 'O') return r.Fail("non è la forma compatta di un oggetto");
    return Finish(r, r.Object(out));
}

bool ReadPackedArray(std::string_view in, std::vector<PackedValue>& out, std::string& why) {
    why.clear();
    Reader r(in, 0, 0, why);
    std::string_view kind;
    if (!r.Bytes(1, kind, "vettore")) return false;
    if (kind[0] != 'A') return r.Fail("non è la forma compatta di un vettore");
    return Finish(r, r.Array(out));
}

void PutWord(std::string& out, size_t n) {
    out.push_back(static_cast<char>(n & 0xFF));
    out.push_back(static_cast<char>((n >> 8) & 0xFF));
}

bool PackScalar(std::string& out, char cType, std::string_view cText) {
    // Text longer than 65535 bytes cannot fit the 16-bit length, and nothing is appended.
    if (cText.size() > kMaxPackedLength) return false;
    out.push_back(cType);
    PutWord(out, cText.size());
    out.append(cText);
    return true;
}

bool PackObjectAround(std::string& out, std::string_view cClass, size_t nEntries, std::string_view entries) {
    // total covers the name-length word, the name, the count word and the entries, but not the 'O'
    // or the total itself, which is exactly what Reader::Object slices. For example, "TFONT" with
    // 20 bytes of entries gives 2+5+2+20 = 29.
    size_t total = 2 + cClass.size() + 2 + entries.size();
    // On false, out is left unchanged.
    if (total > kMaxPackedLength || nEntries > kMaxPackedLength) return false;
    out.push_back('O');
    PutWord(out, total);
    PutWord(out, cClass.size());
    out.append(cClass);
    PutWord(out, nEntries);
    out.append(entries);
    return true;
}

bool PackArrayAround(std::string& out, size_t nItems, std::string_view items) {
    // The 2 is the element-count word, which Reader::Array reads inside its slice.
    size_t len = 2 + items.size();
    if (len > kMaxPackedLength || nItems > kMaxPackedLength) return false;
    out.push_back('A');
    PutWord(out, len);
    PutWord(out, nItems);
    out.append(items);
    return true;
}

std::string FormatNumber(double n) {
    // Both zeros write "0", so "-0" never appears.
    if (n == 0) return "0";  // also -0
    char buf[400];
    // Fixed notation has no exponent. Without a precision, to_chars writes the shortest digits
    // that read back exactly, and the longest fixed form of a double, a few hundred characters,
    // fits the buffer.
    auto r = std::to_chars(buf, buf + sizeof buf, n, std::chars_format::fixed);
    if (r.ec != std::errc()) return "0";
    return std::string(buf, r.ptr);
}

// A hand scan narrows the grammar before from_chars: one optional leading minus, digits, at most
// one dot, and at least one digit. So "12", "-0.5", ".5" and "5." pass, while "+1", "1e3", " 1"
// and "-" fail.
bool ParseNumber(std::string_view s, double& out) {
    size_t i = 0;
    if (i < s.size() && s[i] == '-') ++i;
    size_t digits = 0, dots = 0;
    for (size_t j = i; j < s.size(); ++j) {
        if (s[j] >= '0' && s[j] <= '9')
            ++digits;
        else if (s[j] == '.' && dots == 0)
            ++dots;
        else
            return false;
    }
    if (digits == 0) return false;
    auto r = std::from_chars(s.data(), s.data() + s.size(), out, std::chars_format::fixed);
    // The whole text must be consumed and the result finite; a value too large for a double fails
    // through the error code.
    return r.ec == std::errc() && r.ptr == s.data() + s.size() && std::isfinite(out);
}

}  // namespace bruvano::gui
