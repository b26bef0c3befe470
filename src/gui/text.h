#pragma once
// The GUI layer converts at the Win32 boundary with the text toolkit's Widen and Narrow.
#include "table/strings.h"

namespace bruvano::gui {

using bruvano::Narrow;
using bruvano::Widen;

}  // namespace bruvano::gui
