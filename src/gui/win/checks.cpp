// TGroup, TCheckBox and the radio buttons of TRadMenu: the kit's BUTTON-class controls that
// hold a choice.
#include "gui/win/gdi.h"
#include "gui/win/kit.h"

namespace bruvano::gui {

// Text coordinates are 14 pixels per row and 7 per column, and bottom/right are inclusive. For
// example, rows 1 to 5 give top 14, bottom 70 and height 57.
std::shared_ptr<TGroup> TGroup::New(double nTop, double nLeft, double nBottom, double nRight, const std::string& cLabel,
                                    WndPtr oWnd, std::optional<COLORREF> fore, std::optional<COLORREF> back,
                                    bool lPixel, std::shared_ptr<TFont> oFont) {
    auto g = std::make_shared<TGroup>();
    WndPtr parent = oWnd ? oWnd : GETWNDDEFAULT();
    int t = lPixel ? static_cast<int>(nTop) : static_cast<int>(nTop * 14);
    int l = lPixel ? static_cast<int>(nLeft) : static_cast<int>(nLeft * 7);
    int b = lPixel ? static_cast<int>(nBottom) : static_cast<int>(nBottom * 14);
    int r = lPixel ? static_cast<int>(nRight) : static_cast<int>(nRight * 7);
    g->SetCoors(t, l, r - l + 1, b - t + 1, 1, 1, true);
    g->cCaption = cLabel;
    g->nStyle = WS_CHILD | WS_VISIBLE | BS_GROUPBOX;
    // Missing colours come from the parent's text and pane colours, or from the system button
    // colours when there is no parent.
    g->SetColor(fore.value_or(parent ? parent->nClrText : GetSysColor(COLOR_BTNTEXT)),
                back.value_or(parent ? parent->nClrPane : GetSysColor(COLOR_BTNFACE)));
    g->Place(parent);
    if (g->hWnd && oFont) g->SetFont(oFont);
    return g;
}

std::shared_ptr<TCheckBox> TCheckBox::New(double nRow, double nCol, const std::string& cCaption, SetGet bSetGet,
                                          WndPtr oWnd, int nWidth, int nHeight, std::function<void(TWindow&)> bChange,
                                          std::shared_ptr<TFont> oFont, LogicCb bValid, bool lPixel, LogicCb bWhen,
                                          std::optional<std::string> cMsg) {
    auto c = std::make_shared<TCheckBox>();
    // Text coordinates here use 13 pixels per row and 7 per column.
    c->SetCoors(nRow, nCol, nWidth, nHeight, 13, 7, lPixel);
    c->cCaption = cCaption;
    c->bSetGet = std::move(bSetGet);
    c->bChange = std::move(bChange);
    c->bValid = std::move(bValid);
    c->bWhen = std::move(bWhen);
    c->cMsg = std::move(cMsg);
    c->nStyle = WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX;
    WndPtr parent = oWnd ? oWnd : GETWNDDEFAULT();
    if (parent) c->SetColor(parent->nClrText, parent->nClrPane);  // on the form's background
    c->Place(parent);
    if (c->hWnd) {
        if (oFont) c->SetFont(oFont);
        // The box is checked from the variable only once its window exists.
        c->Update();
    }
    return c;
}

// A box attached from a dialog resource takes its state from the variable once attached.
void TCheckBox::Initiate(HWND hDlg) {
    TControl::Initiate(hDlg);
    Update();
}

// With no window the box reads as unchecked.
bool TCheckBox::lChecked() const { return hWnd && SendMessageW(hWnd, BM_GETCHECK, 0, 0) == BST_CHECKED; }

void TCheckBox::SetCheck(bool l) {
    if (hWnd) SendMessageW(hWnd, BM_SETCHECK, l ? BST_CHECKED : BST_UNCHECKED, 0);
}

void TCheckBox::Update() {
    if (bSetGet) SetCheck(bSetGet(std::nullopt).Logical());
}

// BS_AUTOCHECKBOX has already toggled the box before this runs. The new state is written to the
// variable, then bChange hears of it. Holding self keeps the box alive during the callbacks.
Answer TCheckBox::Click() {
    auto self = shared_from_this();
    if (bSetGet) bSetGet(Value(lChecked()));
    if (bChange) bChange(*this);
    return 0;
}

// ---------------------------------------------------------------- radio buttons

std::shared_ptr<TRadMenu> TRadMenu::New(double nRow, double nCol, const std::vector<std::string>& items,
                                        SetGet bSetGet, WndPtr oWnd, std::function<void(TRadMenu&)> bChange,
                                        int nWidth, int nHeight, bool lPixel, LogicCb bWhen) {
    auto m = std::make_shared<TRadMenu>();
    m->bSetGet = std::move(bSetGet);
    m->bChange = std::move(bChange);
    WndPtr parent = oWnd ? oWnd : GETWNDDEFAULT();
    for (size_t i = 0; i < items.size(); ++i) {
        auto r = std::make_shared<TRadio>();
        // In pixel mode the items step down by nHeight pixels; in text mode, by one text row each.
        double row = lPixel ? nRow + static_cast<double>(i) * nHeight : nRow + static_cast<double>(i);
        r->SetCoors(row, nCol, nWidth, nHeight, 13, 7, lPixel, 0, 4);
        r->cCaption = items[i];
        // Indexes are 1-based, matching the option number held in the variable.
        r->nIndex = static_cast<int>(i) + 1;
        r->oRadMenu = m;
        r->bWhen = bWhen;
        // Only the first radio starts the group and takes a tab stop. BS_RADIOBUTTON does not
        // check itself, so the checks come only from Refresh.
        r->nStyle = WS_CHILD | WS_VISIBLE | BS_RADIOBUTTON | (i == 0 ? WS_GROUP | WS_TABSTOP : 0);
        if (parent) r->SetColor(parent->nClrText, parent->nClrPane);
        r->Place(parent);
        m->aItems.push_back(r);
    }
    m->Refresh();
    return m;
}

// With no variable the option is 0, which checks no radio.
int TRadMenu::nOption() const { return bSetGet ? static_cast<int>(bSetGet(std::nullopt).Number()) : 0; }

// The variable is written first, so Refresh and bChange both see the new option.
void TRadMenu::SetOption(int n) {
    if (bSetGet) bSetGet(Value(n));
    Refresh();
    if (bChange) bChange(*this);
}

// Only the radio whose nIndex equals the option is checked. lChecked is kept even for radios that
// have no window yet.
void TRadMenu::Refresh() {
    int n = nOption();
    for (auto& r : aItems) {
        r->lChecked = r->nIndex == n;
        if (r->hWnd) SendMessageW(r->hWnd, BM_SETCHECK, r->lChecked ? BST_CHECKED : BST_UNCHECKED, 0);
    }
}

void TRadMenu::Enable() {
    for (auto& r : aItems) r->Enable();
}
void TRadMenu::Disable() {
    for (auto& r : aItems) r->Disable();
}

// When a dialog attaches any one radio, the whole menu's checks are set again from the variable.
void TRadio::Initiate(HWND hDlg) {
    TControl::Initiate(hDlg);
    if (auto m = oRadMenu.lock()) m->Refresh();
}

// Once the menu is gone, a click changes nothing.
Answer TRadio::Click() {
    if (auto m = oRadMenu.lock()) m->SetOption(nIndex);
    return 0;
}

}  // namespace bruvano::gui
