#pragma once
// The reversible scrambling of the operators' passwords. Every operators table in use was
// written with exactly this transformation, so it is kept to the bit: byte j of a text of
// length n is XORed with n mod 256, rotated left by j mod 8 bits and XORed with the key's
// next byte (the key repeats; an empty key means no key). Bytes in, bytes out: any of the
// 256 values, NUL included, and the result has the input's length.
#include <string>
#include <string_view>

namespace bruvano {

std::string ENCRYPT(std::string_view text, std::string_view key = {});
std::string DECRYPT(std::string_view text, std::string_view key = {});

// The stored PASSWORD field: the typed password padded with blanks to 10 bytes, enciphered
// with the operator-password key of the run's settings. A blank password is stored too.
inline constexpr size_t kPasswordWidth = 10;
std::string EncipherPasswordField(std::string_view typed);
// The 10-byte field read back with the same key (the plain password with its blanks).
std::string DecipherPasswordField(std::string_view stored);

}  // namespace bruvano
