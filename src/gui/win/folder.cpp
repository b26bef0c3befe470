// TFolder: a tab control whose pages are child dialogs. The pages are defined with the folder
// (so their controls go into the page templates) and created, non-modal, when the folder's own
// window exists. A page's bValid always refuses, so only its folder removes it.
#include <windows.h>
#include <commctrl.h>

#include "gui/text.h"
#include "gui/win/gdi.h"
#include "gui/win/kit.h"

namespace bruvano::gui {

// Colours not given come from the parent, or from the system button colours when there is no
// parent. Each prompt gets a pixel-sized child page owned by the folder.
std::shared_ptr<TFolder> TFolder::New(double nRow, double nCol, const std::vector<std::string>& prompts, WndPtr oWnd,
                                      int nWidth, int nHeight, int nOption, bool lPixel,
                                      std::optional<COLORREF> fore, std::optional<COLORREF> back) {
    EnsureCommonControls();
    auto f = std::make_shared<TFolder>();
    WndPtr parent = oWnd ? oWnd : GETWNDDEFAULT();
    f->SetCoors(nRow, nCol, nWidth, nHeight, 15, 6, lPixel);
    f->aPrompts = prompts;
    f->nOption = nOption;
    f->nStyle = WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_CLIPCHILDREN | WS_CLIPSIBLINGS;
    f->nExStyle = WS_EX_CONTROLPARENT;
    COLORREF t = fore.value_or(parent ? parent->nClrText : GetSysColor(COLOR_BTNTEXT));
    COLORREF b = back.value_or(parent ? parent->nClrPane : GetSysColor(COLOR_BTNFACE));
    f->SetColor(t, b);
    for (size_t i = 0; i < prompts.size(); ++i) {
        TDialog::NewArgs a;
        a.nTop = 0;
        a.nLeft = 0;
        a.nBottom = nHeight;
        a.nRight = nWidth;
        a.lPixel = true;
        a.nStyle = WS_CHILD | DS_CONTROL | WS_CLIPSIBLINGS;
        a.oWnd = f;
        a.nClrText = t;
        a.nClrPane = b;
        auto page = TDialog::New(a);
        // Because the page always refuses, Close never destroys it on Escape or WM_CLOSE.
        page->bValid = [](TWindow&) { return false; };
        f->aDialogs.push_back(page);
    }
    f->Place(parent);
    // Each page's Init made itself the default window. This makes the folder's parent the default
    // again.
    SETWNDDEFAULT(parent);
    return f;
}

// Pages are made either here, when the folder is created on its own, or in Initiate, when it comes
// from a dialog template.
bool TFolder::Create(const std::string& className) {
    if (!TControl::Create(className)) return false;
    MakePages();
    return true;
}

void TFolder::Initiate(HWND hDlg) {
    TControl::Initiate(hDlg);
    if (hWnd) MakePages();
}

void TFolder::MakePages() {
    for (size_t i = 0; i < aPrompts.size(); ++i) {
        std::wstring w = Widen(aPrompts[i]);
        TCITEMW it{};
        it.mask = TCIF_TEXT;
        it.pszText = w.data();
        SendMsg(TCM_INSERTITEMW, i, reinterpret_cast<LPARAM>(&it));
    }
    RECT rc;
    GetClientRect(hWnd, &rc);
    // TCM_ADJUSTRECT with FALSE shrinks the client rectangle to the display area below the tabs,
    // which each page then fills.
    SendMsg(TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&rc));
    for (auto& page : aDialogs) {
        page->nTop = rc.top;
        page->nLeft = rc.left;
        page->nBottom = rc.bottom - 1;
        page->nRight = rc.right - 1;
        page->Activate(TDialog::ActivateArgs{.lModal = false});
        if (page->hWnd)
            SetWindowPos(page->hWnd, nullptr, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top,
                         SWP_NOZORDER | SWP_NOACTIVATE);
    }
    SetOption(nOption);
}

// Options are numbered from 1; a value out of range is ignored. bChange gets the new option and
// then the old one, and is called only when the option changed.
void TFolder::SetOption(int n) {
    if (n < 1 || n > static_cast<int>(aDialogs.size())) return;
    int old = nOption;
    nOption = n;
    if (hWnd) SendMsg(TCM_SETCURSEL, static_cast<WPARAM>(n - 1));
    for (size_t i = 0; i < aDialogs.size(); ++i)
        if (aDialogs[i]->hWnd) ShowWindow(aDialogs[i]->hWnd, static_cast<int>(i) + 1 == n ? SW_SHOW : SW_HIDE);
    if (bChange && old != n) bChange(n, old);
}

Answer TFolder::Notify(WPARAM, LPARAM l) {
    auto* hdr = reinterpret_cast<NMHDR*>(l);
    if (hdr && hdr->code == static_cast<UINT>(TCN_SELCHANGE))
        SetOption(static_cast<int>(SendMsg(TCM_GETCURSEL)) + 1);
    return std::nullopt;
}

void TFolder::Update() {
    for (auto& p : aDialogs) p->Update();
}

}  // namespace bruvano::gui
