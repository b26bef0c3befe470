#pragma once
// The mill's company data and switches, kept in CONFIG.MEM in the working folder. Every
// reader starts from the defaults (texts blank at their width, switches off) and takes the
// file's values, anew each time: nothing keeps a copy between uses.
#include <array>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "config/memfile.h"

namespace bruvano {

inline constexpr const char* kConfigFileName = "CONFIG.MEM";

// Messages of the configuration dialog.
inline constexpr const char* kConfigTitle = "Configurazione";
inline constexpr const char* kConfigSaved = "Configurazione Salvata !";  // information box
// Alert of a save refused: the start-up password switched on with no password to ask.
inline constexpr const char* kNoStartupPassword =
    "Password ad inizio programma non indicata !\r"
    "Digitare la Password, oppure togliere la spunta da \"ATTIVA PASSWORD AD INIZIO PROGRAMMA\".";

struct CompanyConfig {
    std::string rag1, rag2, via, citta, prov, cap, piva, cf, tel, fax, email, web;
    bool pswd = false;  // ask the start-up password
    std::string pass;   // the start-up password's verifier (see config/password.h)
    bool oper = false;  // operator management and login
    // Settings named C_... that this release does not know (a later release's): written
    // back unchanged, so that saving here does not take them from the other workstations.
    std::vector<MemVar> unknown;

    CompanyConfig();  // the defaults
};

// One saved setting: its name in the file, its label in the configuration dialog ("" for
// none), its width (0: free) and where it lives in CompanyConfig (one of the two pointers).
struct ConfigSetting {
    const char* name;
    const char* label;
    int width;
    std::string CompanyConfig::*text;
    bool CompanyConfig::*flag;
};
extern const std::array<ConfigSetting, 15> kConfigSettings;  // in the order of the dialog

struct ConfigLoad {
    CompanyConfig config;
    bool exists = false;  // false: no file (the first start runs the configuration)
    // Italian message when the file exists but cannot be read or is damaged; the settings
    // read before the damage are kept, the others keep their defaults.
    std::string error;
};

// What the start says of a settings file that it cannot read: the file's switches cannot be
// trusted to say which gates stand, so only the service password gets past, and only into
// the configuration, to save it whole again.
std::string DamagedConfigAtStart(const std::string& error);

ConfigLoad ParseConfig(std::string_view bytes);
ConfigLoad LoadConfig(const std::filesystem::path& workingFolder);

// The file bytes: every setting, texts padded with blanks to their width.
std::string SerializeConfig(const CompanyConfig& c);
// Replaces the file as a whole: written beside it and renamed over it, so that a failed
// write leaves the old file. False with an Italian message when it cannot be written.
bool SaveConfig(const std::filesystem::path& workingFolder, const CompanyConfig& c, std::string* error);

// The start-up password switched on while none is typed in the dialog's password field and
// none is stored: at the next start only the service password would open the program.
bool StartupPasswordMissing(const CompanyConfig& c, std::string_view passwordField);

// The company line heading the printed lists: name lines, " - " street, " - " town;
// a single blank when nothing is configured.
std::string CompanyLine(const CompanyConfig& c);
std::string CFG_RAG(const std::filesystem::path& workingFolder);

}  // namespace bruvano
