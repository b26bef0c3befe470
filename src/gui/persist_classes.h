#pragma once
// What the window classes persist: their member lists with the kind of each member, and their
// designer events. Plain data, so the registry can take them before any object exists.
#include "gui/persist.h"

namespace bruvano::gui {

const PClassInfo& WindowPersistInfo();
const PClassInfo& FontPersistInfo();
const PClassInfo& BrushPersistInfo();
const PClassInfo& MenuPersistInfo();
const PClassInfo& MenuItemPersistInfo();
const PClassInfo& ColumnPersistInfo();

}  // namespace bruvano::gui
