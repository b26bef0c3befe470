// The walks users wait for, natively and (built for Windows) under Wine: the list walk in
// name order, and the situation report's walk and filter (tag 1, movements with a location
// not milled, read in stretches of read sections as the report reads them, the six
// columns' fields by name). On Windows also F4 itself: the situation report with its page
// pictures, up to the moment its preview would show.
//
//   bench_walk DIR [ROUNDS [calls]]  one line a walk: "<name> <seconds> <checksum>", with
//                                    "calls" the system calls it made and their time
//   bench_walk DIR f4 [ROUNDS]       (Windows) F4 into its real preview, lines of
//                                    "<name> <seconds> <pages>": "f4-prima-pagina" to the first
//                                    page on screen and "f4-intera" to the last page made, as
//                                    the program does it; "f4-come-prima" to the first page on
//                                    screen with every page made before the preview, as it did;
//                                    "f4-senza-pagine" on a device that draws nothing
//   bench_walk DIR config            (Windows) writes the folder's CONFIG.MEM, so that the
//                                    program starts without its first-run configuration
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bins/movements.h"
#include "bins/summaries.h"
#include "engine_side.h"
#include "reporting/recdevice.h"  // before windows.h and its CreateFont
#include "stats.h"
#include "table/os.h"
#include "table/table.h"

#ifdef _WIN32
#include <windows.h>

#include <filesystem>

#include "config/config.h"
#include "reporting/report.h"
// The devices' CreateFont as the portable recorder above names it, not the system's macro.
#undef CreateFont
#include "reporting/win/preview.h"
#include "gui/win/window.h"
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

// F4 as the program runs it, on the program's own printing hooks and into its real preview,
// which is closed once it has shown its first page and has nothing more to make. The clock
// reads when the preview's wait first finds its queue empty (the page painted) and when the
// report has ended. In turns, the same with every page made before the preview (as F4 was),
// and the report on a device of the printer's page size that draws nothing.
int F4(const std::string& dir, int rounds) {
    std::filesystem::current_path(dir);
    bruvano::PRG_INIT();
    bruvano::InstallPrinting();
    const auto show = bruvano::ReportHooks().preview;
    int horz = 0, vert = 0, dpix = 0, dpiy = 0;
    struct Times {
        double first = -1, whole = -1;
        int pages = 0;
    };
    auto run = [&](bool whilePlaying) {
        Times t;
        bruvano::TReport* report = nullptr;
        bool closing = false;
        const double t0 = bench::Now();
        bruvano::ReportHooks().previewWhilePlaying = whilePlaying;
        bruvano::ReportHooks().preview = [&](std::shared_ptr<bruvano::ReportDevice> d, bruvano::TReport& rep) {
            report = &rep;
            if (d) horz = d->nHorzRes(), vert = d->nVertRes(), dpix = d->nLogPixelX(), dpiy = d->nLogPixelY();
            show(std::move(d), rep);
        };
        bruvano::PreviewHooks().makeWhenIdle = [&] {
            if (t.first < 0) t.first = bench::Now() - t0;
            if (report && !report->Playing() && !closing) {
                t.whole = bench::Now() - t0;
                t.pages = report->nPage;
                closing = true;
                for (auto& p : bruvano::OpenPreviews())
                    if (p->oWnd) p->oWnd->PostMsg(WM_CLOSE);
            }
            return true;
        };
        bruvano::SIT_MOL();
        bruvano::PreviewHooks().makeWhenIdle = nullptr;
        return t;
    };
    for (int r = 0; r < rounds; ++r) {
        const Times now = run(true);
        if (now.whole < 0) {
            std::printf("f4 nessuna anteprima (stampante assente?)\n");
            return 1;
        }
        std::printf("f4-prima-pagina %.4f %d\n", now.first, now.pages);
        std::printf("f4-intera %.4f %d\n", now.whole, now.pages);
        const Times before = run(false);
        std::printf("f4-come-prima %.4f %d\n", before.first, before.pages);
        auto none = std::make_shared<NullDevice>(horz, vert, dpix, dpiy);
        const double t0 = bench::Now();
        bruvano::SIT_MOL(bruvano::ReportTarget{none, ""});
        std::printf("f4-senza-pagine %.4f %d\n", bench::Now() - t0, none->pages);
        std::fflush(stdout);
    }
    return 0;
}

// F4 from inside the kit's message loop, as the program runs it from its main window: a
// window shown outside the loop would run the loop itself.
struct F4Run {
    std::string dir;
    int rounds = 0, rc = 0;
};
F4Run g_f4;

// A timer procedure has the system's calling convention, which on 32 bits no lambda has.
void CALLBACK F4OnTimer(HWND, UINT, UINT_PTR id, DWORD) {
    KillTimer(nullptr, id);
    g_f4.rc = F4(g_f4.dir, g_f4.rounds);
    PostQuitMessage(0);
}

int F4InLoop(const std::string& dir, int rounds) {
    g_f4 = {dir, rounds, 0};
    SetTimer(nullptr, 0, 0, F4OnTimer);
    bruvano::gui::RunMessageLoop();
    return g_f4.rc;
}

int WriteConfig(const std::string& dir) {
    bruvano::CompanyConfig c;
    c.rag1 = "OLEIFICIO DI PROVA";
    std::string err;
    if (bruvano::SaveConfig(dir, c, &err)) return 0;
    std::printf("CONFIG.MEM non scritto: %s\n", err.c_str());
    return 1;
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
        if (argc > 2 && (std::string(argv[2]) == "f4" || std::string(argv[2]) == "config")) {
#ifdef _WIN32
            if (std::string(argv[2]) == "config") return WriteConfig(dir);
            return F4InLoop(dir, argc > 3 ? std::atoi(argv[3]) : 1);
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
