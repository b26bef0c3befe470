#pragma once
// The values of the settings file shipped with the program, which tests install explicitly.
#include "operators/settings.h"

namespace bruvano::test {

inline ProgramSettings ShippedSettings() {
    ProgramSettings s;
    s.servicePassword = "TRAQ";
    s.operatorKey = "KLAVMIRT2096";
    return s;
}

// Installed before any test runs, as the start sequence would from the shipped file.
inline const bool kShippedSettingsInstalled = (SetCurrentSettings(ShippedSettings()), true);

}  // namespace bruvano::test
