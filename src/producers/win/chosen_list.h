#pragma once
// The producers list of the user's own fields ("Elenco" on the list window's bar): FOR_ELE
// lets him pick the fields in the order of the columns he wants, FOR2_ELE prints the
// producers the list window shows, in its order and filter, one column a picked field,
// titled and filled as the window's browse shows them.
#include <memory>

#include "gui/win/browse.h"
#include "gui/win/dialog.h"
#include "producers/chosen_fields.h"
#include "shell/listkit.h"

namespace bruvano {

// The chooser, modal; true.
bool FOR_ELE(ListDescriptor& d);
// Prints the picked fields (to the preview or the printer); nothing when none is picked.
// True.
bool FOR2_ELE(ListDescriptor& d, bool preview, const ChosenFields& fields);

// The chooser while it is open (tests).
struct ChosenListDialog {
    ChosenFields fields;
    std::shared_ptr<gui::TDialog> oDlg;
    std::shared_ptr<gui::TWBrowse> oBrw;
    std::shared_ptr<gui::ArraySource> src;
};
std::shared_ptr<ChosenListDialog> OpenChosenList();

}  // namespace bruvano
