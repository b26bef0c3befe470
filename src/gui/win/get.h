#pragma once
// TGet: the single-line edit field of every data-entry screen.
//
// The field is bound to one variable through bSetGet and edits it through a picture. Typing
// goes to the edit state (oGet, a pure EditState); the native EDIT control only shows the
// edit text and the caret, it never edits by itself. The variable is written when the focus
// leaves (before the check runs), by cText/VarPut, and by the editing operations that say
// so (cut, paste by the native control, the decimal jump, a refused bad date).
//
// Invariant: while oGet is active its buffer has a fixed length; the native control shows
// that buffer (masked for a password field), or the picture's display text when the state is
// closed.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "gui/picture.h"
#include "gui/win/control.h"

namespace bruvano::gui {

class TGet : public TControl {
public:
    // bChange(key, flags, field): may answer false to stop the default handling of a key
    // (called with key 0 after a paste, cut or step). Answering nothing counts as true.
    using ChangeFn = std::function<std::optional<bool>(int nKey, int nFlags, TGet& self)>;
    using PostKeyFn = std::function<void(TGet& self, const std::string& cText)>;

    struct NewArgs {
        double nRow = 0, nCol = 0;
        SetGet bSetGet{};  // none: a private text of 50 blanks
        WndPtr oWnd{};
        int nWidth = 0;   // 0: (1 + length of the initial text) x 3.5
        int nHeight = 0;  // 0: the font's height, else 12
        std::string cPict{};
        LogicCb bValid{};
        std::optional<COLORREF> nClrFore{}, nClrBack{};
        std::shared_ptr<TFont> oFont{};
        bool lDesign = false;
        HCURSOR oCursor = nullptr;
        bool lPixel = false;  // row and column are pixels, else 13 and 8 pixels a unit
        std::optional<std::string> cMsg{};
        bool lUpdate = false;
        LogicCb bWhen{};
        bool lCenter = false, lRight = false;
        ChangeFn bChange{};
        bool lReadOnly = false, lPassword = false, lNoBorder = false;
        int nHelpId = 0;
        std::string cVarName{};
    };

    static std::shared_ptr<TGet> New(const NewArgs& a);
    // Takes over an edit control of a started dialog (or of a dialog being built) by its
    // identifier; used by the combo box for its edit part.
    static std::shared_ptr<TGet> ReDefine(int nId, SetGet bSetGet, const WndPtr& oWnd, const std::string& cPict = {},
                                          bool lReadOnly = false);
    // The same on an existing native edit window (the edit part of a combo box).
    void Attach(HWND hEdit, const WndPtr& owner);

    std::string ClassName() const override { return "TGET"; }
    std::string NativeClass() const override { return "EDIT"; }
    void Initiate(HWND hDlg) override;
    bool Create(const std::string& className = {}) override;

    // ---- the variable and the text ----
    Value VarGet() { return bSetGet ? bSetGet(std::nullopt) : Value(); }
    Value GetValue() { return VarGet(); }  // the Value operation
    void VarPut(const Value& v) { if (bSetGet) bSetGet(v); }
    void Assign();  // the edit text into the variable when the edit state is active
    std::string cText();
    void cText(const Value& v);
    void Refresh();
    void Update() override { if (lUpdate) Refresh(); }
    void UnDo();

    // ---- caret and selection (positions of SetPos 1-based, of the Sel operations 0-based) ----
    void SetPos(int nStart = 1, std::optional<int> nEnd = std::nullopt);
    void SetSel(int nStart, int nEnd);
    void GetSelPos(int& nStart, int& nEnd) const;
    std::string GetSel() const;
    void GetDelSel(int nStart, int nEnd);
    void SelectAll() { SetSel(0, -1); }
    void HideSel();
    void GoHome();
    void EditUpdate();
    void DispText();
    void LimitText() { if (hWnd) SendMessageW(hWnd, EM_LIMITTEXT, 0, 0); }
    void SetMargins(int nLeft, int nRight);
    void GetMargins(int& nLeft, int& nRight) const;
    void SetCueBanner(const std::string& cText);

    // ---- clipboard ----
    void Copy();
    void Cut();
    void Paste(std::optional<std::string> cText = std::nullopt);

    // ---- events ----
    Answer HandleEvent(UINT nMsg, WPARAM wParam, LPARAM lParam) override;
    Answer GotFocus(HWND hLose) override;
    Answer KillFocus(HWND hGet) override;
    Answer KeyDown(int nKey, LPARAM nFlags) override;
    Answer KeyChar(int nKey, LPARAM nFlags) override;
    Answer KeyUp(int nKey, LPARAM nFlags) override;
    Answer LButtonDown(int nRow, int nCol, int nKeyFlags) override;
    Answer LButtonUp(int nRow, int nCol, int nKeyFlags) override;
    Answer RButtonDown(int nRow, int nCol, int nKeyFlags) override;
    Answer GetDlgCode(WPARAM nKey, LPARAM pMsg) override;
    Answer Paint() override;
    Answer EraseBkGnd(HDC) override { return std::nullopt; }
    bool lValid() override;

    // The program-wide insert mode (off at start), shared by all fields.
    static bool InsertMode();
    static void SetInsertMode(bool on);

    // ---- members ----
    EditState oGet;
    int nPos = 1;
    bool lReadOnly = false;
    bool lPassword = false;
    std::string cPicture;
    bool lDisColors = true;
    ChangeFn bChange;  // the field's own change callback (see ChangeFn)
    PostKeyFn bPostKey;
    std::optional<COLORREF> nClrTextDis, nClrPaneDis;
    bool lCenter = false, lRight = false;
    // Set when the field is the edit part of a combo box: it shows the value the variable
    // had when the focus came and hands Tab to the combo box's owner.
    std::weak_ptr<TWindow> oComboOwner;
    // Keys of the edit part of a combo box, before the field's own handling (Tab, Enter).
    std::function<Answer(int nKey, LPARAM nFlags)> bComboKey;
    // The combo box's rules when its edit part loses the focus (in place of the field's check).
    std::function<void(HWND hGet)> bComboLeave;
    // Persistence (persist_controls.cpp).
    const PClassInfo& PersistInfo() const override;
    PValue GetProperty(const std::string& cName) override;
    void SetProperty(const std::string& cName, const PValue& v) override;
    PersistentPtr Fresh() const override;

private:
    void ActivateState();
    void ShowCaretAt(int pos);
    void ShowTextOnly();
    std::string ShownText() const;
    bool CallChange(int nKey, int nFlags);
    void TakeNativeText();  // after the native control pasted or cut
    bool TakeHiddenAfresh();
    void PasteHidden();
    void DeleteSelection();
    void DrawCaret();
    Answer EnterKey(LPARAM nFlags);

    std::string privateVar_;  // the variable of a field built without a callback
    bool pressTookFocus_ = false;  // the left press now held down gave the field the focus
    // A hidden field cannot be edited in place knowingly, its text being masks: from the moment
    // it is entered from within its form until its first edit (a character, Backspace, Delete,
    // a paste) its whole text is selected, and that edit replaces it, as a Windows password box
    // does. A switch to another window and back leaves it as it was.
    bool replaceHidden_ = false;
    // The focus last went to another form, another program or nowhere: see GotFocus.
    bool leftForm_ = false;
    // ... and that was another program's window or none: a field other than a hidden one keeps
    // its edit open for the return, so what is typed next goes on from where it was.
    bool leftProgram_ = false;
    Value undo_;
};

}  // namespace bruvano::gui
