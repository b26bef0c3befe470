#pragma once
// The movements list: an MDI child with the browse of BRUVANO.DBF under a button bar, in date
// order, milled movements in green; keys, pop-up, search and filter from the list toolkit.
#include <optional>

#include "gui/win/window.h"
#include "shell/listkit.h"

namespace bruvano {

// Opens a list window on a handle of its own.
void BRV_BRW();
// Counts the movements and, when a window is given, writes the counted title into it.
void BRV_INF(const gui::WndPtr& wnd);
// The toolkit's search on the list.
void BRV_SRC(ListDescriptor& d, std::optional<int> key = std::nullopt);
// BRV_INF on the list window of a descriptor, when it has one (after a save).
void RecountListTitle(const ListDescriptor& d);
// The list window of a descriptor built by BRV_BRW (nullptr when none).
gui::WndPtr MovementsWindowOf(const ListDescriptor& d);

}  // namespace bruvano
