#pragma once
// TDialog: every record dialog, picker, prompt and progress window, and the pages of a
// folder. The template is built in memory when the dialog starts, from its own rectangle and
// title and the items of the controls defined on it (in definition order). Modal dialogs keep
// the caller in Activate; non-modal ones return at once and live in the message loop.
//
// Command rules: a click from a control while the focused control's check fails is dropped
// (cancel-flag buttons excepted); Escape and the close command end the dialog with 2 through
// End, which asks only the dialog's own bValid.
#include "gui/win/control.h"

namespace bruvano::gui {

class TDialog : public TWindow {
public:
    struct NewArgs {
        double nTop = 0, nLeft = 0, nBottom = 10, nRight = 40;  // rows and columns, or pixels
        std::string cTitle{};
        DWORD nStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
        std::optional<COLORREF> nClrText{}, nClrPane{};
        std::shared_ptr<TBrush> oBrush{};
        WndPtr oWnd{};
        bool lPixel = false;
        std::shared_ptr<TIcon> oIcon{};
        std::shared_ptr<TFont> oFont{};
        int nHelpId = 0;
        int nWidth = 0, nHeight = 0;  // given: the dialog is in pixels
        bool lTransparent = false;
    };
    struct ActivateArgs {
        MouseCb bLClicked{}, bRClicked{};
        MovedCb bMoved{};
        PaintCb bPainted{};
        bool lCentered = false;
        LogicCb bValid{};
        bool lModal = true;
        SelfCb bInit{};
        LogicCb bWhen{};
    };

    static std::shared_ptr<TDialog> New(const NewArgs& a);
    static std::shared_ptr<TDialog> New() { return New(NewArgs{}); }
    void Init(const NewArgs& a);
    std::string ClassName() const override { return "TDIALOG"; }

    void DefControl(const std::shared_ptr<TControl>& c);
    void Activate(const ActivateArgs& a);
    void Activate() { Activate(ActivateArgs{}); }
    void Activate(const TWindow::ActivateArgs&) override { Activate(ActivateArgs{}); }
    bool End() override { return End(2); }
    bool End(int nResult);
    std::vector<uint8_t> cToChar(HWND hOwner) const;
    Answer Initiate(HWND hFocus, HWND hDlg);
    Answer Display();
    HWND GetItem(int nId) const;
    HWND GetHotPos(wchar_t ch, HWND hSkip) const;
    void ChangeFocus() { PostMsg(FM_CHANGEFOCUS); }
    // Docks the dialog along the top of its parent's client area.
    void AdjTop();
    // Makes the control the one filling the client area and lays out again.
    void SetControl(const WndPtr& c);

    Answer HandleEvent(UINT nMsg, WPARAM wParam, LPARAM lParam) override;
    Answer Command(WPARAM wParam, LPARAM lParam) override;
    Answer KeyDown(int nKey, LPARAM nFlags) override;
    Answer KeyChar(int nKey, LPARAM nFlags) override;
    Answer SysCommand(WPARAM nCmd, LPARAM lParam) override;
    Answer Close(WPARAM nResult) override;
    Answer Paint() override;
    Answer EraseBkGnd(HDC hDC) override;
    Answer GotFocus(HWND) override;
    Answer LostFocus(HWND) override;
    Answer QueryEndSession() override;
    void Destroy() override;
    void SetFont(std::shared_ptr<TFont> font) override;
    void GoNextCtrl(HWND hCtrl) override;
    void GoPrevCtrl(HWND hCtrl) override;

    bool lCentered = false;
    bool lModal = true;
    bool lModify = true;
    SelfCb bStart;  // once, after the first paint
    bool lHelpIcon = false;
    bool lTransparent = false;
    std::function<void(bool lActive, TWindow& self)> bNcActivate;
    // Persistence (persist_controls.cpp).
    const PClassInfo& PersistInfo() const override;
    PValue GetProperty(const std::string& cName) override;
    void SetProperty(const std::string& cName, const PValue& v) override;
    PersistentPtr Fresh() const override;
    // Controls read back replace the dialog's and are made on it.
    bool TakeEntry(const PackedEntry& e, LoadReport& report) override;

    // Dialogs being activated right now, and the Escape switch.
    static int ActivationsInProgress();
};

bool SETDIALOGESC(std::optional<bool> l = std::nullopt);

}  // namespace bruvano::gui
