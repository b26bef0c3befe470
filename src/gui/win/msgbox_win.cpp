// The native message box: owned by the active window, in UTF-16.
#include <windows.h>

#include "gui/msgbox.h"
#include "gui/text.h"

namespace bruvano::gui {

// Shows the box modal to the application and owned by the active window. It returns true only for
// Yes or Retry, so Info, Alert and Stop always return false. NoYes makes No the default button.
bool NativeMsgBox(const MsgBoxRequest& r) {
    UINT type = MB_OK;
    switch (r.kind) {
        case MsgKind::Info: type = MB_OK | MB_ICONINFORMATION; break;
        case MsgKind::Alert: type = MB_OK | MB_ICONEXCLAMATION; break;
        case MsgKind::Stop: type = MB_OK | MB_ICONSTOP; break;
        case MsgKind::YesNo: type = MB_YESNO | MB_ICONQUESTION; break;
        case MsgKind::NoYes: type = MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2; break;
        case MsgKind::RetryCancel: type = MB_RETRYCANCEL | MB_ICONQUESTION; break;
    }
    int a = MessageBoxW(GetActiveWindow(), Widen(r.text).c_str(), Widen(r.title).c_str(), type | MB_APPLMODAL);
    return a == IDYES || a == IDRETRY;
}

}  // namespace bruvano::gui
