#pragma once
// A dialog in miniature that a test opens on the GUI thread and drives with real input: what
// acts in it is logged in order, and `returned` tells that its modal loop has ended.
#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "gui/win/dialog.h"
#include "support/win/harness.h"

namespace bruvano::testgui {

struct LoggedDialog {
    std::shared_ptr<gui::TDialog> dlg;
    std::vector<std::string> log;
    bool returned = false;

    HWND H(const std::shared_ptr<gui::TWindow>& w) const {
        return Read<HWND>([&] { return w->hWnd; });
    }
    std::vector<std::string> Log() const {
        return Read<std::vector<std::string>>([this] { return log; });
    }
    bool Closed() const { return Read<bool>([this] { return returned; }); }
    void Close() {
        if (Closed()) return;
        PostGui([this] { dlg->End(2); });
        WaitFor([this] { return returned; }, "the form closed");
    }
};

}  // namespace bruvano::testgui
