// The table engine against SQLite on the movements table: the same rows, the same work, one
// process, at each table size. Every workload runs in several rounds, the two sides taking
// turns to go first; goals are decided on the medians. SQLite has the engine's guarantees
// (no sync, no journal file); WAL mode is printed beside it for reference.
//
//   bench_table [--sizes 200000,1000000] [--rounds N] [--producers N] [--no-sqlite] [--keep]
//               [--dir PATH]
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine_side.h"
#include "sqlite_side.h"
#include "stats.h"
#include "table/table.h"

namespace fs = std::filesystem;
using bruvano::Handle;
using bruvano::Tables;
using bench::Samples;
using bench::StatusKb;

namespace {

// Memory of this process (Linux).
long RssKb() { return StatusKb("VmRSS:"); }

// Defaults used when no flag overrides them. Sizes are counts of movements, and each size gets its
// own subfolder. main accepts producers only from 1 to 99999 and rounds only from 1. An empty dir
// makes main create a temporary folder and remove it at the end unless --keep is given.
struct Options {
    std::vector<uint64_t> sizes = {200000, 1000000};
    int rounds = 5;
    int producers = 2000;
    bool sqlite = true, keep = false;
    std::string dir;
};

// One size's figures.
struct Result {
    // n is the size being measured; perRound is how many rows each append round adds on every
    // side.
    uint64_t n = 0, perRound = 0;
    // The Sq samples are SQLite with journal_mode MEMORY, which is the side the goals compare
    // against; appendWal is the same work in WAL mode, printed for reference only.
    Samples append, appendSq, appendWal;         // seconds per movement
    Samples balances, balancesSq, walk, walkSq;  // seconds
    Samples pack, packSq;
    Samples readOnce;                            // the files read once
    // Indexed by the tag number itself, so element 0 is never filled.
    Samples tagWalk[10];                         // tags 1..9
    // Each of these holds the largest value seen over all rounds, not the last one; packPeakKb is
    // the pack child's own high-water mark.
    long appendGrowthKb = 0, walkGrowthKb = 0, packPeakKb = 0;
    bool sumsOk = true;
    std::string sums;
    // Record count reported by the last pack round, since every round overwrites it.
    uint32_t afterPack = 0;
    uint64_t dbfBytes = 0, cdxBytes = 0, sqliteBytes = 0;
};

// The format attribute lets the compiler check Say's arguments as printf's. Progress goes to
// stderr so that stdout carries only the final table.
void Say(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void Say(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    std::vfprintf(stderr, fmt, ap);
    va_end(ap);
}

// The files of the engine's table copied, for the pack's rounds.
void CopyFiles(const std::string& from, const std::string& to) {
    // Overwriting restores the same starting files on every round; the FPT file is copied only if
    // it exists.
    fs::create_directories(to);
    for (const char* f : {"BRUVANO.DBF", "BRUVANO.CDX", "BRUVANO.FPT"})
        if (fs::exists(from + "/" + f)) fs::copy_file(from + "/" + f, to + "/" + f, fs::copy_options::overwrite_existing);
}

// Exits the whole bench when the open is refused, so callers never get a null handle.
Handle* OpenShared(const std::string& dir) {
    Handle* h = Tables::Open(bench::TablePath(dir), "BRU_1", false);
    if (!h) {
        std::fprintf(stderr, "apertura condivisa rifiutata\n");
        std::exit(1);
    }
    return h;
}

// The pack in a process of its own, so that its peak memory is the pack's and not what this
// process kept from earlier work: *seconds and *peakKb from the child.
uint32_t PackInChild(const char* self, const std::string& dir, double* seconds, long* peakKb) {
    // The child's stdout goes through this pipe; the child writes a single line: seconds, records
    // kept and peak KB.
    int out[2];
    if (pipe(out) != 0) std::exit(1);
    pid_t pid = fork();
    // The child re-runs this same program in --pack-only mode. _exit(127) on a failed exec shows
    // up as a nonzero status below.
    if (pid == 0) {
        dup2(out[1], 1);
        close(out[0]);
        close(out[1]);
        execl(self, self, "--pack-only", dir.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    // The parent must close its write end, or read would never see end of file.
    close(out[1]);
    std::string text;
    char buf[256];
    ssize_t got;
    while ((got = read(out[0], buf, sizeof buf)) > 0) text.append(buf, static_cast<size_t>(got));
    close(out[0]);
    int st = 0;
    // The wait comes after the pipe is drained, so a child writing more than the pipe holds cannot
    // block forever.
    waitpid(pid, &st, 0);
    unsigned kept = 0;
    // Any bad exit or missing field ends the bench; the child's own error line (e.g. "TableError
    // ...") is what gets printed.
    if (!WIFEXITED(st) || WEXITSTATUS(st) != 0 || std::sscanf(text.c_str(), "%lf %u %ld", seconds, &kept, peakKb) != 3) {
        std::fprintf(stderr, "pack non riuscito: %s\n", text.c_str());
        std::exit(1);
    }
    return kept;
}

Result RunSize(const Options& o, uint64_t n, const char* self) {
    Result r;
    r.n = n;
    // One fortieth of the size, at least 1000: 200000 gives 5000, 1000000 gives 25000, and 20000
    // gives 1000 instead of 500.
    r.perRound = std::max<uint64_t>(1000, n / 40);
    const std::string dir = o.dir + "/" + std::to_string(n);
    const std::string saved = dir + "/copia";
    fs::create_directories(dir);
    Say("== %llu movimenti\n", static_cast<unsigned long long>(n));

    double t0 = bench::Now();
    bench::BuildTable(dir, n, o.producers);
    Say("  tabella costruita in %.1f s\n", bench::Now() - t0);
    std::unique_ptr<bench::SqliteSide> sq;
    if (o.sqlite) {
        t0 = bench::Now();
        sq = std::make_unique<bench::SqliteSide>(dir + "/bruvano.sqlite");
        sq->Build(n, o.producers);
        Say("  SQLite costruito in %.1f s\n", bench::Now() - t0);
    }

    // Saving movements: each round appends the same rows on every side; the rows WAL mode
    // appended go again (not timed) so that both sides keep the same rows.
    uint64_t next = n;
    // next starts at n and grows by perRound after each round, so each round is passed a new
    // starting point following the rows already there.
    for (int round = 0; round < o.rounds; ++round) {
        auto ours = [&] {
            Handle* h = OpenShared(dir);
            long before = RssKb();
            double t = bench::Now();
            bench::AppendMovements(h, next, r.perRound, o.producers);
            r.append.Add((bench::Now() - t) / r.perRound);
            r.appendGrowthKb = std::max(r.appendGrowthKb, RssKb() - before);
            h->Close();
        };
        auto theirs = [&] {
            if (!sq) return;
            // MEMORY is timed first, then WAL appends the same rows. Truncate to next + perRound
            // drops the WAL copies, and the journal returns to MEMORY so every side again holds
            // the same rows.
            sq->Journal("MEMORY");
            double t = bench::Now();
            sq->Append(next, r.perRound, o.producers);
            r.appendSq.Add((bench::Now() - t) / r.perRound);
            sq->Journal("WAL");
            t = bench::Now();
            sq->Append(next, r.perRound, o.producers);
            r.appendWal.Add((bench::Now() - t) / r.perRound);
            sq->Truncate(next + r.perRound);
            sq->Journal("MEMORY");
        };
        // Even rounds run the engine first and odd rounds SQLite first, so neither side always
        // gets the warmer cache.
        if (round % 2 == 0) ours(), theirs();
        else theirs(), ours();
        next += r.perRound;
        // v.back() is the sample added in this round, shown in microseconds per movement.
        Say("  append, giro %d: %.1f us", round + 1, r.append.v.back() * 1e6);
        if (sq) Say(" / SQLite %.1f us (WAL %.1f us)", r.appendSq.v.back() * 1e6, r.appendWal.v.back() * 1e6);
        Say("\n");
    }

    // Reading: each round opens the table anew (as a report opens its own handle), so the
    // engine's caches start cold; the files are in the system's cache.
    int64_t balanceSum = 0, balanceSumSq = 0, walkSum = 0, walkSumSq = 0;
    // Only the last round's sums are compared at the end, since each round overwrites them.
    for (int round = 0; round < o.rounds; ++round) {
        auto ours = [&] {
            Handle* h = OpenShared(dir);
            double t = bench::Now();
            balanceSum = bench::Balances(h, o.producers);
            r.balances.Add(bench::Now() - t);
            h->Close();
            // The walk reopens the table so that its caches also start cold, not warmed by the
            // balances pass.
            h = OpenShared(dir);
            long before = RssKb();
            t = bench::Now();
            walkSum = bench::OrderedWalk(h, 2);
            r.walk.Add(bench::Now() - t);
            r.walkGrowthKb = std::max(r.walkGrowthKb, RssKb() - before);
            h->Close();
        };
        auto theirs = [&] {
            if (!sq) return;
            double t = bench::Now();
            balanceSumSq = sq->Balances(o.producers);
            r.balancesSq.Add(bench::Now() - t);
            t = bench::Now();
            walkSumSq = sq->Walk();
            r.walkSq.Add(bench::Now() - t);
        };
        if (round % 2 == 0) ours(), theirs();
        else theirs(), ours();
        Say("  letture, giro %d: saldi %.3f s, scorrimento %.3f s", round + 1, r.balances.v.back(), r.walk.v.back());
        if (sq) Say(" / SQLite %.3f s, %.3f s", r.balancesSq.v.back(), r.walkSq.v.back());
        Say("\n");
    }
    if (sq) {
        // Both the balance sums and the tag-2 walk sums must match for the size to count as
        // checked.
        r.sumsOk = balanceSum == balanceSumSq && walkSum == walkSumSq;
        r.sums = "saldi " + std::to_string(balanceSum) + " / " + std::to_string(balanceSumSq) + ", scorrimento " +
                 std::to_string(walkSum) + " / " + std::to_string(walkSumSq);
    } else {
        r.sums = "saldi " + std::to_string(balanceSum) + ", scorrimento " + std::to_string(walkSum);
    }

    // A walk in every tag against reading the two files once, taking turns.
    for (int round = 0; round < o.rounds; ++round) {
        // readOnce gains one sample for each tag, so it ends with rounds × 9 samples, while each
        // tagWalk entry gets rounds samples.
        for (int tag = 1; tag <= 9; ++tag) {
            auto once = [&] {
                double t = bench::Now();
                bench::ReadFilesOnce({dir + "/BRUVANO.DBF", dir + "/BRUVANO.CDX"});
                r.readOnce.Add(bench::Now() - t);
            };
            auto walk = [&] {
                Handle* h = OpenShared(dir);
                double t = bench::Now();
                bench::OrderedWalk(h, tag);
                r.tagWalk[tag].Add(bench::Now() - t);
                h->Close();
            };
            // Adding tag to round alternates the order between tags as well as between rounds.
            if ((round + tag) % 2 == 0) once(), walk();
            else walk(), once();
        }
        Say("  scorrimenti nei 9 tag, giro %d fatto\n", round + 1);
    }

    // The archive check's rebuild after a tenth of the movements were deleted (not timed):
    // every round starts from a copy of the same files.
    {
        // Every tenth record is deleted: 10, 20, …. For n = 200000 with 5 rounds of 5000 appends
        // there are 225000 records, so 22500 are deleted.
        Handle* h = Tables::Open(bench::TablePath(dir), "BRU_D", true);
        const uint32_t count = h->RecCount();
        for (uint32_t rec = 10; rec <= count; rec += 10) {
            h->Goto(rec);
            h->Delete();
        }
        h->Close();
        // Copied after Close, so the saved files include every deletion.
        CopyFiles(dir, saved);
        if (sq) {
            sq->DeleteTenth();
            // SQLite is closed before its file is copied and reopened after, the same way each
            // pack round handles it below.
            sq->Close();
            fs::copy_file(sq->Path(), saved + "/bruvano.sqlite", fs::copy_options::overwrite_existing);
            sq->Open();
        }
    }
    for (int round = 0; round < o.rounds; ++round) {
        auto ours = [&] {
            // Each round restores the saved files, so every pack starts from the same deleted
            // rows.
            CopyFiles(saved, dir);
            double seconds = 0;
            long peak = 0;
            r.afterPack = PackInChild(self, dir, &seconds, &peak);
            r.pack.Add(seconds);
            r.packPeakKb = std::max(r.packPeakKb, peak);
        };
        auto theirs = [&] {
            if (!sq) return;
            sq->Close();
            fs::copy_file(saved + "/bruvano.sqlite", sq->Path(), fs::copy_options::overwrite_existing);
            sq->Open();
            double t = bench::Now();
            sq->Rebuild();
            r.packSq.Add(bench::Now() - t);
        };
        if (round % 2 == 0) ours(), theirs();
        else theirs(), ours();
        Say("  pack, giro %d: %.3f s", round + 1, r.pack.v.back());
        if (sq) Say(" / SQLite %.3f s", r.packSq.v.back());
        Say("\n");
    }
    // These are the file sizes after the last pack round.
    r.dbfBytes = fs::file_size(dir + "/BRUVANO.DBF");
    r.cdxBytes = fs::file_size(dir + "/BRUVANO.CDX");
    if (sq) r.sqliteBytes = fs::file_size(sq->Path());
    // Closing SQLite here comes before remove_all deletes its file.
    sq.reset();
    if (!o.keep) fs::remove_all(dir);
    return r;
}

const char* Verdict(bool ok) { return ok ? "RAGGIUNTO" : "NON RAGGIUNTO"; }

// Prints min/median/max for both sides and, when SQLite was run, their ratio. For example, ours 8
// us against 12 us gives 0.67, which is ok.
void Row(const char* name, const Samples& ours, const Samples& theirs, double scale, const char* unit) {
    std::printf("  %-34s %-26s %-26s", (std::string(name) + ", " + unit).c_str(), ours.Text(scale).c_str(),
                theirs.Empty() ? "-" : theirs.Text(scale).c_str());
    if (!theirs.Empty()) {
        const double ratio = bench::Ratio(ours, theirs);
        std::printf(" %6.2f %s", ratio, ratio <= 0.8 ? "ok" : "oltre 0.80");
    }
    std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
    // Child mode used by PackInChild: argv[2] is the folder. Any output other than the three
    // numbers makes the parent stop.
    if (argc == 3 && std::string(argv[1]) == "--pack-only") {
        try {
            double seconds = 0;
            uint32_t kept = bench::PackAndIndex(argv[2], &seconds);
            // The peak of this process image (a count taken by the parent would include
            // the copy of itself it was forked from).
            std::printf("%.6f %u %ld\n", seconds, kept, StatusKb("VmHWM:"));
            return 0;
        } catch (const bruvano::TableError& e) {
            std::printf("TableError %d: %s\n", e.Code(), e.what());
            return 1;
        }
    }
    Options o;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Consumes the next argument if there is one, otherwise yields "". A missing value then
        // fails validation: rounds or producers become 0, and --sizes leaves the list empty.
        auto value = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };
        if (a == "--sizes") {
            o.sizes.clear();
            std::string s = value();
            // Splits "200000,1000000": p=0 finds q=6 and reads 200000; p=7 finds no comma, reads
            // the rest (1000000) and sets p to the end.
            for (size_t p = 0; p < s.size();) {
                size_t q = s.find(',', p);
                o.sizes.push_back(std::strtoull(s.substr(p, q - p).c_str(), nullptr, 10));
                p = q == std::string::npos ? s.size() : q + 1;
            }
        } else if (a == "--rounds") o.rounds = std::atoi(value().c_str());
        else if (a == "--producers") o.producers = std::atoi(value().c_str());
        else if (a == "--no-sqlite") o.sqlite = false;
        else if (a == "--keep") o.keep = true;
        else if (a == "--dir") o.dir = value();
        else {
            std::fprintf(stderr,
                         "uso: %s [--sizes N,N] [--rounds N] [--producers N] [--no-sqlite] [--keep] [--dir CARTELLA]\n",
                         argv[0]);
            return 2;
        }
    }
    if (o.producers < 1 || o.producers > 99999 || o.rounds < 1 || o.sizes.empty()) {
        std::fprintf(stderr, "argomenti non validi\n");
        return 2;
    }
    // mkdtemp replaces the XXXXXX in place, which is why the string's own buffer is passed.
    bool ownDir = o.dir.empty();
    if (ownDir) {
        std::string tmpl = (fs::temp_directory_path() / "bruvano_bench_XXXXXX").string();
        if (!mkdtemp(tmpl.data())) {
            std::perror("mkdtemp");
            return 1;
        }
        o.dir = tmpl;
    }
    fs::create_directories(o.dir);

    std::vector<Result> results;
    try {
        // argv[0] is passed so that PackInChild can execute this same program again.
        for (uint64_t n : o.sizes) results.push_back(RunSize(o, n, argv[0]));
    } catch (const bruvano::TableError& e) {
        std::fprintf(stderr, "TableError %d: %s\n", e.Code(), e.what());
        return 1;
    }
    if (ownDir && !o.keep) fs::remove_all(o.dir);

    std::printf("\nMotore delle tabelle contro SQLite (synchronous=OFF, journal_mode=MEMORY), %d produttori, "
                "%d giri alternati: min / mediana / max, rapporto delle mediane\n",
                o.producers, o.rounds);
    // The operation, walk and sum checks are combined over all sizes; one failing size fails the
    // goal.
    bool opsOk = true, walkOk = true, sumsOk = true;
    std::string over;  // the operations past the goal
    for (const Result& r : results) {
        std::printf("\n%llu movimenti (+%llu a giro negli append)\n", static_cast<unsigned long long>(r.n),
                    static_cast<unsigned long long>(r.perRound));
        std::printf("  %-34s %-26s %-26s %6s\n", "carico", "nostro", "SQLite", "rapp.");
        Row("append (salvataggio movimento)", r.append, r.appendSq, 1e6, "us");
        if (!r.appendWal.Empty())
            std::printf("  %-34s %-26s %-26s %6.2f\n", "  (SQLite in modalità WAL)", "", r.appendWal.Text(1e6).c_str(),
                        bench::Ratio(r.append, r.appendWal));
        Row("saldo per produttore (tag 6)", r.balances, r.balancesSq, 1, "s");
        Row("scorrimento in ordine tag 2", r.walk, r.walkSq, 1, "s");
        Row("pack + 9 tag / VACUUM + REINDEX", r.pack, r.packSq, 1, "s");
        const struct {
            const char* name;
            const Samples *ours, *theirs;
        } ops[] = {{"append", &r.append, &r.appendSq},
                   {"saldi", &r.balances, &r.balancesSq},
                   {"scorrimento", &r.walk, &r.walkSq},
                   {"pack", &r.pack, &r.packSq}};
        for (const auto& op : ops) {
            const double ratio = bench::Ratio(*op.ours, *op.theirs);
            // An operation is listed only when SQLite ran and the ratio is above 0.80, e.g.
            // "append a 200000: 0.93".
            if (op.theirs->Empty() || ratio <= 0.8) continue;
            opsOk = false;
            char b[96];
            std::snprintf(b, sizeof b, "%s%s a %llu: %.2f", over.empty() ? "" : ", ", op.name,
                          static_cast<unsigned long long>(r.n), ratio);
            over += b;
        }
        std::printf("  lettura di DBF e CDX una volta (%.1f MB): %s s\n", (r.dbfBytes + r.cdxBytes) / 1e6,
                    r.readOnce.Text().c_str());
        // This is the tag whose walk is slowest relative to reading the two files once; above 5
        // the walk goal fails.
        double worst = 0;
        int worstTag = 0;
        for (int tag = 1; tag <= 9; ++tag) {
            double ratio = bench::Ratio(r.tagWalk[tag], r.readOnce);
            std::printf("  scorrimento tag %d: %s s = %5.1f volte la lettura\n", tag, r.tagWalk[tag].Text().c_str(),
                        ratio);
            if (ratio > worst) worst = ratio, worstTag = tag;
        }
        if (worst > 5) walkOk = false;
        std::printf("  scorrimento più lento: tag %d, %.1f volte la lettura dei file\n", worstTag, worst);
        std::printf("  memoria: append +%ld KB, scorrimento +%ld KB; pack (processo a sé): picco %.1f MB\n",
                    r.appendGrowthKb, r.walkGrowthKb, r.packPeakKb / 1024.0);
        std::printf("  record dopo il pack %u; file: DBF %llu + CDX %llu byte, SQLite %llu byte\n", r.afterPack,
                    static_cast<unsigned long long>(r.dbfBytes), static_cast<unsigned long long>(r.cdxBytes),
                    static_cast<unsigned long long>(r.sqliteBytes));
        std::printf("  controlli: %s: %s\n", r.sums.c_str(), o.sqlite ? (r.sumsOk ? "uguali" : "DIVERSI") : "-");
        sumsOk = sumsOk && r.sumsOk;
    }

    std::printf("\nObiettivi\n");
    if (o.sqlite)
        std::printf("  ogni operazione <= 0.80 x SQLite (mediane), a ogni dimensione: %s%s%s%s\n", Verdict(opsOk),
                    over.empty() ? "" : " (", over.c_str(), over.empty() ? "" : ")");
    // These are the first and last entries in --sizes order, whatever their values.
    const Result& small = results.front();
    const Result& big = results.back();
    if (results.size() > 1) {
        // Append cost at the last size against the first; 1.20 or less counts as flat.
        double grow = bench::Ratio(big.append, small.append);
        std::printf("  costo per append piatto: a %llu %.2f volte quello a %llu (<= 1.20): %s\n",
                    static_cast<unsigned long long>(big.n), grow, static_cast<unsigned long long>(small.n),
                    Verdict(grow <= 1.2));
    }
    std::printf("  scorrimento in ogni tag <= 5 volte la lettura dei file, a ogni dimensione: %s\n", Verdict(walkOk));
    // The 100 MB limit is checked only for the last size's pack, in KB (100 × 1024).
    std::printf("  picco di memoria del pack con 9 tag a %llu: %.1f MB (<= 100 MB): %s\n",
                static_cast<unsigned long long>(big.n), big.packPeakKb / 1024.0, Verdict(big.packPeakKb <= 100 * 1024));
    // The exit status reflects only whether the check sums matched, not whether the goals were
    // reached.
    return sumsOk ? 0 : 1;
}
