// TMultiGet and TDatePick: the kit's edit controls bound to a variable.
#include <windows.h>
#include <commctrl.h>

#include "gui/text.h"
#include "gui/win/gdi.h"
#include "gui/win/kit.h"

namespace bruvano::gui {

// The 13 and 8 are handed to SetCoors with the size. When Place has already made the window, the
// font and the variable's text are applied at once; otherwise Initiate loads the text when the
// dialog creates it.
std::shared_ptr<TMultiGet> TMultiGet::New(double nRow, double nCol, SetGet bSetGet, WndPtr oWnd, int nWidth,
                                          int nHeight, std::shared_ptr<TFont> oFont, bool lReadOnly, LogicCb bValid,
                                          LogicCb bWhen, bool lPixel, std::optional<std::string> cMsg) {
    auto m = std::make_shared<TMultiGet>();
    m->SetCoors(nRow, nCol, nWidth, nHeight, 13, 8, lPixel);
    m->bSetGet = std::move(bSetGet);
    m->bValid = std::move(bValid);
    m->bWhen = std::move(bWhen);
    m->cMsg = std::move(cMsg);
    m->lReadOnly = lReadOnly;
    m->nStyle = WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_BORDER | WS_VSCROLL | ES_MULTILINE | ES_AUTOVSCROLL |
                ES_WANTRETURN | (lReadOnly ? ES_READONLY : 0);
    m->Place(oWnd);
    if (m->hWnd) {
        if (oFont) m->SetFont(oFont);
        m->Update();
    }
    return m;
}

// Used for controls made from a dialog template, so the edit shows the variable's text once the
// native window exists.
void TMultiGet::Initiate(HWND hDlg) {
    TControl::Initiate(hDlg);
    Update();
}

std::string TMultiGet::cText() {
    // Before the window exists, the text comes straight from the bound variable, or is empty when
    // there is none.
    if (!hWnd) return bSetGet ? bSetGet(std::nullopt).Text() : std::string();
    return GetText();
}

void TMultiGet::Update() {
    if (!bSetGet || !hWnd) return;
    // Memo text keeps CR LF line ends, which the edit control shows as lines.
    SetWindowTextW(hWnd, Widen(bSetGet(std::nullopt).Text()).c_str());
}

void TMultiGet::Assign() {
    // A read-only memo never writes back, and nothing happens without a window or a binding.
    if (bSetGet && hWnd && !lReadOnly) bSetGet(Value(GetText()));
}

Answer TMultiGet::KillFocus(HWND hGet) {
    Assign();  // the variable holds the text before the check runs
    return TControl::KillFocus(hGet);
}

// ---------------------------------------------------------------- date picker

std::shared_ptr<TDatePick> TDatePick::New(double nRow, double nCol, SetGet bSetGet, WndPtr oWnd, int nWidth,
                                          int nHeight, LogicCb bValid, std::shared_ptr<TFont> oFont, bool lPixel,
                                          std::function<void(TWindow&)> bChange, LogicCb bWhen) {
    // The date control's window class must be registered before Place creates it.
    EnsureCommonControls();
    auto d = std::make_shared<TDatePick>();
    d->SetCoors(nRow, nCol, nWidth, nHeight, 18, 6, lPixel);
    d->bSetGet = std::move(bSetGet);
    d->bValid = std::move(bValid);
    d->bChange = std::move(bChange);
    d->bWhen = std::move(bWhen);
    d->nStyle = WS_CHILD | WS_VISIBLE | WS_TABSTOP | DTS_SHORTDATEFORMAT;
    d->Place(oWnd);
    if (d->hWnd) {
        if (oFont) d->SetFont(oFont);
        // A null dialog handle skips TControl::Initiate but still sets the format and loads the
        // value.
        d->Initiate(nullptr);
    }
    return d;
}

void TDatePick::Initiate(HWND hDlg) {
    if (hDlg) TControl::Initiate(hDlg);
    if (!hWnd) return;
    // Quoted dashes are literal separators in the control's format string, giving day-month-year.
    SendMessageW(hWnd, DTM_SETFORMATW, 0, reinterpret_cast<LPARAM>(L"dd'-'MM'-'yyyy"));
    Update();
}

Date TDatePick::GetDate() const {
    SYSTEMTIME st{};
    // Without a window, or when the control holds no valid date, the result is an empty Date.
    if (!hWnd || SendMessageW(hWnd, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&st)) != GDT_VALID) return Date();
    return Date::FromYmd(st.wYear, st.wMonth, st.wDay);
}

void TDatePick::SetDate(Date d) {
    if (!hWnd) return;
    // An empty date shows today's date. The variable stays empty until the user changes the date.
    if (d.Empty()) d = Date::Today();
    SYSTEMTIME st{};
    st.wYear = static_cast<WORD>(d.Year());
    st.wMonth = static_cast<WORD>(d.Month());
    st.wDay = static_cast<WORD>(d.Day());
    SendMessageW(hWnd, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&st));
}

void TDatePick::Update() {
    if (bSetGet) SetDate(bSetGet(std::nullopt).AsDate());
}

Answer TDatePick::Notify(WPARAM, LPARAM l) {
    auto* hdr = reinterpret_cast<NMHDR*>(l);
    if (hdr && hdr->code == DTN_DATETIMECHANGE) {
        // The variable is written before bChange runs, so the callback sees the new date.
        if (bSetGet) bSetGet(Value(GetDate()));
        if (bChange) bChange(*this);
    }
    return std::nullopt;
}

}  // namespace bruvano::gui
