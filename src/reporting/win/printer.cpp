// The printer device: choosing the printer, the shared settings, pages to the spooler or
// to page files, and the drawing operations the report engine uses.
#include "reporting/win/printer.h"

#include <commdlg.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>

#include "gui/msgbox.h"
#include "gui/text.h"

namespace bruvano {

using gui::Narrow;
using gui::Widen;

namespace {

// Reads one entry of the profile section into a 32768-character buffer and keeps only the
// characters copied. A missing entry gives "".
std::string Profile(const wchar_t* section, const wchar_t* key) {
    std::wstring buf(32768, L'\0');
    DWORD n = GetProfileStringW(section, key, L"", buf.data(), static_cast<DWORD>(buf.size()));
    buf.resize(n);
    return Narrow(buf);
}

// Field("a, b ,c", 1) finds the first comma, takes " b " up to the next one, and trims it to "b".
// Asking for more fields than there are gives "".
std::string Field(const std::string& s, int n) {  // n-th comma-separated field, trimmed
    size_t start = 0;
    for (int i = 0; i < n; ++i) {
        size_t c = s.find(',', start);
        if (c == std::string::npos) return "";
        start = c + 1;
    }
    size_t end = s.find(',', start);
    return Trim(s.substr(start, end == std::string::npos ? std::string::npos : end - start));
}

// This is the device the PAGEBEGIN, PAGEEND and PRINTEND commands act on. Begin sets it; End,
// through ForgetCurrent, and PRINTEND clear it.
std::shared_ptr<TPrinter>& Current() {
    static std::shared_ptr<TPrinter> p;
    return p;
}
void ForgetCurrent() { Current().reset(); }

void NoPrinter() {
    gui::MSGSTOP("Nessuna Stampante installata !\rChiudere il programma ed installare una stampante.");
}

}  // namespace

// With a null key, the profile call returns every printer name in the section, each ended by a
// NUL. The names are split on NULs, carriage returns and line feeds are dropped, and empty names
// are skipped.
std::vector<std::string> AGETPRINTERS() {
    std::wstring buf(32768, L'\0');
    DWORD n = GetProfileStringW(L"Devices", nullptr, L"", buf.data(), static_cast<DWORD>(buf.size()));
    std::vector<std::string> out;
    std::wstring cur;
    for (DWORD i = 0; i < n; ++i) {
        wchar_t c = buf[i];
        if (c == L'\0') {
            if (!cur.empty()) out.push_back(Narrow(cur));
            cur.clear();
        } else if (c != L'\r' && c != L'\n') {
            cur += c;
        }
    }
    if (!cur.empty()) out.push_back(Narrow(cur));
    return out;
}

// A Devices entry holds "driver,port" for the printer name that is its key.
std::pair<std::string, std::string> PrinterDriverPort(const std::string& name) {
    std::string v = Profile(L"Devices", Widen(name).c_str());
    return {Field(v, 0), Field(v, 1)};
}

void SETPRINTDEFAULT(const std::string& name) {
    auto [driver, port] = PrinterDriverPort(name);
    // The default-printer entry takes the form "name,driver,port".
    WriteProfileStringW(L"Windows", L"Device", Widen(name + "," + driver + "," + port).c_str());
}

std::string DefaultPrinterName() { return Field(Profile(L"Windows", L"Device"), 0); }

// ---- shared settings ----

PrinterSettings& SharedPrinterSettings() {
    // One set of settings serves every device. A setting changed through one device holds for the
    // devices made after it.
    static PrinterSettings s;
    return s;
}

// The first size query, with no output buffer, gives the mode's byte count; the second call fills
// the buffer. If that call fails, the mode stays empty, but the names are still kept. If the
// printer cannot be opened, nothing is changed and false is returned.
bool PrinterSettings::Load(const std::string& name) {
    std::string printer = name.empty() ? DefaultPrinterName() : name;
    if (printer.empty()) return false;
    HANDLE h = nullptr;
    std::wstring wname = Widen(printer);
    if (!OpenPrinterW(wname.data(), &h, nullptr)) return false;
    LONG size = DocumentPropertiesW(nullptr, h, wname.data(), nullptr, nullptr, 0);
    std::vector<BYTE> dm;
    if (size > 0) {
        dm.assign(static_cast<size_t>(size), 0);
        if (DocumentPropertiesW(nullptr, h, wname.data(), reinterpret_cast<DEVMODEW*>(dm.data()), nullptr,
                                DM_OUT_BUFFER) != IDOK)
            dm.clear();
    }
    ClosePrinter(h);
    auto [driver, port] = PrinterDriverPort(printer);
    cName = printer;
    cDriver = driver;
    cPort = port;
    devMode = std::move(dm);
    lReread = false;
    return true;
}

// DEVNAMES holds offsets counted in wide characters from the start of the block. The mode is
// copied together with its driver's extra bytes, dmSize plus dmDriverExtra. The caller keeps and
// frees both handles.
void PrinterSettings::Take(HGLOBAL hDevMode, HGLOBAL hDevNames) {
    if (hDevNames) {
        auto* dn = static_cast<DEVNAMES*>(GlobalLock(hDevNames));
        if (dn) {
            const wchar_t* base = reinterpret_cast<const wchar_t*>(dn);
            cName = Narrow(base + dn->wDeviceOffset);
            cDriver = Narrow(base + dn->wDriverOffset);
            cPort = Narrow(base + dn->wOutputOffset);
            GlobalUnlock(hDevNames);
        }
    }
    if (hDevMode) {
        auto* dm = static_cast<DEVMODEW*>(GlobalLock(hDevMode));
        if (dm) {
            const BYTE* p = reinterpret_cast<const BYTE*>(dm);
            devMode.assign(p, p + dm->dmSize + dm->dmDriverExtra);
            GlobalUnlock(hDevMode);
        }
    }
    lReread = false;
}

HDC PrinterSettings::MakeDC() {
    if (cName.empty()) return nullptr;
    // The context is made for the kept name, through the spooler, with the kept mode.
    return CreateDCW(L"WINSPOOL", Widen(cName).c_str(), nullptr, Mode());
}

int PrinterSettings::Orientation() {
    DEVMODEW* dm = Mode();
    // Returns 2 for landscape and 1 otherwise, also when there is no mode or the orientation field
    // is not marked.
    return dm && (dm->dmFields & DM_ORIENTATION) && dm->dmOrientation == DMORIENT_LANDSCAPE ? 2 : 1;
}

void PrinterSettings::SetField(DWORD field, short value) {
    DEVMODEW* dm = Mode();
    if (!dm) return;
    // The field's bit is set so the driver reads the value. A field not listed below gets only its
    // bit.
    dm->dmFields |= field;
    switch (field) {
        case DM_ORIENTATION: dm->dmOrientation = value; break;
        case DM_COPIES: dm->dmCopies = value; break;
        case DM_PRINTQUALITY: dm->dmPrintQuality = value; break;
        case DM_PAPERSIZE: dm->dmPaperSize = value; break;
        case DM_PAPERWIDTH: dm->dmPaperWidth = value; break;
        case DM_PAPERLENGTH: dm->dmPaperLength = value; break;
        case DM_DEFAULTSOURCE: dm->dmDefaultSource = value; break;
        default: break;
    }
}

// ---- the object ----

TPrinter::TPrinter(const Args& a) : cDocument_(a.cDocument.empty() ? "Report" : a.cDocument), lMeta_(a.lMeta) {
    PrinterSettings& s = SharedPrinterSettings();
    bool cancelled = false;
    bool noPrinter = false;
    // The print dialog returns the context (PD_RETURNDC). A failure with an extended error counts
    // as no printer; a failure without one counts as a cancel. The dialog's handles are freed once
    // Take has copied them.
    auto dialog = [&](bool selection) {
        PRINTDLGW pd{};
        pd.lStructSize = sizeof pd;
        pd.hwndOwner = GetActiveWindow();
        pd.Flags = PD_RETURNDC | PD_HIDEPRINTTOFILE | PD_NOPAGENUMS | (selection ? 0 : PD_NOSELECTION);
        if (PrintDlgW(&pd)) {
            hDC = pd.hDC;
            s.Take(pd.hDevMode, pd.hDevNames);
            cModel = s.cName + "," + s.cDriver + "," + s.cPort;
        } else if (CommDlgExtendedError() != 0) {
            noPrinter = true;
        } else {
            cancelled = true;
        }
        if (pd.hDevMode) GlobalFree(pd.hDevMode);
        if (pd.hDevNames) GlobalFree(pd.hDevNames);
    };

    if (AGETPRINTERS().empty()) {
        // Nothing to choose from: the dialog would only fail.
        noPrinter = true;
    } else if (a.lUser) {
        dialog(a.lSelection);
    } else {
        // The model's printer, or the default one, read afresh with its own settings. The
        // user's default-printer entry is left alone: the context is made for the name.
        std::string name = a.cModel.empty() ? DefaultPrinterName() : Field(a.cModel, 0);
        // If there is no name, or no settings, or no context, the print dialog is shown instead.
        if (!name.empty() && s.Load(name)) hDC = s.MakeDC();
        if (hDC) cModel = s.cName + "," + s.cDriver + "," + s.cPort;
        else dialog(false);
    }

    if (hDC) {
        // These offsets of the printable area are subtracted by the conversions to pixels below.
        nXOffset = GetDeviceCaps(hDC, PHYSICALOFFSETX);
        nYOffset = GetDeviceCaps(hDC, PHYSICALOFFSETY);
        nOrient = s.Orientation();
    } else if (noPrinter) {
        NoPrinter();
    } else if (cancelled) {
        nOrient = 1;
    }
    lPrvModal = a.lPrvModal;
    // A direct device draws on the printer's context. A page-file device draws each page into a
    // picture file in the temporary folder.
    if (!lMeta_) hDCOut = hDC;
    else cDir = TempFolder();
}

TPrinter::~TPrinter() {
    // Whatever happened, no page file outlives its device.
    if (!lEnded_) End();
    for (auto& [id, f] : fonts_) DeleteObject(f);
    for (auto& [id, p] : pens_) DeleteObject(p);
    for (auto& [id, b] : brushes_) DeleteObject(b);
}

std::string TPrinter::TempFolder() {
    wchar_t win[MAX_PATH] = {};
    GetWindowsDirectoryW(win, MAX_PATH);
    // Trailing slashes are removed. The Windows folder itself, a path that is missing, and a path
    // that is not a folder are all rejected.
    auto usable = [&](std::wstring d) -> std::string {
        while (!d.empty() && (d.back() == L'\\' || d.back() == L'/')) d.pop_back();
        if (d.empty() || _wcsicmp(d.c_str(), win) == 0) return "";
        DWORD attr = GetFileAttributesW(d.c_str());
        if (attr == INVALID_FILE_ATTRIBUTES || !(attr & FILE_ATTRIBUTE_DIRECTORY)) return "";
        return Narrow(d);
    };
    auto env = [](const wchar_t* name) {
        wchar_t buf[MAX_PATH * 2] = {};
        DWORD n = GetEnvironmentVariableW(name, buf, MAX_PATH * 2);
        // An empty variable, or one too long for the buffer, gives an empty path.
        return n && n < MAX_PATH * 2 ? std::wstring(buf, n) : std::wstring();
    };
    // TEMP, then TMP, then the system's temporary path. When none is usable, the result is "" and
    // StartPage makes no page file.
    for (const wchar_t* name : {L"TEMP", L"TMP"}) {
        std::string d = usable(env(name));
        if (!d.empty()) return d;
    }
    wchar_t tmp[MAX_PATH + 1] = {};
    DWORD n = GetTempPathW(MAX_PATH + 1, tmp);
    return n ? usable(std::wstring(tmp, n)) : "";
}

// Names a page file after the tick count, for example dir\123456.emf. CREATE_NEW fails for a name
// that exists. last keeps a name from being reused within the same tick even after its file has
// been deleted. Each clash waits 1 ms before the next try. Any other error, or 100000 tries, gives
// "".
std::string TPrinter::NewPageFile(const std::string& dir) {
    static std::string last;
    for (int tries = 0; tries < 100000; ++tries) {
        std::string name = dir + "\\" + std::to_string(GetTickCount()) + ".emf";
        if (name != last) {
            HANDLE h = CreateFileW(Widen(name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                   FILE_ATTRIBUTE_NORMAL, nullptr);
            if (h != INVALID_HANDLE_VALUE) {
                CloseHandle(h);
                last = name;
                return name;
            }
            if (GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS) return "";
        }
        Sleep(1);
    }
    return "";
}

bool TPrinter::StartJob() {
    DOCINFOW di{};
    di.cbSize = sizeof di;
    std::wstring doc = Widen(cDocument_);
    di.lpszDocName = doc.c_str();
    // lStarted is set before the call, so JobFailed also handles a refused StartDoc.
    lStarted = true;
    if (StartDocW(hDC, &di) <= 0) {
        JobFailed("StartDoc");
        return false;
    }
    return true;
}

void TPrinter::JobFailed(const std::string& step) {
    // Only the first failure of a job is reported. The error code is read before the abort can
    // change it.
    if (lFailed_) return;
    lFailed_ = true;
    DWORD err = GetLastError();
    if (lStarted) AbortDoc(hDC);
    gui::MSGALERT("Stampa di \"" + cDocument_ + "\" non riuscita.\rLa stampante ha rifiutato il lavoro (" + step +
                  ", errore " + std::to_string(err) + ").");
}

void TPrinter::StartPage() {
    if (!hDC) return;
    // The page number counts up even when no page file can be made.
    ++nPage;
    if (lMeta_) {
        std::string file = cDir.empty() ? "" : NewPageFile(cDir);
        // With no file, hDCOut stays null, so the drawing calls skip this page and EndPage reports
        // it.
        hDCOut = nullptr;
        if (file.empty()) return;
        aMeta.push_back(file);
        // The frame is in hundredths of a millimetre: a page 210 mm wide gives 21000.
        RECT frame{0, 0, Caps(HORZSIZE) * 100, Caps(VERTSIZE) * 100};
        std::wstring desc = Widen(cDocument_);
        // The description string ends with two NULs.
        desc.push_back(L'\0');
        desc.push_back(L'\0');
        hDCOut = CreateEnhMetaFileW(hDC, Widen(file).c_str(), &frame, desc.c_str());
        return;
    }
    if (lFailed_) return;
    // A direct device starts its job at its first page.
    if (!lStarted && !StartJob()) return;
    if (::StartPage(hDC) <= 0) JobFailed("StartPage");
}

void TPrinter::EndPage() {
    if (!hDC) return;
    if (lMeta_) {
        if (aMeta.empty() || !hDCOut) {
            gui::MSGALERT("The temporal metafile could not be created", std::string("Printer object Error"));
            return;
        }
        // Closing the picture writes the file; the handle is then dropped, and the file stays on
        // disk for the preview.
        HENHMETAFILE h = CloseEnhMetaFile(hDCOut);
        hDCOut = nullptr;
        if (h) DeleteEnhMetaFile(h);
        const std::string& file = aMeta.back();
        if (!h || GetFileAttributesW(Widen(file).c_str()) == INVALID_FILE_ATTRIBUTES) {
            gui::MSGALERT("Could not create temporary file: " + file +
                              "\r\rPlease check your free space on your hard drive \rand the amount of files "
                              "handles available.",
                          std::string("Print preview error"));
            // A page whose file is missing is deleted and removed from the list, so the pages
            // counted are only the good ones.
            DeleteFileW(Widen(file).c_str());
            aMeta.pop_back();
        }
        return;
    }
    if (lFailed_ || !lStarted) return;
    if (::EndPage(hDC) <= 0) JobFailed("EndPage");
}

// Closes a page that is still open, then deletes every page file.
void TPrinter::DeletePages() {
    if (hDCOut && lMeta_) {
        HENHMETAFILE h = CloseEnhMetaFile(hDCOut);
        if (h) DeleteEnhMetaFile(h);
    }
    for (const std::string& f : aMeta) DeleteFileW(Widen(f).c_str());
    aMeta.clear();
    hDCOut = nullptr;
}

void TPrinter::End() {
    // Runs once. The destructor, Abort and PRINTEND can each reach it.
    if (lEnded_) return;
    lEnded_ = true;
    if (hDC) {
        if (lMeta_) {
            DeletePages();
        } else if (lStarted && !lFailed_) {
            if (::EndDoc(hDC) <= 0) JobFailed("EndDoc");
        }
        lStarted = false;
        // A report turned to landscape leaves the shared settings as they were.
        if (nOrient) SharedPrinterSettings().SetField(DM_ORIENTATION, *nOrient == 1 ? DMORIENT_PORTRAIT
                                                                                    : DMORIENT_LANDSCAPE);
        DeleteDC(hDC);
        hDC = nullptr;
        hDCOut = nullptr;
    }
    // The print commands forget an ended printer.
    if (CurrentPrinter().get() == this) ForgetCurrent();
}

void TPrinter::Abort() {
    if (!lMeta_ && hDC && lStarted && !lFailed_) {
        AbortDoc(hDC);
        lStarted = false;
    }
    End();
}

// Ends a direct job that is under way. The context is then rebuilt from the shared settings; if
// that fails, the old one is kept. The cached metrics are cleared because they belong to the old
// context. The next page starts a new job.
void TPrinter::Rebuild() {
    if (!lMeta_ && lStarted && !lFailed_) {
        if (::EndDoc(hDC) <= 0) JobFailed("EndDoc");
    }
    if (hDC) {
        HDC fresh = SharedPrinterSettings().MakeDC();
        if (fresh) {
            DeleteDC(hDC);
            hDC = fresh;
            metrics_.clear();
        }
    }
    lStarted = false;
    lModified = true;
    if (!lMeta_) hDCOut = hDC;
}

void TPrinter::SetLandscape() {
    SharedPrinterSettings().SetField(DM_ORIENTATION, DMORIENT_LANDSCAPE);
    Rebuild();
}

void TPrinter::SetPortrait() {
    SharedPrinterSettings().SetField(DM_ORIENTATION, DMORIENT_PORTRAIT);
    Rebuild();
}

void TPrinter::SetCopies(int n) {
    SharedPrinterSettings().SetField(DM_COPIES, static_cast<short>(n));
    Rebuild();
}

void TPrinter::SetPage(int paperSize) {
    SharedPrinterSettings().SetField(DM_PAPERSIZE, static_cast<short>(paperSize));
    Rebuild();
}

void TPrinter::SetSize(int width, int length) {
    PrinterSettings& s = SharedPrinterSettings();
    s.SetField(DM_PAPERSIZE, DMPAPER_USER);
    s.SetField(DM_PAPERWIDTH, static_cast<short>(width));
    s.SetField(DM_PAPERLENGTH, static_cast<short>(length));
    Rebuild();
}

void TPrinter::SetBin(int source) {
    SharedPrinterSettings().SetField(DM_DEFAULTSOURCE, static_cast<short>(source));
    Rebuild();
}

void TPrinter::DraftMode(bool on) {
    SharedPrinterSettings().SetField(DM_PRINTQUALITY, static_cast<short>(on ? DMRES_DRAFT : DMRES_HIGH));
    Rebuild();
}

// Pixels over dots per inch, times 25.4: row 600 at 300 dpi gives 50.8 mm.
std::pair<double, double> TPrinter::Pix2Mmtr(double row, double col) {
    int lx = Caps(LOGPIXELSX), ly = Caps(LOGPIXELSY);
    if (!lx || !ly) return {0, 0};
    return {row * 25.4 / ly, col * 25.4 / lx};
}

std::pair<double, double> TPrinter::Pix2Inch(double row, double col) {
    int lx = Caps(LOGPIXELSX), ly = Caps(LOGPIXELSY);
    if (!lx || !ly) return {0, 0};
    return {row / ly, col / lx};
}

void TPrinter::Setup() {
    PrinterSettings& s = SharedPrinterSettings();
    PRINTDLGW pd{};
    pd.lStructSize = sizeof pd;
    pd.hwndOwner = GetActiveWindow();
    pd.Flags = PD_PRINTSETUP;
    // The dialog opens on the current mode, copied into a movable global block.
    if (DEVMODEW* dm = s.Mode()) {
        size_t n = dm->dmSize + dm->dmDriverExtra;
        pd.hDevMode = GlobalAlloc(GMEM_MOVEABLE, n);
        if (void* p = GlobalLock(pd.hDevMode)) {
            std::memcpy(p, dm, n);
            GlobalUnlock(pd.hDevMode);
        }
    }
    if (PrintDlgW(&pd)) {
        s.Take(pd.hDevMode, pd.hDevNames);
        cModel = s.cName + "," + s.cDriver + "," + s.cPort;
        Rebuild();
    }
    if (pd.hDevMode) GlobalFree(pd.hDevMode);
    if (pd.hDevNames) GlobalFree(pd.hDevNames);
}

// ---- drawing ----

HFONT TPrinter::Font(FontId id) const {
    auto it = fonts_.find(id);
    return it == fonts_.end() ? nullptr : it->second;
}

void TPrinter::Say(int row, int col, std::string_view text, FontId font, int width, std::optional<Color> color,
                   int bkMode, int align, bool lOem) {
    // Drawing needs both the printer context and a page to draw on. In page-file mode, hDCOut is
    // null when the page file could not be made.
    if (!hDC || !hDCOut) return;
    HFONT f = Font(font);
    HGDIOBJ old = f ? SelectObject(hDCOut, f) : nullptr;
    SetBkMode(hDCOut, bkMode == kOpaque ? OPAQUE : TRANSPARENT);
    if (color) SetTextColor(hDCOut, *color);
    std::wstring w;
    if (lOem) {
        // OEM text is read as code page 437.
        int n = MultiByteToWideChar(437, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
        w.resize(static_cast<size_t>(n));
        MultiByteToWideChar(437, 0, text.data(), static_cast<int>(text.size()), w.data(), n);
    } else {
        w = Widen(text);
    }
    // Without a width, the text is drawn from a point. For right or centre alignment it is
    // measured on the printer context: at col 500, text 120 wide starts at 380 when right-aligned
    // and at 440 when centred. The start is never below 0.
    if (width <= 0) {
        if (align == kSayRight || align == kSayCentre) {
            SIZE sz{};
            HGDIOBJ o2 = f ? SelectObject(hDC, f) : nullptr;
            GetTextExtentPoint32W(hDC, w.c_str(), static_cast<int>(w.size()), &sz);
            if (o2) SelectObject(hDC, o2);
            col = std::max(0, align == kSayRight ? col - static_cast<int>(sz.cx) : col - static_cast<int>(sz.cx) / 2);
        }
        SetTextAlign(hDCOut, TA_LEFT | TA_TOP);
        TextOutW(hDCOut, col, row, w.c_str(), static_cast<int>(w.size()));
    } else {
        // With a width, the text is clipped to a box as wide as that and 1.5 font heights tall.
        RECT r{col, row, col + width, row + static_cast<int>(1.5 * FontHeight(font, f))};
        int x = col;
        UINT ta = TA_LEFT;
        if (align == kSayRight) { x = col + width; ta = TA_RIGHT; }
        else if (align == kSayCentre) { x = col + width / 2; ta = TA_CENTER; }
        SetTextAlign(hDCOut, ta | TA_TOP);
        // Straight to a printer the driver places the text itself, as it always did.
        const INT* dx = lMeta_ && f ? Advances(font, w) : nullptr;
        ExtTextOutW(hDCOut, x, row, ETO_CLIPPED, &r, w.c_str(), static_cast<UINT>(w.size()), dx);
    }
    if (old) SelectObject(hDCOut, old);
}

int TPrinter::FontHeight(FontId id, HFONT f) {
    // Metrics are cached per font id. An unknown id uses slot 0, measured with the font currently
    // selected. A negative height marks an entry not measured yet.
    FontMetrics& m = metrics_[f ? id : 0];
    if (m.height < 0) {
        TEXTMETRICW tm{};
        HGDIOBJ o = f ? SelectObject(hDC, f) : nullptr;
        GetTextMetricsW(hDC, &tm);
        if (o) SelectObject(hDC, o);
        m.height = tm.tmHeight;
    }
    return m.height;
}

// Measured as the picture itself would measure the text (the font is selected into it):
// each character's advance, the difference of the extents up to it.
const INT* TPrinter::Advances(FontId id, const std::wstring& text) {
    if (text.empty()) return nullptr;
    auto& kept = metrics_[id].advances;
    auto it = kept.find(text);
    if (it == kept.end()) {
        // A bound for reports that keep drawing new texts.
        if (kept.size() >= 16384) kept.clear();  // a bound for reports of ever new texts
        std::vector<INT> dx(text.size());
        SIZE size{};
        if (!GetTextExtentExPointW(hDCOut, text.c_str(), static_cast<int>(text.size()), 0, nullptr, dx.data(), &size))
            return nullptr;
        // The loop runs backwards so that each entry subtracts a previous entry not yet changed:
        // extents 10, 22, 30 give advances 10, 12, 8.
        for (size_t i = dx.size() - 1; i > 0; --i) dx[i] -= dx[i - 1];
        it = kept.emplace(text, std::move(dx)).first;
    }
    return it->second.data();
}

void TPrinter::SayBitmap(int row, int col, const std::string& bitmap, int width, int height) {
    if (!hDC || !hDCOut) return;
    std::wstring name = Widen(bitmap);
    HANDLE h = nullptr;
    // A bitmap file on disk is used first; otherwise a resource of that name is taken from the
    // program's own module.
    if (GetFileAttributesW(name.c_str()) != INVALID_FILE_ATTRIBUTES)
        h = LoadImageW(nullptr, name.c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE | LR_CREATEDIBSECTION);
    else
        h = LoadImageW(GetModuleHandleW(nullptr), name.c_str(), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION);
    if (!h) return;
    HBITMAP bmp = static_cast<HBITMAP>(h);
    BITMAP bm{};
    GetObjectW(bmp, sizeof bm, &bm);
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = bm.bmWidth;
    bi.bmiHeader.biHeight = bm.bmHeight;
    bi.bmiHeader.biPlanes = 1;
    // The bitmap is read as 32-bit pixels through the screen's context, then stretched into the
    // page. A width or height of 0 keeps the bitmap's own size.
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    std::vector<uint32_t> bits(static_cast<size_t>(bm.bmWidth) * static_cast<size_t>(std::max(0L, static_cast<long>(bm.bmHeight))));
    HDC screen = GetDC(nullptr);
    GetDIBits(screen, bmp, 0, static_cast<UINT>(bm.bmHeight), bits.data(), &bi, DIB_RGB_COLORS);
    ReleaseDC(nullptr, screen);
    StretchDIBits(hDCOut, col, row, width > 0 ? width : bm.bmWidth, height > 0 ? height : bm.bmHeight, 0, 0,
                  bm.bmWidth, bm.bmHeight, bits.data(), &bi, DIB_RGB_COLORS, SRCCOPY);
    DeleteObject(bmp);
}

void TPrinter::Line(int top, int left, int bottom, int right, PenId pen) {
    if (!hDC || !hDCOut) return;
    auto it = pens_.find(pen);
    // An unknown pen id draws with the pen currently selected.
    HGDIOBJ old = it != pens_.end() ? SelectObject(hDCOut, it->second) : nullptr;
    MoveToEx(hDCOut, left, top, nullptr);
    LineTo(hDCOut, right, bottom);
    if (old) SelectObject(hDCOut, old);
}

void TPrinter::Box(int top, int left, int bottom, int right, PenId pen) {
    if (!hDC || !hDCOut) return;
    auto it = pens_.find(pen);
    HGDIOBJ old = it != pens_.end() ? SelectObject(hDCOut, it->second) : nullptr;
    // The null brush makes the box an outline with nothing filled.
    HGDIOBJ oldBrush = SelectObject(hDCOut, GetStockObject(NULL_BRUSH));
    Rectangle(hDCOut, left, top, right, bottom);
    SelectObject(hDCOut, oldBrush);
    if (old) SelectObject(hDCOut, old);
}

void TPrinter::FillRect(int top, int left, int bottom, int right, BrushId brush) {
    if (!hDC || !hDCOut) return;
    auto it = brushes_.find(brush);
    // An unknown brush id draws nothing.
    if (it == brushes_.end()) return;
    RECT r{left, top, right, bottom};
    ::FillRect(hDCOut, &r, it->second);
}

// Centimetres to pixels, less the printable area's offset and never below 0. With VERTRES 6600 and
// VERTSIZE 279, row 2 gives 20 × 6600 / 279, about 473, less nYOffset.
std::pair<double, double> TPrinter::Cmtr2Pix(double row, double col) {
    int vs = Caps(VERTSIZE), hs = Caps(HORZSIZE);
    if (!vs || !hs) return {0, 0};
    return {std::max(0.0, row * 10 * Caps(VERTRES) / vs - nYOffset),
            std::max(0.0, col * 10 * Caps(HORZRES) / hs - nXOffset)};
}

std::pair<double, double> TPrinter::Mmtr2Pix(double row, double col) {
    int vs = Caps(VERTSIZE), hs = Caps(HORZSIZE);
    if (!vs || !hs) return {0, 0};
    return {std::max(0.0, row * Caps(VERTRES) / vs - nYOffset), std::max(0.0, col * Caps(HORZRES) / hs - nXOffset)};
}

std::pair<double, double> TPrinter::Inch2Pix(double row, double col) {
    int vs = Caps(VERTSIZE), hs = Caps(HORZSIZE);
    if (!vs || !hs) return {0, 0};
    // The physical size in millimetres over 25.4 is the size in inches.
    return {std::max(0.0, row * Caps(VERTRES) / (vs / 25.4) - nYOffset),
            std::max(0.0, col * Caps(HORZRES) / (hs / 25.4) - nXOffset)};
}

int TPrinter::GetTextWidth(std::string_view text, FontId font) {
    if (!hDC) return 0;
    HFONT f = Font(font);
    HGDIOBJ old = f ? SelectObject(hDC, f) : nullptr;
    std::wstring w = Widen(text);
    SIZE sz{};
    GetTextExtentPoint32W(hDC, w.c_str(), static_cast<int>(w.size()), &sz);
    if (old) SelectObject(hDC, old);
    return sz.cx;
}

// The text is not used: the height comes from the font's own height, or else from the metrics of
// the font currently selected.
int TPrinter::GetTextHeight(std::string_view, FontId font) {
    if (!hDC) return 0;
    HFONT f = Font(font);
    LOGFONTW lf{};
    if (f && GetObjectW(f, sizeof lf, &lf)) return std::abs(lf.lfHeight);
    TEXTMETRICW tm{};
    GetTextMetricsW(hDC, &tm);
    return tm.tmHeight;
}

std::pair<double, double> TPrinter::GetPhySize() {
    int lx = Caps(LOGPIXELSX), ly = Caps(LOGPIXELSY);
    if (!lx || !ly) return {0, 0};
    // The first value is the width and the second the height, both in millimetres.
    return {Caps(PHYSICALWIDTH) / static_cast<double>(lx) * 25.4,
            Caps(PHYSICALHEIGHT) / static_cast<double>(ly) * 25.4};
}

FontId TPrinter::CreateFont(const DeviceFont& d) {
    LOGFONTW lf{};
    lf.lfHeight = -std::abs(d.nHeight);
    // A driver that cannot scale a font's width apart from its height (Wine's PostScript
    // driver says so) draws every font at its face's own width, while the context measures
    // and places text at the width asked: right-aligned and centred text would land off its
    // place and run past its clip. Such a printer gets its fonts at their own width, so that
    // what is measured is what is drawn, on paper and in the page pictures alike.
    lf.lfWidth = StretchesFonts() ? std::abs(d.nWidth) : 0;
    lf.lfEscapement = d.nEscapement;
    lf.lfOrientation = d.nOrientation;
    lf.lfWeight = d.nWeight ? d.nWeight : (d.lBold ? FW_BOLD : FW_NORMAL);
    lf.lfItalic = d.lItalic;
    lf.lfUnderline = d.lUnderline;
    lf.lfStrikeOut = d.lStrikeOut;
    lf.lfCharSet = static_cast<BYTE>(d.nCharSet);
    lf.lfOutPrecision = static_cast<BYTE>(d.nOutPrecision);
    lf.lfClipPrecision = static_cast<BYTE>(d.nClipPrecision);
    lf.lfQuality = static_cast<BYTE>(d.nQuality);
    std::wstring face = Widen(d.cFaceName);
    // lf starts zeroed, so a face name cut to LF_FACESIZE - 1 characters still ends with a NUL.
    wcsncpy(lf.lfFaceName, face.c_str(), LF_FACESIZE - 1);
    HFONT h = CreateFontIndirectW(&lf);
    if (!h) return 0;
    // Fonts, pens and brushes take their ids from one counter, so no two share an id. 0 means the
    // object could not be made.
    int id = nextId_++;
    fonts_[id] = h;
    return id;
}

void TPrinter::ReleaseFont(FontId id) {
    auto it = fonts_.find(id);
    if (it == fonts_.end()) return;
    DeleteObject(it->second);
    fonts_.erase(it);
    // The font's cached height and advances are dropped with it.
    metrics_.erase(id);
}

PenId TPrinter::CreatePen(int style, int width, Color color) {
    HPEN h = ::CreatePen(style, width, color);
    if (!h) return 0;
    int id = nextId_++;
    pens_[id] = h;
    return id;
}

void TPrinter::ReleasePen(PenId id) {
    auto it = pens_.find(id);
    if (it == pens_.end()) return;
    DeleteObject(it->second);
    pens_.erase(it);
}

BrushId TPrinter::CreateBrush(Color color) {
    HBRUSH h = CreateSolidBrush(color);
    if (!h) return 0;
    int id = nextId_++;
    brushes_[id] = h;
    return id;
}

void TPrinter::ReleaseBrush(BrushId id) {
    auto it = brushes_.find(id);
    if (it == brushes_.end()) return;
    DeleteObject(it->second);
    brushes_.erase(it);
}

bool TPrinter::PrintPages(const std::vector<std::string>& files) {
    if (!hDC) return false;
    // A job of its own, whatever the mode: a page-file device prints its pages from here.
    lFailed_ = false;
    // A direct device's job under way is set aside during this job and marked started again
    // afterwards. Each page file is played across the whole printable area, in order.
    bool wasStarted = lStarted;
    lStarted = false;
    bool ok = StartJob();
    for (size_t i = 0; ok && i < files.size(); ++i) {
        if (::StartPage(hDC) <= 0) {
            JobFailed("StartPage");
            ok = false;
            break;
        }
        // A page file that has gone plays nothing: the page stays blank.
        if (HENHMETAFILE h = GetEnhMetaFileW(Widen(files[i]).c_str())) {
            RECT r{0, 0, Caps(HORZRES), Caps(VERTRES)};
            PlayEnhMetaFile(hDC, h, &r);
            DeleteEnhMetaFile(h);
        }
        if (::EndPage(hDC) <= 0) {
            JobFailed("EndPage");
            ok = false;
        }
    }
    if (ok && ::EndDoc(hDC) <= 0) {
        JobFailed("EndDoc");
        ok = false;
    }
    lStarted = wasStarted && !lMeta_;
    if (lMeta_) lFailed_ = false;  // the pages stay printable: another try may succeed
    return ok;
}

// ---- print commands ----

namespace {
// Opens the preview for a page-file device. It is set by SetDevicePreview.
std::function<void(std::shared_ptr<TPrinter>)>& PreviewFn() {
    static std::function<void(std::shared_ptr<TPrinter>)> fn;
    return fn;
}

std::shared_ptr<TPrinter> Begin(const std::string& doc, bool user, bool meta, std::optional<std::string> model,
                                bool modal, bool selection) {
    TPrinter::Args a{doc, user, meta, model.value_or(""), modal, selection};
    auto p = std::make_shared<TPrinter>(a);
    // The new device becomes the one the page commands act on, in place of the one before.
    Current() = p;
    return p;
}

}  // namespace

std::shared_ptr<TPrinter> CurrentPrinter() { return Current(); }

std::shared_ptr<TPrinter> PRINTBEGIN(const std::string& doc, bool user, bool meta, std::optional<std::string> printer,
                                     bool modal, bool selection) {
    if (!printer) return Begin(doc, user, meta, std::nullopt, modal, selection);
    std::vector<std::string> names = AGETPRINTERS();
    // An exact name match ignoring case comes first, then the first name that contains the text.
    // With no match, there is a beep and the print dialog is shown. A match becomes the model
    // "name,driver,port".
    std::string want = Lower(*printer);
    const std::string* chosen = nullptr;
    for (const auto& n : names)
        if (Lower(n) == want) { chosen = &n; break; }
    if (!chosen)
        for (const auto& n : names)
            if (!want.empty() && Lower(n).find(want) != std::string::npos) { chosen = &n; break; }
    if (!chosen) {
        MessageBeep(MB_OK);
        return Begin(doc, true, meta, std::nullopt, modal, selection);
    }
    std::string entry = Profile(L"Devices", Widen(*chosen).c_str());
    return Begin(doc, false, meta, *chosen + "," + entry, modal, selection);
}

std::shared_ptr<TPrinter> PRINTBEGIN(const std::string& doc, bool user, bool meta, int printer, bool modal,
                                     bool selection) {
    std::vector<std::string> names = AGETPRINTERS();
    // The number counts from 1. 0, or a number past the last printer, beeps and shows the print
    // dialog.
    if (printer <= 0 || printer > static_cast<int>(names.size())) {
        MessageBeep(MB_OK);
        return Begin(doc, true, meta, std::nullopt, modal, selection);
    }
    return PRINTBEGIN(doc, user, meta, std::optional<std::string>(names[static_cast<size_t>(printer - 1)]), modal,
                      selection);
}

void PAGEBEGIN() {
    if (auto p = Current()) p->StartPage();
}

void PAGEEND() {
    if (auto p = Current()) p->EndPage();
}

void PRINTEND() {
    // The current device is cleared before the preview opens or the device ends.
    auto p = std::move(Current());
    Current().reset();
    if (!p) return;
    if (p->lMeta()) PreviewDevice(p);
    else p->End();
}

void SetDevicePreview(std::function<void(std::shared_ptr<TPrinter>)> fn) { PreviewFn() = std::move(fn); }

void PreviewDevice(const std::shared_ptr<TPrinter>& p) {
    // The preview opens only with a context, at least one page and a preview function. Otherwise
    // End deletes whatever page files there are.
    if (p->HasDC() && !p->aMeta.empty() && PreviewFn()) PreviewFn()(p);
    else p->End();
}

}  // namespace bruvano
