// The designer outputs of a window: the source of a program that recreates it (cGenPrg) and
// the control table (GenDbf). What the window holds is gathered here; gui/persist_design.h
// writes the text and makes the table.
//
// Each control is made again by its class's New at its pixel place, on the window or folder
// page it stands on. A control that shows a variable gets one in the program, holding the
// value it shows now; its callbacks belong to the screen that made it and are not written.
#include <set>

#include "gui/persist_codec.h"
#include "gui/persist_design.h"
#include "gui/win/bar.h"
#include "gui/win/bitmap.h"
#include "gui/win/browse.h"
#include "gui/win/combobox.h"
#include "gui/win/gdi.h"
#include "gui/win/get.h"
#include "gui/win/kit.h"
#include "gui/win/menu.h"
#include "gui/win/msgbar.h"

namespace bruvano::gui {
namespace {

// Flattens a menu tree into source records by recursion: each item contributes its prompt,
// message, checked and active flags, and an item with a sub-menu gets that sub-menu's items as its
// own aItems, so nesting depth is kept as given.
std::vector<MenuSource> MenuItems(const TMenu& m) {
    std::vector<MenuSource> out;
    for (const auto& it : m.aMenuItems) {
        MenuSource s{it->cPrompt, it->cMsg, it->lChecked, it->lActive, {}};
        if (it->oSubMenu) s.aItems = MenuItems(*it->oSubMenu);
        out.push_back(std::move(s));
    }
    return out;
}

// Only modes 1 to 5 index the table, so its first entry is never read; any other mode falls back
// to "TOP". For example, nMode 3 gives "RIGHT", while nMode 0 or 7 gives "TOP".
BarSource BarOf(const TBar& bar) {
    static const char* const kSides[] = {"TOP", "TOP", "LEFT", "RIGHT", "BOTTOM", "FLOAT"};
    BarSource b{bar.nBtnWidth, bar.nBtnHeight, {}};
    b.cPosition = bar.nMode >= 1 && bar.nMode <= 5 ? kSides[bar.nMode] : "TOP";
    b.l3D = bar.l3D;
    b.l2007 = bar.l2007;
    for (const auto& btn : bar.Buttons())
        b.aButtons.push_back({btn->cCaption, btn->cToolTip, btn->cMsg, btn->cBmp1, btn->cBmp2, btn->lGroup, btn->cLayout});
    return b;
}

// Builds a braced initializer list for the generated code, each string passed through CppLiteral
// and separated by ", ". An empty vector yields "{}".
std::string Texts(const std::vector<std::string>& v) {
    std::string out = "{";
    for (size_t i = 0; i < v.size(); ++i) out += (i ? ", " : "") + CppLiteral(v[i]);
    return out + "}";
}

// Spells a flag as a C++ keyword, so it can be pasted straight into generated statements.
const char* Bool(bool b) { return b ? "true" : "false"; }

// The statements of a window's controls, a statement a line.
class Statements {
public:
    // Lines come out in emission order. Bind pushes a variable's declaration before the control
    // statement that uses it is pushed, so every declaration precedes its use.
    std::vector<std::string> lines;

    // The parent argument is the expression that names the parent in the generated program: "oWnd"
    // for the window itself, or a folder page expression. Null entries are skipped.
    void Controls(const std::vector<WndPtr>& controls, const std::string& parent) {
        for (size_t i = 0; i < controls.size(); ++i) {
            if (!controls[i]) continue;
            // A radio whose TRadMenu is still alive is passed alone; Radios then writes the whole
            // group from the menu's items, and later buttons of that group are dropped there.
            // Without a menu, the loop gathers the following radios into one run.
            if (auto r = std::dynamic_pointer_cast<TRadio>(controls[i])) {
                // A group whose TRadMenu nobody holds any more is the run of buttons from one
                // with the group style to the next.
                auto group = r->oRadMenu.lock();
                std::vector<std::shared_ptr<TRadio>> run{r};
                while (!group && i + 1 < controls.size()) {
                    auto next = std::dynamic_pointer_cast<TRadio>(controls[i + 1]);
                    // A run ends at a non-radio, at a button with WS_GROUP, or at one that has a
                    // live menu. Advancing i keeps gathered buttons from being visited again. For
                    // example, R1(WS_GROUP), R2, R3, R4(WS_GROUP) gives the run R1–R3, and R4
                    // starts the next run.
                    if (!next || (next->nStyle & WS_GROUP) || next->oRadMenu.lock()) break;
                    run.push_back(next);
                    ++i;
                }
                Radios(group, run, parent);
                continue;
            }
            Control(*controls[i], parent);
        }
    }

private:
    // One counter serves every stem, so generated names are unique across the whole window and its
    // folder pages. For example, a Get written first becomes cGet1 and a folder after it becomes
    // oFolder2.
    int n_ = 0;
    std::set<const TRadMenu*> groups_;  // written with their first button

    std::string Name(const char* stem) { return stem + std::to_string(++n_); }

    // Declares a variable holding v; its BindVar, or "nullptr" for no value.
    std::string Bind(const Value& v, const char* what) {
        std::string name, decl;
        // The first letter of the variable name follows the value's kind. For example, text "abc"
        // for a Get pushes std::string cGet1 = <literal>; and returns "BindVar(cGet1)".
        if (v.IsText()) {
            name = Name((std::string("c") + what).c_str());
            decl = "std::string " + name + " = " + CppLiteral(v.Text()) + ";";
        } else if (v.IsNumber()) {
            name = Name((std::string("n") + what).c_str());
            decl = "double " + name + " = " + FormatNumber(v.Number()) + ";";
        } else if (v.IsLogical()) {
            name = Name((std::string("l") + what).c_str());
            decl = "bool " + name + " = " + Bool(v.Logical()) + ";";
        } else if (v.IsDate()) {
            name = Name((std::string("d") + what).c_str());
            Date d = v.AsDate();
            // An empty date is declared without an initializer, so the generated variable keeps
            // Date's default.
            decl = "Date " + name + (d.Empty() ? std::string() : " = Date::FromYmd(" + std::to_string(d.Year()) + ", " +
                                                                   std::to_string(d.Month()) + ", " +
                                                                   std::to_string(d.Day()) + ")") +
                   ";";
        } else {
            // Other kinds push no declaration, and the caller leaves the binding out or passes
            // nullptr.
            return "nullptr";
        }
        lines.push_back(decl);
        return "BindVar(" + name + ")";
    }

    // Width and height are counted inclusively: nLeft 10 with nRight 109 gives a width of 100. The
    // first matching cast wins, so the order of these checks decides which New is written for a
    // class that derives from several of them.
    void Control(TWindow& c, const std::string& p) {
        std::string cls = c.ClassName();
        std::string t = std::to_string(c.nTop), l = std::to_string(c.nLeft);
        std::string w = std::to_string(c.nRight - c.nLeft + 1), h = std::to_string(c.nBottom - c.nTop + 1);
        std::string text = CppLiteral(c.GetText());
        if (auto* s = dynamic_cast<TSay*>(&c)) {
            DWORD align = s->nStyle & SS_TYPEMASK;
            std::string more;
            // The trailing arguments, with their two empty placeholders, are written only when the
            // say is centred, right-aligned or bordered; otherwise the defaults stand.
            if (align == SS_CENTER || align == SS_RIGHT || (s->nStyle & WS_BORDER))
                more = std::string(", {}, {}, ") + Bool(align == SS_CENTER) + ", " + Bool(align == SS_RIGHT) + ", " +
                       Bool(s->nStyle & WS_BORDER);
            lines.push_back("TSay::New(" + t + ", " + l + ", " + text + ", " + p + ", " + w + ", " + h +
                            ", nullptr, true" + more + ");");
        } else if (auto* b = dynamic_cast<TButton*>(&c)) {
            lines.push_back("TButton::New(" + t + ", " + l + ", " + text + ", " + p + ", nullptr, " + w + ", " + h + ", " +
                            Bool(b->lDefault) + ", true" + (b->lCancel ? ", true" : "") + ");");
        } else if (cls == "TGROUP") {
            // TGroup is matched by class name and is given its bottom and right corner, not a
            // width and height.
            lines.push_back("TGroup::New(" + t + ", " + l + ", " + std::to_string(c.nBottom) + ", " +
                            std::to_string(c.nRight) + ", " + text + ", " + p + ", {}, {}, true);");
        } else if (auto* g = dynamic_cast<TGet*>(&c)) {
            std::string bind = Bind(g->VarGet(), "Get");
            std::string a = ".nRow = " + t + ", .nCol = " + l;
            // The binding is written only when Bind declared a variable, that is, when the get's
            // value is text, number, logical or date.
            if (bind != "nullptr") a += ", .bSetGet = " + bind;
            a += ", .oWnd = " + p + ", .nWidth = " + w + ", .nHeight = " + h;
            if (!g->cPicture.empty()) a += ", .cPict = " + CppLiteral(g->cPicture);
            a += ", .lPixel = true";
            if (g->lReadOnly) a += ", .lReadOnly = true";
            if (g->lPassword) a += ", .lPassword = true";
            lines.push_back("TGet::New({" + a + "});");
        } else if (auto* k = dynamic_cast<TCheckBox*>(&c)) {
            std::string bind = Bind(Value(k->GetProperty("lChecked").Logical()), "Check");
            lines.push_back("TCheckBox::New(" + t + ", " + l + ", " + text + ", " + bind + ", " + p + ", " + w + ", " +
                            h + ", nullptr, nullptr, nullptr, true);");
        } else if (auto* lb = dynamic_cast<TListBox*>(&c)) {
            // The selection is read only while the list box has a window handle; otherwise the
            // variable holds empty text.
            std::string bind = Bind(Value(lb->hWnd ? lb->GetSelText() : std::string()), "List");
            lines.push_back("TListBox::New(" + t + ", " + l + ", " + bind + ", " + Texts(lb->aItems) + ", " + p + ", " +
                            w + ", " + h + ", nullptr, true);");
        } else if (auto* cb = dynamic_cast<TComboBox*>(&c)) {
            // A bound number is kept as it is; anything else is replaced by the combo's cTitle
            // text, so the variable is a cCombo string.
            Value v = cb->bSetGet ? cb->bSetGet(std::nullopt) : Value();
            if (!v.IsNumber()) v = Value(cb->GetProperty("cTitle").Text());
            std::string bind = Bind(v, "Combo");
            lines.push_back("TComboBox::New({.nRow = " + t + ", .nCol = " + l + ", .bSetGet = " + bind +
                            ", .aItems = " + Texts(cb->aItems) + ", .nWidth = " + w + ", .nHeight = " + h +
                            ", .oWnd = " + p + ", .lPixel = true, .nStyle = " + std::to_string(cb->nComboStyle) + "});");
        } else if (auto* f = dynamic_cast<TFolder*>(&c)) {
            // The folder is given a variable so that each page's controls can be written with
            // "oFolderN->aDialogs[i]" as their parent. The recursion shares n_ and lines.
            std::string name = Name("oFolder");
            lines.push_back("auto " + name + " = TFolder::New(" + t + ", " + l + ", " + Texts(f->aPrompts) + ", " + p +
                            ", " + w + ", " + h + ", " + std::to_string(f->nOption) + ", true);");
            for (size_t i = 0; i < f->aDialogs.size(); ++i)
                Controls(f->aDialogs[i]->aControls, name + "->aDialogs[" + std::to_string(i) + "]");
        } else if (auto* br = dynamic_cast<TWBrowse*>(&c)) {
            std::string name = Name("oBrw");
            std::string sizes = "{";
            // A size of more than one character means a number already follows the "{", so a
            // separator is needed.
            for (int n : br->GetColSizes()) sizes += (sizes.size() > 1 ? ", " : "") + std::to_string(n);
            lines.push_back("auto " + name + " = TWBrowse::New({.nRow = " + t + ", .nCol = " + l + ", .nWidth = " + w +
                            ", .nHeight = " + h + ", .aHeaders = " + Texts(br->aHeaders) + ", .aColSizes = " + sizes +
                            "}, .oWnd = " + p + ", .cAlias = \"ARRAY\", .lPixel = true});");
            if (!br->aJustify.empty()) {
                std::string j;
                for (bool b : br->aJustify) j += (j.empty() ? "" : ", ") + std::string(Bool(b));
                lines.push_back(name + "->aJustify = {" + j + "};");
            }
            // The line style is written only when it differs from 2.
            if (br->nLineStyle != 2) lines.push_back(name + "->nLineStyle = " + std::to_string(br->nLineStyle) + ";");
        } else if (auto* bm = dynamic_cast<TBitmap*>(&c)) {
            std::string a = ".nRow = " + t + ", .nCol = " + l + ", .nWidth = " + w + ", .nHeight = " + h;
            if (!bm->cResName.empty()) a += ", .cResName = " + CppLiteral(bm->cResName);
            if (!bm->cBmpFile.empty()) a += ", .cBmpFile = " + CppLiteral(bm->cBmpFile);
            // A bitmap without the WS_BORDER style is written with lNoBorder.
            if (!(bm->nStyle & WS_BORDER)) a += ", .lNoBorder = true";
            a += ", .oWnd = " + p;
            if (bm->lStretch) a += ", .lStretch = true";
            lines.push_back("TBitmap::New({" + a + ", .lPixel = true});");
        } else if (auto* bar = dynamic_cast<TBar*>(&c)) {
            // The bar's statements come from BarStatements under a fresh oBar name, attached to
            // the same parent.
            for (const auto& s : BarStatements(BarOf(*bar), Name("oBar"), p)) lines.push_back(s);
        } else if (auto* bb = dynamic_cast<TBtnBmp*>(&c)) {
            lines.push_back("TBtnBmp::New(" + t + ", " + l + ", " + w + ", " + h + ", " + CppLiteral(bb->cBmp1) + ", " +
                            CppLiteral(bb->cBmp2) + ", " + CppLiteral(bb->cCaption) + ", " + p + ", nullptr, " +
                            (bb->cToolTip ? CppLiteral(*bb->cToolTip) : std::string("std::nullopt")) + ", true);");
        } else {
            // A class with no New form here is recorded as a comment line giving its class, id,
            // text, place and size.
            lines.push_back("// " + cls + " " + std::to_string(c.nId) + " " + text + " at " + t + ", " + l + " (" + w +
                            " x " + h + ")");
        }
    }

    // A group of radio buttons, once, at its first button; buttons standing elsewhere than
    // the group puts them are moved there.
    void Radios(const std::shared_ptr<TRadMenu>& m, const std::vector<std::shared_ptr<TRadio>>& run,
                const std::string& p) {
        // A group with a menu is written only at its first visit; a failed insert means an earlier
        // button already produced it.
        if (m && !groups_.insert(m.get()).second) return;
        const std::vector<std::shared_ptr<TRadio>>& items = m ? m->aItems : run;
        if (items.empty()) return;
        int option = 0;
        if (m) {
            // Without a menu, the option is the 1-based index of the last checked button, or 0 if
            // none is checked. For example, a run of three with the second checked gives 2.
            option = m->nOption();
        } else {
            for (size_t i = 0; i < items.size(); ++i)
                if (items[i]->lChecked) option = static_cast<int>(i) + 1;
        }
        std::vector<std::string> prompts;
        for (auto& r : items) prompts.push_back(r->GetText());
        const TRadio& r0 = *items[0];
        // The group is created at the first button's place and size; later buttons are expected to
        // stack below it at top + i*h.
        int top = r0.nTop, w = r0.nRight - r0.nLeft + 1, h = r0.nBottom - r0.nTop + 1;
        std::string name = Name("oRadio"), var = Name("nRadio");
        lines.push_back("int " + var + " = " + std::to_string(option) + ";");
        lines.push_back("auto " + name + " = TRadMenu::New(" + std::to_string(top) + ", " + std::to_string(r0.nLeft) +
                        ", " + Texts(prompts) + ", BindVar(" + var + "), " + p + ", nullptr, " + std::to_string(w) +
                        ", " + std::to_string(h) + ", true);");
        for (size_t i = 1; i < items.size(); ++i) {
            const TRadio& r = *items[i];
            int rw = r.nRight - r.nLeft + 1, rh = r.nBottom - r.nTop + 1;
            // For example, with top 50 and h 20, item 2 is expected at 90. If it stands at 95, a
            // Move line places it there.
            if (r.nTop == top + static_cast<int>(i) * h && r.nLeft == r0.nLeft && rw == w && rh == h) continue;
            lines.push_back(name + "->aItems[" + std::to_string(i) + "]->Move(" + std::to_string(r.nTop) + ", " +
                            std::to_string(r.nLeft) + ", " + std::to_string(rw) + ", " + std::to_string(rh) + ");");
        }
    }
};

}  // namespace

// CoorsUpdate runs first so the coordinates written are current. The bar and the message bar are
// carried through their own FormSource fields and are left out of the control statements, so they
// are not written twice.
std::string TWindow::cGenPrg(const std::string& cFile) {
    CoorsUpdate();
    FormSource f;
    f.cTitle = cTitle();
    f.nTop = nTop;
    f.nLeft = nLeft;
    f.nBottom = nBottom;
    f.nRight = nRight;
    // Menu items are gathered only when oMenu is a TMenu.
    if (auto m = std::dynamic_pointer_cast<TMenu>(oMenu)) f.aMenu = MenuItems(*m);
    if (oBrush) f.nBrushColor = oBrush->nRGBColor;
    auto bar = std::dynamic_pointer_cast<TBar>(oBar);
    if (bar) f.oBar = BarOf(*bar);
    auto msg = std::dynamic_pointer_cast<TMsgBar>(oMsgBar);
    if (msg) f.cMsgBar = msg->cMsgDef;
    std::vector<WndPtr> controls;
    for (const auto& c : aControls)
        if (c && c != bar && c != msg) controls.push_back(c);
    Statements s;
    s.Controls(controls, "oWnd");
    f.aControls = std::move(s.lines);
    std::string prg = FormProgram(f);
    // With an empty file name the program text is only returned, not written.
    if (!cFile.empty()) WriteWholeFile(cFile, prg);
    return prg;
}

// Coordinates are refreshed before the control table is made from the window's title and the given
// file.
bool TWindow::GenDbf(const std::string& cFile) {
    CoorsUpdate();
    return GenControlTable(cTitle(), cFile);
}

}  // namespace bruvano::gui
