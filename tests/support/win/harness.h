#pragma once
// Wine test harness for windows. The test body runs on its own thread while the test's own
// thread runs the kit's message loop (the GUI thread). The body reads state by running a
// function on the GUI thread through SendMessage to a hidden robot window (OnGui, Read), and
// acts through PostMessage (PostGui, Key, Click) for anything that may open a modal loop.
// Every wait has a watchdog: on timeout the top modal dialog is ended and the test fails.
#include <windows.h>

#include <functional>
#include <string>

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
// Real input through the system's input queue (SendInput), as a user's mouse and keyboard
// give it, to the window in front: bring the dialog in front first (Front). The input is
// handled later, in its order: wait for what it should change (WaitFor).
void Front(HWND top);
void MouseClick(HWND h);  // left press and release at the middle of the window
void PressKey(int vk);
void TypeKeys(const std::string& text);  // each character as the key (and Shift) that gives it
// The mouse back where it was before MouseClick first moved it (RunGui does it at its end).
void MouseHome();
HWND Focus();
// Waits until the keyboard focus is in a window for which pred holds (a field of a dialog
// just opened: the dialog being active is not yet its field having the focus).
bool WaitFocus(const std::function<bool(HWND)>& pred, const std::string& what, int ms = 5000);
// The focus on an edit field of the window in front (or of `dlg`).
bool WaitFieldFocus(HWND dlg = nullptr, int ms = 5000);
// Waits until the window in front is the dialog titled `title`, shown, painted (so the code it
// runs when it first shows has run) and with the focus on one of its controls: ready for the
// keyboard. The dialog being active comes earlier than all of these.
bool WaitDialogReady(const std::string& title, int ms = 5000);
// The dialog (or message box) the user would be facing: the GUI thread's active window.
HWND TopDialog();
void EndTopDialog(int result = 2);
std::string ClassOf(HWND h);
std::string TextOf(HWND h);

}  // namespace bruvano::testgui
