/*
 * Tests loading and saving the company configuration kept in CONFIG.MEM inside a scratch folder:
 * defaults when no file exists, a save read back, files left by an earlier release, damaged files,
 * and saves that cannot complete. The fixture gives each test its own folder plus raw access to
 * the file, so a test can check the saved bytes or plant crafted ones built with WriteMem.
 * Password handling goes through the verifier functions of password.h. CompanyLine and CFG_RAG are
 * checked for how they join the name and address fields.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "config/config.h"
#include "config/password.h"
#include "support/scratch.h"
#include "table/strings.h"

#ifndef _WIN32
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

using namespace bruvano;
namespace fs = std::filesystem;

namespace {

class ConfigFolder : public ::testing::Test {
protected:
    // Replaces the whole CONFIG.MEM with the given bytes. Binary mode keeps newline translation
    // from altering planted bytes such as 0x1A or 0xFF.
    void WriteFile(const std::string& bytes) {
        std::ofstream(dir_ / "CONFIG.MEM", std::ios::binary) << bytes;
    }
    // Returns the file's bytes as they are. If the file cannot be opened, the stream yields
    // nothing, so the result is an empty string.
    std::string ReadFile() {
        std::ifstream f(dir_ / "CONFIG.MEM", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(f), {});
    }
    // Declared before dir_, so it is constructed first and dir_ can take its path in its
    // initializer.
    test::ScratchFolder scratch_{"bruvano_config"};
    const fs::path dir_ = scratch_.Path();
};

// Builds the bytes of a MEM file from the given records. It fails the current test if WriteMem
// refuses them. The null error pointer asks for no message.
std::string Mem(const std::vector<MemVar>& vars) {
    std::string out;
    EXPECT_TRUE(WriteMem(vars, out, nullptr));
    return out;
}

}  // namespace

// With no file, LoadConfig reports neither a file nor an error. The text fields checked come back
// as blanks of their field widths and both switches are off. CFG_RAG then yields a single blank.
TEST_F(ConfigFolder, DefaultsWithoutFile) {
    ConfigLoad r = LoadConfig(dir_);
    EXPECT_FALSE(r.exists);
    EXPECT_EQ(r.error, "");
    EXPECT_EQ(r.config.rag1, std::string(50, ' '));
    EXPECT_EQ(r.config.citta, std::string(30, ' '));
    EXPECT_EQ(r.config.prov, std::string(4, ' '));
    EXPECT_EQ(r.config.cf, std::string(16, ' '));
    EXPECT_FALSE(r.config.pswd);
    EXPECT_FALSE(r.config.oper);
    EXPECT_EQ(ClassifyStoredPassword(r.config.pass), StoredPassword::None);
    EXPECT_EQ(CFG_RAG(dir_), " ");
}

TEST_F(ConfigFolder, SavesAndReadsBack) {
    CompanyConfig c;
    c.rag1 = "OLEIFICIO ROSSI";
    c.via = "VIA ROMA 1";
    c.citta = "BARLETTA";
    c.piva = "12345678903";
    c.pswd = true;
    // A fixed 16-byte salt and only 10 iterations keep the test fast. The lower-case "abc" checked
    // below still matches because the comparison is made in capitals.
    c.pass = MakePasswordVerifier("ABC", std::string(16, 'x'), 10);
    c.oper = true;
    std::string error;
    ASSERT_TRUE(SaveConfig(dir_, c, &error)) << error;

    ConfigLoad r = LoadConfig(dir_);
    EXPECT_TRUE(r.exists);
    EXPECT_EQ(r.error, "");
    // The name is 15 characters long, so 35 blanks bring it to the field's 50.
    EXPECT_EQ(r.config.rag1, "OLEIFICIO ROSSI" + std::string(35, ' '));  // padded to its width
    EXPECT_EQ(r.config.piva, "12345678903");
    EXPECT_EQ(r.config.pass, c.pass);
    EXPECT_TRUE(r.config.pswd);
    EXPECT_TRUE(r.config.oper);
    EXPECT_TRUE(StartupPasswordMatches(r.config.pass, "abc"));
    // CFG_RAG joins the trimmed name, street and town with " - ", skipping the empty second name
    // line.
    EXPECT_EQ(CFG_RAG(dir_), "OLEIFICIO ROSSI - VIA ROMA 1 - BARLETTA");

    // The records in name order, then 0x1A; nothing else left in the folder.
    std::string bytes = ReadFile();
    MemRead mem = ReadMem(bytes);
    std::string names;
    for (const auto& v : mem.vars) names += v.name + " ";
    EXPECT_EQ(names, "C_CAP C_CF C_CITTA C_EMAIL C_FAX C_OPER C_PASS C_PIVA C_PROV C_PSWD C_RAG1 C_RAG2 C_TEL C_VIA C_WEB ");
    EXPECT_EQ(bytes.back(), '\x1A');
    // A single entry in the folder means the save left no temporary copy beside CONFIG.MEM.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);

    // Saving again replaces the file.
    r.config.oper = false;
    ASSERT_TRUE(SaveConfig(dir_, r.config, &error));
    EXPECT_FALSE(LoadConfig(dir_).config.oper);
}

TEST_F(ConfigFolder, EarlierReleaseFile) {
    // A clear password, a setting of another type, a later release's setting, a non-C_ one.
    WriteFile(Mem({{"C_RAG1", Value("OLEIFICIO ROSSI")},
                   {"C_PASS", Value("ABC            ")},
                   {"C_PSWD", Value(true)},
                   {"C_OPER", Value("S")},
                   {"C_NUOVA", Value(7.0)},
                   {"ALTRO", Value("x")}}));
    // The planted file holds a clear password padded to 15, a text where a switch belongs, a
    // number setting with an unknown C_ name, and a setting without the C_ prefix.
    ConfigLoad r = LoadConfig(dir_);
    EXPECT_EQ(r.error, "");
    EXPECT_EQ(r.config.rag1, "OLEIFICIO ROSSI");
    EXPECT_EQ(r.config.rag2, std::string(50, ' '));  // missing: the default
    EXPECT_FALSE(r.config.oper);                     // a text where a switch belongs is not taken
    EXPECT_TRUE(StartupPasswordMatches(r.config.pass, "abc"));
    // Only the unknown setting whose name starts with C_ is kept, so that it can be written back.
    // ALTRO is dropped, as the check on the saved bytes below confirms.
    ASSERT_EQ(r.config.unknown.size(), 1u);
    EXPECT_EQ(r.config.unknown[0].name, "C_NUOVA");

    // With nothing typed, the earlier clear password is turned into a verifier, so after the save
    // "ABC" no longer appears anywhere in the file.
    r.config.pass = StoredPasswordForSave("", r.config.pass);
    std::string error;
    ASSERT_TRUE(SaveConfig(dir_, r.config, &error)) << error;
    std::string bytes = ReadFile();
    EXPECT_EQ(bytes.find("ABC"), std::string::npos);
    EXPECT_EQ(bytes.find("ALTRO"), std::string::npos);
    ConfigLoad again = LoadConfig(dir_);
    EXPECT_TRUE(StartupPasswordMatches(again.config.pass, "ABC"));
    ASSERT_EQ(again.config.unknown.size(), 1u);
    EXPECT_EQ(again.config.unknown[0].value.Number(), 7.0);
}

TEST_F(ConfigFolder, DamagedFile) {
    std::string bytes = Mem({{"C_CITTA", Value("BARLETTA")}, {"C_PSWD", Value(true)}, {"C_RAG1", Value("ROSSI")}});
    // WriteMem stores records in name order, so C_RAG1 comes last. Dropping 10 bytes removes the
    // closing 0x1A, its 6 value bytes and the last 3 bytes of its header.
    WriteFile(bytes.substr(0, bytes.size() - 10));  // the last record cut short
    ConfigLoad r = LoadConfig(dir_);
    EXPECT_TRUE(r.exists);
    // The message names the file and calls it damaged, while the records read before the damage
    // are still applied.
    EXPECT_NE(r.error.find("CONFIG.MEM"), std::string::npos);
    EXPECT_NE(r.error.find("danneggiato"), std::string::npos);
    EXPECT_EQ(r.config.citta, "BARLETTA");  // read before the damage
    EXPECT_TRUE(r.config.pswd);
    EXPECT_EQ(r.config.rag1, std::string(50, ' '));

    // Both an empty file and 100 bytes of 0xFF give an error. CFG_RAG then falls back to the
    // single blank of the defaults.
    WriteFile("");
    EXPECT_NE(LoadConfig(dir_).error, "");
    WriteFile(std::string(100, '\xFF'));
    EXPECT_NE(LoadConfig(dir_).error, "");
    EXPECT_EQ(CFG_RAG(dir_), " ");
}

// The new file cannot be written whole (here: no space for it, or on Windows the old one
// held open by a reader): the old file stays exactly as it was and no copy is left behind.
TEST_F(ConfigFolder, SaveFailureLeavesTheFile) {
    CompanyConfig old;
    old.rag1 = "OLEIFICIO ROSSI";
    old.pswd = true;
    old.pass = MakePasswordVerifier("ABC", std::string(16, 's'), 10);
    std::string error;
    ASSERT_TRUE(SaveConfig(dir_, old, &error)) << error;
    // A byte-exact copy of the good file, compared after the failed save.
    const std::string before = ReadFile();
    CompanyConfig changed;
    changed.rag1 = "ALTRA DITTA";
#ifdef _WIN32
    {
        std::ifstream reader(dir_ / "CONFIG.MEM", std::ios::binary);
        ASSERT_TRUE(reader);
        EXPECT_FALSE(SaveConfig(dir_, changed, &error));
    }
#else
    // A child process whose files may not grow past 64 bytes: every write beyond fails.
    const pid_t pid = fork();
    if (pid == 0) {
        // Ignoring SIGXFSZ makes a write past the limit fail with an error instead of killing the
        // child.
        signal(SIGXFSZ, SIG_IGN);
        rlimit small{64, 64};
        // Both the soft and the hard limit are 64 bytes, so the child cannot raise its limit
        // again.
        setrlimit(RLIMIT_FSIZE, &small);
        std::string why;
        const bool saved = SaveConfig(dir_, changed, &why);
        // Exit code 0 only when the save failed and its message names CONFIG.MEM. _exit skips exit
        // handlers and static destructors, so the forked copy runs none of the test process's
        // teardown.
        _exit(!saved && why.find("CONFIG.MEM") != std::string::npos ? 0 : 1);
    }
    ASSERT_GT(pid, 0);
    int status = -1;
    waitpid(pid, &status, 0);
    // A child killed by a signal does not count as exited, so this catches a crash as well as a
    // wrong result.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the save did not fail as it should";
    error = "Impossibile salvare il file CONFIG.MEM";
#endif
    EXPECT_NE(error.find("CONFIG.MEM"), std::string::npos) << error;
    // The file must be byte for byte what the first save wrote, and still load without error.
    EXPECT_EQ(ReadFile(), before);
    ConfigLoad r = LoadConfig(dir_);
    EXPECT_EQ(r.error, "");
    EXPECT_EQ(Trim(r.config.rag1), "OLEIFICIO ROSSI");
    EXPECT_TRUE(StartupPasswordMatches(r.config.pass, "abc"));
    // Any leftover temporary file would show up here as a second name.
    for (const auto& f : fs::directory_iterator(dir_)) EXPECT_EQ(f.path().filename(), "CONFIG.MEM");
    // Nowhere to write at all.
    EXPECT_FALSE(SaveConfig(dir_ / "manca", CompanyConfig(), &error));
    EXPECT_NE(error.find("CONFIG.MEM"), std::string::npos);
}

// The start-up password switched on must have a password to ask: typed now, or stored.
TEST(ConfigSave, StartupPasswordSwitchedOnNeedsAPassword) {
    const std::string verifier = MakePasswordVerifier("ABC", std::string(16, 's'), 10);
    // Blank stored values, empty or made of blanks, with nothing or only blanks typed, count as
    // missing. A typed password, an earlier clear one or a stored verifier counts as present. With
    // the switch off, nothing is ever missing.
    struct Case { bool pswd; const char* stored; const char* typed; bool missing; } cases[] = {
        {true, "", "", true},         {true, "", "   ", true},      {true, "   ", "", true},
        {true, "", "SEGRETO", false}, {true, "ABC", "", false},     // an earlier release's clear one
        {true, nullptr, "", false},   // a verifier already stored
        {false, "", "", false},
    };
    for (const Case& c : cases) {
        CompanyConfig cfg;
        cfg.pswd = c.pswd;
        // A null stored value stands for the verifier made above.
        cfg.pass = c.stored ? c.stored : verifier;
        EXPECT_EQ(StartupPasswordMissing(cfg, c.typed), c.missing)
            << c.pswd << "|" << (c.stored ? c.stored : "verifier") << "|" << c.typed;
    }
}

// Each field is trimmed and the two name lines are joined with one blank. Street and town follow,
// each after " - ". All empty gives one blank, and an empty name still leaves the leading " - "
// before the street.
TEST(CompanyLine, Cases) {
    struct Case { const char* rag1; const char* rag2; const char* via; const char* citta; const char* line; } cases[] = {
        {"", "", "", "", " "},
        {"OLEIFICIO ROSSI", "", "", "", "OLEIFICIO ROSSI"},
        {"", "  DI MARIO ROSSI", "", "", "DI MARIO ROSSI"},
        {" OLEIFICIO  ", " S.R.L. ", " VIA ROMA 1 ", " BARI ", "OLEIFICIO S.R.L. - VIA ROMA 1 - BARI"},
        {"OLEIFICIO", "", "", "BARI", "OLEIFICIO - BARI"},
        {"", "", "VIA ROMA 1", "", " - VIA ROMA 1"},
    };
    for (const auto& c : cases) {
        CompanyConfig cfg;
        cfg.rag1 = c.rag1;
        cfg.rag2 = c.rag2;
        cfg.via = c.via;
        cfg.citta = c.citta;
        EXPECT_EQ(CompanyLine(cfg), c.line) << c.rag1 << "|" << c.rag2;
    }
}
