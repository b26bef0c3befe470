#pragma once
// Program-wide settings and variables of the run, and the small layout helpers every dialog
// and list window uses. The settings are fixed for the whole run; the variables are filled
// once by PRG_INIT at start (the window, font and icon objects are added by the GUI layer)
// and live until the program ends. Only the login changes the operator variables.
#include <array>
#include <string>
#include <string_view>

#include "gui/units.h"
#include "table/date.h"

namespace bruvano {

// Settings of the run. The table engine, the dates and the collation follow these values.
namespace settings {
inline constexpr const char* kTableEngine = "DBF/CDX";
inline constexpr const char* kLanguage = "IT";
inline constexpr const char* kCodePage = "IT850";  // Italian order, accented after their base letter
inline constexpr int kEpoch = 2000;                // two-digit years fall in 2000-2099
inline constexpr const char* kDateFormat = "dd-mm-yyyy";
inline constexpr bool kConfirm = true;          // a full edit field keeps the focus
inline constexpr int kDecimals = 0;             // numbers without a mask of their own ...
inline constexpr bool kFixedDecimals = true;    // ... show no decimals, rounded
inline constexpr bool kDeletedHidden = true;
inline constexpr bool kExclusive = false;       // tables open shared unless asked
inline constexpr bool kSoftSeek = true;
inline constexpr bool kBalloonTooltips = true;

// The maker's banner line on the message bar while no operator is logged in.
inline constexpr const char* kBanner = "Gestione Bruvano - Prestiti, restituzioni e molitura";
// The maker's line of the system information.
inline constexpr const char* kMaker = "Gestione Bruvano - programma per frantoi";
}  // namespace settings

// Edit modes of the record dialogs.
enum EditMode { kModeNew = 1, kModeChange = 2, kModeDelete = 3, kModeView = 4 };

struct ProgramState {
    std::string PRG_VER;
    std::string PRG_NAM;
    std::string PRG_TIT;   // title of the main window and of the message boxes
    std::string PRG_MSG;
    int PRG_CDOP = 0;      // logged operator: code, name, level
    std::string PRG_DSOP;
    int PRG_LVOP = 9;
    std::string PRG_DIR;   // folder of the executable, with its closing backslash
    std::string PRG_ARC;   // archive folder shown to the user: the working folder, where the tables are
    int PRG_WDT = 0;       // desktop size in pixels
    int PRG_HGH = 0;
    Date PRG_DATA;         // date of the run, kept across midnight
    std::array<std::string, 12> MESE_A;
    int SAY_H = gui::SAY_H;
    int GET_H = gui::GET_H;
    std::string PC_COD;
    std::string PC_ESI;
    std::string PZ_ESI;

    // PRG_DIR from the executable's full path: everything up to and including its last
    // backslash; empty when the path names no folder.
    void SetProgramPath(std::string_view exePath);
    // PRG_ARC from the folder the tables are opened in, given a closing backslash.
    void SetArchiveFolder(std::string_view folder);
    void SetDesktopSize(int width, int height);
};

// The one program state of the run.
ProgramState& Prg();

// Fills the variables above for a new run; the folder and the desktop size keep what their
// setters gave.
void PRG_INIT();

// The word of an edit mode ("Nuovo" ...), empty for any other mode.
std::string GET_DES(int mode);

// Rows of a label and of a field on line n of a data-entry dialog, in their text units.
double SAY_R(double n);
double GET_R(double n);
// A browse column width: p percent of the main window's client width, or of 1024 pixels.
double BRW_COL(double p, double clientWidth);
double DLG_COL(double p);

// A number as text without a width or mask of its own: rounded, no decimals, no padding.
std::string NumberText(double v);

// Text units of dialog coordinates (the table lives with the window classes).
using gui::ControlKind;
using gui::TextUnit;
using gui::TextUnitOf;
using gui::RowToPixels;
using gui::ColToPixels;

}  // namespace bruvano
