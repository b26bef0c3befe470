// Native against Wine: the same walks (bench_walk) on the same table, run as a native program
// and as the Windows program under Wine, taking turns; then under Wine the start of the
// program against a bare window program (bench_start), and F4 on a smaller and on the full
// season, to its first page and to its last against F4 as it was (every page made before the
// preview). Wine is run as $BRUVANO_WINE (default "wine"), with the prefix and display the
// caller set up.
//
//   bench_wine NATIVE_BENCH_WALK WINDOWS_BENCH_WALK_EXE [--movements N] [--small N]
//              [--rounds N] [--f4-rounds N] [--start-rounds N] [--keep]
//              [--avvio BENCH_START_EXE --programma BRUVANO_EXE --nudo BENCH_BARE_EXE]
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "engine_side.h"
#include "stats.h"

namespace fs = std::filesystem;
using bench::Samples;

namespace {

// What one command left: per-name seconds and checksums parsed from its output lines, the whole
// text for error messages, and whether the shell returned zero.
struct Run {
    std::map<std::string, double> seconds;
    std::map<std::string, long long> sums;
    std::string text;
    bool ok = false;
};

// Runs a command with its output in a file: Wine's own daemons inherit the output and outlive
// the program, so a pipe would not end with it.
Run Execute(const std::string& cmd, const std::string& out) {
    // Stdout and stderr go to the file and stdin comes from /dev/null. ok is true only for a zero
    // status from std::system, so a failing or killed program reads as !ok. The file is
    // overwritten on each call, which lets callers reuse one path.
    Run r;
    r.ok = std::system((cmd + " >'" + out + "' 2>&1 </dev/null").c_str()) == 0;
    FILE* f = std::fopen(out.c_str(), "r");
    if (!f) return r;
    char line[512];
    // A line longer than 511 characters is read in pieces, and only a piece that parses as three
    // fields is recorded.
    while (std::fgets(line, sizeof line, f)) {
        r.text += line;
        char name[64];
        double s = 0;
        long long sum = 0;
        // Only name, number and integer lines count, and a later line with the same name
        // overwrites an earlier one. E.g. "ordinato 0.412 123456" gives seconds["ordinato"] =
        // 0.412 and sums["ordinato"] = 123456.
        if (std::sscanf(line, "%63s %lf %lld", name, &s, &sum) == 3) {
            r.seconds[name] = s;
            r.sums[name] = sum;
        }
    }
    std::fclose(f);
    return r;
}

// Maps an absolute Unix path onto Wine's Z: drive; e.g. /tmp/bruvano_wine_ab12 becomes
// Z:\tmp\bruvano_wine_ab12. main passes only absolute paths.
std::string WindowsPath(const std::string& unixPath) {
    std::string w = "Z:" + unixPath;
    for (char& c : w)
        if (c == '/') c = '\\';
    return w;
}

// Lines "<name> <seconds> ..." of a run, by name.
std::map<std::string, Samples> ByName(const std::string& text, std::map<std::string, int>* pages = nullptr) {
    std::map<std::string, Samples> out;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        char name[64];
        double s = 0;
        int n = 0;
        // Unlike Execute, two fields are enough here. Every matching line adds a sample, so one
        // name repeated over several rounds builds one Samples. The optional third integer is
        // stored as a page count, and the last one seen wins.
        const int got = std::sscanf(text.substr(at, end - at).c_str(), "%63s %lf %d", name, &s, &n);
        if (got >= 2) {
            out[name].Add(s);
            if (pages && got == 3) (*pages)[name] = n;
        }
        // With no final newline, end equals the size, so at moves past it and the loop ends.
        at = end + 1;
    }
    return out;
}

// One season's F4 results: its movement count, samples and page counts by name, and the raw output
// to print when a figure is missing.
struct F4Figures {
    uint64_t movements = 0;
    std::map<std::string, Samples> t;
    std::map<std::string, int> pages;
    std::string text;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr,
                     "uso: %s BENCH_WALK BENCH_WALK.EXE [--movements N] [--small N] [--rounds N] [--f4-rounds N] "
                     "[--start-rounds N] [--keep] [--avvio EXE --programma EXE --nudo EXE]\n",
                     argv[0]);
        return 2;
    }
    // Absolute paths are needed because the commands run through the shell and their Windows forms
    // are built by prefixing Z:.
    const std::string native = fs::absolute(argv[1]).string(), exe = fs::absolute(argv[2]).string();
    uint64_t movements = 200000, small = 50000;
    int rounds = 5, f4Rounds = 7, startRounds = 5;
    bool keep = false;
    std::string starter, program, bare;
    // Unknown options, and options missing their value, are ignored. Non-numeric counts parse as
    // 0, and a round count of 0 skips that phase.
    for (int i = 3; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--movements" && i + 1 < argc) movements = std::strtoull(argv[++i], nullptr, 10);
        else if (a == "--small" && i + 1 < argc) small = std::strtoull(argv[++i], nullptr, 10);
        else if (a == "--rounds" && i + 1 < argc) rounds = std::atoi(argv[++i]);
        else if (a == "--f4-rounds" && i + 1 < argc) f4Rounds = std::atoi(argv[++i]);
        else if (a == "--start-rounds" && i + 1 < argc) startRounds = std::atoi(argv[++i]);
        else if (a == "--avvio" && i + 1 < argc) starter = fs::absolute(argv[++i]).string();
        else if (a == "--programma" && i + 1 < argc) program = fs::absolute(argv[++i]).string();
        else if (a == "--nudo" && i + 1 < argc) bare = fs::absolute(argv[++i]).string();
        else if (a == "--keep") keep = true;
    }
    // An unset or empty BRUVANO_WINE falls back to plain "wine".
    const char* wineEnv = std::getenv("BRUVANO_WINE");
    const std::string wine = wineEnv && *wineEnv ? wineEnv : "wine";

    // mkdtemp replaces XXXXXX in place, hence dir.data(). The table gets n movements over 2000
    // producers, and an empty result tells the caller to stop.
    auto makeTable = [](uint64_t n) -> std::string {
        std::string dir = (fs::temp_directory_path() / "bruvano_wine_XXXXXX").string();
        if (!mkdtemp(dir.data())) {
            std::perror("mkdtemp");
            return "";
        }
        std::fprintf(stderr, "tabella di %llu movimenti in %s ...\n", static_cast<unsigned long long>(n), dir.c_str());
        try {
            bench::BuildTable(dir, n, 2000);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s\n", e.what());
            return "";
        }
        return dir;
    };
    const std::string dir = makeTable(movements);
    if (dir.empty()) return 1;

    // The output file sits beside the folder, not inside it, so it is removed separately and is
    // removed even with --keep.
    const std::string out = dir + ".out";
    // Both builds of the walk program get the same folder and the same argument, so their
    // checksums must agree.
    const std::string nativeCmd = "'" + native + "' '" + dir + "' 1";
    const std::string wineCmd = wine + " '" + exe + "' '" + WindowsPath(dir) + "' 1";
    Samples nat[2], win[2];
    const char* names[2] = {"ordinato", "situazione"};
    bool sumsOk = true;
    // Even rounds run native first and odd rounds run Wine first, so warm caches and drift do not
    // favour one side.
    for (int r = 0; r < rounds; ++r) {
        Run a, b;
        if (r % 2 == 0) a = Execute(nativeCmd, out), b = Execute(wineCmd, out);
        else b = Execute(wineCmd, out), a = Execute(nativeCmd, out);
        // Every run must report both walks. A missing name would otherwise read as 0 through
        // operator[].
        if (!a.ok || !b.ok || a.seconds.size() < 2 || b.seconds.size() < 2) {
            std::fprintf(stderr, "esecuzione non riuscita:\n%s\n%s\n", a.text.c_str(), b.text.c_str());
            return 1;
        }
        for (int k = 0; k < 2; ++k) {
            nat[k].Add(a.seconds[names[k]]);
            win[k].Add(b.seconds[names[k]]);
            // Any checksum difference in any round makes the exit status 1, whatever the timings.
            if (a.sums[names[k]] != b.sums[names[k]]) sumsOk = false;
        }
        std::fprintf(stderr, "  giro %d: nativo %.3f / %.3f s, Wine %.3f / %.3f s\n", r + 1, a.seconds["ordinato"],
                     a.seconds["situazione"], b.seconds["ordinato"], b.seconds["situazione"]);
    }

    // The start, on the full season's folder with its settings written.
    std::map<std::string, Samples> start;
    std::string startText;
    // The start is measured only when all three executables were given and startRounds is
    // positive. Otherwise start stays empty and the report prints the not-measured line.
    if (startRounds > 0 && !starter.empty() && !program.empty() && !bare.empty()) {
        // The "config" run's output and status are ignored; it runs before the timed starts so the
        // folder's settings are already written.
        Execute(wine + " '" + exe + "' '" + WindowsPath(dir) + "' config", out);
        std::fprintf(stderr, "avvio del programma e del programma nudo ...\n");
        // The starter gets the program, the bare program, the folder and the round count. It
        // should print lines named avvio-programma and avvio-nudo.
        Run run = Execute(wine + " '" + starter + "' '" + WindowsPath(program) + "' '" + WindowsPath(bare) + "' '" +
                              WindowsPath(dir) + "' " + std::to_string(startRounds),
                          out);
        start = ByName(run.text);
        startText = run.text;
    }

    // F4 on the smaller season and on the full one.
    std::vector<F4Figures> f4;
    // Sizes are measured smallest first, so with the defaults 50000 runs before 200000.
    if (f4Rounds > 0) {
        std::vector<uint64_t> sizes;
        // The smaller season is added only when it is positive and below the full one; --small
        // 300000 leaves only the full season.
        if (small > 0 && small < movements) sizes.push_back(small);
        sizes.push_back(movements);
        for (uint64_t n : sizes) {
            // The full season reuses the walk's table. A smaller one gets a fresh table, which is
            // removed after use unless --keep is given.
            const std::string d = n == movements ? dir : makeTable(n);
            if (d.empty()) return 1;
            std::fprintf(stderr, "F4 su %llu movimenti ...\n", static_cast<unsigned long long>(n));
            Run run = Execute(wine + " '" + exe + "' '" + WindowsPath(d) + "' f4 " + std::to_string(f4Rounds), out);
            F4Figures f;
            f.movements = n;
            f.t = ByName(run.text, &f.pages);
            f.text = run.text;
            f4.push_back(std::move(f));
            if (d != dir && !keep) fs::remove_all(d);
        }
    }
    fs::remove(out);
    if (!keep) fs::remove_all(dir);

    std::printf("\nNativo contro Wine, %llu movimenti, %d giri alternati (min / mediana / max, secondi)\n",
                static_cast<unsigned long long>(movements), rounds);
    const char* labels[2] = {"scorrimento in ordine tag 2", "scorrimento e filtro della situazione (F4)"};
    bool ok[2];
    for (int k = 0; k < 2; ++k) {
        // The goal is met when bench::Ratio of the Wine samples to the native ones is at most 2.
        double ratio = bench::Ratio(win[k], nat[k]);
        ok[k] = ratio <= 2.0;
        std::printf("  %-44s nativo %-24s Wine %-24s Wine/nativo %5.2f\n", labels[k], nat[k].Text().c_str(),
                    win[k].Text().c_str(), ratio);
    }
    std::printf("  controlli nativo/Wine: %s\n", sumsOk ? "uguali" : "DIVERSI");

    bool startOk = false;
    // operator[] inserts empty Samples when the start phase was skipped, so both references are
    // valid and Empty() selects the not-measured branch.
    const Samples& prog = start["avvio-programma"];
    const Samples& nude = start["avvio-nudo"];
    if (!prog.Empty() && !nude.Empty()) {
        const double ratio = bench::Ratio(prog, nude);
        startOk = ratio <= 2.0;
        std::printf("\nAvvio fino alla finestra principale pronta, %llu movimenti, %zu giri alternati (secondi)\n",
                    static_cast<unsigned long long>(movements), prog.v.size());
        std::printf("  programma %-24s programma nudo %-24s programma/nudo %5.2f\n", prog.Text().c_str(),
                    nude.Text().c_str(), ratio);
    } else {
        std::printf("\nAvvio non misurato: %s\n", startText.c_str());
    }

    // Both F4 goals start true only if some season was measured, and a season missing any of its
    // three figures makes both false.
    bool firstOk = !f4.empty(), wholeOk = !f4.empty();
    for (const F4Figures& f : f4) {
        // Returns a copy, or empty Samples, without inserting, since f is const.
        auto get = [&f](const char* name) {
            auto it = f.t.find(name);
            return it == f.t.end() ? Samples{} : it->second;
        };
        const Samples first = get("f4-prima-pagina"), whole = get("f4-intera"), before = get("f4-come-prima");
        const Samples bare = get("f4-senza-pagine");
        if (first.Empty() || whole.Empty() || before.Empty()) {
            std::printf("\nF4 su %llu movimenti non misurato: %s\n", static_cast<unsigned long long>(f.movements),
                        f.text.c_str());
            firstOk = wholeOk = false;
            continue;
        }
        // This is the page count of the full report, and 0 when its line had no third field.
        const int pages = f.pages.count("f4-intera") ? f.pages.at("f4-intera") : 0;
        std::printf("\nF4 sotto Wine, %llu movimenti (%d pagine), %zu giri (secondi)\n",
                    static_cast<unsigned long long>(f.movements), pages, first.v.size());
        std::printf("  fino alla prima pagina a video          %-24s prima pagina/come prima %5.3f\n",
                    first.Text().c_str(), bench::Ratio(first, before));
        std::printf("  report intero (tutte le pagine fatte)   %-24s intero/come prima       %5.3f\n",
                    whole.Text().c_str(), bench::Ratio(whole, before));
        std::printf("  come prima: ogni pagina prima dell'anteprima %-24s\n", before.Text().c_str());
        if (!bare.Empty()) std::printf("  lo stesso report senza immagini delle pagine %-24s\n", bare.Text().c_str());
        // The first-page goal needs a median of at most one second on every measured season.
        firstOk = firstOk && first.Median() <= 1.0;
        // The rounds' medians differ by a few per cent from noise alone.
        wholeOk = wholeOk && bench::Ratio(whole, before) <= 1.05;
    }

    std::printf("\nObiettivi\n");
    std::printf("  scorrimento in ordine sotto Wine <= 2 volte il nativo: %s\n", ok[0] ? "RAGGIUNTO" : "NON RAGGIUNTO");
    std::printf("  scorrimento e filtro della situazione sotto Wine <= 2 volte il nativo: %s\n",
                ok[1] ? "RAGGIUNTO" : "NON RAGGIUNTO");
    std::printf("  avvio fino alla finestra principale <= 2 volte il programma nudo: %s\n",
                startOk ? "RAGGIUNTO" : "NON RAGGIUNTO");
    std::printf("  F4 fino alla prima pagina <= 1 s su ogni stagione misurata: %s\n",
                firstOk ? "RAGGIUNTO" : "NON RAGGIUNTO");
    std::printf("  F4, report intero non piu' lento di come era (<= 1,05 volte): %s\n",
                wholeOk ? "RAGGIUNTO" : "NON RAGGIUNTO");
    // Only the checksums decide the exit status; missed timing goals print NON RAGGIUNTO but still
    // exit with 0.
    return sumsOk ? 0 : 1;
}
