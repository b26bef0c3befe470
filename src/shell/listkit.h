#pragma once
// The list-window toolkit: what the list windows and pickers of every archive share. A list
// descriptor (pARR) says which table, browse and routines a list works with; the toolkit
// runs the archive's routines found by name in the shell's registry, so that one key handler
// serves producers, movements, operators and municipalities alike.
//
// The toolkit keeps no state: the descriptor, the handle's order and filter and the browse
// belong to the list window or picker. What it shows (search prompt, filter dialog, pop-up
// menus) goes through ListUi(), which the Win32 shell installs and tests script.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shell/registry.h"
#include "table/table.h"

namespace bruvano {

// Slot 1: the list window, or the picker's dialog.
class ListOwner {
public:
    virtual ~ListOwner() = default;
    virtual void End() = 0;  // closes it
};

// Slot 3: the browse of the list.
class ListBrowse {
public:
    virtual ~ListBrowse() = default;
    virtual bool HasRows() = 0;
    virtual void GoTop() = 0;     // the browse's first row
    virtual void UpStable() = 0;  // the cursor back on the current record after a save
    virtual void Refresh() = 0;   // redraw at the current record
};

// The list descriptor pARR: nine slots, and a picker's choice.
struct ListDescriptor {
    std::shared_ptr<ListOwner> oWnd;   // 1: none for a descriptor without a window
    std::string cAlias;                // 2: the table handle's name (APRI_DB)
    std::shared_ptr<ListBrowse> oBrw;  // 3: none for a descriptor without a window
    std::string cIcon;                 // 4: icon resource of the window
    std::string cPrefix;               // 5: "FOR_": record dialog prefix+"GET", copy prefix+"REPL"
    std::string cPrint;                // 6: print routine
    std::string cSearch;               // 7: search routine; empty: no search
    std::string cNoun1;                // 8
    std::string cNoun2;                // 9
    bool lSelected = false;            // set by a picker's Enter, "Seleziona" or double click
    // Fields the column filter does not offer: a filter on a secret would tell it by trial.
    std::vector<std::string> aNoFilter;

    Handle* Table() const { return Tables::Find(cAlias); }
    std::string Bitmap() const { return cPrefix + "GET"; }  // picture of the prompts
};

// A list window's descriptor holds the singular noun in slot 8 and the plural in slot 9; a
// picker's the other way round.
enum class ListKind { Window, Picker };
ListDescriptor MakeListDescriptor(ListKind kind, std::string prefix, std::string print, std::string search,
                                  const std::string& singular, const std::string& plural);

// ---- what the toolkit shows ----
struct PopupItem {
    std::string cPrompt;  // caption, tab, shortcut; empty: a separator
    std::string cBitmap;  // 24 x 24 bitmap resource ("161")
    bool lActive = true;
};

struct FilterChoice {
    int nColumn = 0;   // 1-based into the offered fields; 0: none chosen
    std::string cText;
};

class ListKitUi {
public:
    virtual ~ListKitUi() = default;
    // MSGCERCA: true on confirm, and only then the edited text is written back.
    virtual bool SearchPrompt(const std::string& title, const std::string& prompt, std::string& text,
                              const std::string& bitmap) = 0;
    // The column filter dialog: no value when it was cancelled.
    virtual std::optional<FilterChoice> FilterPrompt(const std::string& title, const std::vector<FieldInfo>& fields,
                                                     const std::string& icon, const std::string& bitmap) = 0;
    // Shows the pop-up at (row, col) of the descriptor's browse; the 0-based item chosen,
    // or no value.
    virtual std::optional<int> Popup(const ListDescriptor& d, int row, int col, const std::vector<PopupItem>& items) = 0;
};
// The interface in use (a headless one that cancels everything until one is installed).
ListKitUi& ListUi();
ListKitUi* SetListUi(ListKitUi* ui);  // nullptr: the headless one; gives back the old one

// ---- the toolkit ----
// Key handler of a list window's browse (virtual-key code).
void BRW_KEY(ListDescriptor& d, int key);
// Key handler of a picker's browse: true when Enter selected the current record.
bool SEL_KEY(ListDescriptor& d, int key);
// Right-click pop-ups of a list window's and a picker's browse.
bool BRW_POP(ListDescriptor& d, int row, int col);
bool SEL_POP(ListDescriptor& d, int row, int col);
// Tooltip of a list window's toolbar button.
std::string TIPS(int button, const ListDescriptor& d);
// The search shared by every archive.
void BRW_SRC(ListDescriptor& d, std::optional<int> key = std::nullopt);
// The column filter over the table's fields but those of aNoFilter; true when confirmed.
bool BRW_FILTRO(ListDescriptor& d);
// The save of a record dialog (modes 1 new, 2 change, 3 delete) with the copy routine found
// by name (prefix + "REPL"), through SaveRecord.
void BRW_REG(int mode, ListDescriptor& d);
// The search prompt.
bool MSGCERCA(const std::string& title, const std::string& prompt, std::string& text, const std::string& bitmap = {});

// Messages of the generic save.
inline constexpr const char* kChangesSaved = "Modifiche Salvate !";
inline constexpr const char* kAppendBusy = "Impossibile aggiungere il record: archivio occupato da un altro utente !";

// ---- pure pieces ----
// A text read as a number: leading blanks, then leading digits with a point as decimal
// separator (12 and 12ABC read 12, ROSSI reads 0).
double ReadLeadingNumber(const std::string& text);
// The search's start text: 30 blanks, or the key's character and 29 blanks.
std::string SearchStartText(std::optional<int> key);
// The filter made of a field and the typed text: none (clear the filter) when no field is
// chosen or the text is blank; else the field with the trimmed text.
std::optional<FieldFilter> MakeFieldFilter(const std::vector<FieldInfo>& fields, const FilterChoice& c);

// What a key does in a list or picker.
struct KeyAction {
    enum Kind { None, Record, Print, Search, ToggleOrder, Select } kind = None;
    int mode = 0;               // Record: 1-4
    bool preview = false;       // Print
    std::optional<int> key;     // Search: the seeding key
};
// hasRows false: change, delete and view have nothing to act on.
KeyAction ListKeyAction(const ListDescriptor& d, int key, bool picker, bool hasRows);

}  // namespace bruvano
