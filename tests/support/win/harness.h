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
HWND Focus();
// The dialog (or message box) the user would be facing: the GUI thread's active window.
HWND TopDialog();
void EndTopDialog(int result = 2);
std::string ClassOf(HWND h);
std::string TextOf(HWND h);

}  // namespace bruvano::testgui
