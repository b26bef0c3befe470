// The designer outputs of a window: the source of a program that recreates it (cGenPrg) and
// the control table (GenDbf). What the window holds is gathered here; gui/persist_design.h
// writes the text and makes the table.
#include "gui/persist_design.h"
#include "gui/win/bar.h"
#include "gui/win/gdi.h"
#include "gui/win/kit.h"
#include "gui/win/menu.h"
#include "gui/win/msgbar.h"

namespace bruvano::gui {
namespace {

std::vector<MenuSource> MenuItems(const TMenu& m) {
    std::vector<MenuSource> out;
    for (const auto& it : m.aMenuItems) {
        MenuSource s{it->cPrompt, it->cMsg, it->lChecked, it->lActive, {}};
        if (it->oSubMenu) s.aItems = MenuItems(*it->oSubMenu);
        out.push_back(std::move(s));
    }
    return out;
}

// A control's own source text: the kit's plain controls are made again at their pixel place;
// the others, whose data and callbacks belong to the screen that made them, are named in a
// comment with their place.
std::string ControlSource(TWindow& c) {
    c.CoorsUpdate();
    std::string cls = c.ClassName();
    std::string top = std::to_string(c.nTop), left = std::to_string(c.nLeft);
    std::string w = std::to_string(c.nWidth()), h = std::to_string(c.nHeight());
    std::string text = CppLiteral(c.GetText());
    if (cls == "TSAY") return "TSay::New(" + top + ", " + left + ", " + text + ", oWnd, " + w + ", " + h + ", nullptr, true);";
    if (cls == "TBUTTON")
        return "TButton::New(" + top + ", " + left + ", " + text + ", oWnd, nullptr, " + w + ", " + h + ", false, true);";
    if (cls == "TGROUP")
        return "TGroup::New(" + top + ", " + left + ", " + std::to_string(c.nBottom) + ", " + std::to_string(c.nRight) +
               ", " + text + ", oWnd, {}, {}, true);";
    return "// " + cls + " " + std::to_string(c.nId) + " " + text + " at " + top + ", " + left + " (" + w + " x " + h + ")";
}

}  // namespace

std::string TWindow::cGenPrg(const std::string& cFile) {
    CoorsUpdate();
    FormSource f;
    f.cTitle = cTitle();
    f.nTop = nTop;
    f.nLeft = nLeft;
    f.nBottom = nBottom;
    f.nRight = nRight;
    if (auto m = std::dynamic_pointer_cast<TMenu>(oMenu)) f.aMenu = MenuItems(*m);
    if (oBrush) f.nBrushColor = oBrush->nRGBColor;
    auto bar = std::dynamic_pointer_cast<TBar>(oBar);
    if (bar) {
        BarSource b{bar->nBtnWidth, bar->nBtnHeight, {}};
        for (const auto& btn : bar->Buttons()) b.aButtons.push_back({btn->cCaption, btn->cToolTip, btn->cMsg});
        f.oBar = b;
    }
    auto msg = std::dynamic_pointer_cast<TMsgBar>(oMsgBar);
    if (msg) f.cMsgBar = msg->cMsgDef;
    for (const auto& c : aControls)
        if (c && c != bar && c != msg) f.aControls.push_back(ControlSource(*c));
    std::string prg = FormProgram(f);
    if (!cFile.empty()) WriteWholeFile(cFile, prg);
    return prg;
}

bool TWindow::GenDbf(const std::string& cFile) {
    CoorsUpdate();
    return GenControlTable(cTitle(), cFile);
}

}  // namespace bruvano::gui
