// The operators list window and the operator dialog. The dialog's buffers belong to the
// running dialog; the copy routine run by the generic save reads those of the innermost one.
#include "operators/win/operators_win.h"

#include <windows.h>

#include "gui/msgbox.h"
#include "gui/win/bar.h"
#include "gui/win/bitmap.h"
#include "gui/win/dialog.h"
#include "gui/win/kit.h"
#include "gui/win/mdi.h"
#include "gui/win/shared.h"
#include "operators/levels.h"
#include "operators/opdialog.h"
#include "operators/optable.h"
#include "operators/win/gates.h"
#include "shell/errorsys.h"
#include "shell/mainparts.h"
#include "shell/settings.h"
#include "shell/tables.h"
#include "shell/win/listkit_win.h"

namespace bruvano {
namespace {
using namespace gui;

// A stack of the buffers of the open operator dialogs, the innermost last. The OPE_REPL copy
// routine reads back(), so a generic save writes the fields of the dialog that started it.
std::vector<OperatorBuffers*>& Running() {
    static std::vector<OperatorBuffers*> v;
    return v;
}

// The push and pop are scoped, so an early return or an exception leaves the stack balanced.
struct RunningDialog {
    explicit RunningDialog(OperatorBuffers& b) { Running().push_back(&b); }
    ~RunningDialog() { Running().pop_back(); }
};

// The print routine is looked up by the descriptor's cPrint name. When none is registered, the
// user sees kNotAvailable instead.
void Print(ListDescriptor& d, bool preview) {
    if (const PrintFn* p = FindPrint(d.cPrint)) {
        (*p)(d, preview);
        return;
    }
    MSGINFO(kNotAvailable, Prg().PRG_TIT);
}

void ShowLevels(const OperatorBuffers& b) { MSGINFO(b.nINFO, kLevelInfoTitle); }

// Labels are right-aligned and 60 wide unless the caller says otherwise.
std::shared_ptr<TSay> Label(double row, double col, const std::string& text, const WndPtr& page, int width = 60,
                            bool right = true) {
    return TSay::New(row, col, text, page, width, SAY_H, nullptr, false, {}, {}, false, right);
}

}  // namespace

bool OPE_CHK(int code) { return OperatorCodeFree(code); }

bool OPE_GET(int requested, ListDescriptor& d) {
    Handle* h = d.Table();
    if (!h) return false;
    const std::string title = GET_DES(requested) + " " + kOperatorNoun;
    // OPE_LIVE gives the mode the dialog runs in. The title uses requested, but everything below,
    // including the save, goes by mode.
    const int mode = OPE_LIVE(requested, Value(), Value(kSuperArgument));
    OperatorBuffers b = NewOperatorBuffers();
    SecretScope secrets[] = {SecretScope(b.aPASSWORD), SecretScope(b.aOLDPASS), SecretScope(b.aCHKPASS)};
    // In any mode but new, an empty position returns false before any window is made.
    // RunningDialog is created after this, so a dialog that never opened is never pushed.
    if (mode != kModeNew) {
        if (h->Eof()) return false;
        ReadOperator(*h, b);
    }
    RunningDialog running(b);

    auto font = TFont::New("Arial", 0, 18, true);
    auto getFont = TFont::New("Lucida Console", 0, 18);
    std::shared_ptr<TIcon> icon = d.cIcon.empty() ? nullptr : TIcon::New(d.cIcon);
    auto dlg = TDialog::New({.nBottom = 14, .nRight = 92.7, .cTitle = title, .oIcon = icon, .oFont = font});
    auto folder = TFolder::New(0.2, 0.5, {" Operatore ", " Info Livello "}, dlg, 360, 74);
    WndPtr page = folder->aDialogs[0];
    WndPtr info = folder->aDialogs[1];
    // Rules are recomputed from the live buffers on each call, so every bWhen follows what has
    // been typed so far.
    auto rules = [&b, mode] { return OperatorRules(mode, b); };

    Label(SAY_R(0.0), 0, "CODICE", page);
    TGet::New({.nRow = GET_R(0.1), .nCol = 8, .bSetGet = BindVar(b.aCODOPE), .oWnd = page, .nWidth = 22,
               .nHeight = GET_H, .cPict = "@E 999",
               .bValid = [&b](TWindow&) { return OPE_CHK(static_cast<int>(b.aCODOPE)); }, .oFont = getFont,
               .bWhen = [rules](TWindow&) { return rules().codeEditable; }});
    Label(SAY_R(0.0), 16, "LIVELLO", page);
    TGet::New({.nRow = GET_R(0.1), .nCol = 20, .bSetGet = BindVar(b.aLIVOPE), .oWnd = page, .nWidth = 10,
               .nHeight = GET_H, .cPict = "9",
               .bValid =
                   [&b](TWindow&) {
                       // A level for which LevelShowsList holds shows the level list first.
                       // LevelAccepted alone decides whether the level is kept.
                       const int level = static_cast<int>(b.aLIVOPE);
                       if (LevelShowsList(level)) ShowLevels(b);
                       return LevelAccepted(level);
                   },
               .oFont = getFont, .bWhen = [rules](TWindow&) { return rules().levelEditable; }});
    // Whether the old-password field exists is decided once, from the rules at opening.
    if (rules().oldPasswordShown) {
        Label(SAY_R(0.0), 33, "VECCHIA PASSWORD", page, 0, false);
        auto chk = TGet::New({.nRow = GET_R(0.1), .nCol = 36, .bSetGet = BindVar(b.aCHKPASS), .oWnd = page,
                              .nWidth = 60, .nHeight = GET_H, .cPict = "@!",
                              .bValid =
                                  [&b, dlg](TWindow&) {
                                      // AEvalWhen re-runs the bWhen of the dialog's controls, so
                                      // the action button is enabled or disabled as soon as the
                                      // old password is checked.
                                      dlg->AEvalWhen();  // the action button follows the match
                                      return OldPasswordFieldAccepts(b);
                                  },
                              .oFont = getFont, .lPassword = true});
        GuardPasswordField(*chk);
    }
    Label(SAY_R(1.1), 0, "OPERATORE", page);
    TGet::New({.nRow = GET_R(1.2), .nCol = 8, .bSetGet = BindVar(b.aDESOPE), .oWnd = page, .nWidth = 280,
               .nHeight = GET_H, .cPict = "@!", .oFont = getFont,
               .bWhen = [rules](TWindow&) { return rules().nameEditable; }});
    Label(SAY_R(2.2), 0, "PASSWORD", page);
    auto pass = TGet::New({.nRow = GET_R(2.3), .nCol = 8, .bSetGet = BindVar(b.aPASSWORD), .oWnd = page, .nWidth = 60,
                           .nHeight = GET_H, .cPict = "@!", .oFont = getFont,
                           .bWhen = [rules](TWindow&) { return rules().passwordEditable; }, .lPassword = true});
    GuardPasswordField(*pass);

    Label(SAY_R(0.0), 1, "0 - Visualizzatore", info, 120, false);
    Label(SAY_R(0.8), 1, "1 - Inserimento", info, 120, false);
    Label(SAY_R(1.6), 1, "2 - Inserimento + Modifica", info, 120, false);
    Label(SAY_R(2.4), 1, "3 - Inserimento + Modifica + Cancella", info, 160, false);
    Label(SAY_R(0.0), 35, "5 - Tutte le Operazioni", info, 120, false);
    Label(SAY_R(2.4), 35, "9 - Operatore SUPER", info, 120, false);

    // The action caption is fixed at opening. With none, no action button is made and ESCI takes
    // its place at column 1.5.
    const OperatorFieldRules first = rules();
    double exitCol = 1.5;
    if (first.action) {
        // The mode is copied so the button keeps it after OPE_GET's locals are gone. The dialog
        // then ends whatever OPE_REG returns.
        const int saveMode = mode;
        TButton::New(4.6, 1.5, first.action, dlg,
                     [&d, &b, dlg, saveMode](TButton&) {
                         OPE_REG(saveMode, d, b);
                         dlg->End(1);
                     },
                     52, 18, false, false, false, OBTNFNT, [rules](TWindow&) { return rules().actionEnabled; });
        exitCol = 12;
    }
    TButton::New(4.6, exitCol, "&ESCI", dlg, [dlg](TButton&) { dlg->End(2); }, 52, 18, false, false, true, OBTNFNT);
    auto bmp = TBitmap::New({.nRow = 5.7, .nCol = 41.5, .nWidth = 28, .nHeight = 28, .cResName = "OPE_GET",
                             .lNoBorder = true, .oWnd = dlg,
                             .bLClicked = [&b](int, int, int, TWindow&) -> Answer {
                                 ShowLevels(b);
                                 return 0;
                             }});
    bmp->lTransparent = true;
    // The first bWhen pass runs on the page and on the dialog, so the fields and the action button
    // start in the state the mode allows.
    dlg->Activate({.lCentered = true, .bInit = [page, dlg](TWindow&) -> Answer {
                       page->AEvalWhen();
                       dlg->AEvalWhen();
                       return std::nullopt;
                   }});
    font->End();
    getFont->End();
    // Nothing of the passwords outlives the dialog.
    for (std::string* s : {&b.aPASSWORD, &b.aOLDPASS, &b.aCHKPASS}) std::fill(s->begin(), s->end(), ' ');
    // True once the dialog has been shown, whether it saved or was left with ESCI.
    return true;
}

void OPE_BRW() {
    auto d = std::make_shared<ListDescriptor>(OperatorsListDescriptor());
    // The descriptor keeps the alias APRI_DB returned. With no table behind it, no window is made.
    d->cAlias = APRI_DB(kOperatorsTable);
    Handle* h = d->Table();
    if (!h) return;
    // Order 2 is the one the "Descrizione Operatore" header chooses, so the list opens by name
    // from the top.
    h->SetOrder(2);
    h->GoTop();
    auto child = TMdiChild::New({.cTitle = "", .oWnd = MainWindow(), .oIcon = TIcon::New("OPE_ICO")});
    auto listFont = TFont::New("Arial", 0, 24);
    auto brw = OperatorsBrowse(d->cAlias, {.oWnd = child, .oFont = listFont}, {10, 50, 40});
    AttachList(d, brw, child, ListKind::Window);
    // A double-click opens the current operator in change mode.
    brw->bLDblClick = [d](int, int, int, TWindow&) -> Answer {
        OPE_GET(kModeChange, *d);
        return 0;
    };
    auto bar = TBar::New({.oWnd = child, .nBtnWidth = 110, .nBtnHeight = 40, .l3D = true, .l2007 = true});
    struct Btn { const char* bmp; const char* caption; int tip; std::function<void()> action; };
    const Btn buttons[] = {
        {"321", "Nuovo    ", 1, [d] { OPE_GET(kModeNew, *d); }},
        {"322", "Modifica ", 2, [d] { OPE_GET(kModeChange, *d); }},
        {"323", "Cancella ", 3, [d] { OPE_GET(kModeDelete, *d); }},
        {"324", "Mostra   ", 4, [d] { OPE_GET(kModeView, *d); }},
        {"325", "Anteprima", 5, [d] { Print(*d, true); }},
        {"326", "Stampa   ", 6, [d] { Print(*d, false); }},
        {"INFO_BAR", "Filtro   ", 9, [d] { BRW_FILTRO(*d); }},
    };
    for (const Btn& b : buttons) {
        // The action is copied into the button because the buttons array is local to this function
        // and is gone once it returns.
        auto act = b.action;
        bar->NewBtn({.cBmp1 = b.bmp, .cCaption = b.caption, .bAction = [act](TBtnBmp&) { act(); },
                     .cToolTip = TIPS(b.tip, *d), .oFont = OBARFNT, .cLayout = "LEFT"});
    }
    child->oClient = brw;
    child->SetText(OperatorWindowTitle(CountOperators()));
    // The window closes only when the browse lets its table area close.
    child->Activate({.bValid = [brw](TWindow&) { return brw->lCloseArea(); }});
    listFont->End();
    // The columns are shares of the main window's width: the window is as wide, as the other
    // lists are, or "Livello" is cut.
    if (auto main = MainWindow(); main && main->oWndClient && main->oWndClient->hWnd) {
        RECT r;
        GetClientRect(main->oWndClient->hWnd, &r);
        child->Move(0, 0, r.right - r.left, r.bottom - r.top);
    }
    brw->SetFocus();
}

void RegisterOperatorRoutines() {
    RegisterRecordDialog("OPE_GET", [](int mode, ListDescriptor& d) { OPE_GET(mode, d); });
    RegisterCopy("OPE_REPL", [](Handle& h, ListDescriptor&) {
        // A save made while no operator dialog is open copies nothing into the record.
        if (!Running().empty()) OPE_REPL(h, *Running().back());
    });
    RegisterSearch("OPE_SRC", [](ListDescriptor& d, std::optional<int> key) { BRW_SRC(d, key); });
}

}  // namespace bruvano
