#pragma once
// The kit's small controls. Each takes (row, column) in the text units of its kind (label
// 15+2 x 6, button 18 x 6, multi-line edit 13 x 8, list box and meter 14 x 8, check box 13 x 7,
// group box 14 x 7, radio buttons 13 x 7+4, folder 15 x 6, date picker 18 x 6) unless lPixel,
// widths and heights in pixels, and the parent window (none: the default window).
#include <functional>

#include "gui/win/control.h"
#include "gui/win/dialog.h"

namespace bruvano::gui {

// A label: fixed text, or the text of a callback re-read by Refresh/Update.
class TSay : public TControl {
public:
    static std::shared_ptr<TSay> New(double nRow, double nCol, const std::string& cText, WndPtr oWnd = nullptr,
                                     int nWidth = 0, int nHeight = 10, std::shared_ptr<TFont> oFont = nullptr,
                                     bool lPixel = false, std::optional<COLORREF> nClrText = {},
                                     std::optional<COLORREF> nClrBack = {}, bool lCenter = false,
                                     bool lRight = false, bool lBorder = false);
    std::string ClassName() const override { return "TSAY"; }
    std::string NativeClass() const override { return "STATIC"; }
    Answer HandleEvent(UINT nMsg, WPARAM wParam, LPARAM lParam) override;
    void Update() override;
    void SetText(const std::string& c) override;
    Answer Colors(HDC hDC, HWND hParent) override;
    std::function<std::string()> bGet;  // text source re-read by Update
    // Persistence (persist_controls.cpp).
    const PClassInfo& PersistInfo() const override;
    PersistentPtr Fresh() const override;
};

// A push button; bAction runs on its click. In a dialog the focused push button is the default
// one (drawn so, pressed by Enter), as the dialog manager makes it when it moves the focus
// itself; the button made default goes back to being one when no push button has the focus.
class TButton : public TControl {
public:
    static std::shared_ptr<TButton> New(double nRow, double nCol, const std::string& cCaption, WndPtr oWnd,
                                        std::function<void(TButton&)> bAction, int nWidth = 60, int nHeight = 14,
                                        bool lDefault = false, bool lPixel = false, bool lCancel = false,
                                        std::shared_ptr<TFont> oFont = nullptr, LogicCb bWhen = nullptr,
                                        std::optional<std::string> cMsg = {});
    std::string ClassName() const override { return "TBUTTON"; }
    std::string NativeClass() const override { return "BUTTON"; }
    Answer Click() override;
    Answer GotFocus(HWND hWndLoseFocus) override;
    Answer KillFocus(HWND hWndGetFocus) override;
    // Pressed by the program: the action runs without the focused field's check.
    void Press();
    std::function<void(TButton&)> bAction;
    bool lDefault = false;
    // Persistence (persist_controls.cpp).
    const PClassInfo& PersistInfo() const override;
    PValue GetProperty(const std::string& cName) override;
    void SetProperty(const std::string& cName, const PValue& v) override;
    PersistentPtr Fresh() const override;
};

}  // namespace bruvano::gui

namespace bruvano::gui {

// Makes sure the common controls (tab, progress, date picker, tooltips) are registered.
void EnsureCommonControls();

// A bitmap button: a picture (file or resource name; a second one while pressed) over an
// optional caption, drawn by the button itself. The bars' buttons are these.
class TBtnBmp : public TControl {
public:
    static std::shared_ptr<TBtnBmp> New(double nTop, double nLeft, int nWidth, int nHeight, const std::string& cBmp1,
                                        const std::string& cBmp2, const std::string& cCaption, WndPtr oWnd,
                                        std::function<void(TBtnBmp&)> bAction,
                                        std::optional<std::string> cToolTip = {}, bool lPixel = true,
                                        std::shared_ptr<TFont> oFont = nullptr);
    ~TBtnBmp() override;
    std::string ClassName() const override { return "TBTNBMP"; }
    std::string NativeClass() const override { return "BUTTON"; }
    Answer HandleEvent(UINT m, WPARAM w, LPARAM l) override;
    Answer Click() override;
    void LoadBitmaps(const std::string& cBmp1, const std::string& cBmp2);
    std::function<void(TBtnBmp&)> bAction;
    bool lGroup = false;
    bool lPressed = false;
    HBITMAP hBitmap1 = nullptr, hBitmap2 = nullptr;
    std::string cBmp1, cBmp2;  // the pictures' names (file or resource)
    // Persistence (persist_controls.cpp).
    const PClassInfo& PersistInfo() const override;
    PValue GetProperty(const std::string& cName) override;
    void SetProperty(const std::string& cName, const PValue& v) override;
    PersistentPtr Fresh() const override;
};

// A group box frame with its label.
class TGroup : public TControl {
public:
    static std::shared_ptr<TGroup> New(double nTop, double nLeft, double nBottom, double nRight,
                                       const std::string& cLabel, WndPtr oWnd = nullptr,
                                       std::optional<COLORREF> nClrFore = {}, std::optional<COLORREF> nClrBack = {},
                                       bool lPixel = false, std::shared_ptr<TFont> oFont = nullptr);
    std::string ClassName() const override { return "TGROUP"; }
    std::string NativeClass() const override { return "BUTTON"; }
    // Persistence (persist_controls.cpp).
    const PClassInfo& PersistInfo() const override;
    PersistentPtr Fresh() const override;
};

// A check box bound to a logical variable; a click writes it.
class TCheckBox : public TControl {
public:
    static std::shared_ptr<TCheckBox> New(double nRow, double nCol, const std::string& cCaption, SetGet bSetGet,
                                          WndPtr oWnd = nullptr, int nWidth = 60, int nHeight = 13,
                                          std::function<void(TWindow&)> bChange = nullptr,
                                          std::shared_ptr<TFont> oFont = nullptr, LogicCb bValid = nullptr,
                                          bool lPixel = false, LogicCb bWhen = nullptr,
                                          std::optional<std::string> cMsg = {});
    std::string ClassName() const override { return "TCHECKBOX"; }
    std::string NativeClass() const override { return "BUTTON"; }
    void Initiate(HWND hDlg) override;
    Answer Click() override;
    void Update() override;
    bool lChecked() const;
    void SetCheck(bool l);
    // Persistence (persist_controls.cpp).
    const PClassInfo& PersistInfo() const override;
    PValue GetProperty(const std::string& cName) override;
    void SetProperty(const std::string& cName, const PValue& v) override;
    PersistentPtr Fresh() const override;
};

// A multi-line edit bound to a text variable; the variable is written when the focus leaves,
// before the check runs.
class TMultiGet : public TControl {
public:
    static std::shared_ptr<TMultiGet> New(double nRow, double nCol, SetGet bSetGet, WndPtr oWnd = nullptr,
                                          int nWidth = 200, int nHeight = 60, std::shared_ptr<TFont> oFont = nullptr,
                                          bool lReadOnly = false, LogicCb bValid = nullptr, LogicCb bWhen = nullptr,
                                          bool lPixel = false, std::optional<std::string> cMsg = {});
    std::string ClassName() const override { return "TMULTIGET"; }
    std::string NativeClass() const override { return "EDIT"; }
    void Initiate(HWND hDlg) override;
    Answer KillFocus(HWND hGet) override;
    void Update() override;
    std::string cText();
    void Assign();
    bool lReadOnly = false;
};

// A date picker bound to a date variable, shown as dd-mm-yyyy.
class TDatePick : public TControl {
public:
    static std::shared_ptr<TDatePick> New(double nRow, double nCol, SetGet bSetGet, WndPtr oWnd = nullptr,
                                          int nWidth = 90, int nHeight = 20, LogicCb bValid = nullptr,
                                          std::shared_ptr<TFont> oFont = nullptr, bool lPixel = false,
                                          std::function<void(TWindow&)> bChange = nullptr, LogicCb bWhen = nullptr);
    std::string ClassName() const override { return "TDATEPICK"; }
    std::string NativeClass() const override { return "SysDateTimePick32"; }
    void Initiate(HWND hDlg) override;
    Answer Notify(WPARAM w, LPARAM l) override;
    void Update() override;
    Date GetDate() const;
    void SetDate(Date d);
};

// One radio button of a TRadMenu.
class TRadMenu;
class TRadio : public TControl {
public:
    std::string ClassName() const override { return "TRADIO"; }
    std::string NativeClass() const override { return "BUTTON"; }
    Answer Click() override;
    void Initiate(HWND hDlg) override;
    bool lChecked = false;
    int nIndex = 0;  // 1-based
    std::weak_ptr<TRadMenu> oRadMenu;
    // A group read back from a form has no screen to hold it: its buttons do, until their
    // windows go.
    std::shared_ptr<TRadMenu> oHeldMenu;
    void Destroy() override;
    // Persistence (persist_controls.cpp).
    const PClassInfo& PersistInfo() const override;
    PValue GetProperty(const std::string& cName) override;
    void SetProperty(const std::string& cName, const PValue& v) override;
    PersistentPtr Fresh() const override;
};

// A group of radio buttons bound to a numeric variable holding the 1-based choice.
class TRadMenu : public std::enable_shared_from_this<TRadMenu> {
public:
    static std::shared_ptr<TRadMenu> New(double nRow, double nCol, const std::vector<std::string>& aItems,
                                         SetGet bSetGet, WndPtr oWnd = nullptr,
                                         std::function<void(TRadMenu&)> bChange = nullptr, int nWidth = 80,
                                         int nHeight = 13, bool lPixel = false, LogicCb bWhen = nullptr);
    int nOption() const;
    void SetOption(int n);
    void Refresh();
    void Enable();
    void Disable();
    SetGet bSetGet;
    std::function<void(TRadMenu&)> bChange;
    std::vector<std::shared_ptr<TRadio>> aItems;
};

// A progress meter: nTotal is the full scale, Set moves it.
class TMeter : public TControl {
public:
    static std::shared_ptr<TMeter> New(double nRow, double nCol, double nActual, double nTotal, WndPtr oWnd = nullptr,
                                       int nWidth = 200, int nHeight = 20, bool lPixel = false,
                                       std::optional<COLORREF> nClrBar = {});
    std::string ClassName() const override { return "TMETER"; }
    std::string NativeClass() const override { return "msctls_progress32"; }
    void Initiate(HWND hDlg) override;
    void Set(double nActual);
    void SetTotal(double nTotal);
    double nActual = 0, nTotal = 100;
};

// A list box of texts bound to the selected text.
class TListBox : public TControl {
public:
    static std::shared_ptr<TListBox> New(double nRow, double nCol, SetGet bSetGet, const std::vector<std::string>& aItems,
                                         WndPtr oWnd = nullptr, int nWidth = 100, int nHeight = 80,
                                         std::function<void(TWindow&)> bChange = nullptr, bool lPixel = false,
                                         std::shared_ptr<TFont> oFont = nullptr, LogicCb bWhen = nullptr,
                                         LogicCb bValid = nullptr);
    std::string ClassName() const override { return "TLISTBOX"; }
    std::string NativeClass() const override { return "LISTBOX"; }
    void Initiate(HWND hDlg) override;
    Answer Change() override;
    void SetItems(const std::vector<std::string>& items);
    void Select(int n);  // 1-based; 0 none
    int GetPos() const;  // 1-based; 0 none
    std::string GetSelText() const;
    std::vector<std::string> aItems;
    // Persistence (persist_controls.cpp).
    const PClassInfo& PersistInfo() const override;
    PValue GetProperty(const std::string& cName) override;
    void SetProperty(const std::string& cName, const PValue& v) override;
    PersistentPtr Fresh() const override;
};

// A tab folder: one page (a child dialog) per prompt. Controls of a page are built with the
// page (aDialogs[i]) as parent; the folder makes its parent the default window again.
class TFolder : public TControl {
public:
    static std::shared_ptr<TFolder> New(double nRow, double nCol, const std::vector<std::string>& aPrompts,
                                        WndPtr oWnd = nullptr, int nWidth = 200, int nHeight = 100, int nOption = 1,
                                        bool lPixel = false, std::optional<COLORREF> nClrFore = {},
                                        std::optional<COLORREF> nClrBack = {});
    std::string ClassName() const override { return "TFOLDER"; }
    std::string NativeClass() const override { return "SysTabControl32"; }
    void Initiate(HWND hDlg) override;
    bool Create(const std::string& className = {}) override;
    Answer Notify(WPARAM w, LPARAM l) override;
    void SetOption(int n);
    void Update() override;
    std::vector<std::string> aPrompts;
    std::vector<std::shared_ptr<TDialog>> aDialogs;
    int nOption = 1;
    std::function<void(int nOption, int nOldOption)> bChange;
    // Persistence (persist_controls.cpp).
    const PClassInfo& PersistInfo() const override;
    PValue GetProperty(const std::string& cName) override;
    void SetProperty(const std::string& cName, const PValue& v) override;
    PersistentPtr Fresh() const override;
    // The pages' entries go into the folder's own pages.
    bool TakeEntry(const PackedEntry& e, LoadReport& report) override;

private:
    void MakePages();
};

}  // namespace bruvano::gui
