/*
 * Checks the password cipher: fixed vectors in both directions, how a key is laid over the keyless
 * cipher, round trips of every byte value at many lengths and keys, and the password-field
 * wrappers. The wrappers pad to ten characters and take the key from the current settings. Any
 * test that changes the settings puts the shipped settings back afterwards, so the tests that
 * follow see the same key.
 */
#include <gtest/gtest.h>

#include "operators/cipher.h"
#include "operators/settings.h"
#include "operators/shipped_settings.h"

using namespace bruvano;

namespace {

// Builds a string from int values, casting each one to char, so a vector can hold NUL and bytes
// above 0x7F without escape sequences.
std::string Bytes(std::initializer_list<int> b) {
    std::string s;
    for (int c : b) s += static_cast<char>(c);
    return s;
}

}  // namespace

TEST(Cipher, KnownVectors) {
    // Empty text gives empty output whether or not a key is given.
    struct Case { std::string plain; std::string key; std::string enciphered; } cases[] = {
        {"abc", "", Bytes({0x62, 0xC2, 0x81})},
        {std::string(10, ' '), "", Bytes({0x2A, 0x54, 0xA8, 0x51, 0xA2, 0x45, 0x8A, 0x15, 0x2A, 0x54})},
        {std::string(10, ' '), "KLAVMIRT2096",
         Bytes({0x61, 0x18, 0xE9, 0x07, 0xEF, 0x0C, 0xD8, 0x41, 0x18, 0x64})},
        {"ABC       ", "KLAVMIRT2096",  // its first byte is NUL
         Bytes({0x00, 0xDC, 0x64, 0x07, 0xEF, 0x0C, 0xD8, 0x41, 0x18, 0x64})},
        {"", "", ""},
        {"", "KLAVMIRT2096", ""},
    };
    // Each vector is checked both ways, so a case that enciphers right but does not invert still
    // fails.
    for (const auto& c : cases) {
        EXPECT_EQ(ENCRYPT(c.plain, c.key), c.enciphered) << c.plain << "/" << c.key;
        EXPECT_EQ(DECRYPT(c.enciphered, c.key), c.plain) << c.plain << "/" << c.key;
    }
}

// The keyed cipher is the keyless one XORed byte by byte with the key repeated from its start.
// With "AB", byte 0 takes 'A', byte 1 takes 'B', and byte 2 takes 'A' again.
TEST(Cipher, KeyRepeatsAndIsCutAtTheTextsLength) {
    const std::string text = "PASSWORD12";
    std::string keyless = ENCRYPT(text);
    std::string withKey = ENCRYPT(text, "AB");
    for (size_t j = 0; j < text.size(); ++j)
        EXPECT_EQ(withKey[j], static_cast<char>(keyless[j] ^ "AB"[j % 2])) << j;
    // Key bytes past the text's length are not used, so "KEYLONGER" and "KEY" give the same three
    // bytes.
    EXPECT_EQ(ENCRYPT("abc", "KEYLONGER"), ENCRYPT("abc", "KEY"));
    // An empty key acts as no key.
    EXPECT_EQ(ENCRYPT("abc", ""), ENCRYPT("abc"));
}

TEST(Cipher, RoundTripsEveryByteAtEveryLength) {
    std::string all;
    for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
    for (size_t n : {1, 7, 8, 9, 10, 255, 256, 257, 300}) {
        std::string t;
        // Since 37 is odd, stepping by 37 from 11 modulo 256 visits every byte value once in 256
        // steps, so the 256 and longer texts hold them all.
        for (size_t i = 0; i < n; ++i) t += all[(i * 37 + 11) % 256];
        // The third key holds NUL and 0xFF and gives its length explicitly, so the NUL is not
        // taken as its end.
        for (std::string_view key : {std::string_view(), std::string_view("KLAVMIRT2096"), std::string_view("\0\xFF", 2)}) {
            std::string e = ENCRYPT(t, key);
            ASSERT_EQ(e.size(), t.size());
            EXPECT_EQ(DECRYPT(e, key), t) << n;
        }
    }
}

// A prefix of the ciphertext does not decipher to the prefix of the text, so each byte's cipher
// depends on the whole text's length.
TEST(Cipher, LengthIsPartOfTheCipher) {
    std::string e = ENCRYPT("SEGRETO   ", "KLAVMIRT2096");
    EXPECT_NE(DECRYPT(e.substr(0, 7), "KLAVMIRT2096"), "SEGRETO");
}

// EncipherPasswordField pads to ten blanks before enciphering with the settings' operatorKey. For
// "ABC" the first byte is NUL, so the field must be handled as ten raw bytes. Deciphering gives
// back the padded form.
TEST(Cipher, PasswordFieldUsesTheSettingsKey) {
    SetCurrentSettings(test::ShippedSettings());
    EXPECT_EQ(EncipherPasswordField("ABC"), ENCRYPT("ABC       ", "KLAVMIRT2096"));
    EXPECT_EQ(EncipherPasswordField("ABC")[0], '\0');
    EXPECT_EQ(DecipherPasswordField(EncipherPasswordField("ABC")), "ABC       ");
    // An operator without a password is stored as the cipher of ten blanks, not blanks.
    EXPECT_NE(EncipherPasswordField(""), std::string(10, ' '));
    EXPECT_EQ(DecipherPasswordField(EncipherPasswordField("")), std::string(10, ' '));

    ProgramSettings other;
    other.operatorKey = "ALTRACHIAVE1";
    // Changing the current settings changes the key used at once.
    SetCurrentSettings(other);
    EXPECT_EQ(EncipherPasswordField("ABC"), ENCRYPT("ABC       ", "ALTRACHIAVE1"));
    SetCurrentSettings(test::ShippedSettings());
}
