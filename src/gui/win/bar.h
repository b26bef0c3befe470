#pragma once
// TBar: the strip of bitmap buttons docked along one side of a window (the window's oBar and
// oTop, oLeft, oRight or oBottom slot), or floating in a small tool window. Its buttons are
// bitmap buttons made by the bar-button constructor NewBtn, which asks the bar where the next
// button goes; they paint themselves in the bar's look (2007 gradient bands, warm under the
// mouse, or the classic 3-D face) and do not take the focus. A right click on the bar opens
// the Italian docking pop-up unless bRClicked is set. Geometry: gui/barlayout.h.
//
//   auto bar = TBar::New({.oWnd = child, .nBtnWidth = 110, .nBtnHeight = 40, .l3D = true});
//   bar->NewBtn({.cBmp1 = "321", .cCaption = "Nuovo    ", .bAction = ..., .cToolTip = "...",
//                .cLayout = "LEFT", .oFont = OBARFNT});
//
// A button's action never runs again while it is still running.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gui/barlayout.h"
#include "gui/win/kit.h"

namespace bruvano::gui {

class TBar;

// A button of a bar (class "TBTNBMP"): its own window class, drawn by itself.
class TBarBtn : public TBtnBmp {
public:
    std::string NativeClass() const override { return "TBTNBMP"; }
    Answer HandleEvent(UINT m, WPARAM w, LPARAM l) override;
    Answer Paint() override;
    Answer EraseBkGnd(HDC) override { return 1; }
    Answer LButtonDown(int nRow, int nCol, int nKeyFlags) override;
    Answer LButtonUp(int nRow, int nCol, int nKeyFlags) override;
    Answer MouseMove(int nRow, int nCol, int nKeyFlags) override;
    Answer RButtonDown(int nRow, int nCol, int nKeyFlags) override;
    Answer Click() override;
    void SetFocus() override {}  // bar buttons leave the focus where it is
    // Drops the lit look when the mouse is no longer over the button.
    void LeaveUnlessUnderMouse();

    std::string cLayout = "TOP";  // the picture above the caption, or "LEFT" of it
    // Where the picture's top left and the caption's box go in the client area, with the
    // caption's DrawText format; a pressed button draws both a pixel lower and righter.
    struct Faces {
        POINT picture{};
        RECT caption{};
        UINT format = 0;
    };
    Faces Lay(const RECT& client) const;
    bool lMOver = false;
    bool lBtnDown = false;
    bool lRunning = false;
    barlayout::Box box;
    std::weak_ptr<TBar> oBar;
    PValue GetProperty(const std::string& cName) override;
    void SetProperty(const std::string& cName, const PValue& v) override;
    PersistentPtr Fresh() const override;
};

// The arguments of the bar-button constructor, by name.
struct BarBtnArgs {
    std::string cBmp1{}, cBmp2{};  // picture (file or resource), and the one shown pressed
    std::string cCaption{};
    std::function<void(TBtnBmp&)> bAction{};
    bool lGroup = false;
    std::optional<std::string> cToolTip{};
    std::optional<std::string> cMsg{};
    std::shared_ptr<TFont> oFont{};
    std::string cLayout = "TOP";
    LogicCb bWhen{};
    std::shared_ptr<IMenu> oPopup{};  // the button opens a menu of its own
    int nPos = 0;                     // insert before this button (1-based); 0 appends
};

using GradientCb = std::function<std::vector<barlayout::Band>(bool lMouseOver)>;

class TBar : public TControl {
public:
    struct NewArgs {
        WndPtr oWnd{};
        int nBtnWidth = 28, nBtnHeight = 28;
        bool l3D = false;
        std::string cPosition = "TOP";
        HCURSOR oCursor = nullptr;
        bool l2007 = true;
    };
    static std::shared_ptr<TBar> New(const NewArgs& a);
    // A bar of the given rectangle that is not docked on a side; always in the 2007 look.
    static std::shared_ptr<TBar> NewAt(int nTop, int nLeft, int nWidth, int nHeight, int nBtnWidth, int nBtnHeight,
                                       WndPtr oWnd, bool l3D = false, const std::string& cPosition = "TOP",
                                       HCURSOR oCursor = nullptr);
    std::string ClassName() const override { return "TBAR"; }
    std::string NativeClass() const override { return "TBAR"; }

    // The bar-button constructor. A bar defined on a dialog that has not started yet makes
    // its buttons when it starts: NewBtn answers the button all the same, without a window.
    std::shared_ptr<TBarBtn> NewBtn(const BarBtnArgs& a);
    void Add(const std::shared_ptr<TBtnBmp>& oBtn, int nPos = 0);
    int GetBtnTop(bool lGroup);
    int GetBtnLeft(bool lGroup, int nPos = 0);
    void AddGroup(int n);  // 1-based
    void DelGroup(int n);
    void Del(int n);
    void BtnAdjust();
    std::vector<std::shared_ptr<TBarBtn>> Buttons() const;

    void GoTop();
    void GoLeft();
    void GoRight();
    void GoDown();
    void Float();
    void FloatClick(int nRow, int nCol, const WndPtr& oFloatWnd);

    Answer RButtonDown(int nRow, int nCol, int nKeyFlags) override;
    Answer Paint() override;
    Answer EraseBkGnd(HDC) override { return 1; }
    void Adjust() override;

    barlayout::Look GetLook() const { return barlayout::Look{l3D, l2007}; }
    barlayout::Mode GetMode() const { return static_cast<barlayout::Mode>(nMode); }
    // The sides of the window that the bar could move to.
    barlayout::Free FreeSides() const;

    int nGroups = 0;
    int nMode = barlayout::kTop;
    int nBtnWidth = 28, nBtnHeight = 28;
    bool l3D = false;
    bool l2007 = true;
    GradientCb bClrGrad;
    std::shared_ptr<TWindow> oFloat;  // the tool window while floating
    // Persistence (persist_controls.cpp).
    const PClassInfo& PersistInfo() const override;
    PValue GetProperty(const std::string& cName) override;
    void SetProperty(const std::string& cName, const PValue& v) override;
    PersistentPtr Fresh() const override;
    // Buttons read back replace the bar's; a bar defined on a dialog that has not started
    // makes them when it starts.
    bool TakeEntry(const PackedEntry& e, LoadReport& report) override;
    void Initiate(HWND hDlg) override;

    // Internal: docking from the floating window's menus.
    void Dock(barlayout::Mode m);

private:
    void GoSide(barlayout::Mode m);
    void LeaveSlot();
    void TakeSlot();
    void Unfloat();
    void Relayout();
    std::vector<barlayout::Btn> Flags() const;
    // A button made from its arguments, then put on the bar (at position nPos, 0 last).
    std::shared_ptr<TBarBtn> MakeBtn(const BarBtnArgs& a);
    void AttachBtn(const std::shared_ptr<TBarBtn>& b, int nPos = 0);
    // Buttons asked for while the bar has no window yet (defined on a dialog not started).
    std::vector<std::shared_ptr<TBarBtn>> pending_;
};

// Fills a rectangle (inclusive coordinates) with gradient bands along its height, or across
// its width when lVertical is false.
void GRADIENTFILL(HDC hDC, int nTop, int nLeft, int nBottom, int nRight, const std::vector<barlayout::Band>& aBands,
                  bool lVertical = true);

}  // namespace bruvano::gui
