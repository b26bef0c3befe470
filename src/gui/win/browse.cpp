// TWBrowse's window: messages to the browse's operations, and the GDI row painter.
// Rows drawn outside a paint message go through a one-row off-screen buffer, whole repaints
// through the window's buffer (DispBegin/DispEnd), so the list never flickers.
#include "gui/win/browse.h"

#include <windows.h>
#include <windowsx.h>

#include <algorithm>

#include "gui/text.h"
#include "gui/win/gdi.h"
#include "table/table.h"

namespace bruvano::gui {
namespace {

// Visual styles through uxtheme when present (loaded on demand: older systems lack it).
struct Theme {
    using IsActiveFn = BOOL(WINAPI*)();
    using OpenFn = HANDLE(WINAPI*)(HWND, LPCWSTR);
    using CloseFn = HRESULT(WINAPI*)(HANDLE);
    using DrawFn = HRESULT(WINAPI*)(HANDLE, HDC, int, int, const RECT*, const RECT*);
    // Each pointer stays null when uxtheme.dll or that function cannot be found.
    IsActiveFn isThemeActive = nullptr, isAppThemed = nullptr;
    OpenFn open = nullptr;
    CloseFn close = nullptr;
    DrawFn draw = nullptr;
    // Loads the library at run time, so that the program still starts where uxtheme.dll is
    // missing.
    Theme() {
        HMODULE m = LoadLibraryW(L"uxtheme.dll");
        if (!m) return;
        isThemeActive = reinterpret_cast<IsActiveFn>(reinterpret_cast<void*>(GetProcAddress(m, "IsThemeActive")));
        isAppThemed = reinterpret_cast<IsActiveFn>(reinterpret_cast<void*>(GetProcAddress(m, "IsAppThemed")));
        open = reinterpret_cast<OpenFn>(reinterpret_cast<void*>(GetProcAddress(m, "OpenThemeData")));
        close = reinterpret_cast<CloseFn>(reinterpret_cast<void*>(GetProcAddress(m, "CloseThemeData")));
        draw = reinterpret_cast<DrawFn>(reinterpret_cast<void*>(GetProcAddress(m, "DrawThemeBackground")));
    }
    // Theming is used only when all five functions were found and both themes are switched on at
    // the moment of asking.
    bool Active() const {
        return isThemeActive && isAppThemed && open && close && draw && isThemeActive() && isAppThemed();
    }
};
// A function-local static, built once on first use and shared by every browse.
const Theme& Themes() {
    static Theme t;
    return t;
}

// Draws from (x0, y0) to (x1, y1) with both end points included.
void Line(HDC dc, COLORREF c, int style, int x0, int y0, int x1, int y1) {
    HPEN pen = CreatePen(style, 1, c);
    HGDIOBJ old = SelectObject(dc, pen);
    MoveToEx(dc, x0, y0, nullptr);
    LineTo(dc, x1, y1);
    SetPixel(dc, x1, y1, c);  // LineTo leaves the last point out
    SelectObject(dc, old);
    DeleteObject(pen);
}

// top, left, bottom and right are all inclusive, hence + 1 for Rectangle. The null brush leaves
// the cell's inside untouched.
void Frame(HDC dc, COLORREF c, int style, int top, int left, int bottom, int right) {
    HPEN pen = CreatePen(style, 1, c);
    HGDIOBJ oldPen = SelectObject(dc, pen);
    HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
    Rectangle(dc, left, top, right + 1, bottom + 1);
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
    DeleteObject(pen);
}

// A 3-D bevel: highlight on the left and top, shadow on the right and bottom.
void Raised(HDC dc, int top, int left, int bottom, int right) {
    COLORREF hi = GetSysColor(COLOR_BTNHIGHLIGHT), sh = GetSysColor(COLOR_BTNSHADOW);
    Line(dc, hi, PS_SOLID, left, bottom, left, top);
    Line(dc, hi, PS_SOLID, left, top, right, top);
    Line(dc, sh, PS_SOLID, right, top, right, bottom);
    Line(dc, sh, PS_SOLID, left, bottom, right, bottom);
}

// Draws the bitmap at its own size from the cell's top left. A null or unreadable handle draws
// nothing.
void DrawBitmapCell(HDC dc, HBITMAP bmp, int top, int left) {
    BITMAP bm{};
    if (!bmp || !GetObjectW(bmp, sizeof bm, &bm)) return;
    HDC src = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(src, bmp);
    COLORREF key = GetPixel(src, 0, 0);  // the picture's own background is see-through
    TransparentBlt(dc, left, top, bm.bmWidth, bm.bmHeight, src, 0, 0, bm.bmWidth, bm.bmHeight, key);
    SelectObject(src, old);
    DeleteDC(src);
}

// The row painter: header, data rows and the cursor, in the colours the browse evaluated.
class GdiPainter : public BrowsePainter {
public:
    // Holds a reference to its browse. The browse owns the painter through painter_, so the browse
    // always outlives it.
    explicit GdiPainter(TWBrowse& b) : b_(b) {}

    // Fills the whole client area with the browse's brush before the rows are drawn. This happens
    // only inside a paint, while hDC is set.
    void BeginPaint() override {
        if (!b_.hWnd || !b_.hDC) return;
        RECT r;
        GetClientRect(b_.hWnd, &r);
        if (b_.oBrush) FillRect(b_.hDC, &r, b_.oBrush->hBrush);
    }

    // Inside a paint the row goes straight into the window's buffer. Otherwise it is drawn through
    // a one-row off-screen bitmap.
    void DrawRow(const BrowseRow& row) override {
        if (!b_.hWnd) return;
        if (b_.hDC) {  // inside a paint: straight into its buffer
            Draw(b_.hDC, row);
            return;
        }
        RECT cl;
        GetClientRect(b_.hWnd, &cl);
        // With rows 19 pixels high, nRow 3 starts at 57. The buffer then covers 55 to 75: h + 2
        // rows starting two pixels higher, because some line styles draw at T - 2.
        int h = b_.nRowHeight(), top = h * row.nRow;
        // Rows below the client area, or a window with no width, draw nothing.
        if (top >= cl.bottom || cl.right <= 0) return;
        HDC wdc = ::GetDC(b_.hWnd);
        HDC mem = CreateCompatibleDC(wdc);
        HBITMAP bmp = CreateCompatibleBitmap(wdc, cl.right, h + 2);
        HGDIOBJ old = SelectObject(mem, bmp);
        // The row's own pixels first, so lines that reach into the row above stay intact.
        BitBlt(mem, 0, 0, cl.right, h + 2, wdc, 0, top - 2, SRCCOPY);
        // Moves the viewport origin so that Draw's window coordinates land inside the small
        // buffer.
        SetViewportOrgEx(mem, 0, -(top - 2), nullptr);
        Draw(mem, row);
        SetViewportOrgEx(mem, 0, 0, nullptr);
        BitBlt(wdc, 0, top - 2, cl.right, h + 2, mem, 0, 0, SRCCOPY);
        SelectObject(mem, old);
        DeleteObject(bmp);
        DeleteDC(mem);
        ::ReleaseDC(b_.hWnd, wdc);
    }

    // Scrolls only the data rows, from just below the header to the last visible row, by one row
    // height in direction dir. With flags 0 the uncovered row is not invalidated, so it has to be
    // drawn separately.
    void ScrollRows(int dir) override {
        if (!b_.hWnd) return;
        int h = b_.nRowHeight();
        RECT area{0, h, 0, h * (b_.nRowCount() + 1)};
        RECT cl;
        GetClientRect(b_.hWnd, &cl);
        area.right = cl.right;
        ScrollWindowEx(b_.hWnd, 0, dir * h, &area, &area, nullptr, nullptr, 0);
    }

    void Repaint() override {
        if (b_.hWnd) InvalidateRect(b_.hWnd, nullptr, FALSE);
    }
    void Beep() override { MessageBeep(MB_OK); }
    // SIF_DISABLENOSCROLL keeps the bar visible but disabled when there is nothing to scroll. A
    // negative page is treated as 0.
    void VScrollBar(int mn, int mx, int thumb, int page) override {
        if (!b_.hWnd) return;
        SCROLLINFO si{};
        si.cbSize = sizeof si;
        si.fMask = SIF_RANGE | SIF_POS | SIF_PAGE | SIF_DISABLENOSCROLL;
        si.nMin = mn;
        si.nMax = mx;
        si.nPos = thumb;
        si.nPage = static_cast<UINT>(std::max(page, 0));
        SetScrollInfo(b_.hWnd, SB_VERT, &si, TRUE);
    }
    void WaitCursor(bool on) override { SetCursor(LoadCursor(nullptr, on ? IDC_WAIT : IDC_ARROW)); }
    int TextWidth(const std::string& text) override { return b_.GetWidth(text); }

private:
    // R is the window's width, less room for the vertical scroll bar when it is shown and the list
    // has more than one row.
    void Draw(HDC dc, const BrowseRow& row) {
        RECT wr;
        GetWindowRect(b_.hWnd, &wr);
        int R = wr.right - wr.left;
        if (b_.lVScroll && b_.nLen > 1) R -= GetSystemMetrics(SM_CYHSCROLL) + 3;
        HGDIOBJ oldFont = b_.oFont && b_.oFont->hFont ? SelectObject(dc, b_.oFont->hFont) : nullptr;
        int h = b_.nRowHeight();
        // T and B are the row's first and last pixel rows, both inclusive.
        int T = h * row.nRow, B = T + h - 1;
        bool header = row.kind == BrowseRow::Kind::Header;
        // Data rows of a browse with a bColSizes callback are drawn plain: left-aligned text with
        // no grid lines.
        bool plain = !header && static_cast<bool>(b_.bColSizes);
        int style = b_.nLineStyle;
        // Styles 0, 7 and 8 draw no vertical lines, so each data cell's background reaches 2
        // pixels further right to close the gap.
        int widen = (!header && (style == 0 || style == 7 || style == 8)) ? 2 : 0;
        bool themed = header && Themes().Active();
        // The theme handle is opened for each header drawn and closed at the end of the same call.
        HANDLE theme = themed ? Themes().open(b_.hWnd, L"HEADER") : nullptr;
        SetTextColor(dc, row.clrText);
        SetBkColor(dc, row.clrPane);
        SetBkMode(dc, OPAQUE);
        auto widths = b_.GetColSizes();
        int nCells = static_cast<int>(row.cells.size());
        // RowCells gives the visible cells from column nColPos that fit within R. s.col is 1-based
        // into row.cells.
        for (const CellSpan& s : RowCells(widths, nCells, b_.nColPos, R)) {
            const Value& cell = row.cells[static_cast<size_t>(s.col - 1)];
            int L = s.left, Rc = s.right;
            RECT cellRc{L, T, Rc + 1 + widen, B + 1};
            // A numeric cell holds a bitmap handle. The cell is filled with the pane colour first,
            // then the picture is drawn over it.
            if (cell.IsNumber()) {
                HBRUSH br = CreateSolidBrush(row.clrPane);
                FillRect(dc, &cellRc, br);
                DeleteObject(br);
                DrawBitmapCell(dc, reinterpret_cast<HBITMAP>(static_cast<INT_PTR>(cell.Number())), T, L);
            } else {
                std::wstring w = Widen(cell.Text());
                // Columns beyond aJustify are left-aligned.
                bool right = s.col <= static_cast<int>(b_.aJustify.size()) && b_.aJustify[static_cast<size_t>(s.col - 1)];
                if (plain) {
                    RECT pr{L + 4, T + 1, Rc + 1, B + 1};
                    PaintText(b_.hWnd, dc, w, pr, DT_SINGLELINE | DT_NOPREFIX | DT_LEFT);
                } else if (theme) {
                    // The themed header background starts one pixel above the row.
                    RECT hr{L, T - 1, Rc + 1, B + 1};
                    Themes().draw(theme, dc, 1 /*HP_HEADERITEM*/, 1 /*HIS_NORMAL*/, &hr, nullptr);
                    SetBkMode(dc, TRANSPARENT);
                    PaintText(b_.hWnd, dc, L + 4, T + 1, cellRc, w);
                    SetBkMode(dc, OPAQUE);
                } else {
                    // Right-aligned text is anchored 2 pixels inside the cell's right edge,
                    // left-aligned text 2 pixels inside its left edge.
                    UINT oldAlign = SetTextAlign(dc, right ? TA_RIGHT : TA_LEFT);
                    PaintText(b_.hWnd, dc, right ? Rc - 2 : L + 2, T + 1, cellRc, w, true);
                    SetTextAlign(dc, oldAlign);
                }
            }
            if (plain) continue;
            if (header) {
                if (!theme) {
                    // An unthemed header cell gets a black frame with a raised bevel inside it.
                    Frame(dc, RGB(0, 0, 0), PS_SOLID, T - 1, L - 1, B, Rc);
                    Raised(dc, T, L, B - 1, Rc - 1);
                }
                continue;
            }
            const COLORREF black = RGB(0, 0, 0), grey = kBrwGrey;
            // Grid styles: 1 is a black frame, 2 grey left and bottom lines, 3 a raised bevel, 4 a
            // dotted frame, 5 and 6 a black or grey left line, 7 and 8 a black or grey bottom
            // line. 0 and any other value draw none.
            switch (style) {
                case 1: Frame(dc, black, PS_SOLID, T - 1, L - 1, B, Rc); break;
                case 2:
                    Line(dc, grey, PS_SOLID, L - 2, T - 2, L - 2, B);
                    Line(dc, grey, PS_SOLID, L - 2, B, Rc, B);
                    break;
                case 3: Raised(dc, T, L, B, Rc); break;
                case 4: Frame(dc, black, PS_DOT, T - 1, L - 1, B, Rc); break;
                case 5: Line(dc, black, PS_SOLID, L - 1, T - 2, L - 1, B); break;
                case 6: Line(dc, grey, PS_SOLID, L - 1, T - 2, L - 1, B); break;
                case 7: Line(dc, black, PS_SOLID, L - 2, B, Rc, B); break;
                case 8: Line(dc, grey, PS_SOLID, L - 2, B, Rc, B); break;
                default: break;
            }
        }
        if (theme) Themes().close(theme);
        if (oldFont) SelectObject(dc, oldFont);
    }

    TWBrowse& b_;
};

// Compares case-insensitively through Upper.
bool IsArrayAlias(const std::string& a) { return Upper(a) == "ARRAY"; }

}  // namespace

// ---------------------------------------------------------------- construction

TWBrowse::~TWBrowse() = default;

// Without lPixel the position is in rows of 14 and columns of 8 pixels. The browse owns the
// painter through painter_, and oPainter is a plain pointer to that same painter.
std::shared_ptr<TWBrowse> TWBrowse::New(const NewArgs& a) {
    auto b = std::make_shared<TWBrowse>();
    b->nTop = a.lPixel ? static_cast<int>(a.nRow) : static_cast<int>(a.nRow * 14);
    b->nLeft = a.lPixel ? static_cast<int>(a.nCol) : static_cast<int>(a.nCol * 8);
    b->nBottom = b->nTop + a.nHeight - 1;
    b->nRight = b->nLeft + a.nWidth - 1;
    b->painter_ = std::make_unique<GdiPainter>(*b);
    b->oPainter = b->painter_.get();

    // An explicit alias wins, else the current table's alias is taken. The array alias is never
    // bound to a table.
    if (a.cAlias) {
        b->cAlias = *a.cAlias;
    } else if (Handle* cur = Tables::Current()) {
        b->cAlias = cur->Alias();
    }
    if (!b->cAlias.empty() && !IsArrayAlias(b->cAlias)) b->SetTable(Tables::Find(b->cAlias));
    // The default add appends a record to the bound table. Only when that succeeds does it unlock
    // the record and restabilise the list.
    b->bAdd = [](TWBrowse& self) {
        if (Handle* h = self.Table(); h && h->Append()) {
            h->Unlock();
            self.UpStable();
        }
    };
    b->aHeaders = a.aHeaders;
    b->aColSizes = a.aColSizes;
    b->bLine = a.bLine;
    b->bChange = a.bChange;
    b->bLDblClick = a.bLDblClick;
    b->bRClicked = a.bRClicked;
    b->bLClicked = a.bLClicked;
    b->bWhen = a.bWhen;
    b->bValid = a.bValid;
    b->aActions = a.aActions;
    b->cMsg = a.cMsg;
    b->lUpdate = a.lUpdate;
    b->oCursor = a.oCursor;
    b->lDesignMode = a.lDesign;
    // Style 2 draws grey left and bottom lines.
    b->nLineStyle = 2;
    b->nClrBackHead = GetSysColor(COLOR_BTNFACE);
    b->nClrForeHead = GetSysColor(COLOR_BTNTEXT);
    b->nClrBackFocus = GetSysColor(COLOR_HIGHLIGHT);
    b->nClrForeFocus = GetSysColor(COLOR_HIGHLIGHTTEXT);
    COLORREF back = a.nClrBack.value_or(GetSysColor(COLOR_WINDOW));
    b->SetColor(a.nClrFore, back);
    b->bClrText = a.nClrFore;
    b->bClrPane = back;
    b->nStyle = WS_CHILD | WS_VISIBLE | WS_BORDER | WS_VSCROLL | WS_TABSTOP | (a.lDesign ? WS_CLIPSIBLINGS : 0);
    b->lVScroll = true;
    b->Register(CS_VREDRAW | CS_HREDRAW);
    // Retain is called on the font once, when the browse takes it.
    if (a.oFont) {
        b->oFont = a.oFont;
        b->oFont->Retain();
    }
    b->Place(a.oWnd);
    // Without a window yet (a browse on a dialog that has not started), the font and geometry are
    // set up later in Initiate.
    if (b->hWnd) {
        if (b->oFont) b->SendMsg(WM_SETFONT, reinterpret_cast<WPARAM>(b->oFont->hFont), FALSE);
        b->GetFont();
        b->Complete();
    }
    return b;
}

// Sets the geometry before Default, so that it can work with the current row count.
void TWBrowse::Complete() {
    UpdateGeometry();
    Default();
    lVisible = true;
}

void TWBrowse::Initiate(HWND hDlg) {
    TControl::Initiate(hDlg);
    if (hWnd && oFont) SendMsg(WM_SETFONT, reinterpret_cast<WPARAM>(oFont->hFont), FALSE);
    Complete();
}

void TWBrowse::SetFont(std::shared_ptr<TFont> font) {
    TControl::SetFont(std::move(font));
    UpdateGeometry();
}

// With no window the row count is 0 and the last row height is kept. With one, a 16-pixel font
// gives rows of 19, and a 200-pixel client fits 200 / 19 = 10 rows, less one for the header: 9.
void TWBrowse::UpdateGeometry() {
    if (!hWnd) {
        SetGeometry(0, nRowHeight_, nRight - nLeft + 1);
        return;
    }
    HDC dc = ::GetDC(hWnd);
    HGDIOBJ old = oFont && oFont->hFont ? SelectObject(dc, oFont->hFont) : nullptr;
    TEXTMETRICW tm{};
    GetTextMetricsW(dc, &tm);
    if (old) SelectObject(dc, old);
    ::ReleaseDC(hWnd, dc);
    // The text stands one pixel below the row's top: the grid lines take the first and the
    // last pixel rows of a cell (of a header's inner frame, the last two), and the font's
    // cell, accents over capitals and descenders included, keeps clear of them.
    nRowHeight_ = tm.tmHeight + 3;
    RECT cl;
    GetClientRect(hWnd, &cl);
    SetGeometry(std::max<int>(cl.bottom / nRowHeight_ - 1, 0), nRowHeight_, nWidth());
}

// Closes the bound table unless the alias is the array alias. The alias is cleared in every case,
// and the answer is always true.
bool TWBrowse::lCloseArea() {
    if (!cAlias.empty() && !IsArrayAlias(cAlias)) {
        if (Handle* h = Tables::Find(cAlias)) h->Close();
        oSource.reset();
    }
    cAlias.clear();
    return true;
}

void TWBrowse::RecAdd() {
    if (bAdd) bAdd(*this);
}

// bChange runs before bChangeNav.
void TWBrowse::Changed() {
    auto self = shared_from_this();  // the callback may close the window
    if (bChange) bChange(*this);
    if (bChangeNav) bChangeNav(*this);
}

void TWBrowse::TakeFocus() {
    if (hWnd && GetFocus() != hWnd) SetFocus();
}

// ---------------------------------------------------------------- messages

Answer TWBrowse::HandleEvent(UINT m, WPARAM w, LPARAM l) {
    // WM_PAINT goes straight to TWindow, past TControl. The background is reported erased because
    // Paint fills the whole client area.
    if (m == WM_PAINT) return TWindow::HandleEvent(m, w, l);
    if (m == WM_ERASEBKGND) return 1;
    return TControl::HandleEvent(m, w, l);
}

Answer TWBrowse::Paint() {
    // Keeps the browse alive while its rows are painted.
    auto self = shared_from_this();
    DispBegin();
    PaintRows();
    DispEnd();
    return 0;
}

Answer TWBrowse::KeyDown(int nKey, LPARAM nFlags) {
    // A navigation key is recorded on the parent as its last key, unless the parent is validating:
    // up and down as themselves, any other navigation key as 0.
    if (NavKey(nKey, (GetKeyState(VK_CONTROL) & 0x8000) != 0)) {
        if (WndPtr p = Parent(); p && !p->lValidating) p->nLastKey = (nKey == VK_UP || nKey == VK_DOWN) ? nKey : 0;
        return 0;
    }
    // The list takes every key, Esc too: Esc is its owner's, before any key handler of the
    // screen, so that it leaves a dialog from the list as from any other control (a list on
    // a folder's page leaves the dialog holding the folder).
    if (nKey == VK_ESCAPE) {
        if (WndPtr p = Parent()) p->KeyDown(nKey, nFlags);
        return 0;
    }
    return TControl::KeyDown(nKey, nFlags);
}

Answer TWBrowse::GetDlgCode(WPARAM nKey, LPARAM pMsg) {
    // From the key itself only: the character that follows it (Enter's, Tab's) would record
    // the key again after the list's own handler had taken it, and Shift+Tab as Tab.
    const auto* msg = reinterpret_cast<const MSG*>(pMsg);
    // Only a WM_KEYDOWN records a key, and only up, down, Enter and Tab are kept as themselves.
    if (WndPtr p = Parent(); p && !p->lValidating && msg && msg->message == WM_KEYDOWN) {
        int k = static_cast<int>(nKey);
        p->nLastKey = (k == VK_UP || k == VK_DOWN || k == VK_RETURN || k == VK_TAB) ? k : 0;
    }
    // A disabled list asks for no keys.
    return IsWindowEnabled(hWnd) ? DLGC_WANTALLKEYS : 0;
}

// In design mode, clicks skip navigation entirely.
Answer TWBrowse::LButtonDown(int y, int x, int flags) {
    auto self = shared_from_this();
    if (lDesignMode) return TWindow::LButtonDown(y, x, flags);
    // A click that does not navigate may have started a column resize. If so, the mouse is
    // captured and the resize guide is drawn.
    if (!NavClick(y, x)) {
        if (Resizing()) {
            SetCapture(hWnd);
            VertLine(x);
        }
        return 0;
    }
    if (WndPtr p = Parent()) p->nLastKey = kClickKey;
    TWindow::LButtonDown(y, x, flags);
    return 0;
}

// Ending a resize releases the mouse, hides the guide with -1 and applies the new width through
// ResizeEnd.
Answer TWBrowse::LButtonUp(int y, int x, int flags) {
    if (Resizing()) {
        ReleaseCapture();
        VertLine(-1);
        ResizeEnd();
    }
    return TWindow::LButtonUp(y, x, flags);
}

Answer TWBrowse::MouseMove(int y, int x, int flags) {
    if (lDesignMode) return TWindow::MouseMove(y, x, flags);
    if (Resizing()) {
        SetCursor(LoadCursor(nullptr, IDC_SIZEWE));
        // ResizeMove answers a new guide position, or nothing when the guide should stay where it
        // is.
        if (auto g = ResizeMove(x)) VertLine(*g);
        return 0;
    }
    // With lMChange, the resize cursor shows whenever the mouse is over a column border.
    if (lMChange && BorderAt(x)) {
        SetCursor(LoadCursor(nullptr, IDC_SIZEWE));
        return 0;
    }
    return TWindow::MouseMove(y, x, flags);
}

// The guide is a 4-pixel band centred on x, drawn by inverting. Inverting the old band again
// erases it, so it is undone before the new one is drawn; -1 only hides it.
void TWBrowse::VertLine(int x) {
    if (!hWnd) return;
    RECT cl;
    GetClientRect(hWnd, &cl);
    HDC dc = ::GetDC(hWnd);
    if (nGuide_ >= 0) PatBlt(dc, nGuide_ - 2, 0, 4, cl.bottom, DSTINVERT);  // erase the last band
    nGuide_ = x;
    if (nGuide_ >= 0) PatBlt(dc, nGuide_ - 2, 0, 4, cl.bottom, DSTINVERT);
    ::ReleaseDC(hWnd, dc);
}

// A double click goes on to TWindow only when NavDblClick accepts it.
Answer TWBrowse::LDblClick(int y, int x, int flags) {
    if (!NavDblClick(y)) return 0;
    return TWindow::LDblClick(y, x, flags);
}

Answer TWBrowse::MouseWheel(int nKeys, int nDelta, int, int) {
    NavWheel(nKeys, nDelta);
    return 0;
}

// Any scroll notice first moves the focus to the list. Notices from a separate scroll-bar control,
// where l is not 0, are left alone.
Answer TWBrowse::VScroll(WPARAM w, LPARAM l) {
    if (hWnd && GetFocus() != hWnd) SetFocus();
    if (l != 0) return std::nullopt;
    if (NavVScroll(LOWORD(w), HIWORD(w))) return 0;
    return std::nullopt;
}

// The selection is redrawn whenever the focus arrives or leaves, provided the list has an alias
// and rows.
Answer TWBrowse::GotFocus(HWND hLose) {
    Answer a = TControl::GotFocus(hLose);
    if (!cAlias.empty() && HasRows()) DrawSelect();
    return a;
}

Answer TWBrowse::LostFocus(HWND hGet) {
    Answer a = TControl::LostFocus(hGet);
    if (!cAlias.empty() && hWnd && HasRows()) DrawSelect();
    return a;
}

Answer TWBrowse::ReSize(int nSizeType, int nW, int nH) {
    UpdateGeometry();
    // Keeps the cursor row within the rows that now fit: at row 12, shrinking to 9 visible rows
    // moves it to 9.
    nRowPos = std::min(nRowPos, std::max(nRowCount(), 1));
    return TControl::ReSize(nSizeType, nW, nH);
}

}  // namespace bruvano::gui
