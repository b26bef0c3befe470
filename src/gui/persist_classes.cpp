#include "gui/persist_classes.h"

namespace bruvano::gui {

const PClassInfo& WindowPersistInfo() {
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

}  // namespace bruvano::gui
