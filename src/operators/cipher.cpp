/*
 * Scrambles and restores byte strings with a repeating key, and applies this to the fixed 10-byte
 * password field. ENCRYPT XORs each byte with the length byte, rotates it, then XORs the key;
 * DECRYPT undoes these steps in reverse order. This works because the output keeps the input's
 * length, so decryption derives the same length byte.
 */
#include "operators/cipher.h"

#include <cstdint>

#include "operators/settings.h"

namespace bruvano {
namespace {

uint8_t RotateLeft(uint8_t b, unsigned r) { return r ? uint8_t((b << r) | (b >> (8 - r))) : b; }
uint8_t RotateRight(uint8_t b, unsigned r) { return r ? uint8_t((b >> r) | (b << (8 - r))) : b; }

}  // namespace

std::string ENCRYPT(std::string_view text, std::string_view key) {
    const uint8_t n = static_cast<uint8_t>(text.size() & 0xFF);
    std::string out(text.size(), '\0');
    for (size_t j = 0; j < text.size(); ++j) {
        uint8_t b = RotateLeft(static_cast<uint8_t>(text[j]) ^ n, j % 8);
        if (!key.empty()) b ^= static_cast<uint8_t>(key[j % key.size()]);
        out[j] = static_cast<char>(b);
    }
    return out;
}

std::string DECRYPT(std::string_view text, std::string_view key) {
    const uint8_t n = static_cast<uint8_t>(text.size() & 0xFF);
    std::string out(text.size(), '\0');
    for (size_t j = 0; j < text.size(); ++j) {
        uint8_t b = static_cast<uint8_t>(text[j]);
        if (!key.empty()) b ^= static_cast<uint8_t>(key[j % key.size()]);
        out[j] = static_cast<char>(RotateRight(b, j % 8) ^ n);
    }
    return out;
}

std::string EncipherPasswordField(std::string_view typed) {
    std::string buffer(typed.substr(0, kPasswordWidth));
    // The text is cut, then padded: "ABC" becomes ABC plus seven blanks, and a 12-character text
    // keeps its first 10. The length byte used by the cipher is therefore always 10.
    buffer.resize(kPasswordWidth, ' ');
    return ENCRYPT(buffer, OperatorKey());
}

std::string DecipherPasswordField(std::string_view stored) { return DECRYPT(stored, OperatorKey()); }

}  // namespace bruvano
