// Breadth of the window class that no screen of the program uses and this platform does not
// give in full: dropped files, DDE, sockets, the serial port, the task bar, palettes, zip,
// VBX and the designer's events. Each operation keeps the answer the kit gives and does
// nothing more.
#include <cstring>

#include <windows.h>
#include <dde.h>
#include <shellapi.h>

#include "gui/text.h"
#include "gui/win/window.h"

namespace bruvano::gui {
namespace {
// One-shot slot for drag data: GETDROPINFO hands the value out and clears it, so each drop's data
// is read once.
std::optional<std::string> g_dropInfo;

std::string AtomName(ATOM a) {
    wchar_t buf[256] = {};
    if (!a || !GlobalGetAtomNameW(a, buf, 256)) return "";
    return Narrow(buf);
}
}  // namespace

void SETDROPINFO(std::optional<std::string> v) { g_dropInfo = std::move(v); }
std::optional<std::string> GETDROPINFO() {
    auto v = std::move(g_dropInfo);
    // A moved-from optional stays engaged, so the explicit reset is what empties the slot.
    g_dropInfo.reset();
    return v;
}

Answer TWindow::DropFiles(HDROP hDrop) {
    // DragFinish runs for any non-null drop, even without bDropFiles, so the drop handle is always
    // freed.
    if (!hDrop) return std::nullopt;
    if (bDropFiles) {
        POINT pt{};
        DragQueryPoint(hDrop, &pt);
        std::vector<std::string> files;
        // Passing 0xFFFFFFFF asks for the file count. Each name is then read with room for the
        // terminator and trimmed.
        UINT n = DragQueryFileW(hDrop, 0xFFFFFFFF, nullptr, 0);
        for (UINT i = 0; i < n; ++i) {
            UINT len = DragQueryFileW(hDrop, i, nullptr, 0);
            std::wstring w(len + 1, L'\0');
            DragQueryFileW(hDrop, i, w.data(), len + 1);
            w.resize(len);
            files.push_back(Narrow(w));
        }
        // The callback takes the drop point as row, which is y, then column, which is x.
        bDropFiles(pt.y, pt.x, files);
    }
    DragFinish(hDrop);
    return 0;
}

Answer TWindow::DropOver(int nRow, int nCol, LPARAM nFlags) {
    return bDropOver ? bDropOver(GETDROPINFO(), nRow, nCol, nFlags) : std::nullopt;
}

Answer TWindow::DdeInitiate(HWND hClient, ATOM aApp, ATOM aTopic) {
    if (!bDdeInit) return std::nullopt;
    // Replies only when bDdeInit accepts the application and topic names. Otherwise the
    // conversation is left unanswered.
    if (!bDdeInit(hClient, AtomName(aApp), AtomName(aTopic))) return std::nullopt;
    // The answer carries atoms of its own; the client deletes them.
    ATOM app = aApp ? GlobalAddAtomW(Widen(AtomName(aApp)).c_str()) : 0;
    ATOM topic = aTopic ? GlobalAddAtomW(Widen(AtomName(aTopic)).c_str()) : 0;
    SendMessageW(hClient, WM_DDE_ACK, reinterpret_cast<WPARAM>(hWnd), MAKELPARAM(app, topic));
    return 0;
}

Answer TWindow::DdeExecute(HWND hClient, LPARAM hCommands) {
    if (bDdeExecute) {
        std::string cmd;
        if (auto* p = static_cast<const wchar_t*>(GlobalLock(reinterpret_cast<HGLOBAL>(hCommands)))) {
            cmd = Narrow(p);
            GlobalUnlock(reinterpret_cast<HGLOBAL>(hCommands));
        }
        bDdeExecute(hClient, cmd);
    }
    DDEACK ack{};
    ack.fAck = 1;
    WORD status = 0;
    static_assert(sizeof status == sizeof ack);
    // Copies the DDEACK bit fields into the plain WORD that PackDDElParam expects.
    std::memcpy(&status, &ack, sizeof status);
    LPARAM l = PackDDElParam(WM_DDE_ACK, status, static_cast<UINT_PTR>(hCommands));
    // Every execute is acknowledged as accepted, handler or not. If posting fails, the packed
    // parameter is freed here because no one else will.
    if (!PostMessageW(hClient, WM_DDE_ACK, reinterpret_cast<WPARAM>(hWnd), l)) FreeDDElParam(WM_DDE_ACK, l);
    return 0;
}

Answer TWindow::DdeAck(WPARAM, LPARAM) { return std::nullopt; }
Answer TWindow::DdeTerminate(HWND) { return std::nullopt; }

Answer TWindow::AsyncSelect(WPARAM w, LPARAM l) {
    if (bSocket) bSocket(w, l);
    return std::nullopt;
}
Answer TWindow::CommNotify(WPARAM w, LPARAM l) { return bCommNotify ? bCommNotify(w, l) : std::nullopt; }
Answer TWindow::TaskBar(WPARAM w, LPARAM l) {
    if (bTaskBar) bTaskBar(w, l);
    return std::nullopt;
}

Answer TWindow::QueryNewPalette() {
    // A minimized window answers 0; all others give no answer.
    if (hWnd && IsIconic(hWnd)) return 0;
    return std::nullopt;
}
Answer TWindow::PaletteChanged(HWND) { return std::nullopt; }

namespace {
// Each edit command below runs its callback if set and otherwise does nothing.
void RunCb(const std::function<void(TWindow&)>& f, TWindow& w) {
    if (f) f(w);
}
}  // namespace

void TWindow::Copy() { RunCb(bCopy, *this); }
void TWindow::Cut() { RunCb(bCut, *this); }
void TWindow::Delete() { RunCb(bDelete, *this); }
void TWindow::Find() { RunCb(bFind, *this); }
void TWindow::FindNext() { RunCb(bFindNext, *this); }
void TWindow::Paste() { RunCb(bPaste, *this); }
void TWindow::Properties() { RunCb(bProperties, *this); }
void TWindow::ReDo() { RunCb(bReDo, *this); }
void TWindow::Replace() { RunCb(bReplace, *this); }
void TWindow::SelectAll() { RunCb(bSelectAll, *this); }
void TWindow::UnDo() { RunCb(bUnDo, *this); }
void TWindow::Zip(int n) {
    if (bZip) bZip(n);
}
void TWindow::UnZip(int n) {
    if (bUnZip) bUnZip(n);
}

// Built once. The first item of each pair is the event name, the second its parameter names.
const std::vector<std::pair<std::string, std::vector<std::string>>>& TWindow::aEvents() {
    static const std::vector<std::pair<std::string, std::vector<std::string>>> v = {
        {"OnClick", {"nRow", "nCol", "nKeyFlags"}},
        {"OnMouseMove", {"nRow", "nCol", "nKeyFlags"}},
        {"OnKeyDown", {"nKey", "nFlags"}},
        {"OnMove", {}},
        {"OnPaint", {}},
        {"OnResize", {}},
    };
    return v;
}

const std::vector<std::string>& TWindow::aProperties() {
    static const std::vector<std::string> v = {"cTitle", "cVarName", "nClrText", "nClrPane", "bClrGrad", "nTop",
                                               "nLeft",  "nWidth",   "nHeight",  "Cargo",    "oMenu",    "oFont"};
    return v;
}

std::string TWindow::Event(int n) const {
    const auto& v = aEvents();
    // Indexing is 1-based. Event(1) is "OnClick", and 0 or any number past the list gives an empty
    // string.
    return n >= 1 && n <= static_cast<int>(v.size()) ? v[n - 1].first : std::string();
}
int TWindow::EveCount() const { return static_cast<int>(aEvents().size()); }
// The list of the object's own class.
std::string TWindow::Property(int n) const {
    // Reads the class's persisted property list at each call, with the same 1-based indexing as
    // Event.
    const auto v = PersistInfo().Written();
    return n >= 1 && n <= static_cast<int>(v.size()) ? v[n - 1] : std::string();
}
int TWindow::PropCount() const { return static_cast<int>(PersistInfo().Written().size()); }

}  // namespace bruvano::gui
