/*
 * Gives the tests a minimal TControl backed by the native EDIT class. New fills in the inclusive
 * rectangle, style and validation callback, then Place attaches the control to its parent.
 */
#pragma once
// A bare single-line edit control for the tests: the smallest TControl subclass.
#include "gui/win/control.h"

namespace bruvano::testgui {

class TTestEdit : public gui::TControl {
public:
    std::string ClassName() const override { return "TTESTEDIT"; }
    std::string NativeClass() const override { return "EDIT"; }
    static std::shared_ptr<TTestEdit> New(int top, int left, int width, int height, gui::WndPtr parent,
                                          gui::LogicCb valid = nullptr) {
        auto e = std::make_shared<TTestEdit>();
        e->nTop = top;
        e->nLeft = left;
        // The bottom and right edges are inclusive: top 10 with height 20 gives nBottom 29.
        e->nBottom = top + height - 1;
        e->nRight = left + width - 1;
        e->nStyle = WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL;
        e->bValid = std::move(valid);
        e->Place(std::move(parent));
        return e;
    }
};

}  // namespace bruvano::testgui
