#pragma once
// TControl: the base of every control (kit controls, edit fields, combo boxes, bitmaps,
// browses, bars).
//
// A control class:
//   class TMyCtl : public TControl {
//   public:
//       std::string ClassName() const override { return "TMYCTL"; }
//       std::string NativeClass() const override { return "EDIT"; }   // or a class it registers
//       void New(double row, double col, ..., WndPtr parent = nullptr) {
//           nTop = ...; nLeft = ...; nBottom = ...; nRight = ...;    // pixels in the parent
//           nStyle = WS_CHILD | WS_VISIBLE | WS_TABSTOP | ...; cCaption = ...;
//           Place(parent);                                           // always last
//       }
//       Answer HandleEvent(UINT m, WPARAM w, LPARAM l) override {
//           if (m == ...) return ...;                                // what it answers itself
//           return TControl::HandleEvent(m, w, l);
//       }
//   };
//   auto c = std::make_shared<TMyCtl>(); c->New(...);
//
// Place puts the control on its parent (none: the default window). On a dialog that has no
// native window yet the control is only announced (TDialog::DefControl: identifier, template
// item) and Initiate(hDlg) attaches it when the dialog starts; otherwise the native control is
// created at once and added to the parent's controls. Override Initiate to finish a control
// its dialog has just built (call TControl::Initiate first).
//
// Validation: when the focus leaves a control for another control of the same form, the check
// is queued (FM_LOSTFOCUS) and runs after the focus change: lValid(); on failure the focus
// goes back. Cancel buttons (lCancel) take the focus without it. Controls record the
// navigation keys (Tab, Shift+Tab as kShiftTab, Enter, Up, Down) in the parent's nLastKey.
//
// A button pressed without the mouse (its Alt+letter, which the dialog manager turns into
// BM_CLICK) acts as a click does: it takes the focus, the check queued by the control that
// had it runs at once, and the press goes on only when the focus stayed on the button all
// along (a failed check takes it back; a message or picker opened by the check takes it away).
#include <optional>
#include <string>

#include "gui/dlgtemplate.h"
#include "gui/win/window.h"
#include "table/value.h"

namespace bruvano::gui {

// Get/set binding of a control to a variable: called with no value it answers the value,
// with one it assigns it.
using SetGet = std::function<Value(const std::optional<Value>&)>;
SetGet BindVar(Value& v);
SetGet BindVar(std::string& v);
SetGet BindVar(double& v);
SetGet BindVar(int& v);
SetGet BindVar(bool& v);
SetGet BindVar(Date& v);

class TControl : public TWindow {
public:
    std::string ClassName() const override { return "TCONTROL"; }
    virtual std::string NativeClass() const = 0;

    // The common end of every control's New (see above).
    void Place(WndPtr parent);
    // While one lives, Place only notes the parent: no native window, no identifier, no place
    // in a form. Persistence makes the fresh objects it compares with this way.
    struct Unplaced {
        Unplaced();
        ~Unplaced();
        Unplaced(const Unplaced&) = delete;
        Unplaced& operator=(const Unplaced&) = delete;
    };
    // The template item of a control defined before its dialog started.
    virtual DlgItem TemplateItem(int baseX, int baseY) const;
    // Attach the native control the dialog created (identifier nId); error 1 when missing.
    virtual void Initiate(HWND hDlg);
    bool Create(const std::string& className = {}) override;

    Answer HandleEvent(UINT nMsg, WPARAM wParam, LPARAM lParam) override;
    Answer GotFocus(HWND hWndLoseFocus) override;
    Answer KillFocus(HWND hWndGetFocus) override;
    Answer KeyDown(int nKey, LPARAM nFlags) override;
    Answer GetDlgCode(WPARAM nKey, LPARAM pMsg) override;
    bool End() override;

    // Notices.
    virtual Answer Click();
    virtual Answer Change();
    virtual Answer Colors(HDC hDC, HWND hWndParent);
    virtual Answer KeyUp(int nKey, LPARAM nFlags);
    // The queued check after the focus left for hWndGetFocus.
    virtual void CtlLostFocus(HWND hWndGetFocus);
    // BM_CLICK: the press of a button that was not made with the mouse (see above).
    Answer PressAsClick(WPARAM wParam, LPARAM lParam);
    // A click, or a press standing for one, moves the focus with no key: a key pressed before
    // (Enter taken by a list, an arrow that moved its rows) is forgotten by this control's
    // window and by the window of the control that has the focus, whose check would otherwise
    // take it for the key that moved the focus and move it on, away from what was clicked.
    void LeaveNoKey();

    // Re-reads the bound variable (Update) and repaints.
    using TWindow::Refresh;
    void Refresh() override {
        Update();
        TWindow::Refresh(true);
    }
    void Update() override {}
    // Persistence: a control's place and size are its members (a control defined on a dialog
    // stands on screen at twice them), not its window's.
    PValue GetProperty(const std::string& cName) override;

    // Layout along the parent's sides (bars, message bars, client controls).
    virtual void AdjTop();
    virtual void AdjBottom();
    virtual void AdjLeft();
    virtual void AdjRight();
    virtual void AdjClient();
    virtual void Adjust() {}

    SetGet bSetGet;
    std::function<void(TWindow& self)> bChange;
    bool lUpdate = false;
    bool lDrag = false;
    bool lTransparent = false;
    // A browse whose key handler is a list window's or picker's: F1-F4 are its own.
    bool lListKeys = false;
    bool lDefined = false;  // announced to a dialog not yet started
    bool lCheckFailed = false;  // the check run when the focus last left refused
    bool lFocusLost = false;    // the focus left since a press took it

    // Kit helpers.
    static int NextId();
    // Top-left from (row, column) in text units of rowPx x colPx pixels (or pixels), with the
    // extra pixels a kind of control adds; width and height in pixels.
    void SetCoors(double nRow, double nCol, int nWidth, int nHeight, double rowPx, double colPx, bool lPixel,
                  int plusTop = 0, int plusLeft = 0);  // 101, 102, ... up to 30000, then 100 and on
};

}  // namespace bruvano::gui
