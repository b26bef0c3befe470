// Report engine benchmark: a movements report (date, producer, bins lent and returned with
// totals, location, one group a day) laid out on a device that draws nothing (the engine by
// itself) and on the recording device, in alternating rounds, with the peak memory each run
// adds; then the spreadsheet export. The engine's share of a real preview (page pictures)
// is measured under Wine by the F4 bench (bench_walk).
//
//   bench_report [rows=100000] [rounds=5] [engine: only the engine, for a profiler]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "movements_data.h"
#include "reporting/commands.h"
#include "reporting/recdevice.h"
#include "reporting/repxls.h"
#include "stats.h"

using namespace bruvano;
namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;
using bench::StatusKb;

double Seconds(Clock::time_point since) {
    return std::chrono::duration<double>(Clock::now() - since).count();
}

// ---- The report ------------------------------------------------------------------------------

struct Rows : RowSource {
    const std::vector<bench::Movement>* rows;
    size_t pos = 0;
    explicit Rows(const std::vector<bench::Movement>& r) : rows(&r) {}
    bool Eof() override { return pos >= rows->size(); }
    int Skip(int n) override {
        size_t before = pos;
        pos = std::min(rows->size(), pos + static_cast<size_t>(n));
        return static_cast<int>(pos - before);
    }
    void GoTop() override { pos = 0; }
    const bench::Movement* Now() const { return pos < rows->size() ? &(*rows)[pos] : nullptr; }
};

TextFn Text(std::string s) {
    return [s] { return s; };
}

// The movements list as the program prints it: ruled columns, separators, totals at the end.
std::shared_ptr<TXReport> MovementsReport(std::shared_ptr<ReportDevice> dev, Rows& src) {
    auto self = std::make_shared<TXReport*>(nullptr);  // the footer asks the page number
    auto rep = RPTBEGIN({Text("OLEIFICIO SAN ROCCO"), Text("MOVIMENTI PRESTITO/RESTITUZIONE BRUVANE")},
                   {Text("Data: 14-12-2026")},
                   {[self] { return "Pag. " + std::to_string(*self ? (*self)->nPage : 0); }}, {}, {},
                   false, "", "", false, false, "", std::move(dev),
                   "Movimenti Prestito/Restituzione", "", "LEFT", "RIGHT");
    *self = rep.get();
    auto field = [&src](auto get) {
        return [&src, get]() -> Value {
            const bench::Movement* m = src.Now();
            return m ? get(*m) : Value();
        };
    };
    auto date = field([](const bench::Movement& m) { return Value(m.datareg); });
    RPTADDCOLUMN({Text("Data")}, 0, {date}, 10, {}, {}, false, {}, "", false, true);
    RPTADDCOLUMN({Text("Produttore")}, 0, {field([](const bench::Movement& m) { return Value(m.desfor); })},
                 30, {}, {}, false, {}, "", false, true);
    RPTADDCOLUMN({Text("Bins"), Text("prestati")}, 0,
                 {field([](const bench::Movement& m) { return Value(m.dati); })}, 7,
                 {"@E 999,999"}, {}, true, {}, "RIGHT", false, true);
    RPTADDCOLUMN({Text("Bins"), Text("restituiti")}, 0,
                 {field([](const bench::Movement& m) { return Value(m.resi); })}, 7,
                 {"@E 999,999"}, {}, true, {}, "RIGHT", false, true);
    RPTADDCOLUMN({Text("Locazione")}, 0,
                 {field([](const bench::Movement& m) { return Value(m.locazio); })}, 9, {}, {},
                 false, {}, "", false, true);
    RPTADDGROUP(date, [date] { return "Giorno " + date().AsDate().Format(); },
                [] { return std::string("Totale giorno"); });
    RPTEND();
    rep->lJoin = rep->lSeparator = true;
    rep->lPageTotal = false;
    rep->cGrandTotal = "Totale generale";
    rep->oTable = &src;
    return rep;
}

struct Run {
    double seconds;
    int pages;
    size_t calls;
    long peakKb;  // memory the run added at its peak
};

// The recording device's metrics without its recording: what the engine costs by itself.
class NullDevice : public RecordingDevice {
public:
    void StartPage() override { ++pages; }
    void EndPage() override {}
    void End() override {}
    void Say(int, int, std::string_view, FontId, int, std::optional<Color>, int, int, bool) override {}
    void Line(int, int, int, int, PenId) override {}
    void Box(int, int, int, int, PenId) override {}
    void FillRect(int, int, int, int, BrushId) override {}
};

// The peak is counted again from here (Linux 4.0 and later).
void ResetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

Run PrintOnce(const std::vector<bench::Movement>& rows, std::shared_ptr<RecordingDevice> dev) {
    const long before = StatusKb("VmRSS:");
    ResetPeak();
    Rows src(rows);
    auto rep = MovementsReport(dev, src);
    auto t = Clock::now();
    rep->Activate();
    double s = Seconds(t);
    Run run{s, dev->pages, dev->calls.size(), StatusKb("VmHWM:") - before};
    return run;
}

}  // namespace

int main(int argc, char** argv) {
    size_t n = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 100000;
    int runs = argc > 2 ? std::atoi(argv[2]) : 5;
    std::vector<bench::Movement> rows;
    rows.reserve(n);
    for (size_t i = 0; i < n; ++i) rows.push_back(bench::MakeMovement(i, 500));
    std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) {
        return a.datareg.Julian() < b.datareg.Julian();
    });
    if (argc > 3 && std::string(argv[3]) == "engine") {  // the engine alone, for a profiler
        for (int r = 0; r < runs; ++r) PrintOnce(rows, std::make_shared<NullDevice>());
        return 0;
    }
    std::printf("bench_report: %zu movimenti, %d giri alternati (min / mediana / max)\n", n, runs);

    bench::Samples alone, recorded;
    Run lastAlone{}, lastRecorded{};
    long alonePeak = 0, recordedPeak = 0;
    for (int r = 0; r < runs; ++r) {
        auto one = [&] {
            lastAlone = PrintOnce(rows, std::make_shared<NullDevice>());
            alone.Add(lastAlone.seconds);
            alonePeak = std::max(alonePeak, lastAlone.peakKb);
        };
        auto two = [&] {
            lastRecorded = PrintOnce(rows, std::make_shared<RecordingDevice>());
            recorded.Add(lastRecorded.seconds);
            recordedPeak = std::max(recordedPeak, lastRecorded.peakKb);
        };
        if (r % 2 == 0) one(), two();
        else two(), one();
    }
    std::printf("  motore su un dispositivo che non disegna: %s s  %10.0f righe/s  (%d pagine, memoria +%.1f MB)\n",
                alone.Text().c_str(), n / alone.Median(), lastAlone.pages, alonePeak / 1024.0);
    std::printf("  motore e dispositivo di registrazione:    %s s  %10.0f righe/s  (%zu chiamate, memoria +%.1f MB)\n",
                recorded.Text().c_str(), n / recorded.Median(), lastRecorded.calls, recordedPeak / 1024.0);
    std::printf("  (la quota del motore rispetto alle pagine dell'anteprima si misura sotto Wine: F4)\n");

    // The spreadsheet export of the same report.
    fs::path dir = fs::temp_directory_path() / "bruvano_bench_report";
    fs::create_directories(dir);
    fs::path old = fs::current_path();
    fs::current_path(dir);
    bench::Samples xls;
    uintmax_t size = 0;
    for (int r = 0; r < runs; ++r) {
        auto dev = std::make_shared<NullDevice>();  // the printed run only readies the report
        Rows src(rows);
        auto rep = MovementsReport(dev, src);
        rep->Activate();
        auto t = Clock::now();
        std::string file = rep->SaveXLS();
        xls.Add(Seconds(t));
        size = file.empty() ? 0 : fs::file_size(file);
    }
    fs::current_path(old);
    fs::remove_all(dir);
    std::printf("  esportazione nel foglio elettronico:      %s s  %10.0f righe/s  (%ju byte)\n", xls.Text().c_str(),
                n / xls.Median(), size);
    return 0;
}
