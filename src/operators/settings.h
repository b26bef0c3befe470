#pragma once
// The two program settings kept outside CONFIG.MEM: the service password (guards the
// configuration screen and stands in for an empty start-up password) and the key with which
// the operators' passwords are enciphered. An installation must keep the key its operators
// table was written with, so it is read from one place only, never written as a literal.
//
// Sources, the later one winning for each setting: the file BRUVANO.KEY in the program
// folder (shipped with the program; lines NAME=value, '#' or ';' starts a comment); the
// environment variables BRUVANO_PASSWORD_SERVIZIO and BRUVANO_CHIAVE_OPERATORI. No value is
// built in: a setting found nowhere stays empty and is reported; an empty service password
// matches nothing.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace bruvano {

inline constexpr const char* kSettingsFileName = "BRUVANO.KEY";
inline constexpr const char* kServicePasswordName = "PASSWORD_SERVIZIO";
inline constexpr const char* kOperatorKeyName = "CHIAVE_OPERATORI";
inline constexpr const char* kEnvPrefix = "BRUVANO_";  // + the name

struct ProgramSettings {
    std::string servicePassword;  // capitals and digits, 1-15; empty: not set
    std::string operatorKey;      // letters and digits; empty: not set
};

struct SettingsLoad {
    ProgramSettings settings;
    // Italian lines about values that were refused (the earlier value stays) or missing.
    std::vector<std::string> problems;
};

using EnvLookup = std::function<std::optional<std::string>(const std::string& name)>;

// Settings from the text of the settings file (absent: no file) and the environment.
SettingsLoad ResolveSettings(const std::optional<std::string>& fileText, const EnvLookup& env);
// The same from the file in the given folder and the process environment.
SettingsLoad LoadSettings(const std::filesystem::path& programFolder);

// The settings of the run: empty until the start sequence installs the loaded ones.
const ProgramSettings& CurrentSettings();
void SetCurrentSettings(ProgramSettings s);

inline const std::string& OperatorKey() { return CurrentSettings().operatorKey; }
inline const std::string& ServicePassword() { return CurrentSettings().servicePassword; }

}  // namespace bruvano
