// The printed phone book: every entry by name, three lines each and an empty line after it,
// from a handle of its own that stays open while the report (and its preview) plays.
#include <cstdio>

#include "phonebook/phonebook.h"
#include "reporting/commands.h"
#include "shell/tables.h"
#include "table/date.h"
#include "table/strings.h"

namespace bruvano {
namespace {

constexpr int kNameWidth = 30;
constexpr int kNumbersWidth = 60;

// The three printed lines of each column for the current entry, read once per entry.
struct EntryLines {
    uint32_t rec = 0;
    std::string cell[3][3];  // [column][line]
};

std::string Joined(const std::string& a, const std::string& b) {
    const std::string l = Trim(a), r = Trim(b);
    return l.empty() || r.empty() ? l + r : l + " " + r;
}

void Load(const Handle& h, EntryLines& e) {
    if (e.rec == h.RecNo()) return;
    e.rec = h.RecNo();
    const char* const name[3] = {"NOME", "VIA", "CITTA"};
    for (int l = 0; l < 3; ++l) {
        e.cell[0][l] = RTrim(h.Get(name[l]).Text());
        const std::string first = "TEL" + std::to_string(2 * l + 1), second = "TEL" + std::to_string(2 * l + 2);
        e.cell[1][l] = Joined(h.Get(first).Text(), h.Get(second).Text());
    }
    const std::optional<std::string> notes = ReadNotes(h);
    const std::vector<std::string> lines =
        notes ? NoteLines(*notes, kNotesColumnWidth) : std::vector<std::string>{"(annotazioni illeggibili)"};
    for (size_t l = 0; l < 3; ++l) e.cell[2][l] = l < lines.size() ? lines[l] : "";
}

}  // namespace

bool PrintPhoneBook(bool preview, std::shared_ptr<ReportDevice> device, const std::string& file) {
    OwnHandle own(kPhoneBookTable);
    Handle* h = own.get();
    if (!h) return false;
    h->SetOrder(1);
    h->GoTop();

    const bool printer = !device && file.empty();
    const std::string today = Date::Today().Format();
    auto self = std::make_shared<const TReport*>(nullptr);
    auto rep = RPTBEGIN({[] { return std::string(kPhoneBookTitle); }}, {[today] { return "Data: " + today; }},
                        {[self] {
                            char page[16];
                            std::snprintf(page, sizeof page, "%3d", *self ? (*self)->nPage : 0);
                            return std::string("Pag. ") + page;
                        }},
                        {}, {}, false, "", "", printer && !preview, printer && preview, file, device,
                        kPhoneBookTitle, "", "LEFT", "RIGHT");
    *self = rep.get();
    auto entry = std::make_shared<EntryLines>();
    auto cell = [h, entry](int col, int line) -> DataFn {
        return [h, entry, col, line] {
            Load(*h, *entry);
            return Value(entry->cell[col][line]);
        };
    };
    const char* const titles[3] = {"Nominativo", "Numeri di Telefono", "Annotazioni"};
    const int widths[3] = {kNameWidth, kNumbersWidth, static_cast<int>(kNotesColumnWidth)};
    for (int c = 0; c < 3; ++c)
        RPTADDCOLUMN({[t = std::string(titles[c])] { return t; }}, 0, {cell(c, 0), cell(c, 1), cell(c, 2)}, widths[c],
                     {}, {}, false, {}, "", false, true);
    RPTEND();
    rep->lJoin = true;
    rep->lSeparator = true;
    rep->lPageTotal = false;
    rep->bWhile = [h] { return !h->Eof(); };
    rep->bSkip = [h](int n) { return h->Skip(n) ? n : 0; };
    // The empty line after every entry.
    rep->bChange = [](TReport& r) { r.NewLine(); };
    // The spreadsheet export plays the report again from the preview.
    rep->bPreInit = [h, entry](TReport&) {
        h->GoTop();
        entry->rec = 0;
    };
    rep->Activate();
    return true;
}

}  // namespace bruvano
