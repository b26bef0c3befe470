// Persistence of the dialog and the kit's controls: each class's own members, the fresh object
// it is compared with, and how OREAD makes it again (the lists: gui/persist_classes.h; where
// what is read back goes: gui/win/persist_build.h).
//
// A control read back is made with its class's New at its saved place and size, then every
// entry is assigned to it. What a control shows from a variable (a check box's mark, a combo
// box's choice, a list's selection) has no screen behind it once read back: such a control
// gets a variable of its own holding the saved value.
#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <type_traits>

#include "gui/persist_classes.h"
#include "gui/text.h"
#include "gui/win/bar.h"
#include "gui/win/bitmap.h"
#include "gui/win/browse.h"
#include "gui/win/combobox.h"
#include "gui/win/gdi.h"
#include "gui/win/get.h"
#include "gui/win/kit.h"
#include "gui/win/persist_build.h"

namespace bruvano::gui {

// ---------------------------------------------------------------- where read-back objects go

namespace {
// The form named by SetLoadParent for the next control built. TakeLoadParent takes it and clears
// it, so it applies to one control only.
WndPtr g_nextParent;
// The number of BuildScopes currently open.
int g_buildDepth = 0;
}  // namespace

void SetLoadParent(const WndPtr& oForm) { g_nextParent = oForm; }

// Hands out the named form once and clears it. With no form named it falls back to the default
// window, which may itself be empty.
WndPtr TakeLoadParent() {
    WndPtr p = std::move(g_nextParent);
    g_nextParent.reset();
    return p ? p : GETWNDDEFAULT();
}

// Each scope saves the default window when it opens. On closing, a nested scope (depth still above
// zero) puts it back, while the outermost scope keeps whatever the read made default. In a Cargo
// read holding two windows, each window's scope runs at depth 2 and restores what the outer scope
// saw.
BuildScope::BuildScope() : keep_(GETWNDDEFAULT()) { ++g_buildDepth; }
BuildScope::~BuildScope() {
    if (--g_buildDepth > 0) SETWNDDEFAULT(keep_);
}

namespace {

// Packs a list of strings as a persisted array, in order.
PValue TextsValue(const std::vector<std::string>& v) {
    PArray a;
    for (const auto& s : v) a.emplace_back(s);
    return PValue(std::move(a));
}
// Reads each item of the value as text, in order.
std::vector<std::string> TextsOf(const PValue& v) {
    std::vector<std::string> out;
    for (const auto& e : v.Items()) out.push_back(e.Text());
    return out;
}

// The fresh object of a class: what its New makes with no arguments, on no window, with no
// default window to take colours from; it touches nothing outside itself.
template <class T, class F>
PersistentPtr FreshOf(F make) {
    // make runs with no default window and inside an Unplaced scope, so the object is built on no
    // window. The previous default window is restored afterwards.
    WndPtr keep = GETWNDDEFAULT();
    SETWNDDEFAULT(nullptr);
    std::shared_ptr<T> o;
    {
        TControl::Unplaced unplaced;
        o = make();
    }
    SETWNDDEFAULT(keep);
    return o;
}

// A variable for a control read back: it holds the saved value for the control alone.
template <class T>
SetGet OwnVar(T initial) {
    // The value lives in a shared cell captured by the returned function, so it lasts as long as
    // the control keeps that function. Calling it with a value stores the value converted to T
    // (Logical, Number cut to int, or Text); calling it with nullopt only reads. OwnVar<int>(0)
    // given Value(2.7) stores and returns 2.
    auto var = std::make_shared<T>(std::move(initial));
    return [var](const std::optional<Value>& x) {
        if constexpr (std::is_same_v<T, Value>) {
            if (x) *var = *x;
            return *var;
        } else if constexpr (std::is_same_v<T, bool>) {
            if (x) *var = x->Logical();
            return Value(*var);
        } else if constexpr (std::is_same_v<T, int>) {
            if (x) *var = static_cast<int>(x->Number());
            return Value(*var);
        } else {
            if (x) *var = x->Text();
            return Value(*var);
        }
    };
}

// The constructor arguments of a control read back: its checked entries, else the fresh
// object's values.
class Args {
public:
    // Looks an entry up by name and uses it only if its kind matches the type wanted; otherwise
    // the fresh object's property of that name is used. e_ is a reference, so an Args must not
    // outlive the entries it was made from.
    Args(const std::vector<PackedEntry>& e, PersistentPtr fresh) : e_(e), fresh_(std::move(fresh)) {}
    int Int(const char* n) const {
        const PackedValue* v = EntryValue(e_, n);
        // A saved nTop of 12.9 gives 12; an nTop saved as text falls back to the fresh object's
        // nTop.
        return static_cast<int>(v && v->kind == PackedValue::Kind::Number ? v->nNumber : Fresh(n).Number());
    }
    std::string Str(const char* n) const {
        const PackedValue* v = EntryValue(e_, n);
        return v && v->kind == PackedValue::Kind::Text ? v->cText : Fresh(n).Text();
    }
    // No fallback here: a missing or non-text entry gives nullopt, so the constructor's own
    // default applies.
    std::optional<std::string> OptStr(const char* n) const {
        const PackedValue* v = EntryValue(e_, n);
        if (v && v->kind == PackedValue::Kind::Text) return v->cText;
        return std::nullopt;
    }
    bool Bool(const char* n) const {
        const PackedValue* v = EntryValue(e_, n);
        return v && v->kind == PackedValue::Kind::Logical ? v->lLogical : Fresh(n).Logical();
    }
    std::vector<std::string> Texts(const char* n) const {
        const PackedValue* v = EntryValue(e_, n);
        if (!v || v->kind != PackedValue::Kind::Array) return TextsOf(Fresh(n));
        std::vector<std::string> out;
        // Only the text of each array item is taken.
        for (const auto& i : v->aItems) out.push_back(i.cText);
        return out;
    }
    // Unlike Texts, there is no fallback to the fresh object: a missing entry gives an empty list.
    std::vector<int> Ints(const char* n) const {
        const PackedValue* v = EntryValue(e_, n);
        std::vector<int> out;
        if (v && v->kind == PackedValue::Kind::Array)
            for (const auto& i : v->aItems) out.push_back(static_cast<int>(i.nNumber));
        return out;
    }

private:
    // With no fresh object, every fallback is an empty PValue.
    PValue Fresh(const char* n) const { return fresh_ ? fresh_->GetProperty(n) : PValue(); }
    const std::vector<PackedEntry>& e_;
    PersistentPtr fresh_;
};

// The builder of a control class: New on the window it goes on (or on none), then every entry.
template <class T>
void RegisterControl(const char* cClass, std::function<std::shared_ptr<T>(const Args&, const WndPtr&)> make) {
    // The builder opens a BuildScope and takes the parent before anything else. It makes a fresh T
    // to take missing arguments from, then builds the control on the parent, or under Unplaced
    // when there is none. Every entry is then applied on top, including the place, size and texts
    // already passed to New.
    RegisterPersistentClass(ControlPersistInfo(cClass), nullptr,
                            [make](const PackedObject& o, LoadReport& r) -> PersistentPtr {
                                BuildScope scope;
                                WndPtr parent = TakeLoadParent();
                                // A bare T is made only so that Fresh can be called on it.
                                Args a(o.aEntries, std::make_shared<T>()->Fresh());
                                std::shared_ptr<T> c;
                                if (parent) {
                                    c = make(a, parent);
                                } else {
                                    TControl::Unplaced unplaced;
                                    c = make(a, nullptr);
                                }
                                ApplyEntries(*c, o.aEntries, r);
                                return c;
                            });
}

// The saved place and size names, ignored by controls whose position is decided by their
// container.
bool IsGeometry(const std::string& n) { return n == "nTop" || n == "nLeft" || n == "nWidth" || n == "nHeight"; }

}  // namespace

// ---------------------------------------------------------------- the control base

PValue TControl::GetProperty(const std::string& cName) {
    // Width and height include both edges: nLeft 10 and nRight 109 give nWidth 100.
    if (cName == "nWidth") return nRight - nLeft + 1;
    if (cName == "nHeight") return nBottom - nTop + 1;
    return TWindow::GetProperty(cName);
}

// ---------------------------------------------------------------- dialog

const PClassInfo& TDialog::PersistInfo() const { return DialogPersistInfo(); }

PValue TDialog::GetProperty(const std::string& cName) {
    // The dialog's rectangle is the one its template is built from.
    if (cName == "nWidth") return nRight - nLeft + 1;
    if (cName == "nHeight") return nBottom - nTop + 1;
    // Only controls whose class is registered as a saved control class go into the array.
    if (cName == "aControls") {
        PArray a;
        for (const auto& c : aControls) {
            const PClassInfo* info = c ? FindPersistentClass(c->ClassName()) : nullptr;
            if (info && info->lControl) a.emplace_back(c);  // controls of no saved class are left out
        }
        return PValue(std::move(a));
    }
    return TWindow::GetProperty(cName);
}

void TDialog::SetProperty(const std::string& cName, const PValue& v) {
    // Skipped here because TakeEntry rebuilds the controls from the saved array.
    if (cName == "aControls") return;  // taken whole (TakeEntry)
    TWindow::SetProperty(cName, v);
}

PersistentPtr TDialog::Fresh() const {
    return FreshOf<TDialog>([] { return TDialog::New(); });
}

// Replaces the dialog's controls. It ends every existing control (working on a copy of the list),
// clears the list, then builds each saved control with this dialog named as the parent, so
// TakeLoadParent hands it this dialog. It returns false for any other entry, which is then applied
// the usual way.
bool TDialog::TakeEntry(const PackedEntry& e, LoadReport& report) {
    if (e.cName != "aControls" || e.value.kind != PackedValue::Kind::Array) return false;
    auto self = shared_from_this();
    std::vector<WndPtr> old = aControls;
    for (const auto& c : old)
        if (auto* ctl = dynamic_cast<TControl*>(c.get())) ctl->End();
    aControls.clear();
    for (const auto& item : e.value.aItems) {
        // Named again before each item, because each build takes the name and clears it.
        SetLoadParent(self);
        BuildValue(item, report);  // the control puts itself on this dialog
    }
    // Cleared at the end so a control built later does not land on this dialog.
    SetLoadParent(nullptr);
    return true;
}

// ---------------------------------------------------------------- label, button, group

const PClassInfo& TSay::PersistInfo() const { return ControlPersistInfo("TSAY"); }
PersistentPtr TSay::Fresh() const {
    return FreshOf<TSay>([] { return TSay::New(0, 0, ""); });
}

const PClassInfo& TButton::PersistInfo() const { return ControlPersistInfo("TBUTTON"); }
PValue TButton::GetProperty(const std::string& cName) {
    if (cName == "lDefault") return lDefault;
    if (cName == "lCancel") return lCancel;
    return TControl::GetProperty(cName);
}
void TButton::SetProperty(const std::string& cName, const PValue& v) {
    if (cName == "lDefault") {
        lDefault = v.Logical();
        // Keeps the style's button type in step: the type bits become a default or a plain push
        // button, and a live window is told too.
        nStyle = (nStyle & ~static_cast<DWORD>(BS_TYPEMASK)) | (lDefault ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON);
        if (hWnd) SendMsg(BM_SETSTYLE, lDefault ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON, TRUE);
    } else if (cName == "lCancel") {
        lCancel = v.Logical();
    } else {
        TControl::SetProperty(cName, v);
    }
}
PersistentPtr TButton::Fresh() const {
    return FreshOf<TButton>([] { return TButton::New(0, 0, "", nullptr, nullptr); });
}

const PClassInfo& TGroup::PersistInfo() const { return ControlPersistInfo("TGROUP"); }
PersistentPtr TGroup::Fresh() const {
    return FreshOf<TGroup>([] { return TGroup::New(0, 0, 0, 0, ""); });
}

// ---------------------------------------------------------------- check box and radio buttons

const PClassInfo& TCheckBox::PersistInfo() const { return ControlPersistInfo("TCHECKBOX"); }
PValue TCheckBox::GetProperty(const std::string& cName) {
    if (cName == "lChecked") {
        // With a window, the mark is read from the window; without one, from the bound variable,
        // and false when there is none.
        if (hWnd) return lChecked();
        return bSetGet ? bSetGet(std::nullopt).Logical() : false;
    }
    return TControl::GetProperty(cName);
}
void TCheckBox::SetProperty(const std::string& cName, const PValue& v) {
    if (cName != "lChecked") return TControl::SetProperty(cName, v);
    // The variable is written first, then the mark is set.
    if (bSetGet) bSetGet(Value(v.Logical()));
    SetCheck(v.Logical());
}
PersistentPtr TCheckBox::Fresh() const {
    return FreshOf<TCheckBox>([] { return TCheckBox::New(0, 0, "", nullptr); });
}

const PClassInfo& TRadio::PersistInfo() const { return ControlPersistInfo("TRADIO"); }
PValue TRadio::GetProperty(const std::string& cName) {
    if (cName == "lChecked") return lChecked;
    if (cName == "nIndex") return nIndex;
    return TControl::GetProperty(cName);
}
void TRadio::SetProperty(const std::string& cName, const PValue& v) {
    if (cName == "nIndex") {
        // Only a radio with no group takes the saved index.
        if (!oRadMenu.lock()) nIndex = static_cast<int>(v.Number());  // in a group its place is its index
    } else if (cName == "lChecked") {
        // In a group with a variable, checking writes this button's index into the group's
        // variable. Unchecking resets it to 0 only if this button was the one chosen: with choice
        // 2, unchecking button 3 changes nothing.
        auto m = oRadMenu.lock();
        if (!m || !m->bSetGet) {
            lChecked = v.Logical();
            if (hWnd) SendMsg(BM_SETCHECK, lChecked ? BST_CHECKED : BST_UNCHECKED);
        } else if (v.Logical()) {
            m->bSetGet(Value(nIndex));
            m->Refresh();
        } else if (m->nOption() == nIndex) {
            m->bSetGet(Value(0));
            m->Refresh();
        }
    } else {
        TControl::SetProperty(cName, v);
    }
}
PersistentPtr TRadio::Fresh() const {
    // What TRadMenu::New makes of a group's one button at row and column 0.
    return FreshOf<TRadio>([] {
        auto r = std::make_shared<TRadio>();
        r->SetCoors(0, 0, 80, 13, 13, 7, false, 0, 4);
        r->nStyle = WS_CHILD | WS_VISIBLE | BS_RADIOBUTTON | WS_GROUP | WS_TABSTOP;
        return r;
    });
}
void TRadio::Destroy() {
    // Releases this button's hold on its group before the window goes; the builder keeps groups
    // only through weak pointers.
    oHeldMenu.reset();
    TControl::Destroy();
}

// ---------------------------------------------------------------- list box, combo box

const PClassInfo& TListBox::PersistInfo() const { return ControlPersistInfo("TLISTBOX"); }
PValue TListBox::GetProperty(const std::string& cName) {
    if (cName == "aItems") return TextsValue(aItems);
    return TControl::GetProperty(cName);
}
void TListBox::SetProperty(const std::string& cName, const PValue& v) {
    if (cName != "aItems") return TControl::SetProperty(cName, v);
    std::vector<std::string> items = TextsOf(v);
    // SetItems is called only when the saved list differs from the current one.
    if (items != aItems) SetItems(items);
}
PersistentPtr TListBox::Fresh() const {
    return FreshOf<TListBox>([] { return TListBox::New(0, 0, nullptr, {}); });
}

const PClassInfo& TComboBox::PersistInfo() const { return ControlPersistInfo("TCOMBOBOX"); }
PValue TComboBox::GetProperty(const std::string& cName) {
    if (cName == "aItems") return TextsValue(aItems);
    // The kit's combo box has no 3-D switch nor alignment of its own: the inspector's names
    // stay in the list and hold nothing.
    if (cName == "l3D" || cName == "nAlign") return {};
    // The title is the choice shown.
    if (cName == "cTitle" && !hWnd) {
        // Without a window the choice comes from the variable. A number is a 1-based position into
        // aItems, and 0 or out of range gives empty text; anything else is used as text. Items
        // {A,B,C} with value 2 give "B".
        Value v = bSetGet ? bSetGet(std::nullopt) : Value();
        if (v.IsNumber()) {
            int n = static_cast<int>(v.Number());
            return n >= 1 && n <= static_cast<int>(aItems.size()) ? aItems[static_cast<size_t>(n - 1)] : std::string();
        }
        return v.Text();
    }
    return TControl::GetProperty(cName);
}
void TComboBox::SetProperty(const std::string& cName, const PValue& v) {
    if (cName == "aItems") {
        std::vector<std::string> items = TextsOf(v);
        if (items != aItems) SetItems(items);
    } else if (cName == "cTitle") {
        // A variable holding a number gets the title's 1-based position, so "C" in {A,B,C} sets 3.
        // A title not in the list, or a variable holding text, gets the text itself.
        auto at = std::find(aItems.begin(), aItems.end(), v.Text());
        bool numeric = bSetGet && bSetGet(std::nullopt).IsNumber();
        if (numeric && at != aItems.end())
            Set(Value(static_cast<int>(at - aItems.begin()) + 1));
        else
            Set(Value(v.Text()));
    } else if (cName != "l3D" && cName != "nAlign") {
        TControl::SetProperty(cName, v);
    }
}
PersistentPtr TComboBox::Fresh() const {
    return FreshOf<TComboBox>([] { return TComboBox::New({}); });
}

// ---------------------------------------------------------------- edit field

const PClassInfo& TGet::PersistInfo() const { return ControlPersistInfo("TGET"); }
PValue TGet::GetProperty(const std::string& cName) {
    if (cName == "cPicture") return cPicture;
    if (cName == "lReadOnly") return lReadOnly;
    if (cName == "lPassword") return lPassword;
    return TControl::GetProperty(cName);
}
void TGet::SetProperty(const std::string& cName, const PValue& v) {
    if (cName == "cPicture") {
        // An unchanged picture does nothing, so there is no refresh.
        if (cPicture == v.Text()) return;
        cPicture = v.Text();
        oGet.SetPicture(cPicture);
        Refresh();
    } else if (cName == "lReadOnly") {
        lReadOnly = v.Logical();
    } else if (cName == "lPassword") {
        lPassword = v.Logical();
        // Only the ES_PASSWORD bit of the style is switched; the other style bits are kept.
        nStyle = lPassword ? (nStyle | ES_PASSWORD) : (nStyle & ~static_cast<DWORD>(ES_PASSWORD));
        Refresh();
    } else {
        TControl::SetProperty(cName, v);
    }
}
PersistentPtr TGet::Fresh() const {
    return FreshOf<TGet>([] { return TGet::New({}); });
}

// ---------------------------------------------------------------- folder

const PClassInfo& TFolder::PersistInfo() const { return ControlPersistInfo("TFOLDER"); }
PValue TFolder::GetProperty(const std::string& cName) {
    if (cName == "aPrompts") return TextsValue(aPrompts);
    if (cName == "nOption") return nOption;
    if (cName == "aDialogs") return PValue(PArray(aDialogs.begin(), aDialogs.end()));
    return TControl::GetProperty(cName);
}
void TFolder::SetProperty(const std::string& cName, const PValue& v) {
    if (cName == "aPrompts") {
        // The tabs are the folder's pages: prompts rename them, they make no pages.
        std::vector<std::string> p = TextsOf(v);
        // Tabs are renamed pairwise by position: extra prompts are dropped, and tabs with no
        // prompt keep their names.
        for (size_t i = 0; i < p.size() && i < aPrompts.size(); ++i) {
            if (aPrompts[i] == p[i]) continue;
            aPrompts[i] = p[i];
            if (!hWnd) continue;
            std::wstring w = Widen(p[i]);
            TCITEMW it{};
            it.mask = TCIF_TEXT;
            it.pszText = w.data();
            SendMsg(TCM_SETITEMW, i, reinterpret_cast<LPARAM>(&it));
        }
    } else if (cName == "nOption") {
        // With a window, SetOption picks the page. Without one, the value is stored only if it
        // does not exceed the page count.
        if (hWnd)
            SetOption(static_cast<int>(v.Number()));
        else if (v.Number() <= static_cast<double>(aDialogs.size()))
            nOption = static_cast<int>(v.Number());
    } else if (cName != "aDialogs") {
        TControl::SetProperty(cName, v);
    }
}
PersistentPtr TFolder::Fresh() const {
    return FreshOf<TFolder>([] { return TFolder::New(0, 0, {}); });
}
// Applies each saved page's entries to the existing page at the same position. Pages are never
// created here, and entries for extra pages are dropped.
bool TFolder::TakeEntry(const PackedEntry& e, LoadReport& report) {
    if (e.cName != "aDialogs" || e.value.kind != PackedValue::Kind::Array) return false;
    // Pages beyond the folder's own have no tab to go under.
    for (size_t i = 0; i < e.value.aItems.size() && i < aDialogs.size(); ++i)
        ApplyEntries(*aDialogs[i], e.value.aItems[i].oObject->aEntries, report);
    return true;
}

// ---------------------------------------------------------------- browse

const PClassInfo& TWBrowse::PersistInfo() const { return ControlPersistInfo("TWBROWSE"); }
PValue TWBrowse::GetProperty(const std::string& cName) {
    if (cName == "aHeaders") return TextsValue(aHeaders);
    if (cName == "aColSizes") {
        PArray a;
        for (int n : GetColSizes()) a.emplace_back(n);
        return PValue(std::move(a));
    }
    if (cName == "aJustify") {
        PArray a;
        for (bool b : aJustify) a.emplace_back(b);
        return PValue(std::move(a));
    }
    if (cName == "nLineStyle") return nLineStyle;
    return TControl::GetProperty(cName);
}
void TWBrowse::SetProperty(const std::string& cName, const PValue& v) {
    if (cName == "aHeaders") {
        aHeaders = TextsOf(v);
    } else if (cName == "aColSizes") {
        // bColSizes is cleared so the saved list in aColSizes is the only source of column sizes.
        bColSizes = nullptr;
        aColSizes.clear();
        for (const auto& e : v.Items()) aColSizes.push_back(static_cast<int>(e.Number()));
    } else if (cName == "aJustify") {
        aJustify.clear();
        for (const auto& e : v.Items()) aJustify.push_back(e.Logical());
    } else if (cName == "nLineStyle") {
        nLineStyle = static_cast<int>(v.Number());
    } else {
        return TControl::SetProperty(cName, v);
    }
    // Every property handled above repaints; other names return earlier through TControl.
    TWindow::Refresh(true);
}
PersistentPtr TWBrowse::Fresh() const {
    // No table: the fresh browse is compared with, not shown.
    return FreshOf<TWBrowse>([] { return TWBrowse::New({.cAlias = "ARRAY"}); });
}

// ---------------------------------------------------------------- bitmap

const PClassInfo& TBitmap::PersistInfo() const { return ControlPersistInfo("TBITMAP"); }
PValue TBitmap::GetProperty(const std::string& cName) {
    if (cName == "cBmpFile") return cBmpFile;
    if (cName == "cResName") return cResName;
    if (cName == "lStretch") return lStretch;
    if (cName == "nZoom") return nZoom;
    return TControl::GetProperty(cName);
}
void TBitmap::SetProperty(const std::string& cName, const PValue& v) {
    if (cName == "cResName") {
        // A resource name wins over a file: it reloads from the resource. A file name is taken
        // only while no resource name is set.
        if (v.Text() != cResName) ReLoad(v.Text(), std::nullopt);
    } else if (cName == "cBmpFile") {
        if (v.Text() != cBmpFile && cResName.empty()) ReLoad(std::string(), v.Text());
    } else if (cName == "lStretch") {
        lStretch = v.Logical();
        TWindow::Refresh(true);
    } else if (cName == "nZoom") {
        Zoom(static_cast<int>(v.Number()));
        TWindow::Refresh(true);
    } else {
        TControl::SetProperty(cName, v);
    }
}
PersistentPtr TBitmap::Fresh() const {
    return FreshOf<TBitmap>([] { return TBitmap::New({}); });
}

// ---------------------------------------------------------------- bar and its buttons

const PClassInfo& TBtnBmp::PersistInfo() const { return ControlPersistInfo("TBTNBMP"); }
PValue TBtnBmp::GetProperty(const std::string& cName) {
    // An unset tooltip or message is saved as an empty value.
    if (cName == "cToolTip") return cToolTip ? PValue(*cToolTip) : PValue();
    if (cName == "cMsg") return cMsg ? PValue(*cMsg) : PValue();
    if (cName == "lGroup") return lGroup;
    if (cName == "cBmp1") return cBmp1;
    if (cName == "cBmp2") return cBmp2;
    // A plain bitmap button has no layout of its own; TBarBtn answers cLayout itself.
    if (cName == "cLayout") return {};
    return TControl::GetProperty(cName);
}
void TBtnBmp::SetProperty(const std::string& cName, const PValue& v) {
    if (cName == "cToolTip") {
        cToolTip = v.Text();
    } else if (cName == "cMsg") {
        cMsg = v.Text();
    } else if (cName == "lGroup") {
        lGroup = v.Logical();
    } else if (cName == "cBmp1" || cName == "cBmp2") {
        // Both bitmaps are reloaded together, from the new name and the other's current name.
        // Nothing happens if neither changes, and the old handles are deleted before loading.
        std::string b1 = cName == "cBmp1" ? v.Text() : cBmp1, b2 = cName == "cBmp2" ? v.Text() : cBmp2;
        if (b1 == cBmp1 && b2 == cBmp2) return;
        if (hBitmap1) DeleteObject(hBitmap1);
        if (hBitmap2) DeleteObject(hBitmap2);
        hBitmap1 = hBitmap2 = nullptr;
        LoadBitmaps(b1, b2);
        TWindow::Refresh(true);
    } else if (cName != "cLayout") {
        TControl::SetProperty(cName, v);
    }
}
PersistentPtr TBtnBmp::Fresh() const {
    return FreshOf<TBtnBmp>([] { return TBtnBmp::New(0, 0, 0, 0, "", "", "", nullptr, nullptr); });
}

PValue TBarBtn::GetProperty(const std::string& cName) {
    if (cName == "cLayout") return cLayout;
    return TBtnBmp::GetProperty(cName);
}
void TBarBtn::SetProperty(const std::string& cName, const PValue& v) {
    if (cName == "cLayout") {
        cLayout = v.Text();
        TWindow::Refresh(true);
    } else if (cName == "lGroup") {
        // A group's gap is the bar's to lay out.
        auto bar = oBar.lock();
        // Without a live bar, or with no change, only the flag is stored. Otherwise the bar adds
        // or removes the group gap at this button's 1-based position (the third button gives
        // AddGroup(3)), and the flag is not written on that path.
        if (!bar || !hWnd || v.Logical() == lGroup) {
            lGroup = v.Logical();
            return;
        }
        auto btns = bar->Buttons();
        auto at = std::find(btns.begin(), btns.end(), shared_from_this());
        // A button not found among its bar's buttons is left as it is.
        if (at == btns.end()) return;
        int n = static_cast<int>(at - btns.begin()) + 1;
        v.Logical() ? bar->AddGroup(n) : bar->DelGroup(n);
    } else if (!IsGeometry(cName)) {  // the bar places its buttons
        TBtnBmp::SetProperty(cName, v);
    }
}
PersistentPtr TBarBtn::Fresh() const {
    return FreshOf<TBarBtn>([] { return std::make_shared<TBarBtn>(); });
}

const PClassInfo& TBar::PersistInfo() const { return ControlPersistInfo("TBAR"); }
PValue TBar::GetProperty(const std::string& cName) {
    if (cName == "nMode") return nMode;
    if (cName == "nBtnWidth") return nBtnWidth;
    if (cName == "nBtnHeight") return nBtnHeight;
    if (cName == "l3D") return l3D;
    if (cName == "l2007") return l2007;
    if (cName == "aControls") {
        PArray a;
        for (const auto& b : Buttons()) a.emplace_back(b);
        // Buttons are saved in bar order, followed by any still waiting for the bar's window.
        for (const auto& b : pending_) a.emplace_back(b);
        return PValue(std::move(a));
    }
    return TControl::GetProperty(cName);
}
void TBar::SetProperty(const std::string& cName, const PValue& v) {
    int n = static_cast<int>(v.Number());
    // With a window the bar docks to that side at once. Without one, any mode except floating is
    // stored.
    if (cName == "nMode") {
        if (hWnd)
            Dock(static_cast<barlayout::Mode>(n));
        else if (n != barlayout::kFloat)
            nMode = n;
    } else if (cName == "nBtnWidth" || cName == "nBtnHeight") {
        (cName == "nBtnWidth" ? nBtnWidth : nBtnHeight) = n;
        // Buttons are resized and laid out again only while the bar is shown.
        if (hWnd) {
            BtnAdjust();
            Relayout();
        }
    } else if (cName == "l3D" || cName == "l2007") {
        (cName == "l3D" ? l3D : l2007) = v.Logical();
        // Both the bar and each of its buttons repaint, since they all draw in the bar's look.
        TWindow::Refresh(true);
        for (const auto& b : Buttons()) b->Refresh();
    } else if (cName != "aControls" && !IsGeometry(cName)) {  // the bar's place is its side's
        TControl::SetProperty(cName, v);
    }
}
PersistentPtr TBar::Fresh() const {
    return FreshOf<TBar>([] { return TBar::New({}); });
}

bool TBar::TakeEntry(const PackedEntry& e, LoadReport& report) {
    if (e.cName != "aControls" || e.value.kind != PackedValue::Kind::Array) return false;
    // Deletes the buttons from last to first, so each remaining index stays valid while deleting.
    for (int i = static_cast<int>(Buttons().size()); i >= 1; --i) Del(i);
    pending_.clear();
    for (const auto& item : e.value.aItems) {
        const auto& entries = item.oObject->aEntries;
        // No fresh object for buttons: missing texts fall back to an empty value, missing lGroup
        // to false, and cLayout defaults to "TOP".
        Args a(entries, nullptr);
        // Each button is built inside its own BuildScope.
        BuildScope scope;
        auto b = MakeBtn({.cBmp1 = a.Str("cBmp1"),
                          .cBmp2 = a.Str("cBmp2"),
                          .cCaption = a.Str("cTitle"),
                          .lGroup = a.Bool("lGroup"),
                          .cToolTip = a.OptStr("cToolTip"),
                          .cMsg = a.OptStr("cMsg"),
                          .cLayout = a.OptStr("cLayout").value_or("TOP")});
        ApplyEntries(*b, entries, report);
        // Buttons built before the bar has a window wait in pending_.
        if (hWnd)
            AttachBtn(b);
        else
            pending_.push_back(b);
    }
    return true;
}

// ---------------------------------------------------------------- classes by name

namespace {
// Registers the dialog and every control class when this variable is initialised.
const bool g_controls = [] {
    // A dialog takes no load parent: it is made with New, then its entries are applied, with
    // aControls going through TakeEntry.
    RegisterPersistentClass(DialogPersistInfo(), nullptr, [](const PackedObject& o, LoadReport& r) -> PersistentPtr {
        BuildScope scope;
        auto d = TDialog::New();
        ApplyEntries(*d, o.aEntries, r);
        return d;
    });
    RegisterControl<TSay>("TSAY", [](const Args& a, const WndPtr& p) {
        return TSay::New(a.Int("nTop"), a.Int("nLeft"), a.Str("cTitle"), p, a.Int("nWidth"), a.Int("nHeight"), nullptr,
                         true);
    });
    RegisterControl<TButton>("TBUTTON", [](const Args& a, const WndPtr& p) {
        return TButton::New(a.Int("nTop"), a.Int("nLeft"), a.Str("cTitle"), p, nullptr, a.Int("nWidth"),
                            a.Int("nHeight"), a.Bool("lDefault"), true, a.Bool("lCancel"));
    });
    RegisterControl<TGroup>("TGROUP", [](const Args& a, const WndPtr& p) {
        int t = a.Int("nTop"), l = a.Int("nLeft");
        // New takes the corners: bottom = top + height - 1 and right = left + width - 1, matching
        // the inclusive width that GetProperty reports. Top 10 with height 50 gives bottom 59.
        return TGroup::New(t, l, t + a.Int("nHeight") - 1, l + a.Int("nWidth") - 1, a.Str("cTitle"), p, {}, {}, true);
    });
    RegisterControl<TGet>("TGET", [](const Args& a, const WndPtr& p) {
        return TGet::New({.nRow = static_cast<double>(a.Int("nTop")),
                          .nCol = static_cast<double>(a.Int("nLeft")),
                          .oWnd = p,
                          .nWidth = a.Int("nWidth"),
                          .nHeight = a.Int("nHeight"),
                          .cPict = a.Str("cPicture"),
                          .lPixel = true,
                          .lReadOnly = a.Bool("lReadOnly"),
                          .lPassword = a.Bool("lPassword")});
    });
    RegisterControl<TCheckBox>("TCHECKBOX", [](const Args& a, const WndPtr& p) {
        // The check box gets a variable of its own, holding the saved mark.
        return TCheckBox::New(a.Int("nTop"), a.Int("nLeft"), a.Str("cTitle"), OwnVar<bool>(a.Bool("lChecked")), p,
                              a.Int("nWidth"), a.Int("nHeight"), nullptr, nullptr, nullptr, true);
    });
    RegisterControl<TRadio>("TRADIO", [](const Args& a, const WndPtr& p) {
        // Buttons read back one after another on one window make one group, from nIndex 1 on.
        static std::weak_ptr<TRadMenu> group;
        static std::weak_ptr<TWindow> groupParent;
        auto m = group.lock();
        // A new group starts when there is no live group, when the index is 1, when the window
        // differs, or when the index does not follow on from the group's size. Indices 1,2,3,1
        // make two groups, and so do 1,3.
        if (!m || a.Int("nIndex") == 1 || groupParent.lock() != p ||
            static_cast<int>(m->aItems.size()) + 1 != a.Int("nIndex")) {
            m = std::make_shared<TRadMenu>();
            // The group's own variable starts at 0, the value the radios use for no choice.
            m->bSetGet = OwnVar<int>(0);
            group = m;
            groupParent = p;
        }
        auto r = std::make_shared<TRadio>();
        r->SetCoors(a.Int("nTop"), a.Int("nLeft"), a.Int("nWidth"), a.Int("nHeight"), 13, 7, true);
        r->cCaption = a.Str("cTitle");
        // The index is the button's place in its group, not the saved nIndex: a lone saved nIndex
        // of 3 starts a new group and becomes 1.
        r->nIndex = static_cast<int>(m->aItems.size()) + 1;
        // Only the first button of a group starts a group and is a tab stop.
        r->nStyle = WS_CHILD | WS_VISIBLE | BS_RADIOBUTTON | (r->nIndex == 1 ? WS_GROUP | WS_TABSTOP : 0);
        // The button takes its colours from the window it goes on.
        if (p) r->SetColor(p->nClrText, p->nClrPane);
        r->oRadMenu = m;
        r->oHeldMenu = m;
        r->Place(p);
        m->aItems.push_back(r);
        return r;
    });
    RegisterControl<TListBox>("TLISTBOX", [](const Args& a, const WndPtr& p) {
        // The list box gets a variable of its own, starting as empty text.
        return TListBox::New(a.Int("nTop"), a.Int("nLeft"), OwnVar<std::string>(""), a.Texts("aItems"), p,
                             a.Int("nWidth"), a.Int("nHeight"), nullptr, true);
    });
    RegisterControl<TComboBox>("TCOMBOBOX", [](const Args& a, const WndPtr& p) {
        // With no saved title the variable starts as an empty Value.
        std::optional<std::string> title = a.OptStr("cTitle");
        return TComboBox::New({.nRow = static_cast<double>(a.Int("nTop")),
                               .nCol = static_cast<double>(a.Int("nLeft")),
                               .bSetGet = OwnVar<Value>(title ? Value(*title) : Value()),
                               .aItems = a.Texts("aItems"),
                               .nWidth = a.Int("nWidth"),
                               .nHeight = a.Int("nHeight"),
                               .oWnd = p,
                               .lPixel = true});
    });
    RegisterControl<TFolder>("TFOLDER", [](const Args& a, const WndPtr& p) {
        return TFolder::New(a.Int("nTop"), a.Int("nLeft"), a.Texts("aPrompts"), p, a.Int("nWidth"), a.Int("nHeight"),
                            std::max(a.Int("nOption"), 1), true);
    });
    RegisterControl<TWBrowse>("TWBROWSE", [](const Args& a, const WndPtr& p) {
        return TWBrowse::New({.nRow = static_cast<double>(a.Int("nTop")),
                              .nCol = static_cast<double>(a.Int("nLeft")),
                              .nWidth = a.Int("nWidth"),
                              .nHeight = a.Int("nHeight"),
                              .aHeaders = a.Texts("aHeaders"),
                              .aColSizes = a.Ints("aColSizes"),
                              .oWnd = p,
                              .cAlias = "ARRAY",
                              .lPixel = true});
    });
    RegisterControl<TBitmap>("TBITMAP", [](const Args& a, const WndPtr& p) {
        return TBitmap::New({.nRow = static_cast<double>(a.Int("nTop")),
                             .nCol = static_cast<double>(a.Int("nLeft")),
                             .nWidth = a.Int("nWidth"),
                             .nHeight = a.Int("nHeight"),
                             .cResName = a.Str("cResName"),
                             .cBmpFile = a.Str("cBmpFile"),
                             .oWnd = p,
                             .lPixel = true});
    });
    RegisterControl<TBar>("TBAR", [](const Args& a, const WndPtr& p) {
        // Indexed by the clamped mode, so modes 1..5 give TOP, LEFT, RIGHT, BOTTOM and FLOAT; slot
        // 0 is never read. A saved nMode of 0 gives TOP, and 9 gives FLOAT.
        static const char* const kSides[] = {"TOP", "TOP", "LEFT", "RIGHT", "BOTTOM", "FLOAT"};
        int mode = std::clamp(a.Int("nMode"), 1, 5);
        return TBar::New({.oWnd = p,
                          .nBtnWidth = a.Int("nBtnWidth"),
                          .nBtnHeight = a.Int("nBtnHeight"),
                          .l3D = a.Bool("l3D"),
                          .cPosition = kSides[mode],
                          .l2007 = a.Bool("l2007")});
    });
    // A button read back on its own goes on its window as a plain bitmap button; the bar's
    // buttons come with their bar.
    RegisterControl<TBtnBmp>("TBTNBMP", [](const Args& a, const WndPtr& p) {
        // Built as a plain bitmap button on its window, from its saved place, size, bitmaps,
        // caption and tooltip.
        return TBtnBmp::New(a.Int("nTop"), a.Int("nLeft"), a.Int("nWidth"), a.Int("nHeight"), a.Str("cBmp1"),
                            a.Str("cBmp2"), a.Str("cTitle"), p, nullptr, a.OptStr("cToolTip"), true);
    });
    return true;
}();
}  // namespace

}  // namespace bruvano::gui
