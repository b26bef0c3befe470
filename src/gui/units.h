#pragma once
// Text units of the screens' coordinates, shared by the window classes and the layout helpers
// of the program state: a row or column of a kind of control becomes pixels as
// value x size + offset; a dialog's own units are cut to a whole pixel. Header only, so that
// code without windows can read the same table.
#include <cmath>

// Coordinates are cut to whole pixels from products such as 0.6 x 15. x87 arithmetic keeps
// those in extended precision and cuts 8.99999... to 8 where a double gives 9, so a dialog
// would be laid out otherwise on 32 bits than on 64: every build computes in SSE doubles.
#if defined(__i386__) && !defined(__SSE2_MATH__)
#error "32-bit builds compute with SSE2 (-msse2 -mfpmath=sse)"
#endif

namespace bruvano::gui {

// Heights of a label and of an edit field on a data-entry dialog, in pixels.
inline constexpr int SAY_H = 10;
inline constexpr int GET_H = 12;

enum class ControlKind {
    Label, Button, DatePicker, Edit, MultiLineEdit, ComboBox, ListBox, Browse, Bitmap, Meter,
    CheckBox, GroupBox, RadioButtons, Folder, Dialog, MainWindow
};

struct TextUnit {
    double rowSize;
    double rowOffset;
    double colSize;
    double colOffset;
    bool whole;  // cut the result to a whole pixel
};

constexpr TextUnit TextUnitOf(ControlKind kind) {
    switch (kind) {
    case ControlKind::Label: return {15, 2, 6, 0, false};
    case ControlKind::Button:
    case ControlKind::DatePicker: return {18, 0, 6, 0, false};
    case ControlKind::Edit:
    case ControlKind::MultiLineEdit: return {13, 0, 8, 0, false};
    case ControlKind::ComboBox:
    case ControlKind::ListBox:
    case ControlKind::Browse:
    case ControlKind::Bitmap:
    case ControlKind::Meter: return {14, 0, 8, 0, false};
    case ControlKind::CheckBox: return {13, 0, 7, 0, false};
    case ControlKind::GroupBox: return {14, 0, 7, 0, false};
    case ControlKind::RadioButtons: return {13, 0, 7, 4, false};
    case ControlKind::Folder: return {15, 0, 6, 0, false};
    case ControlKind::Dialog: return {15.1, 0, 7.9, 0, true};
    case ControlKind::MainWindow: return {16, 0, 8, 0, false};
    }
    return {1, 0, 1, 0, false};
}

namespace units_detail {
inline double ToPixels(double v, double size, double offset, bool whole) {
    const double px = v * size + offset;
    if (!whole) return px;
    // 10 x 15.1 is 151 on paper; binary error must not make it 150.
    return std::trunc(px + std::copysign(1e-9, px));
}
}  // namespace units_detail

inline double RowToPixels(ControlKind kind, double row) {
    const TextUnit u = TextUnitOf(kind);
    return units_detail::ToPixels(row, u.rowSize, u.rowOffset, u.whole);
}

inline double ColToPixels(ControlKind kind, double col) {
    const TextUnit u = TextUnitOf(kind);
    return units_detail::ToPixels(col, u.colSize, u.colOffset, u.whole);
}

}  // namespace bruvano::gui
