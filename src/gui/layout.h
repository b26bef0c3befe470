#pragma once
// The window side of the layout helpers: label and field heights, and browse columns as a
// share of the main window's client width (read at the moment of the call).
#include <functional>

#include "gui/units.h"

namespace bruvano::gui {

// p percent of the main window's client width in pixels.
double BRW_COL(double p);
// Where BRW_COL reads the client width; the main window installs it when it is created.
void SetMainClientWidth(std::function<int()> f);

// RGB number as the system packs it: red in the low byte.
constexpr long NRGB(int r, int g, int b) { return (r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16); }

}  // namespace bruvano::gui
