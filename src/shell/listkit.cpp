/*
 * Turns a list window's or picker's input into actions on the table and browse named by its
 * descriptor. Keys go through ListKeyAction, and pop-up choices go through a vector of actions
 * kept in step with the menu items; both reach Perform. Perform runs the archive's record, print
 * or search routine, found by name in the registry, or it toggles the order or marks the
 * selection. Prompts and menus go through the installed ListKitUi. Order, filter and position live
 * in the handle found by cAlias, and each step that moves them refreshes the browse afterwards.
 */
#include "shell/listkit.h"

#include <algorithm>

#include "gui/msgbox.h"
#include "shell/recordsave.h"
#include "shell/settings.h"
#include "shell/tables.h"
#include "table/strings.h"

namespace bruvano {
namespace {

// Cancels every prompt: the search text stays as it was, and the filter and pop-up give no value.
// Each handler then returns before touching the table.
class HeadlessListUi : public ListKitUi {
public:
    bool SearchPrompt(const std::string&, const std::string&, std::string&, const std::string&) override { return false; }
    std::optional<FilterChoice> FilterPrompt(const std::string&, const std::vector<FieldInfo>&, const std::string&,
                                             const std::string&) override {
        return std::nullopt;
    }
    std::optional<int> Popup(const ListDescriptor&, int, int, const std::vector<PopupItem>&) override {
        return std::nullopt;
    }
};
HeadlessListUi g_headless;
// Starts at the headless instance, and SetListUi never stores null, so ListUi can dereference it
// without a check.
ListKitUi* g_ui = &g_headless;

// Fields 1 to FieldCount in table order. A FilterChoice's column counts into this list after the
// aNoFilter fields are removed.
std::vector<FieldInfo> FieldsOf(const Handle& h) {
    std::vector<FieldInfo> v;
    for (int i = 1; i <= h.FieldCount(); ++i) v.push_back(h.Field(i));
    return v;
}

// A tag number outside 1..TagCount gives no value; the compile error text is discarded.
std::optional<KeyExpr> TagExpr(const Handle& h, int n) {
    if (n < 1 || n > h.TagCount()) return std::nullopt;
    std::string err;
    return KeyExpr::Compile(h.TagKey(n), FieldsOf(h), &err);
}

// Each Run helper quietly does nothing when no routine is registered under the name. With prefix
// "FOR_", the dialog looked up is "FOR_GET".
void RunRecordDialog(ListDescriptor& d, int mode) {
    if (const RecordDialogFn* fn = FindRecordDialog(d.cPrefix + "GET")) (*fn)(mode, d);
}
void RunPrint(ListDescriptor& d, bool preview) {
    if (const PrintFn* fn = FindPrint(d.cPrint)) (*fn)(d, preview);
}
void RunSearch(ListDescriptor& d, std::optional<int> key) {
    if (d.cSearch.empty()) return;
    if (const SearchFn* fn = FindSearch(d.cSearch)) (*fn)(d, key);
}
// Order 2 goes to 1, and any other order, 1 or otherwise, goes to 2.
void ToggleOrder(ListDescriptor& d) {
    Handle* h = d.Table();
    if (!h) return;
    h->SetOrder(h->Order() == 2 ? 1 : 2);
    if (d.oBrw) d.oBrw->Refresh();
}
// lSelected is set before the owner is ended, so the picker's caller can read it once the window
// has closed.
bool SelectCurrent(ListDescriptor& d) {
    d.lSelected = true;
    if (d.oWnd) d.oWnd->End();
    return true;
}
// Without a browse, rows exist only when the handle is found and is not at end of file.
bool HasRows(const ListDescriptor& d) {
    if (d.oBrw) return d.oBrw->HasRows();
    Handle* h = d.Table();
    return h && !h->Eof();
}

// Builds the menu's actions. Their search key stays empty, so a search chosen from a menu starts
// with a blank text.
KeyAction Act(KeyAction::Kind kind, int mode = 0, bool preview = false) {
    KeyAction a;
    a.kind = kind;
    a.mode = mode;
    a.preview = preview;
    return a;
}

// Runs the action of a key; true when it selected the record.
bool Perform(ListDescriptor& d, const KeyAction& a) {
    // Only Select reports true; every other action, including None, gives false.
    switch (a.kind) {
        case KeyAction::Record: RunRecordDialog(d, a.mode); break;
        case KeyAction::Print: RunPrint(d, a.preview); break;
        case KeyAction::Search: RunSearch(d, a.key); break;
        case KeyAction::ToggleOrder: ToggleOrder(d); break;
        case KeyAction::Select: return SelectCurrent(d);
        case KeyAction::None: break;
    }
    return false;
}

}  // namespace

// A Window puts the singular noun in cNoun1 and the plural in cNoun2, and a Picker swaps them. The
// other slots keep their defaults.
ListDescriptor MakeListDescriptor(ListKind kind, std::string prefix, std::string print, std::string search,
                                  const std::string& singular, const std::string& plural) {
    ListDescriptor d;
    d.cPrefix = std::move(prefix);
    d.cPrint = std::move(print);
    d.cSearch = std::move(search);
    d.cNoun1 = kind == ListKind::Window ? singular : plural;
    d.cNoun2 = kind == ListKind::Window ? plural : singular;
    return d;
}

ListKitUi& ListUi() { return *g_ui; }
// Gives back the previous interface so a test can put it back; null reinstalls the headless one.
ListKitUi* SetListUi(ListKitUi* ui) {
    ListKitUi* old = g_ui;
    g_ui = ui ? ui : &g_headless;
    return old;
}

// For "  -12.5X", the blanks are skipped, the minus is noted, 12 is read, then .5 is added, giving
// -12.5. A second point stops the reading. "ROSSI", blank text and a lone "-" all give zero.
double ReadLeadingNumber(const std::string& text) {
    size_t i = text.find_first_not_of(' ');
    if (i == std::string::npos) return 0;
    double n = 0;
    bool neg = false;
    if (text[i] == '-') neg = true, ++i;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) n = n * 10 + (text[i] - '0');
    if (i < text.size() && text[i] == '.') {
        double scale = 0.1;
        for (++i; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, scale /= 10) n += (text[i] - '0') * scale;
    }
    return neg ? -n : n;
}

// Keys are virtual-key codes, so letters arrive as 'A'..'Z'. Key 'R' gives "R" followed by 29
// blanks; any other key, or none, leaves 30 blanks.
std::string SearchStartText(std::optional<int> key) {
    std::string s(30, ' ');
    if (key && ((*key >= 'A' && *key <= 'Z') || (*key >= '0' && *key <= '9'))) s[0] = static_cast<char>(*key);
    return s;
}

// Column 2 with text "  ROSSI " gives the second field's name with "ROSSI". Column 0, a column
// past the list, or text that is blank after trimming gives no filter.
std::optional<FieldFilter> MakeFieldFilter(const std::vector<FieldInfo>& fields, const FilterChoice& c) {
    const std::string text = Trim(c.cText);
    if (c.nColumn < 1 || c.nColumn > static_cast<int>(fields.size()) || text.empty()) return std::nullopt;
    return FieldFilter{fields[c.nColumn - 1].name, Value(text)};
}

// The codes are virtual keys: 112-115 are F1-F4, 45 Insert, 46 Delete and 32 Space. These work in
// both lists and pickers. F5, F6 and F8 work only in a list window, and Enter only in a picker. A
// letter or digit seeds a search in either, provided a search routine is named.
KeyAction ListKeyAction(const ListDescriptor& d, int key, bool picker, bool hasRows) {
    KeyAction a;
    auto record = [&](int mode) {
        // New is always allowed; change, delete and view need rows. Otherwise kind stays None.
        if (mode == kModeNew || hasRows) a.kind = KeyAction::Record, a.mode = mode;
    };
    const bool search = !d.cSearch.empty();
    switch (key) {
        case 112: case 45: record(kModeNew); return a;        // F1, Insert
        case 113: record(kModeChange); return a;              // F2
        case 114: case 46: record(kModeDelete); return a;     // F3, Delete
        case 115: record(kModeView); return a;                // F4
        case 32: a.kind = KeyAction::ToggleOrder; return a;   // Space
        default: break;
    }
    if (!picker) {
        if (key == 116 || key == 117) {  // F5 preview, F6 printer
            a.kind = KeyAction::Print;
            a.preview = key == 116;
            return a;
        }
        if (key == 119 && search) {  // F8
            a.kind = KeyAction::Search;
            return a;
        }
    } else if (key == 13) {
        if (hasRows) a.kind = KeyAction::Select;
        return a;
    }
    if (search && ((key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9'))) {
        a.kind = KeyAction::Search;
        a.key = key;
    }
    return a;
}

// The result is ignored because a list window never selects.
void BRW_KEY(ListDescriptor& d, int key) {
    Perform(d, ListKeyAction(d, key, false, HasRows(d)));
}

bool SEL_KEY(ListDescriptor& d, int key) { return Perform(d, ListKeyAction(d, key, true, HasRows(d))); }

// items and acts run in parallel, and separators map to None. With a search routine the menu has
// 11 entries, and Chiudi at index 10 (size - 1) ends the owner directly. Change, delete and view
// are disabled without rows.
bool BRW_POP(ListDescriptor& d, int row, int col) {
    const bool rows = HasRows(d);
    std::vector<PopupItem> items = {
        {"&Nuovo\tF1", "161"},         {"&Modifica\tF2", "162", rows}, {"&Cancella\tF3", "163", rows},
        {"M&ostra\tF4", "164", rows},  {},                             {"&Anteprima\tF5", "165"},
        {"&Stampa\tF6", "166"},        {},
    };
    std::vector<KeyAction> acts = {Act(KeyAction::Record, 1), Act(KeyAction::Record, 2), Act(KeyAction::Record, 3),
                                   Act(KeyAction::Record, 4), Act(KeyAction::None),
                                   Act(KeyAction::Print, 0, true), Act(KeyAction::Print, 0, false),
                                   Act(KeyAction::None)};
    if (!d.cSearch.empty()) {
        items.push_back({"&Ricerca\tF8", "167"});
        acts.push_back(Act(KeyAction::Search));
        items.push_back({});
        acts.push_back(Act(KeyAction::None));
    }
    items.push_back({"Chi&udi\tCTRL+F4", "169"});
    acts.push_back(Act(KeyAction::None));  // closing is not a key action
    std::optional<int> chosen = ListUi().Popup(d, row, col, items);
    // A cancelled, out-of-range or disabled choice still counts as handled.
    if (!chosen || *chosen < 0 || *chosen >= static_cast<int>(items.size()) || !items[*chosen].lActive) return true;
    if (*chosen == static_cast<int>(items.size()) - 1) {
        if (d.oWnd) d.oWnd->End();
        return true;
    }
    Perform(d, acts[*chosen]);
    return true;
}

// Same parallel layout, without print and close. Seleziona comes last and is enabled only with
// rows. The result is true only when Select ran.
bool SEL_POP(ListDescriptor& d, int row, int col) {
    const bool rows = HasRows(d);
    std::vector<PopupItem> items = {
        {"&Nuovo\tF1", "161"}, {"&Modifica\tF2", "162", rows}, {"&Cancella\tF3", "163", rows},
        {"M&ostra\tF4", "164", rows}, {},
    };
    std::vector<KeyAction> acts = {Act(KeyAction::Record, 1), Act(KeyAction::Record, 2), Act(KeyAction::Record, 3),
                                   Act(KeyAction::Record, 4), Act(KeyAction::None)};
    if (!d.cSearch.empty()) {
        items.push_back({"&Ricerca\tF8", "167"});
        acts.push_back(Act(KeyAction::Search));
        items.push_back({});
        acts.push_back(Act(KeyAction::None));
    }
    items.push_back({"&Seleziona\tINVIO", "168", rows});
    acts.push_back(Act(KeyAction::Select));
    std::optional<int> chosen = ListUi().Popup(d, row, col, items);
    if (!chosen || *chosen < 0 || *chosen >= static_cast<int>(items.size()) || !items[*chosen].lActive) return false;
    return Perform(d, acts[*chosen]);
}

// Record buttons use cNoun1 and the print buttons cNoun2, so a window built by MakeListDescriptor
// reads "Nuovo <singular>" and "Stampa Elenco <plural>". Button 7 is the F8 search; 8 and unknown
// buttons give empty text.
std::string TIPS(int button, const ListDescriptor& d) {
    const std::string& n1 = d.cNoun1;
    const std::string& n2 = d.cNoun2;
    switch (button) {
        case 1: return "[F1] Nuovo " + n1;
        case 2: return "[F2] Modifica " + n1;
        case 3: return "[F3] Cancella " + n1;
        case 4: return "[F4] Mostra " + n1;
        case 5: return "[F5] Anteprima Stampa Elenco " + n2;
        case 6: return "[F6] Stampa Elenco " + n2;
        case 7: return "[F8] Ricerca " + n1;
        case 9: return "Filtro " + n1;
        default: return {};
    }
}

// The UI edits a copy, so a cancelled prompt leaves the caller's text untouched even if the UI
// wrote into its buffer.
bool MSGCERCA(const std::string& title, const std::string& prompt, std::string& text, const std::string& bitmap) {
    std::string copy = text;
    if (!ListUi().SearchPrompt(title, prompt, copy, bitmap)) return false;
    text = copy;
    return true;
}

void BRW_SRC(ListDescriptor& d, std::optional<int> key) {
    std::string text = SearchStartText(key);
    if (!MSGCERCA("Ricerca " + d.cNoun1, d.cNoun1 + " da ricercare:", text, d.Bitmap())) return;
    Handle* h = d.Table();
    if (!h) return;
    if (d.oBrw) d.oBrw->GoTop();
    const double n = ReadLeadingNumber(text);
    // A number is sought in order 1 only where order 1 is keyed by a number; elsewhere (the
    // movements, the municipalities) the text is sought as a name.
    auto first = TagExpr(*h, 1);
    // "123" with a numeric key on tag 1 seeks 123 in order 1. "ROSSI" reads 0 and goes to order 2
    // in upper case. "0" is also sought as a name.
    if (n != 0 && first && first->KeyType() == 'N') {
        h->SetOrder(1);
        h->GoTop();
        h->Seek(Value(n), true);
    } else {
        h->SetOrder(2);
        h->GoTop();
        std::string sought = Upper(text);
        // The start text is 30 characters with trailing blanks. With a 20-character key on tag 2,
        // only its first 20 characters are sought.
        if (auto second = TagExpr(*h, 2); second && second->KeyType() == 'C' &&
                                          static_cast<int>(sought.size()) > second->KeyLength())
            sought.resize(second->KeyLength());
        h->Seek(Value(sought), true);
    }
    // A seek past the last key leaves end of file; going to the bottom keeps a record under the
    // cursor.
    if (h->Eof()) h->GoBottom();
    if (d.oBrw) {
        d.oBrw->UpStable();
        d.oBrw->Refresh();
    }
}

// aNoFilter fields are removed before the dialog. The same reduced list then resolves the chosen
// column, so the indexes agree. Cancelling keeps the current filter and returns false; a confirm
// with no column or blank text clears it.
bool BRW_FILTRO(ListDescriptor& d) {
    Handle* h = d.Table();
    if (!h) return false;
    std::vector<FieldInfo> fields = FieldsOf(*h);
    std::erase_if(fields, [&d](const FieldInfo& f) {
        return std::find(d.aNoFilter.begin(), d.aNoFilter.end(), f.name) != d.aNoFilter.end();
    });
    std::optional<FilterChoice> c = ListUi().FilterPrompt("Filtro " + d.cNoun1, fields, d.cIcon, d.Bitmap());
    if (!c) return false;
    if (auto f = MakeFieldFilter(fields, *c))
        h->SetFilter(*f);
    else
        h->ClearFilter();
    h->GoTop();
    if (d.oBrw) {
        d.oBrw->GoTop();
        d.oBrw->Refresh();
    }
    return true;
}

// A delete goes on to SaveRecord even with no "REPL" routine registered; other modes stop without
// saving. The saved and deleted messages are built from cNoun1.
void BRW_REG(int mode, ListDescriptor& d) {
    const CopyFn* copy = FindCopy(d.cPrefix + "REPL");
    if (mode != kModeDelete && !copy) return;
    SaveRecord(mode, d,
               RecordSave([&](Handle& h) { (*copy)(h, d); }, d.cNoun1 + " Salvato !", d.cNoun1 + " Cancellato !"));
}

}  // namespace bruvano
