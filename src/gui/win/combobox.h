#pragma once
// TComboBox: the drop-down choice control (native "COMBOBOX"). The chosen item goes to the
// variable as its position when the variable holds a number, else as its text (or, with an
// edit part, the typed text; leaving the edit part with a newly typed text that begins an
// item chooses that item for bChange, while the variable keeps the text). Styles: 1 simple, 2 drop-down with an edit part (a TGet on the
// native edit child), 3 drop-down list (the default).
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gui/win/get.h"

namespace bruvano::gui {

class TComboBox : public TControl {
public:
    using ChangeFn = std::function<void(TComboBox& self, const std::string& cText)>;
    using ValidFn = std::function<bool(TGet* oGet, TComboBox& self)>;

    struct NewArgs {
        double nRow = 0, nCol = 0;  // rows of 14 and columns of 8 pixels, or pixels with lPixel
        SetGet bSetGet{};
        std::vector<std::string> aItems{};
        int nWidth = 40, nHeight = 60;  // the height includes the dropped list
        WndPtr oWnd{};
        int nHelpId = 0;
        ChangeFn bChange{};
        ValidFn bValid{};
        std::optional<COLORREF> nClrFore{}, nClrBack{};
        bool lPixel = false;
        std::shared_ptr<TFont> oFont{};
        std::optional<std::string> cMsg{};
        bool lUpdate = false;
        LogicCb bWhen{};
        bool lDesign = false;
        int nStyle = 3;
        std::string cPict{};
        TGet::ChangeFn bEditChange{};
    };

    static std::shared_ptr<TComboBox> New(const NewArgs& a);

    std::string ClassName() const override { return "TCOMBOBOX"; }
    std::string NativeClass() const override { return "COMBOBOX"; }
    bool Create(const std::string& className = {}) override;
    void Initiate(HWND hDlg) override;

    void Default();
    void Add(const std::string& cItem, int nPos = 0);
    void Insert(const std::string& cItem, int nPos);
    void Modify(const std::string& cItem, int nPos);
    void Del(int nPos);
    void Reset();
    void SetItems(const std::vector<std::string>& items);
    void Select(int n);
    void Set(const Value& v);
    Value VarGet();
    int FindString(const std::string& cText, int nStart = 0) const;
    bool Find(const std::string& cText, int nStart = 0) const { return FindString(cText, nStart) != 0; }
    void Open() { if (hWnd) SendMessageW(hWnd, CB_SHOWDROPDOWN, TRUE, 0); }
    void Close() { if (hWnd) SendMessageW(hWnd, CB_SHOWDROPDOWN, FALSE, 0); }
    int State() const { return hWnd && SendMessageW(hWnd, CB_GETDROPPEDSTATE, 0, 0) ? 1 : 0; }
    bool IsOpen() const { return State() == 1; }
    bool IsClosed() const { return State() == 0; }
    void Refresh();
    void Update() override { if (lUpdate) Refresh(); }

    Answer HandleEvent(UINT nMsg, WPARAM wParam, LPARAM lParam) override;
    // The native window is as high as its closed part: the control's height keeps the list's.
    Answer ReSize(int nSizeType, int nWidth, int nHeight) override;
    Answer Change() override;
    Answer KeyChar(int nKey, LPARAM nFlags) override;
    Answer KeyDown(int nKey, LPARAM nFlags) override;
    Answer GotFocus(HWND hLose) override;
    Answer LostFocus(HWND hGet) override;
    Answer GetDlgCode(WPARAM nKey, LPARAM pMsg) override;
    bool lValid() override;
    void CloseUp() { if (bCloseUp) bCloseUp(*this); }

    std::vector<std::string> aItems;
    int nAt = 0;
    std::function<void(TComboBox& self)> bCloseUp;
    std::shared_ptr<TGet> oGet;
    std::string cSearchKey;
    bool lIncSearch = false;
    ChangeFn bChange;  // the combo box's own change callback (combo box, text)
    ValidFn bValid;    // (edit field or none, combo box)
    int nComboStyle = 3;
    // Persistence (persist_controls.cpp).
    const PClassInfo& PersistInfo() const override;
    PValue GetProperty(const std::string& cName) override;
    void SetProperty(const std::string& cName, const PValue& v) override;
    PersistentPtr Fresh() const override;

private:
    bool NumericVar();
    void Store(int item);
    std::string WindowText() const;
    void AttachEdit();
    void EditLeave(HWND hGet);
    TGet::ChangeFn editChange_;
    std::string shownText_;  // edit part's text when it took the focus or after a choice
    std::string editPicture_;
};

}  // namespace bruvano::gui
