// TMeter and TListBox.
#include <windows.h>
#include <commctrl.h>

#include <cmath>

#include "gui/text.h"
#include "gui/win/gdi.h"
#include "gui/win/kit.h"

namespace bruvano::gui {
namespace {
// The native bar counts in hundredths, so fractional totals (100/3) move it smoothly.
int Scaled(double v) { return static_cast<int>(std::lround(v * 100)); }
}  // namespace

std::shared_ptr<TMeter> TMeter::New(double nRow, double nCol, double nActual, double nTotal, WndPtr oWnd, int nWidth,
                                    int nHeight, bool lPixel, std::optional<COLORREF> nClrBar) {
    EnsureCommonControls();
    auto m = std::make_shared<TMeter>();
    m->SetCoors(nRow, nCol, nWidth, nHeight, 14, 8, lPixel);
    m->nActual = nActual;
    m->nTotal = nTotal;
    m->nStyle = WS_CHILD | WS_VISIBLE | PBS_SMOOTH;
    m->Place(oWnd);
    if (m->hWnd) {
        if (nClrBar) m->SendMsg(PBM_SETBARCOLOR, 0, static_cast<LPARAM>(*nClrBar));
        m->Initiate(nullptr);
    }
    return m;
}

// Called with the dialog handle when a dialog starts, and with null by New once the window exists;
// either way the stored total and position are sent to the native bar.
void TMeter::Initiate(HWND hDlg) {
    if (hDlg) TControl::Initiate(hDlg);
    SetTotal(nTotal);
}

// The range always starts at 0, and the position is sent again after the range changes. For
// example, a total of 100/3 becomes a top of 3333, and an actual of 10 becomes 1000.
void TMeter::SetTotal(double t) {
    nTotal = t;
    if (hWnd) SendMsg(PBM_SETRANGE32, 0, Scaled(nTotal));
    Set(nActual);
}

// The value is stored even without a window, so Initiate shows it later. UpdateWindow repaints at
// once, so the bar moves even when no messages run between calls.
void TMeter::Set(double v) {
    nActual = v;
    if (hWnd) {
        SendMsg(PBM_SETPOS, static_cast<WPARAM>(Scaled(nActual)));
        UpdateWindow(hWnd);
    }
}

// ---------------------------------------------------------------- list box

std::shared_ptr<TListBox> TListBox::New(double nRow, double nCol, SetGet bSetGet, const std::vector<std::string>& items,
                                        WndPtr oWnd, int nWidth, int nHeight, std::function<void(TWindow&)> bChange,
                                        bool lPixel, std::shared_ptr<TFont> oFont, LogicCb bWhen, LogicCb bValid) {
    auto b = std::make_shared<TListBox>();
    b->SetCoors(nRow, nCol, nWidth, nHeight, 14, 8, lPixel);
    b->bSetGet = std::move(bSetGet);
    b->bChange = std::move(bChange);
    b->bWhen = std::move(bWhen);
    b->bValid = std::move(bValid);
    b->aItems = items;
    b->nStyle = WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_BORDER | WS_VSCROLL | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT;
    b->Place(oWnd);
    if (b->hWnd) {
        if (oFont) b->SetFont(oFont);
        b->Initiate(nullptr);
    }
    return b;
}

void TListBox::Initiate(HWND hDlg) {
    if (hDlg) TControl::Initiate(hDlg);
    SetItems(aItems);
}

// Refills the list and selects the item equal to the variable's text. With duplicates the last
// match wins: {"a","b","a"} with "a" gives 3. With no match, at stays 0 and -1 clears the
// selection.
void TListBox::SetItems(const std::vector<std::string>& items) {
    aItems = items;
    if (!hWnd) return;
    SendMsg(LB_RESETCONTENT);
    for (auto& s : aItems) SendMsg(LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Widen(s).c_str()));
    std::string cur = bSetGet ? bSetGet(std::nullopt).Text() : std::string();
    int at = 0;
    for (size_t i = 0; i < aItems.size(); ++i)
        if (aItems[i] == cur) at = static_cast<int>(i) + 1;
    SendMsg(LB_SETCURSEL, static_cast<WPARAM>(at - 1));
}

// n is 1-based, and 0 sends -1, which clears the selection. Change runs even without a window, and
// then writes an empty text, since GetPos gives 0.
void TListBox::Select(int n) {
    if (hWnd) SendMsg(LB_SETCURSEL, static_cast<WPARAM>(n - 1));
    Change();
}

int TListBox::GetPos() const {
    if (!hWnd) return 0;
    LRESULT r = SendMessageW(hWnd, LB_GETCURSEL, 0, 0);
    return r == LB_ERR ? 0 : static_cast<int>(r) + 1;
}

std::string TListBox::GetSelText() const {
    int n = GetPos();
    return n > 0 && n <= static_cast<int>(aItems.size()) ? aItems[static_cast<size_t>(n - 1)] : std::string();
}

// The shared pointer keeps the list box alive while the callbacks run. The variable gets an empty
// text when nothing is selected.
Answer TListBox::Change() {
    auto self = shared_from_this();
    if (bSetGet) bSetGet(Value(GetSelText()));
    if (bChange) bChange(*this);
    return std::nullopt;
}

}  // namespace bruvano::gui
