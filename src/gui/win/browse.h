#pragma once
// TWBrowse: the list control. The navigation lives in BrowseNav (gui/browsenav.h); this class
// is its window: it turns messages into the browse's operations and draws rows with GDI
// (the row painter), through a double buffer for whole repaints and for each single row.
//
// Data source: a table handle (cAlias, or the handle selected when the browse is made), in
// the handle's current order and filter; or rows given by callbacks (SetArray, SetCallbacks)
// with cAlias "ARRAY". Colours of the rows are BrwColor members (bClrText, bClrPane,
// nClrForeFocus, ...): a colour or a callback evaluated once per row drawn.
//
// No cell editing: no screen edits cells, and an editor in the list would write records
// past the operator levels of the record dialogs.
#include "gui/browsenav.h"
#include "gui/win/control.h"

namespace bruvano::gui {

class TWBrowse : public TControl, public BrowseNav {
public:
    using ActionCb = std::function<void(BrowseNav& browse, int nRow, int nCol)>;
    struct NewArgs {
        double nRow = 0, nCol = 0;  // text rows of 14 and columns of 8 pixels, or pixels
        int nWidth = 100, nHeight = 100;
        std::function<std::vector<Value>(BrowseNav&)> bLine{};
        std::vector<std::string> aHeaders{};
        std::vector<int> aColSizes{};
        WndPtr oWnd{};  // none: the default window
        std::function<void(TWindow&)> bChange{};
        MouseCb bLDblClick{}, bRClicked{};
        std::shared_ptr<TFont> oFont{};  // none: the owner's
        HCURSOR oCursor = nullptr;
        COLORREF nClrFore = 0;
        std::optional<COLORREF> nClrBack{};  // none: the system window colour
        std::optional<std::string> cMsg{};
        bool lUpdate = false;
        std::optional<std::string> cAlias{};  // none: the handle selected now; "ARRAY": callbacks
        bool lPixel = false;
        LogicCb bWhen{};
        bool lDesign = false;
        LogicCb bValid{};
        MouseCb bLClicked{};
        std::vector<ActionCb> aActions{};
    };
    static std::shared_ptr<TWBrowse> New(const NewArgs& a);
    ~TWBrowse() override;

    std::string ClassName() const override { return "TWBROWSE"; }
    std::string NativeClass() const override { return "TWBROWSE"; }
    void Initiate(HWND hDlg) override;

    // Closes the table handle of cAlias (the list windows' valid callback) and lets go of it:
    // Table() is then nullptr for whatever outlives the window (a print's preview); true.
    bool lCloseArea();
    // Runs bAdd: by default appends a blank record, then UpStable.
    void RecAdd();
    std::function<void(TWBrowse&)> bAdd;

    // The browse from the BrowseNav that callbacks receive.
    static TWBrowse& Of(BrowseNav& b) { return static_cast<TWBrowse&>(b); }

    // ---- messages ----
    Answer HandleEvent(UINT nMsg, WPARAM wParam, LPARAM lParam) override;
    Answer Paint() override;
    Answer EraseBkGnd(HDC hDC) override { return 1; }
    Answer KeyDown(int nKey, LPARAM nFlags) override;
    Answer GetDlgCode(WPARAM nKey, LPARAM pMsg) override;
    Answer LButtonDown(int nRow, int nCol, int nKeyFlags) override;
    Answer LButtonUp(int nRow, int nCol, int nKeyFlags) override;
    Answer MouseMove(int nRow, int nCol, int nKeyFlags) override;
    Answer LDblClick(int nRow, int nCol, int nKeyFlags) override;
    Answer MouseWheel(int nKeys, int nDelta, int nX, int nY) override;
    Answer VScroll(WPARAM wParam, LPARAM lParam) override;
    Answer GotFocus(HWND hWndLoseFocus) override;
    Answer LostFocus(HWND hWndGetFocus) override;
    Answer ReSize(int nSizeType, int nWidth, int nHeight) override;
    void SetFont(std::shared_ptr<TFont> font) override;

    // Recomputes the rows that fit from the window's size and font.
    void UpdateGeometry();
    int nRowHeight() const { return nRowHeight_; }
    // The guide line of a column resize: a 4-pixel band inverted over the full height.
    void VertLine(int x);

    bool lDesignMode = false;
    // Persistence (persist_controls.cpp).
    const PClassInfo& PersistInfo() const override;
    PValue GetProperty(const std::string& cName) override;
    void SetProperty(const std::string& cName, const PValue& v) override;
    PersistentPtr Fresh() const override;

protected:
    void Changed() override;
    bool IsFocused() const override { return lFocused; }
    void TakeFocus() override;

private:
    void Complete();
    std::unique_ptr<BrowsePainter> painter_;
    int nRowHeight_ = 16;
    int nGuide_ = -1;
};

}  // namespace bruvano::gui
