/*
 * Keeps the phone book's table, index and memo notes, and moves records between the table and a
 * dialog's buffers. RUB_DBF creates the table and rebuilds its index when needed. RUB_RIE loads
 * buffers from a record and RUB_REG saves them through the generic record save, which calls
 * RUB_REPL. cNoteStart holds the note as loaded, so a note that was not changed, or could not be
 * read, is never written back. The list's search, key map, popup menu and print are routed by name
 * through the registry.
 */
#include "phonebook/phonebook.h"

#include "gui/msgbox.h"
#include "shell/recordsave.h"
#include "shell/registry.h"
#include "shell/settings.h"
#include "shell/tables.h"
#include "table/os.h"
#include "table/strings.h"

namespace bruvano {
namespace {

std::string FieldText(const Handle& h, const char* name) { return h.Get(name).Text(); }

// Parallel arrays: entry i is the field pair TIP(i+1)/TEL(i+1).
const char* const kTipFields[6] = {"TIP1", "TIP2", "TIP3", "TIP4", "TIP5", "TIP6"};
const char* const kTelFields[6] = {"TEL1", "TEL2", "TEL3", "TEL4", "TEL5", "TEL6"};

// Whether a memo can be written now: the integrity walk is the engine's one report of a
// damaged memo file, whose new memos would land nowhere.
bool NotesWritable(Handle& h) {
    // rfind at position 0 is a prefix test: any problem line starting "Il file memo " makes the
    // notes unwritable.
    for (const std::string& p : h.CheckIntegrity().problems)
        if (p.rfind("Il file memo ", 0) == 0) return false;
    return true;
}

// Whether the engine refuses the phone book's index (another program wrote the table, or a
// save died in its index writes). The engine's message sends the user to the archive check,
// which does not look after the phone book: the index is made anew here, as a missing one is.
bool IndexRefused() {
    try {
        // Opens under its own alias only to see whether the engine accepts the index, then closes
        // it straight away.
        if (Handle* h = Tables::Open(kPhoneBookTable, "RUB_CHK", false)) h->Close();
        return false;
    } catch (const TableError& e) {
        // Only a corrupt-file error on the .CDX, in any letter case, counts as a refused index.
        // Every other error is passed on to the caller.
        if (e.Code() == kErrCorrupt && Upper(e.File()).ends_with(".CDX")) return true;
        throw;
    }
}

}  // namespace

const std::vector<FieldDef>& PhoneBookFields() {
    static const std::vector<FieldDef> f{
        {"NOME", 'C', 40, 0},  {"VIA", 'C', 40, 0},  {"CITTA", 'C', 30, 0}, {"PROV", 'C', 2, 0},
        {"CAP", 'C', 5, 0},    {"EMAIL", 'C', 40, 0}, {"WEB", 'C', 40, 0},   {"TIP1", 'C', 10, 0},
        {"TEL1", 'C', 40, 0},  {"TIP2", 'C', 10, 0}, {"TEL2", 'C', 40, 0},  {"TIP3", 'C', 10, 0},
        {"TEL3", 'C', 40, 0},  {"TIP4", 'C', 10, 0}, {"TEL4", 'C', 40, 0},  {"TIP5", 'C', 10, 0},
        {"TEL5", 'C', 40, 0},  {"TIP6", 'C', 10, 0}, {"TEL6", 'C', 40, 0},  {"NOTE", 'M', 10, 0}};
    return f;
}

// PhoneBookSearchKey picks order 1 for text and order 2 for numbers.
const std::vector<TagDef>& PhoneBookTags() {
    static const std::vector<TagDef> t{{"NOMEUT1", "NOME"}, {"TELEFO2", "TEL1"}};
    return t;
}

bool RUB_DBF() {
    if (!Tables::Exists(kPhoneBookTable)) {
        Tables::Create(kPhoneBookTable, PhoneBookFields());
        // An index left from an earlier table would not match the new one.
        const std::string cdx = Tables::IndexFileOf(kPhoneBookTable);
        if (Os().exists(cdx.c_str())) Os().remove(cdx.c_str());
    }
    // The index is rebuilt when it is missing or refused.
    if (IndexExists(kPhoneBookTable) && !IndexRefused()) return true;
    // The pack and the tags need the table alone; a shared handle must never build an index.
    Handle* h = OpenedTable(OpenForIndexRebuild(kPhoneBookTable));
    if (!h) {
        gui::MSGALERT(kPhoneBookBusy, Prg().PRG_TIT);
        return false;
    }
    try {
        // If the rebuild throws, the handle is closed and any error from the close is ignored. The
        // original exception is then thrown again.
        PackArchive(*h, PhoneBookTags());  // in the place of a refused one
    } catch (...) {
        try {
            h->Close();
        } catch (...) {
        }
        throw;
    }
    h->Close();
    return true;
}

// Only a TableError counts as an unreadable note. Other exceptions pass through.
std::optional<std::string> ReadNotes(const Handle& h) {
    try {
        return h.Get("NOTE").Text();
    } catch (const TableError&) {
        return std::nullopt;
    }
}

PhoneBookDetail ReadDetail(const Handle& h) {
    PhoneBookDetail d;
    // At end of file every field is left empty.
    if (h.Eof()) return d;
    d.aI_NOME = FieldText(h, "NOME");
    d.aI_VIA = FieldText(h, "VIA");
    d.aI_CITTA = FieldText(h, "CITTA");
    d.aI_EMAIL = FieldText(h, "EMAIL");
    d.aI_WEB = FieldText(h, "WEB");
    for (int i = 0; i < 6; ++i) {
        d.aI_TEL[i] = FieldText(h, kTelFields[i]);
        // Phone types are right-trimmed for display; numbers are kept as stored.
        d.cTIP[i] = RTrim(FieldText(h, kTipFields[i]));
    }
    d.aI_NOTE = ReadNotes(h).value_or(kNotesUnreadable);
    return d;
}

PhoneBookDescriptor MakePhoneBookDescriptor() {
    PhoneBookDescriptor d;
    // Only the ListDescriptor part is assigned, so the phone book's own members keep their
    // defaults.
    static_cast<ListDescriptor&>(d) =
        MakeListDescriptor(ListKind::Window, "RUB_", "RUB_STA", "RUB_SRC", kPhoneBookTitle, kPhoneBookTitle);
    d.cIcon = "RUB_ICO";
    return d;
}

void RUB_INFO(Handle* h, PhoneBookPages& pages) { pages.Show(h ? ReadDetail(*h) : PhoneBookDetail{}); }

// (n + 5) % 6 maps 1..6 to the slots 0..5. For example, 1 goes to 0 and 6 to 5. An n of 0 also
// lands on slot 5.
const std::string& PhoneBookBuffers::Tip(int n) const {
    const std::string* v[6] = {&aTIP1, &aTIP2, &aTIP3, &aTIP4, &aTIP5, &aTIP6};
    return *v[(n + 5) % 6];
}

const std::string& PhoneBookBuffers::Tel(int n) const {
    const std::string* v[6] = {&aTEL1, &aTEL2, &aTEL3, &aTEL4, &aTEL5, &aTEL6};
    return *v[(n + 5) % 6];
}

void RUB_RIE(const Handle& h, PhoneBookBuffers& b) {
    b.aNOME = FieldText(h, "NOME");
    b.aVIA = FieldText(h, "VIA");
    b.aCITTA = FieldText(h, "CITTA");
    b.aPROV = FieldText(h, "PROV");
    b.aCAP = FieldText(h, "CAP");
    b.aEMAIL = FieldText(h, "EMAIL");
    b.aWEB = FieldText(h, "WEB");
    for (int i = 1; i <= 6; ++i) {
        b.Tip(i) = FieldText(h, kTipFields[i - 1]);
        b.Tel(i) = FieldText(h, kTelFields[i - 1]);
    }
    const std::optional<std::string> notes = ReadNotes(h);
    // A note that could not be read loads as empty. Since cNoteStart is also empty, it stays
    // unwritten unless the user types one.
    b.lNotesRead = notes.has_value();
    b.aNOTE = b.cNoteStart = notes.value_or("");
}

void RUB_REPL(Handle& h, const PhoneBookBuffers& b) {
    h.Put("NOME", Value(b.aNOME));
    h.Put("VIA", Value(b.aVIA));
    h.Put("CITTA", Value(b.aCITTA));
    h.Put("PROV", Value(b.aPROV));
    h.Put("CAP", Value(b.aCAP));
    h.Put("EMAIL", Value(b.aEMAIL));
    h.Put("WEB", Value(b.aWEB));
    for (int i = 1; i <= 6; ++i) h.Put(kTipFields[i - 1], Value(b.Tip(i)));
    for (int i = 1; i <= 6; ++i) h.Put(kTelFields[i - 1], Value(b.Tel(i)));
    // NOTE is written only when the text differs from what was loaded.
    if (b.aNOTE != b.cNoteStart) h.Put("NOTE", Value(b.aNOTE));
}

bool RUB_REG(int mode, ListDescriptor& d, const PhoneBookBuffers& b) {
    // Works on a copy, so the caller's buffers keep what was typed even if the notes are dropped.
    PhoneBookBuffers written = b;
    if (mode != kModeDelete && b.aNOTE != b.cNoteStart) {
        Handle* h = d.Table();
        if (h && !NotesWritable(*h)) {
            gui::MSGALERT(kNotesNotWritable, Prg().PRG_TIT);
            // Resetting the note to its loaded text makes RUB_REPL skip NOTE. The other fields are
            // still saved.
            written.aNOTE = written.cNoteStart;
        }
    }
    RecordSave s([&written](Handle& h) { RUB_REPL(h, written); }, kPhoneBookSaved, kPhoneBookDeleted);
    s.goneText = kPhoneBookGone;
    return SaveRecord(mode, d, s);
}

PhoneBookSeek PhoneBookSearchKey(const std::string& typed) {
    const std::string text = Trim(typed);
    // A nonzero leading number searches order 2 with the trimmed text as typed. Anything else
    // searches order 1 in capitals, so "rossi" becomes {1, "ROSSI"}.
    if (ReadLeadingNumber(text) != 0) return {2, text};
    return {1, Upper(text)};
}

bool RUB_SRC(ListDescriptor& d, std::optional<int> key) {
    std::string text = SearchStartText(key);
    // A cancelled prompt or a missing table still returns true; nothing moves.
    if (!MSGCERCA(kPhoneBookSearchTitle, kPhoneBookSearchPrompt, text, d.Bitmap())) return true;
    Handle* h = d.Table();
    if (!h) return true;
    const PhoneBookSeek s = PhoneBookSearchKey(text);
    h->SetOrder(s.order);
    // An empty key goes to the top of the chosen order.
    if (s.key.empty())
        h->GoTop();
    else
        h->Seek(Value(s.key), true);
    if (d.oBrw) {
        d.oBrw->UpStable();
        d.oBrw->Refresh();
    }
    return true;
}

KeyAction PhoneBookKeyAction(const ListDescriptor& d, int key) {
    switch (key) {
        // 113 and 115 are the virtual key codes of F2 and F4, so ListKeyAction treats Enter as
        // change and Space as show.
        case 13: key = 113; break;   // Enter changes
        case 32: key = 115; break;   // Space shows
        case 116: case 117: return {};  // F5 and F6 only in the menu
        default: break;
    }
    return ListKeyAction(d, key, false, true);
}

bool RUB_POP(ListDescriptor& d, int row, int col) {
    const bool rows = d.oBrw ? d.oBrw->HasRows() : d.Table() && !d.Table()->Eof();
    const std::vector<PopupItem> items = {
        {"&Nuovo\tF1", "161"},        {"&Modifica\tF2", "162", rows}, {"&Cancella\tF3", "163", rows},
        {"M&ostra\tF4", "164", rows}, {},                             {"&Anteprima\tF5", "165"},
        {"&Stampa\tF6", "166"},       {},                             {"&Ricerca\tF8", "167"},
        {},                           {"Chi&udi\tALT+F4", "169"}};
    const std::optional<int> chosen = ListUi().Popup(d, row, col, items);
    // A choice that is out of range or inactive does nothing. Items needing a record are inactive
    // when there are no rows.
    if (!chosen || *chosen < 0 || *chosen >= static_cast<int>(items.size()) || !items[*chosen].lActive) return true;
    const int n = *chosen;
    // Items 0 to 3 run the record dialog in modes 1 to 4. Item 4 is a separator, and 5 and 6
    // preview and print.
    if (n <= 3) {
        if (const RecordDialogFn* fn = FindRecordDialog(d.cPrefix + "GET")) (*fn)(n + 1, d);
    } else if (n == 5 || n == 6) {
        if (const PrintFn* fn = FindPrint(d.cPrint)) (*fn)(d, n == 5);
    } else if (n == 8) {
        if (const SearchFn* fn = FindSearch(d.cSearch)) (*fn)(d, std::nullopt);
    } else if (n == 10 && d.oWnd) {
        d.oWnd->End();
    }
    return true;
}

// Each line break ends a paragraph, and "\r\n" counts once. Words are packed up to width. With
// width 10, "uno due tre" gives "uno due" and "tre".
std::vector<std::string> NoteLines(const std::string& note, size_t width) {
    std::vector<std::string> lines;
    if (width == 0) return lines;
    auto wrap = [&](std::string_view para) {
        std::string line;
        bool any = false;
        size_t i = 0;
        while (i < para.size()) {
            while (i < para.size() && (para[i] == ' ' || para[i] == '\t')) ++i;
            size_t end = i;
            while (end < para.size() && para[end] != ' ' && para[end] != '\t') ++end;
            std::string_view word = para.substr(i, end - i);
            i = end;
            // An empty word here means only trailing blanks were left.
            if (word.empty()) break;
            if (!line.empty() && line.size() + 1 + word.size() <= width) {
                line += ' ';
                line += word;
                continue;
            }
            if (!line.empty()) lines.push_back(line), any = true;
            line.clear();
            // A word wider than the line is cut so that none of it is lost.
            for (; word.size() > width; word.remove_prefix(width)) lines.push_back(std::string(word.substr(0, width)));
            line = word;
        }
        // An empty paragraph still yields one empty line, so blank lines inside a note survive.
        // Trailing empty lines are dropped after the loop.
        if (!line.empty() || !any) lines.push_back(line);
    };
    std::string_view rest = note;
    for (;;) {
        const size_t brk = rest.find_first_of("\r\n");
        wrap(rest.substr(0, brk));
        if (brk == std::string_view::npos) break;
        rest.remove_prefix(brk + (rest[brk] == '\r' && brk + 1 < rest.size() && rest[brk + 1] == '\n' ? 2 : 1));
    }
    while (!lines.empty() && lines.back().empty()) lines.pop_back();
    return lines;
}

// The descriptor and its filters play no part in this print.
bool RUB_STA(ListDescriptor&, bool preview) { return PrintPhoneBook(preview); }

void RegisterPhoneBookRoutines() {
    RegisterPrint("RUB_STA", [](ListDescriptor& d, bool preview) { RUB_STA(d, preview); });
    RegisterSearch("RUB_SRC", [](ListDescriptor& d, std::optional<int> key) { RUB_SRC(d, key); });
}

}  // namespace bruvano
