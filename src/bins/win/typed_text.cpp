/*
 * Wraps every function key F1 to F12 that has a hot-key function, so that before it runs, the
 * focused get or multi-line get commits its typed text through Assign. The destructor puts the
 * saved functions back, so instances should end in the reverse order of their making.
 */
#include "bins/win/typed_text.h"

#include "gui/get.h"
#include "gui/win/kit.h"

namespace bruvano {

void TakeFocusedText() {
    HWND f = GetFocus();
    if (!f) return;
    gui::WndPtr w = gui::LinkedObject(f);
    if (auto* get = dynamic_cast<gui::TGet*>(w.get()))
        get->Assign();
    else if (auto* multi = dynamic_cast<gui::TMultiGet*>(w.get()))
        multi->Assign();
}

HotKeysTakeTypedText::HotKeysTakeTypedText() {
    for (int vk = VK_F1; vk <= VK_F12; ++vk) {
        gui::HotKeyFn hot = gui::GETKEY(vk);
        // Keys with no function stay unset, and the destructor leaves them alone.
        if (!hot) continue;
        saved_[vk] = hot;
        gui::SETKEY(vk, [hot](const std::string& proc, int line, gui::TWindow* wnd) -> gui::Answer {
            TakeFocusedText();
            return hot(proc, line, wnd);
        });
    }
}

HotKeysTakeTypedText::~HotKeysTakeTypedText() {
    for (auto& [vk, hot] : saved_) gui::SETKEY(vk, hot);
}

}  // namespace bruvano
