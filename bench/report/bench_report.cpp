// Report engine benchmark: a movements report (date, producer, bins lent and returned with
// totals, location, one group a day) laid out on the recording device and exported as a
// spreadsheet. The engine's own cost is the time of the whole run less the time the device
// takes to receive the same calls, replayed from a log into a fresh device.
//
//   bench_report [rows=100000] [runs=3] [engine: only the engine on a device that draws nothing]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "movements_data.h"
#include "reporting/commands.h"
#include "reporting/recdevice.h"
#include "reporting/repxls.h"

using namespace bruvano;
namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since) {
    return std::chrono::duration<double>(Clock::now() - since).count();
}

// ---- A device that logs every call it forwards -----------------------------------------

struct Call {
    enum Op : uint8_t {
        StartPage, EndPage, End, Abort, Say, SayBitmap, Line, Box, FillRect, Inch2Pix, Cmtr2Pix,
        TextWidth, TextHeight, Orientation, Landscape, HorzRes, VertRes, LogX, LogY, PhySize,
        Width, MakeFont, FreeFont, MakePen, FreePen, MakeBrush, FreeBrush
    } op = StartPage;
    bool oem = false;
    int a = 0, b = 0, c = 0, d = 0, e = 0, f = 0;
    double x = 0, y = 0;
    std::optional<Color> color;
    std::string text;
    std::shared_ptr<DeviceFont> font;
};

Call Make(Call::Op op, int a = 0, int b = 0, int c = 0, int d = 0, int e = 0, int f = 0) {
    Call k;
    k.op = op;
    k.a = a, k.b = b, k.c = c, k.d = d, k.e = e, k.f = f;
    return k;
}

class LoggingDevice : public ReportDevice {
public:
    LoggingDevice(ReportDevice& inner, std::vector<Call>& log) : in_(inner), log_(log) {}

    bool HasDC() const override { return in_.HasDC(); }
    std::string cDocument() const override { return in_.cDocument(); }
    bool lMeta() const override { return in_.lMeta(); }
    void StartPage() override { Log(Make(Call::StartPage)); in_.StartPage(); }
    void EndPage() override { Log(Make(Call::EndPage)); in_.EndPage(); }
    void End() override { Log(Make(Call::End)); in_.End(); }
    void Abort() override { Log(Make(Call::Abort)); in_.Abort(); }
    void Say(int row, int col, std::string_view text, FontId font, int width,
             std::optional<Color> color, int bkMode, int align, bool lOem) override {
        Call k = Make(Call::Say, row, col, font, width, bkMode, align);
        k.oem = lOem;
        k.color = color;
        k.text = text;
        Log(std::move(k));
        in_.Say(row, col, text, font, width, color, bkMode, align, lOem);
    }
    void SayBitmap(int row, int col, const std::string& bmp, int w, int h) override {
        Call k = Make(Call::SayBitmap, row, col, w, h);
        k.text = bmp;
        Log(std::move(k));
        in_.SayBitmap(row, col, bmp, w, h);
    }
    void Line(int t, int l, int b, int r, PenId p) override {
        Log(Make(Call::Line, t, l, b, r, p));
        in_.Line(t, l, b, r, p);
    }
    void Box(int t, int l, int b, int r, PenId p) override {
        Log(Make(Call::Box, t, l, b, r, p));
        in_.Box(t, l, b, r, p);
    }
    void FillRect(int t, int l, int b, int r, BrushId br) override {
        Log(Make(Call::FillRect, t, l, b, r, br));
        in_.FillRect(t, l, b, r, br);
    }
    std::pair<double, double> Inch2Pix(double r, double c) override {
        Call k = Make(Call::Inch2Pix);
        k.x = r, k.y = c;
        Log(std::move(k));
        return in_.Inch2Pix(r, c);
    }
    std::pair<double, double> Cmtr2Pix(double r, double c) override {
        Call k = Make(Call::Cmtr2Pix);
        k.x = r, k.y = c;
        Log(std::move(k));
        return in_.Cmtr2Pix(r, c);
    }
    int GetTextWidth(std::string_view text, FontId font) override {
        Call k = Make(Call::TextWidth, font);
        k.text = text;
        Log(std::move(k));
        return in_.GetTextWidth(text, font);
    }
    int GetTextHeight(std::string_view text, FontId font) override {
        Call k = Make(Call::TextHeight, font);
        k.text = text;
        Log(std::move(k));
        return in_.GetTextHeight(text, font);
    }
    int GetOrientation() override { Log(Make(Call::Orientation)); return in_.GetOrientation(); }
    void SetLandscape() override { Log(Make(Call::Landscape)); in_.SetLandscape(); }
    int nHorzRes() override { Log(Make(Call::HorzRes)); return in_.nHorzRes(); }
    int nVertRes() override { Log(Make(Call::VertRes)); return in_.nVertRes(); }
    int nLogPixelX() override { Log(Make(Call::LogX)); return in_.nLogPixelX(); }
    int nLogPixelY() override { Log(Make(Call::LogY)); return in_.nLogPixelY(); }
    std::pair<double, double> GetPhySize() override { Log(Make(Call::PhySize)); return in_.GetPhySize(); }
    void SetWidth(int w) override { Log(Make(Call::Width, w)); in_.SetWidth(w); }
    FontId CreateFont(const DeviceFont& f) override {
        Call k = Make(Call::MakeFont);
        k.font = std::make_shared<DeviceFont>(f);
        Log(std::move(k));
        return in_.CreateFont(f);
    }
    void ReleaseFont(FontId f) override { Log(Make(Call::FreeFont, f)); in_.ReleaseFont(f); }
    PenId CreatePen(int s, int w, Color c) override {
        Log(Make(Call::MakePen, s, w, static_cast<int>(c)));
        return in_.CreatePen(s, w, c);
    }
    void ReleasePen(PenId p) override { Log(Make(Call::FreePen, p)); in_.ReleasePen(p); }
    BrushId CreateBrush(Color c) override {
        Log(Make(Call::MakeBrush, static_cast<int>(c)));
        return in_.CreateBrush(c);
    }
    void ReleaseBrush(BrushId b) override { Log(Make(Call::FreeBrush, b)); in_.ReleaseBrush(b); }

private:
    void Log(Call&& c) { log_.push_back(std::move(c)); }
    ReportDevice& in_;
    std::vector<Call>& log_;
};

// The calls of a log, made on a device; the results are summed so that none is optimised away.
long Replay(const std::vector<Call>& log, ReportDevice& d) {
    long sink = 0;
    for (const Call& k : log) {
        switch (k.op) {
            case Call::StartPage: d.StartPage(); break;
            case Call::EndPage: d.EndPage(); break;
            case Call::End: d.End(); break;
            case Call::Abort: d.Abort(); break;
            case Call::Say: d.Say(k.a, k.b, k.text, k.c, k.d, k.color, k.e, k.f, k.oem); break;
            case Call::SayBitmap: d.SayBitmap(k.a, k.b, k.text, k.c, k.d); break;
            case Call::Line: d.Line(k.a, k.b, k.c, k.d, k.e); break;
            case Call::Box: d.Box(k.a, k.b, k.c, k.d, k.e); break;
            case Call::FillRect: d.FillRect(k.a, k.b, k.c, k.d, k.e); break;
            case Call::Inch2Pix: sink += static_cast<long>(d.Inch2Pix(k.x, k.y).first); break;
            case Call::Cmtr2Pix: sink += static_cast<long>(d.Cmtr2Pix(k.x, k.y).first); break;
            case Call::TextWidth: sink += d.GetTextWidth(k.text, k.a); break;
            case Call::TextHeight: sink += d.GetTextHeight(k.text, k.a); break;
            case Call::Orientation: sink += d.GetOrientation(); break;
            case Call::Landscape: d.SetLandscape(); break;
            case Call::HorzRes: sink += d.nHorzRes(); break;
            case Call::VertRes: sink += d.nVertRes(); break;
            case Call::LogX: sink += d.nLogPixelX(); break;
            case Call::LogY: sink += d.nLogPixelY(); break;
            case Call::PhySize: sink += static_cast<long>(d.GetPhySize().first); break;
            case Call::Width: d.SetWidth(k.a); break;
            case Call::MakeFont: sink += d.CreateFont(*k.font); break;
            case Call::FreeFont: d.ReleaseFont(k.a); break;
            case Call::MakePen: sink += d.CreatePen(k.a, k.b, static_cast<Color>(k.c)); break;
            case Call::FreePen: d.ReleasePen(k.a); break;
            case Call::MakeBrush: sink += d.CreateBrush(static_cast<Color>(k.a)); break;
            case Call::FreeBrush: d.ReleaseBrush(k.a); break;
        }
    }
    return sink;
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
};

// The recording device with its memory for `calls` calls taken and touched beforehand, so
// that the timed runs do not measure the growth of its list.
std::vector<RecordedCall> spare;  // touched memory, handed from run to run

std::shared_ptr<RecordingDevice> Ready(size_t calls) {
    auto d = std::make_shared<RecordingDevice>();
    if (spare.capacity() < calls) {
        spare.resize(calls);
        spare.clear();
    }
    d->calls.swap(spare);
    return d;
}

void Recycle(RecordingDevice& d) {
    d.calls.clear();
    if (d.calls.capacity() > spare.capacity()) d.calls.swap(spare);
}

// The recording device's metrics without its recording: what the engine costs by itself.
class NullDevice : public RecordingDevice {
public:
    void StartPage() override {}
    void EndPage() override {}
    void End() override {}
    void Say(int, int, std::string_view, FontId, int, std::optional<Color>, int, int, bool) override {}
    void Line(int, int, int, int, PenId) override {}
    void Box(int, int, int, int, PenId) override {}
    void FillRect(int, int, int, int, BrushId) override {}
};

Run PrintOnce(const std::vector<bench::Movement>& rows, std::shared_ptr<RecordingDevice> dev) {
    Rows src(rows);
    auto rep = MovementsReport(dev, src);
    auto t = Clock::now();
    rep->Activate();
    double s = Seconds(t);
    Run run{s, dev->pages, dev->calls.size()};
    Recycle(*dev);
    return run;
}

}  // namespace

int main(int argc, char** argv) {
    size_t n = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 100000;
    int runs = argc > 2 ? std::atoi(argv[2]) : 3;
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
    std::printf("bench_report: %zu movements, best of %d runs\n", n, runs);

    // 1. The whole run: engine and recording device.
    size_t expect = PrintOnce(rows, std::make_shared<RecordingDevice>()).calls + 16;
    Run best{1e30, 0, 0};
    for (int r = 0; r < runs; ++r) {
        Run one = PrintOnce(rows, Ready(expect));
        if (one.seconds < best.seconds) best = one;
    }
    std::printf("  print on the recording device: %8.3f s  %10.0f rows/s  (%d pages, %zu device calls)\n",
                best.seconds, n / best.seconds, best.pages, best.calls);

    // 2. The same calls logged, then replayed into a fresh device: the device's share.
    std::vector<Call> log;
    {
        RecordingDevice inner;
        auto logging = std::make_shared<LoggingDevice>(inner, log);
        Rows src(rows);
        auto rep = MovementsReport(logging, src);
        rep->Activate();
    }
    double device = 1e30;
    long sink = 0;
    for (int r = 0; r < runs; ++r) {
        auto fresh = Ready(expect);
        auto t = Clock::now();
        sink += Replay(log, *fresh);
        device = std::min(device, Seconds(t));
        Recycle(*fresh);
    }
    double engine = best.seconds - device;
    double alone = 1e30;
    for (int r = 0; r < runs; ++r) alone = std::min(alone, PrintOnce(rows, std::make_shared<NullDevice>()).seconds);
    std::printf("  device alone, replaying the %zu calls: %8.3f s\n", log.size(), device);
    std::printf("  engine's own cost (whole run - device): %8.3f s  = %5.1f %% of the device time (goal < 10 %%)\n",
                engine, 100.0 * engine / device);
    std::printf("  engine on a device that draws nothing:  %8.3f s  = %5.1f %% of the device time\n",
                alone, 100.0 * alone / device);

    // 3. The spreadsheet export of the same report.
    fs::path dir = fs::temp_directory_path() / "bruvano_bench_report";
    fs::create_directories(dir);
    fs::path old = fs::current_path();
    fs::current_path(dir);
    double xls = 1e30;
    uintmax_t size = 0;
    for (int r = 0; r < runs; ++r) {
        auto dev = std::make_shared<NullDevice>();  // the printed run only readies the report
        Rows src(rows);
        auto rep = MovementsReport(dev, src);
        rep->Activate();
        auto t = Clock::now();
        std::string file = rep->SaveXLS();
        xls = std::min(xls, Seconds(t));
        size = file.empty() ? 0 : fs::file_size(file);
    }
    fs::current_path(old);
    fs::remove_all(dir);
    std::printf("  spreadsheet export:             %8.3f s  %10.0f rows/s  (%ju bytes)\n", xls,
                n / xls, size);
    return sink == 42 ? 1 : 0;
}
