#pragma once
// The list toolkit on real windows: the search prompt, the filter dialog and the pop-up
// menus, and the glue that makes a browse a list's or a picker's browse.
#include <memory>

#include "gui/win/browse.h"
#include "gui/win/dialog.h"
#include "shell/listkit.h"

namespace bruvano {

class WinListUi : public ListKitUi {
public:
    bool SearchPrompt(const std::string& title, const std::string& prompt, std::string& text,
                      const std::string& bitmap) override;
    std::optional<FilterChoice> FilterPrompt(const std::string& title, const std::vector<FieldInfo>& fields,
                                             const std::string& icon, const std::string& bitmap) override;
    std::optional<int> Popup(const ListDescriptor& d, int row, int col, const std::vector<PopupItem>& items) override;
};

// Fills slots 1 and 3 of the descriptor with the owning window and the browse, and gives the
// browse the list's keys (its F1-F4 before the program-wide hot keys) and its right-click
// pop-up; a picker's double click selects. The browse's callbacks keep the descriptor alive.
void AttachList(const std::shared_ptr<ListDescriptor>& d, const std::shared_ptr<gui::TWBrowse>& brw,
                const gui::WndPtr& owner, ListKind kind);

// A header click of a table list: selects that order and draws the list again.
gui::TWBrowse::ActionCb OrderOnClick(int order);

// The browse behind a descriptor's slot 3 (nullptr when none).
std::shared_ptr<gui::TWBrowse> BrowseOf(const ListDescriptor& d);

}  // namespace bruvano
