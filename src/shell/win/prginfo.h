#pragma once
// The about box of the "?" menu and the system information it shows on request.
namespace bruvano {

// "Informazioni sul programma": the logo, "&Sistema" and "&OK"; true when it closes.
bool PRG_INFO();
// The facts about the computer and the installation in one information box; true.
bool INFO_SYS();
// The "?" menu's "&Informazioni" (task PRG_INFO).
void RegisterAboutBox();

}  // namespace bruvano
