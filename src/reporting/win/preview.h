#pragma once
// TPreview: the page preview of a page-file printer device. One page view (or two side by
// side), navigation, zoom with a factor 1 to 9, and the actions on the pages: printing a
// range on the device's printer, mailing page files, exporting to the spreadsheet or the
// word processor. The preview owns its device: closing the window ends it, which deletes
// the page files.
//
// A report's preview opens once the first page is made and makes the others itself, a step
// at a time while no input waits, on the one thread that reads the tables (the report's own
// row loop, stepped). What needs pages not made yet (the next or last page, a print, a mail,
// an export) makes them first; closing the window stops the report and deletes its files.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gui/win/bar.h"
#include "gui/win/combobox.h"
#include "gui/win/menu.h"
#include "gui/win/window.h"
#include "reporting/win/printer.h"

namespace bruvano {

class TReport;

// The page view: one page file drawn scaled into the control, on white with a shadow; zoomed,
// enlarged nZFactor times and moved by its scroll origin.
class TMetaView : public gui::TControl {
public:
    ~TMetaView() override;
    std::string ClassName() const override { return "TMETAVIEW"; }
    std::string NativeClass() const override { return "TMETAVIEW"; }
    gui::Answer Paint() override;
    gui::Answer EraseBkGnd(HDC) override { return 1; }
    gui::Answer GetDlgCode(WPARAM, LPARAM) override { return LRESULT(DLGC_WANTALLKEYS); }

    void SetFile(const std::string& file);
    void ZoomIn() { lZoom = true; Refresh(); }
    void ZoomOut();
    void SetZoomFactor(int n) { nZFactor = n; }
    void SetOrg(double x, double y) { nXorg = x; nYorg = y; }

    std::string cFile;
    HENHMETAFILE hMeta = nullptr;
    int nPageW = 1, nPageH = 1;
    bool lZoom = false;
    int nZFactor = 1;
    double nXorg = 0, nYorg = 0;  // scroll origin, 0 to 10 each way
};

// What the preview asks of the world outside the program; tests put their own in place.
struct PreviewServices {
    // Whether the preview may make pages while nobody asks for them (tests hold it to look
    // at a preview whose pages are still being made); empty: always.
    std::function<bool()> makeWhenIdle;
    // Hands the files to the mail client's compose dialog (Simple MAPI); false when no
    // mail client answered (the user has been told).
    std::function<bool(const std::string& subject, const std::vector<std::string>& files)> mail;
    // Whether an automation class is registered ("Excel.Application", "Word.Application").
    std::function<bool(const std::string& progId)> registered;
};
PreviewServices& PreviewHooks();

class TPreview : public std::enable_shared_from_this<TPreview> {
public:
    static std::shared_ptr<TPreview> New(std::shared_ptr<TPrinter> device, TReport* report);
    ~TPreview();
    void Activate();

    void PaintMeta();
    void NextPage();
    void PrevPage();
    void TopPage();
    void BottomPage();
    void TwoPages(bool fromMenu = false);
    void Zoom(bool fromMenu = false);
    void VScroll(int dir, bool page, int pos);
    void HScroll(int dir, bool page, int pos);
    void SetOrg1();
    void SetOrg2();
    void CheckKey(int key);
    void CheckMouseWheel(int keys, int delta);
    void SetFactor(std::optional<int> factor);
    void PrintPage();
    bool PrintPrv(const std::shared_ptr<gui::TWindow>& dlg, int option, int first, int last);
    void EmailPage();
    bool EmailPrv(const std::shared_ptr<gui::TWindow>& dlg, int option, int first, int last);
    void ExpEXCEL();
    void ExpWORD();
    void Close();  // what the close box does

    // The page files of an option (1 all, 2 the current page, 3 first to last).
    std::vector<std::string> Pages(int option, int first, int last) const;
    std::string PageLabel() const;
    // The pages made so far: all of them once the report has ended.
    int nPages() const { return oDevice->nPagesDone(); }
    // The report is still making pages.
    bool Making() const;
    // Makes pages until there are n or the report has ended (a wait, with the wait cursor).
    void MakePages(int n);
    // Makes pages for about ms milliseconds, then lets the row source go: the idle step.
    void MakeSome(int ms);
    // Ends the report where it stands; the pages made so far stay.
    void StopMaking();

    std::shared_ptr<gui::TWindow> oWnd;
    std::shared_ptr<gui::TBar> oBar;
    std::shared_ptr<gui::TFont> oFont;
    std::shared_ptr<TPrinter> oDevice;
    TReport* oReport = nullptr;
    HCURSOR oHand = nullptr, oCursor = nullptr;
    std::shared_ptr<TMetaView> oMeta1, oMeta2;
    std::shared_ptr<gui::TComboBox> oFactor;
    std::shared_ptr<gui::TBarBtn> oTwoPages, oZoom;
    std::shared_ptr<gui::TMenuItem> oMenuZoom, oMenuTwoPages, oMenuUnZoom, oMenuOnePage;
    std::vector<std::shared_ptr<gui::TMenuItem>> aFactor;
    int nPage = 1;
    int nZFactor = 1;
    bool lTwoPages = false, lZoom = false, lExit = false;
    bool lEMAIL = true, lEXCEL = false, lWORD = false, lREPXLS = false;
    std::string cPageNum = "PAGINA  ";
    int nVPos = 1, nHPos = 1;  // scroll bar positions while zoomed

    // The spreadsheet export is offered when the spreadsheet application is there, and
    // always for a report that writes its own file.
    bool ExcelOffered() const { return lEXCEL || lREPXLS; }

private:
    void BuildWindow();
    void BuildButtonBar();
    std::shared_ptr<gui::TMenu> BuildMenu();
    void ShowPages();
    bool Landscape();
    void SetScrollRanges();
    int RangeDialog(bool email);
    void PlaySteps(const std::function<bool()>& more);
    void PagesGrew(int before, bool wasMaking);
    unsigned long long nLabelAt_ = 0;  // tick of the page count's last repaint
};

// The previews whose windows are open, the first opened first.
std::vector<std::shared_ptr<TPreview>> OpenPreviews();

// Opens the preview on a device (and the report that made its pages, or none).
void RPREVIEW(std::shared_ptr<TPrinter> device, TReport* report);

}  // namespace bruvano
