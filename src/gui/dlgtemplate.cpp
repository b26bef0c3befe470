/*
 * Builds the bytes of a Win32 in-memory dialog template and converts a dialog's rows and columns
 * to pixels and pixels to dialog units. Writer appends little-endian 16- and 32-bit values,
 * zero-ended wide strings and padding to 4 bytes. BuildDialogTemplate drives it with the header
 * first and then each item in order. DialogRect gives the pixels that DialogUnits and ControlUnits
 * turn into the positions stored in DlgHeader and DlgItem.
 */
#include "gui/dlgtemplate.h"

#include <cmath>

#include "gui/text.h"
#include "gui/units.h"

namespace bruvano::gui {
namespace {
class Writer {
public:
    void U16(uint32_t v) {
        b_.push_back(static_cast<uint8_t>(v & 0xFF));
        b_.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
    }
    void U32(uint32_t v) {
        U16(v & 0xFFFF);
        U16(v >> 16);
    }
    void Str(const std::string& s) {
        // Each string is written as 16-bit units from Widen, followed by a zero unit that ends it.
        for (wchar_t c : Widen(s)) U16(static_cast<uint16_t>(c));
        U16(0);
    }
    void Align4() {
        while (b_.size() % 4) b_.push_back(0);
    }
    std::vector<uint8_t> Take() { return std::move(b_); }

private:
    std::vector<uint8_t> b_;
};

// Truncates toward zero, so a negative value goes up: -2.7 gives -2.
int Cut(double v) { return static_cast<int>(std::trunc(v)); }
}  // namespace

PixelRect DialogRect(double top, double left, double bottom, double right, bool pixel, int width, int height) {
    // A nonzero width or height replaces bottom and right and switches to pixels, while top and
    // left keep their given values.
    if (width != 0 || height != 0) {
        bottom = height;
        right = width;
        pixel = true;
    }
    if (pixel) return {Cut(top), Cut(left), Cut(bottom), Cut(right)};
    auto row = [](double v) { return static_cast<int>(RowToPixels(ControlKind::Dialog, v)); };
    auto col = [](double v) { return static_cast<int>(ColToPixels(ControlKind::Dialog, v)); };
    return {row(top), col(left), row(bottom), col(right)};
}

DlgUnits DialogUnits(const PixelRect& r, int ownerLeft, int ownerTop, int bx, int by) {
    DlgUnits u;
    // The size counts both edges. With bx = 8 and left 100 past the owner, x = 4 * 100 / 8 = 50; a
    // right of 115 gives 57 after the cut, so cx = 57 - 50 + 1 = 8.
    u.x = Cut(4.0 * (r.left - ownerLeft) / bx);
    u.y = Cut(8.0 * (r.top - ownerTop) / by);
    int right = Cut(4.0 * (r.right - ownerLeft) / bx);
    int bottom = Cut(8.0 * (r.bottom - ownerTop) / by);
    u.cx = right - u.x + 1;
    u.cy = bottom - u.y + 1;
    return u;
}

DlgUnits ControlUnits(const PixelRect& r, int bx, int by) {
    DlgUnits u;
    u.x = Cut(8.0 * r.left / bx);
    u.y = Cut(16.0 * r.top / by);
    int right = Cut(8.0 * r.right / bx);
    int bottom = Cut(16.0 * r.bottom / by);
    u.cx = right - u.x + 1;
    u.cy = bottom - u.y + 1;
    return u;
}

std::vector<uint8_t> BuildDialogTemplate(const DlgHeader& h, const std::vector<DlgItem>& items) {
    Writer w;
    w.U32(h.style);
    w.U32(h.exStyle);
    // The item count is stored in 16 bits, ahead of the position and size fields and the menu,
    // class and title.
    w.U16(static_cast<uint16_t>(items.size()));
    w.U16(static_cast<uint16_t>(h.at.x));
    w.U16(static_cast<uint16_t>(h.at.y));
    w.U16(static_cast<uint16_t>(h.at.cx));
    w.U16(static_cast<uint16_t>(h.at.cy));
    w.U16(0);  // no menu
    w.U16(0);  // the standard dialog class
    w.Str(h.title);
    w.Align4();
    for (const DlgItem& it : items) {
        w.U32(it.style);
        w.U32(it.exStyle);
        w.U16(static_cast<uint16_t>(it.at.x));
        w.U16(static_cast<uint16_t>(it.at.y));
        w.U16(static_cast<uint16_t>(it.at.cx));
        w.U16(static_cast<uint16_t>(it.at.cy));
        w.U16(it.id);
        w.Str(it.className);
        w.Str(it.caption);
        w.U16(0);  // no creation data
        w.Align4();
    }
    return w.Take();
}

}  // namespace bruvano::gui
