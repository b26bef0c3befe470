#pragma once
// The configuration dialog (menu "Configurazione", and the first start without CONFIG.MEM).
#include <optional>
#include <string>

namespace bruvano {

inline constexpr const char* kFirstRunMarker = "noPAS";

// Opens the dialog; false when the level rule or the service password refused it. The first
// run passes kFirstRunMarker and is asked no password.
bool CFG_PRG(const std::optional<std::string>& marker = std::nullopt);

}  // namespace bruvano
