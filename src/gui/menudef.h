#pragma once
// The portable side of menus: the stack of levels that MENUBEGIN, MENUADDITEM and MENUEND
// build on, the item-number counter, prompts with their access letter and hint, and the
// entries of the standard menus. The native menus (win/menu.h) are built from these.
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace bruvano::gui::menudef {

// Command numbers of menu items: a counter starting at 20000; each new item takes the next
// number not in use, each ended item gives one back, so pop-ups built anew for every right
// click reuse the same numbers.
class ItemIds {
public:
    explicit ItemIds(int start = 20000) : n_(start) {}
    int Next(const std::function<bool(int)>& inUse = nullptr) {
        do ++n_;
        while (inUse && inUse(n_));
        return n_;
    }
    void Release() { --n_; }
    int Current() const { return n_; }

private:
    int n_;
};

// The levels opened by MENUBEGIN and not yet closed. Each level holds its menu and the items
// added to it; closing a level hands them over together with the item of the level below
// that the menu hangs from (the last one added there), or none for the outermost level. The
// 2007 flag given to the outermost level applies to every level opened before it closes.
template <class Menu, class Item>
class DefStack {
public:
    struct Closed {
        std::shared_ptr<Menu> menu;
        std::vector<std::shared_ptr<Item>> items;
        std::shared_ptr<Item> owner;  // the last item of the level below; none for the outermost
        bool outermost = false;
    };

    bool Open() const { return !levels_.empty(); }
    size_t Depth() const { return levels_.size(); }
    bool Look2007() const { return l2007_; }
    std::shared_ptr<Menu> Outermost() const { return levels_.empty() ? nullptr : levels_.front().menu; }
    std::shared_ptr<Menu> Top() const { return levels_.empty() ? nullptr : levels_.back().menu; }

    // Opens a level; answers the look the level takes.
    bool Begin(std::shared_ptr<Menu> menu, bool l2007) {
        if (levels_.empty()) l2007_ = l2007;
        levels_.push_back(Level{std::move(menu), {}});
        return l2007_;
    }
    // Adds an item to the open level; false when no level is open.
    bool Add(std::shared_ptr<Item> item) {
        if (levels_.empty()) return false;
        levels_.back().items.push_back(std::move(item));
        return true;
    }
    // Closes the open level (nothing when none is open).
    Closed End() {
        Closed c;
        if (levels_.empty()) return c;
        c.menu = std::move(levels_.back().menu);
        c.items = std::move(levels_.back().items);
        levels_.pop_back();
        c.outermost = levels_.empty();
        if (!levels_.empty() && !levels_.back().items.empty()) c.owner = levels_.back().items.back();
        return c;
    }

private:
    struct Level {
        std::shared_ptr<Menu> menu;
        std::vector<std::shared_ptr<Item>> items;
    };
    std::vector<Level> levels_;
    bool l2007_ = false;
};

// A prompt is the shown text with "&" before the access letter ("&&" is a plain "&"),
// optionally followed by a tab and a hint shown right-aligned.
struct Prompt {
    std::string text;  // without the hint, "&" kept
    std::string hint;
};
Prompt SplitPrompt(const std::string& cPrompt);
// The text without the access marks.
std::string StripAccess(const std::string& text);
// The access letter in upper case, 0 when there is none.
char AccessLetter(const std::string& cPrompt);
// Position (0-based) of the first prompt whose access letter is c (compared in upper case);
// -1 when none.
int FindAccess(const std::vector<std::string>& prompts, char c);
// Width of a window-drawn entry: 0.9 x the prompt's width, plus 100 in pull-downs and pop-ups.
int EntryWidth(int promptWidth, bool lPopup);

// The window menu "&Finestra".
enum class WindowAction { None, TileHorizontal, TileVertical, Cascade, Next, ArrangeIcons, IconizeAll, CloseAll };
struct StdEntry {
    std::string cPrompt;   // empty: separator
    std::string cResName;  // picture
    WindowAction action = WindowAction::None;
    int minChildren = 0;   // enabled while the frame shows at least this many children
};
const std::vector<StdEntry>& WindowMenu();
inline bool WindowEntryEnabled(const StdEntry& e, int nChildren) { return nChildren >= e.minChildren; }

// The "?" menu: the about box always; a separator and the help file when it exists.
enum class InfoAction { None, About, Help };
struct InfoEntry {
    std::string cPrompt;
    std::string cResName;
    InfoAction action = InfoAction::None;
};
std::vector<InfoEntry> InfoMenu(bool lHelpFile);
inline constexpr const char* kHelpFile = "GUIDA.CHM";

}  // namespace bruvano::gui::menudef
