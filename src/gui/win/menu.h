#pragma once
// Menus: menu bars, their pull-downs and right-click pop-ups (TMenu), their items
// (TMenuItem), the building functions MENUBEGIN / MENUADDITEM / MENUEND, and the standard
// menus "&Finestra" and "?".
//
// A menu bar:
//   auto bar = MENUBEGIN({.l2007 = true});
//     MENUADDITEM({.cPrompt = "Archivio"});
//     MENUBEGIN();
//       MENUADDITEM({.cPrompt = "Archivio Produttori", .bAction = ..., .cResName = "FOR_MENU"});
//     MENUEND();
//     bar->AddMdi();
//     bar->AddInfo({.bAbout = ...});
//   MENUEND();
//   frame->SetMenu(bar);
// A pop-up: MENUBEGIN({.lPopup = true}) ... MENUEND(); then menu->Activate(row, col, wnd).
//
// Items of pull-downs and pop-ups, and every entry of a 2007 menu, are drawn by the holding
// window (owner-drawn entries; the window hands WM_MEASUREITEM / WM_DRAWITEM to its menus).
// An item's action never runs again while it is still running (a nested loop, a second
// accelerator press): the task it starts is not started twice.
#include <windows.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gui/win/window.h"
#include "table/value.h"

namespace bruvano::gui {

class TMenu;
class TMenuItem;
struct MenuItemArgs;

// A condition: true enables the item, false disables it, no value leaves it as it is.
using MenuWhen = std::function<std::optional<bool>(TMenuItem&)>;

class TMenuItem : public std::enable_shared_from_this<TMenuItem>, public Persistent {
public:
    // An item on its own, with the next free item number (MENUADDITEM adds it to the level).
    static std::shared_ptr<TMenuItem> New(const MenuItemArgs& a);
    ~TMenuItem() override;
    std::string cPrompt;  // "&" before the access letter; a tab before a hint shown right-aligned
    std::optional<std::string> cMsg;
    int nId = 0;
    std::function<void(TMenuItem&)> bAction;
    std::shared_ptr<TMenu> oSubMenu;  // the action when the item opens a sub-menu
    MenuWhen bWhen;
    bool lActive = true, lChecked = false, lHelp = false, lBreak = false;
    HBITMAP hBitmap = nullptr;
    std::weak_ptr<TMenu> oMenu;
    BYTE nVKState = 0;  // FCONTROL, FALT, FSHIFT
    WORD nVirtKey = 0;
    Value Cargo;
    std::function<void(TWindow* oWnd, TMenuItem& item)> OnClick;
    bool lRunning = false;  // its action is running

    void Enable();
    void Disable();
    void SetCheck(bool l);
    void SetPrompt(const std::string& c);
    // Releases the picture and gives the item number back.
    void End();

    bool lEnded_ = false;

    // Persistence; "OnClick" runs the named operation on the window holding the menu.
    std::string ClassName() const override { return "TMENUITEM"; }
    const PClassInfo& PersistInfo() const override;
    PValue GetProperty(const std::string& cName) override;
    void SetProperty(const std::string& cName, const PValue& v) override;
    PersistentPtr Fresh() const override;
    bool BindEvent(const std::string& cEvent, const std::string& cOperation) override;
};

class TMenu : public IMenu, public std::enable_shared_from_this<TMenu>, public Persistent {
public:
    static std::shared_ptr<TMenu> New(bool lPopup = false, TWindow* oWnd = nullptr, bool l2007 = false);
    ~TMenu() override;

    // ---- IMenu, the face the windows use ----
    HMENU Handle() const override { return hMenu; }
    void Command(int id) override;
    HACCEL Accelerators() const override { return oAccTable; }
    void SetWindow(TWindow* w) override;
    void InitPopup(HMENU h) override;
    std::optional<std::string> ItemMessage(int id) const override;
    Answer MeasureItem(MEASUREITEMSTRUCT* mi) override;
    Answer DrawItem(DRAWITEMSTRUCT* di) override;

    // ---- building ----
    void Add(const std::shared_ptr<TMenuItem>& item, bool lRoot = false);
    void Insert(const std::shared_ptr<TMenuItem>& item, int nPos);  // 1-based
    const std::vector<std::shared_ptr<TMenuItem>>& aItems() const { return aMenuItems; }
    void aItems(const std::vector<std::shared_ptr<TMenuItem>>& items);

    // The window menu "&Finestra" for an MDI frame: tile, cascade, next, arrange, iconize and
    // close the children, enabled by how many the frame shows; the frame's client lists the
    // open children at its end.
    void AddMdi();
    // The "?" menu: "&Informazioni" runs bAbout; "&Guida in Linea" is offered when GUIDA.CHM
    // is in the program folder (cPrgDir; empty: the executable's folder) when the menu is built.
    struct InfoArgs {
        std::function<void()> bAbout{};
        std::string cPrgDir{};
    };
    void AddInfo(const InfoArgs& a);
    void AddInfo() { AddInfo(InfoArgs{}); }

    // ---- state ----
    // Applies the conditions of the items (and the 2007 drawing).
    void Initiate();
    std::shared_ptr<TMenuItem> GetMenuItem(int id) const;
    std::shared_ptr<TMenuItem> GetItemOfSubMenu(HMENU h) const;
    std::shared_ptr<TMenu> GetSubMenu(HMENU h) const;
    static std::shared_ptr<TMenu> GetPopup(HMENU h);
    static std::shared_ptr<TMenuItem> LastItem();

    // Shows a pop-up at (row, column) of the window's client area and runs the item chosen,
    // after the pop-up has closed; with lEnd the pop-up is ended afterwards.
    void Activate(int nRow, int nCol, const WndPtr& oWnd, bool lEnd = true);

    void DelItems();
    void Refresh();
    void Reset();
    void Destroy();
    void End();
    void Hilite(int nPos);
    void UnHilite(int nPos);
    void Disable();
    void Enable();

    HMENU hMenu = nullptr;
    std::vector<std::shared_ptr<TMenuItem>> aMenuItems;
    std::weak_ptr<TWindow> oWnd;
    bool lSysMenu = false;
    bool lPopup = false;
    int nHelpId = 0;
    std::string cVarName;
    HACCEL oAccTable = nullptr;
    std::shared_ptr<TMenuItem> oMenuItemPopup;
    bool l2007 = false;

    // ---- persistence ("aItems", "cVarName"; the event "OnInit") ----
    bool Load(std::string_view cText);  // entry count and entries
    std::string ClassName() const override { return "TMENU"; }
    const PClassInfo& PersistInfo() const override;
    PValue GetProperty(const std::string& cName) override;
    void SetProperty(const std::string& cName, const PValue& v) override;
    PersistentPtr Fresh() const override;
    bool BindEvent(const std::string& cEvent, const std::string& cOperation) override;
    void AfterLoad() override;

    // The pull-down that lists the MDI children (AddMdi).
    std::shared_ptr<TMenu> oWindowMenu;

    // Internal: native entry of an item at a position (0-based), and the accelerators of
    // the items of this menu and its sub-menus.
    void AppendNative(const std::shared_ptr<TMenuItem>& item, int nPos = -1, bool lRoot = false);
    void BuildAccelerators();
    bool Shown() const { return lTracking_; }

private:
    bool lTracking_ = false;
    bool lEnded_ = false;
    TWindow* Window() const;
};

// The building functions. The arguments of MENUADDITEM by name:
struct MenuItemArgs {
    std::string cPrompt{};
    std::optional<std::string> cMsg{};
    bool lChecked = false;
    bool lActive = true;
    std::function<void(TMenuItem&)> bAction{};
    std::string cBmpFile{};  // a picture from a file ...
    std::string cResName{};  // ... or from the resources, by name or number ("161")
    BYTE nVKState = 0;
    WORD nVirtKey = 0;
    bool lHelp = false;
    int nHelpId = 0;
    MenuWhen bWhen{};
    bool lBreak = false;
};
struct MenuBeginArgs {
    bool lPopup = false;
    bool lSystem = false;
    TWindow* oWnd = nullptr;  // the window whose system menu is wrapped
    bool l2007 = false;
};
std::shared_ptr<TMenu> MENUBEGIN(const MenuBeginArgs& a);
inline std::shared_ptr<TMenu> MENUBEGIN() { return MENUBEGIN(MenuBeginArgs{}); }
std::shared_ptr<TMenuItem> MENUADDITEM(const MenuItemArgs& a);
std::shared_ptr<TMenu> MENUEND();

// The help viewer: opens a compiled help file at its table of contents. The default loads
// hhctrl.ocx when first needed; tests put their own in place. Answers false when it could
// not open the file.
using HelpViewer = std::function<bool(const std::string& cFile)>;
HelpViewer SetHelpViewer(HelpViewer viewer);
// "&Guida in Linea": the help file of the folder, or a stop message.
void OpenHelpFile(const std::string& cFile);

// A picture for menus and bars: a .bmp file when it exists, else a bitmap resource by name,
// or by number when the name is all digits. 0 when none.
HBITMAP LoadPicture(const std::string& cName);
// Draws a picture with its top-left pixel's colour left out; greyed when disabled.
void DrawPicture(HDC hDC, HBITMAP hBmp, int x, int y, bool lDisabled = false);

}  // namespace bruvano::gui
