#pragma once
// Geometry of a button bar, as pure functions over the bar's look, its docking mode and its
// buttons' flags, so the arithmetic is tested without windows. Rectangles follow the kit's
// convention for buttons: right = left + width, bottom = top + height (so width = right - left).
// The classic look is a 3-D bar without the 2007 look.
#include <string>
#include <vector>

namespace bruvano::gui::barlayout {

enum Mode { kTop = 1, kLeft = 2, kRight = 3, kBottom = 4, kFloat = 5 };

// "TOP", "LEFT", "RIGHT", "BOTTOM", "FLOAT" (any case); anything else is the top.
Mode ModeOf(const std::string& cPosition);

struct Look {
    bool l3D = false;
    bool l2007 = true;
    bool Classic() const { return l3D && !l2007; }
};

struct Btn {
    bool lGroup = false;  // starts a group: a gap of 8 and a separator before it
    bool lPopup = false;  // opens a menu of its own: 13 pixels wider
};

struct Box {
    int top = 0, left = 0, bottom = 0, right = 0;
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    bool operator==(const Box&) const = default;
};

struct Size {
    int width = 0, height = 0;
    bool operator==(const Size&) const = default;
};

// The bar's rectangle when it is made on a window whose client area is clientW x clientH
// (inclusive bottom/right as the window is created: top, left, bottom, right).
Box BarRect(Mode mode, Look look, int clientW, int clientH, int btnW, int btnH);

// Where a new button goes (top-left), given the buttons already on the bar; lGroup counts
// the new group. -1 for both when a floating bar's row is full (it never is: rows grow).
struct Point {
    int top = 0, left = 0;
    bool operator==(const Point&) const = default;
};
Point NewButtonPos(Mode mode, Look look, const std::vector<Btn>& existing, const std::vector<Box>& boxes,
                   bool lGroup, int btnW, int btnH);
// The rectangle of a new button placed at p.
Box NewButtonBox(Point p, Look look, bool lPopup, int btnW, int btnH);

// Every button's rectangle for the current mode (BtnAdjust).
std::vector<Box> Arrange(Mode mode, Look look, const std::vector<Btn>& btns, int btnW, int btnH);

// The docked bar's size after a move: top and bottom bars take the window's width; left and
// right bars the height the window's layout gives (the value returned is 0 there).
Size DockedSize(Mode mode, Look look, const std::vector<Btn>& btns, int windowW, int btnW, int btnH);

// The floating tool window: two buttons a row, as many rows as half the buttons rounded up.
Size FloatSize(Look look, const std::vector<Btn>& btns, int captionH, int btnW, int btnH);

// The group separator of a button: a dark line at x - 5 and a light one at x - 4, from y = 2
// to the bar's height - 3, for top and bottom bars.
struct Separator {
    int xDark = 0, xLight = 0, yFrom = 0, yTo = 0;
};
Separator GroupLines(const Box& btn, int barH);

// A gradient band: its share of the height and its two colours (RGB values).
struct Band {
    double fraction = 0;
    unsigned clrFrom = 0, clrTo = 0;
};
// The gradient the bar paints with, normal or with the mouse over.
std::vector<Band> BarGradient(bool lMouseOver);

// Rows (or columns) covered by each band of a gradient over [from, to] inclusive: each band
// starts after the previous one, covers its fraction of the whole, stops at the end; the last
// band always reaches the end. Empty bands are dropped from the painting, not from the list.
struct Span {
    int from = 0, to = 0;
    bool operator==(const Span&) const = default;
};
std::vector<Span> BandSpans(int from, int to, const std::vector<Band>& bands);
// The colour at pos of a linear gradient over [from, to].
unsigned Blend(unsigned clrFrom, unsigned clrTo, int from, int to, int pos);

// The docking menu of a bar. Enabled by the sides the window has free.
struct Free {
    bool top = true, left = true, right = true, bottom = true;
};
struct DockItem {
    Mode mode = kTop;       // the side; kFloat for the floating item
    std::string cPrompt;    // empty: a separator
    std::string cResName;   // picture
    bool lEnabled = true;
};
// Right-click menu of a docked bar in mode `mode`: the other sides, a separator, floating.
std::vector<DockItem> DockedMenu(Mode mode, Free free);
// Right-click menu of the floating bar: the four sides.
std::vector<DockItem> FloatMenu(Free free);
// System menu of the floating window: a separator, then top, bottom, left, right.
std::vector<DockItem> FloatSysMenu(Free free);

}  // namespace bruvano::gui::barlayout
