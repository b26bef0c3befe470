// The table engine against SQLite on the movements table: the same rows, the same work, one
// process. Prints each workload's time on both sides, the ratio and the memory of our side.
//
//   bench_table [--big] [--movements N] [--producers N] [--no-sqlite] [--keep] [--dir PATH]
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "movements_data.h"
#include "sqlite_side.h"
#include "table/table.h"

namespace fs = std::filesystem;
using bruvano::FieldDef;
using bruvano::Handle;
using bruvano::Tables;
using bruvano::Value;

namespace {

double Now() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

long PeakKb() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

long RssKb() {
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

struct Phase {
    const char* name;
    double ours = 0, sqlite = 0;
    long rssBefore = 0, rssAfter = 0, peakAfter = 0;
};

// Times a phase of our side and notes how much memory it kept or reached.
template <typename F>
void Measure(Phase& p, F&& work) {
    p.rssBefore = RssKb();
    std::fprintf(stderr, "  %s ...", p.name);
    double t0 = Now();
    work();
    p.ours = Now() - t0;
    std::fprintf(stderr, " %.3f s\n", p.ours);
    p.rssAfter = RssKb();
    p.peakAfter = PeakKb();
}

const std::vector<FieldDef> kFields = {
    {"DATAREG", 'D', 8, 0},  {"DATI", 'N', 5, 0},     {"RESI", 'N', 5, 0},      {"LOCAZIO", 'C', 30, 0},
    {"NUMERI", 'C', 40, 0},  {"MOLE", 'L', 1, 0},     {"DATAMOLE", 'D', 8, 0},  {"CODFOR", 'N', 6, 0},
    {"DESFOR", 'C', 50, 0},  {"DESAGG", 'C', 50, 0},  {"VIA", 'C', 50, 0},      {"CITTA", 'C', 30, 0},
    {"PROV", 'C', 2, 0},     {"CAP", 'C', 5, 0},      {"PIVA", 'C', 11, 0},     {"CODFISC", 'C', 16, 0},
    {"TELEFONO", 'C', 50, 0}, {"NOTE", 'M', 10, 0}};

const std::pair<const char*, const char*> kTags[] = {
    {"ELECLV1", "DTOS(DATAREG)-DESFOR"}, {"FORNIT2", "DESFOR-DTOS(DATAREG)"},
    {"PRESTA3", "DATI"},                 {"RESICS4", "RESI"},
    {"LOCAZI5", "LOCAZIO"},              {"CODFOR6", "Str(CODFOR,5)-DTOS(DATAREG)"},
    {"MOLITU7", "MOLE"},                 {"DATMOL8", "DATAMOLE"},
    {"RIELOC9", "LOCAZIO-DTOS(DATAREG)"}};

size_t TrimmedLength(const std::string& s) {
    size_t n = s.size();
    while (n > 0 && s[n - 1] == ' ') --n;
    return n;
}

struct OurResult {
    int64_t balanceChecksum = 0, walkChecksum = 0;
    uint32_t afterPack = 0;
};

OurResult RunOurs(const std::string& dir, uint64_t movements, int producers, Phase* ph) {
    OurResult res;
    const std::string table = dir + "/BRUVANO.DBF";
    Tables::Create(table, kFields);
    {
        Handle* h = Tables::Open(table, "BRU_1", true);
        for (const auto& [name, key] : kTags) h->CreateTag(name, key);
        h->Close();
    }

    // (1) The movement dialog's save: append, put every field, commit, unlock; shared use.
    Measure(ph[0], [&] {
        Handle* h = Tables::Open(table, "BRU_1", false);
        const int fDatareg = h->FieldPos("DATAREG"), fDati = h->FieldPos("DATI"), fResi = h->FieldPos("RESI"),
                  fLocazio = h->FieldPos("LOCAZIO"), fNumeri = h->FieldPos("NUMERI"), fMole = h->FieldPos("MOLE"),
                  fDatamole = h->FieldPos("DATAMOLE"), fCodfor = h->FieldPos("CODFOR"),
                  fDesfor = h->FieldPos("DESFOR"), fDesagg = h->FieldPos("DESAGG"), fVia = h->FieldPos("VIA"),
                  fCitta = h->FieldPos("CITTA"), fProv = h->FieldPos("PROV"), fCap = h->FieldPos("CAP"),
                  fPiva = h->FieldPos("PIVA"), fCodfisc = h->FieldPos("CODFISC"),
                  fTelefono = h->FieldPos("TELEFONO"), fNote = h->FieldPos("NOTE");
        for (uint64_t i = 0; i < movements; ++i) {
            bench::Movement m = bench::MakeMovement(i, producers);
            if (!h->Append()) {
                std::fprintf(stderr, "append refused at %llu\n", static_cast<unsigned long long>(i));
                std::exit(1);
            }
            h->Put(fDatareg, Value(m.datareg));
            h->Put(fDati, Value(m.dati));
            h->Put(fResi, Value(m.resi));
            h->Put(fLocazio, Value(m.locazio));
            h->Put(fNumeri, Value(m.numeri));
            h->Put(fMole, Value(m.mole));
            h->Put(fDatamole, Value(m.datamole));
            h->Put(fCodfor, Value(m.codfor));
            h->Put(fDesfor, Value(m.desfor));
            h->Put(fDesagg, Value(m.desagg));
            h->Put(fVia, Value(m.via));
            h->Put(fCitta, Value(m.citta));
            h->Put(fProv, Value(m.prov));
            h->Put(fCap, Value(m.cap));
            h->Put(fPiva, Value(m.piva));
            h->Put(fCodfisc, Value(m.codfisc));
            h->Put(fTelefono, Value(m.telefono));
            h->Put(fNote, Value(std::string()));
            h->Commit();
            h->Unlock();
        }
        h->Close();
    });

    // (2) A tenth of the movements deleted (not timed), then the archive check's rebuild:
    // erase the index, pack exclusively, create the nine tags.
    {
        Handle* h = Tables::Open(table, "BRU_1", true);
        uint32_t n = h->RecCount();
        for (uint32_t r = 10; r <= n; r += 10) {
            h->Goto(r);
            h->Delete();
        }
        h->Close();
    }
    Measure(ph[1], [&] {
        fs::remove(Tables::IndexFileOf(table));
        Handle* h = Tables::Open(table, "BRU_1", true);
        res.afterPack = h->Pack();
        for (const auto& [name, key] : kTags) h->CreateTag(name, key);
        Tables::CloseAll();
    });

    // (3) Every producer's bins to return through tag 6.
    Measure(ph[2], [&] {
        Handle* h = Tables::Open(table, "BRU_1", false);
        h->SetOrder(6);
        const int fCodfor = h->FieldPos("CODFOR"), fDati = h->FieldPos("DATI"), fResi = h->FieldPos("RESI");
        char key[16];
        for (int c = 1; c <= producers; ++c) {
            std::snprintf(key, sizeof key, "%5d", c);
            Handle::ReadSection section(*h);
            h->Seek(Value(key));
            int64_t balance = 0;
            while (!h->Eof() && h->Get(fCodfor).Number() == c) {
                balance += static_cast<int64_t>(h->Get(fDati).Number() - h->Get(fResi).Number());
                h->Skip();
            }
            res.balanceChecksum += std::llabs(balance);
        }
        h->Close();
    });

    // (4) A list walk in name order reading three fields.
    Measure(ph[3], [&] {
        Handle* h = Tables::Open(table, "BRU_1", false);
        h->SetOrder(2);
        const int fDesfor = h->FieldPos("DESFOR"), fDatareg = h->FieldPos("DATAREG"), fDati = h->FieldPos("DATI");
        Handle::ReadSection section(*h);
        for (h->GoTop(); !h->Eof(); h->Skip()) {
            Value name = h->Get(fDesfor);
            Value date = h->Get(fDatareg);
            Value dati = h->Get(fDati);
            res.walkChecksum += static_cast<int64_t>(dati.Number()) + static_cast<int64_t>(TrimmedLength(name.Text()));
            (void)date;
        }
        h->Close();
    });
    return res;
}

}  // namespace

int main(int argc, char** argv) {
    uint64_t movements = 200000;
    int producers = 2000;
    bool runSqlite = true, keep = false;
    std::string dir;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--big") movements = 1000000;
        else if (a == "--movements" && i + 1 < argc) movements = std::strtoull(argv[++i], nullptr, 10);
        else if (a == "--producers" && i + 1 < argc) producers = std::atoi(argv[++i]);
        else if (a == "--no-sqlite") runSqlite = false;
        else if (a == "--keep") keep = true;
        else if (a == "--dir" && i + 1 < argc) dir = argv[++i];
        else {
            std::fprintf(stderr,
                         "uso: %s [--big] [--movements N] [--producers N] [--no-sqlite] [--keep] [--dir CARTELLA]\n",
                         argv[0]);
            return 2;
        }
    }
    if (producers < 1 || producers > 99999) {
        std::fprintf(stderr, "producers: 1..99999\n");
        return 2;
    }
    if (dir.empty()) {
        std::string tmpl = (fs::temp_directory_path() / "bruvano_bench_XXXXXX").string();
        if (!mkdtemp(tmpl.data())) {
            std::perror("mkdtemp");
            return 1;
        }
        dir = tmpl;
    } else {
        fs::create_directories(dir);
    }

    std::printf("Tabella movimenti: %llu movimenti, %d produttori, cartella %s\n",
                static_cast<unsigned long long>(movements), producers, dir.c_str());
    std::fflush(stdout);

    Phase ph[4] = {{"append (lock, put, commit, unlock)"},
                   {"pack + 9 tag / VACUUM + REINDEX"},
                   {"saldo per produttore (tag 6)"},
                   {"scorrimento in ordine tag 2"}};
    long rssStart = RssKb();
    OurResult ours;
    try {
        ours = RunOurs(dir, movements, producers, ph);
    } catch (const bruvano::TableError& e) {
        std::fprintf(stderr, "TableError %d: %s\n", e.Code(), e.what());
        return 1;
    }
    long oursPeak = PeakKb();
    uint64_t dbfBytes = fs::file_size(dir + "/BRUVANO.DBF"), cdxBytes = fs::file_size(dir + "/BRUVANO.CDX");

    bench::SqliteTimes sq;
    if (runSqlite) {
        sq = bench::RunSqlite(dir + "/bruvano.sqlite", movements, producers);
        ph[0].sqlite = sq.append;
        ph[1].sqlite = sq.rebuild;
        ph[2].sqlite = sq.balances;
        ph[3].sqlite = sq.walk;
    }
    uint64_t sqliteBytes = runSqlite ? fs::file_size(dir + "/bruvano.sqlite") : 0;

    std::printf("\n%-38s %10s %10s %8s %12s %12s\n", "carico", "nostro s", "SQLite s", "rapporto", "RSS +KB",
                "picco KB");
    bool timeOk = true;
    for (const Phase& p : ph) {
        double ratio = p.sqlite > 0 ? p.ours / p.sqlite : 0;
        if (runSqlite && ratio > 1.0) timeOk = false;
        std::printf("%-38s %10.3f %10.3f %8.2f %12ld %12ld\n", p.name, p.ours, p.sqlite, ratio,
                    p.rssAfter - p.rssBefore, p.peakAfter);
    }
    std::printf("\nrecord dopo il pack: %u; file: DBF %llu + CDX %llu byte, SQLite %llu byte\n", ours.afterPack,
                static_cast<unsigned long long>(dbfBytes), static_cast<unsigned long long>(cdxBytes),
                static_cast<unsigned long long>(sqliteBytes));
    std::printf("memoria (nostro lato): RSS all'avvio %ld KB, picco %ld KB (crescita %ld KB)\n", rssStart, oursPeak,
                oursPeak - rssStart);

    bool sumsOk = true;
    if (runSqlite) {
        sumsOk = ours.balanceChecksum == sq.balance_checksum && ours.walkChecksum == sq.walk_checksum;
        std::printf("controlli: saldi %lld / %lld, scorrimento %lld / %lld: %s\n",
                    static_cast<long long>(ours.balanceChecksum), static_cast<long long>(sq.balance_checksum),
                    static_cast<long long>(ours.walkChecksum), static_cast<long long>(sq.walk_checksum),
                    sumsOk ? "uguali" : "DIVERSI");
    } else {
        std::printf("controlli: saldi %lld, scorrimento %lld\n", static_cast<long long>(ours.balanceChecksum),
                    static_cast<long long>(ours.walkChecksum));
    }
    // Memory outside the rebuild must not follow the table's size: the caches are bounded.
    long growth = 0;
    for (int i : {0, 2, 3}) growth = std::max(growth, ph[i].rssAfter - ph[i].rssBefore);
    std::printf("obiettivo: ogni rapporto <= 1.00 %s; memoria fuori dalla ricostruzione indipendente dalla "
                "dimensione (crescita massima %ld KB per fase)\n",
                !runSqlite ? "(SQLite non eseguito)" : timeOk ? "RAGGIUNTO" : "NON RAGGIUNTO", growth);

    if (!keep) fs::remove_all(dir);
    return sumsOk ? 0 : 1;
}
