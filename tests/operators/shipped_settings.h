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

}  // namespace bruvano::test
