// The configuration dialog. The start-up password field starts blank and never shows the
// stored verifier; the save turns what was typed (or an earlier release's clear password)
// into a verifier, so no clear password is written.
#include "config/win/cfgdlg.h"

#include <windows.h>

#include <filesystem>

#include "config/config.h"
#include "config/password.h"
#include "gui/error.h"
#include "gui/msgbox.h"
#include "gui/win/bitmap.h"
#include "gui/win/dialog.h"
#include "gui/win/kit.h"
#include "gui/win/shared.h"
#include "operators/levels.h"
#include "operators/optable.h"
#include "operators/win/gates.h"
#include "shell/errorsys.h"
#include "shell/registry.h"
#include "shell/settings.h"
#include "taxcodes/win/taxfields.h"

namespace bruvano {
namespace {
using namespace gui;

// CFG_REG: the settings of the open dialog into CONFIG.MEM; the main menu follows them.
void CFG_REG(CompanyConfig& c, std::string& passwordField) {
    // Done before the field is blanked, since the typed text is needed here. A blank field with a
    // verifier already stored keeps that verifier.
    c.pass = StoredPasswordForSave(passwordField, c.pass);
    // Blanked in place, so the length stays at 15 and the buffer bound to the field keeps its
    // size.
    std::fill(passwordField.begin(), passwordField.end(), ' ');
    // Retries while the error handler answers a logical true. Any other answer returns with the
    // file unsaved, with no confirmation and no ConfigurationSaved event.
    for (;;) {
        std::string error;
        if (SaveConfig(std::filesystem::current_path(), c, &error)) break;
        ErrorObject e;
        e.genCode = 20;
        e.subSystem = "CONFIG";
        e.description = error;
        e.fileName = kConfigFileName;
        e.operation = "CFG_REG";
        e.canRetry = true;
        Value answer = RaiseError(e);
        if (!(answer.IsLogical() && answer.Logical())) return;
    }
    MSGINFO(kConfigSaved, kConfigTitle);
    RaiseShellEvent(ShellEvent::ConfigurationSaved);
}

// The dialog itself, once the level rule and the password have let the user in.
void ConfigDialog() {
    // Only the loaded settings are used; a load error is not looked at here, so the dialog opens
    // on whatever settings the load returns.
    CompanyConfig c = LoadConfig(std::filesystem::current_path()).config;
    for (const ConfigSetting& s : kConfigSettings)
        if (s.text && s.width > 0) (c.*s.text).resize(std::max<size_t>((c.*s.text).size(), s.width), ' ');
    // Fifteen blanks give room for up to 15 typed characters.
    std::string password(15, ' ');
    SecretScope secret(password);

    auto font = TFont::New("Arial", 0, 18, true);
    auto getFont = TFont::New("Lucida Console", 0, 18);
    auto icon = TIcon::New("XCNFG_ICO");
    auto dlg = TDialog::New({.nTop = 0, .nLeft = 0, .nBottom = 27.2, .nRight = 95, .cTitle = kConfigTitle,
                             .oIcon = icon, .oFont = font});
    auto folder = TFolder::New(0.2, 0.5, {" Generale ", " Opzioni "}, dlg, 370, 170);
    WndPtr gen = folder->aDialogs[0];
    WndPtr opt = folder->aDialogs[1];

    auto label = [&](double line, double col, const char* text, int width, bool right) {
        TSay::New(SAY_R(line), col, text, gen, width, SAY_H, nullptr, false, {}, {}, false, right);
    };
    auto field = [&](double line, double col, std::string& var, int width, const char* pict,
                     LogicCb valid = nullptr) {
        return TGet::New({.nRow = GET_R(line), .nCol = col, .bSetGet = BindVar(var), .oWnd = gen, .nWidth = width,
                          .nHeight = GET_H, .cPict = pict, .bValid = std::move(valid), .oFont = getFont});
    };
    std::shared_ptr<TGet> prov, cap;
    label(0.4, 0, "RAGIONE SOCIALE", 77, true);
    field(0.4, 10, c.rag1, 280, "@K");
    field(1.4, 10, c.rag2, 280, "@K");
    label(2.4, 0, "INDIRIZZO", 77, true);
    field(2.4, 10, c.via, 280, "@K");
    label(3.4, 0, "COMUNE", 77, true);
    field(3.4, 10, c.citta, 170, "@K!",
          [&prov, &cap](TWindow& self) { return COMUNE(static_cast<TGet&>(self), prov.get(), cap.get()); });
    label(3.4, 42.5, "PROV.", 0, false);
    prov = field(3.4, 35.4, c.prov, 16, "@K!");
    label(3.4, 50.5, "C.A.P.", 0, false);
    cap = field(3.4, 41, c.cap, 32, "@K!");
    label(4.4, 0, "PARTITA IVA", 77, true);
    field(4.4, 10, c.piva, 65, "@!", [](TWindow& self) { return PIVA_CHK(static_cast<TGet&>(self)); });
    label(4.4, 31.2, "CODICE FISCALE", 77, true);
    field(4.4, 33.4, c.cf, 93, "@!", [](TWindow& self) { return CF_CHK(static_cast<TGet&>(self)); });
    label(5.4, 0, "TELEFONO", 77, true);
    field(5.4, 10, c.tel, 280, "");
    label(6.4, 0, "FAX", 77, true);
    field(6.4, 10, c.fax, 280, "");
    label(7.4, 0, "E-MAIL", 77, true);
    field(7.4, 10, c.email, 280, "");
    label(8.4, 0, "SITO WEB", 77, true);
    field(8.4, 10, c.web, 280, "");

    TCheckBox::New(GET_R(0.4), 1, "ATTIVA PASSWORD AD INIZIO PROGRAMMA", BindVar(c.pswd), opt, 230, 10,
                   [opt](TWindow&) { opt->AEvalWhen(); });
    auto pass = TGet::New({.nRow = GET_R(0.4), .nCol = 31, .bSetGet = BindVar(password), .oWnd = opt, .nWidth = 90,
                           .nHeight = GET_H, .oFont = getFont, .bWhen = [&c](TWindow&) { return c.pswd; },
                           .lPassword = true});
    GuardPasswordField(*pass);
    TCheckBox::New(GET_R(1.4), 1, "ATTIVARE GESTIONE OPERATORI", BindVar(c.oper), opt, 250, 10);

    TButton::New(10, 1.5, "&SALVA", dlg,
                 [&](TButton&) {
                     // Saving with the start-up password switched on but nothing usable to store
                     // is refused. The password field gets the focus instead.
                     if (StartupPasswordMissing(c, password)) {
                         // Saved so, only the service password would open the next start.
                         MSGALERT(kNoStartupPassword, kConfigTitle);
                         folder->SetOption(2);
                         pass->SetFocus();
                         return;
                     }
                     CFG_REG(c, password);
                     dlg->End(1);
                 },
                 52, 18, false, false, false, OBTNFNT);
    // Closes the dialog with nothing saved.
    TButton::New(10, 12, "&ESCI", dlg, [dlg](TButton&) { dlg->End(2); }, 52, 18, false, false, true, OBTNFNT);
    auto bmp = TBitmap::New({.nRow = 12.7, .nCol = 42.5, .nWidth = 28, .nHeight = 28, .cResName = "XCNFG_GET",
                             .lNoBorder = true, .oWnd = dlg});
    bmp->lTransparent = true;
    dlg->Activate({.lCentered = true, .bInit = [opt](TWindow&) -> Answer {
                       // Applies the When rules at the start as well, so the password field
                       // matches the loaded pswd setting.
                       opt->AEvalWhen();
                       return std::nullopt;
                   }});
    font->End();
    getFont->End();
    // The typed text is blanked again when the dialog closes, whether or not it was saved.
    std::fill(password.begin(), password.end(), ' ');
}

}  // namespace

bool CFG_PRG(const std::optional<std::string>& marker) {
    // In view-only mode the dialog is refused before any password is asked.
    if (OPE_LIVE(kModeNew) == kModeView) {
        MSGALERT(kNoPermission, Prg().PRG_TIT);
        return false;
    }
    const bool firstRun = marker && *marker == kFirstRunMarker;
    // Only the first-run marker skips the service password. Any other marker, or none, must pass
    // PASSWORD first.
    if (!firstRun && !PASSWORD()) return false;
    ConfigDialog();
    // True once the dialog has been shown, whether it was saved or left with ESCI.
    return true;
}

bool CFG_REPAIR(const std::string& error) {
    MSGSTOP(DamagedConfigAtStart(error), Prg().PRG_TIT);
    if (!PASSWORD()) return false;
    ConfigDialog();
    const ConfigLoad again = LoadConfig(std::filesystem::current_path());
    // The file is read again, so leaving the dialog without saving, or a failed save, returns
    // false.
    return again.exists && again.error.empty();
}

}  // namespace bruvano
