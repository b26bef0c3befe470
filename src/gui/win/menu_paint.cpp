// How menu entries look: measured and drawn by the holding window, with the item's picture in
// a column at the left, the prompt with its access letter underlined and the hint after the
// tab right-aligned; the 2007 look has a light gutter and a warm highlight, the classic look
// the system's menu colours. Also the pictures of menus and bars, and the help viewer.
#include <windows.h>

#include "gui/barlayout.h"
#include "gui/menudef.h"
#include "gui/msgbox.h"
#include "gui/text.h"
#include "gui/win/bar.h"
#include "gui/win/gdi.h"
#include "gui/win/menu.h"

namespace bruvano::gui {
namespace {
// Width in pixels of the left picture column, shared by drawing and measuring. Pop-up text starts
// at kGutter + 8 and separators at kGutter + 4, and MeasureItem adds kGutter + 30 to the text
// width, so the measured and drawn layouts agree.
constexpr int kGutter = 30;  // the picture column of pull-downs and pop-ups

// Built once from the menu font in the system's nonclient metrics and kept in a function static
// for the whole process. MeasureItem and DrawItem both select it, so widths are measured in the
// same font they are drawn in.
HFONT MenuFont() {
    static HFONT f = [] {
        NONCLIENTMETRICSW ncm{};
        ncm.cbSize = sizeof ncm;
        SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof ncm, &ncm, 0);
        return CreateFontIndirectW(&ncm.lfMenuFont);
    }();
    return f;
}

// Width in pixels of s in whatever font is selected into dc. The text is widened to UTF-16 first,
// so non-ASCII prompts are measured the same way they are drawn.
int TextWidth(HDC dc, const std::string& s) {
    std::wstring w = Widen(s);
    SIZE sz{};
    GetTextExtentPoint32W(dc, w.c_str(), static_cast<int>(w.size()), &sz);
    return sz.cx;
}

// Depth-first search of m and its submenus for the item whose own address was passed as the
// owner-draw item data. On a hit it stores the menu that directly holds the item in *holder;
// callers use that to tell a bar entry from a pop-up entry. When nothing matches, *holder is left
// untouched and nullptr comes back.
TMenuItem* FindByData(const TMenu& m, ULONG_PTR data, const TMenu** holder) {
    for (auto& it : m.aMenuItems) {
        if (reinterpret_cast<ULONG_PTR>(it.get()) == data) {
            *holder = &m;
            return it.get();
        }
        // Each item is checked before its submenu is searched, so the first match in menu order
        // wins.
        if (it->oSubMenu)
            if (auto* found = FindByData(*it->oSubMenu, data, holder)) return found;
    }
    return nullptr;
}

// Solid fill with a temporary brush, deleted right away so repeated painting does not pile up GDI
// objects.
void Fill(HDC dc, const RECT& r, COLORREF c) {
    HBRUSH b = CreateSolidBrush(c);
    FillRect(dc, &r, b);
    DeleteObject(b);
}

// Outline only: selecting the stock null brush keeps RoundRect from filling the inside. round is
// the corner ellipse size, and 0 gives square corners. Both previous objects are put back before
// the pen is deleted, because a pen still selected into a DC must not be deleted.
void Frame(HDC dc, const RECT& r, COLORREF c, int round) {
    HPEN pen = CreatePen(PS_SOLID, 1, c);
    HGDIOBJ op = SelectObject(dc, pen), ob = SelectObject(dc, GetStockObject(NULL_BRUSH));
    RoundRect(dc, r.left, r.top, r.right, r.bottom, round, round);
    SelectObject(dc, op);
    SelectObject(dc, ob);
    DeleteObject(pen);
}

// One-pixel line from (x1,y1) towards (x2,y2); LineTo does not paint the end point itself.
void Line(HDC dc, int x1, int y1, int x2, int y2, COLORREF c) {
    HPEN pen = CreatePen(PS_SOLID, 1, c);
    HGDIOBJ op = SelectObject(dc, pen);
    MoveToEx(dc, x1, y1, nullptr);
    LineTo(dc, x2, y2);
    SelectObject(dc, op);
    DeleteObject(pen);
}

// The 2007 hot look: the rectangle is narrowed by one pixel on each side, filled with the bar's
// gradient, then framed with an orange outline with corners of 3.
void Highlight(HDC dc, RECT r) {
    InflateRect(&r, -1, 0);
    GRADIENTFILL(dc, r.top, r.left, r.bottom - 1, r.right - 1, barlayout::BarGradient(true));
    Frame(dc, r, RGB(255, 189, 105), 3);
}

// A two-pixel-wide check mark around (cx, cy): a short stroke down from (cx-4, cy) to (cx-1,
// cy+3), then a longer one up to (cx+5, cy-4).
void Tick(HDC dc, int cx, int cy, COLORREF c) {
    HPEN pen = CreatePen(PS_SOLID, 2, c);
    HGDIOBJ op = SelectObject(dc, pen);
    MoveToEx(dc, cx - 4, cy, nullptr);
    LineTo(dc, cx - 1, cy + 3);
    LineTo(dc, cx + 5, cy - 4);
    SelectObject(dc, op);
    DeleteObject(pen);
}

// Draws a top-level menu-bar entry: background over the whole cell, then the prompt centred in it;
// the hint part of the prompt is not drawn. An entry that is selected or hot-tracked counts as
// hot. In the 2007 look a greyed entry never gets the highlight.
void PaintBarEntry(const DRAWITEMSTRUCT* di, const TMenuItem& it, bool l2007) {
    HDC dc = di->hDC;
    RECT r = di->rcItem;
    bool hot = di->itemState & (ODS_SELECTED | ODS_HOTLIGHT);
    bool grey = di->itemState & (ODS_GRAYED | ODS_DISABLED);
    if (l2007) {
        Fill(dc, r, RGB(219, 230, 244));
        if (hot && !grey) Highlight(dc, r);
    } else {
        Fill(dc, r, GetSysColor(hot ? COLOR_HIGHLIGHT : COLOR_MENU));
    }
    SetBkMode(dc, TRANSPARENT);
    // Text colour, in order of priority: greyed text wins; in the classic look a hot entry uses
    // the highlight text colour; otherwise the 2007 look uses dark blue and the classic look the
    // menu text colour.
    SetTextColor(dc, grey ? GetSysColor(COLOR_GRAYTEXT)
                          : (!l2007 && hot ? GetSysColor(COLOR_HIGHLIGHTTEXT) : (l2007 ? RGB(21, 66, 139) : GetSysColor(COLOR_MENUTEXT))));
    std::wstring w = Widen(menudef::SplitPrompt(it.cPrompt).text);
    // ODS_NOACCEL comes from the system when keyboard cues are hidden. DT_HIDEPREFIX still treats
    // & as the access marker but leaves the underline out.
    UINT flags = DT_CENTER | DT_VCENTER | DT_SINGLELINE | ((di->itemState & ODS_NOACCEL) ? DT_HIDEPREFIX : 0);
    PaintText(WindowFromDC(dc), dc, w, r, flags);
}

// Draws an entry of a pull-down or pop-up menu. In the 2007 look the gutter and its divider are
// painted for every entry, separators included, so the column looks unbroken down the whole menu.
void PaintPopupEntry(const DRAWITEMSTRUCT* di, const TMenuItem& it, bool l2007) {
    HDC dc = di->hDC;
    RECT r = di->rcItem;
    bool sel = di->itemState & ODS_SELECTED;
    // An entry is also drawn grey when its own lActive is false, even if the system reports it as
    // enabled.
    bool grey = (di->itemState & (ODS_GRAYED | ODS_DISABLED)) || !it.lActive;
    // An entry with no prompt, no picture and no submenu is a separator. MeasureItem uses the same
    // test to give it its 10 x 7 size.
    bool separator = it.cPrompt.empty() && !it.hBitmap && !it.oSubMenu;
    if (l2007) {
        Fill(dc, r, RGB(250, 250, 250));
        RECT g{r.left, r.top, r.left + kGutter, r.bottom};
        Fill(dc, g, RGB(233, 238, 238));
        // A dark line followed by a light one a pixel to its right makes the divider look etched.
        Line(dc, r.left + kGutter, r.top, r.left + kGutter, r.bottom, RGB(197, 197, 197));
        Line(dc, r.left + kGutter + 1, r.top, r.left + kGutter + 1, r.bottom, RGB(245, 245, 245));
    } else {
        // In the classic look a separator never takes the highlight colour, even when selected.
        Fill(dc, r, GetSysColor(sel && !separator ? COLOR_HIGHLIGHT : COLOR_MENU));
    }
    if (separator) {
        // The separator sits at the vertical middle: top 100 and bottom 107 give y = 103, with a
        // white line at 104. It starts 4 pixels past the gutter and stops 2 pixels short of the
        // right edge.
        int y = (r.top + r.bottom) / 2;
        Line(dc, r.left + kGutter + 4, y, r.right - 2, y, l2007 ? RGB(197, 197, 197) : GetSysColor(COLOR_BTNSHADOW));
        Line(dc, r.left + kGutter + 4, y + 1, r.right - 2, y + 1, RGB(255, 255, 255));
        return;
    }
    // Only the 2007 look draws a selection here. A selected grey entry gets a light grey outline
    // instead of the warm highlight.
    if (sel && l2007) {
        if (grey)
            Frame(dc, RECT{r.left + 1, r.top, r.right - 1, r.bottom}, RGB(200, 200, 200), 3);
        else
            Highlight(dc, r);
    }
    int cy = (r.top + r.bottom) / 2;
    if (it.lChecked) {
        // The check box is 24 pixels high around the middle and fills the gutter less 2 pixels on
        // each side; with kGutter at 30 it runs from left+2 to left+28.
        RECT box{r.left + 2, cy - 12, r.left + kGutter - 2, cy + 12};
        Fill(dc, box, RGB(255, 227, 149));
        Frame(dc, box, RGB(255, 171, 63), 0);
        // A checked item with a picture shows the picture on the coloured box instead of the tick.
        if (!it.hBitmap) Tick(dc, r.left + kGutter / 2, cy, RGB(0, 0, 0));
    }
    if (it.hBitmap) {
        BITMAP bm{};
        GetObjectW(it.hBitmap, sizeof bm, &bm);
        // The picture is centred in the gutter: a picture 16 wide and 16 high goes at left +
        // (30-16)/2 = left + 7 and cy - 8.
        DrawPicture(dc, it.hBitmap, r.left + (kGutter - bm.bmWidth) / 2, cy - bm.bmHeight / 2, grey);
    }
    SetBkMode(dc, TRANSPARENT);
    // In the 2007 look the text stays black whether selected or not, because the highlight is
    // light. The classic look switches to the highlight text colour on selection.
    COLORREF text = l2007 ? RGB(0, 0, 0) : GetSysColor(sel ? COLOR_HIGHLIGHTTEXT : COLOR_MENUTEXT);
    SetTextColor(dc, grey ? (l2007 ? RGB(141, 141, 141) : GetSysColor(COLOR_GRAYTEXT)) : text);
    menudef::Prompt p = menudef::SplitPrompt(it.cPrompt);
    UINT flags = DT_VCENTER | DT_SINGLELINE | ((di->itemState & ODS_NOACCEL) ? DT_HIDEPREFIX : 0);
    // The text area starts 8 pixels past the gutter and ends 18 pixels short of the right edge.
    RECT tr{r.left + kGutter + 8, r.top, r.right - 18, r.bottom};
    std::wstring w = Widen(p.text);
    // The prompt and the hint share one rectangle: the prompt is left-aligned, and the hint is
    // right-aligned with DT_NOPREFIX so any & in it is shown as it is.
    PaintText(WindowFromDC(dc), dc, w, tr, flags | DT_LEFT);
    if (!p.hint.empty()) {
        std::wstring h = Widen(p.hint);
        PaintText(WindowFromDC(dc), dc, h, tr, flags | DT_RIGHT | DT_NOPREFIX);
    }
}
}  // namespace

// Answers WM_MEASUREITEM for owner-drawn entries of this menu or any of its submenus. It returns
// nullopt when the message is not for a menu, or when the item data is not one of this tree's
// items. The width is measured on a screen DC in the menu font, using the prompt with its access
// marker stripped, plus six spaces and the hint when there is one.
Answer TMenu::MeasureItem(MEASUREITEMSTRUCT* mi) {
    if (!mi || mi->CtlType != ODT_MENU) return std::nullopt;
    const TMenu* holder = nullptr;
    TMenuItem* it = FindByData(*this, mi->itemData, &holder);
    if (!it) return std::nullopt;
    // An entry counts as a bar entry only when it sits directly in this menu and this menu is not
    // itself a pop-up.
    bool bar = holder == this && !lPopup;
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, MenuFont());
    TEXTMETRICW tm{};
    GetTextMetricsW(dc, &tm);
    menudef::Prompt p = menudef::SplitPrompt(it->cPrompt);
    // The six spaces stand for the gap kept between the prompt and the right-aligned hint.
    std::string shown = menudef::StripAccess(p.text) + (p.hint.empty() ? "" : "      " + p.hint);
    int w = TextWidth(dc, shown);
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    if (it->cPrompt.empty() && !it->hBitmap && !it->oSubMenu) {
        mi->itemWidth = 10;
        mi->itemHeight = 7;
    } else if (bar) {
        // The menu bar keeps the whole prompt readable.
        mi->itemWidth = static_cast<UINT>(std::max(menudef::EntryWidth(w, false), w + 14));
        // Bar entry height: the system's menu-bar height, or the font height plus 6 if that is
        // taller.
        mi->itemHeight = static_cast<UINT>(std::max<int>(GetSystemMetrics(SM_CYMENU), tm.tmHeight + 6));
    } else {
        // Pop-up entry width covers the gutter plus 30 pixels beside the text: text 100 wide gives
        // at least 160. The height is at least 26, or the font height plus 8 if that is taller.
        mi->itemWidth = static_cast<UINT>(std::max(menudef::EntryWidth(w, true), w + kGutter + 30));
        mi->itemHeight = static_cast<UINT>(std::max<int>(26, tm.tmHeight + 8));
    }
    return FALSE;
}

// Uses the same lookup as MeasureItem, with the menu font selected around the painting and
// restored afterwards. A bar entry uses this menu's l2007; a pop-up entry uses the look of the
// menu that holds it.
Answer TMenu::DrawItem(DRAWITEMSTRUCT* di) {
    if (!di || di->CtlType != ODT_MENU) return std::nullopt;
    const TMenu* holder = nullptr;
    TMenuItem* it = FindByData(*this, di->itemData, &holder);
    if (!it) return std::nullopt;
    HGDIOBJ old = SelectObject(di->hDC, MenuFont());
    if (holder == this && !lPopup)
        PaintBarEntry(di, *it, l2007);
    else
        PaintPopupEntry(di, *it, holder->l2007);
    SelectObject(di->hDC, old);
    return TRUE;
}

// ---------------------------------------------------------------- pictures

HBITMAP LoadPicture(const std::string& cName) {
    // Tries the sources in order. First, an existing path that is not a folder is loaded from file
    // as a DIB section. Otherwise the bitmap comes from the running module's resources: by number
    // when the name is all digits, else by name. An empty name gives nullptr.
    if (cName.empty()) return nullptr;
    std::wstring w = Widen(cName);
    DWORD a = GetFileAttributesW(w.c_str());
    if (a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY))
        return static_cast<HBITMAP>(LoadImageW(nullptr, w.c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE | LR_CREATEDIBSECTION));
    // A name such as "102" is loaded as resource number 102 through MAKEINTRESOURCE; "LOGO" is
    // looked up by name.
    bool digits = cName.find_first_not_of("0123456789") == std::string::npos;
    LPCWSTR res = digits ? MAKEINTRESOURCEW(std::stoi(cName)) : w.c_str();
    return static_cast<HBITMAP>(LoadImageW(GetModuleHandleW(nullptr), res, IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
}

// Draws bmp at (x, y) at its own size, with the colour of its top-left pixel treated as
// transparent. Disabled pictures are drawn from a 32-bit grey copy built for each call.
void DrawPicture(HDC dc, HBITMAP bmp, int x, int y, bool lDisabled) {
    if (!bmp) return;
    BITMAP bm{};
    GetObjectW(bmp, sizeof bm, &bm);
    HDC mem = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(mem, bmp);
    // The top-left pixel sets the transparent colour, so every picture needs its background colour
    // in that corner.
    COLORREF key = GetPixel(mem, 0, 0);
    if (!lDisabled) {
        TransparentBlt(dc, x, y, bm.bmWidth, bm.bmHeight, mem, 0, 0, bm.bmWidth, bm.bmHeight, key);
    } else {
        // A pale grey copy, the left-out colour kept as it is.
        BITMAPINFO bi{};
        // The negative height makes a top-down DIB, so px[0] is the top-left pixel and rows run
        // downward. At 32 bits per pixel each pixel is one DWORD, with no row padding.
        bi.bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), bm.bmWidth, -bm.bmHeight, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
        void* bits = nullptr;
        HBITMAP grey = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
        HDC gdc = CreateCompatibleDC(dc);
        HGDIOBJ gold = SelectObject(gdc, grey);
        BitBlt(gdc, 0, 0, bm.bmWidth, bm.bmHeight, mem, 0, 0, SRCCOPY);
        // GdiFlush makes sure the BitBlt has finished before the pixel bits are read directly.
        GdiFlush();
        auto* px = static_cast<DWORD*>(bits);
        // DIB pixels are stored as 0x00RRGGBB, while a COLORREF is 0x00BBGGRR, so the key is
        // repacked before comparing. Pixels that match the key are skipped, so TransparentBlt
        // still leaves them out.
        DWORD keyBits = (GetRValue(key) << 16) | (GetGValue(key) << 8) | GetBValue(key);
        for (int i = 0; i < bm.bmWidth * bm.bmHeight; ++i) {
            DWORD p = px[i] & 0xFFFFFF;
            if (p == keyBits) continue;
            // Every other pixel becomes a grey of its average brightness, squeezed into 150..240.
            // Black gives 150 and white gives 240; an average of 128 gives 150 + 128*90/255 = 150
            // + 45 = 195.
            int l = (((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF)) / 3;
            l = 150 + l * 90 / 255;
            px[i] = static_cast<DWORD>((l << 16) | (l << 8) | l);
        }
        TransparentBlt(dc, x, y, bm.bmWidth, bm.bmHeight, gdc, 0, 0, bm.bmWidth, bm.bmHeight, key);
        SelectObject(gdc, gold);
        DeleteDC(gdc);
        DeleteObject(grey);
    }
    SelectObject(mem, old);
    DeleteDC(mem);
}

// ---------------------------------------------------------------- help file

namespace {
// hhctrl.ocx is loaded only when help is asked for, so the program runs where it is missing.
bool HtmlHelpViewer(const std::string& cFile) {
    using HtmlHelpFn = HWND(WINAPI*)(HWND, LPCWSTR, UINT, DWORD_PTR);
    // Loaded on the first call only. A failed load is remembered as well, so later calls return
    // false without trying again.
    static HMODULE lib = LoadLibraryW(L"hhctrl.ocx");
    if (!lib) return false;
    auto fn = reinterpret_cast<HtmlHelpFn>(reinterpret_cast<void*>(GetProcAddress(lib, "HtmlHelpW")));
    if (!fn) return false;
    // HtmlHelp's command to show the file with its table of contents.
    constexpr UINT kDisplayToc = 0x0001;
    std::wstring w = Widen(cFile);
    // Success means the viewer handed back a window; the desktop is passed as its owner.
    return fn(GetDesktopWindow(), w.c_str(), kDisplayToc, 0) != nullptr;
}

// The current help viewer, kept in a function static so it exists before first use. It starts out
// as the HtmlHelp viewer.
HelpViewer& Viewer() {
    static HelpViewer v = HtmlHelpViewer;
    return v;
}
}  // namespace

// Installs viewer and returns the one it replaces. An empty viewer puts the HtmlHelp one back, so
// the viewer held is never empty.
HelpViewer SetHelpViewer(HelpViewer viewer) {
    HelpViewer old = Viewer();
    Viewer() = viewer ? std::move(viewer) : HelpViewer(HtmlHelpViewer);
    return old;
}

// Checks that the path exists and is not a folder before calling the viewer, so a missing file
// gets its own message. A viewer that returns false is reported as the help viewer not being
// installed.
void OpenHelpFile(const std::string& cFile) {
    DWORD a = GetFileAttributesW(Widen(cFile).c_str());
    if (a == INVALID_FILE_ATTRIBUTES || (a & FILE_ATTRIBUTE_DIRECTORY)) {
        MSGSTOP("Il file della guida in linea non esiste:\n" + cFile);
        return;
    }
    if (!Viewer()(cFile))
        MSGSTOP("Impossibile aprire la guida in linea: il visualizzatore della guida (hhctrl.ocx) "
                "non \xE8 installato su questo computer.");
}

}  // namespace bruvano::gui
