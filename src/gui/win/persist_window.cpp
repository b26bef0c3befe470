// Persistence of TWindow, and the window classes that OREAD finds by name (TWINDOW, TFONT,
// TBRUSH, TMENU, TMENUITEM; the dialog and the controls: persist_controls.cpp). The packed
// and text forms themselves are gui/persist.h.
#include "gui/persist_classes.h"
#include "gui/win/combobox.h"
#include "gui/win/gdi.h"
#include "gui/win/kit.h"
#include "gui/win/menu.h"
#include "gui/win/persist_build.h"
#include "gui/win/persist_ops.h"

namespace bruvano::gui {

// ---------------------------------------------------------------- operations by name

namespace {
// A function-local static, so the lookup exists on first use whatever order files are initialised
// in; it starts empty, and FindOperation treats an empty lookup as none installed.
OperationLookup& Lookup() {
    static OperationLookup l;
    return l;
}
}  // namespace

// Installs a new name-to-operation lookup and returns the previous one, so a caller can restore
// the old lookup later by passing the returned value back.
OperationLookup SetOperationLookup(OperationLookup lookup) {
    OperationLookup old = std::move(Lookup());
    Lookup() = std::move(lookup);
    return old;
}

// An empty name, or no installed lookup, gives an empty operation; otherwise the installed lookup
// decides, and its own answer may also be empty.
WindowOperation FindOperation(const std::string& cName) {
    if (cName.empty() || !Lookup()) return {};
    return Lookup()(cName);
}

// ---------------------------------------------------------------- TWindow

const PClassInfo& TWindow::PersistInfo() const { return WindowPersistInfo(); }

// Maps a persisted property name to its current value, and an unknown name gives an empty PValue.
// Colours go out as doubles, while title, width and height are read from the native window when
// there is one.
PValue TWindow::GetProperty(const std::string& cName) {
    if (cName == "cTitle") return cTitle();
    if (cName == "cVarName") return cVarName;
    if (cName == "nClrText") return static_cast<double>(nClrText);
    if (cName == "nClrPane") return static_cast<double>(nClrPane);
    if (cName == "nTop") return nTop;
    if (cName == "nLeft") return nLeft;
    if (cName == "nWidth") return nWidth();
    if (cName == "nHeight") return nHeight();
    if (cName == "Cargo") return Cargo;
    // Only a TMenu is exported; any other kind of menu gives a null object.
    if (cName == "oMenu") return PValue(std::dynamic_pointer_cast<TMenu>(oMenu));
    if (cName == "oFont") return PValue(oFont);
    return {};
}

void TWindow::SetProperty(const std::string& cName, const PValue& v) {
    // Computed once for the geometry branches; the other branches read v themselves.
    int n = static_cast<int>(v.Number());
    if (cName == "cTitle") {
        SetText(v.Text());
    } else if (cName == "cVarName") {
        cVarName = v.Text();
    } else if (cName == "nClrText") {
        nClrText = static_cast<COLORREF>(v.Number());
        Refresh();
    } else if (cName == "nClrPane") {
        SetColor(nClrText, static_cast<COLORREF>(v.Number()));
        Refresh();
    } else if (cName == "nTop" || cName == "nLeft") {
        // Only the named coordinate changes and the other keeps its current value: setting nTop to
        // 50 with nLeft 16 moves the window to top 50, left 16.
        int top = cName == "nTop" ? n : nTop, left = cName == "nLeft" ? n : nLeft;
        if (hWnd) {
            Move(top, left);
        } else {  // no native window: the members are the geometry
            // Without a native window the box is shifted, not stretched: nTop 32 to 50 with
            // nBottom 320 gives nBottom 338, so the height stays the same.
            nBottom += top - nTop;
            nRight += left - nLeft;
            nTop = top;
            nLeft = left;
        }
    } else if (cName == "nWidth") {
        // Bounds are inclusive, so width n means nRight = nLeft + n - 1: nLeft 16 with n 545 gives
        // nRight 560, which nWidth() reads back as 545.
        if (hWnd)
            nWidth(n);
        else
            nRight = nLeft + n - 1;
    } else if (cName == "nHeight") {
        if (hWnd)
            nHeight(n);
        else
            nBottom = nTop + n - 1;
    } else if (cName == "Cargo") {
        Cargo = v;
    } else if (cName == "oMenu") {
        // A value that is not a TMenu is ignored and the current menu stays.
        if (auto m = v.ObjectAs<TMenu>()) SetMenu(m);
    } else if (cName == "oFont") {
        auto f = v.ObjectAs<TFont>();
        // A value that is not a font leaves the current font in place.
        if (!f) return;
        // The font comes from the pool with one use for this window.
        if (oFont) oFont->End();
        // The previous font's use was ended just above, so the window holds one use at a time.
        oFont = f;
        // With a native window the new font is sent at once with a redraw request (TRUE); without
        // one it is only stored.
        if (hWnd) SendMsg(WM_SETFONT, reinterpret_cast<WPARAM>(oFont->hFont), TRUE);
    }
}

PersistentPtr TWindow::Fresh() const {
    // What New() would make, without a native window: no default window changes hands and
    // no window flashes up; the font it takes is given back with it.
    auto w = std::shared_ptr<TWindow>(new TWindow, [](TWindow* p) {
        // Destroy() returns at once when there is no hWnd, so this deleter is what gives back the
        // font use taken by GetFont below.
        if (p->oFont) p->oFont->End();
        delete p;
    });
    // Default pixel geometry with inclusive bounds: 560 - 16 + 1 = 545 wide and 320 - 32 + 1 = 289
    // high.
    w->nTop = 32;
    w->nLeft = 16;
    w->nBottom = 320;
    w->nRight = 560;
    w->nClrText = GetSysColor(COLOR_WINDOWTEXT);
    w->nClrPane = GetSysColor(COLOR_WINDOW);
    w->GetFont();
    return w;
}

// Returns false when the name finds no operation or the event is not one of the six handled below.
bool TWindow::BindEvent(const std::string& cEvent, const std::string& cOperation) {
    WindowOperation fn = FindOperation(cOperation);
    if (!fn) return false;
    // A window with a parent binds the operation to its parent (oWnd), otherwise to itself; the
    // target is held weakly so the binding does not keep it alive, and a target that is gone gives
    // nullopt.
    std::weak_ptr<TWindow> target = Parent() ? oWnd : weak_from_this();
    auto call = [target, fn](std::vector<LPARAM> args) -> Answer {
        auto t = target.lock();
        return t ? fn(*t, args) : std::nullopt;
    };
    // Only OnClick passes the operation's answer back; the other events discard it.
    if (cEvent == "OnClick")
        OnClick = [call](int r, int c, int f) { return call({r, c, f}); };
    else if (cEvent == "OnMouseMove")
        OnMouseMove = [call](TWindow&, int r, int c, int f) { call({r, c, f}); };
    else if (cEvent == "OnKeyDown")
        OnKeyDown = [call](TWindow&, int k, LPARAM f) { call({k, f}); };
    else if (cEvent == "OnMove")
        OnMove = [call](TWindow&) { call({}); };
    else if (cEvent == "OnPaint")
        OnPaint = [call](TWindow&) { call({}); };
    else if (cEvent == "OnResize")
        OnResize = [call](TWindow&) { call({}); };
    else
        return false;
    return true;
}

// Records this object, held weakly, under its loaded variable name in the default window's aVars;
// nothing happens without a default window or when this is the default window.
void TWindow::VarNameLoaded(const std::string& name) {
    WndPtr d = GETWNDDEFAULT();
    if (d && d.get() != this) d->aVars[name] = weak_from_this();
}

void TWindow::AfterLoad() {
    // A list box gets its items set again from a copy of its own aItems, and a combo box has
    // Default() run again.
    if (auto* lb = dynamic_cast<TListBox*>(this)) {
        auto items = lb->aItems;
        lb->SetItems(items);
    } else if (auto* cb = dynamic_cast<TComboBox*>(this)) {
        cb->Default();  // the list again, keeping the choice
    }
}

bool TWindow::SaveFile(const std::string& cFile) { return SaveObjectFile(*this, cFile); }
bool TWindow::Load(std::string_view cText) {
    BuildScope scope;
    return LoadObjectText(*this, cText);
}
bool TWindow::LoadFile(const std::string& cFile) {
    BuildScope scope;
    return LoadObjectFile(*this, cFile);
}
PersistentPtr TWindow::ReadFile(const std::string& cFile) { return ReadObjectFile(cFile); }

// ---------------------------------------------------------------- fonts and brushes

const PClassInfo& TFont::PersistInfo() const { return FontPersistInfo(); }

PValue TFont::GetProperty(const std::string& cName) {
    if (cName == "cFaceName") return cFaceName;
    if (cName == "nWidth") return nWidth;
    if (cName == "nHeight") return nHeight;
    if (cName == "lBold") return lBold;
    if (cName == "lItalic") return lItalic;
    if (cName == "lUnderline") return lUnderline;
    if (cName == "nEscapement") return nEscapement;
    return {};
}

void TFont::SetProperty(const std::string& cName, const PValue& v) {
    // A font with a handle ignores every entry, so only a bare TFont used as a description can be
    // filled.
    if (hFont) return;  // a made font is shared through the pool: never changed in place
    if (cName == "cFaceName") cFaceName = v.Text();
    if (cName == "nWidth") nWidth = static_cast<int>(v.Number());
    if (cName == "nHeight") nHeight = static_cast<int>(v.Number());
    if (cName == "lBold") lBold = v.Logical();
    if (cName == "lItalic") lItalic = v.Logical();
    if (cName == "lUnderline") lUnderline = v.Logical();
    if (cName == "nEscapement") nEscapement = static_cast<int>(v.Number());
}

PersistentPtr TFont::Fresh() const { return std::make_shared<TFont>(); }

const PClassInfo& TBrush::PersistInfo() const { return BrushPersistInfo(); }

PValue TBrush::GetProperty(const std::string& cName) {
    if (cName == "nRGBColor") return static_cast<double>(nRGBColor);
    return {};
}

void TBrush::SetProperty(const std::string& cName, const PValue& v) {
    if (hBrush) return;  // only a description is filled; a made brush keeps its colour
    if (cName == "nRGBColor") nRGBColor = static_cast<COLORREF>(v.Number());
}

PersistentPtr TBrush::Fresh() const { return std::make_shared<TBrush>(); }

// ---------------------------------------------------------------- classes by name

namespace {
// Runs during this file's static initialisation; the lambda's result only gives g_classes a value.
const bool g_classes = [] {
    // A window is made for real through TWindow::New, and the packed entries are then applied to
    // it as properties.
    RegisterPersistentClass(WindowPersistInfo(), nullptr, [](const PackedObject& o, LoadReport& r) -> PersistentPtr {
        BuildScope scope;
        auto w = TWindow::New();
        ApplyEntries(*w, o.aEntries, r);
        return w;
    });
    RegisterPersistentClass(FontPersistInfo(), nullptr, [](const PackedObject& o, LoadReport& r) -> PersistentPtr {
        // The entries fill a local TFont used only as a description, and its values then go to
        // TFont::New to obtain the font that is returned.
        TFont d;
        ApplyEntries(d, o.aEntries, r);
        return TFont::New(d.cFaceName, d.nWidth, d.nHeight, d.lBold, d.lItalic, d.lUnderline, d.nEscapement);
    });
    RegisterPersistentClass(BrushPersistInfo(), nullptr, [](const PackedObject& o, LoadReport& r) -> PersistentPtr {
        // As for fonts: the entries fill a local description, and the colour is then passed to
        // TBrush::Solid.
        TBrush d;
        ApplyEntries(d, o.aEntries, r);
        return TBrush::Solid(d.nRGBColor);
    });
    // A menu needs no special reading: it is made by this factory as a non-pull-down menu (false).
    RegisterPersistentClass(MenuPersistInfo(), [] { return PersistentPtr(TMenu::New(false)); });
    // A sub-menu is made as a pull-down, as MENUBEGIN makes the levels inside another.
    RegisterPersistentClass(MenuItemPersistInfo(), nullptr, [](const PackedObject& o, LoadReport& r) -> PersistentPtr {
        auto item = TMenuItem::New({});
        std::vector<PackedEntry> rest;
        for (const auto& e : o.aEntries) {
            // An object-valued oSubMenu entry is built here as a pull-down menu from its own
            // entries and attached directly; every other entry, including a non-object oSubMenu,
            // is applied to the item afterwards.
            if (e.cName == "oSubMenu" && e.value.kind == PackedValue::Kind::Object) {
                auto sub = TMenu::New(true);
                ApplyEntries(*sub, e.value.oObject->aEntries, r);
                item->oSubMenu = sub;
            } else {
                rest.push_back(e);
            }
        }
        ApplyEntries(*item, rest, r);
        return item;
    });
    return true;
}();
}  // namespace

}  // namespace bruvano::gui
