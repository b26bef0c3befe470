#pragma once
// The milling dialog MOL_BRV: the producer (by code, name or a location where his full bins
// stand), his movements that wait to be milled, the rows the user marks and the milling
// date. F9 and F12 are program-wide hot keys only while the dialog is open; they act on
// what the user sees, so the focused field's typed text is taken before they act.
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bins/milling.h"
#include "bins/producerbuf.h"
#include "bins/win/pickers.h"
#include "gui/win/bitmap.h"
#include "gui/win/browse.h"
#include "gui/win/gdi.h"
#include "gui/win/get.h"
#include "gui/win/kit.h"

namespace bruvano {

// The buffers, rows and controls of one open milling dialog.
class MillingDialog : public std::enable_shared_from_this<MillingDialog> {
public:
    // Builds the dialog and shows it modal; returns when it has closed.
    void Run();

    // The location field's check: the producer of the first waiting movement there goes
    // into the producer field. True.
    bool MOL_LOCA();
    // Reloads the rows for the producer; with none, the alert and the dialog closes.
    void MOL_SELE(double code);
    // Writes the marked rows; false (dialog stays) without a producer, when the table stayed
    // busy, or when some rows were held by another workstation (they stay marked).
    bool MOL_REG();
    // "F9 - MOLITURA" and "F12 - SELEZIONA TUTTI".
    void Mill();
    void SelectAll();
    // Enter or a click on a row.
    void ToggleCurrent();
    // The 1-based row the list stands on.
    long CurrentRow() const;

    // Buffers.
    ProducerBuffers prod;
    Date aDATAMOL = Date::Today();
    std::string aLOCAZIO = std::string(30, ' ');
    double nREST = 0;
    std::string nINFO;
    std::vector<MillRow> rows{EmptyMillRow()};

    // The producer field's picker (FOR_SEL): a known code at once, else the picker window.
    std::function<bool(ProducerBuffers&, gui::TGet&, const ProducerLabels&)> picker = FOR_SEL;

    // Controls.
    std::shared_ptr<gui::TDialog> oDlg;
    std::shared_ptr<gui::TFolder> oFld;
    std::array<std::shared_ptr<gui::TSay>, 5> oPrd;
    std::shared_ptr<gui::TSay> oRest, oInfo;
    std::shared_ptr<gui::TGet> oDate, oLoca, oProd;
    std::shared_ptr<gui::TWBrowse> oBrw;
    std::shared_ptr<gui::TButton> oMill, oQuit, oAll;
    std::shared_ptr<gui::TBitmap> oBmp;

private:
    void Build();
    void HotKey(int nKey, gui::TWindow* from);
    bool ProducerCheck();
    void ShowRows(bool toTop);
    std::shared_ptr<gui::TFont> Font(const std::string& face, int height, bool bold = false);
    std::shared_ptr<gui::ArraySource> src_;
    std::vector<std::shared_ptr<gui::TFont>> fonts_;
};

// The task: refused (false) for an operator who may only view; true otherwise.
bool MOL_BRV();
// The milling dialog open now, none when closed.
std::shared_ptr<MillingDialog> OpenMilling();

}  // namespace bruvano
