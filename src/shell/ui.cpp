/*
 * Supplies the headless ShellUi that is in use until a shell installs another. Its notices and
 * progress dialogs are objects that show nothing, its waits really sleep, and its times come from
 * the steady and local clocks. One global pointer selects the interface; SetUi swaps it and gives
 * back the old one. NoticeLayoutOf computes the notice geometry that a windowed shell draws.
 */
#include "shell/ui.h"

#include <ctime>
#include <thread>

namespace bruvano {
namespace {

class NoWindow : public NoticeWindow {};

// The dialog is its own label and meter, so the references that Label() and Meter() return stay
// valid exactly as long as the dialog.
class NoProgress : public ProgressDialog, TextLabel, ProgressMeter {
public:
    TextLabel& Label() override { return *this; }
    ProgressMeter& Meter() override { return *this; }
    void SetText(const std::string&) override {}
    void Set(double) override {}
};

class HeadlessUi : public ShellUi {
public:
    std::unique_ptr<NoticeWindow> OpenNotice(const std::string&, const std::vector<std::string>&) override {
        return std::make_unique<NoWindow>();
    }
    std::unique_ptr<ProgressDialog> OpenProgress(const std::string&) override {
        return std::make_unique<NoProgress>();
    }
    void Wait(std::chrono::milliseconds ms) override { std::this_thread::sleep_for(ms); }
    std::chrono::steady_clock::time_point Now() override { return std::chrono::steady_clock::now(); }
    int SecondsOfDay() override {
        std::time_t t = std::time(nullptr);
        std::tm tm{};
#ifdef _WIN32
        tm = *std::localtime(&t);  // one thread
#else
        localtime_r(&t, &tm);
#endif
        // For 13:05:09: 13*3600 + 5*60 + 9 = 47109.
        return tm.tm_hour * 3600 + tm.tm_min * 60 + tm.tm_sec;
    }
};

HeadlessUi g_headless;
ShellUi* g_ui = &g_headless;

}  // namespace

ShellUi& Ui() { return *g_ui; }

ShellUi* SetUi(ShellUi* ui) {
    ShellUi* old = g_ui;
    // Returning the previous one lets a test put it back; nullptr restores the headless interface.
    g_ui = ui ? ui : &g_headless;
    return old;
}

NoticeLayout NoticeLayoutOf(const std::vector<std::string>& lines) {
    constexpr double kRow = 16, kCol = 8, kStep = 1.8;
    NoticeLayout l;
    l.rows = 4;
    for (size_t i = 1; i < lines.size() && i < 4; ++i)
        if (!lines[i].empty()) l.rows += kStep;
    l.width = 80 * kCol;
    l.height = l.rows * kRow;
    for (size_t i = 0; i < lines.size() && i < 4; ++i)
        l.labels.push_back({lines[i], (0.35 + kStep * static_cast<double>(i)) * kRow, 0.5 * kCol, 627, 25});
    return l;
}

}  // namespace bruvano
