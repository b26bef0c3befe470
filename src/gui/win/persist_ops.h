#pragma once
// The operations that a designer event ("OnClick" = "FOR_BRW") may name. An event text is
// outside input: it binds only a name that the program's registry of routines really holds,
// found through the one lookup installed here (the shell installs it at start; tests install
// their own). Without a lookup no name binds.
#include <functional>
#include <string>
#include <vector>

#include "gui/win/window.h"

namespace bruvano::gui {

// Runs on the window the event calls on (the window itself when it has no parent, else its
// parent; for a menu item the window holding the menu), with the event's arguments.
using WindowOperation = std::function<Answer(TWindow& target, const std::vector<LPARAM>& args)>;
// The operation of that name, or an empty function when there is none.
using OperationLookup = std::function<WindowOperation(const std::string& cName)>;

// Installs the lookup; answers the previous one.
OperationLookup SetOperationLookup(OperationLookup lookup);
WindowOperation FindOperation(const std::string& cName);

}  // namespace bruvano::gui
