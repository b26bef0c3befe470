#pragma once
// In-memory dialog templates (DLGTEMPLATE + DLGITEMTEMPLATE, the published Win32 layout)
// and the geometry that turns a dialog's text rows and columns into pixels and pixels into
// dialog units. No windows.h: the bytes are built here and handed to the system as they are.
#include <cstdint>
#include <string>
#include <vector>

namespace bruvano::gui {

struct PixelRect {
    int top = 0, left = 0, bottom = 0, right = 0;
};

// A dialog's rectangle: rows of 15.1 and columns of 7.9 pixels, each cut to a whole pixel;
// a width or height given (not 0) puts the dialog in pixels, bottom = height, right = width.
PixelRect DialogRect(double top, double left, double bottom, double right, bool pixel, int width = 0,
                     int height = 0);

struct DlgUnits {
    int x = 0, y = 0, cx = 0, cy = 0;
};

// The dialog's own rectangle relative to its owner's top-left, in the system's base units.
DlgUnits DialogUnits(const PixelRect& r, int ownerLeft, int ownerTop, int baseX, int baseY);
// A control's rectangle: factors twice the dialog's, so a control stands at twice its pixels.
DlgUnits ControlUnits(const PixelRect& r, int baseX, int baseY);

struct DlgItem {
    uint32_t style = 0;
    uint32_t exStyle = 0;
    DlgUnits at;
    uint16_t id = 0;
    std::string className;  // "EDIT", "BUTTON" ... or a registered class name
    std::string caption;    // Windows-1252
};

struct DlgHeader {
    uint32_t style = 0;
    uint32_t exStyle = 0;
    DlgUnits at;
    std::string title;  // Windows-1252
};

// Items follow the header in the given order; every part starts on a 4-byte boundary.
std::vector<uint8_t> BuildDialogTemplate(const DlgHeader& h, const std::vector<DlgItem>& items);

}  // namespace bruvano::gui
