// The engine's hooks on the Windows side.
#include "reporting/win/printing.h"

#include <windows.h>

#include <shellapi.h>

#include <memory>

#include "gui/msgbox.h"
#include "gui/text.h"
#include "gui/win/bitmap.h"
#include "gui/win/dialog.h"
#include "gui/win/gdi.h"
#include "gui/win/kit.h"
#include "reporting/filexls.h"
#include "reporting/report.h"
#include "reporting/win/preview.h"
#include "reporting/win/printer.h"

namespace bruvano {

using namespace gui;

namespace {

// The page number label of the running report's progress dialog.
std::weak_ptr<TSay>& PageLabel() {
    static std::weak_ptr<TSay> s;
    return s;
}

// The report's progress dialog: shown modal, it plays the report once it is on screen and
// closes itself; its button stops a print (or goes to the preview at once).
void Progress(TReport& r, const std::function<void()>& play) {
    auto font = TFont::New("Arial", 0, 18);
    auto dlg = TDialog::New({.nTop = 0, .nLeft = 0, .nBottom = 9, .nRight = 41, .cTitle = r.cName,
                             .nStyle = 0x90C00082});
    TBitmap::NewArgs pic;
    pic.nRow = 1;
    pic.nCol = 1.2;
    pic.cResName = "UI_REPORT";
    pic.lNoBorder = true;
    pic.oWnd = dlg;
    TBitmap::New(pic);
    TSay::New(1.3, 8, r.lScreen ? "Anteprima pagina" : "Stampa pagina", dlg, 80, 10, font);
    auto page = TSay::New(1.3, 20, "", dlg, 20, 10, font);
    TReport* rp = &r;
    page->bGet = [rp] { return rp->nPage > 0 ? std::to_string(rp->nPage) : std::string(); };
    auto btn = TButton::New(2.5, 9, r.lScreen ? "ANTEPRIMA" : "ANNULLA", dlg, [rp, d = std::weak_ptr<TDialog>(dlg)](TButton&) {
        rp->lBreak = true;
        if (auto x = d.lock()) x->End();
    }, 52, 14);
    if (r.lNoCancel) btn->lActive = false;
    PageLabel() = page;
    bool played = false;
    dlg->bStart = [&, d = std::weak_ptr<TDialog>(dlg)](TWindow&) -> Answer {
        played = true;
        play();
        if (auto x = d.lock()) x->End(1);
        return std::nullopt;
    };
    dlg->Activate({.lCentered = true});
    PageLabel().reset();
    if (!played) play();  // the dialog could not start: the report still runs
}

void PageStarted(TReport&) {
    if (auto s = PageLabel().lock()) s->Refresh();
}

// Before a row, pending window messages are let through once 10 ms have passed since they
// last were: a look at the queue is a round trip to the server under Wine (some 80 us), and
// made before every row it took a third of F4 on a big season. The progress dialog still
// repaints and its button answers sooner than anyone can tell.
void LetMessagesThrough() {
    static ULONGLONG last = 0;
    const ULONGLONG now = GetTickCount64();
    if (now - last < 10) return;
    last = now;
    SysRefresh();
}

// The busy box: a small window with the text while the work runs.
void Busy(const std::string& text, const std::function<void()>& work) {
    auto dlg = TDialog::New({.nTop = 0, .nLeft = 0, .nBottom = 4, .nRight = 40, .cTitle = MsgTitle(),
                             .nStyle = WS_POPUP | WS_CAPTION | DS_MODALFRAME});
    TSay::New(1, 2, text, dlg, 250, 12);
    dlg->Activate({.lCentered = true, .lModal = false});
    SysRefresh();
    work();
    // Gone before returning: a message box shown next is owned by the active window, and a
    // close still queued would take the box down with the busy box.
    if (dlg->hWnd) dlg->SendMsg(WM_CLOSE, 1, 0);
}

// The finished spreadsheet file, opened by the program the user has for it.
long ShellOpenFile(const std::string& verb, const std::string& file, void* owner, int show) {
    HWND h = owner ? static_cast<HWND>(owner) : GetActiveWindow();
    auto rc = ShellExecuteW(h, Widen(verb).c_str(), Widen(file).c_str(), nullptr, nullptr, show);
    return static_cast<long>(reinterpret_cast<INT_PTR>(rc));
}

}  // namespace

void InstallPrinting() {
    ReportUi& ui = ReportHooks();
    ui.yesNo = [](const std::string& text, const std::string& title) { return MSGYESNO(text, title); };
    ui.info = [](const std::string& text, const std::string& title) {
        MSGINFO(text, title.empty() ? std::nullopt : std::optional<std::string>(title));
    };
    ui.alert = [](const std::string& text, const std::string& title) {
        MSGALERT(text, title.empty() ? std::nullopt : std::optional<std::string>(title));
    };
    ui.refresh = LetMessagesThrough;
    ui.progress = Progress;
    ui.previewWhilePlaying = true;
    ui.pageStarted = PageStarted;
    ui.busy = Busy;
    ui.printer = [](const std::string& doc, bool pageFile) -> std::shared_ptr<ReportDevice> {
        TPrinter::Args a;
        a.cDocument = doc.empty() ? "Report" : doc;
        a.lMeta = pageFile;
        // The program's reports wait for their preview to close.
        a.lPrvModal = true;
        return std::make_shared<TPrinter>(a);
    };
    ui.preview = [](std::shared_ptr<ReportDevice> d, TReport& r) {
        auto p = std::dynamic_pointer_cast<TPrinter>(d);
        if (!p) {
            if (d) d->End();
            return;
        }
        if (p->aMeta.empty()) {
            p->End();
            return;
        }
        RPREVIEW(p, &r);
    };
    SetXlsShellOpen(ShellOpenFile);
    SetDevicePreview([](std::shared_ptr<TPrinter> p) { RPREVIEW(std::move(p), nullptr); });
}

}  // namespace bruvano
