/*
 * Builds the fixed persistence descriptions of the window classes. Each description has a class
 * name, an ordered list of members with their kind (plus bounds or an object class where given),
 * and the designer events with their parameter names. Each accessor keeps its description in a
 * function-local static that is built on first call and returned by reference, so callers may keep
 * the reference. Dialog and control descriptions go through ClassInfo, which copies the window's
 * events and appends, marked not written, every window member the class does not list itself. Win
 * copies members straight from the window's list, so a control's entry has the window's kind and
 * bounds.
 */
#include "gui/persist_classes.h"

#include <cstdlib>

namespace bruvano::gui {

const PClassInfo& WindowPersistInfo() {
    // The two numbers after the empty field are a member's lo and hi bounds: colours span 0 to
    // 4294967295 (the 32-bit unsigned maximum), places span the signed 16-bit range, and sizes
    // start at 0. The third field of an Object member names the class its value has. Each event
    // pairs its name with the names of the parameters it is called with.
    static const PClassInfo info{"TWINDOW",
                                 {{"cTitle", PKind::Text},
                                  {"cVarName", PKind::Text},
                                  {"nClrText", PKind::Number, {}, 0, 4294967295.0},
                                  {"nClrPane", PKind::Number, {}, 0, 4294967295.0},
                                  {"bClrGrad", PKind::Callback},
                                  {"nTop", PKind::Number, {}, -32768, 32767},
                                  {"nLeft", PKind::Number, {}, -32768, 32767},
                                  {"nWidth", PKind::Number, {}, 0, 32767},
                                  {"nHeight", PKind::Number, {}, 0, 32767},
                                  {"Cargo", PKind::Any},
                                  {"oMenu", PKind::Object, "TMENU"},
                                  {"oFont", PKind::Object, "TFONT"}},
                                 {{"OnClick", {"nRow", "nCol", "nKeyFlags"}},
                                  {"OnMouseMove", {"nRow", "nCol", "nKeyFlags"}},
                                  {"OnKeyDown", {"nKey", "nFlags"}},
                                  {"OnMove", {}},
                                  {"OnPaint", {}},
                                  {"OnResize", {}}}};
    return info;
}

const PClassInfo& FontPersistInfo() {
    // Fonts declare no events, so the last list is empty; nEscapement spans -3600 to 3600.
    static const PClassInfo info{"TFONT",
                                 {{"cFaceName", PKind::Text},
                                  {"nWidth", PKind::Number, {}, -32768, 32767},
                                  {"nHeight", PKind::Number, {}, -32768, 32767},
                                  {"lBold", PKind::Logical},
                                  {"lItalic", PKind::Logical},
                                  {"lUnderline", PKind::Logical},
                                  {"nEscapement", PKind::Number, {}, -3600, 3600}},
                                 {}};
    return info;
}

const PClassInfo& BrushPersistInfo() {
    static const PClassInfo info{"TBRUSH", {{"nRGBColor", PKind::Number, {}, 0, 4294967295.0}}, {}};
    return info;
}

const PClassInfo& MenuPersistInfo() {
    // aItems holds TMENUITEM objects, and each item's oSubMenu is again a TMENU, so menus nest
    // through these two descriptions.
    static const PClassInfo info{"TMENU",
                                 {{"aItems", PKind::Objects, "TMENUITEM"}, {"cVarName", PKind::Text}},
                                 {{"OnInit", {"oMenu"}}}};
    return info;
}

// Pictures and callback actions have no packed form; an item read back runs its "OnClick"
// operation on the window holding the menu.
const PClassInfo& MenuItemPersistInfo() {
    static const PClassInfo info{"TMENUITEM",
                                 {{"cPrompt", PKind::Text},
                                  {"cMsg", PKind::Text},
                                  {"lChecked", PKind::Logical},
                                  {"lActive", PKind::Logical},
                                  {"lHelp", PKind::Logical},
                                  {"lBreak", PKind::Logical},
                                  {"nVKState", PKind::Number, {}, 0, 255},
                                  {"nVirtKey", PKind::Number, {}, 0, 255},
                                  {"oSubMenu", PKind::Object, "TMENU"}},
                                 {{"OnClick", {"oWnd", "oMenuItem"}}}};
    return info;
}

const PClassInfo& ColumnPersistInfo() {
    static const PClassInfo info{
        "TCCOLUMN", {{"cHeading", PKind::Text}, {"nWidth", PKind::Number, {}, 0, 32767}, {"lRight", PKind::Logical}}, {}};
    return info;
}

// ---------------------------------------------------------------- dialogs and controls

namespace {

// Shorthands for members that exist only in one control's own list; Whole passes the bounds as lo
// and hi.
PProperty Text(const char* n) { return {n, PKind::Text}; }
PProperty Logical(const char* n) { return {n, PKind::Logical}; }
PProperty Whole(const char* n, double lo, double hi) { return {n, PKind::Number, {}, lo, hi}; }

// A class's list: the members it writes, in order, then the plain window's members it leaves
// out, read only.
PClassInfo ClassInfo(const char* cName, std::vector<PProperty> written, bool lControl) {
    const PClassInfo& window = WindowPersistInfo();
    // The events are copied from the window, so every dialog and control gets the same six
    // designer events; lControl fills the fourth field.
    PClassInfo info{cName, std::move(written), window.aEvents, lControl};
    for (const auto& w : window.aProperties) {
        // A member the class already lists keeps the class's own entry and position, so the tail
        // holds only the missing ones. For TSAY that tail is bClrGrad and oMenu.
        if (info.Property(w.cName)) continue;
        PProperty legacy = w;
        legacy.lWritten = false;
        info.aProperties.push_back(legacy);
    }
    return info;
}

// The plain window's member of that name.
PProperty Win(const char* n) {
    const PProperty* p = WindowPersistInfo().Property(n);
    // An unknown name stops the program when the tables are first built, instead of producing a
    // member with a wrong kind.
    if (!p) std::abort();  // a name of the window's list: a typo here
    return *p;
}

// a is taken by value, so b is appended to a copy and the caller's vector is left unchanged.
std::vector<PProperty> Plus(std::vector<PProperty> a, const std::vector<PProperty>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// What every control writes of the plain window's list: no menu, no gradient.
std::vector<PProperty> ControlBase(bool withTitle = true) {
    // With withTitle false, cTitle is left out. TGET, TFOLDER and TWBROWSE are built this way, so
    // their cTitle appears only in the read-only tail.
    std::vector<PProperty> v;
    if (withTitle) v.push_back(Win("cTitle"));
    for (const char* n : {"cVarName", "nClrText", "nClrPane", "nTop", "nLeft", "nWidth", "nHeight", "Cargo", "oFont"})
        v.push_back(Win(n));
    return v;
}

// The order here is the order ControlPersistInfos returns. TCOMBOBOX, TBITMAP, TBAR and TBTNBMP
// spell out their lists instead of starting from ControlBase, so their written order differs.
// TBITMAP, for example, writes no colours, font, title, name or Cargo, so those land in its
// read-only tail.
std::vector<PClassInfo> MakeControls() {
    std::vector<PClassInfo> c;
    c.push_back(ClassInfo("TSAY", ControlBase(), true));
    c.push_back(ClassInfo("TBUTTON", Plus(ControlBase(), {Logical("lDefault"), Logical("lCancel")}), true));
    c.push_back(ClassInfo("TGROUP", ControlBase(), true));
    // A field's text is its variable's, which belongs to the screen that made it.
    c.push_back(ClassInfo("TGET", Plus(ControlBase(false), {Text("cPicture"), Logical("lReadOnly"), Logical("lPassword")}),
                          true));
    c.push_back(ClassInfo("TCHECKBOX", Plus(ControlBase(), {Logical("lChecked")}), true));
    // nIndex 1 starts a group of radio buttons.
    c.push_back(ClassInfo("TRADIO", Plus(ControlBase(), {Logical("lChecked"), Whole("nIndex", 1, 32767)}), true));
    c.push_back(ClassInfo("TLISTBOX", Plus(ControlBase(), {{"aItems", PKind::Texts}}), true));
    c.push_back(ClassInfo("TCOMBOBOX",
                          {{"aItems", PKind::Texts}, Win("cTitle"), Win("cVarName"), Logical("l3D"), Win("nClrText"),
                           Win("nClrPane"), Whole("nAlign", -32768, 32767), Win("nTop"), Win("nLeft"), Win("nWidth"),
                           Win("nHeight"), Win("oFont"), Win("Cargo")},
                          true));
    // Each page is a whole TDIALOG, so folders nest dialogs, which in turn hold controls.
    c.push_back(ClassInfo("TFOLDER",
                          Plus(ControlBase(false), {{"aPrompts", PKind::Texts}, Whole("nOption", 1, 32767),
                                                    {"aDialogs", PKind::Objects, "TDIALOG"}}),
                          true));
    // These three lists carry the same names as the browse's parallel lists that TCColumn reads
    // and writes, one element per column.
    c.push_back(ClassInfo("TWBROWSE",
                          Plus(ControlBase(false), {{"aHeaders", PKind::Texts},
                                                    {"aColSizes", PKind::Numbers, {}, 0, 32767},
                                                    {"aJustify", PKind::Logicals},
                                                    Whole("nLineStyle", 0, 8)}),
                          true));
    // The inspector's list, with the resource name beside the file name: the program's own
    // pictures are resources.
    c.push_back(ClassInfo("TBITMAP",
                          {Text("cBmpFile"), Text("cResName"), Logical("lStretch"), Win("nTop"), Win("nLeft"),
                           Win("nWidth"), Win("nHeight"), Whole("nZoom", 1, 64)},
                          true));
    // A bar's place is its side's: it keeps no place of its own.
    c.push_back(ClassInfo("TBAR",
                          Plus({Win("cVarName"), Win("nClrText"), Win("nClrPane"), Win("Cargo"), Win("oFont")},
                               {Whole("nMode", 1, 5), Whole("nBtnWidth", 1, 32767),
                                                    Whole("nBtnHeight", 1, 32767), Logical("l3D"), Logical("l2007"),
                                                    {"aControls", PKind::Objects, "TBTNBMP"}}),
                          true));
    // The buttons a TBAR's aControls must hold.
    c.push_back(ClassInfo("TBTNBMP",
                          {Win("cTitle"), Win("cVarName"), Win("nTop"), Win("nLeft"), Win("nWidth"), Win("nHeight"),
                           Win("Cargo"), Win("oFont"), Text("cToolTip"), Text("cMsg"), Logical("lGroup"),
                           Text("cLayout"), Text("cBmp1"), Text("cBmp2")},
                          true));
    return c;
}

const std::vector<PClassInfo>& Controls() {
    // Built once and never resized, so the element addresses that ControlPersistInfos hands out
    // stay valid.
    static const std::vector<PClassInfo> c = MakeControls();
    return c;
}

}  // namespace

const PClassInfo& DialogPersistInfo() {
    // The dialog writes the whole window list, menu and gradient included, followed by aControls.
    // Since every window member is already present, ClassInfo appends no read-only tail; lControl
    // is false here, unlike every entry of Controls().
    static const PClassInfo info =
        ClassInfo("TDIALOG", Plus(WindowPersistInfo().aProperties, {{"aControls", PKind::Controls}}), false);
    return info;
}

const std::vector<const PClassInfo*>& ControlPersistInfos() {
    // A pointer view over the single static vector, built on first call in Controls() order.
    static const std::vector<const PClassInfo*> v = [] {
        std::vector<const PClassInfo*> out;
        for (const auto& c : Controls()) out.push_back(&c);
        return out;
    }();
    return v;
}

const PClassInfo& ControlPersistInfo(const std::string& cClass) {
    // A linear search by exact name over the thirteen control descriptions.
    for (const auto& c : Controls())
        if (c.cName == cClass) return c;
    std::abort();  // a class of the list above: a typo in the caller
}

}  // namespace bruvano::gui
