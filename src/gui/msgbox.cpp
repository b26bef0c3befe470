/*
 * Sends every message box either to the installed hook or to the native box, filling in the
 * default title when none is given; the three notices always answer true whatever the box says.
 */
#include "gui/msgbox.h"

namespace bruvano::gui {
namespace {
MsgBoxHook g_hook;
std::string g_title = BRUVANO_TITLE " - Release " BRUVANO_VERSION;
}  // namespace

MsgBoxHook SetMsgBoxHook(MsgBoxHook hook) {
    // The previous hook is handed back so a caller can put it back later.
    MsgBoxHook old = std::move(g_hook);
    g_hook = std::move(hook);
    return old;
}

void SetMsgTitle(std::string title) { g_title = std::move(title); }
const std::string& MsgTitle() { return g_title; }

bool ShowMsgBox(MsgKind kind, const std::string& text, const std::optional<std::string>& title) {
    MsgBoxRequest r{kind, text, title ? *title : g_title};
    bool answer = g_hook ? g_hook(r) : NativeMsgBox(r);
    // Only the questions pass the answer on; for Info, Alert and Stop it is ignored.
    switch (kind) {
        case MsgKind::Info:
        case MsgKind::Alert:
        case MsgKind::Stop: return true;
        default: return answer;
    }
}

#ifndef _WIN32
// Outside Windows every question answers No or Cancel unless a hook is set.
bool NativeMsgBox(const MsgBoxRequest&) { return false; }
#endif

}  // namespace bruvano::gui
