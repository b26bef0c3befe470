#pragma once
// Wine test harness for windows. The test body runs on its own thread while the test's own
// thread runs the kit's message loop (the GUI thread). The body reads state by running a
// function on the GUI thread through SendMessage to a hidden robot window (OnGui, Read), and
// acts through PostMessage (PostGui, Key, Click) for anything that may open a modal loop.
// Every wait has a watchdog: on timeout the top modal dialog is ended and the test fails.
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

namespace bruvano::testgui {

// Runs body on a thread of its own while this thread runs the message loop; returns when the
// body has finished and the GUI state the tests touch has been reset.
void RunGui(const std::function<void()>& body);

// Runs fn on the GUI thread and waits for it.
void OnGui(const std::function<void()>& fn);
template <class T>
T Read(const std::function<T()>& fn) {
    T out{};
    OnGui([&] { out = fn(); });
    return out;
}
// Queues fn to run on the GUI thread (it may open a modal loop).
void PostGui(std::function<void()> fn);
// Waits until pred holds on the GUI thread; on timeout ends the top modal dialog, fails the
// test with `what` and answers false.
bool WaitFor(const std::function<bool()>& pred, const std::string& what, int ms = 5000);
// Lets the GUI thread run what is queued, and what that queues in turn.
void Idle();

// Keyboard and mouse, posted the way the input queue would deliver them.
void Key(int vk, HWND to = nullptr);  // to: the window with the focus when none given
void Click(HWND h);                    // press, let the focus change run, release
// Characters as the keyboard's translation would deliver them (Windows-1252 text).
void Type(const std::string& text, HWND to = nullptr);
// A key held down: the first press, then an auto-repeated one (bit 30 set), then the release.
void KeyHeld(int vk, HWND to = nullptr);
// Real input through the system's input queue (SendInput), to whatever window is under the
// pointer or in front, as a user's would arrive. It is read after what is already posted, so
// wait for its effect. A click at a point of the window in its own pixels (its middle when
// none is given), with the left or the right button; keys pressed and released, with Shift,
// Ctrl or Alt held; text typed key by key (a line break is Enter).
void MouseClick(HWND h, bool right = false, POINT at = {-1, -1});
void MouseDoubleClick(HWND h);
void PressKey(int vk, bool shift = false, bool ctrl = false, bool alt = false);
void TypeText(const std::string& text);
HWND Focus();
// The dialog (or message box) the user would be facing: the GUI thread's active window.
HWND TopDialog();
void EndTopDialog(int result = 2);
std::string ClassOf(HWND h);
std::string TextOf(HWND h);
// Descendants of a window, in creation order (of one class when given; a combo box's own
// parts are left out).
std::vector<HWND> Descendants(HWND parent, const char* cls = nullptr);
// The button of that caption among a dialog's descendants, nullptr when none.
HWND ButtonOf(HWND dlg, const std::string& caption);
// The GUI thread's visible, enabled top-level window titled `title` (the active one need not
// be ours while another program is in front), nullptr when none.
HWND OwnWindowTitled(const std::string& title);

}  // namespace bruvano::testgui
