#pragma once
// The two gates of the start (the password prompt and the operator login), the operator
// picker behind the login's code field, and the rule every password field follows.
#include <memory>
#include <optional>
#include <string>

#include "gui/win/browse.h"
#include "gui/win/get.h"

namespace bruvano {

// The password prompt: with a stored start-up password (c_PASS) the typed text must pass its
// check; with none, or an empty one, it must be the service password. False when cancelled
// or wrong, without a message.
bool PASSWORD(const std::optional<std::string>& cPass = std::nullopt);

// The operator login: true when it succeeded or was not needed (the table opens and holds
// no operator); false when cancelled, refused, or when the table cannot be opened. A damaged
// table is named, and the service password may run the archive check to mend it first.
bool OPE_LOGIN();

// A password field lets nothing out: no copy, no cut, no context menu.
void GuardPasswordField(gui::TGet& field);

// The three columns of an operators browse ("Codice", "Descrizione Operatore", "Livello")
// on the handle `alias`, with the widths in percent of the main window's client width; a
// click on the first two headers orders by code or by name.
std::shared_ptr<gui::TWBrowse> OperatorsBrowse(const std::string& alias, gui::TWBrowse::NewArgs args,
                                               const std::vector<double>& widthPercent);

}  // namespace bruvano
