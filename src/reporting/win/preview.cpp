// The preview window: its page views, bar, menu, layout, navigation and zoom. The actions
// on the pages (print, mail, exports) are in preview_actions.cpp.
#include "reporting/win/preview.h"

#include <algorithm>
#include <climits>

#include "gui/error.h"
#include "gui/msgbox.h"
#include "gui/text.h"
#include "gui/win/gdi.h"
#include "reporting/report.h"

namespace bruvano {

using namespace gui;

// ---------------------------------------------------------------- page view

TMetaView::~TMetaView() {
    // The view owns its metafile handle and frees it along with itself.
    if (hMeta) DeleteEnhMetaFile(hMeta);
}

// The old handle is freed before the new file opens. An empty name leaves no handle, and Paint
// then draws only the grey background. A file that fails to load keeps its name, so Paint draws a
// blank white page.
void TMetaView::SetFile(const std::string& file) {
    if (hMeta) DeleteEnhMetaFile(hMeta);
    hMeta = nullptr;
    cFile = file;
    if (!file.empty()) {
        hMeta = GetEnhMetaFileW(Widen(file).c_str());
        if (!hMeta)
            MSGALERT("Impossibile leggere la pagina " + file + "\rControllare la variabile d'ambiente TEMP.");
    }
}

// Unzooming also puts the origin back to the page's top-left corner.
void TMetaView::ZoomOut() {
    lZoom = false;
    nXorg = nYorg = 0;
    Refresh();
}

Answer TMetaView::Paint() {
    RECT c;
    GetClientRect(hWnd, &c);
    DispBegin();
    HBRUSH grey = CreateSolidBrush(RGB(192, 192, 192));
    ::FillRect(hDC, &c, grey);
    DeleteObject(grey);
    const int shadow = 4;
    int cw = std::max<int>(c.right - shadow, 1), ch = std::max<int>(c.bottom - shadow, 1);
    int w, h, x = 0, y = 0;
    // Zoomed, the page is nZFactor times the client width, and its height follows the page
    // proportions. The origins scale the overflow on a 0 to 10 range: with cw 500 and factor 2, w
    // is 1000, and an origin of 10 shifts the page 500 left to show its right edge.
    if (lZoom) {
        w = cw * nZFactor;
        h = static_cast<int>(static_cast<double>(w) * nPageH / nPageW);
        x = -static_cast<int>(nXorg / 10 * std::max(0, w - cw));
        y = -static_cast<int>(nYorg / 10 * std::max(0, h - ch));
    } else {
        // The whole page, its proportions kept, centred across.
        w = cw;
        h = static_cast<int>(static_cast<double>(w) * nPageH / nPageW);
        // If the page is too tall, it fits the height instead. With a client of 400x300 and a page
        // of 2100x2970, h would be 565, so it becomes 300, w becomes 212 and x becomes 94.
        if (h > ch) {
            h = ch;
            w = static_cast<int>(static_cast<double>(h) * nPageW / nPageH);
        }
        x = (cw - w) / 2;
    }
    // A view with no file, such as the second view past the last page, shows only grey.
    if (!cFile.empty()) {
        RECT sh{x + shadow, y + shadow, x + w + shadow, y + h + shadow};
        HBRUSH dark = CreateSolidBrush(RGB(64, 64, 64));
        ::FillRect(hDC, &sh, dark);
        DeleteObject(dark);
        RECT page{x, y, x + w, y + h};
        ::FillRect(hDC, &page, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        // The metafile is stretched into the page rectangle, so it scales with the view.
        if (hMeta) PlayEnhMetaFile(hDC, hMeta, &page);
    }
    DispEnd();
    return 0;
}

// ---------------------------------------------------------------- the window

namespace {

// The preview window: its own scroll bars and close box go to the preview.
class TPreviewWnd : public TWindow {
public:
    // The window holds the preview only weakly, so messages arriving after the preview is gone are
    // ignored.
    std::weak_ptr<TPreview> prv;
    std::string ClassName() const override { return "TPREVIEW"; }
    Answer VScroll(WPARAM w, LPARAM l) override { return Scroll(w, l, true); }
    Answer HScroll(WPARAM w, LPARAM l) override { return Scroll(w, l, false); }
    Answer ReSize(int t, int w, int h) override {
        TWindow::ReSize(t, w, h);
        // Every resize lays the page views out again for the new client size.
        if (auto p = prv.lock()) p->PaintMeta();
        return std::nullopt;
    }
    Answer Close(WPARAM) override {
        if (auto p = prv.lock()) p->Close();
        return std::nullopt;
    }

private:
    Answer Scroll(WPARAM w, LPARAM l, bool vert) {
        // A nonzero lParam means a scroll-bar control sent the message rather than the window's
        // own bars, so the base class handles it.
        if (l) return vert ? TWindow::VScroll(w, l) : TWindow::HScroll(w, l);
        auto p = prv.lock();
        if (!p) return 0;
        int pos = HIWORD(w);
        auto go = [&](int dir, bool page, int at) { vert ? p->VScroll(dir, page, at) : p->HScroll(dir, page, at); };
        switch (LOWORD(w)) {
            case SB_LINEUP: go(-1, false, 0); break;
            case SB_LINEDOWN: go(1, false, 0); break;
            case SB_PAGEUP: go(-1, true, 0); break;
            case SB_PAGEDOWN: go(1, true, 0); break;
            case SB_THUMBPOSITION:
            // Dragging the thumb passes an absolute position with dir 0, and Step clamps it to the
            // range.
            case SB_THUMBTRACK: go(0, false, pos); break;
            default: break;
        }
        return 0;
    }
};

// The page views pass their keys, clicks and wheel turns to the preview.
class TPageView : public TMetaView {
public:
    std::function<void()> onClick;
    std::function<void(int)> onKey;
    std::function<void(int, int)> onWheel;
    Answer HandleEvent(UINT m, WPARAM w, LPARAM l) override {
        switch (m) {
            case WM_LBUTTONDOWN:
                // The click takes the focus so that later keys and wheel turns reach this view.
                SetFocus();
                if (onClick) onClick();
                return 0;
            case WM_KEYDOWN:
                if (onKey) {
                    onKey(static_cast<int>(w));
                    return 0;
                }
                break;
            case WM_MOUSEWHEEL:
                if (onWheel) {
                    onWheel(GET_KEYSTATE_WPARAM(w), GET_WHEEL_DELTA_WPARAM(w));
                    return 0;
                }
                break;
            case WM_SETCURSOR:
                // The custom cursor applies only over the client area. Returning 1 keeps the
                // default handling from resetting it.
                if (oCursor && LOWORD(l) == HTCLIENT) {
                    ::SetCursor(oCursor);
                    return 1;
                }
                break;
            default: break;
        }
        return TMetaView::HandleEvent(m, w, l);
    }
};

std::shared_ptr<TPageView> NewPageView(const WndPtr& parent, const std::string& file, int pw, int ph) {
    auto v = std::make_shared<TPageView>();
    // The floor of 1 keeps Paint from dividing by a zero page width or height.
    v->nPageW = std::max(pw, 1);
    v->nPageH = std::max(ph, 1);
    // These are only starting bounds; PaintMeta moves the views to their real place.
    v->nTop = 40;
    v->nLeft = 10;
    v->nBottom = 200;
    v->nRight = 200;
    v->nStyle = WS_CHILD | WS_VISIBLE | WS_TABSTOP;
    v->Register(CS_VREDRAW | CS_HREDRAW);
    v->Place(parent);
    v->SetFile(file);
    return v;
}

// A ProgID counts as installed when its key under HKLM\SOFTWARE\Classes has a non-empty string as
// its default value.
bool RegisteredClass(const std::string& progId) {
    std::wstring key = L"SOFTWARE\\Classes\\" + Widen(progId);
    HKEY h = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS) return false;
    wchar_t buf[512] = {};
    // One character is held back so that buf stays null-terminated even when the value fills it.
    DWORD size = sizeof buf - sizeof(wchar_t), type = 0;
    LONG rc = RegQueryValueExW(h, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(buf), &size);
    RegCloseKey(h);
    return rc == ERROR_SUCCESS && (type == REG_SZ || type == REG_EXPAND_SZ) && buf[0] != L'\0';
}

}  // namespace

PreviewServices& PreviewHooks() {
    // A single set of hooks, created on first use and shared by every preview.
    static PreviewServices s;
    return s;
}

std::shared_ptr<TPreview> TPreview::New(std::shared_ptr<TPrinter> device, TReport* report) {
    auto p = std::make_shared<TPreview>();
    p->oDevice = std::move(device);
    p->oReport = report;
    auto& hooks = PreviewHooks();
    // A registry check set in the hooks replaces the lookup of the real registry.
    auto reg = hooks.registered ? hooks.registered : RegisteredClass;
    p->lEXCEL = reg("Excel.Application");
    p->lWORD = reg("Word.Application");
    if (auto* x = dynamic_cast<TXReport*>(report))
        p->lREPXLS = x->oTable != nullptr || static_cast<bool>(x->bSkip) || static_cast<bool>(x->bPreInit);
    // This must run after make_shared, because BuildWindow calls weak_from_this and that needs
    // shared ownership to exist already.
    p->BuildWindow();
    return p;
}

TPreview::~TPreview() {
    if (oDevice) oDevice->End();
}

// A square page counts as landscape.
bool TPreview::Landscape() { return oDevice->nHorzSize() >= oDevice->nVertSize(); }

void TPreview::BuildWindow() {
    auto w = std::make_shared<TPreviewWnd>();
    w->prv = weak_from_this();
    oWnd = w;
    NONCLIENTMETRICSW ncm{};
    ncm.cbSize = sizeof ncm;
    SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof ncm, &ncm, 0);
    std::string face = Narrow(ncm.lfMessageFont.lfFaceName);
    // The system message font is used when it has a face name. Otherwise the fixed face is used,
    // at a height of 12.
    oFont = TFont::New(face.empty() ? "MS Sans Serif" : face, 0, -12);
    oCursor = LoadCursorW(GetModuleHandleW(nullptr), L"UI_LENTE");
    // If the program has no UI_LENTE cursor resource, the stock cross cursor is used instead.
    if (!oCursor) oCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_CROSS));
    std::shared_ptr<TIcon> icon;
    if (auto main = WNDMAIN()) icon = main->oIcon;
    w->Init({.nTop = 0,
             .nLeft = 0,
             .nBottom = 24,
             .nRight = 80,
             .cTitle = "Anteprima " + oDevice->cDocument(),
             .oMenu = BuildMenu(),
             .oIcon = icon,
             .lVScroll = true,
             .lHScroll = true,
             .nClrFore = RGB(0, 0, 0),
             .nClrBack = RGB(192, 192, 192)});
    w->SetFont(oFont);
    // A range of 0..0 hides both scroll bars until zoom sets real ranges.
    SetScrollRange(w->hWnd, SB_VERT, 0, 0, TRUE);
    SetScrollRange(w->hWnd, SB_HORZ, 0, 0, TRUE);
    BuildButtonBar();
    int pw = oDevice->nHorzRes(), ph = oDevice->nVertRes();
    // aMeta lists the page files made so far. The first page shows at once if it exists, or the
    // view starts blank.
    auto v1 = NewPageView(w, oDevice->aMeta.empty() ? "" : oDevice->aMeta[0], pw, ph);
    v1->oCursor = oCursor;
    v1->onClick = [this] { SetOrg1(); };
    v1->onKey = [this](int k) { CheckKey(k); };
    v1->onWheel = [this](int keys, int delta) { CheckMouseWheel(keys, delta); };
    oMeta1 = v1;
    auto v2 = NewPageView(w, "", pw, ph);
    v2->oCursor = oCursor;
    v2->onClick = [this] { SetOrg2(); };
    oMeta2 = v2;
    // The second view stays hidden until two-page mode.
    oMeta2->Hide();
    // With no explicit factor, the current one is applied without switching zoom on.
    SetFactor(std::nullopt);
    // The combo shifts 35 pixels right for each optional export button. The bar's ZOOM label and
    // page label use the same offset.
    int n = (ExcelOffered() ? 1 : 0) + (lWORD ? 1 : 0);
    oFactor = TComboBox::New({.nRow = 5,
                              .nCol = 425.0 + 35 * n,
                              .bSetGet = BindVar(nZFactor),
                              .aItems = {"1", "2", "3", "4", "5", "6", "7", "8", "9"},
                              .nWidth = 35,
                              .nHeight = 200,
                              .oWnd = oBar,
                              .bChange = [this](TComboBox&, const std::string&) { SetFactor(nZFactor); },
                              .lPixel = true,
                              .oFont = oFont});
}

void TPreview::BuildButtonBar() {
    oHand = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_HAND));
    oBar = TBar::New({.oWnd = oWnd, .nBtnWidth = 32, .nBtnHeight = 32, .l3D = false, .l2007 = true});
    // Right clicks on the bar are swallowed.
    oBar->bRClicked = [](int, int, int, TWindow&) -> Answer { return 0; };
    int n = (ExcelOffered() ? 1 : 0) + (lWORD ? 1 : 0);
    oBar->bPainted = [this, n](HDC hDC, PAINTSTRUCT*, TWindow&) -> Answer {
        HGDIOBJ old = oFont && oFont->hFont ? SelectObject(hDC, oFont->hFont) : nullptr;
        SetBkMode(hDC, TRANSPARENT);
        SetTextColor(hDC, RGB(0, 0, 0));
        // The page label is rebuilt on every bar paint, which is why PagesGrew refreshes the bar.
        std::wstring z = L"ZOOM", label = Widen(PageLabel());
        TextOutW(hDC, 385 + 35 * n, 9, z.c_str(), static_cast<int>(z.size()));
        TextOutW(hDC, 490 + 35 * n, 9, label.c_str(), static_cast<int>(label.size()));
        if (old) SelectObject(hDC, old);
        return 0;
    };
    auto btn = [&](const char* bmp, const char* tip, std::function<void()> act, bool group) {
        auto b = oBar->NewBtn({.cBmp1 = bmp, .bAction = [act](TBtnBmp&) { act(); }, .lGroup = group, .cToolTip = tip});
        b->oCursor = oHand;
        return b;
    };
    btn("UI_BTOP", "Prima pagina", [this] { TopPage(); }, false);
    btn("UI_BPREV", "Indietro", [this] { PrevPage(); }, false);
    btn("UI_BNEXT", "Avanti", [this] { NextPage(); }, false);
    btn("UI_BBOTTOM", "Ultima pagina", [this] { BottomPage(); }, false);
    oZoom = btn("UI_BZOOM", "Zoom", [this] { Zoom(); }, true);
    oTwoPages = btn("UI_BPAG2", "Due Pagine", [this] { TwoPages(); }, false);
    btn("UI_BSETSTA", "Imposta Stampante", [this] { oDevice->Setup(); }, false);
    btn("UI_BSTAMPA", "Stampa", [this] { PrintPage(); }, true);
    btn("UI_BEMAIL", "Invia E-mail", [this] { EmailPage(); }, true);
    if (ExcelOffered()) btn("UI_BEXCEL", "Export Excel", [this] { ExpEXCEL(); }, true);
    if (lWORD) btn("UI_BWORD", "Export Word", [this] { ExpWORD(); }, true);
    btn("UI_BCHIUDI", "Uscita", [this] { if (oWnd) oWnd->End(); }, true);
}

std::shared_ptr<TMenu> TPreview::BuildMenu() {
    // Nine slots are filled by the Zoom Factor loop below. SetFactor and Zoom skip any slot that
    // is still null.
    aFactor.assign(9, nullptr);
    auto menu = MENUBEGIN();
    MENUADDITEM({.cPrompt = "Stampante"});
    MENUBEGIN();
    MENUADDITEM({.cPrompt = "Stampa", .bAction = [this](TMenuItem&) { PrintPage(); }, .cResName = "UI_MSTAMPA"});
    MENUADDITEM({});
    MENUADDITEM({.cPrompt = "Invia e-mail", .bAction = [this](TMenuItem&) { EmailPage(); }, .cResName = "UI_MEMAIL"});
    if (ExcelOffered())
        MENUADDITEM({.cPrompt = "Export Excel", .bAction = [this](TMenuItem&) { ExpEXCEL(); }, .cResName = "UI_MEXCEL"});
    if (lWORD)
        MENUADDITEM({.cPrompt = "Export Word", .bAction = [this](TMenuItem&) { ExpWORD(); }, .cResName = "UI_MWORD"});
    MENUADDITEM({});
    MENUADDITEM({.cPrompt = "Imposta Stampante",
                 .bAction = [this](TMenuItem&) { oDevice->Setup(); },
                 .cResName = "UI_MSETSTA"});
    MENUADDITEM({});
    MENUADDITEM({.cPrompt = "&Uscita",
                 .bAction = [this](TMenuItem&) { if (oWnd) oWnd->End(); },
                 .cResName = "UI_MCHIUDI"});
    MENUEND();
    MENUADDITEM({.cPrompt = "&Pagina"});
    MENUBEGIN();
    MENUADDITEM({.cPrompt = "Prima pagina", .bAction = [this](TMenuItem&) { TopPage(); }, .cResName = "UI_MTOP"});
    MENUADDITEM({.cPrompt = "Indietro", .bAction = [this](TMenuItem&) { PrevPage(); }, .cResName = "UI_MPREV"});
    MENUADDITEM({.cPrompt = "Avanti", .bAction = [this](TMenuItem&) { NextPage(); }, .cResName = "UI_MNEXT"});
    MENUADDITEM({.cPrompt = "Ultima pagina", .bAction = [this](TMenuItem&) { BottomPage(); }, .cResName = "UI_MBOTTOM"});
    MENUADDITEM({});
    // Zoom and Normal both call the toggling Zoom, and only one of them is enabled at a time.
    oMenuZoom = MENUADDITEM({.cPrompt = "Zoom", .bAction = [this](TMenuItem&) { Zoom(true); }, .cResName = "UI_MZOOM"});
    oMenuUnZoom = MENUADDITEM(
        {.cPrompt = "Normale", .lActive = false, .bAction = [this](TMenuItem&) { Zoom(true); }, .cResName = "UI_MPAG1"});
    MENUADDITEM({.cPrompt = "&Zoom Factor"});
    MENUBEGIN();
    for (int k = 1; k <= 9; ++k)
        aFactor[static_cast<size_t>(k - 1)] = MENUADDITEM({.cPrompt = std::string(1, '&').append(std::to_string(k)), .bAction = [this, k](TMenuItem&) {
            nZFactor = k;
            if (oFactor) oFactor->Refresh();
            SetFactor(k);
        }});
    MENUEND();
    MENUADDITEM({});
    oMenuTwoPages = MENUADDITEM(
        {.cPrompt = "Due Pagine", .bAction = [this](TMenuItem&) { TwoPages(true); }, .cResName = "UI_MPAG2"});
    oMenuOnePage = MENUADDITEM({.cPrompt = "Singola Pagina",
                                .lActive = false,
                                .bAction = [this](TMenuItem&) { TwoPages(true); },
                                .cResName = "UI_MPAG1"});
    MENUEND();
    MENUEND();
    return menu;
}

std::string TPreview::PageLabel() const {
    // For example, page 3 of 10 while pages are still being made reads cPageNum, then "3 / 10 -
    // altre pagine in preparazione". A single finished page shows only its number.
    std::string s = cPageNum + std::to_string(nPage);
    if (nPages() > 1 || Making()) s += " / " + std::to_string(nPages());
    if (Making()) s += " - altre pagine in preparazione";
    return s;
}

// ---------------------------------------------------------------- pages still being made

bool TPreview::Making() const { return !lExit && oReport && oReport->Playing(); }

// Rows of the report while more() answers true. An error goes to the error handler like
// one in a window's action; a report that cannot go on ends where it stands.
void TPreview::PlaySteps(const std::function<bool()>& more) {
    if (!Making()) return;
    // The count before the steps lets PagesGrew tell whether anything changed.
    const int before = nPages();
    const bool ok = gui::RunGuarded(
        [&] {
            // Rows play until more() says to stop or PlayRow answers false because the report is
            // done. A false guard result, the fallback given here, stops the making.
            while (more() && oReport->PlayRow()) {
            }
            return true;
        },
        false);
    if (!ok) StopMaking();
    // Nothing held while the user looks: other workstations may write meanwhile.
    if (Making()) oReport->Pause();
    // The preview was making on entry, so that is the state compared against.
    PagesGrew(before, true);
}

void TPreview::PagesGrew(int before, bool wasMaking) {
    // Nothing is redrawn if the same page count remains and the preview is still making.
    if (nPages() == before && wasMaking == Making()) return;
    // The count on the bar a few times a second: the bar's repaint, page after page, would
    // cost the report a tenth of its time under Wine.
    const ULONGLONG now = GetTickCount64();
    // Once the report finishes, the bar is always refreshed so the final count shows. Until then
    // it refreshes at most every 200 ms.
    if (oBar && (!Making() || now - nLabelAt_ >= 200)) {
        nLabelAt_ = now;
        oBar->Refresh();
    }
    // In two-page mode, a right view still waiting for its page is filled as soon as that page
    // exists.
    if (lTwoPages && oMeta2 && oMeta2->cFile.empty() && nPage < nPages()) {
        oMeta2->SetFile(oDevice->aMeta[static_cast<size_t>(nPage)]);
        oMeta2->Refresh();
    }
}

// This blocks until n pages exist or the report ends; INT_MAX asks for all of them.
void TPreview::MakePages(int n) {
    if (!Making() || nPages() >= n) return;
    HCURSOR old = SetCursor(LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_WAIT)));
    while (Making() && nPages() < n) {
        // Pages are made in slices of 100 ms so that paint messages are handled between slices.
        const ULONGLONG until = GetTickCount64() + 100;
        PlaySteps([&] { return nPages() < n && GetTickCount64() < until; });
        // The windows keep painting while the user waits (the page count grows on the bar);
        // input waits for the pages.
        MSG m;
        while (PeekMessageW(&m, nullptr, WM_PAINT, WM_PAINT, PM_REMOVE)) DispatchMessageW(&m);
    }
    // The previous cursor is restored, or the arrow if there was none.
    SetCursor(old ? old : LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW)));
}

void TPreview::MakeSome(int ms) {
    const ULONGLONG until = GetTickCount64() + static_cast<ULONGLONG>(ms);
    PlaySteps([&] { return GetTickCount64() < until; });
}

void TPreview::StopMaking() {
    // With no report playing, there is nothing to stop, and the page count stays as it is.
    if (!oReport || !oReport->Playing()) return;
    const int before = nPages();
    // The end only closes the page being drawn: should it fail, the pages made stay.
    try {
        oReport->PlayStop();
    } catch (...) {
    }
    // After Close has set lExit, the bar and views are gone, so nothing is redrawn.
    if (!lExit) PagesGrew(before, true);
}

void TPreview::PaintMeta() {
    // There is nothing to lay out while minimized or before the views exist.
    if (!oWnd || !oWnd->hWnd || !oMeta1 || IsIconic(oWnd->hWnd)) return;
    RECT c;
    GetClientRect(oWnd->hWnd, &c);
    double W0 = c.right, H0 = c.bottom;
    if (!lTwoPages) {
        // For example, a portrait page, unzoomed, with a 1200x800 client: H is 730, half is 276,
        // left is 324 and right is 876, giving a view 552 wide and 690 high.
        double f = lZoom ? 0.47 : (Landscape() ? 0.8 : 0.40);
        double W = lZoom ? W0 - 20 : W0;
        double H = H0 - 40 - 30;
        if (lZoom && nZFactor > 1) H -= 20;
        double half = lZoom ? W * f : (H - 40) * f;
        int left = static_cast<int>(std::max(W / 2 - half, 10.0));
        int right = static_cast<int>(std::min(W / 2 + half, W - 20));
        // The view top stays at 40, below the button bar.
        oMeta1->Move(40, left, right - left, static_cast<int>(H) - 40);
        oMeta1->Refresh();
        oMeta2->Hide();
    } else {
        double W = W0, H = H0 - 40 - 30;
        // Each page gets half the width, limited by both height and width. With W 1200 and H 730,
        // half is 276, the left view is at 24 and 552 wide, and the right view is at 624.
        double half = std::min((H - 40) * 0.4, (W - 60) / 4);
        int left = static_cast<int>(W / 4 - half), width = static_cast<int>(2 * half);
        oMeta1->Move(40, left, width, static_cast<int>(H) - 40);
        oMeta2->Move(40, left + static_cast<int>(W / 2), width, static_cast<int>(H) - 40);
        // The right view shows the page after nPage, or stays blank on the last page.
        oMeta2->SetFile(nPage < nPages() ? oDevice->aMeta[static_cast<size_t>(nPage)] : "");
        oMeta1->Refresh();
        oMeta2->Show();
        oMeta2->Refresh();
    }
    oMeta1->SetFocus();
}

void TPreview::ShowPages() {
    // nPage must already be between 1 and nPages(); callers check this before changing it.
    oMeta1->SetFile(oDevice->aMeta[static_cast<size_t>(nPage - 1)]);
    if (oBar) oBar->Refresh();
    oMeta1->Refresh();
    if (lTwoPages) {
        oMeta2->SetFile(nPage < nPages() ? oDevice->aMeta[static_cast<size_t>(nPage)] : "");
        oMeta2->Refresh();
    }
    oMeta1->SetFocus();
}

void TPreview::NextPage() {
    // Pages are made ahead first so that a page not yet made can be reached. Two-page mode also
    // needs the page after the next one.
    MakePages(nPage + (lTwoPages ? 2 : 1));
    // In two-page mode, moving stops while nPage+1 is the last page, so the right view never goes
    // empty.
    if (nPage >= nPages() || (lTwoPages && nPage + 1 >= nPages())) {
        MessageBeep(0xFFFFFFFF);
        return;
    }
    ++nPage;
    ShowPages();
}

void TPreview::PrevPage() {
    if (nPage <= 1) {
        MessageBeep(0xFFFFFFFF);
        return;
    }
    --nPage;
    ShowPages();
}

void TPreview::TopPage() {
    if (nPage <= 1) {
        MessageBeep(0xFFFFFFFF);
        return;
    }
    nPage = 1;
    ShowPages();
}

void TPreview::BottomPage() {
    MakePages(INT_MAX);
    if (nPage >= nPages()) {
        MessageBeep(0xFFFFFFFF);
        return;
    }
    nPage = nPages();
    ShowPages();
    // In two-page mode, one step back leaves the last page on the right.
    if (lTwoPages) PrevPage();
}

void TPreview::TwoPages(bool) {
    if (!lTwoPages) {
        // Only portrait pages pair up. At least two pages are made so that a pair exists.
        if (!Landscape()) MakePages(std::max(2, nPage + 1));
        if (nPages() <= 1 || Landscape()) {
            MessageBeep(0xFFFFFFFF);
            return;
        }
        // On the last page, one step back gives it a partner on the right.
        if (nPage == nPages()) PrevPage();
        // Zoom shows a single page, so it is turned off first.
        if (lZoom) Zoom();
        lTwoPages = true;
        oTwoPages->LoadBitmaps("UI_BPAG1", "");
        oTwoPages->cToolTip = "Singola Pagina";
        oMenuTwoPages->Disable();
        oMenuOnePage->Enable();
    } else {
        lTwoPages = false;
        oTwoPages->LoadBitmaps("UI_BPAG2", "");
        oTwoPages->cToolTip = "Due Pagine";
        oMenuTwoPages->Enable();
        oMenuOnePage->Disable();
    }
    oTwoPages->Refresh();
    oWnd->Refresh();
    PaintMeta();
}

void TPreview::SetScrollRanges() {
    // There are 20 positions per zoom factor. The horizontal bar is active only above factor 1,
    // where the page is wider than the view.
    int m = 20 * nZFactor;
    SetScrollRange(oWnd->hWnd, SB_VERT, 1, m, TRUE);
    SetScrollRange(oWnd->hWnd, SB_HORZ, nZFactor > 1 ? 1 : 0, nZFactor > 1 ? m : 0, TRUE);
}

void TPreview::Zoom(bool) {
    if (!lZoom) {
        // Zoom and two-page mode exclude each other, so two-page mode is left first.
        if (lTwoPages) TwoPages();
        lZoom = true;
        oZoom->LoadBitmaps("UI_BPAG1", "");
        oZoom->cToolTip = "Normale";
        oMenuZoom->Disable();
        oMenuUnZoom->Enable();
        nVPos = nHPos = 1;
        SetScrollRanges();
        SetScrollPos(oWnd->hWnd, SB_VERT, 1, TRUE);
        SetScrollPos(oWnd->hWnd, SB_HORZ, 1, TRUE);
        oMeta1->ZoomIn();
    } else {
        lZoom = false;
        oZoom->LoadBitmaps("UI_BZOOM", "");
        oZoom->cToolTip = "Zoom";
        oMenuZoom->Enable();
        oMenuUnZoom->Disable();
        SetScrollRange(oWnd->hWnd, SB_VERT, 0, 0, TRUE);
        SetScrollRange(oWnd->hWnd, SB_HORZ, 0, 0, TRUE);
        oMeta1->ZoomOut();
        // Unzooming resets the factor to 1 and checks only the first factor item.
        nZFactor = 1;
        oMeta1->SetZoomFactor(1);
        for (size_t i = 0; i < aFactor.size(); ++i)
            if (aFactor[i]) aFactor[i]->SetCheck(i == 0);
        if (oFactor) oFactor->Refresh();
    }
    oZoom->Refresh();
    PaintMeta();
}

namespace {
// One direction of a zoomed page: position p of 1..M, the view's origin from it.
int Step(int p, int dir, bool page, int at, int m) {
    // dir 0 is an absolute position. A page step is a tenth of the range: with m 40, a page step
    // is 4, and p 38 moving forward clamps to 40.
    if (dir == 0) return std::clamp(at, 1, std::max(m, 1));
    int by = page ? std::max(m / 10, 1) : 1;
    return std::clamp(p + dir * by, 1, std::max(m, 1));
}
double Origin(int res, int m, int p) {
    if (res <= 0 || m <= 0) return 0;
    // res/m is integer division. For example, res 2000, m 40 and p 21 give 50*20 = 1000, which
    // becomes origin 5, the middle; p 1 gives 0.
    return 10.0 * std::min(res, (res / m) * (p - 1)) / res;
}
}  // namespace

void TPreview::VScroll(int dir, bool page, int at) {
    if (!lZoom) return;
    int m = 20 * nZFactor;
    // At the first position, a backward step changes nothing and nothing is redrawn.
    if (dir < 0 && nVPos <= 1) return;
    nVPos = Step(nVPos, dir, page, at, m);
    SetScrollPos(oWnd->hWnd, SB_VERT, nVPos, TRUE);
    oMeta1->nYorg = Origin(oDevice->nVertRes(), m, nVPos);
    oMeta1->Refresh();
}

void TPreview::HScroll(int dir, bool page, int at) {
    // Horizontal scrolling follows the scroll range: it works only above factor 1.
    if (!lZoom || nZFactor <= 1) return;
    int m = 20 * nZFactor;
    if (dir < 0 && nHPos <= 1) return;
    nHPos = Step(nHPos, dir, page, at, m);
    SetScrollPos(oWnd->hWnd, SB_HORZ, nHPos, TRUE);
    oMeta1->nXorg = Origin(oDevice->nHorzRes(), m, nHPos);
    oMeta1->Refresh();
}

void TPreview::SetOrg1() { Zoom(); }

// Clicking the right page moves it to the left view, advances the page, and zooms in, which also
// leaves two-page mode.
void TPreview::SetOrg2() {
    if (oMeta2->cFile.empty()) return;
    oMeta1->SetFile(oMeta2->cFile);
    ++nPage;
    if (oBar) oBar->Refresh();
    Zoom();
}

void TPreview::CheckKey(int key) {
    if (!lZoom) {
        // Unzoomed, the keys move between pages; zoomed, they scroll the page.
        switch (key) {
            case VK_HOME: TopPage(); break;
            case VK_END: BottomPage(); break;
            case VK_PRIOR: PrevPage(); break;
            case VK_NEXT: NextPage(); break;
            default: break;
        }
        return;
    }
    int m = 20 * nZFactor;
    switch (key) {
        case VK_UP: VScroll(-1, false, 0); break;
        case VK_DOWN: VScroll(1, false, 0); break;
        case VK_PRIOR: VScroll(-1, true, 0); break;
        case VK_NEXT: VScroll(1, true, 0); break;
        case VK_LEFT: HScroll(-1, false, 0); break;
        case VK_RIGHT:
            if (nZFactor > 1) HScroll(1, false, 0);
            break;
        case VK_HOME:
            nVPos = nHPos = 1;
            SetScrollPos(oWnd->hWnd, SB_VERT, 1, TRUE);
            SetScrollPos(oWnd->hWnd, SB_HORZ, 1, TRUE);
            oMeta1->SetOrg(0, 0);
            oMeta1->Refresh();
            break;
        case VK_END:
            nVPos = nHPos = m;
            SetScrollPos(oWnd->hWnd, SB_VERT, m, TRUE);
            SetScrollPos(oWnd->hWnd, SB_HORZ, m, TRUE);
            oMeta1->SetOrg(8, 8);
            oMeta1->Refresh();
            break;
        default: break;
    }
}

void TPreview::CheckMouseWheel(int keys, int delta) {
    // With the middle button held, the wheel jumps to the first or last page when unzoomed, or
    // scrolls by tenths when zoomed.
    bool middle = (keys & MK_MBUTTON) != 0;
    bool up = delta > 0;
    if (!lZoom) {
        if (middle) up ? TopPage() : BottomPage();
        else up ? PrevPage() : NextPage();
        return;
    }
    int m = 20 * nZFactor;
    if (up && nVPos > 1) VScroll(-1, middle, 0);
    else if (!up && nVPos < m) VScroll(1, middle, 0);
}

void TPreview::SetFactor(std::optional<int> factor) {
    // With no value, the current factor is used, and the result is always kept between 1 and 9.
    int f = std::clamp(factor.value_or(nZFactor), 1, 9);
    nZFactor = f;
    for (size_t i = 0; i < aFactor.size(); ++i)
        if (aFactor[i]) aFactor[i]->SetCheck(static_cast<int>(i) + 1 == f);
    oMeta1->SetZoomFactor(f);
    // Only an explicit factor zooms in an unzoomed page; the startup call with no value does not.
    if (!lZoom && factor) {
        Zoom();
        nZFactor = f;
        oMeta1->SetZoomFactor(f);
    }
    // The scroll ranges depend on the factor, so they are set again.
    if (lZoom) {
        SetScrollRanges();
        PaintMeta();
    }
    oMeta1->SetFocus();
}

namespace {
// An idle step of this length keeps the preview answering at once; longer ones add nothing
// to the pace, which the pages set.
constexpr int kIdleStepMs = 25;

// The preview that makes pages when the queue is empty: any open one still making, so that
// a preview opened over another does not stop the other's pages.
std::shared_ptr<TPreview> IdleMaker() {
    auto& may = PreviewHooks().makeWhenIdle;
    // A makeWhenIdle hook that answers false stops idle making altogether.
    if (may && !may()) return nullptr;
    for (auto& p : OpenPreviews())
        if (p->Making()) return p;
    return nullptr;
}
}  // namespace

void TPreview::Activate() {
    // This keeps the preview alive through the modal loop even if it is removed from the open
    // list.
    auto self = shared_from_this();
    oWnd->Activate({.cShow = "MAXIMIZED"});
    PaintMeta();
    // A non-modal preview returns at once. Its pages are then made from the loop of a modal
    // preview below, through IdleMaker.
    if (!oDevice->lPrvModal) return;
    while (!lExit) {
        if (!SysRefresh() || lExit) break;
        if (auto maker = IdleMaker()) {
            // The loop continues without waiting, so pages keep coming while no messages arrive.
            maker->MakeSome(kIdleStepMs);
            continue;
        }
        // The loop sleeps only when no preview has pages left to make.
        WaitMessage();
    }
    // Left without being closed (the program ends): its report ends too.
    StopMaking();
}

void TPreview::Close() {
    // A second Close does nothing.
    if (lExit) return;
    // The report first: it still draws on the device whose files go below.
    StopMaking();
    // The main window's icon belongs to the main window.
    if (oWnd) oWnd->oIcon.reset();
    if (oFont) oFont->End();
    oFont.reset();
    // The views let go of their pictures first: an open picture cannot be deleted.
    for (auto& v : {oMeta1, oMeta2})
        if (v) v->SetFile("");
    oMeta1.reset();
    oMeta2.reset();
    // The device is ended only after the views have let go of its page files.
    if (oDevice) oDevice->End();
    oHand = nullptr;
    // Setting lExit comes last. It ends the modal loop and marks the preview for removal from the
    // open list.
    lExit = true;
}

namespace {
// Previews that are not waited for live until their window closes.
std::vector<std::shared_ptr<TPreview>>& Open() {
    static std::vector<std::shared_ptr<TPreview>> v;
    return v;
}
}  // namespace

std::vector<std::shared_ptr<TPreview>> OpenPreviews() {
    std::vector<std::shared_ptr<TPreview>> v;
    for (auto& p : Open())
        if (!p->lExit) v.push_back(p);
    return v;
}

void RPREVIEW(std::shared_ptr<TPrinter> device, TReport* report) {
    if (!device) return;
    auto& open = Open();
    // Closed previews are pruned before a new one is added.
    std::erase_if(open, [](const std::shared_ptr<TPreview>& p) { return p->lExit; });
    auto p = TPreview::New(std::move(device), report);
    // If the window could not be created, the preview still closes so that the device is ended.
    if (!p->oWnd || !p->oWnd->hWnd) {
        p->Close();
        return;
    }
    open.push_back(p);
    p->Activate();
    // A modal preview closed inside Activate is removed now. A non-modal one stays until its
    // window closes and a later call prunes it.
    if (p->lExit) std::erase(open, p);
}

}  // namespace bruvano
