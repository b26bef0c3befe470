/*
 * Reads and writes the saved-variables format described in the header. ReadMem walks the file
 * record by record, checking each name, type, length and value before taking it, and stops at the
 * first damage with what it has read so far. WriteMem sorts the variables by name and builds each
 * 32-byte header and its value, giving up at the first variable it cannot store.
 */
#include "config/memfile.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "table/strings.h"

namespace bruvano {
namespace {

constexpr size_t kHeader = 32;
constexpr char kEnd = 0x1A;

// Assembles the eight bytes little-endian, the last byte landing in the high bits, then
// reinterprets them as a double; AppendDouble is its inverse.
double ReadDouble(const unsigned char* p) {
    uint64_t bits = 0;
    for (int i = 7; i >= 0; --i) bits = (bits << 8) | p[i];
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

void AppendDouble(std::string& out, double d) {
    uint64_t bits;
    std::memcpy(&bits, &d, sizeof bits);
    for (int i = 0; i < 8; ++i) out += static_cast<char>((bits >> (8 * i)) & 0xFF);
}

// Capitals only: names are uppercased before this check, on both read and write.
bool NameChar(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

std::string Where(size_t index) { return "variabile " + std::to_string(index + 1) + ": "; }

}  // namespace

MemRead ReadMem(std::string_view bytes) {
    MemRead r;
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    size_t pos = 0;
    if (bytes.empty()) {
        r.error = "il file \xE8 vuoto";
        return r;
    }
    // A record is read only while a whole header fits and the next byte is not the end marker;
    // fewer than 32 trailing bytes end the loop.
    while (bytes.size() - pos >= kHeader && data[pos] != kEnd) {
        const unsigned char* h = data + pos;
        const size_t index = r.vars.size();
        // The name must end with a NUL within the first 11 bytes, and a NUL at byte 0 means an
        // empty name.
        const unsigned char* nul = static_cast<const unsigned char*>(std::memchr(h, 0, 11));
        if (!nul || nul == h) {
            r.error = Where(index) + "nome non valido";
            return r;
        }
        MemVar v;
        // Lower-case letters in the file are accepted because the name is uppercased before the
        // check.
        v.name = Upper(std::string_view(reinterpret_cast<const char*>(h), nul - h));
        if (!std::all_of(v.name.begin(), v.name.end(), NameChar)) {
            r.error = Where(index) + "nome non valido";
            return r;
        }
        // The top bit is masked, so a type letter is read alike with or without it.
        const char type = static_cast<char>(h[11] & 0x7F);
        // For a number these two bytes are the width and the decimals, so this length is used only
        // for texts.
        const size_t length = h[16] | (size_t(h[17]) << 8);
        size_t size;
        switch (type) {
            case 'C': size = length; break;
            case 'L': size = 1; break;
            case 'N': case 'D': size = 8; break;
            default:
                r.error = Where(index) + v.name + " di tipo sconosciuto";
                return r;
        }
        if (type == 'C' && length == 0) {
            r.error = Where(index) + v.name + " con lunghezza nulla";
            return r;
        }
        pos += kHeader;
        // The value must fit wholly in what is left: for example, a text of length 6 with 4 bytes
        // remaining is "troncata".
        if (bytes.size() - pos < size) {
            r.error = Where(index) + v.name + " troncata";
            return r;
        }
        const unsigned char* p = data + pos;
        switch (type) {
            case 'C': {
                size_t n = size;
                if (p[n - 1] == 0) --n;  // the closing NUL is counted in the length
                v.value = std::string(reinterpret_cast<const char*>(p), n);
                break;
            }
            case 'L': v.value = p[0] != 0; break;
            case 'N': {
                double d = ReadDouble(p);
                if (!std::isfinite(d)) {
                    r.error = Where(index) + v.name + " con un numero non valido";
                    return r;
                }
                v.value = d;
                v.width = h[16];
                v.decimals = h[17];
                break;
            }
            case 'D': {
                double d = ReadDouble(p);
                // A date must be a whole, finite day count from 0 to 1e8 before it becomes a Date.
                if (!std::isfinite(d) || d < 0 || d > 1e8 || d != std::floor(d)) {
                    r.error = Where(index) + v.name + " con una data non valida";
                    return r;
                }
                v.value = Date::FromJulian(static_cast<int32_t>(d));
                break;
            }
        }
        pos += size;
        r.vars.push_back(std::move(v));
    }
    // After the records, leftover bytes that do not start with 0x1A mean truncation; a file that
    // simply ends with no marker is accepted.
    if (pos < bytes.size() && data[pos] != kEnd) r.error = "il file \xE8 troncato";
    return r;
}

bool WriteMem(const std::vector<MemVar>& vars, std::string& out, std::string* error) {
    auto fail = [&](const std::string& msg) {
        if (error) *error = msg;
        return false;
    };
    std::vector<const MemVar*> sorted;
    for (const auto& v : vars) sorted.push_back(&v);
    // stable_sort keeps duplicates of a name in their input order, and names compare in capitals,
    // as they are written.
    std::stable_sort(sorted.begin(), sorted.end(), [](const MemVar* a, const MemVar* b) {
        return Upper(a->name) < Upper(b->name);
    });

    // On failure, out keeps the records written before the failing one.
    out.clear();
    for (const MemVar* v : sorted) {
        const std::string name = Upper(v->name);
        if (name.empty() || name.size() > 10 || !std::all_of(name.begin(), name.end(), NameChar))
            return fail("nome di variabile non valido: " + v->name);
        char h[kHeader] = {};
        std::memcpy(h, name.data(), name.size());
        std::string value;
        switch (v->value.type()) {
            case Value::Type::Text: {
                const std::string& t = v->value.Text();
                // The limit keeps length + 1 within 16 bits: 65534 bytes store 0xFFFF.
                if (t.size() > 0xFFFE) return fail("testo troppo lungo in " + name);
                // Example: "ABC" stores 4 in byte 16 and 0 in byte 17, then A, B, C and a NUL.
                size_t len = t.size() + 1;
                h[11] = static_cast<char>('C' | 0x80);
                h[16] = static_cast<char>(len & 0xFF);
                h[17] = static_cast<char>(len >> 8);
                value = t;
                value += '\0';
                break;
            }
            case Value::Type::Logical:
                h[11] = static_cast<char>('L' | 0x80);
                h[16] = 1;
                value = v->value.Logical() ? '\1' : '\0';
                break;
            case Value::Type::Number:
                h[11] = static_cast<char>('N' | 0x80);
                h[16] = static_cast<char>(v->width);
                h[17] = static_cast<char>(v->decimals);
                AppendDouble(value, v->value.Number());
                break;
            case Value::Type::Date:
                h[11] = static_cast<char>('D' | 0x80);
                h[16] = 1;
                AppendDouble(value, v->value.AsDate().Julian());
                break;
            default:
                return fail("variabile senza valore: " + name);
        }
        out.append(h, kHeader);
        out += value;
    }
    // The end marker follows even an empty list, which then gives a single byte.
    out += kEnd;
    return true;
}

}  // namespace bruvano
