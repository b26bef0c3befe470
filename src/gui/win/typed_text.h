#pragma once
// What the user sees is what an action acts on: a field's typed text reaches its variable
// only when the focus leaves it, so an action started without moving the focus (a hot key,
// a button's Alt+letter) first takes the focused field's text.
#include <map>

#include "gui/win/window.h"

namespace bruvano::gui {

// Writes the typed text of the focused edit field (single or multi-line) into its variable.
void TakeFocusedText();

// While alive, every program-wide hot key set when it was made (and F1-F12 only) first takes
// the focused field's text; the keys are given back as they were when it dies.
class HotKeysTakeTypedText {
public:
    HotKeysTakeTypedText();
    ~HotKeysTakeTypedText();
    HotKeysTakeTypedText(const HotKeysTakeTypedText&) = delete;
    HotKeysTakeTypedText& operator=(const HotKeysTakeTypedText&) = delete;

private:
    std::map<int, HotKeyFn> saved_;
};

}  // namespace bruvano::gui
