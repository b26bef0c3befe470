/*
 * Holds the single ProgramState of the run, built on the first call to Prg(), and the small text
 * and layout helpers. PRG_INIT overwrites the version, titles, operator, date, month names and
 * masks, but leaves PRG_DIR, PRG_ARC and the desktop size alone. Their setters may therefore run
 * before or after it.
 */
#include "shell/settings.h"

#include <cmath>

#include "gui/picture.h"

#ifndef BRUVANO_TITLE
#define BRUVANO_TITLE "Gestione Bruvano"
#endif

namespace bruvano {

ProgramState& Prg() {
    static ProgramState state;
    return state;
}

void ProgramState::SetProgramPath(std::string_view exePath) {
    // Only backslashes are searched: "C:\Prog\run.exe" gives "C:\Prog\", while a path with only
    // forward slashes gives an empty PRG_DIR.
    const size_t cut = exePath.find_last_of('\\');
    PRG_DIR = cut == std::string_view::npos ? std::string() : std::string(exePath.substr(0, cut + 1));
}

void ProgramState::SetArchiveFolder(std::string_view folder) {
    PRG_ARC = std::string(folder);
    // "D:\dati" becomes "D:\dati\"; "D:/dati/" is kept as it is; an empty folder stays empty.
    if (!PRG_ARC.empty() && PRG_ARC.back() != '\\' && PRG_ARC.back() != '/') PRG_ARC += '\\';
}

void ProgramState::SetDesktopSize(int width, int height) {
    PRG_WDT = width;
    PRG_HGH = height;
}

void PRG_INIT() {
    ProgramState& p = Prg();
    p.PRG_VER = "1.2";
    p.PRG_NAM = std::string(BRUVANO_TITLE) + " - Release " + p.PRG_VER;
    p.PRG_TIT = p.PRG_NAM;
    p.PRG_MSG = settings::kBanner;
    p.PRG_CDOP = 0;
    p.PRG_DSOP = "Nessun Operatore";
    p.PRG_LVOP = 9;
    p.PRG_DATA = Date::Today();
    for (int m = 1; m <= 12; ++m) p.MESE_A[m - 1] = MonthName(m);
    p.SAY_H = gui::SAY_H;
    p.GET_H = gui::GET_H;
    p.PC_COD = "@E 999,999";
    p.PC_ESI = "@E 999,999";
    p.PZ_ESI = "@ZE 999,999";
}

std::string GET_DES(int mode) {
    switch (mode) {
    case kModeNew: return "Nuovo";
    case kModeChange: return "Modifica";
    case kModeDelete: return "Cancella";
    case kModeView: return "Visualizza";
    default: return "";
    }
}

double SAY_R(double n) { return n + 0.45; }
double GET_R(double n) { return n + n * 0.15 + 0.5; }
// BRW_COL(25, 800) = 200; DLG_COL(25) = 256.
double BRW_COL(double p, double clientWidth) { return p * clientWidth / 100; }
double DLG_COL(double p) { return p * 1024 / 100; }

std::string NumberText(double v) {
    // NaN or infinity shows as ten asterisks instead of a number.
    return std::isfinite(v) ? RoundedNumber(v, 0) : std::string(10, '*');
}

}  // namespace bruvano
