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
    if (bAction) bAction(*this);
    if (p && !lCancel) p->AEvalWhen();
    return 0;
}

void TButton::Press() {
    WndPtr p = Parent();
    if (p) p->lValidating = true;  // the field keeps its check for when the focus really moves
    if (hWnd) ::SetFocus(hWnd);
    if (p) p->lValidating = false;
    Click();
}

}  // namespace bruvano::gui
