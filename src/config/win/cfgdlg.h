#pragma once
// The configuration dialog (menu "Configurazione", and the first start without CONFIG.MEM).
#include <optional>
#include <string>

namespace bruvano {

inline constexpr const char* kFirstRunMarker = "noPAS";

// Opens the dialog; false when the level rule or the service password refused it. The first
// run passes kFirstRunMarker and is asked no password.
bool CFG_PRG(const std::optional<std::string>& marker = std::nullopt);

// The start with a CONFIG.MEM it cannot read (`error` says why): tells so, asks the service
// password and, only when it is given, opens the configuration to write the file whole again.
// True when the file reads soundly afterwards; false ends the program.
bool CFG_REPAIR(const std::string& error);

}  // namespace bruvano
