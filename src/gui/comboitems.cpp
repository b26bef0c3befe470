/*
 * Matches typed text against a combo box's items in three ways: an exact match once both sides are
 * trimmed and case is ignored, a prefix search that wraps round the list, and one keystroke of an
 * incremental search that updates a key the caller holds. Positions run from 1, with 0 meaning
 * none.
 */
#include "gui/comboitems.h"

#include "gui/picture.h"
#include "table/strings.h"

namespace bruvano {

namespace {

// The lengths are compared first, so a prefix test must pass an already cut substring.
bool SameNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (UpperChar(a[i]) != UpperChar(b[i])) return false;
    return true;
}

}  // namespace

int MatchItem(const std::vector<std::string>& items, std::string_view text) {
    const std::string t = Trim(text);
    for (size_t i = 0; i < items.size(); ++i)
        if (SameNoCase(Trim(items[i]), t)) return static_cast<int>(i) + 1;
    return 0;
}

int FindItemPrefix(const std::vector<std::string>& items, std::string_view text, int start) {
    int n = static_cast<int>(items.size());
    if (n == 0) return 0;
    // A start outside the list counts as the last index, so the search begins at the first item;
    // with n = 3 and start = 5, start becomes 2 and the first i is (2 + 1) % 3 = 0.
    if (start < 0 || start >= n) start = n - 1;
    for (int k = 1; k <= n; ++k) {
        int i = (start + k) % n;
        const std::string& it = items[i];
        if (it.size() >= text.size() && SameNoCase(std::string_view(it).substr(0, text.size()), text)) return i + 1;
    }
    return 0;
}

IncSearchStep IncSearch(const std::vector<std::string>& items, std::string& key, int ch, bool hasEdit,
                        int current) {
    IncSearchStep r;
    if (items.empty()) return r;
    if (ch == '\t' && hasEdit) {
        r.moveFocus = true;
        return r;
    }
    r.handled = true;
    if (ch == ' ' && !hasEdit) {
        key.clear();
        r.item = 1;
        return r;
    }
    if (ch == '\b') {
        if (!key.empty()) key.pop_back();
    } else if (ch == 190) {
        key += '.';
    } else {
        key += static_cast<char>(ch);
    }
    int found = 0;
    for (size_t i = 0; i < items.size() && !found; ++i)
        if (items[i].compare(0, key.size(), key) == 0) found = static_cast<int>(i) + 1;
    if (found) {
        r.item = found;
    } else if (hasEdit) {
        r.text = key;
    } else {
        // Without a match or an edit part the current item stays, raised to 1 when none is set.
        r.item = current < 1 ? 1 : current;
    }
    return r;
}

}  // namespace bruvano
