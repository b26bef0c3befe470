#pragma once
// TPrinter: the device of every print. A device context of a Windows printer, used either
// straight (every page to the printer, all pages one print job) or to record one enhanced
// metafile per page in the user's temporary folder (the preview's pages), with the
// printer's context as reference so that a page looks as it will print.
//
// The printer settings (printer name, driver, port and device mode) are one set for the
// whole run, shared by every printer object, filled from the default printer when first
// needed and again after a printer object names another printer.
//
// Invariants: hDC is 0 exactly when no printer could be opened. A printer object never
// writes the user's default-printer setting. Page files exist only in the temp folder and
// only while their device lives: End (or the destructor) deletes them.
#include <windows.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "reporting/device.h"

namespace bruvano {

// The printer names of the profile's "Devices" section, in profile order.
std::vector<std::string> AGETPRINTERS();
// The "Devices" entry of a printer: driver and port ("" when missing).
std::pair<std::string, std::string> PrinterDriverPort(const std::string& name);
// Writes the profile's "Windows" / "Device" entry for the named printer. Only for a printer
// the user chose himself; nothing in this module calls it on its own.
void SETPRINTDEFAULT(const std::string& name);
// The default printer's name from the profile ("" when none).
std::string DefaultPrinterName();

// The shared printer settings.
struct PrinterSettings {
    std::string cName, cDriver, cPort;
    std::vector<BYTE> devMode;  // a DEVMODEW with its driver part; empty: not read yet
    bool lReread = true;

    // Reads the named printer's own defaults (the default printer when name is empty).
    bool Load(const std::string& name = "");
    // Takes the choice of a print or set-up dialog.
    void Take(HGLOBAL hDevMode, HGLOBAL hDevNames);
    DEVMODEW* Mode() { return devMode.empty() ? nullptr : reinterpret_cast<DEVMODEW*>(devMode.data()); }
    HDC MakeDC();
    int Orientation();
    void SetField(DWORD field, short value);  // DM_ORIENTATION, DM_COPIES, DM_PAPERSIZE, ...
};
PrinterSettings& SharedPrinterSettings();

class TPrinter : public ReportDevice, public std::enable_shared_from_this<TPrinter> {
public:
    struct Args {
        std::string cDocument = "Report";
        bool lUser = false;       // the print dialog chooses the printer
        bool lMeta = false;       // page-file mode
        std::string cModel{};       // "name,driver,port"; empty: the default printer
        bool lPrvModal = false;
        bool lSelection = false;
    };
    explicit TPrinter(const Args& a);
    ~TPrinter() override;
    TPrinter(const TPrinter&) = delete;
    TPrinter& operator=(const TPrinter&) = delete;

    // ---- ReportDevice ----
    bool HasDC() const override { return hDC != nullptr; }
    std::string cDocument() const override { return cDocument_; }
    bool lMeta() const override { return lMeta_; }
    void SetPrvModal(bool l) override { lPrvModal = l; }
    void StartPage() override;
    void EndPage() override;
    void End() override;
    void Abort() override;
    void Say(int row, int col, std::string_view text, FontId font, int width, std::optional<Color> color,
             int bkMode, int align, bool lOem = false) override;
    void SayBitmap(int row, int col, const std::string& bitmap, int width, int height) override;
    void Line(int top, int left, int bottom, int right, PenId pen) override;
    void Box(int top, int left, int bottom, int right, PenId pen) override;
    void FillRect(int top, int left, int bottom, int right, BrushId brush) override;
    std::pair<double, double> Inch2Pix(double row, double col) override;
    std::pair<double, double> Cmtr2Pix(double row, double col) override;
    int GetTextWidth(std::string_view text, FontId font) override;
    int GetTextHeight(std::string_view text, FontId font) override;
    int GetOrientation() override { return SharedPrinterSettings().Orientation(); }
    void SetLandscape() override;
    int nHorzRes() override { return Caps(HORZRES); }
    int nVertRes() override { return Caps(VERTRES); }
    int nLogPixelX() override { return Caps(LOGPIXELSX); }
    int nLogPixelY() override { return Caps(LOGPIXELSY); }
    std::pair<double, double> GetPhySize() override;
    FontId CreateFont(const DeviceFont& font) override;
    void ReleaseFont(FontId font) override;
    PenId CreatePen(int style, int width, Color color) override;
    void ReleasePen(PenId pen) override;
    BrushId CreateBrush(Color color) override;
    void ReleaseBrush(BrushId brush) override;

    // ---- the rest of the printer ----
    int nHorzSize() { return Caps(HORZSIZE); }
    int nVertSize() { return Caps(VERTSIZE); }
    std::pair<double, double> Mmtr2Pix(double row, double col);
    void SetPortrait();
    void SetCopies(int n);
    void SetPage(int paperSize);            // a Windows paper size code
    void SetSize(int width, int length);    // tenths of a millimetre, a paper of the user's
    void SetBin(int source);                // a Windows paper source code
    void DraftMode(bool on);
    std::string GetDriver() { return SharedPrinterSettings().cDriver; }
    std::string GetPort() { return SharedPrinterSettings().cPort; }
    std::pair<double, double> Pix2Mmtr(double row, double col);
    std::pair<double, double> Pix2Inch(double row, double col);
    void Setup();    // the system's printer set-up dialog on the shared settings
    void Rebuild();  // remakes hDC from the shared settings
    std::string GetModel() { return SharedPrinterSettings().cName; }
    // Prints page files as one job on this printer, each played over the printable area of
    // its page. False when the spooler refused a step; the user has been told then.
    bool PrintPages(const std::vector<std::string>& files);
    // Page files complete (page-file mode): the page being recorded is not one yet.
    int nPagesDone() const { return static_cast<int>(aMeta.size()) - (hDCOut ? 1 : 0); }
    bool lFailed() const { return lFailed_; }

    HDC hDC = nullptr;
    HDC hDCOut = nullptr;
    std::vector<std::string> aMeta;
    std::string cDir;
    std::string cModel;
    int nPage = 0;
    int nXOffset = 0, nYOffset = 0;
    int nPad = 0;
    std::optional<int> nOrient;
    bool lStarted = false;
    bool lModified = false;
    bool lPrvModal = false;

    // The folder of the page files: TEMP, else TMP, else the system's temp path; "" when
    // none of them names an existing folder other than the Windows folder.
    static std::string TempFolder();
    // A page-file name in the folder that is new: not the one handed out before, not an
    // existing file (the name is reserved by creating the file).
    static std::string NewPageFile(const std::string& dir);

private:
    int Caps(int what) const { return hDC ? GetDeviceCaps(hDC, what) : 0; }
    // The driver draws a font narrowed or widened as its context measures it.
    bool StretchesFonts() const { return (Caps(TEXTCAPS) & TC_SF_X_YINDEP) != 0; }
    bool StartJob();
    void JobFailed(const std::string& step);
    void DeletePages();
    HFONT Font(FontId id) const;
    // What a report asks of its fonts row after row, kept per font while the font lives:
    // its height on the printer, and for a page picture the advances of each text drawn.
    // A picture records every text with its advances, which it would otherwise measure
    // anew each time (the slowest step of a big preview under Wine).
    struct FontMetrics {
        int height = -1;
        std::unordered_map<std::wstring, std::vector<INT>> advances;
    };
    int FontHeight(FontId id, HFONT f);
    const INT* Advances(FontId id, const std::wstring& text);
    std::map<int, FontMetrics> metrics_;

    std::string cDocument_;
    bool lMeta_ = false;
    bool lFailed_ = false;
    bool lEnded_ = false;
    std::map<int, HFONT> fonts_;
    std::map<int, HPEN> pens_;
    std::map<int, HBRUSH> brushes_;
    int nextId_ = 1;
};

// The print commands' current printer.
std::shared_ptr<TPrinter> PRINTBEGIN(const std::string& doc = "Report", bool user = false, bool meta = false,
                                     std::optional<std::string> printer = std::nullopt, bool modal = false,
                                     bool selection = false);
std::shared_ptr<TPrinter> PRINTBEGIN(const std::string& doc, bool user, bool meta, int printer, bool modal = false,
                                     bool selection = false);
void PAGEBEGIN();
void PAGEEND();
void PRINTEND();
std::shared_ptr<TPrinter> CurrentPrinter();

// The preview of a page-file device made outside the report engine (PRINTEND, Preview).
// Installed by the preview module; without it the device just ends.
void SetDevicePreview(std::function<void(std::shared_ptr<TPrinter>)> fn);
void PreviewDevice(const std::shared_ptr<TPrinter>& p);

}  // namespace bruvano
