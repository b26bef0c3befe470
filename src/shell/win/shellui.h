#pragma once
// The shell's interface with real windows: the notice (an MDI child of the main window that
// the user cannot close), the non-modal progress dialog of the index rebuild with its label
// and meter, and waits that keep every window answering.
#include "shell/ui.h"

namespace bruvano {

class WinShellUi : public ShellUi {
public:
    std::unique_ptr<NoticeWindow> OpenNotice(const std::string& title, const std::vector<std::string>& lines) override;
    std::unique_ptr<ProgressDialog> OpenProgress(const std::string& title) override;
    void Wait(std::chrono::milliseconds ms) override;
    std::chrono::steady_clock::time_point Now() override;
    int SecondsOfDay() override;
};

// Installs the windowed interface for the table services and the list toolkit (once).
void InstallWindowedShell();

}  // namespace bruvano
