// The preview's actions on its pages: printing a range, mailing page files through the
// mail client (Simple MAPI, loaded when used), the spreadsheet export (the report's own
// replay into a file, or page pictures through automation) and the word-processor export.
#include <windows.h>

#include <mapi.h>
#include <ole2.h>
#include <oleauto.h>

#include <algorithm>
#include <climits>

#include "gui/msgbox.h"
#include "gui/text.h"
#include "gui/win/bitmap.h"
#include "gui/win/dialog.h"
#include "gui/win/gdi.h"
#include "gui/win/get.h"
#include "gui/win/kit.h"
#include "reporting/report.h"
#include "reporting/win/preview.h"

namespace bruvano {

using namespace gui;

// Returns only pages already made, taken from the front of the device's page list. Option 2 gives
// the page at nPage, or nothing when nPage is outside 1 to nPages(). Option 3 keeps first at 1 or
// more and last at nPages() or less: first 3 and last 10 with 6 pages made give pages 3 to 6, and
// first 7 gives none.
std::vector<std::string> TPreview::Pages(int option, int first, int last) const {
    const auto& all = oDevice->aMeta;
    std::vector<std::string> out;
    const int n = nPages();
    if (option == 2) {
        // The page the first view shows (the left one of two).
        if (nPage >= 1 && nPage <= n) out.push_back(all[static_cast<size_t>(nPage - 1)]);
    } else if (option == 3) {
        for (int i = std::max(first, 1); i <= std::min(last, n); ++i) out.push_back(all[static_cast<size_t>(i - 1)]);
    } else {
        // Every option other than 2 and 3, including 1, takes all the pages made so far.
        out.assign(all.begin(), all.begin() + n);
    }
    return out;
}

// Builds the range dialog: three choices, the two page fields, a button that prints or mails and
// ends the dialog, and Annulla. The lambdas capture option, first and last by reference, so the
// action button reads the values the fields are bound to. Returns the dialog's nResult, or 2 when
// none was set.
int TPreview::RangeDialog(bool email) {
    int option = 1, first = 1, last = nPages();
    auto font = TFont::New("Arial", 0, 16);
    auto dlg = TDialog::New({.nTop = 12,
                             .nLeft = 5,
                             .nBottom = 22,
                             .nRight = 46,
                             .cTitle = email ? "Invia E-mail" : "Stampa",
                             .nStyle = 0x80C80080,
                             .oFont = font});
    TGroup::New(0.4, 0.8, 5, 15, email ? "Pagine da inviare" : "Pagine da stampare", dlg);
    std::shared_ptr<TGet> g1, g2;
    auto radio = TRadMenu::New(1, 1, {"Tutte", "Pagina corrente", "Pagine:"}, BindVar(option), dlg,
                               [&](TRadMenu& r) {
                                   // The radio is created before g1 and g2 exist, so a call made
                                   // then finds them still null, and the check skips them. Only
                                   // option 3 enables the two page fields.
                                   bool on = r.nOption() == 3;
                                   for (auto& g : {g1, g2})
                                       if (g) on ? g->Enable() : g->Disable();
                               });
    TSay::New(3.5, 3.4, "da", dlg, 10, 10);
    g1 = TGet::New({.nRow = 4,
                    .nCol = 4,
                    .bSetGet = BindVar(first),
                    .oWnd = dlg,
                    .nWidth = 26,
                    .nHeight = 12,
                    .cPict = "@K 99999",
                    .bValid = [&](TWindow&) {
                        // The first page must be 1 or more and no later than the last page; a
                        // wrong value beeps and keeps the focus in the field.
                        bool ok = first >= 1 && first <= last;
                        if (!ok) MessageBeep(MB_OK);
                        return ok;
                    }});
    TSay::New(3.5, 10.5, "a", dlg, 10, 10);
    g2 = TGet::New({.nRow = 4,
                    .nCol = 9,
                    .bSetGet = BindVar(last),
                    .oWnd = dlg,
                    .nWidth = 26,
                    .nHeight = 12,
                    .cPict = "@K 99999",
                    .bValid = [&](TWindow&) {
                        // Pages not made yet may be asked for: the print waits for them.
                        bool ok = last >= first && (last <= nPages() || Making());
                        if (!ok) MessageBeep(MB_OK);
                        return ok;
                    }});
    TButton::New(0.5, 19, email ? "E-MAIL" : "STAMPA", dlg, [&](TButton&) {
        if (email) EmailPrv(dlg, option, first, last);
        else PrintPrv(dlg, option, first, last);
    }, 40, 12);
    TButton::New(1.6, 19, "Annulla", dlg, [&](TButton&) { dlg->End(); }, 40, 12);
    TBitmap::NewArgs pic;
    pic.nRow = 3.4;
    pic.nCol = 15.5;
    pic.cResName = email ? "UI_EMAIL" : "UI_REPORT";
    pic.lNoBorder = true;
    pic.oWnd = dlg;
    TBitmap::New(pic);
    // Option starts at 1 (all pages), so both page fields start disabled until the radio picks
    // option 3.
    dlg->Activate({.bInit = [&](TWindow&) -> Answer {
        g1->Disable();
        g2->Disable();
        return std::nullopt;
    }});
    (void)radio;
    return dlg->nResult.value_or(2);
}

// The pages an option needs, made first.
void TPreview::PrintPage() {
    // With a single page made, one more is asked for, to learn whether the report has more than
    // one. If it is still one, it is printed without the dialog. With no pages at all, nothing
    // happens.
    if (nPages() == 1) MakePages(2);
    if (nPages() == 1) PrintPrv(nullptr, 1, 1, 1);
    else if (nPages() > 1) RangeDialog(false);
}

bool TPreview::PrintPrv(const std::shared_ptr<TWindow>& dlg, int option, int first, int last) {
    // How far pages are made: option 1 runs the report to its end (INT_MAX), option 3 up to its
    // last page (last 8 gives MakePages(8)), and option 2 makes none, since the page on show
    // already exists.
    MakePages(option == 1 ? INT_MAX : option == 3 ? last : 0);
    HCURSOR old = SetCursor(LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_WAIT)));
    // Every spooler step is checked inside; a refused job is reported there, never taken
    // for printed.
    bool ok = oDevice->PrintPages(Pages(option, first, last));
    // Puts back the cursor that was there before, or the arrow when there was none.
    SetCursor(old ? old : LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW)));
    // The direct path from PrintPage passes no dialog.
    if (dlg) dlg->End();
    return ok;
}

// Follows the same steps as PrintPage: a second page is made to learn the count, a single page is
// mailed without the dialog, and no pages means nothing is done.
void TPreview::EmailPage() {
    if (nPages() == 1) MakePages(2);
    if (nPages() == 1) EmailPrv(nullptr, 1, 1, 1);
    else if (nPages() > 1) RangeDialog(true);
}

namespace {

// Simple MAPI, from whatever mail client the system has; the library is loaded only now.
bool MapiMail(const std::string& subject, const std::vector<std::string>& files) {
    const char* noClient =
        "Nessun programma di posta elettronica risponde.\rInstallare e configurare un programma di posta "
        "per inviare le pagine.";
    // The library is freed on every return path below.
    HMODULE lib = LoadLibraryW(L"MAPI32.DLL");
    auto send = lib ? reinterpret_cast<LPMAPISENDMAIL>(reinterpret_cast<void*>(GetProcAddress(lib, "MAPISendMail")))
                    : nullptr;
    if (!send) {
        if (lib) FreeLibrary(lib);
        MSGALERT(noClient);
        return false;
    }
    // The mail client may move the current folder: the tables live there.
    wchar_t cwd[MAX_PATH] = {};
    GetCurrentDirectoryW(MAX_PATH, cwd);
    // The attachment and message fields take writable char pointers, so the names, subject and
    // body are copied into strings that live until the send returns.
    std::vector<std::string> names(files.begin(), files.end());
    std::vector<MapiFileDesc> att(files.size());
    for (size_t i = 0; i < files.size(); ++i) {
        att[i] = MapiFileDesc{};
        // (ULONG)-1 gives the attachment no place in the note text.
        att[i].nPosition = static_cast<ULONG>(-1);
        att[i].lpszPathName = names[i].data();
    }
    // The subject is also used as the body of the message.
    std::string subj = subject, body = subject;
    SYSTEMTIME st;
    GetLocalTime(&st);
    char date[32];
    // The date field is written as year/month/day hour:minute, with zero padding.
    wsprintfA(date, "%04d/%02d/%02d %02d:%02d", st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute);
    MapiMessage msg{};
    msg.lpszSubject = subj.data();
    msg.lpszNoteText = body.data();
    msg.lpszDateReceived = date;
    msg.flFlags = MAPI_RECEIPT_REQUESTED;
    msg.nFileCount = static_cast<ULONG>(att.size());
    msg.lpFiles = att.empty() ? nullptr : att.data();
    // MAPI_DIALOG opens the client's compose window, and MAPI_LOGON_UI lets the client ask for a
    // logon. The active window is the parent.
    ULONG rc = send(0, reinterpret_cast<ULONG_PTR>(GetActiveWindow()), &msg, MAPI_DIALOG | MAPI_LOGON_UI, 0);
    SetCurrentDirectoryW(cwd);
    FreeLibrary(lib);
    // A user who cancels the compose window gets no alert: that counts as done.
    if (rc == SUCCESS_SUCCESS || rc == MAPI_USER_ABORT) return true;
    MSGALERT(std::string(noClient) + "\r(MAPI errore " + std::to_string(rc) + ")");
    return false;
}

// ---- automation, for the exports of page pictures ----

// The automation strings and variants come from oleaut32, loaded only for an export.
struct OleAut {
    // Loaded on the first call to Ole() and never freed. If loading fails, both pointers stay
    // null, and Clear, Str and the exports check them before use.
    HMODULE lib = LoadLibraryW(L"OLEAUT32.DLL");
    BSTR(WINAPI* sysAlloc)(const OLECHAR*) = nullptr;
    HRESULT(WINAPI* variantClear)(VARIANTARG*) = nullptr;
    OleAut() {
        if (!lib) return;
        sysAlloc = reinterpret_cast<decltype(sysAlloc)>(reinterpret_cast<void*>(GetProcAddress(lib, "SysAllocString")));
        variantClear =
            reinterpret_cast<decltype(variantClear)>(reinterpret_cast<void*>(GetProcAddress(lib, "VariantClear")));
    }
};
OleAut& Ole() {
    static OleAut o;
    return o;
}
void Clear(VARIANT* v) {
    if (Ole().variantClear) Ole().variantClear(v);
}
VARIANT Empty() {
    VARIANT v{};
    v.vt = VT_EMPTY;
    return v;
}

// Owns one IDispatch reference and releases it when destroyed. It can be moved but not copied, so
// each reference is released once.
struct Disp {
    IDispatch* p = nullptr;
    Disp() = default;
    explicit Disp(IDispatch* d) : p(d) {}
    Disp(const Disp&) = delete;
    Disp(Disp&& o) noexcept : p(o.p) { o.p = nullptr; }
    ~Disp() {
        if (p) p->Release();
    }
    explicit operator bool() const { return p != nullptr; }
};

// Calls a property or method by name. The result is VT_EMPTY when the object is null or the name
// is unknown. For a put, the value is passed as the named DISPID_PROPERTYPUT argument and no
// result is asked for. The argument variants are cleared afterwards, so their strings are freed
// here: for AddPicture's seven arguments, rgvarg[0] holds the height.
VARIANT Call(IDispatch* d, WORD kind, const wchar_t* name, std::vector<VARIANT> args) {
    VARIANT out = Empty();
    if (!d) return out;
    DISPID id;
    LPOLESTR n = const_cast<LPOLESTR>(name);
    if (FAILED(d->GetIDsOfNames(IID_NULL, &n, 1, LOCALE_USER_DEFAULT, &id))) return out;
    std::reverse(args.begin(), args.end());  // IDispatch takes them last first
    DISPPARAMS dp{args.empty() ? nullptr : args.data(), nullptr, static_cast<UINT>(args.size()), 0};
    DISPID put = DISPID_PROPERTYPUT;
    if (kind == DISPATCH_PROPERTYPUT) {
        dp.rgdispidNamedArgs = &put;
        dp.cNamedArgs = 1;
    }
    d->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, kind, &dp, kind == DISPATCH_PROPERTYPUT ? nullptr : &out, nullptr,
              nullptr);
    for (auto& a : args) Clear(&a);
    return out;
}

// Takes over the dispatch reference held in the variant. Any other variant is cleared and gives an
// empty Disp, so each later Call in a chain gets null and returns VT_EMPTY.
Disp Obj(VARIANT v) {
    if (v.vt == VT_DISPATCH) return Disp(v.pdispVal);
    Clear(&v);
    return Disp();
}

VARIANT Str(const std::string& s) {
    VARIANT v = Empty();
    v.vt = VT_BSTR;
    // Without SysAllocString, the string is a null BSTR.
    v.bstrVal = Ole().sysAlloc ? Ole().sysAlloc(Widen(s).c_str()) : nullptr;
    return v;
}
VARIANT Int(long n) {
    VARIANT v = Empty();
    v.vt = VT_I4;
    v.lVal = n;
    return v;
}
VARIANT Real(double d) {
    VARIANT v = Empty();
    v.vt = VT_R8;
    v.dblVal = d;
    return v;
}
VARIANT Bool(bool b) {
    VARIANT v = Empty();
    v.vt = VT_BOOL;
    v.boolVal = b ? VARIANT_TRUE : VARIANT_FALSE;
    return v;
}

// Starts the application as a local server. The result is empty when the program id is not
// registered or the instance cannot be made.
Disp CreateApp(const std::string& progId) {
    CLSID clsid;
    if (FAILED(CLSIDFromProgID(Widen(progId).c_str(), &clsid))) return Disp();
    IDispatch* d = nullptr;
    if (FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_LOCAL_SERVER, IID_IDispatch, reinterpret_cast<void**>(&d))))
        return Disp();
    return Disp(d);
}

// CoUninitialize is called only when CoInitialize succeeded; S_FALSE counts as success and is
// balanced too.
struct ComScope {
    bool ok;
    ComScope() : ok(SUCCEEDED(CoInitialize(nullptr))) {}
    ~ComScope() {
        if (ok) CoUninitialize();
    }
};

}  // namespace

bool TPreview::EmailPrv(const std::shared_ptr<TWindow>& dlg, int option, int first, int last) {
    MakePages(option == 1 ? INT_MAX : option == 3 ? last : 0);
    HCURSOR old = SetCursor(LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_WAIT)));
    // A mail function set in the hooks takes the place of Simple MAPI. The subject is the device's
    // document name.
    auto send = PreviewHooks().mail ? PreviewHooks().mail : MapiMail;
    // The page files stay on disk until the preview closes: the mail client reads them.
    bool ok = send(oDevice->cDocument(), Pages(option, first, last));
    SetCursor(old ? old : LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW)));
    if (dlg) dlg->End();
    return ok;
}

void TPreview::ExpEXCEL() {
    // Every page, and the report's own walk over: the file export walks the rows again.
    MakePages(INT_MAX);
    if (lREPXLS) {
        // The writer opens the finished file itself, then the report says where it is.
        if (auto* x = dynamic_cast<TXReport*>(oReport)) x->SaveXLS();
        return;
    }
    if (oDevice->aMeta.empty()) {
        MSGALERT("Nessun dato da esportare");
        return;
    }
    ComScope com;
    // Without oleaut32 strings, the application is not started, and the user sees the same alert
    // as when it is missing.
    Disp app = Ole().sysAlloc ? CreateApp("Excel.Application") : Disp();
    if (!app) {
        MSGALERT("Excel non installato!");
        return;
    }
    double w = 0, h = 0;
    // The picture size comes from the first page's bounds scaled by 0.2: a right bound of 3000
    // gives a width of 600. Every page uses that size. Both stay 0 when the first file cannot be
    // opened.
    if (HENHMETAFILE m = GetEnhMetaFileW(Widen(oDevice->aMeta[0]).c_str())) {
        ENHMETAHEADER hd{};
        GetEnhMetaFileHeader(m, sizeof hd, &hd);
        w = hd.rclBounds.right * 0.2;
        h = hd.rclBounds.bottom * 0.2;
        DeleteEnhMetaFile(m);
    }
    // Each page gets a workbook of its own, with the page file placed as a picture at 0,0 on its
    // first sheet. The picture is not linked to the file; it is saved with the workbook.
    for (const std::string& f : oDevice->aMeta) {
        Disp books = Obj(Call(app.p, DISPATCH_PROPERTYGET, L"Workbooks", {}));
        Disp book = Obj(Call(books.p, DISPATCH_METHOD, L"Add", {}));
        Disp sheet = Obj(Call(book.p, DISPATCH_PROPERTYGET, L"Worksheets", {Int(1)}));
        Disp shapes = Obj(Call(sheet.p, DISPATCH_PROPERTYGET, L"Shapes", {}));
        VARIANT r = Call(shapes.p, DISPATCH_METHOD, L"AddPicture",
                         {Str(f), Bool(false), Bool(true), Real(0), Real(0), Real(w), Real(h)});
        Clear(&r);
    }
    // Visible is set on the Application property's object, or on the started instance when that
    // property gives nothing.
    Disp self = Obj(Call(app.p, DISPATCH_PROPERTYGET, L"Application", {}));
    Call(self ? self.p : app.p, DISPATCH_PROPERTYPUT, L"Visible", {Bool(true)});
}

void TPreview::ExpWORD() {
    MakePages(INT_MAX);
    if (oDevice->aMeta.empty()) {
        MSGALERT("Nessun dato da esportare");
        return;
    }
    ComScope com;
    Disp app = Ole().sysAlloc ? CreateApp("Word.Application") : Disp();
    if (!app) {
        MSGALERT("Word non installato!");
        return;
    }
    Disp docs = Obj(Call(app.p, DISPATCH_PROPERTYGET, L"Documents", {}));
    Disp doc = Obj(Call(docs.p, DISPATCH_METHOD, L"Add", {}));
    if (!doc) {
        MSGALERT("Errore durante la creazione del documento Word");
        return;
    }
    Disp setup = Obj(Call(doc.p, DISPATCH_PROPERTYGET, L"PageSetup", {}));
    // A device orientation of 2 sets 1 in the document, and any other value sets 0.
    Call(setup.p, DISPATCH_PROPERTYPUT, L"Orientation", {Int(oDevice->GetOrientation() == 2 ? 1 : 0)});
    // Each page picture is inserted at the current selection, so all the pages follow one another
    // in the single document.
    for (const std::string& f : oDevice->aMeta) {
        Disp sel = Obj(Call(app.p, DISPATCH_PROPERTYGET, L"Selection", {}));
        Disp shapes = Obj(Call(sel.p, DISPATCH_PROPERTYGET, L"InlineShapes", {}));
        VARIANT r = Call(shapes.p, DISPATCH_METHOD, L"AddPicture", {Str(f), Bool(false), Bool(true)});
        Clear(&r);
    }
    Call(app.p, DISPATCH_PROPERTYPUT, L"Visible", {Bool(true)});
}

}  // namespace bruvano
