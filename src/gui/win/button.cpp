// TButton: a push button. A mouse press takes the focus first, so the check of the field
// that had it runs before the release; a failed check cancels the press (see TControl).
#include "gui/win/gdi.h"
#include "gui/win/kit.h"

namespace bruvano::gui {

std::shared_ptr<TButton> TButton::New(double nRow, double nCol, const std::string& cCaption, WndPtr oWnd,
                                      std::function<void(TButton&)> bAction, int nWidth, int nHeight,
                                      bool lDefault, bool lPixel, bool lCancel, std::shared_ptr<TFont> oFont,
                                      LogicCb bWhen, std::optional<std::string> cMsg) {
    auto b = std::make_shared<TButton>();
    b->SetCoors(nRow, nCol, nWidth, nHeight, 18, 6, lPixel);
    b->cCaption = cCaption;
    b->bAction = std::move(bAction);
    b->lDefault = lDefault;
    b->lCancel = lCancel;
    b->bWhen = std::move(bWhen);
    b->cMsg = std::move(cMsg);
    b->nStyle = WS_CHILD | WS_VISIBLE | WS_TABSTOP | (lDefault ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON);
    b->oFont = oFont;
    if (oFont) oFont->Retain();
    b->Place(oWnd);
    if (b->hWnd && oFont) b->SetFont(oFont);
    return b;
}

Answer TButton::Click() {
    auto self = std::static_pointer_cast<TButton>(shared_from_this());
    WndPtr p = Parent();
    if (p && !p->lValidating) p->nLastKey = 0;  // the key that pressed it moves no later check on
    if (bAction) bAction(*this);
    if (p && !lCancel) p->AEvalWhen();
    return 0;
}

namespace {
void SetDefaultLook(HWND h, bool on) {
    const LONG_PTR type = GetWindowLongPtrW(h, GWL_STYLE) & BS_TYPEMASK;
    if ((type == BS_DEFPUSHBUTTON) != on) SendMessageW(h, BM_SETSTYLE, on ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON, TRUE);
}

// The other push buttons of the button's dialog; outside dialogs Enter presses no button.
std::optional<std::vector<TButton*>> DialogSiblings(TButton& self) {
    WndPtr p = self.Parent();
    if (!self.hWnd || !p || !dynamic_cast<TDialog*>(p.get())) return std::nullopt;
    std::vector<TButton*> v;
    for (auto& c : p->aControls)
        if (auto* b = dynamic_cast<TButton*>(c.get()); b && b != &self && b->hWnd) v.push_back(b);
    return v;
}
}  // namespace

Answer TButton::GotFocus(HWND hLose) {
    if (auto others = DialogSiblings(*this)) {
        for (auto* b : *others) SetDefaultLook(b->hWnd, false);
        SetDefaultLook(hWnd, true);
    }
    return TControl::GotFocus(hLose);
}

Answer TButton::KillFocus(HWND hGet) {
    if (auto others = DialogSiblings(*this)) {
        SetDefaultLook(hWnd, lDefault);
        for (auto* b : *others)
            if (b->lDefault) SetDefaultLook(b->hWnd, true);
    }
    return TControl::KillFocus(hGet);
}

void TButton::Press() {
    WndPtr p = Parent();
    if (p) p->lValidating = true;  // the field keeps its check for when the focus really moves
    if (hWnd) ::SetFocus(hWnd);
    if (p) p->lValidating = false;
    Click();
}

}  // namespace bruvano::gui
