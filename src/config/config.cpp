/*
 * Keeps the company settings in CONFIG.MEM: kConfigSettings maps each saved name to a text or
 * switch member of CompanyConfig, and the defaults, reading and writing all walk that one table.
 * LoadConfig reads the file and ParseConfig takes its variables through ReadMem; SerializeConfig
 * and SaveConfig go the other way, through WriteMem and a temporary file renamed over the old one.
 * The remaining helpers judge the start-up password switch and build the company heading for
 * printed lists, reloading the file on every call.
 */
#include "config/config.h"

#include "config/password.h"
#include "table/strings.h"

#include <fstream>
#include <random>
#include <sstream>
#include <system_error>

namespace bruvano {
namespace {

using C = CompanyConfig;

// Pads only: a text longer than its width is kept whole, and width 0 leaves it unchanged.
std::string Padded(const std::string& s, int width) {
    return static_cast<int>(s.size()) < width ? s + std::string(width - s.size(), ' ') : s;
}

// A C_ prefix marks an unknown setting worth keeping; any other unknown variable is dropped.
bool StartsWithC_(const std::string& name) {
    return name.size() >= 2 && (name[0] == 'C' || name[0] == 'c') && name[1] == '_';
}

std::string DamagedMessage(const std::string& detail) {
    return std::string("Il file ") + kConfigFileName + " \xE8 danneggiato (" + detail + ").";
}

}  // namespace

// Entries of width 0 with a flag pointer are switches; C_PASS is the only text of free width, so
// its default is empty.
constexpr std::array<ConfigSetting, 15> kConfigSettings = {{
    {"C_RAG1", "RAGIONE SOCIALE", 50, &C::rag1, nullptr},
    {"C_RAG2", "", 50, &C::rag2, nullptr},
    {"C_VIA", "INDIRIZZO", 50, &C::via, nullptr},
    {"C_CITTA", "COMUNE", 30, &C::citta, nullptr},
    {"C_PROV", "PROV.", 4, &C::prov, nullptr},
    {"C_CAP", "C.A.P.", 5, &C::cap, nullptr},
    {"C_PIVA", "PARTITA IVA", 11, &C::piva, nullptr},
    {"C_CF", "CODICE FISCALE", 16, &C::cf, nullptr},
    {"C_TEL", "TELEFONO", 50, &C::tel, nullptr},
    {"C_FAX", "FAX", 50, &C::fax, nullptr},
    {"C_EMAIL", "E-MAIL", 50, &C::email, nullptr},
    {"C_WEB", "SITO WEB", 50, &C::web, nullptr},
    {"C_PSWD", "ATTIVA PASSWORD AD INIZIO PROGRAMMA", 0, nullptr, &C::pswd},
    {"C_PASS", "", 0, &C::pass, nullptr},
    {"C_OPER", "ATTIVARE GESTIONE OPERATORI", 0, nullptr, &C::oper},
}};

CompanyConfig::CompanyConfig() {
    for (const auto& s : kConfigSettings)
        if (s.text) this->*s.text = std::string(s.width, ' ');
}

ConfigLoad ParseConfig(std::string_view bytes) {
    ConfigLoad r;
    r.exists = true;
    MemRead mem = ReadMem(bytes);
    // The variables read before the damage still go through the loop below, so they are applied.
    if (!mem.error.empty()) r.error = DamagedMessage(mem.error);
    for (auto& v : mem.vars) {
        const ConfigSetting* known = nullptr;
        // A variable repeated in the file is taken each time it appears, so its last occurrence
        // wins.
        for (const auto& s : kConfigSettings)
            if (v.name == s.name) known = &s;
        if (!known) {
            if (StartsWithC_(v.name)) r.config.unknown.push_back(std::move(v));
            continue;
        }
        // A value of another type than the setting's is not taken: the default stays.
        if (known->text && v.value.IsText()) r.config.*known->text = v.value.Text();
        if (known->flag && v.value.IsLogical()) r.config.*known->flag = v.value.Logical();
    }
    return r;
}

ConfigLoad LoadConfig(const std::filesystem::path& workingFolder) {
    std::error_code ec;
    const auto path = workingFolder / kConfigFileName;
    // A failure of the check itself is treated as no file.
    if (!std::filesystem::exists(path, ec)) return {};
    std::ifstream f(path, std::ios::binary);
    std::ostringstream ss;
    if (f) ss << f.rdbuf();
    // An opened file that cannot be read gives exists, the defaults and a message; an empty file
    // reaches ReadMem and is reported as damaged.
    if (!f || f.bad()) {
        ConfigLoad r;
        r.exists = true;
        r.error = std::string("Impossibile leggere il file ") + kConfigFileName + ".";
        return r;
    }
    return ParseConfig(ss.str());
}

std::string SerializeConfig(const CompanyConfig& c) {
    std::vector<MemVar> vars;
    for (const auto& s : kConfigSettings) {
        if (s.text) vars.push_back({s.name, Value(Padded(c.*s.text, s.width))});
        else vars.push_back({s.name, Value(c.*s.flag)});
    }
    for (const auto& v : c.unknown) vars.push_back(v);
    std::string out, error;
    if (!WriteMem(vars, out, &error)) {
        // Only an unknown setting read from a file can be unwritable; leave them out.
        vars.resize(kConfigSettings.size());
        WriteMem(vars, out, &error);
    }
    return out;
}

bool SaveConfig(const std::filesystem::path& workingFolder, const CompanyConfig& c, std::string* error) {
    const std::string bytes = SerializeConfig(c);
    const auto target = workingFolder / kConfigFileName;
    // Another workstation may save at the same moment: a name of its own for the copy.
    std::random_device rd;
    // For example, a draw ending in 123456 gives CONFIG.MEM.123456.tmp beside the real file.
    const auto temp = workingFolder / (std::string(kConfigFileName) + "." + std::to_string(rd() % 1000000) + ".tmp");
    auto fail = [&](const std::string& why) {
        std::error_code ec;
        std::filesystem::remove(temp, ec);
        if (error) *error = std::string("Impossibile salvare il file ") + kConfigFileName + ": " + why;
        return false;
    };
    {
        // The block closes the stream before the rename, so the whole content is flushed and the
        // temporary file is no longer held open.
        std::ofstream f(temp, std::ios::binary | std::ios::trunc);
        if (!f) return fail("creazione non riuscita");
        f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        f.flush();
        if (!f) return fail("scrittura non riuscita");
    }
    std::error_code ec;
    // rename replaces an existing CONFIG.MEM; on failure the temporary copy is removed and the old
    // file stays.
    std::filesystem::rename(temp, target, ec);
    if (ec) return fail("sostituzione del file non riuscita");
    return true;
}

std::string DamagedConfigAtStart(const std::string& error) {
    return error +
           "\rPer ripararlo digitare la Password di servizio: si apre la Configurazione, "
           "da controllare e salvare.\rSenza la Password di servizio il programma termina.";
}

bool StartupPasswordMissing(const CompanyConfig& c, std::string_view passwordField) {
    // True only when all three hold: the switch is on, the field is blank and no password is
    // stored, neither clear nor verifier.
    return c.pswd && IsBlank(passwordField) && ClassifyStoredPassword(c.pass) == StoredPassword::None;
}

std::string CompanyLine(const CompanyConfig& c) {
    // Example: rag1 "A", rag2 blank, via blank and citta "C" give "A - C"; with both name lines
    // blank and via "X", the line starts with " - X".
    std::string line = Trim(Trim(c.rag1) + " " + Trim(c.rag2));
    if (!IsBlank(c.via)) line += " - " + Trim(c.via);
    if (!IsBlank(c.citta)) line += " - " + Trim(c.citta);
    return line.empty() ? " " : line;
}

// Loads CONFIG.MEM on every call: a missing file gives the defaults, hence a single blank, and a
// damaged one gives the settings read before the damage.
std::string CFG_RAG(const std::filesystem::path& workingFolder) { return CompanyLine(LoadConfig(workingFolder).config); }

}  // namespace bruvano
