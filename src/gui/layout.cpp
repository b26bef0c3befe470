/*
 * Turns a percentage into pixels of a client width read from an installed callback, counting the
 * width as 0 before one is installed.
 */
#include "gui/layout.h"

namespace bruvano::gui {
namespace {
std::function<int()> g_width;
}

double BRW_COL(double p) { return p * (g_width ? g_width() : 0) / 100.0; }
void SetMainClientWidth(std::function<int()> f) { g_width = std::move(f); }

}  // namespace bruvano::gui
