#pragma once
// The message bar at the bottom of a window (TMsgBar), its right-hand items (TMsgItem) and
// the kit's timers (TTimer). The bar shows a message at its left: the one set by SetMsg, else
// its default text; items stand right-aligned, left to right as added. The clock, date and
// keyboard items are refreshed by the bar's timer every second.
#include <functional>

#include "gui/win/control.h"

namespace bruvano::gui {

class TTimer {
public:
    static std::shared_ptr<TTimer> New(int nInterval, std::function<void()> bAction, WndPtr oWnd);
    void Activate();
    void DeActivate();
    void End() { DeActivate(); }
    // Runs the action of the timer with this identifier (WM_TIMER); false when none.
    static bool Run(UINT_PTR nId);
    ~TTimer();
    UINT_PTR nId = 0;
    int nInterval = 1000;
    std::function<void()> bAction;
    std::weak_ptr<TWindow> oWnd;
    bool lActive = false;
};

class TMsgBar;

class TMsgItem {
public:
    static std::shared_ptr<TMsgItem> New(const std::shared_ptr<TMsgBar>& oMsgBar, const std::string& cMsg, int nWidth,
                                         std::shared_ptr<TFont> oFont = nullptr, std::optional<COLORREF> nClrFore = {},
                                         std::optional<COLORREF> nClrBack = {}, std::function<void()> bAction = nullptr,
                                         std::optional<std::string> cToolTip = {});
    void SetText(const std::string& c);
    std::string cMsg;
    std::function<std::string()> bMsg;  // re-read by the bar's timer (clock, date)
    std::function<bool()> bActive;      // greyed while false (keyboard toggles)
    int nWidth = 0;
    std::optional<COLORREF> nClrFore, nClrBack;
    std::shared_ptr<TFont> oFont;
    std::function<void()> bAction;
    std::optional<std::string> cToolTip;
    std::weak_ptr<TMsgBar> oMsgBar;
    RECT rc{};  // where it stands on the bar
};

class TMsgBar : public TControl {
public:
    static std::shared_ptr<TMsgBar> New(WndPtr oWnd, const std::string& cPrompt = "", bool lCentered = false,
                                        bool lClock = false, bool lDate = false, bool lKbd = false,
                                        std::optional<COLORREF> nClrFore = {}, std::optional<COLORREF> nClrBack = {},
                                        std::shared_ptr<TFont> oFont = nullptr, bool l2007 = true);
    std::string ClassName() const override { return "TMSGBAR"; }
    std::string NativeClass() const override { return "TMSGBAR"; }
    void SetMsg(const std::optional<std::string>& cText, bool lDefault = false) override;
    const std::string& cShown() const { return cShown_; }
    void AddItem(const std::shared_ptr<TMsgItem>& item);
    void Adjust() override;
    void AdjBottom() override { Adjust(); }
    Answer Paint() override;
    Answer LButtonDown(int nRow, int nCol, int nKeyFlags) override;
    Answer HandleEvent(UINT m, WPARAM w, LPARAM l) override;
    void Destroy() override;

    std::string cMsgDef;
    bool lCentered = false, l2007 = true;
    std::vector<std::shared_ptr<TMsgItem>> aItem;
    std::shared_ptr<TTimer> oTimer;

private:
    std::string cShown_;
    bool lDefaultShown_ = true;
};

}  // namespace bruvano::gui
