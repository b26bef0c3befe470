#pragma once
// Tests of the table services run in a fresh working folder with a scripted interface: the
// message boxes answer from a queue and are recorded, the notices and the progress dialog
// are recorded, and the clock is fake (each wait moves it on).
#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gui/msgbox.h"
#include "shell/ui.h"
#include "support/scratch.h"
#include "table/table.h"

namespace bruvano::test {

class ScriptUi : public ShellUi {
public:
    struct Event {
        std::string what;  // "notice", "close notice", "progress", "close progress", "label", "meter"
        std::string text;
        double value = 0;
    };
    std::vector<Event> events;
    std::chrono::steady_clock::time_point now{};
    std::vector<std::chrono::milliseconds> waits;
    std::function<void(int waitNumber)> onWait;  // runs after each wait (the other user acts)
    int secondsOfDay = 0;
    int secondsPerCall = 0;  // the time of day moves on by this much at each reading

    std::vector<double> Meter() const {
        std::vector<double> v;
        for (const auto& e : events)
            if (e.what == "meter") v.push_back(e.value);
        return v;
    }
    std::vector<std::string> Texts(const std::string& what) const {
        std::vector<std::string> v;
        for (const auto& e : events)
            if (e.what == what) v.push_back(e.text);
        return v;
    }

    std::unique_ptr<NoticeWindow> OpenNotice(const std::string& title, const std::vector<std::string>& lines) override {
        std::string all = title;
        for (const auto& l : lines) all += "|" + l;
        events.push_back({"notice", all});
        return std::make_unique<Notice>(this);
    }
    std::unique_ptr<ProgressDialog> OpenProgress(const std::string& title) override {
        events.push_back({"progress", title});
        return std::make_unique<Progress>(this);
    }
    void Wait(std::chrono::milliseconds ms) override {
        waits.push_back(ms);
        now += ms;
        if (onWait) onWait(static_cast<int>(waits.size()));
    }
    std::chrono::steady_clock::time_point Now() override { return now; }
    int SecondsOfDay() override {
        int s = secondsOfDay;
        secondsOfDay = (secondsOfDay + secondsPerCall) % 86400;
        return s;
    }

private:
    struct Notice : NoticeWindow {
        explicit Notice(ScriptUi* u) : ui(u) {}
        ~Notice() override { ui->events.push_back({"close notice", ""}); }
        ScriptUi* ui;
    };
    struct Progress : ProgressDialog, TextLabel, ProgressMeter {
        explicit Progress(ScriptUi* u) : ui(u) {}
        ~Progress() override { ui->events.push_back({"close progress", ""}); }
        TextLabel& Label() override { return *this; }
        ProgressMeter& Meter() override { return *this; }
        void SetText(const std::string& t) override { ui->events.push_back({"label", t}); }
        void Set(double v) override { ui->events.push_back({"meter", "", v}); }
        ScriptUi* ui;
    };
};

// A fresh working folder (the process's current directory) with the scripted interface
// installed; the folder, the interface and the message boxes are restored afterwards.
class ShellTest : public ::testing::Test {
protected:
    void SetUp() override {
        oldUi_ = SetUi(&ui);
        gui::SetMsgBoxHook([this](const gui::MsgBoxRequest& r) {
            boxes.push_back(r);
            if (answers.empty()) {
                ADD_FAILURE() << "unexpected message box: " << r.text;
                return false;
            }
            bool a = answers.front();
            answers.pop_front();
            return a;
        });
    }
    void TearDown() override {
        try {
            Tables::CloseAll();
        } catch (...) {
        }
        gui::SetMsgBoxHook({});
        SetUi(oldUi_);
    }

    static bool FileExists(const std::string& name) { return std::filesystem::exists(name); }

    ScriptUi ui;
    std::deque<bool> answers;
    std::vector<gui::MsgBoxRequest> boxes;

private:
    ScratchWorkingFolder folder_{"bruvano_shell"};
    ShellUi* oldUi_ = nullptr;
};

}  // namespace bruvano::test
