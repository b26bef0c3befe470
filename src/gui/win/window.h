#pragma once
// TWindow: the base of every window, dialog and control.
//
// One object wraps one native window (hWnd). Linked objects sit in the program-wide window
// list; the framework's window procedure finds the object by its slot and hands every
// message to HandleEvent, which calls the operation named for the message. An operation
// answering an empty Answer leaves the message to the native default processing (the
// replaced procedure of a subclassed native control, DefFrameProc / DefMDIChildProc for the
// MDI classes, DefWindowProc otherwise); an Answer holding 0 (false) is an answer.
//
// Ownership: objects are always created with std::make_shared and then set up by their
// class's New; screens hold them by shared_ptr. The window list holds a reference only while
// the window is linked and never deletes anything itself; the procedure keeps the object alive
// while one of its handlers runs, so a nested loop may destroy the native window under it.
// After its native window is gone an object acts on its members only (hWnd is 0).
//
// How a control subclasses it (see control.h): derive from TControl, give NativeClass()
// (and ClassName() for the kit's class tests), set the geometry/style/caption members in the
// class's New and finish with Place(parent). Override HandleEvent for the few messages the
// control answers itself and call TControl::HandleEvent for the rest.
#include <windows.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gui/persist.h"

namespace bruvano::gui {

using Answer = std::optional<LRESULT>;
inline Answer Yes(bool b) { return b ? LRESULT(1) : LRESULT(0); }

class TWindow;
class TControl;
class TFont;
class TBrush;
class TIcon;
using WndPtr = std::shared_ptr<TWindow>;

// Notices between windows and controls (they travel as messages).
enum : UINT {
    FM_CLICK = 2048,
    FM_SCROLLUP = 2049,
    FM_SCROLLDOWN = 2050,
    FM_SCROLLPGUP = 2051,
    FM_SCROLLPGDN = 2052,
    FM_CHANGE = 2053,
    FM_COLORS = 2054,
    FM_DRAW = 2056,
    FM_LOSTFOCUS = 2057,
    FM_THUMBPOS = 2058,
    FM_HELPF1 = 2061,
    FM_THUMBTRACK = 2062,
    FM_DROPOVER = 2063,
    FM_CHANGEFOCUS = 2064,
    FM_ASYNCSELECT = 2065,
    FM_CLOSEUP = 2066,
    FM_TASKBAR = 2067,
};

// nLastKey for Shift+Tab, so the check after a move knows which way to go on.
inline constexpr int kShiftTab = 0x10000 | VK_TAB;
// nLastKey for a mouse click (browses record it).
inline constexpr int kClickKey = 1002;

// Menus and bars are built elsewhere; the window reaches them through these faces.
class IMenu {
public:
    virtual ~IMenu() = default;
    virtual HMENU Handle() const = 0;
    virtual void Command(int id) = 0;
    virtual HACCEL Accelerators() const { return nullptr; }
    virtual void SetWindow(TWindow*) {}
    virtual void InitPopup(HMENU) {}
    // Message-bar text of the item with this identifier (none: empty).
    virtual std::optional<std::string> ItemMessage(int id) const { return std::nullopt; }
    // Owner-drawn items (identifier 0 of WM_DRAWITEM / WM_MEASUREITEM); no value: not ours.
    virtual Answer DrawItem(DRAWITEMSTRUCT*) { return std::nullopt; }
    virtual Answer MeasureItem(MEASUREITEMSTRUCT*) { return std::nullopt; }
};

// A tooltip with a title: text, title, title icon (1 when not given), colours.
struct ToolTipInfo {
    std::string cText;
    std::string cTitle;
    int nIcon = 1;
    std::optional<COLORREF> nClrText{}, nClrBack{};
};

// Callback types, with the fixed argument lists the windows call them with.
using MouseCb = std::function<Answer(int nRow, int nCol, int nKeyFlags, TWindow& self)>;
using MoveCb = std::function<Answer(int nRow, int nCol, int nKeyFlags)>;
using KeyCb = std::function<Answer(int nKey, int nFlags, TWindow& self)>;
using SelfCb = std::function<Answer(TWindow& self)>;
using LogicCb = std::function<bool(TWindow& self)>;
using PaintCb = std::function<Answer(HDC hDC, PAINTSTRUCT* ps, TWindow& self)>;
using FocusCb = std::function<Answer(TWindow& self, HWND other)>;
using ResizeCb = std::function<void(int nSizeType, int nWidth, int nHeight)>;
using MovedCb = std::function<void(int nRow, int nCol)>;
using WheelCb = std::function<void(int nKeys, int nDelta, int nX, int nY)>;
using EraseCb = std::function<Answer(HDC hDC)>;
// A program-wide hot key: name and line of the calling routine, then the window.
using HotKeyFn = std::function<Answer(const std::string& proc, int line, TWindow* wnd)>;

class TWindow : public std::enable_shared_from_this<TWindow>, public Persistent {
public:
    struct NewArgs {
        double nTop = 2, nLeft = 2, nBottom = 20, nRight = 70;
        std::string cTitle{};
        DWORD nStyle = 0;
        std::shared_ptr<IMenu> oMenu{};
        std::shared_ptr<TBrush> oBrush{};
        std::shared_ptr<TIcon> oIcon{};
        WndPtr oWnd{};
        bool lVScroll = false, lHScroll = false;
        std::optional<COLORREF> nClrFore{}, nClrBack{};
        HCURSOR oCursor = nullptr;
        std::string cBorder = "SINGLE";
        bool lSysMenu = true, lCaption = true, lMin = true, lMax = true, lPixel = false;
    };
    struct ActivateArgs {
        std::string cShow = "NORMAL";  // HIDDEN, NORMAL, ICONIZED, MAXIMIZED
        MouseCb bLClicked{}, bRClicked{};
        PaintCb bPainted{};
        LogicCb bValid{};
    };

    TWindow();
    virtual ~TWindow();
    TWindow(const TWindow&) = delete;
    TWindow& operator=(const TWindow&) = delete;

    // A top-level (or child) window of class TWINDOW: style composed from the flags,
    // rows of 16 and columns of 8 pixels unless lPixel.
    static std::shared_ptr<TWindow> New(const NewArgs& a);
    static std::shared_ptr<TWindow> New() { return New(NewArgs{}); }
    void Init(const NewArgs& a);  // the body of New, for subclasses

    // The object's class name in upper case, as the kit's class tests use it.
    virtual std::string ClassName() const { return "TWINDOW"; }
    void Register(UINT classStyle = CS_VREDRAW | CS_HREDRAW);
    virtual bool Create(const std::string& className = {});
    void Link(bool subclass = true);
    void UnLink();
    virtual void Activate(const ActivateArgs& a);
    void Activate() { Activate(ActivateArgs{}); }
    virtual bool End();
    virtual void Destroy();
    void AddControl(const WndPtr& c);
    WndPtr Parent() const { return oWnd.lock(); }

    // ---- the dispatcher and the operations it calls ----
    virtual Answer HandleEvent(UINT nMsg, WPARAM wParam, LPARAM lParam);
    // Native default processing of a message the object left unanswered.
    virtual LRESULT DefProc(HWND h, UINT m, WPARAM w, LPARAM l);

    virtual Answer Moved(int nRow, int nCol);
    virtual Answer ReSize(int nSizeType, int nWidth, int nHeight);
    virtual Answer LButtonDown(int nRow, int nCol, int nKeyFlags);
    virtual Answer LButtonUp(int nRow, int nCol, int nKeyFlags);
    virtual Answer LDblClick(int nRow, int nCol, int nKeyFlags);
    virtual Answer RButtonDown(int nRow, int nCol, int nKeyFlags);
    virtual Answer RButtonUp(int nRow, int nCol, int nKeyFlags);
    virtual Answer MButtonDown(int nRow, int nCol, int nKeyFlags);
    virtual Answer MButtonUp(int nRow, int nCol, int nKeyFlags);
    virtual Answer MouseMove(int nRow, int nCol, int nKeyFlags);
    virtual Answer MouseWheel(int nKeys, int nDelta, int nX, int nY);
    virtual Answer KeyDown(int nKey, LPARAM nFlags);
    virtual Answer KeyChar(int nKey, LPARAM nFlags);
    virtual Answer GotFocus(HWND hWndLoseFocus);
    virtual Answer LostFocus(HWND hWndGetFocus);
    virtual Answer KillFocus(HWND hWndGetFocus);
    virtual Answer Command(WPARAM wParam, LPARAM lParam);
    virtual Answer SysCommand(WPARAM nCmd, LPARAM lParam);
    virtual Answer Notify(WPARAM wParam, LPARAM lParam);
    virtual Answer CtlColor(HWND hCtl, HDC hDC);
    virtual Answer HScroll(WPARAM wParam, LPARAM lParam);
    virtual Answer VScroll(WPARAM wParam, LPARAM lParam);
    virtual Answer DrawItem(WPARAM nId, LPARAM pItem);
    virtual Answer MeasureItem(WPARAM nId, LPARAM pItem);
    virtual Answer MenuSelect(int nId, int nFlags, HMENU hMenu);
    virtual Answer MenuChar(int nChar, int nFlags, HMENU hMenu);
    virtual Answer InitMenuPopup(HMENU hPopup, int nPos, bool lSystem);
    virtual Answer Paint();
    virtual Answer EraseBkGnd(HDC hDC);
    virtual Answer BeginPaint();
    virtual Answer EndPaint();
    virtual Answer Close(WPARAM nResult);
    virtual Answer NcActivate(bool lActive);
    virtual Answer NcMouseMove(WPARAM w, int nRow, int nCol);
    virtual Answer QueryEndSession();
    virtual Answer Timer(WPARAM nId, LPARAM l);
    virtual Answer GetMinMaxInfo(LPARAM pInfo);
    virtual Answer QueryDragIcon();
    virtual Answer GetDlgCode(WPARAM nKey, LPARAM pMsg);
    virtual Answer Help(WPARAM w, LPARAM l);
    virtual Answer HelpF1();

    // ---- breadth the program does not use: thin, with the answers of the kit ----
    // Dropped files and drops over the window.
    virtual Answer DropFiles(HDROP hDrop);
    virtual Answer DropOver(int nRow, int nCol, LPARAM nFlags);
    // DDE server side: the initiate is acknowledged with the two atoms unless bDdeInit
    // answers false; an execute is acknowledged with status 1 and its command memory.
    virtual Answer DdeInitiate(HWND hClient, ATOM aApp, ATOM aTopic);
    virtual Answer DdeExecute(HWND hClient, LPARAM hCommands);
    virtual Answer DdeAck(WPARAM w, LPARAM l);
    virtual Answer DdeTerminate(HWND hClient);
    // Socket, serial port and task-bar notices go to their callbacks.
    virtual Answer AsyncSelect(WPARAM w, LPARAM l);
    virtual Answer CommNotify(WPARAM w, LPARAM l);
    virtual Answer TaskBar(WPARAM w, LPARAM l);
    // Palette messages: no palette is realised; QueryNewPalette answers 0 while minimised.
    virtual Answer QueryNewPalette();
    virtual Answer PaletteChanged(HWND hChanger);
    virtual Answer NcPaint() { return std::nullopt; }
    virtual Answer Inspect() { return std::nullopt; }
    virtual Answer HelpTopic() { return std::nullopt; }
    // Edit and designer commands: each runs the callback of its name with the window.
    void Copy();
    void Cut();
    void Delete();
    void Find();
    void FindNext();
    void Paste();
    void Properties();
    void ReDo();
    void Replace();
    void SelectAll();
    void UnDo();
    void Zip(int n);
    void UnZip(int n);
    // Designer events and persistable properties of the class.
    static const std::vector<std::pair<std::string, std::vector<std::string>>>& aEvents();
    static const std::vector<std::string>& aProperties();
    std::string Event(int n) const;  // 1-based; "" out of range
    int EveCount() const;
    std::string Property(int n) const;  // 1-based; "" out of range
    int PropCount() const;
    // ---- persistence (the packed and text forms; Save and SaveToText come with Persistent) ----
    bool SaveFile(const std::string& cFile = {});  // default: cVarName without its first letter + ".ffm"
    bool Load(std::string_view cText);              // entry count and entries
    bool LoadFile(const std::string& cFile = {});
    PersistentPtr ReadFile(const std::string& cFile);
    // The source text of a program that recreates the window; written to the file when named.
    std::string cGenPrg(const std::string& cFile = {});
    // The empty control table (default name from the title); true when it was made.
    bool GenDbf(const std::string& cFile = {});
    const PClassInfo& PersistInfo() const override;
    PValue GetProperty(const std::string& cName) override;
    void SetProperty(const std::string& cName, const PValue& v) override;
    PersistentPtr Fresh() const override;
    bool BindEvent(const std::string& cEvent, const std::string& cOperation) override;
    bool HasParent() const override { return !oWnd.expired(); }
    void VarNameLoaded(const std::string& cVarName) override;
    void AfterLoad() override;

    // VBX controls do not exist on this platform: nothing fires.
    Answer VbxFireEvent(LPARAM) { return std::nullopt; }

    // ---- focus, state and geometry ----
    virtual void SetFocus();
    virtual bool lWhen();
    virtual bool lValid();
    virtual void Enable();
    virtual void Disable();
    void AEvalWhen();
    virtual void Update();
    int nWidth();
    int nHeight();
    void nWidth(int w);
    void nHeight(int h);
    void CoorsUpdate();
    virtual void Move(int nTop, int nLeft, int nWidth = 0, int nHeight = 0, bool lRepaint = true);
    void SetSize(int nWidth, int nHeight, bool lRepaint = true);
    void Center(const WndPtr& over = nullptr);
    void Show();
    void Hide();
    void Maximize();
    void Minimize();
    void Normal();
    void Restore();
    // Repaints the whole window (controls with a value re-read it first).
    virtual void Refresh() { Refresh(true); }
    void Refresh(bool lErase);
    BOOL PostMsg(UINT m, WPARAM w = 0, LPARAM l = 0);
    LRESULT SendMsg(UINT m, WPARAM w = 0, LPARAM l = 0);
    virtual void SetText(const std::string& cText);
    std::string cTitle();
    void cTitle(const std::string& c) { SetText(c); }
    std::string GetText();

    virtual void GoNextCtrl(HWND hCtrl);
    virtual void GoPrevCtrl(HWND hCtrl);
    WndPtr FirstActiveCtrl();
    WndPtr LastActiveCtrl();

    // ---- colours, fonts, drawing ----
    void SetColor(COLORREF nClrFore, COLORREF nClrBack, std::shared_ptr<TBrush> brush = nullptr);
    void SetBrush(std::shared_ptr<TBrush> brush);
    virtual void SetFont(std::shared_ptr<TFont> font);
    std::shared_ptr<TFont> GetFont();
    void SetIcon(std::shared_ptr<TIcon> icon);
    void SetMenu(std::shared_ptr<IMenu> menu);
    virtual void SetMsg(const std::optional<std::string>& cText, bool lDefault = false);
    HDC GetDC();
    void ReleaseDC();
    void DispBegin();
    void DispEnd();
    void Say(int nRow, int nCol, const std::string& cText, std::optional<COLORREF> nClrFore = {},
             std::optional<COLORREF> nClrBack = {}, std::shared_ptr<TFont> font = nullptr, bool lPixel = false,
             bool lTransparent = false, std::optional<UINT> nAlign = {});
    int GetWidth(const std::string& cText, std::shared_ptr<TFont> font = nullptr);

    // ---- tooltips ----
    void CheckToolTip();
    void ShowToolTip();
    void DestroyToolTip();

    // ---- data members (the window's state; names as the screens use them) ----
    HWND hWnd = nullptr;
    WNDPROC nOldProc = nullptr;

    MouseCb bLClicked, bLButtonUp, bLDblClick, bRClicked, bRButtonUp, bMButtonDown, bMButtonUp;
    MoveCb bMMoved;
    KeyCb bKeyDown, bKeyChar;
    SelfCb bInit;
    LogicCb bWhen, bValid;
    PaintCb bPainted;
    FocusCb bGotFocus, bLostFocus;
    ResizeCb bResized;
    MovedCb bMoved;
    WheelCb bMouseWheel;
    EraseCb bEraseBkGnd;
    std::function<void(TWindow& self)> OnResize;
    std::function<Answer(int nRow, int nCol, int nKeyFlags)> OnClick;
    std::function<void(TWindow& self, int nRow, int nCol, int nKeyFlags)> OnMouseMove;
    std::function<void(TWindow& self, int nKey, LPARAM nFlags)> OnKeyDown;
    std::function<void(int nItemId, int nFlags, HMENU hMenu)> bMenuSelect;
    std::function<void(int nRow, int nCol, const std::vector<std::string>& aFiles)> bDropFiles;
    std::function<Answer(std::optional<std::string> cDropInfo, int nRow, int nCol, LPARAM nFlags)> bDropOver;
    std::function<bool(HWND hClient, const std::string& cApp, const std::string& cTopic)> bDdeInit;
    std::function<void(HWND hClient, const std::string& cCommand)> bDdeExecute;
    std::function<Answer(WPARAM, LPARAM)> bCommNotify;
    std::function<void(WPARAM, LPARAM)> bSocket, bTaskBar;
    std::function<void(int n)> bZip, bUnZip;
    std::function<void(TWindow& self)> bCopy, bCut, bDelete, bFind, bFindNext, bPaste, bProperties, bReDo,
        bReplace, bSelectAll, bUnDo;
    std::function<void(TWindow& self)> OnMove, OnPaint;
    bool lVbx = false;

    std::string cCaption, cVarName;
    std::optional<std::string> cMsg;
    std::optional<std::string> cToolTip;
    std::function<std::string()> bToolTip;  // a tooltip given as a callback
    std::optional<ToolTipInfo> aToolTip;     // a tooltip given with a title
    HWND ToolTipHandle() const;              // the tooltip shown for this window, if any
    PAINTSTRUCT* cPS = nullptr;
    int nPaintCount = 0;
    HDC hDC = nullptr;
    int nId = 0;
    bool lActive = true;
    bool lCancel = false, lFocused = false, lVisible = false, lDesign = false, lValidating = false;
    std::optional<bool> lBalloon;
    int nTop = 0, nLeft = 0, nBottom = 0, nRight = 0;
    DWORD nStyle = 0, nExStyle = 0;
    int nChrHeight = 0, nChrWidth = 0;
    int nLastKey = 0;
    COLORREF nClrPane = 0, nClrText = 0;
    std::optional<int> nResult;
    int nHelpId = 0;
    HWND hCtlFocus = nullptr;
    std::vector<WndPtr> aControls;
    std::optional<MINMAXINFO> aMinMaxInfo;
    std::shared_ptr<TBrush> oBrush;
    HCURSOR oCursor = nullptr;
    std::shared_ptr<TFont> oFont;
    std::shared_ptr<TIcon> oIcon;
    std::shared_ptr<IMenu> oMenu, oPopup;
    std::shared_ptr<TWindow> oMsgBar, oBar;
    std::weak_ptr<TWindow> oWnd;      // parent or owner
    std::weak_ptr<TWindow> oCtlFocus;  // the control that has the focus
    std::shared_ptr<TWindow> oTop, oLeft, oBottom, oRight, oClient;
    double nPosition = 0;
    PValue Cargo;  // free value for the screen (arrays and objects too)
    // Windows loaded with a variable name while this one was the default window, by that name.
    std::map<std::string, std::weak_ptr<TWindow>> aVars;

protected:
    // Off-screen buffer of the paint in progress.
    HDC hMemDC_ = nullptr;
    HBITMAP hMemBmp_ = nullptr, hOldBmp_ = nullptr;
    HDC hWndDC_ = nullptr;
    HWND hToolTip_ = nullptr;
};

// ---- module functions ----
int NWINDOWS();
const std::vector<WndPtr>& GETALLWIN();
WndPtr OWNDFROMHWND(HWND h);
WndPtr WNDMAIN();
void SETWNDDEFAULT(const WndPtr& w);
WndPtr GETWNDDEFAULT();
void SETWNDAPP(HWND h);  // only when not yet set
HWND GETWNDAPP();
void ResetWndApp();      // forget the application window (a new run of the loop; tests)
bool SETBALLOON(std::optional<bool> l = std::nullopt);
void WNDCREATEERROR(TWindow& w, const std::string& className);

// A value kept for the next drop on a window; reading it clears it.
void SETDROPINFO(std::optional<std::string> v);
std::optional<std::string> GETDROPINFO();

// Program-wide hot keys, by virtual-key code; an empty action removes the key.
void SETKEY(int nKey, HotKeyFn action);
HotKeyFn GETKEY(int nKey);
void ClearKeys();
// Runs the hot-key action of nKey for a key press in wnd, unless the key-down is an
// auto-repeat (bit 30 of the flags: a key held down) or the key's task is still running
// (see RunOnce). Answers the action's result, 0 when it did not run.
Answer RunHotKey(int nKey, LPARAM nFlags, const std::string& proc, TWindow* wnd);

// The kit's message loop: runs until the quit message; answers its code.
int RunMessageLoop();
bool IsLoopRunning();
// Dispatches pending messages without waiting; false when the quit message came (it is
// posted again so the loop that owns it sees it).
bool SysRefresh();
// Non-modal dialogs whose keyboard messages get the dialog navigation.
bool AddNonModal(HWND h);
bool NonModalHasRoom();
void RemoveNonModal(HWND h);
// The accelerator table the loop translates with, and the window it goes to.
void SetActiveAccel(HWND h, HACCEL a);

// Native parents of a window, nearest first, up to its form (dialog, MDI child, TWINDOW).
std::vector<HWND> SCANPARENTS(HWND h);
bool WNDPARENTS(HWND a, HWND b);

// The system's colour of an index (COLOR_WINDOW ...).
COLORREF GETSYSCOLOR(int nIndex);

// The framework's window procedure (native controls are subclassed into it).
LRESULT CALLBACK FrameworkProc(HWND h, UINT m, WPARAM w, LPARAM l);
// The object linked to a native window, found by its slot (no value when not linked).
WndPtr LinkedObject(HWND h);
HINSTANCE AppInstance();
// Native class name of a window, upper case.
std::string NativeClassName(HWND h);

}  // namespace bruvano::gui
