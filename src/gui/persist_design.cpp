/*
 * Produces the two designer outputs of a window: an empty control table and the C++ source of a
 * program that rebuilds the window. The table side uses a fixed field list and takes a default
 * file name from the window title, and it creates the table only after any overwrite question is
 * answered Yes. FormProgram walks a FormSource and writes includes, a main function, the menu
 * through the recursive MenuLines, the window, the bar through BarStatements, the message bar and
 * each control's ready-made statement, in that order. Every text placed in the output goes through
 * CppLiteral.
 */
#include "gui/persist_design.h"

#include <cstdio>

#include "gui/msgbox.h"
#include "gui/persist_codec.h"
#include "table/os.h"
#include "table/strings.h"

namespace bruvano::gui {

// ---------------------------------------------------------------- control table

const std::vector<FieldDef>& ControlTableFields() {
    // Built once, on the first call, and returned by reference, so every caller shares the same
    // list.
    static const std::vector<FieldDef> f = {
        {"CONTROL", 'C', 15},  {"CAPTION", 'C', 40},  {"ID", 'N', 4},       {"TOP", 'N', 4},
        {"LEFT", 'N', 4},      {"WIDTH", 'N', 4},     {"HEIGHT", 'N', 4},   {"STYLE", 'N', 15},
        {"CLRFORE", 'N', 8},   {"CLRBACK", 'N', 8},   {"FNTNAME", 'C', 15}, {"FNTWIDTH", 'N', 4},
        {"FNTHEIGHT", 'N', 4}, {"FNTBOLD", 'L', 1},   {"FNTITALIC", 'L', 1},
    };
    return f;
}

// For example, "Invoice list" gives "Invoice " as its first 8 characters, which trims to
// "Invoice.dbf". A shorter title is taken whole, and an empty title gives ".dbf".
std::string DefaultControlTable(const std::string& cTitle) { return RTrim(cTitle.substr(0, 8)) + ".dbf"; }

bool GenControlTable(const std::string& cTitle, const std::string& cFile) {
    std::string file = cFile.empty() ? DefaultControlTable(cTitle) : cFile;
    // The question comes only when the file already exists. A No answer returns false and leaves
    // the file untouched.
    if (Os().exists(file.c_str()) &&
        !MSGYESNO(file + "\r\nThis file already exists\r\nDo you want to overwrite it ?"))
        return false;
    try {
        // A creation failure is shown in a stop box and turned into false, so no TableError leaves
        // this function.
        Tables::Create(file, ControlTableFields());
    } catch (const TableError& e) {
        MSGSTOP(e.what());
        return false;
    }
    return true;
}

// ---------------------------------------------------------------- program source

std::string CppLiteral(std::string_view s) {
    std::string out = "\"";
    // Bytes are read as unsigned char so that bytes of 0x80 and above compare as 128 to 255 and
    // fall into the octal branch.
    for (unsigned char c : s) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c < 0x20 || c >= 0x7F) {
            char buf[8];
            // The escape always has exactly three octal digits, so a digit that follows in the
            // text cannot be read as part of it. For example, byte 0xE9 becomes \351 and DEL
            // (0x7F) becomes \177.
            std::snprintf(buf, sizeof buf, "\\%03o", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

namespace {

// Writes one MENUADDITEM per item and names only the fields that differ from the defaults. A
// disabled "Exit" gives MENUADDITEM({.cPrompt = "Exit", .lActive = false}) and a bare separator
// gives MENUADDITEM({}). Sub-items follow between MENUBEGIN and MENUEND, indented 4 more.
void MenuLines(std::string& out, const std::vector<MenuSource>& items, int indent) {
    std::string pad(static_cast<size_t>(indent), ' ');
    for (const auto& m : items) {
        std::string args;
        // Puts ", " only between entries, never before the first.
        auto add = [&](const std::string& a) { args += (args.empty() ? "" : ", ") + a; };
        if (!m.cPrompt.empty()) add(".cPrompt = " + CppLiteral(m.cPrompt));
        if (m.cMsg) add(".cMsg = " + CppLiteral(*m.cMsg));
        if (m.lChecked) add(".lChecked = true");
        if (!m.lActive) add(".lActive = false");
        out += pad + "MENUADDITEM({" + args + "});\n";
        if (!m.aItems.empty()) {
            out += pad + "MENUBEGIN();\n";
            MenuLines(out, m.aItems, indent + 4);
            out += pad + "MENUEND();\n";
        }
    }
}

// Red is taken from the low byte: 0x00FF8000 gives RGB(0, 128, 255).
std::string Rgb(uint32_t c) {
    return "RGB(" + std::to_string(c & 0xFF) + ", " + std::to_string((c >> 8) & 0xFF) + ", " +
           std::to_string((c >> 16) & 0xFF) + ")";
}

}  // namespace

// The button sizes are always written, while l3D, cPosition and l2007 appear only when they differ
// from the BarSource defaults. After that, each button gets one NewBtn statement in order, and its
// caption is always written, even when empty.
std::vector<std::string> BarStatements(const BarSource& b, const std::string& cVar, const std::string& cParent) {
    std::string args = ".oWnd = " + cParent + ", .nBtnWidth = " + std::to_string(b.nBtnWidth) +
                       ", .nBtnHeight = " + std::to_string(b.nBtnHeight);
    if (b.l3D) args += ", .l3D = true";
    if (b.cPosition != "TOP") args += ", .cPosition = " + CppLiteral(b.cPosition);
    if (!b.l2007) args += ", .l2007 = false";
    std::vector<std::string> out{"auto " + cVar + " = TBar::New({" + args + "});"};
    for (const auto& btn : b.aButtons) {
        std::string a;
        auto add = [&](const std::string& x) { a += (a.empty() ? "" : ", ") + x; };
        if (!btn.cBmp1.empty()) add(".cBmp1 = " + CppLiteral(btn.cBmp1));
        if (!btn.cBmp2.empty()) add(".cBmp2 = " + CppLiteral(btn.cBmp2));
        add(".cCaption = " + CppLiteral(btn.cCaption));
        if (btn.lGroup) add(".lGroup = true");
        if (btn.cToolTip) add(".cToolTip = " + CppLiteral(*btn.cToolTip));
        if (btn.cMsg) add(".cMsg = " + CppLiteral(*btn.cMsg));
        if (btn.cLayout != "TOP") add(".cLayout = " + CppLiteral(btn.cLayout));
        out.push_back(cVar + "->NewBtn({" + a + "});");
    }
    return out;
}

std::string FormProgram(const FormSource& f) {
    std::string out;
    out += "// Recreates the window " + CppLiteral(f.cTitle) + ".\n";
    for (const char* h : {"bar", "bitmap", "browse", "combobox", "gdi", "get", "kit", "menu", "msgbar"})
        out += std::string("#include \"gui/win/") + h + ".h\"\n";
    out += "\nusing namespace bruvano;\nusing namespace bruvano::gui;\n\nint main() {\n";
    // Pixels become text rows of 16 and columns of 8: nTop 40 gives 2.5 and nRight 640 gives 80.
    std::string args = ".nTop = " + FormatNumber(f.nTop / 16.0) + ", .nLeft = " + FormatNumber(f.nLeft / 8.0) +
                       ", .nBottom = " + FormatNumber(f.nBottom / 16.0) + ", .nRight = " +
                       FormatNumber(f.nRight / 8.0) + ", .cTitle = " + CppLiteral(f.cTitle);
    if (f.aMenu) {
        // The menu has to be declared before the window statement, because the window's arguments
        // refer to the oMenu variable.
        out += "    std::shared_ptr<TMenu> oMenu = MENUBEGIN();\n";
        MenuLines(out, *f.aMenu, 4);
        out += "    MENUEND();\n";
        args += ", .oMenu = oMenu";
    }
    if (f.nBrushColor) args += ", .oBrush = TBrush::Solid(" + Rgb(*f.nBrushColor) + ")";
    out += "    auto oWnd = TWindow::New({" + args + "});\n";
    // The bar statements come after the window because they name oWnd as the parent.
    if (f.oBar)
        for (const auto& line : BarStatements(*f.oBar, "oBar", "oWnd")) out += "    " + line + "\n";
    if (f.cMsgBar) out += "    TMsgBar::New(oWnd, " + CppLiteral(*f.cMsgBar) + ");\n";
    // Each control statement is copied verbatim onto its own indented line. Activate and the
    // return close main.
    for (const auto& c : f.aControls) out += "    " + c + "\n";
    out += "    oWnd->Activate();\n    return 0;\n}\n";
    return out;
}

}  // namespace bruvano::gui
