// Persistence of menus and their items: a menu keeps its items ("aItems") and its variable
// name; an item its prompt, message, flags, accelerator and sub-menu. Pictures and callback
// actions have no packed form; an item read back runs its "OnClick" operation. Items loaded
// into a menu replace the ones it had.
#include "gui/persist_classes.h"
#include "gui/win/menu.h"
#include "gui/win/persist_ops.h"

namespace bruvano::gui {

// ---------------------------------------------------------------- TMenu

const PClassInfo& TMenu::PersistInfo() const { return MenuPersistInfo(); }

PValue TMenu::GetProperty(const std::string& cName) {
    if (cName == "cVarName") return cVarName;
    if (cName == "aItems") return PValue(PArray(aMenuItems.begin(), aMenuItems.end()));
    return {};
}

void TMenu::SetProperty(const std::string& cName, const PValue& v) {
    if (cName == "cVarName") cVarName = v.Text();
    if (cName == "aItems") {
        // The menu becomes the one saved: what it held before goes.
        DelItems();
        for (const auto& e : v.Items())
            if (auto it = e.ObjectAs<TMenuItem>()) Add(it);
    }
}

PersistentPtr TMenu::Fresh() const { return std::make_shared<TMenu>(); }

// The menu has no moment of its own to run it: the name is kept for the text form and the
// next save, and only a name the program has is kept.
bool TMenu::BindEvent(const std::string& cEvent, const std::string& cOperation) {
    return cEvent == "OnInit" && FindOperation(cOperation) != nullptr;
}

void TMenu::AfterLoad() {
    BuildAccelerators();
    Initiate();
    if (auto w = oWnd.lock(); w && !lPopup && w->oMenu.get() == this) w->SetMenu(shared_from_this());
}

bool TMenu::Load(std::string_view cText) { return LoadObjectText(*this, cText); }

// ---------------------------------------------------------------- TMenuItem

const PClassInfo& TMenuItem::PersistInfo() const { return MenuItemPersistInfo(); }

PValue TMenuItem::GetProperty(const std::string& cName) {
    if (cName == "cPrompt") return cPrompt;
    if (cName == "cMsg") return cMsg ? PValue(*cMsg) : PValue();
    if (cName == "lChecked") return lChecked;
    if (cName == "lActive") return lActive;
    if (cName == "lHelp") return lHelp;
    if (cName == "lBreak") return lBreak;
    if (cName == "nVKState") return static_cast<int>(nVKState);
    if (cName == "nVirtKey") return static_cast<int>(nVirtKey);
    if (cName == "oSubMenu") return PValue(oSubMenu);
    return {};
}

void TMenuItem::SetProperty(const std::string& cName, const PValue& v) {
    if (cName == "cPrompt") SetPrompt(v.Text());
    if (cName == "cMsg") cMsg = v.Text();
    if (cName == "lChecked") SetCheck(v.Logical());
    if (cName == "lActive") v.Logical() ? Enable() : Disable();
    if (cName == "lHelp") lHelp = v.Logical();
    if (cName == "lBreak") lBreak = v.Logical();
    if (cName == "nVKState") nVKState = static_cast<BYTE>(v.Number());
    if (cName == "nVirtKey") nVirtKey = static_cast<WORD>(v.Number());
    if (cName == "oSubMenu") oSubMenu = v.ObjectAs<TMenu>();
}

PersistentPtr TMenuItem::Fresh() const { return std::make_shared<TMenuItem>(); }

bool TMenuItem::BindEvent(const std::string& cEvent, const std::string& cOperation) {
    WindowOperation fn = FindOperation(cOperation);
    if (cEvent != "OnClick" || !fn) return false;
    OnClick = [fn](TWindow* w, TMenuItem&) {
        if (w) fn(*w, {});
    };
    return true;
}

}  // namespace bruvano::gui
