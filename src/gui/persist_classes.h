#pragma once
// What the window classes persist: their member lists with the kind of each member, and their
// designer events. Plain data, so the registry can take them before any object exists.
//
// The plain window's list is fixed; every other window class has its own, written in its
// order. Members of the plain window's list that a class does not write it still reads, read
// only: every class was once written with the plain window's list.
#include <vector>

#include "gui/persist.h"

namespace bruvano::gui {

const PClassInfo& WindowPersistInfo();
const PClassInfo& FontPersistInfo();
const PClassInfo& BrushPersistInfo();
const PClassInfo& MenuPersistInfo();
const PClassInfo& MenuItemPersistInfo();
const PClassInfo& ColumnPersistInfo();

// The dialog, with its controls.
const PClassInfo& DialogPersistInfo();
// The controls: TSAY, TBUTTON, TGROUP, TGET, TCHECKBOX, TRADIO, TLISTBOX, TCOMBOBOX, TFOLDER,
// TWBROWSE, TBITMAP, TBAR and the bar's buttons TBTNBMP.
const std::vector<const PClassInfo*>& ControlPersistInfos();
const PClassInfo& ControlPersistInfo(const std::string& cClass);  // one of them by name

}  // namespace bruvano::gui
