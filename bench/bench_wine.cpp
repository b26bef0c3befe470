// Native against Wine: the same walks (bench_walk) on the same table, run as a native program
// and as the Windows program under Wine, taking turns; then F4 under Wine. Wine is run as
// $BRUVANO_WINE (default "wine"), with the prefix and display the caller set up.
//
//   bench_wine NATIVE_BENCH_WALK WINDOWS_BENCH_WALK_EXE [--movements N] [--rounds N]
//              [--f4-rounds N] [--keep]
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "engine_side.h"
#include "stats.h"

namespace fs = std::filesystem;
using bench::Samples;

namespace {

struct Run {
    std::map<std::string, double> seconds;
    std::map<std::string, long long> sums;
    std::string text;
    bool ok = false;
};

// Runs a command with its output in a file: Wine's own daemons inherit the output and outlive
// the program, so a pipe would not end with it.
Run Execute(const std::string& cmd, const std::string& out) {
    Run r;
    r.ok = std::system((cmd + " >'" + out + "' 2>&1 </dev/null").c_str()) == 0;
    FILE* f = std::fopen(out.c_str(), "r");
    if (!f) return r;
    char line[512];
    while (std::fgets(line, sizeof line, f)) {
        r.text += line;
        char name[64];
        double s = 0;
        long long sum = 0;
        if (std::sscanf(line, "%63s %lf %lld", name, &s, &sum) == 3) {
            r.seconds[name] = s;
            r.sums[name] = sum;
        }
    }
    std::fclose(f);
    return r;
}

std::string WindowsPath(const std::string& unixPath) {
    std::string w = "Z:" + unixPath;
    for (char& c : w)
        if (c == '/') c = '\\';
    return w;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "uso: %s BENCH_WALK BENCH_WALK.EXE [--movements N] [--rounds N] [--f4-rounds N] [--keep]\n",
                     argv[0]);
        return 2;
    }
    const std::string native = fs::absolute(argv[1]).string(), exe = fs::absolute(argv[2]).string();
    uint64_t movements = 200000;
    int rounds = 5, f4Rounds = 3;
    bool keep = false;
    for (int i = 3; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--movements" && i + 1 < argc) movements = std::strtoull(argv[++i], nullptr, 10);
        else if (a == "--rounds" && i + 1 < argc) rounds = std::atoi(argv[++i]);
        else if (a == "--f4-rounds" && i + 1 < argc) f4Rounds = std::atoi(argv[++i]);
        else if (a == "--keep") keep = true;
    }
    const char* wineEnv = std::getenv("BRUVANO_WINE");
    const std::string wine = wineEnv && *wineEnv ? wineEnv : "wine";

    std::string dir = (fs::temp_directory_path() / "bruvano_wine_XXXXXX").string();
    if (!mkdtemp(dir.data())) {
        std::perror("mkdtemp");
        return 1;
    }
    std::fprintf(stderr, "tabella di %llu movimenti in %s ...\n", static_cast<unsigned long long>(movements), dir.c_str());
    try {
        bench::BuildTable(dir, movements, 2000);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }

    const std::string out = dir + ".out";
    const std::string nativeCmd = "'" + native + "' '" + dir + "' 1";
    const std::string wineCmd = wine + " '" + exe + "' '" + WindowsPath(dir) + "' 1";
    Samples nat[2], win[2];
    const char* names[2] = {"ordinato", "situazione"};
    bool sumsOk = true;
    for (int r = 0; r < rounds; ++r) {
        Run a, b;
        if (r % 2 == 0) a = Execute(nativeCmd, out), b = Execute(wineCmd, out);
        else b = Execute(wineCmd, out), a = Execute(nativeCmd, out);
        if (!a.ok || !b.ok || a.seconds.size() < 2 || b.seconds.size() < 2) {
            std::fprintf(stderr, "esecuzione non riuscita:\n%s\n%s\n", a.text.c_str(), b.text.c_str());
            return 1;
        }
        for (int k = 0; k < 2; ++k) {
            nat[k].Add(a.seconds[names[k]]);
            win[k].Add(b.seconds[names[k]]);
            if (a.sums[names[k]] != b.sums[names[k]]) sumsOk = false;
        }
        std::fprintf(stderr, "  giro %d: nativo %.3f / %.3f s, Wine %.3f / %.3f s\n", r + 1, a.seconds["ordinato"],
                     a.seconds["situazione"], b.seconds["ordinato"], b.seconds["situazione"]);
    }

    Samples f4, f4Bare, f4Quiet;
    int pages = 0, barePages = 0;
    std::string f4Text;
    if (f4Rounds > 0) {
        Run run = Execute(wine + " '" + exe + "' '" + WindowsPath(dir) + "' f4 " + std::to_string(f4Rounds), out);
        size_t at = 0;
        while (at < run.text.size()) {
            size_t end = run.text.find('\n', at);
            if (end == std::string::npos) end = run.text.size();
            const std::string line = run.text.substr(at, end - at);
            double s = 0;
            int n = 0;
            if (std::sscanf(line.c_str(), "f4 %lf %d", &s, &n) == 2) f4.Add(s), pages = n;
            else if (std::sscanf(line.c_str(), "f4-senza-pagine %lf %d", &s, &n) == 2) f4Bare.Add(s), barePages = n;
            else if (std::sscanf(line.c_str(), "f4-senza-messaggi %lf %d", &s, &n) == 2) f4Quiet.Add(s);
            else f4Text += line + " ";
            at = end + 1;
        }
    }
    fs::remove(out);
    if (!keep) fs::remove_all(dir);

    std::printf("\nNativo contro Wine, %llu movimenti, %d giri alternati (min / mediana / max, secondi)\n",
                static_cast<unsigned long long>(movements), rounds);
    const char* labels[2] = {"scorrimento in ordine tag 2", "scorrimento e filtro della situazione (F4)"};
    bool ok[2];
    for (int k = 0; k < 2; ++k) {
        double ratio = bench::Ratio(win[k], nat[k]);
        ok[k] = ratio <= 2.0;
        std::printf("  %-44s nativo %-24s Wine %-24s Wine/nativo %5.2f\n", labels[k], nat[k].Text().c_str(),
                    win[k].Text().c_str(), ratio);
    }
    std::printf("  controlli nativo/Wine: %s\n", sumsOk ? "uguali" : "DIVERSI");
    if (!f4.Empty()) {
        std::printf("  F4 sotto Wine fino all'anteprima (%d pagine): %s s\n", pages, f4.Text().c_str());
        std::printf("  lo stesso report senza immagini delle pagine (%d pagine): %s s = %.1f %% di F4\n", barePages,
                    f4Bare.Text().c_str(), 100 * bench::Ratio(f4Bare, f4));
        std::printf("  ... e senza lasciar passare i messaggi tra le righe: %s s = %.1f %% di F4\n",
                    f4Quiet.Text().c_str(), 100 * bench::Ratio(f4Quiet, f4));
    } else
        std::printf("  F4 sotto Wine non misurato: %s\n", f4Text.c_str());
    std::printf("\nObiettivi\n");
    std::printf("  scorrimento in ordine sotto Wine <= 2 volte il nativo: %s\n", ok[0] ? "RAGGIUNTO" : "NON RAGGIUNTO");
    std::printf("  scorrimento e filtro della situazione sotto Wine <= 2 volte il nativo: %s\n",
                ok[1] ? "RAGGIUNTO" : "NON RAGGIUNTO");
    return sumsOk ? 0 : 1;
}
