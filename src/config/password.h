#pragma once
// The start-up password is kept in CONFIG.MEM only as a verifier:
//   PBKDF2-SHA256$<iterations>$<salt, 32 hex digits>$<derived key, 64 hex digits>
// PBKDF2 with HMAC-SHA-256 (RFC 8018), a random 16-byte salt and a 32-byte key, over the
// password without blanks at either end and in capitals. Longer than 15 characters, so it
// never reads as the clear password (1-15 characters) of an earlier release.
#include <cstdint>
#include <string>
#include <string_view>

namespace bruvano {

inline constexpr uint32_t kVerifierIterations = 100000;

enum class StoredPassword {
    None,      // blank: no start-up password was given; the service password stands in
    Clear,     // 1-15 characters: an earlier release's clear password
    Verifier,  // anything longer
};
StoredPassword ClassifyStoredPassword(std::string_view cPass);

// The verifier of a password, with a fresh random salt, or with the given one (16 bytes).
std::string MakePasswordVerifier(std::string_view password);
std::string MakePasswordVerifier(std::string_view password, std::string_view salt,
                                 uint32_t iterations = kVerifierIterations);

// Whether the typed text passes against c_PASS. A blank c_PASS never passes (the caller
// compares with the service password instead); a verifier that cannot be read neither.
bool StartupPasswordMatches(std::string_view cPass, std::string_view typed);

// c_PASS as the configuration saves it: the verifier of a typed password when the
// password field is not blank; else the verifier of an earlier release's clear password;
// else c_PASS unchanged.
std::string StoredPasswordForSave(std::string_view passwordField, std::string_view cPass);

// Exposed for their published test vectors.
std::string Sha256(std::string_view data);  // 32 raw bytes
std::string Pbkdf2Sha256(std::string_view password, std::string_view salt, uint32_t iterations);
std::string ToHex(std::string_view bytes);

}  // namespace bruvano
