#pragma once
// The few things the table services and the table creation show or wait for, behind one
// interface: the Win32 shell implements it with real windows, tests with a script. Message
// boxes are not here: they go through gui/msgbox.h, which tests hook the same way.
//
// Until a shell installs its own, a headless one is in use: no windows, real time.
#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace bruvano {

// A notice window (BOXMSG); it closes when the object dies.
class NoticeWindow {
public:
    virtual ~NoticeWindow() = default;
};

// The two controls of the progress dialog that the index rebuilds write to.
class TextLabel {
public:
    virtual ~TextLabel() = default;
    virtual void SetText(const std::string& text) = 0;  // and repaint
};

class ProgressMeter {
public:
    virtual ~ProgressMeter() = default;
    virtual void Set(double value) = 0;  // 0 to 100, and repaint
};

// The non-modal progress dialog of the index rebuild; it closes when the object dies.
class ProgressDialog {
public:
    virtual ~ProgressDialog() = default;
    virtual TextLabel& Label() = 0;
    virtual ProgressMeter& Meter() = 0;
};

class ShellUi {
public:
    virtual ~ShellUi() = default;
    // Shown at once, without waiting (see NoticeLayoutOf for its size).
    virtual std::unique_ptr<NoticeWindow> OpenNotice(const std::string& title,
                                                     const std::vector<std::string>& lines) = 0;
    // Label empty and meter at 1 (total 100) when it opens.
    virtual std::unique_ptr<ProgressDialog> OpenProgress(const std::string& title) = 0;
    // The pause between two retries of a busy table or record; a windowed shell keeps
    // its windows painted meanwhile.
    virtual void Wait(std::chrono::milliseconds ms) = 0;
    // Elapsed time for the retry loops: never goes back, ignores midnight.
    virtual std::chrono::steady_clock::time_point Now() = 0;
    // Seconds since midnight, local time, for the archive check's duration.
    virtual int SecondsOfDay() = 0;
};

// The interface in use.
ShellUi& Ui();
// Installs one (nullptr: the headless one); gives back the one that was in use.
ShellUi* SetUi(ShellUi* ui);

// Geometry of a notice window with the given lines, in pixels: 80 columns of 8 pixels wide;
// 4 rows of 16 pixels high plus 1.8 rows for each of lines 2 to 4 that is not empty; one
// centred label 627 x 25 per line at column 0.5, the first at row 0.35, each further one
// 1.8 rows lower.
struct NoticeLayout {
    double rows = 4;
    double width = 640;
    double height = 64;
    struct Line {
        std::string text;
        double top;
        double left;
        double width;
        double height;
    };
    std::vector<Line> labels;
};
NoticeLayout NoticeLayoutOf(const std::vector<std::string>& lines);

}  // namespace bruvano
