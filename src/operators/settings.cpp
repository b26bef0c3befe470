/*
 * Reads the service password and the operator key from a settings file in the program folder and
 * from environment variables, and keeps the result in one process-wide ProgramSettings. File lines
 * are applied first and environment values afterwards, so an environment value overrides the file.
 * Each bad line, bad value or unknown name becomes a problem text rather than an error, and every
 * setting still empty at the end is reported too. ResolveSettings takes the file text and the
 * lookup as arguments; LoadSettings supplies the real file and getenv.
 */
#include "operators/settings.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "table/strings.h"

namespace bruvano {
namespace {

// A line of the settings file, written by hand in any editor: tabs and line ends around a
// name or a value are not part of it.
std::string_view TrimLine(std::string_view s) {
    const char* ws = " \t\r\n";
    size_t b = s.find_first_not_of(ws);
    if (b == std::string_view::npos) return {};
    return s.substr(b, s.find_last_not_of(ws) - b + 1);
}

// An empty string passes, so each caller rejects empty values itself.
bool AlphaNumeric(std::string_view s) {
    for (char c : s)
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) return false;
    return true;
}

// The password prompt turns what is typed into capitals, so a setting in small letters
// could never be typed: it is taken in capitals.
std::optional<std::string> ValidServicePassword(std::string_view v) {
    const std::string up = Upper(v);
    // Example: "abc1" becomes "ABC1", while a 16-character value or one containing a dash is
    // refused.
    if (up.empty() || up.size() > 15 || !AlphaNumeric(up)) return std::nullopt;
    return up;
}

std::optional<std::string> ValidOperatorKey(std::string_view v) {
    // An empty key would silently switch the cipher to its keyless form.
    if (v.empty() || !AlphaNumeric(v)) return std::nullopt;
    return std::string(v);
}

void Apply(ProgramSettings& s, std::vector<std::string>& problems, const std::string& name,
           std::string_view value, const std::string& source) {
    if (name == kServicePasswordName) {
        // A refused value leaves the earlier one in place.
        if (auto v = ValidServicePassword(value)) s.servicePassword = *v;
        else problems.push_back(source + ": " + name + " non valida (da 1 a 15 lettere o cifre)");
    } else if (name == kOperatorKeyName) {
        if (auto v = ValidOperatorKey(value)) s.operatorKey = *v;
        else problems.push_back(source + ": " + name + " non valida (solo lettere e cifre)");
    } else {
        problems.push_back(source + ": impostazione sconosciuta " + name);
    }
}

ProgramSettings& Current() {
    static ProgramSettings s;
    return s;
}

}  // namespace

SettingsLoad ResolveSettings(const std::optional<std::string>& fileText, const EnvLookup& env) {
    SettingsLoad r;
    if (fileText) {
        std::istringstream in(*fileText);
        std::string line;
        int n = 0;
        while (std::getline(in, line)) {
            // The count includes blank and comment lines, so the problem text points at the line
            // as it appears in an editor.
            ++n;
            std::string_view t = TrimLine(line);
            if (t.empty() || t[0] == '#' || t[0] == ';') continue;
            std::string source = std::string(kSettingsFileName) + " riga " + std::to_string(n);
            // Splits at the first =, so "A=B=C" gives the name A and the value B=C; an empty value
            // is then refused by its validator.
            size_t eq = t.find('=');
            if (eq == std::string_view::npos) {
                r.problems.push_back(source + ": manca il segno =");
                continue;
            }
            Apply(r.settings, r.problems, std::string(TrimLine(t.substr(0, eq))), TrimLine(t.substr(eq + 1)), source);
        }
    }
    if (env) {
        for (const char* name : {kServicePasswordName, kOperatorKeyName}) {
            std::string var = std::string(kEnvPrefix) + name;
            // Environment values are trimmed like file lines and reported under the variable's
            // name.
            if (auto v = env(var)) Apply(r.settings, r.problems, name, TrimLine(*v), var);
        }
    }
    for (const char* name : {kServicePasswordName, kOperatorKeyName}) {
        const std::string& v = name == std::string(kServicePasswordName) ? r.settings.servicePassword
                                                                          : r.settings.operatorKey;
        if (v.empty())
            r.problems.push_back(std::string("Manca l'impostazione ") + name + " (file " + kSettingsFileName +
                                 " nella cartella del programma, o variabile " + kEnvPrefix + name + ")");
    }
    return r;
}

SettingsLoad LoadSettings(const std::filesystem::path& programFolder) {
    std::optional<std::string> text;
    // The file is read in binary so that CR characters reach TrimLine, which strips them. A
    // missing file gives no text, and only the environment is used.
    std::ifstream f(programFolder / kSettingsFileName, std::ios::binary);
    if (f) {
        std::ostringstream ss;
        ss << f.rdbuf();
        text = ss.str();
    }
    return ResolveSettings(text, [](const std::string& name) -> std::optional<std::string> {
        const char* v = std::getenv(name.c_str());
        if (!v) return std::nullopt;
        return std::string(v);
    });
}

const ProgramSettings& CurrentSettings() { return Current(); }
void SetCurrentSettings(ProgramSettings s) { Current() = std::move(s); }

}  // namespace bruvano
