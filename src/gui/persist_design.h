#pragma once
// The two designer outputs of a window: the control table (GenDbf) and the source text of a
// program that recreates the window (cGenPrg). The window classes gather what they hold; the
// table and the text are made here.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "table/table.h"

namespace bruvano::gui {

// ---- the control table ----
// CONTROL C 15, CAPTION C 40, ID N 4, TOP N 4, LEFT N 4, WIDTH N 4, HEIGHT N 4, STYLE N 15,
// CLRFORE N 8, CLRBACK N 8, FNTNAME C 15, FNTWIDTH N 4, FNTHEIGHT N 4, FNTBOLD L 1, FNTITALIC L 1.
const std::vector<FieldDef>& ControlTableFields();
// The first 8 characters of the title without trailing blanks, plus ".dbf".
std::string DefaultControlTable(const std::string& cTitle);
// Creates the empty table (cFile empty: the default name). On an existing file the Yes/No
// question is asked first and only Yes makes it. True when the table was made.
bool GenControlTable(const std::string& cTitle, const std::string& cFile);

// ---- the program source ----
struct MenuSource {
    std::string cPrompt;  // empty with no items: a separator
    std::optional<std::string> cMsg;
    bool lChecked = false, lActive = true;
    std::vector<MenuSource> aItems;  // a pull-down
};

struct BarButtonSource {
    std::string cCaption;
    std::optional<std::string> cToolTip, cMsg;
    std::string cBmp1{}, cBmp2{};
    bool lGroup = false;
    std::string cLayout = "TOP";
};

struct BarSource {
    int nBtnWidth = 28, nBtnHeight = 28;
    std::vector<BarButtonSource> aButtons;
    std::string cPosition = "TOP";
    bool l3D = false, l2007 = true;
};
// The statements that make a bar named cVar on the window cParent, with its buttons.
std::vector<std::string> BarStatements(const BarSource& b, const std::string& cVar, const std::string& cParent);

struct FormSource {
    std::string cTitle;
    // Pixels: the text gives rows of 16 and columns of 8.
    int nTop = 0, nLeft = 0, nBottom = 0, nRight = 0;
    std::optional<std::vector<MenuSource>> aMenu;  // the items of the menu bar
    std::optional<uint32_t> nBrushColor;           // RGB of a solid background brush
    std::optional<BarSource> oBar;
    std::optional<std::string> cMsgBar;
    std::vector<std::string> aControls;  // the controls' own source text, a statement a line
};

std::string FormProgram(const FormSource& f);
// A text as a C++ string literal; bytes beyond ASCII as octal escapes, so the literal holds
// the same Windows-1252 bytes whatever the source file's encoding.
std::string CppLiteral(std::string_view s);

}  // namespace bruvano::gui
