#pragma once
// The producers list window (F1, the main bar and the menu): an MDI child with a browse of the
// producers table under a bar, served by the list toolkit; its descriptor's routines are the
// producer dialog, the search FOR_SRC and the print FOR_STA.
#include <memory>
#include <optional>

#include "gui/win/browse.h"
#include "gui/win/mdi.h"
#include "shell/listkit.h"

namespace bruvano {

// Opens a new list window on a handle of its own (the window is not modal).
void FOR_BRW();
// Sets the window's title to the producer count.
void FOR_INF(gui::TWindow& w);
// The search of the list and the pickers.
void FOR_SRC(ListDescriptor& d, std::optional<int> key = std::nullopt);

// The parts of the list window opened last (tests and the window's own callbacks).
struct ProducersListWindow {
    std::shared_ptr<ListDescriptor> d;
    std::shared_ptr<gui::TMdiChild> child;
    std::shared_ptr<gui::TWBrowse> brw;
};
ProducersListWindow LastProducersList();

}  // namespace bruvano
