/*
 * Connects list descriptors to the Windows browse and dialog classes. AttachList stores weak
 * handles to a browse and its owner window on the descriptor, and it routes the browse's key,
 * right-click and double-click events to the picker or browser routines. BrowseOf gets that browse
 * back for Popup. SearchPrompt and FilterPrompt each build a dialog, run it with Activate, end
 * their fonts afterwards, and pass results back only when the confirming button set their ok flag.
 * OrderOnClick makes a column click that switches the table's order and redraws the browse.
 */
#include "shell/win/listkit_win.h"

#include <windows.h>

#include "gui/text.h"
#include "gui/win/bitmap.h"
#include "gui/win/combobox.h"
#include "gui/win/dialog.h"
#include "gui/win/gdi.h"
#include "gui/win/get.h"
#include "gui/win/kit.h"
#include "gui/win/menu.h"

namespace bruvano {
namespace {
using namespace gui;

// Holds the browse weakly: once the browse is gone, each call does nothing and HasRows answers
// false, and the descriptor does not keep the window alive.
class WinListBrowse : public ListBrowse {
public:
    explicit WinListBrowse(const std::shared_ptr<TWBrowse>& b) : b_(b) {}
    bool HasRows() override {
        auto b = b_.lock();
        return b && b->HasRows();
    }
    void GoTop() override {
        if (auto b = b_.lock()) b->GoTop();
    }
    void UpStable() override {
        if (auto b = b_.lock()) b->UpStable();
    }
    void Refresh() override {
        if (auto b = b_.lock()) b->Refresh();
    }
    std::shared_ptr<TWBrowse> Browse() const { return b_.lock(); }

private:
    std::weak_ptr<TWBrowse> b_;
};

// Same weak holding for the owner window, so End does nothing once that window is gone.
class WinListOwner : public ListOwner {
public:
    explicit WinListOwner(const WndPtr& w) : w_(w) {}
    void End() override {
        if (auto w = w_.lock()) w->End();
    }

private:
    std::weak_ptr<TWindow> w_;
};

bool HasBitmapResource(const std::string& name) {
    // Resource type 2 is RT_BITMAP. An empty name is refused before the lookup.
    return !name.empty() && FindResourceW(AppInstance(), Widen(name).c_str(), MAKEINTRESOURCEW(2)) != nullptr;
}

void PictureAt(double row, double col, const std::string& name, const WndPtr& dlg) {
    if (!HasBitmapResource(name)) return;  // no picture where the archive has none
    auto b = TBitmap::New({.nRow = row, .nCol = col, .nWidth = 48, .nHeight = 48, .cResName = name,
                           .lNoBorder = true, .oWnd = dlg});
    b->lTransparent = true;
}

}  // namespace

bool WinListUi::SearchPrompt(const std::string& title, const std::string& prompt, std::string& text,
                             const std::string& bitmap) {
    auto font = TFont::New("Arial", 0, 20);
    auto btnFont = TFont::New("Arial", 0, 16);
    // Wide enough for the longest prompt, "Prestito/Restituzione Bruvano da ricercare:".
    auto dlg = TDialog::New({.nTop = 10, .nLeft = 20, .nBottom = 18, .nRight = 75, .cTitle = title, .oFont = font});
    // The dialog edits a copy, so ANNULLA or closing the window leaves the caller's text as it
    // was.
    std::string copy = text;
    TSay::New(0.5, 7, prompt, dlg, 250, 10);
    auto get = TGet::New({.nRow = 1.6, .nCol = 5, .bSetGet = BindVar(copy), .oWnd = dlg, .nWidth = 120,
                          .nHeight = 12, .cPict = "@!"});
    // A search seeded with a typed letter goes on after it.
    if (!IsBlank(copy))
        get->bGotFocus = [](TWindow& self, HWND) -> Answer {
            // Position 2 is just past the single seeded letter, so typing goes on after it instead
            // of replacing it.
            static_cast<TGet&>(self).SetPos(2);
            return std::nullopt;
        };
    PictureAt(1, 1, bitmap, dlg);
    bool ok = false;
    TButton::New(2.2, 7, "&CERCA", dlg, [&](TButton&) { ok = true; dlg->End(1); }, 37, 14, true, false, false, btnFont);
    TButton::New(2.2, 16, "&ANNULLA", dlg, [&](TButton&) { ok = false; dlg->End(2); }, 37, 14, false, false, false,
                 btnFont);
    dlg->Activate({.lCentered = true});
    // Activate has run the dialog to its end by here, which is why the fonts can go and ok and
    // copy can be read.
    font->End();
    btnFont->End();
    if (!ok) return false;
    text = copy;
    return true;
}

std::optional<FilterChoice> WinListUi::FilterPrompt(const std::string& title, const std::vector<FieldInfo>& fields,
                                                    const std::string& icon, const std::string& bitmap) {
    auto font = TFont::New("Arial", 0, 20);
    auto btnFont = TFont::New("Arial", 0, 16);
    std::shared_ptr<TIcon> oIcon = icon.empty() ? nullptr : TIcon::New(icon);
    // A little taller than the bare layout: the picture under the labels keeps a margin
    // from the dialog's bottom edge.
    auto dlg = TDialog::New(
        {.nTop = 10, .nLeft = 20, .nBottom = 18.6, .nRight = 63, .cTitle = title, .oIcon = oIcon, .oFont = font});
    std::vector<std::string> names;
    for (const auto& f : fields) names.push_back(f.name);
    std::string column;  // a text matching no field: nothing chosen at first
    // Thirty blanks give the entry its room; the text comes back as edited, padding included.
    std::string text(30, ' ');
    TSay::New(0.3, 1, "COLONNA", dlg, 45, 10);
    TComboBox::New({.nRow = 0.3, .nCol = 6.5, .bSetGet = BindVar(column), .aItems = names, .nWidth = 110,
                    .nHeight = 120, .oWnd = dlg});
    TSay::New(1.4, 1, "FILTRO", dlg, 35, 10);
    TGet::New({.nRow = 1.7, .nCol = 5, .bSetGet = BindVar(text), .oWnd = dlg, .nWidth = 122, .nHeight = 12,
               .cPict = "@!"});
    PictureAt(2.5, 1, bitmap, dlg);
    bool ok = false;
    TButton::New(2.3, 8, "ATTIVA FILTRO", dlg, [&](TButton&) { ok = true; dlg->End(1); }, 56, 14, true, false, false,
                 btnFont);
    TButton::New(2.3, 19, "ANNULLA", dlg, [&](TButton&) { dlg->End(2); }, 48, 14, false, false, false, btnFont);
    dlg->Activate({.lCentered = true});
    font->End();
    btnFont->End();
    if (!ok) return std::nullopt;
    // n is the 1-based place of the chosen column name, or 0 when the combo's text matches none,
    // and the last match wins on duplicates. For example, names {CODICE, NOME} with NOME chosen
    // give 2.
    int n = 0;
    for (size_t i = 0; i < names.size(); ++i)
        if (names[i] == column) n = static_cast<int>(i) + 1;
    return FilterChoice{n, text};
}

std::optional<int> WinListUi::Popup(const ListDescriptor& d, int row, int col, const std::vector<PopupItem>& items) {
    auto brw = BrowseOf(d);
    // A descriptor without a browse, or with a browse that has no window, gets no menu and no
    // choice.
    if (!brw || !brw->hWnd) return std::nullopt;
    std::optional<int> chosen;
    auto menu = MENUBEGIN({.lPopup = true, .l2007 = true});
    for (size_t i = 0; i < items.size(); ++i) {
        // An empty prompt becomes a separator but still takes up its index, so the number returned
        // is always the item's place in items.
        if (items[i].cPrompt.empty()) {
            MENUADDITEM({});
            continue;
        }
        const int n = static_cast<int>(i);
        // The action only records the index, and chosen stays empty when the menu is dismissed
        // without a pick.
        MENUADDITEM({.cPrompt = items[i].cPrompt, .lActive = items[i].lActive,
                     .bAction = [&chosen, n](TMenuItem&) { chosen = n; }, .cResName = items[i].cBitmap});
    }
    MENUEND();
    menu->Activate(row, col, brw);
    return chosen;
}

std::shared_ptr<TWBrowse> BrowseOf(const ListDescriptor& d) {
    // Only descriptors filled by AttachList hold a WinListBrowse; any other kind of browse gives
    // null.
    auto* b = dynamic_cast<WinListBrowse*>(d.oBrw.get());
    return b ? b->Browse() : nullptr;
}

void AttachList(const std::shared_ptr<ListDescriptor>& d, const std::shared_ptr<TWBrowse>& brw, const WndPtr& owner,
                ListKind kind) {
    // The handlers below hold the descriptor strongly while it holds the browse only weakly, so
    // the two do not keep each other alive.
    d->oBrw = std::make_shared<WinListBrowse>(brw);
    d->oWnd = owner ? std::make_shared<WinListOwner>(owner) : nullptr;
    brw->lListKeys = true;
    const bool picker = kind == ListKind::Picker;
    brw->bKeyDown = [d, picker](int key, int, TWindow&) -> Answer {
        // Keys for which ListKeyAction finds no action return no answer. The rest go to SEL_KEY or
        // BRW_KEY by kind and answer 0.
        if (ListKeyAction(*d, key, picker, d->oBrw && d->oBrw->HasRows()).kind == KeyAction::None) return std::nullopt;
        if (picker)
            SEL_KEY(*d, key);
        else
            BRW_KEY(*d, key);
        return 0;
    };
    brw->bRClicked = [d, picker](int row, int col, int, TWindow&) -> Answer {
        if (picker)
            SEL_POP(*d, row, col);
        else
            BRW_POP(*d, row, col);
        return 0;
    };
    if (picker)
        brw->bLDblClick = [d](int, int, int, TWindow&) -> Answer {
            if (d->oBrw && d->oBrw->HasRows()) SEL_KEY(*d, VK_RETURN);
            return 0;
        };
}

gui::TWBrowse::ActionCb OrderOnClick(int order) {
    return [order](BrowseNav& b, int, int) {
        // With no table handle the order stays as it was, but the browse is still refreshed.
        if (Handle* h = b.Table()) h->SetOrder(order);
        TWBrowse::Of(b).Refresh();
    };
}

}  // namespace bruvano
