// Every dialog of the program, reached the way a user reaches it, is measured as it shows, at
// the fonts its controls really get: no control cut by the edge of its dialog or page, no two
// controls on top of each other, every label, button and box wide and tall enough for its
// text (the bars' buttons too, where they draw their captions), every field tall enough for a
// line, every button and field reached by a click at its centre. The text the program paints
// itself (list rows and headers, bar captions, the message bar) is measured by its ink: drawn
// alone in its font, accents over capitals and descenders included, it must lie inside the
// cell it was drawn in, and every pixel of that ink must show in the window as it stands, not
// covered by a grid line or anything else. The walk opens every item of the main menu,
// presses every button of the list windows it opens, the keys of the lists inside dialogs and
// the routes to the pickers, so a dialog registered later is measured without a word here.
#include <windows.h>

#include <gtest/gtest.h>

#include <cctype>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <filesystem>
#include <functional>
#include <map>
#include <set>

#include "app/gendbf.h"
#include "app/win/mainwin.h"
#include "app/win/program.h"
#include "app/win/program_state.h"
#include "bins/milling.h"
#include "bins/movements.h"
#include "bins/win/milling.h"
#include "config/config.h"
#include "config/password.h"
#include "gui/msgbox.h"
#include "gui/text.h"
#include "gui/win/bar.h"
#include "gui/win/bitmap.h"
#include "gui/win/gdi.h"
#include "gui/win/mdi.h"
#include "gui/win/menu.h"
#include "operators/opdialog.h"
#include "operators/optable.h"
#include "operators/shipped_settings.h"
#include "producers/fortable.h"
#include "reporting/win/preview.h"
#include "shell/settings.h"
#include "shell/tables.h"
#include "shell/win/shellui.h"
#include "support/scratch.h"
#include "support/win/harness.h"
#include "table/strings.h"
#include "taxcodes/comuni.h"

namespace bruvano {
namespace {
using namespace gui;
using namespace testgui;

// ---- measuring a dialog (on the GUI thread) ----------------------------------------------

std::string Describe(HWND h) {
    std::string t = TextOf(h);
    if (t.size() > 24) t = t.substr(0, 24) + "...";
    return ClassOf(h) + " \"" + t + "\"";
}

RECT RectIn(HWND h, HWND parent) {
    RECT r{};
    GetWindowRect(h, &r);
    MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
    return r;
}

bool Shown(HWND h) { return (GetWindowLongPtrW(h, GWL_STYLE) & WS_VISIBLE) != 0; }
LONG_PTR Style(HWND h) { return GetWindowLongPtrW(h, GWL_STYLE); }
bool IsPage(HWND h) { return ClassOf(h) == "#32770"; }
bool IsGroupBox(HWND h) { return ClassOf(h) == "Button" && (Style(h) & BS_TYPEMASK) == BS_GROUPBOX; }
bool IsTabs(HWND h) { return ClassOf(h) == "SysTabControl32"; }

// The size a text needs in a control's font: single line, or broken into words within `width`.
SIZE TextNeeds(HWND h, const std::wstring& text, bool wrap, int width) {
    HDC dc = GetDC(h);
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(h, WM_GETFONT, 0, 0)));
    RECT r{0, 0, wrap ? width : 0, 0};
    UINT flags = DT_CALCRECT | DT_EXPANDTABS | (wrap ? DT_WORDBREAK : DT_SINGLELINE);
    if (ClassOf(h) == "Static" && (Style(h) & SS_NOPREFIX)) flags |= DT_NOPREFIX;
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r, flags);
    SelectObject(dc, old);
    ReleaseDC(h, dc);
    return {r.right - r.left, r.bottom - r.top};
}

int FontHeight(HWND h) {
    HDC dc = GetDC(h);
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(h, WM_GETFONT, 0, 0)));
    TEXTMETRICW tm{};
    GetTextMetricsW(dc, &tm);
    SelectObject(dc, old);
    ReleaseDC(h, dc);
    return tm.tmHeight;
}

// The pixels of a window's client area as it shows, top row first, 0x00RRGGBB each.
struct Capture {
    int width = 0, height = 0;
    std::vector<DWORD> px;
    DWORD At(int x, int y) const { return px[static_cast<size_t>(y) * width + x]; }
};
Capture CaptureClient(HWND h) {
    Capture c;
    RECT r{};
    GetClientRect(h, &r);
    c.width = r.right;
    c.height = r.bottom;
    if (c.width <= 0 || c.height <= 0) return c;
    HDC dc = GetDC(h), mem = CreateCompatibleDC(dc);
    BITMAPINFO bi{};
    bi.bmiHeader = {sizeof(BITMAPINFOHEADER), c.width, -c.height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HBITMAP bmp = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(mem, bmp);
    BitBlt(mem, 0, 0, c.width, c.height, dc, 0, 0, SRCCOPY);
    GdiFlush();
    c.px.assign(static_cast<DWORD*>(bits), static_cast<DWORD*>(bits) + static_cast<size_t>(c.width) * c.height);
    SelectObject(mem, old);
    DeleteObject(bmp);
    DeleteDC(mem);
    ReleaseDC(h, dc);
    return c;
}
int Darkness(DWORD p) { return 255 - ((p >> 16 & 0xFF) * 3 + (p >> 8 & 0xFF) * 6 + (p & 0xFF)) / 10; }

// Where a check box's or radio button's text starts, as the system draws it: the first dark
// column after the box and the gap that follows it (the focus frame's dots count: it needs
// the room too). Measured on the real button, whose box the system sizes as it likes.
int TextStart(HWND h) {
    const Capture c = CaptureClient(h);
    std::vector<bool> ink(static_cast<size_t>(c.width), false);
    for (int x = 0; x < c.width; ++x)
        for (int y = 0; y < c.height && !ink[static_cast<size_t>(x)]; ++y) ink[static_cast<size_t>(x)] = Darkness(c.At(x, y)) > 100;
    int x = 0;
    while (x < c.width && !ink[static_cast<size_t>(x)]) ++x;  // before the box
    while (x < c.width && ink[static_cast<size_t>(x)]) ++x;   // the box
    while (x < c.width && !ink[static_cast<size_t>(x)]) ++x;  // the gap
    return x < c.width ? x : GetSystemMetrics(SM_CXMENUCHECK) + 4;
}

// What a control's own text needs beyond its client area; empty when it fits.
std::string TextFault(HWND h) {
    RECT c{};
    GetClientRect(h, &c);
    const std::wstring text = Widen(TextOf(h));
    const std::string cls = ClassOf(h);
    auto cut = [&](SIZE need, int extraW, int extraH) -> std::string {
        if (need.cx + extraW <= c.right && need.cy + extraH <= c.bottom) return {};
        return "cut: needs " + std::to_string(need.cx + extraW) + "x" + std::to_string(need.cy + extraH) + ", has " +
               std::to_string(c.right) + "x" + std::to_string(c.bottom);
    };
    if (cls == "Edit") {
        if (Style(h) & ES_MULTILINE) return {};
        const int need = FontHeight(h);
        if (need <= c.bottom) return {};
        return "cut: a line needs " + std::to_string(need) + " pixels, has " + std::to_string(c.bottom);
    }
    if (text.empty()) return {};
    if (cls == "Static") {
        const LONG_PTR type = Style(h) & SS_TYPEMASK;
        if (type != SS_LEFT && type != SS_CENTER && type != SS_RIGHT && type != SS_SIMPLE && type != SS_LEFTNOWORDWRAP)
            return {};
        const bool wrap = type != SS_SIMPLE && type != SS_LEFTNOWORDWRAP;
        std::string f = cut(TextNeeds(h, text, wrap, c.right), 0, 0);
        if (!f.empty() && wrap) f += " (one line: " + std::to_string(TextNeeds(h, text, false, 0).cx) + ")";
        return f;
    }
    if (cls == "Button") {
        switch (Style(h) & BS_TYPEMASK) {
            case BS_PUSHBUTTON:
            case BS_DEFPUSHBUTTON: return cut(TextNeeds(h, text, false, 0), 6, 4);
            case BS_CHECKBOX:
            case BS_AUTOCHECKBOX:
            case BS_3STATE:
            case BS_AUTO3STATE:
            case BS_RADIOBUTTON:
            case BS_AUTORADIOBUTTON: {
                // The box with its gap stands left of the text, and the focus frame around it.
                const int box = TextStart(h);
                return cut(TextNeeds(h, text, (Style(h) & BS_MULTILINE) != 0, c.right - box), box + 2, 0);
            }
            case BS_GROUPBOX: return cut(TextNeeds(h, text, false, 0), 16, 0);
            default: return {};
        }
    }
    return {};
}

// A bar button's caption against the box the button draws it in; empty when it fits.
std::string CaptionFault(HWND b) {
    auto btn = std::dynamic_pointer_cast<TBarBtn>(LinkedObject(b));
    const std::wstring text = Widen(btn ? Trim(btn->cCaption) : std::string());
    if (text.empty()) return {};
    RECT c{};
    GetClientRect(b, &c);
    const TBarBtn::Faces f = btn->Lay(c);
    HDC dc = GetDC(b);
    HGDIOBJ old = btn->oFont && btn->oFont->hFont ? SelectObject(dc, btn->oFont->hFont) : nullptr;
    RECT need{0, 0, 0, 0};
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &need, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
    if (old) SelectObject(dc, old);
    ReleaseDC(b, dc);
    const LONG w = f.caption.right - f.caption.left, h = f.caption.bottom - f.caption.top;
    if (need.right <= w && need.bottom <= h) return {};
    return "button \"" + Narrow(text) + "\" cut: its caption needs " + std::to_string(need.right) + "x" +
           std::to_string(need.bottom) + ", has " + std::to_string(w) + "x" + std::to_string(h);
}

// ---- text the program paints itself -------------------------------------------------------

// A text as the kit painted it: its ink (the pixels it darkens when drawn alone in its font,
// black on white, unclipped), the colour it was drawn in and the box it had to stay inside.
struct Painted {
    HWND hWnd = nullptr;
    std::string text;
    COLORREF color = 0;
    RECT box{}, ink{};
    std::vector<POINT> dots;  // the ink's solid pixels
};

Painted InkOf(const PaintedText& t) {
    Painted p{t.hWnd, Narrow(t.cText), GetTextColor(t.hDC), t.box, {}, {}};
    TEXTMETRICW tm{};
    GetTextMetricsW(t.hDC, &tm);
    const int pad = 2 * tm.tmHeight + 16;
    const int ox = t.box.left - pad, oy = t.box.top - pad;
    const int w = std::max<LONG>(t.box.right - t.box.left, 0) + 2 * pad;
    const int h = std::max<LONG>(t.box.bottom - t.box.top, 0) + 2 * pad;
    HDC mem = CreateCompatibleDC(t.hDC);
    BITMAPINFO bi{};
    bi.bmiHeader = {sizeof(BITMAPINFOHEADER), w, -h, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HBITMAP bmp = CreateDIBSection(mem, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ oldBmp = SelectObject(mem, bmp);
    HGDIOBJ oldFont = SelectObject(mem, GetCurrentObject(t.hDC, OBJ_FONT));
    RECT all{0, 0, w, h};
    FillRect(mem, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    SetTextColor(mem, RGB(0, 0, 0));
    SetBkMode(mem, TRANSPARENT);
    if (t.nFormat) {
        RECT r = t.box;
        OffsetRect(&r, -ox, -oy);
        DrawTextW(mem, t.cText.c_str(), static_cast<int>(t.cText.size()), &r, *t.nFormat | DT_NOCLIP);
    } else {
        SetTextAlign(mem, GetTextAlign(t.hDC));
        ExtTextOutW(mem, t.at.x - ox, t.at.y - oy, 0, nullptr, t.cText.c_str(), static_cast<UINT>(t.cText.size()),
                    nullptr);
    }
    GdiFlush();
    const auto* px = static_cast<const DWORD*>(bits);
    p.ink = {LONG_MAX, LONG_MAX, LONG_MIN, LONG_MIN};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int dark = Darkness(px[static_cast<size_t>(y) * w + x]);
            if (dark < 96) continue;
            const POINT at{x + ox, y + oy};
            p.ink = {std::min(p.ink.left, at.x), std::min(p.ink.top, at.y), std::max(p.ink.right, at.x + 1),
                     std::max(p.ink.bottom, at.y + 1)};
            if (dark > 192) p.dots.push_back(at);
        }
    if (p.ink.left == LONG_MAX) p.ink = {};
    SelectObject(mem, oldFont);
    SelectObject(mem, oldBmp);
    DeleteObject(bmp);
    DeleteDC(mem);
    return p;
}

// The texts painted while a window is being measured, the later of two in one box only.
std::vector<Painted> g_painted;
bool g_watching = false;
size_t g_paintedCount = 0;  // over the whole walk

std::string Where(HWND h) {
    HWND root = GetAncestor(h, GA_ROOT);
    return TextOf(root) + " / " + ClassOf(h);
}
std::string Quoted(const std::string& t) { return "\"" + (t.size() > 30 ? t.substr(0, 30) + "..." : t) + "\""; }
std::string Box(const RECT& r) {
    return "(" + std::to_string(r.left) + "," + std::to_string(r.top) + ")-(" + std::to_string(r.right) + "," +
           std::to_string(r.bottom) + ")";
}

void OnPainted(const PaintedText& t) {
    if (!g_watching || Trim(Narrow(t.cText)).empty()) return;
    Painted p = InkOf(t);
    if (p.dots.empty()) return;
    std::erase_if(g_painted, [&](const Painted& q) {
        RECT both{};
        return q.hWnd == p.hWnd && IntersectRect(&both, &q.box, &p.box);
    });
    g_painted.push_back(std::move(p));
}

// Paints the window and everything in it anew and measures the texts the kit painted: each
// one's ink inside its box, and shown in the window in its own colour.
void MeasurePainted(HWND top, std::set<std::string>& faults) {
    g_painted.clear();
    g_watching = true;
    RedrawWindow(top, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    g_watching = false;
    g_paintedCount += g_painted.size();
    std::map<HWND, Capture> shown;
    for (const Painted& p : g_painted) {
        RECT inside{};
        if (!IntersectRect(&inside, &p.ink, &p.box) || !EqualRect(&inside, &p.ink))
            faults.insert(Where(p.hWnd) + ": painted " + Quoted(p.text) + " cut: its ink " + Box(p.ink) +
                          " is not inside its box " + Box(p.box));
        // Windows with a menu bar paint it in window coordinates, not in their client area's.
        const bool child = (GetWindowLongPtrW(p.hWnd, GWL_STYLE) & WS_CHILD) != 0;
        if ((!child && GetMenu(p.hWnd)) || !IsWindowVisible(p.hWnd)) continue;
        auto it = shown.find(p.hWnd);
        if (it == shown.end()) it = shown.emplace(p.hWnd, CaptureClient(p.hWnd)).first;
        const Capture& c = it->second;
        int covered = 0;
        POINT first{};
        for (const POINT& d : p.dots) {
            if (d.x < 0 || d.y < 0 || d.x >= c.width || d.y >= c.height) continue;  // cut: told above
            const DWORD px = c.At(d.x, d.y);
            const int dr = std::abs(static_cast<int>(px >> 16 & 0xFF) - GetRValue(p.color));
            const int dg = std::abs(static_cast<int>(px >> 8 & 0xFF) - GetGValue(p.color));
            const int db = std::abs(static_cast<int>(px & 0xFF) - GetBValue(p.color));
            if (std::max({dr, dg, db}) <= 80) continue;
            // A pixel another window covers is not this one's to show.
            POINT screen = d;
            ClientToScreen(p.hWnd, &screen);
            if (WindowFromPoint(screen) != p.hWnd) continue;
            if (covered++ == 0) first = d;
        }
        if (covered > 0)
            faults.insert(Where(p.hWnd) + ": painted " + Quoted(p.text) + " covered: " + std::to_string(covered) +
                          " of its " + std::to_string(p.dots.size()) + " pixels of ink do not show (first at " +
                          std::to_string(first.x) + "," + std::to_string(first.y) + ")");
    }
    g_painted.clear();
}

// Where a control puts ink, in its parent's coordinates: a label only where its text goes,
// a picture that is not stretched only as large as it is; anything else its whole rectangle.
RECT Ink(HWND k, RECT box) {
    const std::string cls = ClassOf(k);
    if (cls == "Static" && (Style(k) & SS_TYPEMASK) <= SS_RIGHT) {
        RECT c{};
        GetClientRect(k, &c);
        const std::wstring text = Widen(TextOf(k));
        if (text.empty()) return {box.left, box.top, box.left, box.top};
        SIZE need = TextNeeds(k, text, true, c.right);
        const LONG w = std::min<LONG>(need.cx, c.right), h = std::min<LONG>(need.cy, c.bottom);
        const LONG border = (box.right - box.left - c.right) / 2;
        LONG left = box.left + border;
        if ((Style(k) & SS_TYPEMASK) == SS_RIGHT) left = box.right - border - w;
        if ((Style(k) & SS_TYPEMASK) == SS_CENTER) left = box.left + (box.right - box.left - w) / 2;
        return {left, box.top + border, left + w, box.top + border + h};
    }
    if (cls == "TBITMAP") {
        auto* b = dynamic_cast<TBitmap*>(LinkedObject(k).get());
        BITMAP bm{};
        if (b && b->hBitmap && !b->lStretch && GetObjectW(b->hBitmap, sizeof bm, &bm))
            return {box.left, box.top, std::min(box.right, box.left + bm.bmWidth), std::min(box.bottom, box.top + bm.bmHeight)};
    }
    return box;
}

// A control the user clicks whose centre a sibling above it in the z-order takes for itself (the
// system asks each window under the mouse from the top, passing over the transparent ones);
// null when a click there reaches the control.
HWND CoveredAtCentre(HWND k, const std::vector<HWND>& kidsTopFirst) {
    const std::string cls = ClassOf(k);
    const bool clicked = (cls == "Button" && !IsGroupBox(k)) || cls == "Edit" || cls == "ComboBox" ||
                         cls == "TWBROWSE" || cls == "TBTNBMP";
    if (!clicked || !Shown(k) || !IsWindowEnabled(k)) return nullptr;
    RECT r{};
    GetWindowRect(k, &r);
    const POINT pt{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    for (HWND s : kidsTopFirst) {
        if (s == k) return nullptr;
        RECT o{};
        GetWindowRect(s, &o);
        if (!Shown(s) || !PtInRect(&o, pt)) continue;
        if (SendMessageW(s, WM_NCHITTEST, 0, MAKELPARAM(pt.x, pt.y)) != HTTRANSPARENT) return s;
    }
    return nullptr;
}

// The controls of one parent (a dialog, a page, a tab control) measured against each other and
// against the parent's client area; pages and tab controls are walked in turn.
void MeasureChildren(HWND parent, const std::string& where, std::set<std::string>& faults) {
    RECT area{};
    GetClientRect(parent, &area);
    std::vector<HWND> kids;
    for (HWND c = GetWindow(parent, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) kids.push_back(c);
    std::vector<std::pair<HWND, RECT>> placed, captions;
    for (HWND k : kids) {
        if (IsPage(k) || IsTabs(k)) MeasureChildren(k, where, faults);
        if (!Shown(k)) continue;
        const RECT r = Ink(k, RectIn(k, parent));
        if (r.left < area.left || r.top < area.top || r.right > area.right || r.bottom > area.bottom)
            faults.insert(where + ": " + Describe(k) + " cut by the edge (" + std::to_string(r.right) + "x" +
                          std::to_string(r.bottom) + " in " + std::to_string(area.right) + "x" +
                          std::to_string(area.bottom) + ")");
        if (std::string f = TextFault(k); !f.empty()) faults.insert(where + ": " + Describe(k) + " " + f);
        // Pages lie on their tab control and on each other; a group box frames its controls,
        // which must leave its caption free.
        if (IsGroupBox(k)) {
            const SIZE t = TextNeeds(k, Widen(TextOf(k)), false, 0);
            if (t.cx > 0) captions.push_back({k, RECT{r.left + 8, r.top, r.left + 8 + t.cx, r.top + t.cy}});
        } else if (!IsPage(k) && !IsTabs(k)) {
            placed.push_back({k, r});
        }
    }
    for (const auto& [box, caption] : captions)
        for (const auto& [k, r] : placed) {
            RECT both{};
            if (IntersectRect(&both, &caption, &r))
                faults.insert(where + ": " + Describe(k) + " covers the caption of " + Describe(box));
        }
    for (size_t i = 0; i < placed.size(); ++i)
        for (size_t j = i + 1; j < placed.size(); ++j) {
            RECT both{};
            if (IntersectRect(&both, &placed[i].second, &placed[j].second))
                faults.insert(where + ": " + Describe(placed[i].first) + " overlaps " + Describe(placed[j].first));
        }
    for (HWND k : kids)
        if (HWND over = CoveredAtCentre(k, kids))
            faults.insert(where + ": " + Describe(over) + " takes the clicks meant for " + Describe(k));
}

struct Measured {
    std::set<std::string> faults;
    std::set<std::string> titles;
};
Measured g_measured;
HHOOK g_hook = nullptr;

void Measure(HWND dlg) {
    const std::string title = TextOf(dlg);
    g_measured.titles.insert(title);
    MeasureChildren(dlg, title, g_measured.faults);
}

// With BRUVANO_SHOT_DIR set, a picture of the dialog as it stands, for a look.
void Picture(HWND dlg) {
    const char* dir = std::getenv("BRUVANO_SHOT_DIR");
    if (!dir) return;
    RECT r{};
    GetWindowRect(dlg, &r);
    const int w = r.right - r.left, h = r.bottom - r.top;
    HDC screen = GetDC(nullptr), mem = CreateCompatibleDC(screen);
    HBITMAP bmp = CreateCompatibleBitmap(screen, w, h);
    HGDIOBJ old = SelectObject(mem, bmp);
    BitBlt(mem, 0, 0, w, h, screen, r.left, r.top, SRCCOPY);
    SelectObject(mem, old);
    BITMAPINFOHEADER bi{};
    bi.biSize = sizeof bi;
    bi.biWidth = w;
    bi.biHeight = -h;
    bi.biPlanes = 1;
    bi.biBitCount = 24;
    bi.biCompression = BI_RGB;
    std::vector<char> px(((w * 3 + 3) & ~3) * h);
    GetDIBits(mem, bmp, 0, h, px.data(), reinterpret_cast<BITMAPINFO*>(&bi), DIB_RGB_COLORS);
    std::string name = TextOf(dlg);
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    std::ofstream f(std::string(dir) + "\\" + name + ".bmp", std::ios::binary);
    BITMAPFILEHEADER fh{0x4D42, static_cast<DWORD>(sizeof fh + sizeof bi + px.size()), 0, 0, sizeof fh + sizeof bi};
    f.write(reinterpret_cast<char*>(&fh), sizeof fh);
    f.write(reinterpret_cast<char*>(&bi), sizeof bi);
    f.write(px.data(), static_cast<std::streamsize>(px.size()));
    DeleteObject(bmp);
    DeleteDC(mem);
    ReleaseDC(nullptr, screen);
}

bool IsTopDialog(HWND h) { return h && ClassOf(h) == "#32770" && !(Style(h) & WS_CHILD); }

// Every top-level dialog is measured as it shows, the short-lived ones too.
LRESULT CALLBACK OnShow(int code, WPARAM w, LPARAM l) {
    if (code == HC_ACTION) {
        const auto* m = reinterpret_cast<const CWPRETSTRUCT*>(l);
        if (m->message == WM_SHOWWINDOW && m->wParam && IsTopDialog(m->hwnd)) Measure(m->hwnd);
    }
    return CallNextHookEx(g_hook, code, w, l);
}

// ---- the walk (on the test's thread) -------------------------------------------------------

std::vector<HWND> ChildrenOf(HWND parent, const std::string& cls) {
    return Read<std::vector<HWND>>([parent, cls] {
        std::vector<HWND> v;
        std::function<void(HWND)> walk = [&](HWND p) {
            for (HWND c = GetWindow(p, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
                if (ClassOf(c) == cls) v.push_back(c);
                walk(c);
            }
        };
        walk(parent);
        return v;
    });
}

// The field right of a label, on its line.
HWND FieldBeside(HWND dlg, const std::string& label) {
    return Read<HWND>([&] {
        HWND said = nullptr;
        std::function<void(HWND)> find = [&](HWND p) {
            for (HWND c = GetWindow(p, GW_CHILD); c && !said; c = GetWindow(c, GW_HWNDNEXT)) {
                if (ClassOf(c) == "Static" && TextOf(c) == label) said = c;
                find(c);
            }
        };
        find(dlg);
        if (!said) return HWND{};
        RECT s{};
        GetWindowRect(said, &s);
        HWND best = nullptr;
        LONG bestLeft = LONG_MAX;
        for (HWND c = GetWindow(GetParent(said), GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
            RECT r{};
            GetWindowRect(c, &r);
            if (ClassOf(c) == "Edit" && r.left >= s.left && std::abs(r.top - s.top) < 12 && r.left < bestLeft) {
                best = c;
                bestLeft = r.left;
            }
        }
        return best;
    });
}

class Layout : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterProgram();
        SetQuitHook([this] { ++quits; });
    }
    void TearDown() override {
        if (g_hook) UnhookWindowsHookEx(g_hook);
        g_hook = nullptr;
        WatchPaintedText(nullptr);
        test::EndProgram();
    }
    // Waits for what may not come (a probe); false when the deadline passes.
    static bool Within(const std::function<bool()>& pred, int ms) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (!Read<bool>(pred)) {
            if (std::chrono::steady_clock::now() > end) return false;
            Idle();
        }
        return true;
    }
    // The window in front changed: another came over it, or it went.
    static bool Moved(HWND top, int ms = 20000) {
        return WaitFor([top] { return Facing() != top; }, TextOf(top) + ": the next window", ms);
    }

    // Tables with one row each, so that every list has a row to show and change.
    void Tables() {
        OnGui([] {
            PRG_INIT();
            InstallWindowedShell();
            GEN_DBF();
            auto add = [](const char* table, std::vector<std::pair<const char*, Value>> fields) {
                Handle* h = OpenedTable(APRI_DB(table));
                ASSERT_TRUE(h && h->Append());
                for (auto& [name, value] : fields) h->Put(name, value);
                h->Commit();
                h->Close();
            };
            add(kProducersTable, {{"CODFOR", Value(1)}, {"DESFOR", Value("ROSSI MARIO")}, {"CITTA", Value("BARI")}});
            // Names are stored in capitals: accents over capitals and descenders in the rows.
            add(kProducersTable, {{"CODFOR", Value(2)}, {"DESFOR", Value("FERRARA NICOLÒ")}, {"DESAGG", Value("E Figli")},
                                  {"CITTA", Value("CITTÀ DELLA PIEVE")}});
            add(kProducersTable, {{"CODFOR", Value(3)}, {"DESFOR", Value("ÈRCOLI GIUSEPPE")}, {"CITTA", Value("BARI")}});
            add(kMovementsTable, {{"DATAREG", Value(Date::FromYmd(2024, 9, 30))}, {"CODFOR", Value(2)},
                                  {"DESFOR", Value("FERRARA NICOLÒ")}, {"DESAGG", Value("E Figli")}, {"DATI", Value(2)}});
            add(kMunicipalitiesTable,
                {{"CODICE", Value("A662")}, {"COMUNE", Value("BARI")}, {"PROV", Value("BA")}, {"CAP", Value("70100")}});
            // Movements enough for a list of more than one page: the preview then asks which pages.
            for (int i = 0; i < 120; ++i)
                add(kMovementsTable, {{"DATAREG", Value(Date::FromYmd(2024, 10, 1) + i)}, {"CODFOR", Value(1)},
                                      {"DESFOR", Value("ROSSI MARIO")}, {"DATI", Value(4)}, {"RESI", Value(4)},
                                      {"LOCAZIO", Value("A1")}});
            Handle* ops = OpenedTable(APRI_DB(kOperatorsTable));
            ASSERT_TRUE(ops && ops->Append());
            OperatorBuffers b = NewOperatorBuffers();
            b.aCODOPE = 1;
            b.aDESOPE = "ROSSI";
            b.aDESOPE.resize(50, ' ');
            b.aLIVOPE = 9;
            b.aPASSWORD = "P1";
            b.aPASSWORD.resize(10, ' ');
            OPE_REPL(*ops, b);
            ops->Commit();
            ops->Close();
        });
        CompanyConfig c;
        c.rag1 = "OLEIFICIO";
        c.pswd = true;
        c.pass = MakePasswordVerifier("segreto");
        c.oper = true;
        std::string err;
        ASSERT_TRUE(SaveConfig(std::filesystem::current_path(), c, &err)) << err;
    }

    // The start through its gates: the password, then the login, by way of the operator
    // picker for a code that is not there.
    void Start() {
        OnGui([this] {
            SetMsgBoxHook([this](const MsgBoxRequest& r) {
                boxes.push_back(r.text);
                return r.text != "Fine Lavoro ?";
            });
            g_measured = {};
            g_paintedCount = 0;
            g_hook = SetWindowsHookExW(WH_CALLWNDPROCRET, OnShow, nullptr, GetCurrentThreadId());
            WatchPaintedText(OnPainted);
        });
        PostGui([this] {
            StartMainWindow();
            started = true;
        });
        ASSERT_TRUE(WaitDialogReady("PASSWORD", 20000));
        Type("segreto", Focus());
        Click(ButtonOf(TopDialog(), "&CONFERMA"));
        ASSERT_TRUE(WaitDialogReady("OPERATORE"));
        HWND dlg = TopDialog(), code = Focus();
        Type("7", code);
        Key(VK_TAB, code);
        ASSERT_TRUE(WaitDialogReady("Seleziona Operatore"));
        Key(VK_RETURN, Focus());
        ASSERT_TRUE(WaitFocus([dlg, code](HWND f) { return f != code && IsChild(dlg, f) && ClassOf(f) == "Edit"; },
                              "the password field"));
        Type("P1", Focus());
        Click(ButtonOf(dlg, "&CONFERMA"));
        ASSERT_TRUE(WaitFor([this] { return started; }, "the main window", 20000));
        ASSERT_EQ(quits, 0);
    }

    static HWND Main() {
        return Read<HWND>([] { return MainParts().OMAINWIN ? MainParts().OMAINWIN->hWnd : HWND{}; });
    }
    // The window the user faces when it is not the main window: a dialog or a preview.
    static HWND Facing() {
        return Read<HWND>([] {
            HWND a = GetActiveWindow();
            return a && a != MainParts().OMAINWIN->hWnd && IsWindowVisible(a) ? a : HWND{};
        });
    }
    static HWND ActiveList() {
        return Read<HWND>([] {
            auto c = MainParts().OMAINWIN->oWndClient->GetActive();
            return c ? c->hWnd : HWND{};
        });
    }

    // Serves whatever the action opens until it has returned and nothing is left open.
    void Settle(const std::function<void()>& action, const std::string& what) {
        auto done = std::make_shared<bool>(false);
        PostGui([action, done] {
            action();
            *done = true;
        });
        for (int steps = 0; steps < 200; ++steps) {
            if (!WaitFor([done] { return *done || Facing() != nullptr; }, what, 60000)) return;
            HWND top = Facing();
            if (!top) {
                if (Read<bool>([done] { return *done; })) return;
                continue;
            }
            Serve(top);
        }
        ADD_FAILURE() << what << ": the windows never stop coming";
    }

    // One step on the window in front: its own route first, then the keys of a list inside
    // it, then it is closed with its close box.
    void Serve(HWND top) {
        const std::string title = TextOf(top);
        int& step = steps[top];
        const int now = step++;
        if (!IsTopDialog(top)) {
            ServePreview(top, now);
            return;
        }
        if (now == 0) {
            OnGui([top] {  // once more, as it stands after its start
                Measure(top);
                MeasurePainted(top, g_measured.faults);
            });
            // Dialogs that close themselves when their work is done: a report's progress,
            // the busy and progress boxes without a button.
            if (SelfClosing(top)) {
                WaitFor([top] { return !IsWindow(top) || !IsWindowVisible(top) || GetActiveWindow() != top; },
                        title + " to close by itself", 60000);
                return;
            }
            if (title == "PASSWORD") {
                WaitDialogReady(title);
                Type(test::ShippedSettings().servicePassword, Focus());
                Click(ButtonOf(top, "&CONFERMA"));
                Moved(top);
                return;
            }
            if (title.rfind("Nuovo Prestito/Restituzione", 0) == 0) {
                // A producer chosen by his code shows his bins, last loan and location.
                WaitDialogReady(title);
                HWND producer = Focus();
                Type("1", producer);
                Key(VK_TAB, producer);
                WaitFocus([producer](HWND f) { return f != producer; }, "the field after the producer", 20000);
                OnGui([top] {
                    Measure(top);
                    MeasurePainted(top, g_measured.faults);
                });
                // A name no producer has opens the producer picker.
                OnGui([producer] {
                    SetFocus(producer);
                    SendMessageW(producer, EM_SETSEL, 0, -1);
                });
                Type("ZZZ", producer);
                Key(VK_TAB, producer);
                Moved(top);
                return;
            }
            if (title == kMillingTitle) {
                // A location finds its producer, whose waiting movements fill the list, all
                // of them marked.
                WaitDialogReady(title);
                HWND location = Focus();
                Type("A1", location);
                Key(VK_TAB, location);
                WaitFocus([location](HWND f) { return f != location; }, "the producer field", 20000);
                Key(VK_TAB, Focus());
                WaitFocus([](HWND f) { return ClassOf(f) == "TWBROWSE"; }, "the list of waiting movements", 20000);
                Key(VK_F12, Focus());
                WaitFor([] {
                    auto m = OpenMilling();
                    return m && m->rows.size() > 1 && std::all_of(m->rows.begin(), m->rows.end(),
                                                                  [](const MillRow& r) { return r.Chosen(); });
                }, "every waiting movement marked", 20000);
                OnGui([top] {
                    Measure(top);
                    MeasurePainted(top, g_measured.faults);
                });
            }
            if (title == "Nuovo Produttore") {
                // A town not in the archive opens the municipality picker.
                WaitDialogReady(title);
                HWND name = Focus(), town = FieldBeside(top, "COMUNE");
                EXPECT_NE(town, nullptr) << "the town field of " << title;
                if (town) {
                    Type("ROSSI", name);  // the name may not be left empty
                    OnGui([town] { SetFocus(town); });
                    Type("ZZZ", town);
                    Key(VK_TAB, town);
                    Moved(top);
                }
                return;
            }
        }
        if (now == 1 && IsPicker(top)) {
            // A list to pick from: its key for a new record opens the record's dialog.
            Key(VK_F1, ChildrenOf(top, "TWBROWSE").front());
            Within([top] { return Facing() != top; }, 5000);
            return;
        }
        OnGui([top] {
            RedrawWindow(top, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
            Picture(top);
        });
        PostMessageW(top, WM_CLOSE, 0, 0);
        WaitFor([top] { return !IsWindow(top) || !IsWindowVisible(top) || GetActiveWindow() != top; },
                title + " to close", 20000);
    }

    // A dialog that is a list to pick from: a list and no field to type in.
    static bool IsPicker(HWND dlg) {
        if (ChildrenOf(dlg, "TWBROWSE").empty()) return false;
        for (HWND e : ChildrenOf(dlg, "Edit"))
            if (Read<bool>([e] { return IsWindowEnabled(e) && IsWindowVisible(e); })) return false;
        return true;
    }

    static bool SelfClosing(HWND dlg) {
        for (HWND s : ChildrenOf(dlg, "Static"))
            if (TextOf(s) == "Anteprima pagina" || TextOf(s) == "Stampa pagina") return true;
        for (const char* cls : {"Edit", "TWBROWSE", "ComboBox", "SysTabControl32"})
            if (!ChildrenOf(dlg, cls).empty()) return false;
        for (HWND b : ChildrenOf(dlg, "Button"))
            if ((Style(b) & BS_TYPEMASK) <= BS_DEFPUSHBUTTON) return false;
        return true;
    }

    // A preview: its print and e-mail buttons' page-range dialogs, then its close box.
    void ServePreview(HWND top, int now) {
        auto preview = [top]() -> std::shared_ptr<TPreview> {
            for (auto& p : OpenPreviews())
                if (p->oWnd && p->oWnd->hWnd == top) return p;
            return nullptr;
        };
        if (!Read<bool>([&] { return preview() != nullptr; })) {
            PostMessageW(top, WM_CLOSE, 0, 0);
            WaitFor([top] { return !IsWindow(top) || GetActiveWindow() != top; }, "a window to close", 20000);
            return;
        }
        // One page would go to the printer at once: only a longer report asks which pages
        // (one whose pages are still being made may be one).
        const bool pages = Read<bool>([&] { return preview()->nPages() > 1 || preview()->Making(); });
        if (now == 0 && pages) {
            PostGui([preview] { if (auto p = preview()) p->PrintPage(); });
            Within([top] { return Facing() != top; }, 5000);
        } else if (now == 1 && pages) {
            PostGui([preview] { if (auto p = preview()) p->EmailPage(); });
            Within([top] { return Facing() != top; }, 5000);
        } else {
            PostMessageW(top, WM_CLOSE, 0, 0);  // its close box
            WaitFor([top] { return !IsWindow(top) || GetActiveWindow() != top; }, "the preview to close", 20000);
        }
    }

    // The captions of a window's bar buttons.
    static void MeasureBar(HWND window, const std::string& what) {
        for (HWND b : ChildrenOf(window, "TBTNBMP"))
            if (std::string f = Read<std::string>([b] { return CaptionFault(b); }); !f.empty())
                g_measured.faults.insert(what + ": " + f);
    }

    // Every button of a list window, and a letter typed into its list (the search prompt).
    void WalkList(HWND list, const std::string& what) {
        MeasureBar(list, what);
        OnGui([list] { MeasurePainted(list, g_measured.faults); });
        std::vector<HWND> buttons = ChildrenOf(list, "TBTNBMP");
        for (HWND b : buttons) {
            const std::string caption = Trim(Read<std::string>([b] {
                auto w = LinkedObject(b);
                return w ? w->cCaption : std::string();
            }));
            // Straight to the printer: no dialog of its own, and paper is no part of this walk.
            if (caption == "Stampa") continue;
            Settle([b] { SendMessageW(b, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(3, 3));
                         SendMessageW(b, WM_LBUTTONUP, 0, MAKELPARAM(3, 3)); },
                   what + " / " + caption);
        }
        if (auto brw = ChildrenOf(list, "TWBROWSE"); !brw.empty()) {
            HWND b = brw.front();
            Settle([b] { PostMessageW(b, WM_KEYDOWN, 'R', 1); }, what + " / search");
        }
        OnGui([list] {
            if (auto w = std::dynamic_pointer_cast<TWindow>(LinkedObject(list))) w->End();
        });
        Idle();
    }

    // Every item of the main menu that runs something, the window menu's own items aside.
    void WalkMenu() {
        struct Item {
            UINT id;
            std::string text;
        };
        std::vector<Item> items = Read<std::vector<Item>>([] {
            std::vector<Item> v;
            auto menu = MainParts().OMAINWIN->oMenu;
            auto own = std::dynamic_pointer_cast<TMenu>(menu);
            HMENU windows = own && own->oWindowMenu ? own->oWindowMenu->hMenu : nullptr;
            std::function<void(HMENU, const std::string&)> walk = [&](HMENU m, const std::string& path) {
                for (int i = 0; i < GetMenuItemCount(m); ++i) {
                    wchar_t text[256] = {};
                    MENUITEMINFOW mi{};
                    mi.cbSize = sizeof mi;
                    mi.fMask = MIIM_ID | MIIM_SUBMENU | MIIM_FTYPE | MIIM_STRING;
                    mi.dwTypeData = text;
                    mi.cch = 255;
                    GetMenuItemInfoW(m, i, TRUE, &mi);
                    if (mi.fType & MFT_SEPARATOR) continue;
                    const std::string name = path + "/" + (text[0] ? Narrow(text) : std::to_string(mi.wID));
                    if (mi.hSubMenu) {
                        if (mi.hSubMenu != windows) walk(mi.hSubMenu, name);
                    } else {
                        v.push_back({mi.wID, name});
                    }
                }
            };
            walk(menu->Handle(), "");
            return v;
        });
        ASSERT_FALSE(items.empty());
        for (const Item& item : items) {
            const HWND before = ActiveList();
            HWND frame = Main();
            const UINT id = item.id;
            Settle([frame, id] { SendMessageW(frame, WM_COMMAND, id, 0); }, item.text);
            const HWND list = ActiveList();
            if (list && list != before) WalkList(list, item.text);
        }
    }

    std::vector<std::string> boxes;
    std::map<HWND, int> steps;
    int quits = 0;
    bool started = false;
    test::ScratchWorkingFolder folder_{"bruvano_layout"};
};

TEST_F(Layout, EveryDialogShowsItsTextsWholeAndNoControlOverAnother) {
    RunGui([&] {
        Tables();
        Start();
        MeasureBar(Main(), "main window");
        OnGui([] { MeasurePainted(Main(), g_measured.faults); });
        WalkMenu();
        OnGui([] {
            UnhookWindowsHookEx(g_hook);
            g_hook = nullptr;
            SetMsgBoxHook([](const MsgBoxRequest&) { return true; });
            if (auto w = MainParts().OMAINWIN; w && w->hWnd) w->SendMsg(WM_SYSCOMMAND, SC_CLOSE, 0);
        });
        Idle();
    });
    // The walk reached the dialogs of every part of the program.
    for (const char* title : {"PASSWORD", "OPERATORE", "Seleziona Operatore", kConfigTitle, "Nuovo Produttore",
                              "Modifica Produttore", "Ricerca Produttore", "Nuovo Prestito/Restituzione Bruvano",
                              "Nuovo Operatore", "Stampa"})
        EXPECT_EQ(g_measured.titles.count(title), 1u) << title << " not reached; reached:\n"
                                                       << ::testing::PrintToString(g_measured.titles);
    // The painted texts were there to measure: rows of every list, captions, the message bar.
    EXPECT_GT(g_paintedCount, 200u);
    std::string all;
    for (const auto& f : g_measured.faults) all += f + "\n";
    EXPECT_TRUE(g_measured.faults.empty()) << g_measured.faults.size() << " faults:\n" << all;
}

}  // namespace
}  // namespace bruvano
