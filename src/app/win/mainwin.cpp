/*
 * Builds the program's main MDI window and runs its start. PrepareRun sets the program-wide
 * variables, the settings and the shell's hooks. StartMainWindow then builds the menu, the bar of
 * four tasks, the date label and the message bar, and shows the window. Once the window is up, its
 * init runs PRG_START: the tables, the configuration, the password and login, and the hot keys.
 * MainParts holds the window's parts, shared by these routines and by the resize and paint
 * handlers. Menu items, bar buttons and hot keys all start their tasks by name through RunTask.
 */
#include "app/win/mainwin.h"

#include <windows.h>

#include <algorithm>
#include <filesystem>

#include "app/gendbf.h"
#include "config/config.h"
#include "gui/msgbox.h"
#include "gui/text.h"
#include "gui/win/gdi.h"
#include "gui/win/persist_ops.h"
#include "gui/win/shared.h"
#include "operators/login.h"
#include "operators/settings.h"
#include "shell/mainparts.h"
#include "shell/registry.h"
#include "shell/settings.h"
#include "shell/errorsys.h"
#include "shell/win/errorsys_win.h"
#include "shell/win/shellui.h"
#include "table/table.h"

namespace bruvano {
namespace {
using namespace gui;

// When set, a refused start calls this in place of QuitProgram and then simply stops instead of
// ending the process.
std::function<void()> g_quitHook;
// Problems found by PrepareRun are kept here until PRG_START shows them once, in a single alert,
// and clears them.
std::vector<std::string> g_settingsProblems;

// The configuration is read from the current directory, the same folder PrepareRun records as the
// archives' folder.
std::filesystem::path WorkingFolder() { return std::filesystem::current_path(); }

// Each child window closes its own table as it closes; IND_DBF relies on this before it rebuilds
// the indexes.
void CloseChildWindows() {
    if (auto w = MainParts().OMAINWIN; w && w->oWndClient) w->oWndClient->CloseAll();
}

// The Windows date and time settings.
void OpenDateTimeSettings() {
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    // CreateProcessW may write into its command-line buffer, so the command must be a writable
    // array, not a literal.
    wchar_t cmd[] = L"control.exe timedate.cpl";
    if (CreateProcessW(nullptr, cmd, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
        // Both handles are closed at once because the program neither waits for the settings panel
        // nor tracks it.
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
    }
}

// The menu anew: the operators' item follows the configuration.
void RefreshMainMenu() {
    // MAINMENU reads the configuration anew, so a saved change to the operators' switch shows up
    // here.
    auto w = MainParts().OMAINWIN;
    if (!w || !w->hWnd) return;
    auto menu = MAINMENU();
    w->SetMenu(menu);
    // The MDI client is given the new menu and its window submenu so that it keeps listing the
    // open child windows there.
    if (w->oWndClient && w->oWndClient->hWnd)
        SendMessageW(w->oWndClient->hWnd, WM_MDISETMENU, reinterpret_cast<WPARAM>(menu->Handle()),
                     reinterpret_cast<LPARAM>(menu->oWindowMenu ? menu->oWindowMenu->hMenu : nullptr));
    DrawMenuBar(w->hWnd);
}

// The lambda captures its own copy of the task name and runs the task by name whenever the item is
// chosen.
void MenuItem(const char* prompt, const char* bitmap, const char* task) {
    std::string t = task;
    MENUADDITEM({.cPrompt = prompt, .bAction = [t](TMenuItem&) { RunTask(t); }, .cResName = bitmap});
}

}  // namespace

MainWindowParts& MainParts() {
    static MainWindowParts p;
    return p;
}

std::shared_ptr<TMenu> MAINMENU() {
    // The operators' table item is added only when the configuration enables operators.
    const bool oper = LoadConfig(WorkingFolder()).config.oper;
    // MENUBEGIN and MENUEND nest: each submenu opens after its top-level item and closes before
    // the next top-level item.
    auto menu = MENUBEGIN({.l2007 = true});
    MENUADDITEM({.cPrompt = "Archivio"});
    MENUBEGIN();
    MenuItem("Archivio Produttori", "FOR_MENU", "FOR_BRW");
    if (oper) {
        MENUADDITEM({});
        MenuItem("Tabella Operatori", "OPE_MENU", "OPE_BRW");
    }
    MENUEND();
    MENUADDITEM({.cPrompt = "Bruvano"});
    MENUBEGIN();
    MenuItem("Prestito/Restituzione", "BRV_MENU", "BRV_NEW");
    MENUADDITEM({});
    MenuItem("Elenco Prestiti/Restituzioni", "ELE_MENU", "BRV_BRW");
    MENUEND();
    MENUADDITEM({.cPrompt = "Molitura"});
    MENUBEGIN();
    MenuItem("Molitura Bruvano Pieni", "MOL_MENU", "MOL_BRV");
    MENUADDITEM({});
    MenuItem("Situazione Bruvano Pieni", "LQVA_MENU", "SIT_MOL");
    MENUEND();
    MENUADDITEM({.cPrompt = "Riepiloghi"});
    MENUBEGIN();
    MenuItem("Riepiloghi Bruvano da Restituire", "FSCA_MENU", "RIEP_REST");
    MENUADDITEM({});
    MenuItem("Riepilogo Movimenti Prestito/Restituzione x Produttore", "FSR_MENU", "RIEP_PRD");
    MenuItem("Riepilogo Movimenti Prestito/Restituzione x Locazione", "FSR_MENU", "RIEP_LOC");
    MENUADDITEM({});
    MenuItem("Riepiloghi Bruvano Prestati ai Produttori", "CNG_MENU", "RIEP_BRV");
    MENUEND();
    MENUADDITEM({.cPrompt = "Utility"});
    MENUBEGIN();
    MenuItem("Rubrica Telefonica", "RUB_MENU", "RUB_TEL");
    MENUADDITEM({});
    MenuItem("Verifica Archivi", "XINDX_MEN", "IND_DBF");
    MENUADDITEM({});
    MenuItem("Configurazione", "XCNFG_MEN", "CFG_PRG");
    MENUEND();
    menu->AddMdi();
    menu->AddInfo({.bAbout = [] { RunTask("PRG_INFO"); }, .cPrgDir = Prg().PRG_DIR});
    MENUEND();
    return menu;
}

void MAIN_DATA() {
    auto& p = MainParts();
    if (!p.OMAINBAR) return;
    auto font = TFont::New("Arial", 0, 46, true);
    p.OMAINDATA = TSay::New(10, DateLabelLeft(Prg().PRG_WDT), MainDateText(Prg().PRG_DATA), p.OMAINBAR, 700, 55, font,
                            true, RGB(0, 0, 128), RGB(207, 221, 239), false, true);
    font->End();
    // Placed for the desktop's width, the label would lose its right end (the year) in a
    // window narrower than the desktop: it keeps its distance from the window's right edge,
    // never over the bar's buttons.
    if (p.OMAINWIN)
        p.OMAINWIN->bResized = [](int, int nWidth, int) {
            // Example: if DateLabelLeft gives 300 and a bar button's right edge is at 400, the
            // label moves to 408.
            auto& parts = MainParts();
            if (!parts.OMAINDATA || !parts.OMAINDATA->hWnd || !parts.OMAINBAR || nWidth <= 0) return;
            int left = DateLabelLeft(nWidth);
            for (const auto& b : parts.OMAINBAR->Buttons())
                if (b->hWnd) left = std::max(left, b->nRight + 8);
            parts.OMAINDATA->Move(10, left);
        };
}

void MAIN_MSG() {
    auto& p = MainParts();
    if (!p.OMAINWIN) return;
    // The previous bar is destroyed first, because MAIN_MSG runs again whenever an operator logs
    // in.
    if (p.OMAINMSG && p.OMAINMSG->hWnd) DestroyWindow(p.OMAINMSG->hWnd);
    auto bar = TMsgBar::New(p.OMAINWIN, "", false, true, true, true);
    const std::string who =
        Prg().PRG_CDOP > 0 ? INFO_OP(LoggedOperator{Prg().PRG_CDOP, Prg().PRG_DSOP, Prg().PRG_LVOP}, Prg().PRG_MSG)
                           : Prg().PRG_MSG;
    TMsgItem::New(bar, "Archivi: " + Prg().PRG_ARC, ArchiveItemWidth(Prg().PRG_WDT));
    TMsgItem::New(bar, who, 389);
    // The folder and the operator stand first, left of the keyboard, date and clock.
    std::rotate(bar->aItem.begin(), bar->aItem.end() - 2, bar->aItem.end());
    // After the rotation the bar's last two items are its own; a click on either opens the Windows
    // date and time settings.
    for (size_t i = bar->aItem.size() - 2; i < bar->aItem.size(); ++i) bar->aItem[i]->bAction = OpenDateTimeSettings;
    p.OMAINMSG = bar;
    bar->Adjust();
    bar->Refresh(false);
}

void PRG_SFONDO(HDC hDC) {
    auto& p = MainParts();
    // The picture is read from file again on every paint, and the previous bitmap is freed first
    // so that repeated paints do not leak it.
    if (p.OMAINBMP) {
        DeleteObject(p.OMAINBMP);
        p.OMAINBMP = nullptr;
    }
    const std::wstring file = Widen(Prg().PRG_DIR + "SFONDO.BMP");
    p.OMAINBMP = static_cast<HBITMAP>(LoadImageW(nullptr, file.c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE));
    // If the file is missing, OMAINBMP stays null and nothing is drawn, so the window keeps its
    // plain background.
    if (!p.OMAINBMP || !p.OMAINWIN || !p.OMAINWIN->hWnd) return;
    BITMAP bm{};
    GetObjectW(p.OMAINBMP, sizeof bm, &bm);
    RECT outer{};
    GetWindowRect(p.OMAINWIN->hWnd, &outer);
    HDC mem = CreateCompatibleDC(hDC);
    HGDIOBJ old = SelectObject(mem, p.OMAINBMP);
    SetStretchBltMode(hDC, HALFTONE);
    // The window's outer rectangle, frame included, is used as the size, so the picture is
    // stretched to the whole window; HALFTONE smooths the scaling.
    StretchBlt(hDC, 0, 0, outer.right - outer.left, outer.bottom - outer.top, mem, 0, 0, bm.bmWidth, bm.bmHeight,
               SRCCOPY);
    SelectObject(mem, old);
    DeleteDC(mem);
}

[[noreturn]] void QuitProgram() {
    // Errors from closing the tables are swallowed so that the process still ends with code 0.
    try {
        Tables::CloseAll();
    } catch (...) {
    }
    ExitProcess(0);
}

void SetQuitHook(std::function<void()> hook) { g_quitHook = std::move(hook); }

void PRG_START() {
    if (!g_settingsProblems.empty()) {
        std::string text;
        // The problem lines are joined with CRLF into a single alert.
        for (const auto& l : g_settingsProblems) text += (text.empty() ? "" : "\r\n") + l;
        MSGALERT(text, Prg().PRG_TIT);
        g_settingsProblems.clear();
    }
    // The tables and indexes are made ready before any configuration, password or login step runs.
    GEN_DBF();
    const std::filesystem::path folder = WorkingFolder();
    ConfigLoad cfg = LoadConfig(folder);
    const StartHooks& hooks = GetStartHooks();
    // The first-run configuration is offered only when no configuration file exists; it is reread
    // just after, since that step may have written it.
    if (!cfg.exists && hooks.firstRunConfiguration) hooks.firstRunConfiguration();
    // Without a hook the process ends here; with a hook, the hook returns and PRG_START returns
    // with it, leaving the rest of the start undone.
    auto refused = [] {
        if (!g_quitHook) QuitProgram();
        g_quitHook();
    };
    cfg = LoadConfig(folder);
    // A settings file that cannot be read fails closed: its switches may have lost a gate.
    if (cfg.exists && !cfg.error.empty()) {
        // The damaged-configuration hook must return true, meaning the problem was dealt with, or
        // the start is refused; on true, the configuration is read again.
        if (!hooks.damagedConfiguration || !hooks.damagedConfiguration(cfg.error)) return refused();
        cfg = LoadConfig(folder);
    }
    // The caption is set only when the configuration makes it differ from the plain program title.
    if (auto w = MainParts().OMAINWIN; w && cfg.exists) {
        const std::string caption = MainCaption(cfg.config.rag1, cfg.config.rag2, Prg().PRG_VER, Prg().PRG_TIT);
        if (caption != Prg().PRG_TIT) w->SetText(caption);
    }
    // The configuration is reread for each check, since the earlier steps may have changed it.
    if (LoadConfig(folder).config.pswd && hooks.startupPassword && !hooks.startupPassword()) return refused();
    if (LoadConfig(folder).config.oper && hooks.operatorLogin && !hooks.operatorLogin()) return refused();
    // F1 to F4 start the same four tasks as the bar's buttons, in the same order.
    const std::pair<int, const char*> keys[] = {
        {VK_F1, "FOR_BRW"}, {VK_F2, "BRV_NEW"}, {VK_F3, "MOL_BRV"}, {VK_F4, "SIT_MOL"}};
    for (const auto& [vk, task] : keys) {
        std::string t = task;
        SETKEY(vk, [t](const std::string&, int, TWindow*) -> Answer {
            RunTask(t);
            return 0;
        });
    }
}

std::vector<std::string> PrepareRun() {
    PRG_INIT();
    wchar_t exe[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, exe, MAX_PATH);
    Prg().SetProgramPath(Narrow(exe));
    // The tables are opened by their names alone: in the working folder.
    wchar_t cwd[MAX_PATH] = {};
    GetCurrentDirectoryW(MAX_PATH, cwd);
    Prg().SetArchiveFolder(Narrow(cwd));
    Prg().SetDesktopSize(GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
    SettingsLoad s = LoadSettings(std::filesystem::path(Widen(Prg().PRG_DIR)));
    SetCurrentSettings(s.settings);
    AddSecret(s.settings.servicePassword);
    AddSecret(s.settings.operatorKey);
    SetMsgTitle(Prg().PRG_TIT);
    // The operations a window's designer events may name are the tasks of this registry.
    SetOperationLookup([](const std::string& name) -> WindowOperation {
        if (!HasTask(name)) return {};
        return [name](TWindow&, const std::vector<LPARAM>&) -> Answer {
            RunTask(name);
            return std::nullopt;
        };
    });
    InstallWindowedShell();
    // IND_DBF is registered only if nothing has registered it already, so an earlier registration
    // wins.
    if (!HasTask("IND_DBF")) RegisterTask("IND_DBF", [] { IND_DBF(CloseChildWindows); });
    OnShellEvent(ShellEvent::ConfigurationSaved, RefreshMainMenu);
    OnShellEvent(ShellEvent::OperatorLoggedIn, MAIN_MSG);
    return s.problems;
}

std::shared_ptr<TMdiFrame> StartMainWindow() {
    // The problems wait in g_settingsProblems until PRG_START runs, once the window is up and can
    // show an alert.
    g_settingsProblems = PrepareRun();
    CreateSharedFonts();
    auto& p = MainParts();
    p.OMAINICO = TIcon::New("BRV_ICO");
    auto menu = MAINMENU();
    // The window is sized to 90% of the desktop; this is its restored size, since it is shown
    // maximized.
    p.OMAINWIN = TMdiFrame::New({.nTop = 0, .nLeft = 0, .nBottom = Prg().PRG_HGH * 0.9, .nRight = Prg().PRG_WDT * 0.9,
                                 .cTitle = Prg().PRG_TIT, .nStyle = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN,
                                 .oMenu = menu, .oIcon = p.OMAINICO, .nClrFore = RGB(0, 0, 0),
                                 .nClrBack = RGB(255, 255, 255), .lPixel = true,
                                 .hWindowMenu = menu->oWindowMenu ? menu->oWindowMenu->hMenu : nullptr});
    SetMainWindow(p.OMAINWIN);
    p.OMAINBAR = TBar::New({.oWnd = p.OMAINWIN, .nBtnWidth = 75, .nBtnHeight = 70, .l3D = false, .l2007 = true});
    // Right-clicks on the bar are taken and do nothing.
    p.OMAINBAR->bRClicked = [](int, int, int, TWindow&) -> Answer { return 0; };
    struct Btn { const char* bmp; const char* caption; const char* tip; const char* task; };
    for (const Btn& b : {Btn{"FOR_GET", "Produttori", "F1 - Archivio Produttori", "FOR_BRW"},
                         Btn{"BRV_GET", "Bruvano", "F2 - Prestito/Restituzione Bruvano", "BRV_NEW"},
                         Btn{"MOL_GET", "Molitura", "F3 - Molitura Bruvano Pieni", "MOL_BRV"},
                         Btn{"LQVA_GET", "Situazione", "F4 - Situazione Bruvano Pieni", "SIT_MOL"}}) {
        std::string t = b.task;
        p.OMAINBAR->NewBtn({.cBmp1 = b.bmp, .cCaption = b.caption, .bAction = [t](TBtnBmp&) { RunTask(t); },
                            .lGroup = true, .cToolTip = b.tip});
    }
    MAIN_DATA();
    MAIN_MSG();
    // The error handler counts the start as done only after PRG_START returns; until then an
    // escaping error ends the run.
    p.OMAINWIN->bInit = [](TWindow&) -> Answer {
        PRG_START();
        ErrorsysStartDone();
        return std::nullopt;
    };
    p.OMAINWIN->Activate({.cShow = "MAXIMIZED",
                          .bPainted = [](HDC hDC, PAINTSTRUCT*, TWindow&) -> Answer {
                              PRG_SFONDO(hDC);
                              return std::nullopt;
                          },
                          .bValid = [](TWindow&) { return MSGYESNO(kEndQuestion, Prg().PRG_TIT); }});
    return p.OMAINWIN;
}

int MAIN() {
    // This is checked before StartMainWindow, which runs the message loop only when none is
    // running yet.
    const bool ownLoop = !IsLoopRunning();
    StartMainWindow();
    if (ownLoop) {
        // The tables and bitmap are released only after this function's own loop has ended; when a
        // caller's loop drives the window, the parts are left in place.
        Tables::CloseAll();
        auto& p = MainParts();
        if (p.OMAINBMP) DeleteObject(p.OMAINBMP);
        p = MainWindowParts{};
    }
    return 0;
}

}  // namespace bruvano
