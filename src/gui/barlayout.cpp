/*
 * Computes a button bar's geometry, paint gradient and docking menus as pure functions of a Look,
 * a Mode and each button's Btn flags. Arrange lays out every button for a mode through
 * NewButtonBox. NewButtonPos places one more button in one of three ways: from the last existing
 * box (top and bottom), from counts of buttons and groups (left and right), or by re-running
 * Arrange for a floating bar. DockedSize and FloatSize give the bar's outer size from the same
 * flags. BarGradient's bands are split into pixel spans by BandSpans and shaded by Blend, and the
 * three menu builders share Side.
 */
#include "gui/barlayout.h"

#include <algorithm>
#include <cmath>

#include "table/strings.h"

namespace bruvano::gui::barlayout {
namespace {
// Extra pixels before a button that starts a group; Arrange adds it once for every group started
// so far, so the gaps add up along the bar.
constexpr int kGroupGap = 8;
// Extra width of a button with its own menu; horizontal and floating layouts also shift later
// buttons by it.
constexpr int kPopupExtra = 13;

// Packs red into the low byte and blue into the third, the same layout Blend splits channels from.
unsigned Rgb(int r, int g, int b) { return static_cast<unsigned>(r) | (static_cast<unsigned>(g) << 8) | (static_cast<unsigned>(b) << 16); }

bool Horizontal(Mode m) { return m == kTop || m == kBottom; }
}  // namespace

// Compares the upper-cased text, so "left" and "Left" both give kLeft; an empty or unknown text
// falls through to kTop.
Mode ModeOf(const std::string& cPosition) {
    const std::string p = Upper(cPosition);
    if (p == "LEFT") return kLeft;
    if (p == "RIGHT") return kRight;
    if (p == "BOTTOM") return kBottom;
    if (p == "FLOAT") return kFloat;
    return kTop;
}

// The 3-D look widens a side bar by 3. Example: kRight, 3-D, clientW 800, btnW 40 gives left = 800
// - 40 - 3 = 757, with top -1 and bottom clientH + 1, so the bar overhangs the client area by one
// pixel above and below.
Box BarRect(Mode mode, Look look, int clientW, int clientH, int btnW, int btnH) {
    int extra = look.l3D ? 3 : 0;
    Box b;
    b.top = mode == kBottom ? clientH - btnH : -1;
    b.left = mode == kRight ? clientW - btnW - extra : -1;
    b.bottom = mode == kTop || mode == kFloat ? btnH : clientH + 1;
    if (mode == kTop || mode == kBottom || mode == kFloat)
        b.right = clientW;
    else if (mode == kLeft)
        b.right = btnW + extra;
    else
        b.right = clientW + 1;
    return b;
}

// The classic look shrinks a button to btnW - 2 by btnH - 6; other looks make it btnW by btnH + 1.
// A popup button gets kPopupExtra more width either way.
Box NewButtonBox(Point p, Look look, bool lPopup, int btnW, int btnH) {
    bool classic = look.Classic();
    Box b;
    b.top = p.top;
    b.left = p.left;
    b.bottom = p.top + (classic ? btnH - 6 : btnH + 1);
    b.right = p.left + (classic ? btnW - 2 : btnW) + (lPopup ? kPopupExtra : 0);
    return b;
}

// Each branch keeps a running offset and builds each box with NewButtonBox. The output has one box
// per input button, in the same order.
std::vector<Box> Arrange(Mode mode, Look look, const std::vector<Btn>& btns, int btnW, int btnH) {
    bool classic = look.Classic();
    std::vector<Box> out;
    out.reserve(btns.size());
    int g = 0, p = 0;
    if (Horizontal(mode)) {
        int x = classic ? 2 : -1;
        for (const Btn& b : btns) {
            // g counts groups up to and including this button, so its gap is kGroupGap times that
            // count.
            if (b.lGroup) ++g;
            // Example, 2007 look (not classic): x starts at -1, so the first plain button's left
            // is -1 + 0 + 1 + 0 = 0. A second button that follows a popup starts at -1 + btnW + 1
            // + 13 = btnW + 13.
            Point at{classic ? 3 : -1, x + kGroupGap * g + (look.l2007 ? 1 : 9) + kPopupExtra * p};
            out.push_back(NewButtonBox(at, look, b.lPopup, btnW, btnH));
            // p is raised after the box is made, so a popup widens its own box and pushes only the
            // buttons after it.
            if (b.lPopup) ++p;
            x += btnW;
        }
    } else if (mode == kLeft || mode == kRight) {
        int y = classic ? 2 : -1;
        for (const Btn& b : btns) {
            if (b.lGroup) ++g;
            // A side bar always leaves one kGroupGap above the first button, even when no group
            // has started. A popup does not shift the buttons below it.
            Point at{y + kGroupGap * g + kGroupGap, classic ? 2 : -1};
            out.push_back(NewButtonBox(at, look, b.lPopup, btnW, btnH));
            y += classic ? btnH - 3 : btnH + 1;
        }
    } else {
        // A floating bar has two buttons a row: even indexes sit at left 0 and odd ones right
        // after their left neighbour.
        int rowStep = classic ? btnH - 5 : btnH + 1;
        for (size_t i = 0; i < btns.size(); ++i) {
            int row = static_cast<int>(i / 2);
            int left = 0;
            // The right-hand button starts where the left neighbour ends, counting that
            // neighbour's popup width.
            if (i % 2 == 1) left = (classic ? btnW - 2 : btnW) + (btns[i - 1].lPopup ? kPopupExtra : 0);
            out.push_back(NewButtonBox(Point{row * rowStep, left}, look, btns[i].lPopup, btnW, btnH));
        }
    }
    return out;
}

// Gives only the top-left corner; NewButtonBox then turns it into the rectangle.
Point NewButtonPos(Mode mode, Look look, const std::vector<Btn>& existing, const std::vector<Box>& boxes, bool lGroup,
                   int btnW, int btnH) {
    bool classic = look.Classic();
    if (Horizontal(mode)) {
        // Continues from the right edge of the last existing box, or from 9 (classic) or 0 on an
        // empty bar.
        int left = boxes.empty() ? (classic ? 9 : 0) : boxes.back().right;
        if (lGroup) left += kGroupGap;
        if (classic) left += 2;
        return Point{classic ? 3 : -1, left};
    }
    if (mode == kLeft || mode == kRight) {
        // Counts the groups already on the bar, plus the new one when lGroup is set, to add their
        // gaps.
        int groups = static_cast<int>(std::count_if(existing.begin(), existing.end(), [](const Btn& b) { return b.lGroup; }));
        if (lGroup) ++groups;
        int n = static_cast<int>(existing.size());
        int top = (classic ? 2 : 0) + n * (classic ? btnH - 3 : btnH) + kGroupGap * groups;
        return Point{top, classic ? 2 : 0};
    }
    // A floating bar's new button is placed by laying out the whole bar again with it appended,
    // without popup, and taking its box's corner.
    std::vector<Btn> all = existing;
    all.push_back(Btn{lGroup, false});
    Box last = Arrange(kFloat, look, all, btnW, btnH).back();
    return Point{last.top, last.left};
}

Size DockedSize(Mode mode, Look look, const std::vector<Btn>& btns, int windowW, int btnW, int btnH) {
    bool classic = look.Classic();
    // Top and bottom bars span the window; the height is btnH + 1, plus 2 in the classic look.
    if (Horizontal(mode)) return Size{windowW, btnH + 1 + (classic ? 2 : 0)};
    bool anyPopup = std::any_of(btns.begin(), btns.end(), [](const Btn& b) { return b.lPopup; });
    // Side bars are btnW + 3 wide, plus 5 for classic and 12 when any button has a popup; the
    // height is left at 0 for the window's layout to fill.
    return Size{btnW + 3 + (classic ? 5 : 0) + (anyPopup ? 12 : 0), 0};
}

Size FloatSize(Look look, const std::vector<Btn>& btns, int captionH, int btnW, int btnH) {
    bool classic = look.Classic();
    // k counts popups row by row and stops counting after the first row that brings it to 2 or
    // more; each counted popup widens the window by 14.
    int k = 0;
    for (size_t i = 0; i < btns.size(); i += 2) {
        if (btns[i].lPopup) ++k;
        if (i + 1 < btns.size() && btns[i + 1].lPopup) ++k;
        if (k >= 2) break;
    }
    // Rounds up: 5 buttons give 3 rows. Example, non-classic, btnW 40, btnH 20, caption 18, one
    // popup: width = 80 + 2 + 14 = 96, height = 18 + 1 + 21 * 3 + 10 = 92.
    int rows = static_cast<int>((btns.size() + 1) / 2);
    int width = 2 * btnW + (classic ? -2 : 2) + 14 * k;
    int height = captionH + 1 + (classic ? btnH - 5 : btnH + 1) * rows + 10;
    return Size{width, height};
}

// Both lines are one pixel wide and sit in the gap to the left of the button.
Separator GroupLines(const Box& btn, int barH) { return Separator{btn.left - 5, btn.left - 4, 2, barH - 3}; }

// Two bands, a quarter and three quarters of the height, each with its own start and end colour.
std::vector<Band> BarGradient(bool lMouseOver) {
    if (lMouseOver)
        return {{0.25, Rgb(255, 253, 222), Rgb(255, 231, 151)}, {0.75, Rgb(255, 215, 84), Rgb(255, 233, 162)}};
    return {{0.25, Rgb(219, 230, 244), Rgb(207, 221, 239)}, {0.75, Rgb(201, 217, 237), Rgb(231, 242, 255)}};
}

std::vector<Span> BandSpans(int from, int to, const std::vector<Band>& bands) {
    std::vector<Span> out;
    // The range is inclusive, so from 0 to 99 gives total 100.
    int total = to - from + 1;
    int start = from;
    for (size_t i = 0; i < bands.size(); ++i) {
        // Example over 0..9 with fractions 0.25 and 0.75: floor(2.5) = 2, so the first span is {0,
        // 1}. The second band is the last, so it is stretched to {2, 9} whatever its fraction
        // gives.
        int end = start + static_cast<int>(std::floor(total * bands[i].fraction)) - 1;
        // Clamping at to keeps rounding from pushing a band past the range, and the last band
        // always absorbs what rounding left over.
        if (end > to || i + 1 == bands.size()) end = to;
        out.push_back(Span{start, end});
        start = end + 1;
    }
    return out;
}

unsigned Blend(unsigned a, unsigned b, int from, int to, int pos) {
    // A range of a single pixel or an inverted one gives the start colour and avoids dividing by
    // zero.
    if (to <= from) return a;
    auto ch = [&](int shift) {
        int ca = static_cast<int>((a >> shift) & 0xFF), cb = static_cast<int>((b >> shift) & 0xFF);
        // Interpolates each byte on its own with integer division. Example: a channel 0 to 200
        // over 0..10 at pos 5 gives 200 * 5 / 10 = 100.
        return static_cast<unsigned>(ca + (cb - ca) * (pos - from) / (to - from)) << shift;
    };
    return ch(0) | ch(8) | ch(16);
}

namespace {
// The four sides are enabled by the matching Free flag; the floating item is always enabled.
DockItem Side(Mode m, Free f) {
    switch (m) {
        case kTop: return {kTop, "Barra dei men\xF9 in Alto", "UI_XBBTOP", f.top};
        case kLeft: return {kLeft, "Barra dei men\xF9 a Sinistra", "UI_XBBSIN", f.left};
        case kRight: return {kRight, "Barra dei men\xF9 a Destra", "UI_XBBDES", f.right};
        case kBottom: return {kBottom, "Barra dei men\xF9 in Basso", "UI_XBBDOW", f.bottom};
        default: return {kFloat, "Barra dei men\xF9 non ancorata", "UI_XBBFLT", true};
    }
}
}  // namespace

std::vector<DockItem> DockedMenu(Mode mode, Free free) {
    std::vector<DockItem> out;
    // The current side is left out, so a docked bar's menu has three sides in the order top, left,
    // right, bottom.
    for (Mode m : {kTop, kLeft, kRight, kBottom})
        if (m != mode) out.push_back(Side(m, free));
    // An item with empty prompt and picture is the separator before the floating item.
    out.push_back(DockItem{kFloat, "", "", true});
    out.push_back(Side(kFloat, free));
    return out;
}

std::vector<DockItem> FloatMenu(Free free) {
    std::vector<DockItem> out;
    for (Mode m : {kTop, kLeft, kRight, kBottom}) out.push_back(Side(m, free));
    return out;
}

std::vector<DockItem> FloatSysMenu(Free free) {
    std::vector<DockItem> out{DockItem{kFloat, "", "", true}};
    // Here the order is top, bottom, left, right, after a leading separator; FloatMenu uses top,
    // left, right, bottom.
    for (Mode m : {kTop, kBottom, kLeft, kRight}) out.push_back(Side(m, free));
    return out;
}

}  // namespace bruvano::gui::barlayout
