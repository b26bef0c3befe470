#pragma once
// The phone book's two dialogs: the phone book itself (the list of names and the read-only
// detail pages) and the entry dialog, with the list's keys.
#include "phonebook/phonebook.h"

namespace bruvano {

// The phone-book dialog (menu "Utility" / "Rubrica Telefonica"); true once it has closed.
bool RUB_TEL();
// The entry dialog in a requested mode (1 new, 2 change, 3 delete, 4 show), following the
// logged operator's level; false without a dialog when modes 2 to 4 find no current entry.
bool RUB_GET(int mode, ListDescriptor& d);
// The list's key handler; true.
bool RUB_KEY(PhoneBookDescriptor& d, int key);
// RUB_TEL as a task and RUB_GET, RUB_STA, RUB_SRC as routines found by name.
void RegisterPhoneBook();

}  // namespace bruvano
