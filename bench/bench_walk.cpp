// The walks users wait for, natively and (built for Windows) under Wine: the list walk in
// name order, and the situation report's walk and filter (tag 1, movements with a location
// not milled, read in stretches of read sections as the report reads them, the six
// columns' fields by name). On Windows also F4 itself: the situation report with its page
// pictures, up to the moment its preview would show.
//
//   bench_walk DIR [ROUNDS [calls]]  one line a walk: "<name> <seconds> <checksum>", with
//                                    "calls" the system calls it made and their time
//   bench_walk DIR f4 [ROUNDS]       (Windows) two lines a run: "f4 <seconds> <pages>", and
//                                    "f4-senza-pagine <seconds> <pages>" on a device that
//                                    draws nothing, "f4-senza-messaggi" the same without the
//                                    window messages let through while the rows run
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bins/summaries.h"
#include "engine_side.h"
#include "reporting/recdevice.h"  // before windows.h and its CreateFont
#include "stats.h"
#include "table/os.h"
#include "table/table.h"

#ifdef _WIN32
#include <windows.h>

#include <filesystem>

#include "reporting/report.h"
#include "reporting/win/printing.h"
#include "shell/settings.h"
#endif

using bruvano::Handle;
using bruvano::Tables;
using bruvano::Value;

namespace {

// The calls the engine makes to the system, counted with the time they take.
struct Calls {
    long n = 0;
    double seconds = 0;
} g_reads, g_locks;

int TimedRead(bruvano::OsFile* f, uint64_t off, void* buf, size_t n, size_t* got) {
    const double t = bench::Now();
    const int rc = bruvano::OsPlatform().read(f, off, buf, n, got);
    g_reads.seconds += bench::Now() - t;
    ++g_reads.n;
    return rc;
}
int TimedLock(bruvano::OsFile* f, uint64_t off, uint64_t len, bool ex) {
    const double t = bench::Now();
    const int rc = bruvano::OsPlatform().lock(f, off, len, ex);
    g_locks.seconds += bench::Now() - t;
    ++g_locks.n;
    return rc;
}
int TimedUnlock(bruvano::OsFile* f, uint64_t off, uint64_t len) {
    const double t = bench::Now();
    const int rc = bruvano::OsPlatform().unlock(f, off, len);
    g_locks.seconds += bench::Now() - t;
    ++g_locks.n;
    return rc;
}

int64_t SituationWalk(const std::string& dir) {
    Handle* h = Tables::Open(bench::TablePath(dir), "BRU_S", false);
    if (!h) std::exit(1);
    h->SetOrder(1);
    h->SetFilter(bruvano::WaitsForMilling);
    int64_t sum = 0;
    Handle::PacedReadSection walk(*h);
    for (h->GoTop(); !h->Eof(); h->Skip()) {
        const Value date = h->Get("DATAREG");
        const Value name = h->Get("DESFOR");
        const Value phone = h->Get("TELEFONO");
        const Value bins = h->Get("RESI");
        const Value place = h->Get("LOCAZIO");
        const Value numbers = h->Get("NUMERI");
        sum += static_cast<int64_t>(bins.Number()) + (date.AsDate().Julian() & 7) +
               static_cast<int64_t>(name.Text().size() + phone.Text().size() + place.Text().size() + numbers.Text().size());
        walk.Before();
    }
    walk.Release();
    h->Close();
    return sum;
}

int64_t ListWalk(const std::string& dir) {
    Handle* h = Tables::Open(bench::TablePath(dir), "BRU_L", false);
    if (!h) std::exit(1);
    const int64_t sum = bench::OrderedWalk(h, 2);
    h->Close();
    return sum;
}

#ifdef _WIN32
// The device's page and text metrics, and nothing drawn: what the report costs without its
// page pictures (the engine, the walk and the filter).
class NullDevice : public bruvano::RecordingDevice {
public:
    using RecordingDevice::RecordingDevice;
    void StartPage() override { ++pages; }
    void EndPage() override {}
    void End() override {}
    void Say(int, int, std::string_view, bruvano::FontId, int, std::optional<bruvano::Color>, int, int, bool) override {}
    void Line(int, int, int, int, bruvano::PenId) override {}
    void Box(int, int, int, int, bruvano::PenId) override {}
    void FillRect(int, int, int, int, bruvano::BrushId) override {}
};

// F4 as the program runs it, on the program's own printing hooks; the preview is not
// opened: the clock stops where it would show the first page. In turns, the same report on
// a device of the printer's page size that draws nothing.
int F4(const std::string& dir, int rounds) {
    std::filesystem::current_path(dir);
    bruvano::PRG_INIT();
    bruvano::InstallPrinting();
    double t0 = 0;
    int horz = 0, vert = 0, dpix = 0, dpiy = 0;
    for (int r = 0; r < rounds; ++r) {
        int pages = 0;
        double seconds = -1;
        bruvano::ReportHooks().preview = [&](std::shared_ptr<bruvano::ReportDevice> d, bruvano::TReport& rep) {
            seconds = bench::Now() - t0;
            pages = rep.nPage;
            if (d) {
                horz = d->nHorzRes(), vert = d->nVertRes(), dpix = d->nLogPixelX(), dpiy = d->nLogPixelY();
                d->End();
            }
        };
        t0 = bench::Now();
        bruvano::SIT_MOL();
        if (seconds < 0) {
            std::printf("f4 nessuna anteprima (stampante assente?)\n");
            return 1;
        }
        std::printf("f4 %.4f %d\n", seconds, pages);
        auto none = std::make_shared<NullDevice>(horz, vert, dpix, dpiy);
        t0 = bench::Now();
        bruvano::SIT_MOL(bruvano::ReportTarget{none, ""});
        std::printf("f4-senza-pagine %.4f %d\n", bench::Now() - t0, none->pages);
        // Nor the window messages let through while the rows run.
        auto refresh = std::move(bruvano::ReportHooks().refresh);
        bruvano::ReportHooks().refresh = nullptr;
        none = std::make_shared<NullDevice>(horz, vert, dpix, dpiy);
        t0 = bench::Now();
        bruvano::SIT_MOL(bruvano::ReportTarget{none, ""});
        std::printf("f4-senza-messaggi %.4f %d\n", bench::Now() - t0, none->pages);
        bruvano::ReportHooks().refresh = std::move(refresh);
        std::fflush(stdout);
    }
    return 0;
}
#endif

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "uso: %s CARTELLA [GIRI] | CARTELLA f4 [GIRI]\n", argv[0]);
        return 2;
    }
    const std::string dir = argv[1];
    try {
        if (argc > 2 && std::string(argv[2]) == "f4") {
#ifdef _WIN32
            return F4(dir, argc > 3 ? std::atoi(argv[3]) : 1);
#else
            std::fprintf(stderr, "F4 solo sotto Windows\n");
            return 2;
#endif
        }
        const int rounds = argc > 2 ? std::atoi(argv[2]) : 1;
        // With "calls": the system calls of each walk, counted and timed (slower runs).
        const bool calls = argc > 3 && std::string(argv[3]) == "calls";
        bruvano::OsApi api = bruvano::OsPlatform();
        if (calls) {
            api.read = TimedRead;
            api.lock = TimedLock;
            api.unlock = TimedUnlock;
            bruvano::OsInstall(&api);
        }
        auto report = [&](const char* name, double seconds, int64_t sum) {
            std::printf("%s %.4f %lld", name, seconds, static_cast<long long>(sum));
            if (calls)
                std::printf("  (letture %ld in %.4f s, blocchi %ld in %.4f s)", g_reads.n, g_reads.seconds, g_locks.n,
                            g_locks.seconds);
            std::printf("\n");
            g_reads = g_locks = Calls();
        };
        for (int r = 0; r < rounds; ++r) {
            double t = bench::Now();
            int64_t sum = ListWalk(dir);
            report("ordinato", bench::Now() - t, sum);
            t = bench::Now();
            sum = SituationWalk(dir);
            report("situazione", bench::Now() - t, sum);
            std::fflush(stdout);
        }
    } catch (const bruvano::TableError& e) {
        std::printf("TableError %d: %s\n", e.Code(), e.what());
        return 1;
    }
    return 0;
}
