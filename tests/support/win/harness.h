#pragma once
// Wine test harness for windows. The test body runs on its own thread while the test's own
// thread runs the kit's message loop (the GUI thread). The body reads state by running a
// function on the GUI thread through SendMessage to a hidden robot window (OnGui, Read), and
// acts through PostMessage (PostGui, Key, Click) for anything that may open a modal loop.
// Every wait ends on what it waits for and has a watchdog: on timeout the top modal dialog is
// ended and the test fails. A watchdog allows at least kWatchdogMs, whatever a test asks:
// the tests run on busy machines, where a window may take seconds to come.
#include <windows.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace bruvano::testgui {

constexpr int kWatchdogMs = 60000;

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
// Waits until pred holds on the GUI thread; on timeout (ms, at least kWatchdogMs) ends the
// top modal dialog, fails the test with `what` and answers false.
bool WaitFor(const std::function<bool()>& pred, const std::string& what, int ms = kWatchdogMs);
// Lets the GUI thread run what is queued, and what that queues in turn.
void Idle();

// Keyboard and mouse, posted the way the input queue would deliver them.
void Key(int vk, HWND to = nullptr);  // to: the window with the focus when none given
void Click(HWND h);                    // press, let the focus change run, release
// Characters as the keyboard's translation would deliver them (Windows-1252 text).
void Type(const std::string& text, HWND to = nullptr);
// A key held down: the first press, then an auto-repeated one (bit 30 set), then the release.
void KeyHeld(int vk, HWND to = nullptr);
// A real click of the left button (or the right one) at (x, y) of the window's client area,
// through the input queue as the mouse gives it (SendInput), once the window is in front and
// is what lies at that point; the pointer goes back where it was. MouseClick clicks the
// middle of the window (beside the last click when that was the same spot, which would make a
// double click). The input is read after what is already posted: wait for its effect.
void ClickAt(HWND h, int x, int y, bool right = false);
void MouseClick(HWND h, bool right = false);
// The same at a point of the screen, from any thread (a window of another process).
void ClickAtScreen(POINT at, bool right = false);
// Whether a real click at `at` (screen) reaches h now: h shown and enabled, the window the
// pointer finds there, its top-level window in front and active in its own thread, and that
// thread neither in a menu or move loop nor with the mouse held by another window (all of
// which take or swallow a click). From any thread, for a window of any process; when not,
// `why` says what stands in the way.
bool ClickReaches(HWND h, POINT at, std::string* why = nullptr);
// Brings h's top-level window in front, waits (watchdog) until a click at `at` reaches h and
// clicks there; false, with a failure saying what stood in the way, when it never did. For a
// window of another process: the GUI thread's own windows go through ClickAt.
bool ClickWhenReached(HWND h, POINT at, bool right = false, int ms = kWatchdogMs);
// Real keys through the input queue: one pressed and released, with Shift, Ctrl or Alt held;
// text typed key by key as the keyboard gives it (a line break is Enter).
void PressKey(int vk, bool shift = false, bool ctrl = false, bool alt = false);
void TypeText(const std::string& text);
// Real input goes to the window in front: bring the dialog in front first. The input is
// handled later, in its order: wait for what it should change (WaitFor).
void Front(HWND top);
HWND Focus();
// Waits until the keyboard focus is in a window for which pred holds (a field of a dialog
// just opened: the dialog being active is not yet its field having the focus).
bool WaitFocus(const std::function<bool(HWND)>& pred, const std::string& what, int ms = kWatchdogMs);
// The focus on an edit field of the window in front (or of `dlg`).
bool WaitFieldFocus(HWND dlg = nullptr, int ms = kWatchdogMs);
// Waits until the window in front is the dialog titled `title`, shown, painted (so the code it
// runs when it first shows has run) and with the focus on one of its controls: ready for the
// keyboard. The dialog being active comes earlier than all of these.
bool WaitDialogReady(const std::string& title, int ms = kWatchdogMs);
// A window of another program, as the clerk meets one (a message of the e-mail program, the
// task bar): it runs on a thread of its own, so taking the foreground leaves the GUI thread
// without focus, as another process does. It stands at the top left of the screen, clear of
// the program's centred dialogs, and goes with the object.
class OtherProgram {
public:
    OtherProgram();
    ~OtherProgram();
    OtherProgram(const OtherProgram&) = delete;
    OtherProgram& operator=(const OtherProgram&) = delete;
    // Takes the foreground and waits (watchdog) until the GUI thread has lost the focus.
    bool TakeFront();

private:
    std::thread thread_;
    DWORD threadId_ = 0;
    HWND hWnd_ = nullptr;
};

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

// The Unix side of the machine (independent readers such as pdftotext). The Unix path of a
// Windows one ("" when Wine cannot tell).
std::string UnixPath(const std::string& windowsPath);
// Runs a Unix program with its arguments and answers what it wrote on its standard output;
// no value when it could not be started or did not end in time (a failure of the test then).
// Wine gives no handle to wait on, so the output comes back through a file that is renamed
// into place when the program has ended.
std::optional<std::string> UnixOutput(const std::vector<std::string>& argv, int ms = 30000);

// The folder the project's test printer ("Bruvano PDF", whose port turns each job into a PDF
// file) writes into; "" when the prefix has no such printer.
std::string PdfFolder();
// The finished PDF files of that folder.
std::vector<std::filesystem::path> Pdfs(const std::string& dir);
// A word of a PDF page as pdftotext -bbox finds it: its text and its box, in points.
struct PdfWord {
    std::string text;
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};
// The words of one page of a PDF file (page 1 first); no value when pdftotext could not be run.
std::optional<std::vector<PdfWord>> PdfWords(const std::filesystem::path& pdf, int page = 1);
// Whether the prefix has a default printer, and whether a Unix program can be run.
bool HavePrinter();
bool HaveUnixTool(const std::string& name);
// Waits (up to `ms`) for a PDF of the test printer's folder that was not among `before` and
// is complete (its size has stopped changing): its text as pdftotext -layout gives it, soft
// hyphens as hyphens; "" when none came.
std::string NewPdfText(const std::vector<std::filesystem::path>& before, int ms = 60000);

}  // namespace bruvano::testgui
