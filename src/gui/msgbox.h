#pragma once
// The program's message boxes. Every one goes through ShowMsgBox, so a test can hook it
// to answer and to record title, text and kind. Boxes are owned by the active window and
// titled with the default title (PRG_TIT, set by the shell) unless a title is given.
#include <functional>
#include <optional>
#include <string>

namespace bruvano::gui {

enum class MsgKind { Info, Alert, Stop, YesNo, NoYes, RetryCancel };

struct MsgBoxRequest {
    MsgKind kind;
    std::string text;   // Windows-1252
    std::string title;  // already defaulted
};

// The hook answers true/false for the questions (Yes/Retry = true); its answer is ignored
// for the three notices. An empty hook restores the native box.
using MsgBoxHook = std::function<bool(const MsgBoxRequest&)>;
MsgBoxHook SetMsgBoxHook(MsgBoxHook hook);

void SetMsgTitle(std::string title);
const std::string& MsgTitle();

bool ShowMsgBox(MsgKind kind, const std::string& text, const std::optional<std::string>& title = std::nullopt);

inline void MSGINFO(const std::string& t, const std::optional<std::string>& title = std::nullopt) { ShowMsgBox(MsgKind::Info, t, title); }
inline void MSGALERT(const std::string& t, const std::optional<std::string>& title = std::nullopt) { ShowMsgBox(MsgKind::Alert, t, title); }
inline void MSGSTOP(const std::string& t, const std::optional<std::string>& title = std::nullopt) { ShowMsgBox(MsgKind::Stop, t, title); }
// Yes the default button.
inline bool MSGYESNO(const std::string& t, const std::optional<std::string>& title = std::nullopt) { return ShowMsgBox(MsgKind::YesNo, t, title); }
// No the default button.
inline bool MSGNOYES(const std::string& t, const std::optional<std::string>& title = std::nullopt) { return ShowMsgBox(MsgKind::NoYes, t, title); }
// True on Retry.
inline bool MSGRETRYCANCEL(const std::string& t, const std::optional<std::string>& title = std::nullopt) { return ShowMsgBox(MsgKind::RetryCancel, t, title); }

// The native box (Windows build only); answers false elsewhere.
bool NativeMsgBox(const MsgBoxRequest& r);

}  // namespace bruvano::gui
