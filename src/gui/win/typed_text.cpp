/*
 * Makes pending typed text reach its variable before an action runs: TakeFocusedText assigns the
 * focused TGet or TMultiGet, and HotKeysTakeTypedText wraps each F1–F12 hot key present at
 * construction to call it first, restoring saved keys on destruction.
 */
#include "gui/win/typed_text.h"

#include "gui/win/get.h"
#include "gui/win/kit.h"

namespace bruvano::gui {

void TakeFocusedText() {
    HWND f = GetFocus();
    if (!f) return;
    WndPtr w = LinkedObject(f);
    if (auto* get = dynamic_cast<TGet*>(w.get()))
        get->Assign();
    else if (auto* multi = dynamic_cast<TMultiGet*>(w.get()))
        multi->Assign();
}

HotKeysTakeTypedText::HotKeysTakeTypedText() {
    for (int vk = VK_F1; vk <= VK_F12; ++vk) {
        HotKeyFn hot = GETKEY(vk);
        if (!hot) continue;
        saved_[vk] = hot;
        SETKEY(vk, [hot](const std::string& proc, int line, TWindow* wnd) -> Answer {
            TakeFocusedText();
            return hot(proc, line, wnd);
        });
    }
}

HotKeysTakeTypedText::~HotKeysTakeTypedText() {
    for (auto& [vk, hot] : saved_) SETKEY(vk, hot);
}

}  // namespace bruvano::gui
