#pragma once
// The MDI classes: the frame (the main window), its client (the area behind the children,
// native class MDICLIENT) and the child windows (list windows). The frame's client control is
// the MDI client, laid out between the bars; children live inside the client. Every way of
// closing the frame (close box, Alt+F4, a close request from another program, the end of the
// session) goes through End, which refuses while a modal window is up or its question is,
// otherwise asks its bValid once and then closes the program's other windows (a preview), the
// children and itself.
#include "gui/win/control.h"

namespace bruvano::gui {

class TMdiChild;

class TMdiClient : public TControl {
public:
    std::string ClassName() const override { return "TMDICLIENT"; }
    std::string NativeClass() const override { return "MDICLIENT"; }
    // The children in creation order (closed ones leave the list).
    std::vector<std::shared_ptr<TMdiChild>> aWnd;
    void Tile(bool lVertical);
    void Cascade();
    void ArrangeIcons();
    void IconizeAll();
    void NextWindow();
    // Closes the children, the last opened first; stops at one that refuses: false.
    bool CloseAll();
    std::shared_ptr<TMdiChild> GetActive();
};

class TMdiFrame : public TWindow {
public:
    struct NewArgs {
        double nTop = 0, nLeft = 0, nBottom = 32768, nRight = 32768;  // 32768: the system's choice
        std::string cTitle{};
        DWORD nStyle = 0;
        std::shared_ptr<IMenu> oMenu{};
        std::shared_ptr<TBrush> oBrush{};
        std::shared_ptr<TIcon> oIcon{};
        std::optional<COLORREF> nClrFore{}, nClrBack{};
        bool lVScroll = false, lHScroll = false;
        bool lPixel = false;
        HMENU hWindowMenu = nullptr;  // the pull-down that lists the children
    };
    static std::shared_ptr<TMdiFrame> New(const NewArgs& a);
    std::string ClassName() const override { return "TMDIFRAME"; }
    LRESULT DefProc(HWND h, UINT m, WPARAM w, LPARAM l) override;
    void Activate(const ActivateArgs& a) override;
    using TWindow::Activate;
    bool End() override;
    Answer Close(WPARAM nResult) override;
    Answer ReSize(int nSizeType, int nWidth, int nHeight) override;
    Answer Command(WPARAM wParam, LPARAM lParam) override;

    std::shared_ptr<TMdiClient> oWndClient;

private:
    bool lAsking_ = false;  // End is asking bValid
};

class TMdiChild : public TWindow {
public:
    struct NewArgs {
        double nTop = 0, nLeft = 0, nBottom = 32768, nRight = 32768;
        std::string cTitle{};
        DWORD nStyle = 0;
        std::shared_ptr<IMenu> oMenu{};
        std::shared_ptr<TMdiFrame> oWnd{};  // none: the frame of the application window
        std::shared_ptr<TIcon> oIcon{};
        std::optional<COLORREF> nClrFore{}, nClrBack{};
        std::shared_ptr<TBrush> oBrush{};
        bool lSysMenu = true, lCaption = true, lMin = true, lMax = true;
        bool lPixel = false;
    };
    static std::shared_ptr<TMdiChild> New(const NewArgs& a);
    std::string ClassName() const override { return "TMDICHILD"; }
    bool Create(const std::string& className = {}) override;
    LRESULT DefProc(HWND h, UINT m, WPARAM w, LPARAM l) override;
    void Activate(const ActivateArgs& a) override;
    using TWindow::Activate;
    Answer GotFocus(HWND hWndLoseFocus) override;
    Answer KeyDown(int nKey, LPARAM nFlags) override;
    void Destroy() override;
    // bValid, then the window goes at once (the frame's "close all").
    bool CloseNow();
    bool End() override;
    // A close request that did not come through End (another program's, a test's) asks
    // bValid too: a list window closes its table there.
    Answer Close(WPARAM w) override;

    std::shared_ptr<TMdiClient> Client() const;

private:
    bool lAsked_ = false;  // End asked bValid for the WM_CLOSE it posted
};

// The program's main window, when the shell has set it: BRW_COL reads its client width.
void SetMainWindow(const std::shared_ptr<TMdiFrame>& w);
std::shared_ptr<TMdiFrame> MainWindow();

}  // namespace bruvano::gui
