/*
 * Stores and checks the start-up password. SHA-256 is built from Compress and Finish, HMAC-SHA-256
 * sits on top with its pads folded once, and PBKDF2 on top of that derives a 32-byte key. A stored
 * value is classified as none, clear text or a verifier of the form
 * PBKDF2-SHA256$iterations$salt$key with hex salt and key. Checking accepts either kind, while
 * saving turns a newly typed or an old clear password into a verifier. Both sides compare the
 * password trimmed and in capitals.
 */
#include "config/password.h"
#include "table/strings.h"

#include <array>
#include <cstring>
#include <random>

namespace bruvano {
namespace {

constexpr uint32_t K[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

using State = std::array<uint32_t, 8>;
constexpr State kInit = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                         0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};

// Rotates right by n; the callers pass only 2 to 25, so neither shift reaches 32.
uint32_t Ror(uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

// Folds one 64-byte block into the state: the first 16 words are read big-endian and the other 48
// are expanded from them, then 64 rounds update the eight working words, which are added back.
void Compress(State& s, const unsigned char* block) {
    uint32_t w[64];
    for (int i = 0; i < 16; ++i)
        w[i] = uint32_t(block[4 * i]) << 24 | uint32_t(block[4 * i + 1]) << 16 |
               uint32_t(block[4 * i + 2]) << 8 | block[4 * i + 3];
    for (int i = 16; i < 64; ++i) {
        uint32_t s0 = Ror(w[i - 15], 7) ^ Ror(w[i - 15], 18) ^ (w[i - 15] >> 3);
        uint32_t s1 = Ror(w[i - 2], 17) ^ Ror(w[i - 2], 19) ^ (w[i - 2] >> 10);
        w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    uint32_t a = s[0], b = s[1], c = s[2], d = s[3], e = s[4], f = s[5], g = s[6], h = s[7];
    for (int i = 0; i < 64; ++i) {
        uint32_t t1 = h + (Ror(e, 6) ^ Ror(e, 11) ^ Ror(e, 25)) + ((e & f) ^ (~e & g)) + K[i] + w[i];
        uint32_t t2 = (Ror(a, 2) ^ Ror(a, 13) ^ Ror(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
        h = g; g = f; f = e; e = d + t1; d = c; c = b; b = a; a = t1 + t2;
    }
    s[0] += a; s[1] += b; s[2] += c; s[3] += d; s[4] += e; s[5] += f; s[6] += g; s[7] += h;
}

// The hash of `data` after `prefixBlocks` 64-byte blocks already folded into `s`.
std::string Finish(State s, std::string_view data, uint64_t prefixBlocks) {
    // Padding is 0x80, then zeros up to 56 mod 64, then the total bit count big-endian, counting
    // the prefix blocks; for example, 3 bytes after no prefix give one block with a count of 24.
    std::string m(data);
    const uint64_t bits = (prefixBlocks * 64 + data.size()) * 8;
    m += '\x80';
    while (m.size() % 64 != 56) m += '\0';
    for (int i = 7; i >= 0; --i) m += static_cast<char>((bits >> (8 * i)) & 0xFF);
    for (size_t i = 0; i < m.size(); i += 64) Compress(s, reinterpret_cast<const unsigned char*>(m.data()) + i);
    std::string out(32, '\0');
    for (int i = 0; i < 8; ++i)
        for (int j = 0; j < 4; ++j) out[4 * i + j] = static_cast<char>(s[i] >> (24 - 8 * j));
    return out;
}

// HMAC-SHA-256 with the key's inner and outer pads folded once, since PBKDF2 reuses them.
class Hmac {
public:
    explicit Hmac(std::string_view key) {
        // Keys longer than a block are hashed first; every key is then zero-filled to 64 bytes.
        std::string k = key.size() > 64 ? Sha256(key) : std::string(key);
        k.resize(64, '\0');
        unsigned char ipad[64], opad[64];
        for (int i = 0; i < 64; ++i) {
            ipad[i] = static_cast<unsigned char>(k[i]) ^ 0x36;
            opad[i] = static_cast<unsigned char>(k[i]) ^ 0x5c;
        }
        inner_ = outer_ = kInit;
        Compress(inner_, ipad);
        Compress(outer_, opad);
    }
    // Each hash continues after its folded pad block, hence the prefix count of 1 in both.
    std::string operator()(std::string_view msg) const { return Finish(outer_, Finish(inner_, msg, 1), 1); }

    // The same for a 32-byte message, in place and without allocation: the loop of PBKDF2.
    void Fixed32(unsigned char* io) const {
        unsigned char block[64] = {};
        std::memcpy(block, io, 32);
        block[32] = 0x80;
        block[62] = 0x03;  // (64 + 32) * 8 bits = 0x300
        State s = inner_;
        Compress(s, block);
        // The inner digest overwrites the first 32 bytes of block while bytes 32 to 63 keep the
        // padding; that padding fits the outer pass too, since it also hashes 32 bytes after one
        // pad block.
        Store(s, block);
        s = outer_;
        Compress(s, block);
        Store(s, io);
    }

private:
    static void Store(const State& s, unsigned char* out) {
        for (int i = 0; i < 8; ++i)
            for (int j = 0; j < 4; ++j) out[4 * i + j] = static_cast<unsigned char>(s[i] >> (24 - 8 * j));
    }

    State inner_, outer_;
};

// The password is compared in capitals, as the prompt's "@!" turns what is typed.
std::string Normalized(std::string_view password) { return Upper(Trim(password)); }

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// An odd length or any non-hex character fails; both letter cases are accepted.
bool FromHex(std::string_view hex, std::string& out) {
    if (hex.size() % 2) return false;
    out.clear();
    for (size_t i = 0; i < hex.size(); i += 2) {
        int hi = HexDigit(hex[i]), lo = HexDigit(hex[i + 1]);
        if (hi < 0 || lo < 0) return false;
        out += static_cast<char>(hi * 16 + lo);
    }
    return true;
}

constexpr std::string_view kScheme = "PBKDF2-SHA256";
constexpr uint32_t kMaxIterations = 10000000;  // a damaged count must not hang the start

struct Parsed {
    uint32_t iterations = 0;
    std::string salt, key;
};

// next takes the text before the next '$' and reports whether one was found; after three parts the
// rest is the key, so the scheme, the iterations and the salt must each be followed by '$'.
bool ParseVerifier(std::string_view v, Parsed& p) {
    auto next = [&v](std::string_view& part) {
        size_t d = v.find('$');
        part = v.substr(0, d);
        v = d == std::string_view::npos ? std::string_view() : v.substr(d + 1);
        return d != std::string_view::npos;
    };
    std::string_view scheme, iter, salt, key;
    if (!next(scheme) || scheme != kScheme || !next(iter) || !next(salt)) return false;
    key = v;
    // At most 8 digits keep stoul in range before the count is checked against kMaxIterations.
    if (iter.empty() || iter.size() > 8) return false;
    for (char c : iter)
        if (c < '0' || c > '9') return false;
    p.iterations = static_cast<uint32_t>(std::stoul(std::string(iter)));
    // A verifier is taken only with 1 to kMaxIterations iterations, a non-empty salt and a key of
    // exactly 32 bytes.
    return p.iterations > 0 && p.iterations <= kMaxIterations && FromHex(salt, p.salt) && !p.salt.empty() &&
           FromHex(key, p.key) && p.key.size() == 32;
}

}  // namespace

std::string Sha256(std::string_view data) { return Finish(kInit, data, 0); }

std::string Pbkdf2Sha256(std::string_view password, std::string_view salt, uint32_t iterations) {
    const Hmac prf(password);
    // Only the first block is derived, from the salt followed by the big-endian block index 1,
    // which is all a 32-byte key needs.
    std::string first = prf(std::string(salt) + std::string("\0\0\0\1", 4));
    unsigned char u[32], t[32];
    std::memcpy(u, first.data(), 32);
    std::memcpy(t, u, 32);
    // Each later round hashes the previous result and XORs it into t; an iteration count of 0 or 1
    // returns the first result alone.
    for (uint32_t i = 1; i < iterations; ++i) {
        prf.Fixed32(u);
        for (int j = 0; j < 32; ++j) t[j] ^= u[j];
    }
    return std::string(reinterpret_cast<char*>(t), 32);
}

std::string ToHex(std::string_view bytes) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

StoredPassword ClassifyStoredPassword(std::string_view cPass) {
    const std::string t = Trim(cPass);
    if (t.empty()) return StoredPassword::None;
    // Up to 15 characters after trimming are read as a clear password; anything longer is read as
    // a verifier.
    return t.size() <= 15 ? StoredPassword::Clear : StoredPassword::Verifier;
}

std::string MakePasswordVerifier(std::string_view password, std::string_view salt, uint32_t iterations) {
    return std::string(kScheme) + "$" + std::to_string(iterations) + "$" + ToHex(salt) + "$" +
           ToHex(Pbkdf2Sha256(Normalized(password), salt, iterations));
}

std::string MakePasswordVerifier(std::string_view password) {
    std::random_device rd;
    std::string salt;
    while (salt.size() < 16) {
        uint32_t r = rd();
        for (int i = 0; i < 4; ++i) salt += static_cast<char>((r >> (8 * i)) & 0xFF);
    }
    return MakePasswordVerifier(password, salt);
}

bool StartupPasswordMatches(std::string_view cPass, std::string_view typed) {
    switch (ClassifyStoredPassword(cPass)) {
        case StoredPassword::None: return false;
        // A clear password matches when both sides agree once trimmed and in capitals.
        case StoredPassword::Clear: return Normalized(typed) == Normalized(cPass);
        case StoredPassword::Verifier: break;
    }
    Parsed p;
    if (!ParseVerifier(Trim(cPass), p)) return false;
    std::string key = Pbkdf2Sha256(Normalized(typed), p.salt, p.iterations);
    unsigned char diff = 0;  // compare every byte, whatever the first difference
    // Both keys are 32 bytes, as ParseVerifier requires of the stored one; a verifier that fails
    // to parse has already returned false.
    for (size_t i = 0; i < key.size(); ++i) diff |= static_cast<unsigned char>(key[i] ^ p.key[i]);
    return diff == 0;
}

std::string StoredPasswordForSave(std::string_view passwordField, std::string_view cPass) {
    // A typed password wins; otherwise an old clear password is turned into a verifier, and a
    // verifier or a blank value is kept as it is.
    if (!IsBlank(passwordField)) return MakePasswordVerifier(passwordField);
    if (ClassifyStoredPassword(cPass) == StoredPassword::Clear) return MakePasswordVerifier(cPass);
    return std::string(cPass);
}

}  // namespace bruvano
