/*
 * Tests SHA-256 and PBKDF2-SHA256 against known vectors, then the start-up password. A verifier
 * takes the form "PBKDF2-SHA256$count$salt in hex$hash in hex". The tests also cover how a stored
 * value is classified, case-blind matching after trimming, the clear passwords of an earlier
 * release, the refusal of damaged verifiers, and what StoredPasswordForSave chooses to store.
 */
#include <gtest/gtest.h>

#include "config/password.h"

using namespace bruvano;

TEST(PasswordHash, PublishedVectors) {
    EXPECT_EQ(ToHex(Sha256("abc")), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(ToHex(Sha256("")), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(ToHex(Sha256(std::string(1000, 'a'))), "41edece42d63e8d9bf515a9ba6932e1c20cbc9f5a5d134645adb5db1b9737ea3");
    EXPECT_EQ(ToHex(Pbkdf2Sha256("password", "salt", 1)),
              "120fb6cffcf8b32c43e7225256c4f837a86548c92ccc35480805987cb70be17b");
    EXPECT_EQ(ToHex(Pbkdf2Sha256("password", "salt", 4096)),
              "c5e478d59288c841aa530db6845c4c8d962893a001ce4e11a4963873aa98134a");
    EXPECT_EQ(ToHex(Pbkdf2Sha256("passwordPASSWORDpassword", "saltSALTsaltSALTsaltSALTsaltSALTsalt", 4096)),
              "348c89dbcbd32b2f32d814b8116e84cf2b17347ebc1800181c4e2a1fb8dd53e1");
    // A 100-byte key is longer than SHA-256's 64-byte block, so HMAC must hash the key before
    // using it.
    EXPECT_EQ(ToHex(Pbkdf2Sha256(std::string(100, 'K'), "salt", 2)),  // a key longer than a block
              "31458ae88962aa730cec160a7fd8ff1f7cb2f6b7fa73f7dfbbea009831ba9fdd");
}

TEST(StartupPassword, VerifierFormAndCheck) {
    std::string salt;
    for (int i = 0; i < 16; ++i) salt += static_cast<char>(i);
    // The salt bytes 0 to 15 appear as hex in the third field, and the default count of 100000
    // appears in the second. The blanks and lower case typed around the password do not prevent
    // "SEGRETO" from matching.
    std::string v = MakePasswordVerifier(" segreto ", salt);
    EXPECT_EQ(v, "PBKDF2-SHA256$100000$000102030405060708090a0b0c0d0e0f$"
                 "2d55c2728f37db56486cd5a3be8325b954acb27d58e106c7c2afd0ed74475168");
    EXPECT_EQ(ClassifyStoredPassword(v), StoredPassword::Verifier);
    EXPECT_TRUE(StartupPasswordMatches(v, "SEGRETO"));

    v = MakePasswordVerifier(" segreto ", salt, 10);  // the count is read from the verifier
    // Typed in capitals by the prompt, with or without blanks around; a prefix fails.
    for (const char* typed : {"SEGRETO", "  SEGRETO ", "segreto"}) EXPECT_TRUE(StartupPasswordMatches(v, typed)) << typed;
    for (const char* typed : {"SEGRET", "SEGRETO1", "", "TRAQ"}) EXPECT_FALSE(StartupPasswordMatches(v, typed)) << typed;

    // Without a salt argument, the verifier gets a salt of its own, so it differs from v.
    std::string fresh = MakePasswordVerifier("SEGRETO");
    EXPECT_GT(fresh.size(), 15u);
    EXPECT_NE(fresh, v);  // a salt of its own
    EXPECT_TRUE(StartupPasswordMatches(fresh, "SEGRETO"));
    EXPECT_EQ(fresh.find("SEGRETO"), std::string::npos);
}

TEST(StartupPassword, EarlierClearPasswordsAndBlank) {
    // Any non-blank value not in verifier form, digits included, counts as a clear password. Only
    // blanks, or nothing at all, count as no password.
    EXPECT_EQ(ClassifyStoredPassword("ABC            "), StoredPassword::Clear);
    EXPECT_EQ(ClassifyStoredPassword("123456789012345"), StoredPassword::Clear);
    EXPECT_EQ(ClassifyStoredPassword(std::string(15, ' ')), StoredPassword::None);
    EXPECT_EQ(ClassifyStoredPassword(""), StoredPassword::None);
    for (const char* typed : {"ABC", "abc", " ABC  "}) EXPECT_TRUE(StartupPasswordMatches("ABC            ", typed));
    EXPECT_TRUE(StartupPasswordMatches("abc", "ABC"));
    EXPECT_FALSE(StartupPasswordMatches("ABC", "AB"));
    EXPECT_TRUE(StartupPasswordMatches("\xE0" "B", "\xC0" "B"));  // accented letters in capitals too
    // Blank: the check is not used, the prompt compares with the service password.
    EXPECT_FALSE(StartupPasswordMatches("   ", ""));
    EXPECT_FALSE(StartupPasswordMatches("   ", "   "));
}

TEST(StartupPassword, DamagedVerifierNeverPasses) {
    const std::string salt(16, 'S');
    std::string good = MakePasswordVerifier("X", salt, 10);
    ASSERT_TRUE(StartupPasswordMatches(good, "X"));
    // The cases are a salt that is not hex, a count of 0, a count of 999999999, another hash name,
    // a verifier missing its last two hex digits, and a plain text.
    for (std::string bad : {
             std::string("PBKDF2-SHA256$10$zz$") + std::string(64, '0'),
             std::string("PBKDF2-SHA256$0$5353$") + std::string(64, '0'),
             std::string("PBKDF2-SHA256$999999999$5353$") + std::string(64, '0'),
             std::string("PBKDF2-SHA1$10$5353$") + std::string(64, '0'),
             good.substr(0, good.size() - 2),
             std::string("QUESTA NON E' UNA PASSWORD"),
         })
        EXPECT_FALSE(StartupPasswordMatches(bad, "X")) << bad;
}

TEST(StartupPassword, WhatTheConfigurationSaves) {
    // A typed password becomes its verifier.
    std::string saved = StoredPasswordForSave("nuova", "");
    EXPECT_EQ(ClassifyStoredPassword(saved), StoredPassword::Verifier);
    EXPECT_TRUE(StartupPasswordMatches(saved, "NUOVA"));
    // An earlier release's clear password is converted, and is no longer in the file.
    saved = StoredPasswordForSave("               ", "ABC            ");
    EXPECT_EQ(ClassifyStoredPassword(saved), StoredPassword::Verifier);
    EXPECT_EQ(saved.find("ABC"), std::string::npos);
    EXPECT_TRUE(StartupPasswordMatches(saved, "abc"));
    // Otherwise the stored value stays.
    EXPECT_EQ(StoredPasswordForSave("", saved), saved);
    EXPECT_EQ(StoredPasswordForSave("  ", ""), "");
}
