#pragma once
// The phone book: RUBTEL.DBF with its index and memo, kept by the phone book itself (not by
// the table creation at start nor by the archive check). It lives only while its dialog is
// open, on one shared handle; the print opens a handle of its own.
//
// The detail pages and the entry dialog read the current entry through the functions here,
// which never let a notes memo that cannot be read hide the rest of the entry.
#include <array>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "reporting/device.h"
#include "shell/archive.h"
#include "shell/listkit.h"
#include "table/table.h"

namespace bruvano {

inline constexpr const char* kPhoneBookTable = "RUBTEL";
inline constexpr const char* kPhoneBookTitle = "Rubrica Telefonica";
inline constexpr const char* kPhoneBookSaved = "Nominativo Salvato !";
inline constexpr const char* kPhoneBookDeleted = "Nominativo Cancellato !";
inline constexpr const char* kPhoneBookGone =
    "Il Nominativo non esiste pi\xF9: \xE8 stato cancellato da un altro utente !";
inline constexpr const char* kPhoneBookSearchTitle = "Ricerca Nominativo";
inline constexpr const char* kPhoneBookSearchPrompt = "Nominativo da ricercare:";
// RUB_DBF when the index is missing and another workstation holds the table.
inline constexpr const char* kPhoneBookBusy =
    "La Rubrica Telefonica \xE8 in uso su un'altra postazione e il suo indice RUBTEL.CDX manca:\r"
    "l'indice non pu\xF2 essere ricostruito ora.\r"
    "Riprovare quando la Rubrica Telefonica \xE8 chiusa sulle altre postazioni.";
// Shown in place of notes that cannot be read, and the alert of the entry dialog.
inline constexpr const char* kNotesUnreadable = "Annotazioni illeggibili: il file RUBTEL.FPT \xE8 danneggiato.";
inline constexpr const char* kNotesUnreadableAlert =
    "Le annotazioni di questo nominativo non si possono leggere: il file RUBTEL.FPT \xE8 danneggiato.\r"
    "Il resto del nominativo \xE8 integro; le annotazioni restano come sono se non se ne scrivono di nuove.";
inline constexpr const char* kNotesNotWritable =
    "Le annotazioni non possono essere salvate: il file RUBTEL.FPT \xE8 danneggiato.\r"
    "Il resto del nominativo viene salvato senza di esse.";

// The twenty fields, in their order (NOTE the memo).
const std::vector<FieldDef>& PhoneBookFields();
// NOMEUT1 "NOME" (order 1, by name), TELEFO2 "TEL1" (order 2, by the first number).
const std::vector<TagDef>& PhoneBookTags();

// Makes sure the table and its index exist: a missing table is created (and a RUBTEL.CDX
// left from another table erased); a missing index is made on the table held alone after a
// pack, and only that handle is closed again. False, after telling the user, when the
// index is missing and the table cannot be held alone: then nothing may be opened.
bool RUB_DBF();

// The notes of the current entry; none when the memo cannot be read (damaged RUBTEL.FPT,
// or a memo longer than its blocks).
std::optional<std::string> ReadNotes(const Handle& h);

// The detail buffers of the phone-book dialog, and the six number labels.
struct PhoneBookDetail {
    std::string aI_NOME, aI_VIA, aI_CITTA, aI_EMAIL, aI_WEB;
    std::array<std::string, 6> aI_TEL;  // aI_TEL1 .. aI_TEL6
    std::string aI_NOTE;
    std::array<std::string, 6> cTIP;    // TIP1 .. TIP6, texts of the number labels
};
// The current entry as the detail pages show it; all blank at the end of the table.
PhoneBookDetail ReadDetail(const Handle& h);

// The three read-only pages, the descriptor's tenth slot.
class PhoneBookPages {
public:
    virtual ~PhoneBookPages() = default;
    virtual void Show(const PhoneBookDetail& detail) = 0;  // and redraw every control
};

// The phone-book descriptor: the list descriptor and the detail pages.
struct PhoneBookDescriptor : ListDescriptor {
    std::shared_ptr<PhoneBookPages> oPages;  // 10
};
// "RUB_": print "RUB_STA", search "RUB_SRC", "Rubrica Telefonica" in slots 8 and 9, icon
// "RUB_ICO".
PhoneBookDescriptor MakePhoneBookDescriptor();

// Fills the detail pages from the handle's current entry.
void RUB_INFO(Handle* h, PhoneBookPages& pages);

// The edit buffers of one running entry dialog.
struct PhoneBookBuffers {
    std::string aNOME = std::string(40, ' ');
    std::string aVIA = std::string(40, ' ');
    std::string aCITTA = std::string(30, ' ');
    std::string aPROV = std::string(2, ' ');
    std::string aCAP = std::string(5, ' ');
    std::string aEMAIL = std::string(40, ' ');
    std::string aWEB = std::string(40, ' ');
    std::string aTIP1 = std::string(10, ' '), aTIP2 = aTIP1, aTIP3 = aTIP1, aTIP4 = aTIP1, aTIP5 = aTIP1,
                aTIP6 = aTIP1;
    std::string aTEL1 = std::string(40, ' '), aTEL2 = aTEL1, aTEL3 = aTEL1, aTEL4 = aTEL1, aTEL5 = aTEL1,
                aTEL6 = aTEL1;
    std::string aNOTE = " ";
    // The notes as the dialog began with them: the memo is written only when they changed,
    // so an entry whose notes could not be read keeps them unless new ones are typed.
    std::string cNoteStart = " ";
    bool lNotesRead = true;  // false: the memo could not be read

    // aTIP1 .. aTIP6 and aTEL1 .. aTEL6 by number (1 .. 6).
    const std::string& Tip(int n) const;
    const std::string& Tel(int n) const;
    std::string& Tip(int n) { return const_cast<std::string&>(std::as_const(*this).Tip(n)); }
    std::string& Tel(int n) { return const_cast<std::string&>(std::as_const(*this).Tel(n)); }
};
// The current entry into the buffers (RUB_RIE).
void RUB_RIE(const Handle& h, PhoneBookBuffers& b);
// The buffers into the current record: NOME .. TEL6, then NOTE when it changed.
void RUB_REPL(Handle& h, const PhoneBookBuffers& b);
// Saves (1), changes (2) or deletes (3) the current entry through the one save path, on the
// descriptor's handle and list. True when a record was written.
bool RUB_REG(int mode, ListDescriptor& d, const PhoneBookBuffers& b);

// The search rule: a text that reads as a number other than 0 seeks the first numbers
// (order 2) as typed, anything else the names (order 1) in capitals; blanks at either end
// do not count.
struct PhoneBookSeek {
    int order = 1;
    std::string key;
};
PhoneBookSeek PhoneBookSearchKey(const std::string& typed);
// "Ricerca Nominativo", seeded with the key that started it; soft seek in the rule's order,
// which the list keeps.
bool RUB_SRC(ListDescriptor& d, std::optional<int> key = std::nullopt);

// What a key of the list does: F1/Ins new, F2/Enter change, F3/Del delete, F4/Space show,
// F8 search, a letter or digit a seeded search; nothing else (F5 and F6 included).
KeyAction PhoneBookKeyAction(const ListDescriptor& d, int key);
// The right-click menu: the entry dialog, the print and the search through the routines
// found by name; "Chi&udi" closes the phone book.
bool RUB_POP(ListDescriptor& d, int row, int col);

// The notes broken into lines of at most `width` characters, at word boundaries and at their
// own line breaks; a word longer than a line is cut.
std::vector<std::string> NoteLines(const std::string& note, size_t width);
inline constexpr size_t kNotesColumnWidth = 25;

// The printed phone book, every entry by name from a handle of its own: to the preview or
// the printer, or to the device or text file given. False when the table could not be opened.
bool PrintPhoneBook(bool preview, std::shared_ptr<ReportDevice> device = nullptr, const std::string& file = {});
bool RUB_STA(ListDescriptor& d, bool preview);

// RUB_STA and RUB_SRC in the routines by name (the windowed part adds RUB_GET and RUB_TEL).
void RegisterPhoneBookRoutines();

}  // namespace bruvano
