/*
 * Covers the operator level rules, the level names and list text, login confirmation, and settings
 * loading. OpeLive takes a level, a requested mode and up to two optional arguments, and gives
 * back the mode allowed; a refused request comes back as 4. ConfirmLogin turns an identified
 * operator, the code still in the field and the typed password into a LoggedOperator. That
 * operator's level then feeds OpeLive, and its name feeds the INFO_OP banner. ResolveSettings
 * parses a settings text plus an environment lookup into values and a list of problems, and
 * LoadSettings reads the file from a given folder.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "operators/levels.h"
#include "operators/login.h"
#include "operators/settings.h"
#include "operators/shipped_settings.h"
#include "support/scratch.h"

using namespace bruvano;

TEST(Levels, ModeAllowedByEachLevel) {
    // Result for the requested modes 1, 2, 3, 4, without optional arguments.
    struct Case { int level; int modes[4]; } cases[] = {
        {0, {4, 4, 4, 4}}, {1, {1, 4, 4, 4}}, {2, {1, 2, 4, 4}}, {3, {1, 2, 3, 4}},
        {4, {1, 2, 3, 4}}, {5, {1, 2, 3, 4}}, {7, {1, 2, 3, 4}}, {9, {1, 2, 3, 4}},
    };
    // Level 0 gets only mode 4, and levels 1 to 3 get the modes up to their own number. Level 4
    // and above get all four, even though level 4 is not an accepted level.
    for (const auto& c : cases)
        for (int mode = 1; mode <= 4; ++mode)
            EXPECT_EQ(OpeLive(c.level, mode), c.modes[mode - 1]) << "level " << c.level << " mode " << mode;
}

TEST(Levels, OptionalArguments) {
    // The third argument (the operator dialog's "SUPER") needs level 9.
    EXPECT_EQ(OpeLive(5, 3, {}, kSuperArgument), 4);
    EXPECT_EQ(OpeLive(9, 3, {}, kSuperArgument), 3);
    EXPECT_EQ(OpeLive(9, 1, {}, kSuperArgument), 1);
    // Any second argument needs level 4 or more.
    for (int level : {0, 1, 2, 3}) EXPECT_EQ(OpeLive(level, 2, "X"), 4) << level;
    for (int level : {5, 9}) EXPECT_EQ(OpeLive(level, 2, "X"), 2) << level;
    // A number counts as a present argument.
    EXPECT_EQ(OpeLive(5, 2, 1), 2);
    // Empty values count as absent.
    for (const Value& empty : {Value(), Value(""), Value("   "), Value(0), Value(false), Value(Date())}) {
        EXPECT_EQ(OpeLive(3, 3, empty), 3);
        EXPECT_EQ(OpeLive(5, 3, {}, empty), 3);
    }
    // true counts as present even though false does not.
    EXPECT_EQ(OpeLive(3, 3, true), 4);
}

TEST(Levels, NamesAndLevelField) {
    // OPE_INF gives a name only for levels 0, 1, 2, 3, 5 and 9, and the empty string otherwise,
    // negatives and 10 included; LevelAccepted takes the same set.
    EXPECT_STREQ(OPE_INF(0), "Visualizzatore");
    EXPECT_STREQ(OPE_INF(2), "Inserimento + Modifica");
    EXPECT_STREQ(OPE_INF(5), "Tutte le operazioni");  // the list writes "Operazioni"
    EXPECT_STREQ(OPE_INF(9), "Operatore SUPER");
    for (int level : {4, 6, 7, 8, -1, 10}) EXPECT_STREQ(OPE_INF(level), "") << level;

    for (int level : {0, 1, 2, 3, 5, 9}) EXPECT_TRUE(LevelAccepted(level)) << level;
    for (int level : {4, 6, 7, 8, 10, -1}) EXPECT_FALSE(LevelAccepted(level)) << level;
    EXPECT_TRUE(LevelShowsList(0));
    EXPECT_FALSE(LevelShowsList(5));
    // Lines are separated by "\r", with a blank line after the heading and before level 9.
    EXPECT_EQ(LevelListText(),
              "Livello Operatori:\r\r0 - Visualizzatore\r1 - Inserimento\r2 - Inserimento + Modifica\r"
              "3 - Inserimento + Modifica + Cancella\r5 - Tutte le Operazioni\r\r9 - Operatore SUPER\r");
}

TEST(Login, ConfirmSetsTheLoggedOperator) {
    // The name is padded to 50 characters and the password to ten, as read from a record.
    IdentifiedOperator op7{7, "BIANCHI LUCA" + std::string(38, ' '), 2, "ABC       "};
    // The typed password is compared without its surrounding blanks, so " ABC " matches the stored
    // "ABC       ".
    auto logged = ConfirmLogin(op7, 7, " ABC ");
    ASSERT_TRUE(logged);
    EXPECT_EQ(logged->code, 7);
    EXPECT_EQ(logged->name, op7.name);
    EXPECT_EQ(logged->level, 2);
    // The banner trims the padded name and adds the level's name.
    EXPECT_EQ(INFO_OP(*logged, "banner"), "OP. 7 - BIANCHI LUCA - Inserimento + Modifica");
    EXPECT_EQ(OpeLive(logged->level, kModeDelete), kModeView);

    EXPECT_FALSE(ConfirmLogin(op7, 7, "ABD"));
    EXPECT_FALSE(ConfirmLogin(op7, 7, "AB"));        // a prefix is not the password
    EXPECT_FALSE(ConfirmLogin(op7, 8, "ABC"));       // the field no longer holds his code
    EXPECT_FALSE(ConfirmLogin(std::nullopt, 0, ""));  // nobody identified yet

    // With a blank stored password, only an empty typed field confirms.
    IdentifiedOperator blank{3, "ROSSI", 9, std::string(10, ' ')};
    EXPECT_TRUE(ConfirmLogin(blank, 3, ""));
    EXPECT_FALSE(ConfirmLogin(blank, 3, "X"));
}

TEST(Login, DefaultsAndBanner) {
    // With nobody logged in, the code is 0 and the level is 9, so every mode is allowed, SUPER
    // included. The banner is just the title passed in.
    LoggedOperator none;
    EXPECT_EQ(none.code, 0);
    EXPECT_EQ(none.name, "Nessun Operatore");
    EXPECT_EQ(none.level, 9);
    EXPECT_EQ(INFO_OP(none, "Gestione Bruvano"), "Gestione Bruvano");
    for (int mode = 1; mode <= 4; ++mode) EXPECT_EQ(OpeLive(none.level, mode, {}, kSuperArgument), mode);
}

TEST(Settings, FileValuesAndOverrides) {
    auto none = [](const std::string&) -> std::optional<std::string> { return std::nullopt; };
    // Nothing is built in: without file and environment both settings are missing and said.
    auto r = ResolveSettings(std::nullopt, none);
    EXPECT_EQ(r.settings.servicePassword, "");
    EXPECT_EQ(r.settings.operatorKey, "");
    ASSERT_EQ(r.problems.size(), 2u);
    EXPECT_NE(r.problems[0].find("PASSWORD_SERVIZIO"), std::string::npos);
    EXPECT_NE(r.problems[1].find("BRUVANO.KEY"), std::string::npos);

    // Comment lines, blank lines, CRLF endings and blanks around '=' are all accepted, and the
    // service password is upper-cased.
    r = ResolveSettings("# chiavi\r\nPASSWORD_SERVIZIO = segreto1\r\n\r\nCHIAVE_OPERATORI=ABCDEF123456\r\n", none);
    EXPECT_EQ(r.settings.servicePassword, "SEGRETO1");  // typed in capitals at the prompt
    EXPECT_EQ(r.settings.operatorKey, "ABCDEF123456");
    EXPECT_TRUE(r.problems.empty());

    auto env = [](const std::string& name) -> std::optional<std::string> {
        if (name == "BRUVANO_CHIAVE_OPERATORI") return "DALLAMBIENTE";
        return std::nullopt;
    };
    // The environment variable overrides the file's value.
    r = ResolveSettings("CHIAVE_OPERATORI=DALFILE", env);
    EXPECT_EQ(r.settings.operatorKey, "DALLAMBIENTE");

    // Refused values keep the earlier one and are reported.
    r = ResolveSettings("CHIAVE_OPERATORI=KLAVMIRT2096\nPASSWORD_SERVIZIO=TRAQ\nCHIAVE_OPERATORI=\n"
                        "PASSWORD_SERVIZIO=TROPPOLUNGA12345\nPASSWORD_SERVIZIO=A B\nALTRO=1\nsenza uguale\n", none);
    EXPECT_EQ(r.settings.operatorKey, "KLAVMIRT2096");
    EXPECT_EQ(r.settings.servicePassword, "TRAQ");
    EXPECT_EQ(r.problems.size(), 5u);
}

TEST(Settings, ServicePasswordPrompt) {
    // An unset service password matches nothing, not even an empty entry.
    SetCurrentSettings({});
    EXPECT_FALSE(ServicePasswordMatches(""));  // not set: nothing opens
    SetCurrentSettings(test::ShippedSettings());
    EXPECT_TRUE(ServicePasswordMatches("TRAQ"));
    // The entry is compared after trimming.
    EXPECT_TRUE(ServicePasswordMatches("  TRAQ  "));
    EXPECT_FALSE(ServicePasswordMatches("TRA"));
    EXPECT_FALSE(ServicePasswordMatches(""));
    ProgramSettings s;
    s.servicePassword = "ALTRA";
    SetCurrentSettings(s);
    EXPECT_FALSE(ServicePasswordMatches("TRAQ"));
    EXPECT_TRUE(ServicePasswordMatches("ALTRA"));
    SetCurrentSettings(test::ShippedSettings());
}

TEST(Settings, ReadsTheFileInTheProgramFolder) {
    namespace fs = std::filesystem;
    // Skipped when either variable is set, since it would replace what the file gives.
    if (std::getenv("BRUVANO_PASSWORD_SERVIZIO") || std::getenv("BRUVANO_CHIAVE_OPERATORI"))
        GTEST_SKIP() << "the environment overrides the file";
    test::ScratchFolder scratch("bruvano_settings");
    const fs::path& dir = scratch.Path();
    // The scratch folder starts without a settings file, so the password comes out empty.
    EXPECT_EQ(LoadSettings(dir).settings.servicePassword, "");  // no file
    std::ofstream(dir / "BRUVANO.KEY") << "PASSWORD_SERVIZIO=FILE1\n";
    auto r = LoadSettings(dir);
    EXPECT_EQ(r.settings.servicePassword, "FILE1");
    // A file that sets only the password leaves the key empty.
    EXPECT_EQ(r.settings.operatorKey, "");
}

TEST(Settings, TheShippedFileHoldsTheShippedValues) {
    // Read in binary so line endings reach the parser as stored. The test keeps res/BRUVANO.KEY
    // and test::ShippedSettings holding the same values.
    std::ifstream f(std::string(BRUVANO_SOURCE_DIR) + "/res/BRUVANO.KEY", std::ios::binary);
    ASSERT_TRUE(f);
    std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    auto r = ResolveSettings(text, [](const std::string&) -> std::optional<std::string> { return std::nullopt; });
    EXPECT_TRUE(r.problems.empty());
    EXPECT_EQ(r.settings.servicePassword, test::ShippedSettings().servicePassword);
    EXPECT_EQ(r.settings.operatorKey, test::ShippedSettings().operatorKey);
}
