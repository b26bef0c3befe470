// Writes the seed corpus of fuzz_table_open: small valid tables made by the engine itself,
// each packed in the fuzz input layout.  make_table_seeds OUTPUT_DIR
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "table/table.h"
#include "table_fuzz_body.h"

namespace fs = std::filesystem;
using namespace bruvano;

namespace {

// Reads the whole file in binary mode into a string; every caller checks that the file exists
// before asking for it.
std::string Slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// One seed table: its fields, the tags created on it as name and key expression pairs, how many
// records are appended, and every how many records one is deleted.
struct Seed {
    const char* name;
    std::vector<FieldDef> fields;
    std::vector<std::pair<const char*, const char*>> tags;
    int records;
    int deleteEvery;  // 0: none
};

// Gives each field of the current record a value derived from the record number r, so the seeds
// are the same on every run. Numbers run from -20 to 80: r = 3 gives 111 % 101 = 10, minus 20, so
// -10. Every fifth record gets an empty date, the others a date 0 to 89 days after the first of
// October 2024. Every third logical is true, and odd records get a memo text while even ones get
// an empty memo.
void Fill(Handle* h, int r) {
    for (int i = 1; i <= h->FieldCount(); ++i) {
        const FieldInfo& f = h->Field(i);
        switch (f.type) {
            case 'N': h->Put(i, Value(static_cast<double>((r * 37) % 101) - 20)); break;
            case 'D': h->Put(i, Value(r % 5 == 0 ? Date() : Date::FromYmd(2024, 10, 1) + (r * 13) % 90)); break;
            case 'L': h->Put(i, Value(r % 3 == 0)); break;
            case 'M': h->Put(i, Value(r % 2 ? "nota " + std::to_string(r) : std::string())); break;
            default: {
                // Character fields cycle through seven fixed names by r % 7, one of them empty;
                // when r is a multiple of 4, a space and r are appended, so r = 8 gives "ROSSI 8".
                static const char* names[] = {"ROSSI ANNA", "ROSSI", "BIANCHI MARIO", "\xC0NGELO", "", "greco", "A3"};
                h->Put(i, Value(std::string(names[r % 7]) + (r % 4 ? "" : " " + std::to_string(r))));
            }
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "uso: %s CARTELLA\n", argv[0]);
        return 2;
    }
    fs::path out = argv[1];
    fs::create_directories(out);
    // The scratch folder carries the process id, so two runs at once do not share files; it is
    // removed once all seeds are written.
    fs::path work = fs::temp_directory_path() / ("bruvano_seeds_" + std::to_string(::getpid()));
    fs::create_directories(work);

    const std::vector<FieldDef> movements = {
        {"DATAREG", 'D', 8, 0},  {"DATI", 'N', 5, 0},     {"RESI", 'N', 5, 0},      {"LOCAZIO", 'C', 30, 0},
        {"NUMERI", 'C', 40, 0},  {"MOLE", 'L', 1, 0},     {"DATAMOLE", 'D', 8, 0},  {"CODFOR", 'N', 6, 0},
        {"DESFOR", 'C', 50, 0},  {"DESAGG", 'C', 50, 0},  {"VIA", 'C', 50, 0},      {"CITTA", 'C', 30, 0},
        {"PROV", 'C', 2, 0},     {"CAP", 'C', 5, 0},      {"PIVA", 'C', 11, 0},     {"CODFISC", 'C', 16, 0},
        {"TELEFONO", 'C', 50, 0}, {"NOTE", 'M', 10, 0}};
    const std::vector<std::pair<const char*, const char*>> movementTags = {
        {"ELECLV1", "DTOS(DATAREG)-DESFOR"}, {"FORNIT2", "DESFOR-DTOS(DATAREG)"},
        {"PRESTA3", "DATI"},                 {"RESICS4", "RESI"},
        {"LOCAZI5", "LOCAZIO"},              {"CODFOR6", "Str(CODFOR,5)-DTOS(DATAREG)"},
        {"MOLITU7", "MOLE"},                 {"DATMOL8", "DATAMOLE"},
        {"RIELOC9", "LOCAZIO-DTOS(DATAREG)"}};
    const std::vector<FieldDef> small = {
        {"NOME", 'C', 12, 0}, {"IMPORTO", 'N', 8, 2}, {"GIORNO", 'D', 8, 0}, {"FATTO", 'L', 1, 0}};

    // Five seeds: movements with some records deleted, the same structure with no records, every
    // field type with a tag mixing three of them, 300 records under 40-character keys, and a table
    // with no tags.
    const std::vector<Seed> seeds = {
        {"movements", movements, movementTags, 12, 5},
        {"movements_empty", movements, movementTags, 0, 0},
        {"types", small, {{"NOME", "UPPER(NOME)"}, {"IMPORTO", "IMPORTO"}, {"GIORNO", "GIORNO"}, {"FATTO", "FATTO"},
                          {"MISTO", "NOME+DTOS(GIORNO)+STR(IMPORTO,8,2)"}}, 40, 7},
        {"deep", {{"CODICE", 'C', 40, 0}, {"N", 'N', 6, 0}}, {{"CODICE", "CODICE"}, {"N", "STR(N,6)-CODICE"}}, 300, 0},
        {"no_index", small, {}, 9, 4},
    };

    int written = 0;
    for (const Seed& s : seeds) {
        fs::path dbf = work / (std::string(s.name) + ".DBF");
        Tables::Create(dbf.string(), s.fields);
        // The third argument opens the table exclusively, matching bit 0 of the fuzz mode.
        Handle* h = Tables::Open(dbf.string(), "SEE_1", true);
        for (const auto& [name, key] : s.tags) h->CreateTag(name, key);
        for (int r = 1; r <= s.records; ++r) {
            h->Append();
            Fill(h, r);
            // The deep seed overwrites its first field with K and (r * 7919) % 1000, so keys
            // arrive out of order: r = 1 gives K919 and r = 2 gives K838.
            if (s.name == std::string("deep")) h->Put(1, Value("K" + std::to_string((r * 7919) % 1000)));
            // Delete comes before Commit, so the deletion is saved together with the record; with
            // deleteEvery 5, records 5 and 10 of the 12 are deleted.
            if (s.deleteEvery && r % s.deleteEvery == 0) h->Delete();
            h->Commit();
        }
        h->Close();
        // The files are read only after the handle is closed.
        std::string d = Slurp(dbf);
        fs::path cdxPath = Tables::IndexFileOf(dbf.string());
        // The memo file is looked for beside the table with the .FPT extension. When it does not
        // exist, it is packed as absent rather than as empty.
        fs::path fptPath = work / (std::string(s.name) + ".FPT");
        std::string c = fs::exists(cdxPath) ? Slurp(cdxPath) : std::string();
        std::string f = fs::exists(fptPath) ? Slurp(fptPath) : std::string();
        // Every seed is written once for each mode value from 0 to 3, so every combination of
        // exclusive open and record changes is covered: 5 seeds make 20 files.
        for (uint8_t mode : {0, 1, 2, 3}) {
            std::string in = fuzz::PackTableInput(&d, fs::exists(cdxPath) ? &c : nullptr, fs::exists(fptPath) ? &f : nullptr, mode);
            std::ofstream(out / (std::string(s.name) + "_" + std::to_string(mode)), std::ios::binary) << in;
            ++written;
        }
    }
    fs::remove_all(work);
    std::printf("%d semi in %s\n", written, out.string().c_str());
    return 0;
}
