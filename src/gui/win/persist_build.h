#pragma once
// Making windows read back (OREAD, Load). Two rules every builder keeps:
// - a control read back as one of a form's controls goes on that form (the form names itself
//   just before the control is built); any other control goes on the default window, as its
//   New would put it, and with no window at all it is made without one;
// - only the outermost object of a read becomes the default window: windows and dialogs read
//   back inside it (a Cargo holding windows) leave the default window as they found it.
#include "gui/win/window.h"

namespace bruvano::gui {

// The form the next control read back goes on (one control: the builder takes it first).
void SetLoadParent(const WndPtr& oForm);
// The window the control being built goes on: the form named, else the default window.
WndPtr TakeLoadParent();

// Around every read and every builder: nested ones give the default window back.
class BuildScope {
public:
    BuildScope();
    ~BuildScope();
    BuildScope(const BuildScope&) = delete;
    BuildScope& operator=(const BuildScope&) = delete;

private:
    WndPtr keep_;
};

}  // namespace bruvano::gui
