// TMenu and TMenuItem: native entries, conditions, running the chosen item, pop-ups, the
// building functions. Native positions are looked up by the entry's item data (the item),
// never by index: an MDI frame inserts the maximised child's own buttons into its menu bar.
#include "gui/win/menu.h"

#include <algorithm>
#include <set>

#include "gui/menudef.h"
#include "gui/text.h"
#include "gui/win/mdi.h"

namespace bruvano::gui {
namespace {
// Hands out item numbers: MakeItem asks Next for one, and each TMenuItem::End gives one back
// through Release.
menudef::ItemIds g_ids;
// The numbers held by live items; Next is told to skip any of these, MakeItem adds each new number
// and TMenuItem::End removes it.
std::set<int> g_liveIds;
// The pop-ups known by handle, held weakly so the registry never keeps a menu alive; GetPopup
// searches it and LeavePopups prunes it.
std::vector<std::weak_ptr<TMenu>> g_popups;
// The item last accepted by Command; the strong pointer keeps it alive until the next accepted
// item replaces it.
std::shared_ptr<TMenuItem> g_lastItem;
// The levels being built by MENUBEGIN / MENUADDITEM / MENUEND; the top is the level opened last.
menudef::DefStack<TMenu, TMenuItem> g_stack;

// Adding the same menu twice leaves a single entry.
void JoinPopups(const std::shared_ptr<TMenu>& m) {
    for (auto& w : g_popups)
        if (w.lock() == m) return;
    g_popups.push_back(m);
}

// Drops the entries for m together with any whose menu has already gone.
void LeavePopups(const TMenu* m) {
    g_popups.erase(std::remove_if(g_popups.begin(), g_popups.end(),
                                  [m](const std::weak_ptr<TMenu>& w) {
                                      auto p = w.lock();
                                      return !p || p.get() == m;
                                  }),
                   g_popups.end());
}

// The native position of an item's entry in a menu, -1 when it has none.
int NativePos(HMENU h, const TMenuItem* item) {
    // A null handle counts as zero entries, so the answer is -1.
    int n = h ? GetMenuItemCount(h) : 0;
    for (int i = 0; i < n; ++i) {
        MENUITEMINFOW mi{};
        mi.cbSize = sizeof mi;
        // Only the item data is read: AppendNative stores the TMenuItem pointer there, so a match
        // depends on no entry's position.
        mi.fMask = MIIM_DATA;
        if (GetMenuItemInfoW(h, static_cast<UINT>(i), TRUE, &mi) && mi.dwItemData == reinterpret_cast<ULONG_PTR>(item))
            return i;
    }
    return -1;
}

// bAction wins over OnClick; OnClick also gets the window, which may be null.
void RunItem(const std::shared_ptr<TMenuItem>& item, TWindow* wnd) {
    if (item->lRunning) return;  // the task it starts is still running
    item->lRunning = true;
    // The guard clears lRunning on every way out of the action, exceptions included, so the item
    // can run again later.
    struct Reset {
        TMenuItem& i;
        ~Reset() { i.lRunning = false; }
    } reset{*item};
    if (item->bAction)
        item->bAction(*item);
    else if (item->OnClick)
        item->OnClick(wnd, *item);
}

std::shared_ptr<TMenuItem> MakeItem(const MenuItemArgs& a) {
    auto it = std::make_shared<TMenuItem>();
    it->cPrompt = a.cPrompt;
    it->cMsg = a.cMsg;
    it->lChecked = a.lChecked;
    it->lActive = a.lActive;
    it->bAction = a.bAction;
    it->nVKState = a.nVKState;
    it->nVirtKey = a.nVirtKey;
    it->lHelp = a.lHelp;
    it->bWhen = a.bWhen;
    it->lBreak = a.lBreak;
    // A file name takes precedence over a resource name; with neither the item has no picture.
    if (!a.cBmpFile.empty())
        it->hBitmap = LoadPicture(a.cBmpFile);
    else if (!a.cResName.empty())
        it->hBitmap = LoadPicture(a.cResName);
    // The callback tells Next which numbers are still taken.
    it->nId = g_ids.Next([](int n) { return g_liveIds.count(n) > 0; });
    g_liveIds.insert(it->nId);
    return it;
}

// A top entry added by the standard menus: to the open level when this menu is being built,
// else straight to the menu.
void AddTop(TMenu& m, const std::shared_ptr<TMenuItem>& item) {
    // While this menu is the open level of a build, the item joins that level's pending items, and
    // MENUEND adds it after the ones given by MENUADDITEM before it; otherwise it gets its native
    // entry now.
    if (g_stack.Top().get() == &m)
        g_stack.Add(item);
    else
        m.Add(item);
}

bool FileExists(const std::string& path) {
    DWORD a = GetFileAttributesW(Widen(path).c_str());
    // True only for an existing path that is not a folder.
    return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

std::string ExeFolder() {
    wchar_t buf[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, buf, MAX_PATH);
    std::string p = Narrow(buf);
    size_t slash = p.find_last_of('\\');
    // The folder keeps its trailing backslash, e.g. "C:\App\prog.exe" gives "C:\App\"; a path with
    // no backslash gives an empty string.
    return slash == std::string::npos ? std::string() : p.substr(0, slash + 1);
}
}  // namespace

// ---------------------------------------------------------------- items

std::shared_ptr<TMenuItem> TMenuItem::New(const MenuItemArgs& a) { return MakeItem(a); }

// End guards itself with lEnded_, so an item already ended is not released twice.
TMenuItem::~TMenuItem() { End(); }

void TMenuItem::End() {
    if (lEnded_) return;
    lEnded_ = true;
    if (hBitmap) DeleteObject(hBitmap);
    hBitmap = nullptr;
    // Zero means the item holds no number, so there is nothing to give back.
    if (nId) {
        g_liveIds.erase(nId);
        g_ids.Release();
    }
}

namespace {
// Reads the entry's current state, clears the bits in mask and sets those in set; e.g. Enable
// clears MFS_GRAYED and sets MFS_ENABLED (no bits). Does nothing when the menu is gone, has no
// handle, or has no entry for the item; the caller's field is still updated.
void SetState(TMenuItem& it, UINT mask, UINT set) {
    auto m = it.oMenu.lock();
    if (!m || !m->hMenu) return;
    int pos = NativePos(m->hMenu, &it);
    if (pos < 0) return;
    MENUITEMINFOW mi{};
    mi.cbSize = sizeof mi;
    mi.fMask = MIIM_STATE;
    GetMenuItemInfoW(m->hMenu, static_cast<UINT>(pos), TRUE, &mi);
    mi.fState = (mi.fState & ~mask) | set;
    SetMenuItemInfoW(m->hMenu, static_cast<UINT>(pos), TRUE, &mi);
}
}  // namespace

void TMenuItem::Enable() {
    lActive = true;
    SetState(*this, MFS_GRAYED, MFS_ENABLED);
}
void TMenuItem::Disable() {
    lActive = false;
    SetState(*this, MFS_GRAYED, MFS_GRAYED);
}
void TMenuItem::SetCheck(bool l) {
    lChecked = l;
    SetState(*this, MFS_CHECKED, l ? MFS_CHECKED : 0);
}
// The prompt field changes even when there is no native entry to update; the wide string w lives
// until SetMenuItemInfoW has copied the text.
void TMenuItem::SetPrompt(const std::string& c) {
    cPrompt = c;
    auto m = oMenu.lock();
    if (!m || !m->hMenu) return;
    int pos = NativePos(m->hMenu, this);
    if (pos < 0) return;
    std::wstring w = Widen(c);
    MENUITEMINFOW mi{};
    mi.cbSize = sizeof mi;
    mi.fMask = MIIM_STRING;
    mi.dwTypeData = w.data();
    SetMenuItemInfoW(m->hMenu, static_cast<UINT>(pos), TRUE, &mi);
}

// ---------------------------------------------------------------- menus

std::shared_ptr<TMenu> TMenu::New(bool lPopup, TWindow* oWnd, bool l2007) {
    auto m = std::make_shared<TMenu>();
    m->lPopup = lPopup;
    m->l2007 = l2007;
    // A pop-up handle for pull-downs and right-click menus, a bar handle otherwise; only pop-ups
    // join the registry.
    m->hMenu = lPopup ? CreatePopupMenu() : CreateMenu();
    if (lPopup) JoinPopups(m);
    if (l2007 && !lPopup) {
        // One brush, created on first use, is shared by every 2007 bar and is never deleted.
        static HBRUSH back = CreateSolidBrush(RGB(219, 230, 244));
        MENUINFO mi{};
        mi.cbSize = sizeof mi;
        mi.fMask = MIM_BACKGROUND;
        mi.hbrBack = back;
        SetMenuInfo(m->hMenu, &mi);
    }
    // Only a bar is put on the window; pop-ups get their window later through SetWindow or
    // Activate.
    if (oWnd && !lPopup) oWnd->SetMenu(m);
    return m;
}

TMenu::~TMenu() { End(); }

TWindow* TMenu::Window() const { return oWnd.lock().get(); }

void TMenu::SetWindow(TWindow* w) {
    // The window is held weakly and passed down to every sub-menu, so items of any depth see the
    // same window.
    oWnd = w ? w->weak_from_this() : std::weak_ptr<TWindow>();
    for (auto& it : aMenuItems)
        if (it->oSubMenu) it->oSubMenu->SetWindow(w);
    auto* frame = dynamic_cast<TMdiFrame*>(w);
    // The window pull-down is handed to the client only for a bar with oWindowMenu on an MDI frame
    // whose client already has its native window.
    if (frame && oWindowMenu && frame->oWndClient && frame->oWndClient->hWnd && !lPopup) {
        // The client keeps the list of its children at the end of this pull-down.
        SendMessageW(frame->oWndClient->hWnd, WM_MDISETMENU, reinterpret_cast<WPARAM>(hMenu),
                     reinterpret_cast<LPARAM>(oWindowMenu->hMenu));
        DrawMenuBar(frame->hWnd);
    }
}

void TMenu::AppendNative(const std::shared_ptr<TMenuItem>& item, int nPos, bool lRoot) {
    if (!hMenu) return;
    // Entries of pop-ups and of 2007 menus are owner-drawn, so the window's WM_MEASUREITEM /
    // WM_DRAWITEM handling must reach this menu.
    bool drawn = lPopup || l2007;
    std::wstring text = Widen(item->cPrompt);
    MENUITEMINFOW mi{};
    mi.cbSize = sizeof mi;
    mi.fMask = MIIM_FTYPE | MIIM_STATE | MIIM_ID | MIIM_DATA;
    mi.dwItemData = reinterpret_cast<ULONG_PTR>(item.get());
    mi.wID = static_cast<UINT>(item->nId);
    // An entry with no prompt, no picture and no sub-menu becomes a separator.
    bool separator = item->cPrompt.empty() && !item->hBitmap && !item->oSubMenu;
    if (separator) {
        mi.fType = MFT_SEPARATOR | (drawn ? MFT_OWNERDRAW : 0);
    } else {
        mi.fType = drawn ? MFT_OWNERDRAW : MFT_STRING;
        mi.fMask |= MIIM_STRING;
        mi.dwTypeData = text.data();
    }
    if (item->oSubMenu) {
        mi.fMask |= MIIM_SUBMENU;
        mi.hSubMenu = item->oSubMenu->hMenu;
    }
    if (item->lHelp) mi.fType |= MFT_RIGHTJUSTIFY;
    // A break starts a new column with a dividing bar in a pull-down and a new row in a menu bar.
    if (item->lBreak) mi.fType |= lPopup ? MFT_MENUBARBREAK : MFT_MENUBREAK;
    mi.fState = (item->lActive ? MFS_ENABLED : MFS_GRAYED) | (item->lChecked ? MFS_CHECKED : 0);
    // A negative position appends after the last native entry.
    UINT at = nPos < 0 ? static_cast<UINT>(GetMenuItemCount(hMenu)) : static_cast<UINT>(nPos);
    InsertMenuItemW(hMenu, at, TRUE, &mi);
    (void)lRoot;
}

void TMenu::Add(const std::shared_ptr<TMenuItem>& item, bool lRoot) {
    aMenuItems.push_back(item);
    item->oMenu = weak_from_this();
    // A sub-menu always becomes a pop-up, joins the registry and gets this menu's window.
    if (item->oSubMenu) {
        item->oSubMenu->lPopup = true;
        JoinPopups(item->oSubMenu);
        if (auto w = oWnd.lock()) item->oSubMenu->SetWindow(w.get());
    }
    AppendNative(item, -1, lRoot);
    // The bar is redrawn only when it is the menu currently shown by its window.
    if (auto w = Window(); w && w->hWnd && !lPopup && GetMenu(w->hWnd) == hMenu) DrawMenuBar(w->hWnd);
}

void TMenu::Insert(const std::shared_ptr<TMenuItem>& item, int nPos) {
    // nPos is 1-based; outside 1..size the item is appended. E.g. with 3 items, nPos 2 places it
    // before the second item in both lists, while nPos 4 or 0 calls Add.
    if (nPos < 1 || nPos > static_cast<int>(aMenuItems.size())) {
        Add(item);
        return;
    }
    // The native position is found before the list changes; when that item has no entry it is -1
    // and AppendNative appends.
    int native = NativePos(hMenu, aMenuItems[nPos - 1].get());
    aMenuItems.insert(aMenuItems.begin() + (nPos - 1), item);
    item->oMenu = weak_from_this();
    if (item->oSubMenu) JoinPopups(item->oSubMenu);
    // Unlike Add, no window is given to the sub-menu and the bar is not redrawn.
    AppendNative(item, native);
}

void TMenu::aItems(const std::vector<std::shared_ptr<TMenuItem>>& items) {
    for (auto& i : items) Add(i);
}

void TMenu::Initiate() {
    // self keeps the menu alive and items is a copy, so a condition that changes the menu or its
    // list cannot break the loop.
    auto self = shared_from_this();
    auto items = aMenuItems;
    for (auto& it : items) {
        if (!it->bWhen) continue;
        // A condition with no value leaves the item's state untouched.
        std::optional<bool> r = it->bWhen(*it);
        if (!r) continue;
        if (*r)
            it->Enable();
        else
            it->Disable();
    }
}

void TMenu::InitPopup(HMENU h) {
    // This menu's own items are refreshed, then those of the sub-menu whose handle is h; other
    // sub-menus are left as they are.
    Initiate();
    if (auto sub = GetSubMenu(h)) sub->Initiate();
}

std::shared_ptr<TMenuItem> TMenu::GetMenuItem(int id) const {
    for (auto& it : aMenuItems) {
        // The search is depth first; an item that opens a sub-menu never matches by its own
        // number.
        if (it->nId == id && !it->oSubMenu) return it;
        if (it->oSubMenu)
            if (auto found = it->oSubMenu->GetMenuItem(id)) return found;
    }
    return nullptr;
}

std::shared_ptr<TMenuItem> TMenu::GetItemOfSubMenu(HMENU h) const {
    for (auto& it : aMenuItems) {
        if (!it->oSubMenu) continue;
        // Answers the item that owns the sub-menu, at any depth.
        if (it->oSubMenu->hMenu == h) return it;
        if (auto found = it->oSubMenu->GetItemOfSubMenu(h)) return found;
    }
    return nullptr;
}

std::shared_ptr<TMenu> TMenu::GetSubMenu(HMENU h) const {
    auto it = GetItemOfSubMenu(h);
    return it ? it->oSubMenu : nullptr;
}

std::shared_ptr<TMenu> TMenu::GetPopup(HMENU h) {
    // Static: any registered pop-up can be found by its handle, whichever menu holds it.
    for (auto& w : g_popups)
        if (auto m = w.lock(); m && m->hMenu == h) return m;
    return nullptr;
}

std::shared_ptr<TMenuItem> TMenu::LastItem() { return g_lastItem; }

std::optional<std::string> TMenu::ItemMessage(int id) const {
    auto it = GetMenuItem(id);
    return it ? it->cMsg : std::nullopt;
}

void TMenu::Command(int id) {
    auto self = shared_from_this();
    auto item = GetMenuItem(id);
    // Checked in order: an item with no action, a false condition or an inactive item is ignored,
    // and only then is it remembered as the last item.
    if (!item || (!item->bAction && !item->OnClick)) return;
    if (item->bWhen) {
        std::optional<bool> r = item->bWhen(*item);
        if (r && !*r) return;
    }
    if (!item->lActive) return;
    g_lastItem = item;
    // Inside TrackPopupMenuEx the choice is only stored; Activate runs it after the pop-up has
    // closed.
    if (lTracking_) {
        oMenuItemPopup = item;  // runs once the pop-up has closed
        return;
    }
    RunItem(item, Window());
}

void TMenu::Activate(int nRow, int nCol, const WndPtr& w, bool lEnd) {
    auto self = shared_from_this();
    if (!w || !w->hWnd || !hMenu) return;
    // Row is the vertical and column the horizontal client coordinate, turned into screen
    // coordinates for the pop-up.
    POINT pt{nCol, nRow};
    ClientToScreen(w->hWnd, &pt);
    // With lEnd, another pop-up the window still holds is ended before this one takes its place.
    if (lEnd && w->oPopup && w->oPopup.get() != this)
        if (auto old = std::dynamic_pointer_cast<TMenu>(w->oPopup)) old->End();
    w->oPopup = self;
    SetWindow(w.get());
    Initiate();
    lTracking_ = true;
    // With TPM_RETURNCMD the chosen number is returned rather than posted, 0 when the pop-up is
    // dismissed; Command then stores the item because lTracking_ is still set.
    UINT cmd = static_cast<UINT>(TrackPopupMenuEx(hMenu, TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_LEFTALIGN | TPM_TOPALIGN,
                                                  pt.x, pt.y, w->hWnd, nullptr));
    SysRefresh();
    if (cmd) Command(static_cast<int>(cmd));
    lTracking_ = false;
    // Moved out and cleared, so a nested pop-up opened by the item starts with no stored choice.
    auto chosen = std::move(oMenuItemPopup);
    oMenuItemPopup.reset();
    // The window forgets the pop-up before the item runs, so what the item opens gets the
    // window's commands.
    if (w->oPopup == self) w->oPopup.reset();
    if (chosen) RunItem(chosen, w.get());
    // Ending comes after the item has run, so the item can still reach this menu while running.
    if (lEnd) End();
}

void TMenu::DelItems() {
    // Works from the last item back, removing each native entry by lookup, ending its sub-menu and
    // giving its number back; the handle itself is kept.
    while (!aMenuItems.empty()) {
        auto it = aMenuItems.back();
        aMenuItems.pop_back();
        int pos = NativePos(hMenu, it.get());
        if (pos >= 0) RemoveMenu(hMenu, static_cast<UINT>(pos), MF_BYPOSITION);
        if (it->oSubMenu) it->oSubMenu->End();
        it->End();
    }
}

void TMenu::Refresh() {
    auto w = oWnd.lock();
    // Puts the bar on its window again; pop-ups are skipped.
    if (w && !lPopup) w->SetMenu(shared_from_this());
}

void TMenu::Reset() {
    auto w = Window();
    if (lSysMenu) {
        if (w && w->hWnd) {
            // TRUE restores the window's default system menu; FALSE then fetches the handle to the
            // restored copy.
            GetSystemMenu(w->hWnd, TRUE);
            hMenu = GetSystemMenu(w->hWnd, FALSE);
        }
    } else {
        HMENU old = hMenu;
        // The new empty handle replaces the old on the window before the old one is destroyed, so
        // the window never holds a destroyed menu.
        hMenu = lPopup ? CreatePopupMenu() : CreateMenu();
        if (w && w->hWnd && !lPopup && GetMenu(w->hWnd) == old) ::SetMenu(w->hWnd, hMenu);
        if (old) DestroyMenu(old);
    }
    for (auto& it : aMenuItems) {
        if (it->oSubMenu) it->oSubMenu->End();
        it->End();
    }
    aMenuItems.clear();
}

// Items and sub-menus are ended but native entries and handles stay.
void TMenu::Destroy() {
    for (auto& it : aMenuItems) {
        if (it->oSubMenu) it->oSubMenu->Destroy();
        it->End();
    }
}

void TMenu::End() {
    if (lEnded_) return;
    lEnded_ = true;
    TWindow* w = Window();
    // The bar is taken off its window before its handle is destroyed.
    if (!lPopup && !lSysMenu && w && w->hWnd && hMenu && GetMenu(w->hWnd) == hMenu) ::SetMenu(w->hWnd, nullptr);
    if (hMenu && !lSysMenu)
        while (GetMenuItemCount(hMenu) > 0) RemoveMenu(hMenu, 0, MF_BYPOSITION);
    for (auto& it : aMenuItems) {
        if (it->oSubMenu) it->oSubMenu->End();
        it->End();
    }
    aMenuItems.clear();
    if (hMenu && !lSysMenu) DestroyMenu(hMenu);
    // A wrapped system menu is not destroyed; the window's default one is restored instead.
    if (lSysMenu && w && w->hWnd) GetSystemMenu(w->hWnd, TRUE);
    hMenu = nullptr;
    LeavePopups(this);
    if (oAccTable) DestroyAcceleratorTable(oAccTable);
    oAccTable = nullptr;
    oWindowMenu.reset();
}

void TMenu::Hilite(int nPos) {
    // nPos is 1-based: position 1 highlights native entry 0.
    if (auto w = Window(); w && w->hWnd) HiliteMenuItem(w->hWnd, hMenu, static_cast<UINT>(nPos - 1), MF_BYPOSITION | MF_HILITE);
}
void TMenu::UnHilite(int nPos) {
    if (auto w = Window(); w && w->hWnd)
        HiliteMenuItem(w->hWnd, hMenu, static_cast<UINT>(nPos - 1), MF_BYPOSITION | MF_UNHILITE);
}
void TMenu::Disable() {
    // Each item updates its own native state; the bar is not redrawn here, unlike Enable.
    for (auto& it : aMenuItems) it->Disable();
}
void TMenu::Enable() {
    for (auto& it : aMenuItems) it->Enable();
    if (auto w = Window(); w && w->hWnd && !lPopup) DrawMenuBar(w->hWnd);
}

void TMenu::BuildAccelerators() {
    std::vector<ACCEL> acc;
    // Sub-menus are walked before the item itself; each item with a virtual key gives one
    // accelerator whose command is the item number, so the keystroke arrives through Command like
    // a click.
    std::function<void(const TMenu&)> walk = [&](const TMenu& m) {
        for (auto& it : m.aMenuItems) {
            if (it->oSubMenu) walk(*it->oSubMenu);
            if (it->nVirtKey)
                acc.push_back(ACCEL{static_cast<BYTE>(FVIRTKEY | it->nVKState), it->nVirtKey, static_cast<WORD>(it->nId)});
        }
    };
    walk(*this);
    if (oAccTable) DestroyAcceleratorTable(oAccTable);
    // No keyed items leaves the menu with no table.
    oAccTable = acc.empty() ? nullptr : CreateAcceleratorTableW(acc.data(), static_cast<int>(acc.size()));
}

// ---------------------------------------------------------------- building functions

std::shared_ptr<TMenu> MENUBEGIN(const MenuBeginArgs& a) {
    std::shared_ptr<TMenu> m;
    // A system menu is wrapped only when a window with a handle is given; it gets no own handle
    // and does not join the registry.
    if (a.lSystem && a.oWnd && a.oWnd->hWnd) {
        m = std::make_shared<TMenu>();
        m->lSysMenu = true;
        m->hMenu = GetSystemMenu(a.oWnd->hWnd, FALSE);
        m->oWnd = a.oWnd->weak_from_this();
    } else {
        // Levels inside another are pull-downs.
        m = TMenu::New(a.lPopup || g_stack.Open(), nullptr, false);
    }
    // The level records the menu, and the 2007 flag it answers becomes the menu's.
    m->l2007 = g_stack.Begin(m, a.l2007);
    // New was given no 2007 flag, so a 2007 bar gets its background here.
    if (m->l2007 && !m->lPopup && !m->lSysMenu) {
        static HBRUSH back = CreateSolidBrush(RGB(219, 230, 244));
        MENUINFO mi{};
        mi.cbSize = sizeof mi;
        mi.fMask = MIM_BACKGROUND;
        mi.hbrBack = back;
        SetMenuInfo(m->hMenu, &mi);
    }
    return m;
}

std::shared_ptr<TMenuItem> MENUADDITEM(const MenuItemArgs& a) {
    auto it = MakeItem(a);
    // The item waits on the open level; it gets its native entry when MENUEND adds it.
    g_stack.Add(it);
    return it;
}

std::shared_ptr<TMenu> MENUEND() {
    // A level closed with none open gives no menu, and the answer is null.
    auto c = g_stack.End();
    if (!c.menu) return nullptr;
    for (auto& it : c.items) c.menu->Add(it);
    if (c.owner) {
        // The item that opens this level gets it as sub-menu and loses its own action; it is added
        // when the enclosing level ends, by which time the sub-menu is complete.
        c.owner->oSubMenu = c.menu;
        c.owner->bAction = nullptr;
    }
    // Only the outermost level builds the accelerators of the whole tree and applies the items'
    // conditions.
    if (c.outermost) {
        c.menu->BuildAccelerators();
        c.menu->Initiate();
    }
    return c.menu;
}

// ---------------------------------------------------------------- standard menus

void TMenu::AddMdi() {
    // The closures hold the bar weakly, so the bar and its items do not keep each other alive.
    std::weak_ptr<TMenu> bar = weak_from_this();
    // The frame is looked up through the bar's window each time, so the entries act only once the
    // bar sits on an MDI frame.
    auto frameOf = [bar]() -> TMdiFrame* {
        auto b = bar.lock();
        return b ? dynamic_cast<TMdiFrame*>(b->oWnd.lock().get()) : nullptr;
    };
    // Counts only children that still have a native window.
    auto children = [frameOf]() {
        TMdiFrame* f = frameOf();
        if (!f || !f->oWndClient) return 0;
        return static_cast<int>(std::count_if(f->oWndClient->aWnd.begin(), f->oWndClient->aWnd.end(),
                                              [](const std::shared_ptr<TMdiChild>& c) { return c && c->hWnd; }));
    };
    auto sub = TMenu::New(true, nullptr, l2007);
    for (const menudef::StdEntry& e : menudef::WindowMenu()) {
        MenuItemArgs a{.cPrompt = e.cPrompt, .cResName = e.cResName};
        if (!e.cPrompt.empty()) {
            int need = e.minChildren;
            // Each entry is enabled while the frame shows at least its minimum number of children.
            a.bWhen = [children, need](TMenuItem&) -> std::optional<bool> { return children() >= need; };
            a.bAction = [frameOf, act = e.action](TMenuItem&) {
                TMdiFrame* f = frameOf();
                if (!f || !f->oWndClient) return;
                // Keeps the frame alive while the action runs, in case the action closes windows.
                auto keep = f->shared_from_this();
                auto& c = *f->oWndClient;
                switch (act) {
                    case menudef::WindowAction::TileHorizontal: c.Tile(false); break;
                    case menudef::WindowAction::TileVertical: c.Tile(true); break;
                    case menudef::WindowAction::Cascade: c.Cascade(); break;
                    case menudef::WindowAction::Next: c.NextWindow(); break;
                    case menudef::WindowAction::ArrangeIcons: c.ArrangeIcons(); break;
                    case menudef::WindowAction::IconizeAll: c.IconizeAll(); break;
                    case menudef::WindowAction::CloseAll: c.CloseAll(); break;
                    case menudef::WindowAction::None: break;
                }
            };
        }
        // An entry with no prompt has neither condition nor action and becomes a separator.
        sub->Add(MakeItem(a));
    }
    auto top = MakeItem(MenuItemArgs{.cPrompt = "&Finestra"});
    top->oSubMenu = sub;
    // With oWindowMenu set, SetWindow hands this pull-down to the MDI client.
    oWindowMenu = sub;
    AddTop(*this, top);
    // If the bar is already on a window, the pull-down is handed over now rather than on the next
    // SetWindow.
    if (auto w = Window()) SetWindow(w);
}

void TMenu::AddInfo(const InfoArgs& a) {
    std::string dir = a.cPrgDir.empty() ? ExeFolder() : a.cPrgDir;
    // A trailing separator is added when missing; an empty folder leaves only the file name.
    if (!dir.empty() && dir.back() != '\\' && dir.back() != '/') dir += '\\';
    std::string file = dir + menudef::kHelpFile;
    auto sub = TMenu::New(true, nullptr, l2007);
    // Whether the help entry is offered is decided here, by whether the file exists when the menu
    // is built.
    for (const menudef::InfoEntry& e : menudef::InfoMenu(FileExists(file))) {
        MenuItemArgs m{.cPrompt = e.cPrompt, .cResName = e.cResName};
        if (e.action == menudef::InfoAction::About) {
            auto about = a.bAbout;
            m.bAction = [about](TMenuItem&) {
                // An empty bAbout makes the entry do nothing.
                if (about) about();
            };
        } else if (e.action == menudef::InfoAction::Help) {
            m.bAction = [file](TMenuItem&) { OpenHelpFile(file); };
        }
        sub->Add(MakeItem(m));
    }
    auto top = MakeItem(MenuItemArgs{.cPrompt = "?"});
    top->oSubMenu = sub;
    AddTop(*this, top);
}

}  // namespace bruvano::gui
