#pragma once
// The item logic of the combo box, apart from its window: matching a value to an item and
// the incremental search over the items. Items are Windows-1252 texts; positions run
// from 1, 0 meaning none.
#include <string>
#include <string_view>
#include <vector>

namespace bruvano {

// The first item equal to the text once both are trimmed of blanks on both sides,
// without regard to case.
int MatchItem(const std::vector<std::string>& items, std::string_view text);

// The list's own search: the first item beginning with the text, without regard to case,
// starting after the item at the 0-based index `start` and going round to the first.
int FindItemPrefix(const std::vector<std::string>& items, std::string_view text, int start = 0);

// One key of the incremental search.
struct IncSearchStep {
    bool handled = false;   // the key was a search key (not Tab in an edit part)
    int item = 0;           // the item chosen, or 0
    std::string text;       // with an edit part and no item beginning so: the search text
    bool moveFocus = false; // Tab in an edit part: move on (backwards with Shift)
};

// Applies a typed character to the search text `key` (updated in place) and tells the
// choice. Without an edit part Space starts over at the first item, and a search text no
// item begins with keeps the current item (at least the first); with an edit part the
// search text itself is the choice then. The comparison is case sensitive, as the
// system's text comparison is.
IncSearchStep IncSearch(const std::vector<std::string>& items, std::string& key, int ch, bool hasEdit,
                        int current);

}  // namespace bruvano
