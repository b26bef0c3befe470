#include "gui/persist_design.h"

#include <cstdio>

#include "gui/msgbox.h"
#include "gui/persist_codec.h"
#include "table/os.h"
#include "table/strings.h"

namespace bruvano::gui {

// ---------------------------------------------------------------- control table

const std::vector<FieldDef>& ControlTableFields() {
    static const std::vector<FieldDef> f = {
        {"CONTROL", 'C', 15},  {"CAPTION", 'C', 40},  {"ID", 'N', 4},       {"TOP", 'N', 4},
        {"LEFT", 'N', 4},      {"WIDTH", 'N', 4},     {"HEIGHT", 'N', 4},   {"STYLE", 'N', 15},
        {"CLRFORE", 'N', 8},   {"CLRBACK", 'N', 8},   {"FNTNAME", 'C', 15}, {"FNTWIDTH", 'N', 4},
        {"FNTHEIGHT", 'N', 4}, {"FNTBOLD", 'L', 1},   {"FNTITALIC", 'L', 1},
    };
    return f;
}

std::string DefaultControlTable(const std::string& cTitle) { return RTrim(cTitle.substr(0, 8)) + ".dbf"; }

bool GenControlTable(const std::string& cTitle, const std::string& cFile) {
    std::string file = cFile.empty() ? DefaultControlTable(cTitle) : cFile;
    if (Os().exists(file.c_str()) &&
        !MSGYESNO(file + "\r\nThis file already exists\r\nDo you want to overwrite it ?"))
        return false;
    try {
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
            std::snprintf(buf, sizeof buf, "\\%03o", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

namespace {

void MenuLines(std::string& out, const std::vector<MenuSource>& items, int indent) {
    std::string pad(static_cast<size_t>(indent), ' ');
    for (const auto& m : items) {
        std::string args;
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

std::string Rgb(uint32_t c) {
    return "RGB(" + std::to_string(c & 0xFF) + ", " + std::to_string((c >> 8) & 0xFF) + ", " +
           std::to_string((c >> 16) & 0xFF) + ")";
}

}  // namespace

std::string FormProgram(const FormSource& f) {
    std::string out;
    out += "// Recreates the window " + CppLiteral(f.cTitle) + ".\n";
    out += "#include \"gui/win/bar.h\"\n#include \"gui/win/kit.h\"\n#include \"gui/win/menu.h\"\n";
    out += "#include \"gui/win/msgbar.h\"\n\nusing namespace bruvano::gui;\n\nint main() {\n";
    std::string args = ".nTop = " + FormatNumber(f.nTop / 16.0) + ", .nLeft = " + FormatNumber(f.nLeft / 8.0) +
                       ", .nBottom = " + FormatNumber(f.nBottom / 16.0) + ", .nRight = " +
                       FormatNumber(f.nRight / 8.0) + ", .cTitle = " + CppLiteral(f.cTitle);
    if (f.aMenu) {
        out += "    std::shared_ptr<TMenu> oMenu = MENUBEGIN();\n";
        MenuLines(out, *f.aMenu, 4);
        out += "    MENUEND();\n";
        args += ", .oMenu = oMenu";
    }
    if (f.nBrushColor) args += ", .oBrush = TBrush::Solid(" + Rgb(*f.nBrushColor) + ")";
    out += "    auto oWnd = TWindow::New({" + args + "});\n";
    if (f.oBar) {
        out += "    auto oBar = TBar::New({.oWnd = oWnd, .nBtnWidth = " + std::to_string(f.oBar->nBtnWidth) +
               ", .nBtnHeight = " + std::to_string(f.oBar->nBtnHeight) + "});\n";
        for (const auto& b : f.oBar->aButtons) {
            std::string a = ".cCaption = " + CppLiteral(b.cCaption);
            if (b.cToolTip) a += ", .cToolTip = " + CppLiteral(*b.cToolTip);
            if (b.cMsg) a += ", .cMsg = " + CppLiteral(*b.cMsg);
            out += "    oBar->NewBtn({" + a + "});\n";
        }
    }
    if (f.cMsgBar) out += "    TMsgBar::New(oWnd, " + CppLiteral(*f.cMsgBar) + ");\n";
    for (const auto& c : f.aControls) out += "    " + c + "\n";
    out += "    oWnd->Activate();\n    return 0;\n}\n";
    return out;
}

}  // namespace bruvano::gui
