/*
 * Implements the shell's notices, progress dialogs, waits and clock on real windows. Each window
 * is created in its object's constructor and closed in its destructor, so the caller's unique_ptr
 * decides how long it stays on screen. A notice becomes an MDI child of the main window when one
 * exists, and a pop-up window otherwise. Waits and every label or meter update call SysRefresh so
 * that all windows keep answering. InstallWindowedShell points the shell and the list toolkit at
 * static instances.
 */
#include "shell/win/shellui.h"

#include <windows.h>

#include "gui/win/dialog.h"
#include "gui/win/gdi.h"
#include "gui/win/kit.h"
#include "gui/win/mdi.h"
#include "shell/win/listkit_win.h"

namespace bruvano {
namespace {
using namespace gui;

constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kWhite = RGB(255, 255, 255);

// The notice lives until its caller drops it; the user cannot close it (no system menu).
class WinNotice : public NoticeWindow {
public:
    WinNotice(const std::string& title, const std::vector<std::string>& lines) {
        const NoticeLayout l = NoticeLayoutOf(lines);
        const int w = static_cast<int>(l.width), h = static_cast<int>(l.height);
        if (auto frame = MainWindow(); frame && frame->hWnd) {
            // lPixel makes the coordinates pixels. The bounds are inclusive, so a layout 300 wide
            // gives nRight 299.
            child_ = TMdiChild::New({.nTop = 0, .nLeft = 0, .nBottom = static_cast<double>(h - 1),
                                     .nRight = static_cast<double>(w - 1), .cTitle = title,
                                     .nStyle = WS_CHILD | WS_CAPTION | WS_BORDER | WS_CLIPCHILDREN, .oWnd = frame,
                                     .nClrFore = kBlack, .nClrBack = kWhite, .lSysMenu = false, .lMin = false,
                                     .lMax = false, .lPixel = true});
            wnd_ = child_;
            if (child_->hWnd) {
                // The MDI client gives every child a system menu and a sizing frame: take
                // them away, so that the notice stays until its caller ends it.
                HWND hw = child_->hWnd;
                LONG st = GetWindowLongW(hw, GWL_STYLE);
                st &= ~(WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_THICKFRAME);
                SetWindowLongW(hw, GWL_STYLE, st | WS_BORDER);
                // SWP_FRAMECHANGED is needed for the changed style to take effect. The size is set
                // again to the layout's w by h.
                SetWindowPos(hw, nullptr, 0, 0, w, h, SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
                // Refuses every close request while the notice lives. The destructor clears this
                // before closing.
                child_->bValid = [](TWindow&) { return false; };
            }
        } else {
            wnd_ = TWindow::New({.nTop = 0, .nLeft = 0, .nBottom = static_cast<double>(h - 1),
                                 .nRight = static_cast<double>(w - 1), .cTitle = title,
                                 .nStyle = WS_POPUP | WS_CAPTION | WS_BORDER, .nClrFore = kBlack, .nClrBack = kWhite,
                                 .lSysMenu = false, .lMin = false, .lMax = false, .lPixel = true});
        }
        // If no window was created, no font or labels are made. The destructor's checks then find
        // nothing to close.
        if (!wnd_ || !wnd_->hWnd) return;
        font_ = TFont::New("Arial", 0, 22);
        for (const auto& line : l.labels)
            TSay::New(line.top, line.left, line.text, wnd_, static_cast<int>(line.width),
                      static_cast<int>(line.height), font_, true, kBlack, kWhite, true);
        wnd_->Activate();
        // Lets the notice paint before the caller goes on with its work.
        SysRefresh();
    }
    ~WinNotice() override {
        if (child_ && child_->hWnd) {
            // Without clearing the veto, CloseNow would be refused.
            child_->bValid = nullptr;
            child_->CloseNow();
        } else if (wnd_ && wnd_->hWnd) {
            DestroyWindow(wnd_->hWnd);
        }
        if (font_) font_->End();
        SysRefresh();
    }

private:
    std::shared_ptr<TMdiChild> child_;
    std::shared_ptr<TWindow> wnd_;
    std::shared_ptr<TFont> font_;
};

// One object serves as the dialog, its label and its meter. Label and Meter return the object
// itself.
class WinProgress : public ProgressDialog, TextLabel, ProgressMeter {
public:
    explicit WinProgress(const std::string& title) {
        font_ = TFont::New("Arial", 0, 20);
        dlg_ = TDialog::New({.nTop = 0, .nLeft = 0, .nBottom = 8, .nRight = 55, .cTitle = title, .oFont = font_});
        say_ = TSay::New(0.5, 1.5, "", dlg_, 200, 10);
        meter_ = TMeter::New(2, 1, 1, 100, dlg_, 200, 20);
        dlg_->Activate({.lCentered = true, .lModal = false});
        meter_->Set(1);
        SysRefresh();
    }
    ~WinProgress() override {
        if (dlg_->hWnd) dlg_->SendMsg(WM_CLOSE, 1);
        if (font_) font_->End();
        SysRefresh();
    }
    TextLabel& Label() override { return *this; }
    ProgressMeter& Meter() override { return *this; }
    void SetText(const std::string& text) override {
        say_->SetText(text);
        // Repaints the label at once, since the caller is busy and the message queue may not run
        // soon.
        if (say_->hWnd) UpdateWindow(say_->hWnd);
        SysRefresh();
    }
    void Set(double value) override {
        meter_->Set(value);
        SysRefresh();
    }
    std::shared_ptr<TDialog> Dialog() const { return dlg_; }

private:
    std::shared_ptr<TFont> font_;
    std::shared_ptr<TDialog> dlg_;
    std::shared_ptr<TSay> say_;
    std::shared_ptr<TMeter> meter_;
};

}  // namespace

std::unique_ptr<NoticeWindow> WinShellUi::OpenNotice(const std::string& title, const std::vector<std::string>& lines) {
    return std::make_unique<WinNotice>(title, lines);
}

std::unique_ptr<ProgressDialog> WinShellUi::OpenProgress(const std::string& title) {
    return std::make_unique<WinProgress>(title);
}

// Pumps messages in 10 ms sleeps until the deadline, so 250 ms takes about 25 passes. It stops
// early when SysRefresh reports that the program is ending.
void WinShellUi::Wait(std::chrono::milliseconds ms) {
    const auto end = Now() + ms;
    while (Now() < end) {
        if (!SysRefresh()) break;  // the program is ending
        Sleep(10);
    }
}

std::chrono::steady_clock::time_point WinShellUi::Now() { return std::chrono::steady_clock::now(); }

// Gives local time as seconds since midnight, from 0 to 86399. For example, 13:45:30 gives 13*3600
// + 45*60 + 30 = 49530.
int WinShellUi::SecondsOfDay() {
    SYSTEMTIME t;
    GetLocalTime(&t);
    return t.wHour * 3600 + t.wMinute * 60 + t.wSecond;
}

void InstallWindowedShell() {
    // The function-local statics live until the program ends. Calling this again sets the same
    // pointers once more.
    static WinShellUi ui;
    static WinListUi list;
    SetUi(&ui);
    SetListUi(&list);
}

}  // namespace bruvano
