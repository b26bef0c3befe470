// The start's gates. Neither writes a password anywhere: the typed texts live in the dialog's
// own buffers and are compared, never shown, logged or copied.
#include "operators/win/gates.h"

#include <windows.h>
#include <commctrl.h>

#include "config/config.h"
#include "gui/msgbox.h"
#include "gui/text.h"
#include "gui/win/bitmap.h"
#include "gui/win/dialog.h"
#include "gui/win/kit.h"
#include "gui/win/mdi.h"
#include "gui/win/shared.h"
#include "operators/levels.h"
#include "operators/login.h"
#include "operators/optable.h"
#include "shell/registry.h"
#include "shell/errorsys.h"
#include "shell/settings.h"
#include "shell/tables.h"
#include "table/strings.h"

namespace bruvano {
namespace {
using namespace gui;

// Returns the main window's client width in pixels, or 1024 when there is no main window, it has
// no handle, or its client area has no width. OperatorsBrowse turns its percentages into pixels
// with this width.
double MainClientWidth() {
    if (auto w = MainWindow(); w && w->hWnd) {
        RECT rc{};
        GetClientRect(w->hWnd, &rc);
        if (rc.right > 0) return rc.right;
    }
    return 1024;
}

// FindResourceW with a null module looks in the running executable. When that holds no bitmap
// resource of this name, nothing is created and the dialog goes without the picture.
void PlacePicture(double row, double col, int w, int h, const std::string& name, const WndPtr& dlg) {
    if (!FindResourceW(nullptr, Widen(name).c_str(), MAKEINTRESOURCEW(2))) return;  // RT_BITMAP
    auto b = TBitmap::New({.nRow = row, .nCol = col, .nWidth = w, .nHeight = h, .cResName = name,
                           .lNoBorder = true, .oWnd = dlg});
    b->lTransparent = true;
}

// The operator picker on the handle, at its current record; true when a row was picked
// (the handle is then on it).
bool PickOperator(const std::string& alias) {
    auto font = TFont::New("Arial", 0, 30);
    auto icon = TIcon::New("OPE_ICO");
    auto dlg = TDialog::New({.cTitle = "Seleziona Operatore", .oIcon = icon, .oFont = font, .nWidth = 740,
                             .nHeight = 400});
    bool picked = false;
    // Only Enter and a double-click set picked before closing. Closing the dialog any other way
    // leaves it false, so the caller's seek stays failed.
    auto pick = [&picked, dlg] {
        picked = true;
        dlg->End(1);
    };
    // The browse runs on the caller's own alias, so moving through the rows moves that handle's
    // record. OperatorAt reads the operator from there afterwards.
    auto brw = OperatorsBrowse(alias,
                               {.nRow = 0.3, .nCol = 0.4, .nWidth = 364, .nHeight = 194, .oWnd = dlg, .oFont = font},
                               {10, 70, 20});
    // Any key but Enter gets no answer (nullopt), so only Enter picks.
    brw->bKeyDown = [pick](int key, int, TWindow&) -> Answer {
        if (key != VK_RETURN) return std::nullopt;
        pick();
        return 0;
    };
    brw->bLDblClick = [pick](int, int, int, TWindow&) -> Answer {
        pick();
        return 0;
    };
    dlg->Activate({.lCentered = true});
    // picked is read only after Activate returns, and the font is released at that point too.
    font->End();
    return picked;
}

}  // namespace

namespace {

// Beneath the kit's own handling: the native control's copy, cut and context menu.
LRESULT CALLBACK SealedEdit(HWND h, UINT m, WPARAM w, LPARAM l, UINT_PTR, DWORD_PTR) {
    // Returning 0 before DefSubclassProc drops copy, cut and the context menu at the native
    // control. All other messages pass through.
    if (m == WM_COPY || m == WM_CUT || m == WM_CONTEXTMENU) return 0;
    return DefSubclassProc(h, m, w, l);
}

void Seal(HWND h) {
    // SetWindowSubclass with the same procedure and id replaces the existing subclass rather than
    // adding a second one. Sealing again on every focus therefore does no harm.
    if (h) SetWindowSubclass(h, SealedEdit, 0x5EA1, 0);
}

}  // namespace

// Assigning bGotFocus, bKeyDown and bRClicked replaces any handlers the field already had. Call
// this after any others are set.
void GuardPasswordField(TGet& field) {
    if (field.hWnd) {
        Seal(field.hWnd);
    } else {
        // Defined on a dialog not yet started: sealed once its window exists (before anyone
        // can have selected anything in it, the focus comes first).
        field.bGotFocus = [](TWindow& self, HWND) -> Answer {
            Seal(self.hWnd);
            return std::nullopt;
        };
    }
    field.bKeyDown = [](int key, int, TWindow&) -> Answer {
        // The high bit of GetKeyState means the key is down now. Ctrl+C, Ctrl+X, Ctrl+Insert and
        // Shift+Delete are swallowed. Paste keys are not in the list, so pasting into the field
        // still works.
        const bool ctrl = GetKeyState(VK_CONTROL) & 0x8000, shift = GetKeyState(VK_SHIFT) & 0x8000;
        if ((ctrl && (key == 'C' || key == 'X' || key == VK_INSERT)) || (shift && key == VK_DELETE)) return 0;
        return std::nullopt;
    };
    field.bRClicked = [](int, int, int, TWindow&) -> Answer { return 0; };
}

std::shared_ptr<TWBrowse> OperatorsBrowse(const std::string& alias, TWBrowse::NewArgs args,
                                          const std::vector<double>& widthPercent) {
    // The width is read once, when the browse is made. The columns do not follow later resizes of
    // the main window.
    const double width = MainClientWidth();
    args.cAlias = alias;
    args.aHeaders = {"Codice", "Descrizione Operatore", "Livello"};
    args.aColSizes.clear();
    for (double p : widthPercent) args.aColSizes.push_back(static_cast<int>(BRW_COL(p, width)));
    // The row is built from the handle's current record each time the browse asks for a line. If
    // the alias is no longer open, the row is empty. The code gets a trailing space and the name a
    // leading one.
    args.bLine = [alias](BrowseNav&) {
        std::vector<Value> row;
        Handle* h = Tables::Find(alias);
        if (!h) return row;
        row.push_back(Value(Transform(h->Get("CODOPE"), "9999") + " "));
        row.push_back(Value(" " + h->Get("DESOPE").Text()));
        row.push_back(Value(OPE_INF(static_cast<int>(h->Get("LIVOPE").Number()))));
        return row;
    };
    // order(n) makes a header action that switches the handle to index order n and repaints. The
    // third entry is null, so a click on "Livello" does nothing.
    auto order = [alias](int n) {
        return [alias, n](BrowseNav& b, int, int) {
            if (Handle* h = Tables::Find(alias)) h->SetOrder(n);
            TWBrowse::Of(b).Refresh();
        };
    };
    args.aActions = {order(1), order(2), nullptr};
    auto brw = TWBrowse::New(args);
    brw->nLineStyle = 3;
    return brw;
}

bool PASSWORD(const std::optional<std::string>& cPass) {
    auto font = TFont::New("Arial", 0, 20);
    auto btnFont = TFont::New("Arial", 0, 16);
    auto dlg = TDialog::New({.nTop = 10, .nLeft = 20, .nBottom = 18, .nRight = 63, .cTitle = "PASSWORD", .oFont = font});
    // 15 spaces is the longest password the field takes. The "@!" picture turns what is typed into
    // capitals, and Trim removes the padding before the check.
    std::string typed(15, ' ');
    SecretScope secret(typed);
    TSay::New(0.5, 7, "Digitare la Password", dlg, 250, 10);
    auto get = TGet::New({.nRow = 1.6, .nCol = 5, .bSetGet = BindVar(typed), .oWnd = dlg, .nWidth = 120,
                          .nHeight = 12, .cPict = "@!", .lPassword = true});
    GuardPasswordField(*get);
    PlacePicture(1, 1, 48, 48, "PASSWORD", dlg);
    bool confirmed = false;
    TButton::New(2.2, 7, "&CONFERMA", dlg, [&](TButton&) { confirmed = true; dlg->End(1); }, 44, 14, true, false,
                 false, btnFont);
    TButton::New(2.2, 16, "&ANNULLA", dlg, [&](TButton&) { dlg->End(2); }, 42, 14, false, false, false, btnFont);
    dlg->Activate({.lCentered = true});
    font->End();
    btnFont->End();
    // The check runs only when CONFERMA was pressed. A missing c_PASS and an empty one both reach
    // PromptPasswordPasses as an empty string. The buffer is blanked right after.
    const bool ok = confirmed && PromptPasswordPasses(cPass.value_or(std::string()), Trim(typed));
    std::fill(typed.begin(), typed.end(), ' ');
    return ok;
}

bool OPE_LOGIN() {
    OperatorsProbe probe = ProbeOperatorsTable();
    // A damaged table first gets a message naming it. Then the service password must be given
    // before IND_DBF runs. If the check throws, the start ends. If the table is still damaged
    // after the check, it is named again and the switch below returns false.
    if (probe.state == OperatorsTableState::Damaged) {
        // Nobody can be identified, so only the service password may run the archive check;
        // the login is then asked of the mended table.
        MSGSTOP(DamagedOperatorsText(probe, true), Prg().PRG_TIT);
        // Called with no argument, so the typed text is checked as the service password.
        if (!PASSWORD()) return false;
        try {
            RunTask("IND_DBF");
        } catch (const TableError& e) {
            MSGSTOP(std::string(e.what()) + ": " + e.File() +
                        "\rLa Verifica Archivi non ha potuto ripararlo: il programma termina.",
                    Prg().PRG_TIT);
            return false;
        }
        probe = ProbeOperatorsTable();
        if (probe.state == OperatorsTableState::Damaged) MSGSTOP(DamagedOperatorsText(probe, false), Prg().PRG_TIT);
    }
    // Busy returns false without a message here. Empty means there is no operator to identify, so
    // the start goes on without a login.
    switch (probe.state) {
        case OperatorsTableState::Busy:
        case OperatorsTableState::Damaged: return false;
        case OperatorsTableState::Empty: return true;
        case OperatorsTableState::HasOperators: break;
    }
    double aCODOPE = 0;
    std::string aDESOPE(50, ' ');
    std::string aPASSWORD(10, ' ');
    SecretScope secret(aPASSWORD);
    // The seek and the stored password are kept from the last code the code field accepted.
    // ConfirmLogin gets this along with the code and the password typed.
    std::optional<IdentifiedOperator> identified;  // aLIVOPE and aPAS_OK with him

    auto font = TFont::New("Arial", 0, 20);
    auto nameFont = TFont::New("Lucida Console", 0, 24);
    auto btnFont = TFont::New("Arial", 0, 16);
    auto icon = TIcon::New("OPE_ICO");
    auto dlg = TDialog::New({.nBottom = 11.5, .nRight = 54, .cTitle = "OPERATORE", .oIcon = icon, .oFont = font});
    auto name = TGet::New({.nRow = 0.5, .nCol = 8.4, .bSetGet = BindVar(aDESOPE), .oWnd = dlg, .nWidth = 140,
                           .nHeight = GET_H, .cPict = "@!", .nClrFore = RGB(0, 0, 128), .oFont = nameFont,
                           .lReadOnly = true, .lNoBorder = true});
    TSay::New(1.5, 11, "OPERATORE:", dlg);
    // Declared before it is assigned so that bValid, which captures by reference, can refresh the
    // field. The assignment is done before any validation can run.
    std::shared_ptr<TGet> code;
    code = TGet::New({.nRow = 1.7, .nCol = 16, .bSetGet = BindVar(aCODOPE), .oWnd = dlg, .nWidth = 22,
                      .nHeight = GET_H, .cPict = "@E 999", .bValid = [&](TWindow&) {
                          // OPE_SLZOPE: found at once, or picked from the nearest operator.
                          std::optional<IdentifiedOperator> op;
                          {
                              // If the operators table cannot be opened, validation fails and the
                              // focus stays on the code. The inner block closes the handle before
                              // the fields are updated.
                              OwnHandle h(kOperatorsTable, OwnHandle::Failing::Any);
                              if (!h) return false;
                              op = SeekOperator(*h, static_cast<int>(aCODOPE));
                              // An unknown code opens the picker on the same handle. OperatorAt
                              // then reads whichever row the picker left the handle on.
                              if (!op && PickOperator(h.Alias())) op = OperatorAt(*h);
                          }
                          if (!op) return false;
                          // Each accepted code replaces the previous operator, so a later change
                          // of code is checked against the right record.
                          identified = op;
                          aCODOPE = op->code;
                          aDESOPE = op->name;
                          // The name buffer is padded back to 50 characters, the width the
                          // read-only field was bound with.
                          aDESOPE.resize(50, ' ');
                          code->Refresh();
                          name->Refresh();
                          return true;
                      },
                      .oFont = OGETFNT});
    TSay::New(2.65, 11, " PASSWORD:", dlg);
    auto pass = TGet::New({.nRow = 3.1, .nCol = 16, .bSetGet = BindVar(aPASSWORD), .oWnd = dlg, .nWidth = 60,
                           .nHeight = GET_H, .cPict = "@!", .oFont = OGETFNT, .lPassword = true});
    GuardPasswordField(*pass);
    bool confirmed = false;
    TButton::New(3.4, 12.8, "&CONFERMA", dlg, [&](TButton&) { confirmed = true; dlg->End(1); }, 56, 16, false, false,
                 false, btnFont);
    // A cancel: the code typed is not checked first (an unknown one would open the picker).
    TButton::New(3.4, 24.1, "&ANNULLA", dlg, [&](TButton&) { dlg->End(2); }, 56, 16, false, false, true, btnFont);
    PlacePicture(0, 0, 0, 0, "LOGIN", dlg);
    // The focus goes to the code first, because the password means nothing until an operator is
    // identified.
    dlg->bStart = [code](TWindow&) -> Answer {
        code->SetFocus();
        return std::nullopt;
    };
    dlg->Activate({.lCentered = true});
    font->End();
    nameFont->End();
    btnFont->End();
    if (!confirmed) return false;
    std::optional<LoggedOperator> logged = ConfirmLogin(identified, static_cast<int>(aCODOPE), aPASSWORD);
    // Both the typed password and the stored copy held in identified are blanked as soon as the
    // check is done.
    std::fill(aPASSWORD.begin(), aPASSWORD.end(), ' ');
    if (identified) std::fill(identified->password.begin(), identified->password.end(), ' ');
    if (!logged) {
        // Any refusal by ConfirmLogin shows the same message.
        MSGALERT(kWrongPassword, Prg().PRG_TIT);
        return false;
    }
    // The logged-in operator's code, name and level are stored in the program state before the
    // event is raised, so handlers of OperatorLoggedIn can read them.
    Prg().PRG_CDOP = logged->code;
    Prg().PRG_DSOP = logged->name;
    Prg().PRG_LVOP = logged->level;
    RaiseShellEvent(ShellEvent::OperatorLoggedIn);
    return true;
}

}  // namespace bruvano
