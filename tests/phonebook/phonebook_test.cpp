// The phone book without windows: its table upkeep, the search rule and the search, the keys
// and the pop-up, the save with its faults, the notes broken into lines and the print through
// the text-file device, and entries whose notes cannot be read.
#include "phonebook/phonebook.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <fstream>
#include <sstream>

#include "shell/listkit_script.h"
#include "shell/settings.h"
#include "shell/shell_fixture.h"
#include "shell/tables.h"
#include "table/strings.h"

namespace bruvano {
namespace {

std::string ReadFile(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

struct Entry {
    const char* name;
    const char* tel1;
    const char* tel2 = "";
    const char* note = "";
    const char* street = "";
    const char* town = "";
};

class PhoneBook : public test::ListTest {
protected:
    // The phone book made by RUB_DBF, with these entries.
    void Make(const std::vector<Entry>& entries) {
        ASSERT_TRUE(RUB_DBF());
        Handle* h = OpenedTable(APRI_DB(kPhoneBookTable));
        ASSERT_NE(h, nullptr);
        for (const Entry& e : entries) {
            ASSERT_TRUE(h->Append());
            h->Put("NOME", Value(e.name));
            h->Put("TEL1", Value(e.tel1));
            h->Put("TEL2", Value(e.tel2));
            h->Put("VIA", Value(e.street));
            h->Put("CITTA", Value(e.town));
            h->Put("TIP1", Value("CASA"));
            if (*e.note) h->Put("NOTE", Value(e.note));
            h->Commit();
            h->Unlock();
        }
        h->Close();
    }
    // The descriptor of an open phone book, in name order at the first name.
    void Open() {
        d = MakePhoneBookDescriptor();
        d.cAlias = APRI_DB(kPhoneBookTable);
        ASSERT_NE(d.Table(), nullptr);
        d.Table()->SetOrder(1);
        d.Table()->GoTop();
        d.oBrw = brw;
        d.oWnd = owner;
    }
    Handle& H() { return *d.Table(); }
    std::string Current() { return H().Eof() ? "<eof>" : RTrim(H().Get("NOME").Text()); }
    // Goes to the entry of that name.
    void At(const char* name) {
        H().SetOrder(1);
        ASSERT_TRUE(H().Seek(Value(std::string(name)), false)) << name;
    }
    std::vector<std::string> BoxTexts() {
        std::vector<std::string> v;
        for (const auto& b : boxes) v.push_back(b.text);
        return v;
    }
    // The byte offset of the memo block of the current entry's notes in RUBTEL.FPT.
    uint64_t NoteOffset() { return std::stoul(Trim(H().GetRaw("NOTE"))) * 64ull; }
    static void Patch(const std::string& file, uint64_t at, const std::string& bytes) {
        std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(static_cast<std::streamoff>(at));
        f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }

    PhoneBookDescriptor d;
};

// ---- RUB_DBF ----

// A folder without the phone book: the table with its twenty fields and its memo, and the
// index with its two tags in order, silently; an index left from an older table goes.
TEST_F(PhoneBook, MissingTableIsCreatedWithItsIndexAndAStaleIndexGoes) {
    std::ofstream("RUBTEL.CDX", std::ios::binary) << std::string(1024, 'x');
    ASSERT_TRUE(RUB_DBF());
    EXPECT_TRUE(boxes.empty());
    EXPECT_TRUE(ui.events.empty());
    EXPECT_TRUE(FileExists("RUBTEL.FPT"));
    Handle* h = OpenedTable(APRI_DB(kPhoneBookTable));
    ASSERT_NE(h, nullptr);
    std::string names;
    for (int i = 1; i <= h->FieldCount(); ++i) names += h->Field(i).name + std::string(1, h->Field(i).type) + " ";
    EXPECT_EQ(names,
              "NOMEC VIAC CITTAC PROVC CAPC EMAILC WEBC TIP1C TEL1C TIP2C TEL2C TIP3C TEL3C TIP4C TEL4C "
              "TIP5C TEL5C TIP6C TEL6C NOTEM ");
    EXPECT_EQ(h->Field(1).width, 40);
    EXPECT_EQ(h->Field(3).width, 30);
    EXPECT_EQ(h->Field(8).width, 10);
    ASSERT_EQ(h->TagCount(), 2);
    EXPECT_EQ(h->TagName(1) + "=" + h->TagKey(1), "NOMEUT1=NOME");
    EXPECT_EQ(h->TagName(2) + "=" + h->TagKey(2), "TELEFO2=TEL1");
    EXPECT_EQ(h->RecCount(), 0u);
    EXPECT_TRUE(h->CheckIntegrity().ok);
    // The pages of an empty phone book are blank.
    const PhoneBookDetail blank = ReadDetail(*h);
    EXPECT_EQ(blank.aI_NOME + blank.aI_TEL[0] + blank.cTIP[0] + blank.aI_NOTE, "");
}

// An index that no longer matches its table (another program wrote the table, or a save died
// in its index writes) is refused by every open, and the archive check does not look after the
// phone book: the next opening makes it anew as it would a missing one, every entry kept.
TEST_F(PhoneBook, AnIndexThatNoLongerMatchesIsMadeAnew) {
    Make({{"VERDI", "333"}, {"ROSSI", "111"}});
    const std::string stale = ReadFile("RUBTEL.CDX");
    Make({{"BIANCHI", "222", "", "nota"}});
    std::ofstream("RUBTEL.CDX", std::ios::binary) << stale;
    EXPECT_THROW(APRI_DB(kPhoneBookTable), TableError);
    ASSERT_TRUE(RUB_DBF());
    EXPECT_TRUE(boxes.empty());
    Handle* h = OpenedTable(APRI_DB(kPhoneBookTable));
    ASSERT_NE(h, nullptr);
    EXPECT_TRUE(h->CheckIntegrity().ok);
    h->SetOrder(1);
    std::string names;
    for (h->GoTop(); !h->Eof(); h->Skip()) names += Trim(h->Get("NOME").Text()) + " ";
    EXPECT_EQ(names, "BIANCHI ROSSI VERDI ");
    ASSERT_TRUE(h->Seek(Value("BIANCHI"), false));
    EXPECT_EQ(h->Get("NOTE").Text(), "nota");
    h->Close();
}

// Deleting RUBTEL.CDX alone: the next opening packs the table and makes both tags anew,
// while the tables other windows have open stay open.
TEST_F(PhoneBook, MissingIndexPacksAndRebuildsWhileOtherTablesStayOpen) {
    Make({{"VERDI", "333"}, {"ROSSI", "111"}, {"BIANCHI", "222"}});
    {
        Handle* h = OpenedTable(APRI_DB(kPhoneBookTable));
        h->SetOrder(1);
        h->Seek(Value("ROSSI"), false);
        ASSERT_TRUE(h->Lock());
        h->Delete();
        h->Close();
    }
    Tables::Create("ALTRO", {{"X", 'C', 5, 0}});
    const std::string other = APRI_DB("ALTRO");
    ASSERT_TRUE(std::filesystem::remove("RUBTEL.CDX"));

    ASSERT_TRUE(RUB_DBF());
    EXPECT_TRUE(boxes.empty());
    EXPECT_NE(OpenedTable(other), nullptr);
    Open();
    EXPECT_EQ(H().RecCount(), 2u);
    EXPECT_EQ(H().TagCount(), 2);
    std::string names;
    for (H().GoTop(); !H().Eof(); H().Skip()) names += Current() + ",";
    EXPECT_EQ(names, "BIANCHI,VERDI,");
    H().SetOrder(2);
    H().GoTop();
    EXPECT_EQ(Current(), "BIANCHI");
}

#ifndef _WIN32
// The index is missing while another workstation has the table open: after the busy
// question the user is told, nothing is opened and no index is built on a shared table.
TEST_F(PhoneBook, MissingIndexWhileAnotherWorkstationHoldsTheTable) {
    Make({{"ROSSI", "111"}});
    ASSERT_TRUE(std::filesystem::remove("RUBTEL.CDX"));
    int ready[2], release[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(release), 0);
    const pid_t child = fork();
    if (child == 0) {
        Handle* h = Tables::Open("RUBTEL", "RUB_1", false, 0, false);
        char c = h ? 'y' : 'n';
        (void)!write(ready[1], &c, 1);
        (void)!read(release[0], &c, 1);
        _exit(0);
    }
    char c = 0;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    ASSERT_EQ(c, 'y');
    answers = {false, true};  // Cancel on "occupato da un altro utente", then the notice
    EXPECT_FALSE(RUB_DBF());
    (void)!write(release[1], &c, 1);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].kind, gui::MsgKind::RetryCancel);
    EXPECT_EQ(boxes[1].text, kPhoneBookBusy);
    EXPECT_FALSE(FileExists("RUBTEL.CDX"));
    EXPECT_EQ(Tables::FreeSlot(), 1);
}
#endif

// ---- search ----

TEST(PhoneBookSearchRule, NumbersSeekTheFirstNumberAndEverythingElseTheNames) {
    struct Case { const char* typed; int order; const char* key; };
    const Case cases[] = {
        {"0422", 2, "0422"},          {"  0422 55 ", 2, "0422 55"}, {"3M ITALIA", 2, "3M ITALIA"},
        {"ROSSI", 1, "ROSSI"},        {" rossi m", 1, "ROSSI M"},   {"0000", 1, "0000"},
        {"+39 0422", 1, "+39 0422"},  {"", 1, ""},                  {"M", 1, "M"},
    };
    for (const Case& c : cases) {
        const PhoneBookSeek s = PhoneBookSearchKey(c.typed);
        EXPECT_EQ(s.order, c.order) << c.typed;
        EXPECT_EQ(s.key, c.key) << c.typed;
    }
}

// Seeded with M, the prompt opens with M; a number stops on the first number that begins
// with it or the next greater one, and the list keeps that order; a name in small letters
// finds the capitals; cancelling changes nothing.
TEST_F(PhoneBook, SearchByNameAndByNumber) {
    Make({{"ROSSI MARIO", "0422 111"}, {"BIANCHI", "0423 555"}, {"MORO", "049 12"}, {"VERDI", "02 77"}});
    Open();
    lui.typed = "mo";
    EXPECT_TRUE(RUB_SRC(d, 'M'));
    ASSERT_EQ(lui.seen.size(), 1u);
    EXPECT_EQ(lui.seen[0], "Ricerca Nominativo|Nominativo da ricercare:|M" + std::string(29, ' ') + "|RUB_GET");
    EXPECT_EQ(Current(), "MORO");
    EXPECT_EQ(H().Order(), 1);

    lui.typed = "0422";
    RUB_SRC(d);
    EXPECT_EQ(Current(), "ROSSI MARIO");
    EXPECT_EQ(H().Order(), 2);
    H().Skip();
    EXPECT_EQ(Current(), "BIANCHI");  // the list goes on by number
    lui.typed = "0424";
    RUB_SRC(d);
    EXPECT_EQ(Current(), "MORO");  // soft seek: the next greater number

    lui.typed = "RO";
    RUB_SRC(d);
    EXPECT_EQ(Current(), "ROSSI MARIO");
    EXPECT_EQ(H().Order(), 1);
    EXPECT_EQ(calls.log.back(), "brw refresh");

    lui.typed.reset();
    H().SetOrder(2);
    H().GoTop();
    RUB_SRC(d, '0');
    EXPECT_EQ(H().Order(), 2);
    EXPECT_EQ(Current(), "VERDI");
    EXPECT_TRUE(boxes.empty());
}

// ---- keys and pop-up ----

TEST_F(PhoneBook, KeysAndPopUp) {
    Make({{"ROSSI", "1"}});
    Open();
    using K = KeyAction;
    struct Case { int key; K::Kind kind; int mode; std::optional<int> seed; };
    const Case cases[] = {
        {112, K::Record, 1, {}}, {45, K::Record, 1, {}},  {113, K::Record, 2, {}}, {13, K::Record, 2, {}},
        {114, K::Record, 3, {}}, {46, K::Record, 3, {}},  {115, K::Record, 4, {}}, {32, K::Record, 4, {}},
        {119, K::Search, 0, {}}, {'M', K::Search, 0, 'M'}, {'7', K::Search, 0, '7'}, {116, K::None, 0, {}},
        {117, K::None, 0, {}},   {118, K::None, 0, {}},   {27, K::None, 0, {}},    {96, K::None, 0, {}},
    };
    for (const Case& c : cases) {
        const KeyAction a = PhoneBookKeyAction(d, c.key);
        EXPECT_EQ(a.kind, c.kind) << c.key;
        if (c.kind == K::Record) {
            EXPECT_EQ(a.mode, c.mode) << c.key;
        }
        EXPECT_EQ(a.key, c.seed) << c.key;
    }

    RegisterRecordDialog("RUB_GET", [this](int mode, ListDescriptor&) { calls.log.push_back("get " + std::to_string(mode)); });
    RegisterPrint("RUB_STA", [this](ListDescriptor&, bool p) { calls.log.push_back(p ? "preview" : "print"); });
    RegisterSearch("RUB_SRC", [this](ListDescriptor&, std::optional<int> k) { calls.log.push_back(k ? "key" : "search"); });
    for (int choice = 0; choice < 11; ++choice) {
        lui.popupChoice = choice;
        EXPECT_TRUE(RUB_POP(d, 10, 20));
    }
    std::vector<std::string> prompts;
    for (const auto& i : lui.lastPopup) prompts.push_back(i.cPrompt + (i.cPrompt.empty() ? "" : "/" + i.cBitmap));
    EXPECT_EQ(prompts, (std::vector<std::string>{"&Nuovo\tF1/161", "&Modifica\tF2/162", "&Cancella\tF3/163",
                                                 "M&ostra\tF4/164", "", "&Anteprima\tF5/165", "&Stampa\tF6/166", "",
                                                 "&Ricerca\tF8/167", "", "Chi&udi\tALT+F4/169"}));
    EXPECT_EQ(calls.log, (std::vector<std::string>{"get 1", "get 2", "get 3", "get 4", "preview", "print", "search",
                                                   "end"}));
}

// ---- save ----

// New, changed, deleted, each with its message; a change leaves notes that were not touched
// as they are (no new memo), and a new entry whose notes stayed one blank gets none.
TEST_F(PhoneBook, SaveChangeAndDeleteWithTheirMessages) {
    Make({{"ROSSI", "111", "", "vecchia nota"}});
    Open();
    answers = {true, true, true, true};
    PhoneBookBuffers b;
    b.aNOME = "BIANCHI LUCIA";
    b.aTEL1 = "0422 333";
    b.aTIP2 = "CELL";
    EXPECT_TRUE(RUB_REG(kModeNew, d, b));
    EXPECT_EQ(Current(), "BIANCHI LUCIA");
    EXPECT_EQ(Trim(H().GetRaw("NOTE")), "");
    EXPECT_EQ(RTrim(H().Get("TIP2").Text()), "CELL");

    const auto fpt = std::filesystem::file_size("RUBTEL.FPT");
    At("ROSSI");
    RUB_RIE(H(), b);
    EXPECT_EQ(b.aNOTE, "vecchia nota");
    b.aTEL1 = "999";
    EXPECT_TRUE(RUB_REG(kModeChange, d, b));
    EXPECT_EQ(std::filesystem::file_size("RUBTEL.FPT"), fpt);
    EXPECT_EQ(RTrim(H().Get("TEL1").Text()), "999");
    EXPECT_EQ(H().Get("NOTE").Text(), "vecchia nota");

    b.aNOTE = "nuova\r\nnota";
    EXPECT_TRUE(RUB_REG(kModeChange, d, b));
    EXPECT_EQ(H().Get("NOTE").Text(), "nuova\r\nnota");

    EXPECT_TRUE(RUB_REG(kModeDelete, d, b));
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{kPhoneBookSaved, kChangesSaved, kChangesSaved, kPhoneBookDeleted}));
    std::string left;
    for (H().GoTop(); !H().Eof(); H().Skip()) left += Current() + ",";
    EXPECT_EQ(left, "BIANCHI LUCIA,");
}

// An entry another workstation deleted meanwhile is neither changed nor deleted: the user is
// told it no longer exists, and no success is reported.
TEST_F(PhoneBook, ChangeOrDeleteOfAnEntryDeletedMeanwhile) {
    Make({{"ROSSI", "111"}, {"VERDI", "222"}});
    Open();
    At("ROSSI");
    PhoneBookBuffers b;
    RUB_RIE(H(), b);
    b.aTEL1 = "555";
    {
        Handle* other = OpenedTable(APRI_DB(kPhoneBookTable));
        other->SetOrder(1);
        other->Seek(Value("ROSSI"), false);
        ASSERT_TRUE(other->Lock());
        other->Delete();
        other->Close();
    }
    answers = {true, true};
    for (int mode : {kModeChange, kModeDelete}) {
        calls.log.clear();
        EXPECT_FALSE(RUB_REG(mode, d, b)) << mode;
        EXPECT_EQ(calls.log, (std::vector<std::string>{"brw upstable", "brw refresh"}));
    }
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{kPhoneBookGone, kPhoneBookGone}));
    H().Goto(1);
    EXPECT_TRUE(H().Deleted());
    EXPECT_EQ(RTrim(H().Get("TEL1").Text()), "111");
    EXPECT_FALSE(H().IsLocked(1));
}

// ---- notes ----

TEST(PhoneBookNotes, BrokenAtWordsAndAtTheirOwnLineBreaks) {
    struct Case { const char* note; size_t width; std::vector<std::string> lines; };
    const Case cases[] = {
        {"", 25, {}},
        {"   ", 25, {}},
        {"chiamare dopo le 18", 25, {"chiamare dopo le 18"}},
        {"chiamare solo la mattina dalle 9 alle 12", 25, {"chiamare solo la mattina", "dalle 9 alle 12"}},
        {"uno\r\ndue\nTre\rquattro", 25, {"uno", "due", "Tre", "quattro"}},
        {"sopra\r\n\r\nsotto\r\n\r\n", 25, {"sopra", "", "sotto"}},
        {"abcdefghij  xy", 5, {"abcde", "fghij", "xy"}},
        {"ab  cd\tef", 5, {"ab cd", "ef"}},
        {"aaaaa bbbbb", 5, {"aaaaa", "bbbbb"}},
    };
    for (const Case& c : cases) EXPECT_EQ(NoteLines(c.note, c.width), c.lines) << c.note;
    // Nothing of a long note is lost, and no line is wider than the column.
    const std::string note = "Fornitore di olive taggiasche, consegna il martedi e il venerdi; referente Giuseppe";
    std::string joined;
    for (const auto& l : NoteLines(note, kNotesColumnWidth)) {
        EXPECT_LE(l.size(), kNotesColumnWidth) << l;
        joined += (joined.empty() ? "" : " ") + l;
    }
    EXPECT_EQ(joined, note);
}

// ---- print ----

// The printed phone book in name order, three lines each, an empty line between entries:
// the two numbers of a line joined trimmed and whole, the notes broken at the column's width.
TEST_F(PhoneBook, PrintThroughTheTextFile) {
    Make({{"VERDI ANNA", "02 77", "", "", "PIAZZA DUOMO 3", "MILANO"},
          {"BIANCHI LUCIA", "0422 123456 ufficio", "333 9876543 cellulare personale",
           "chiamare solo la mattina dalle 9 alle 12\r\nmai il sabato", "VIA ROMA 1", "TREVISO"},
          {"ROSSI MARIO", "0423 1", "", "cliente"}});
    const std::string file = (std::filesystem::current_path() / "rubrica.txt").string();
    ASSERT_TRUE(PrintPhoneBook(false, nullptr, file));
    EXPECT_EQ(Tables::FreeSlot(), 1);  // the print's own handle is closed
    const std::string text = ReadFile(file);
    std::vector<std::string> lines;
    std::stringstream in(text);
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    auto row = [&](const std::string& s) -> int {
        for (size_t i = 0; i < lines.size(); ++i)
            if (lines[i].find(s) != std::string::npos) return static_cast<int>(i);
        return -1;
    };
    EXPECT_NE(row("Rubrica Telefonica"), -1) << text;
    EXPECT_NE(row("Data: "), -1) << text;
    EXPECT_NE(row("Pag.   1"), -1) << text;
    const int title = row("Numeri di Telefono");
    const int b = row("BIANCHI LUCIA"), r = row("ROSSI MARIO"), v = row("VERDI ANNA");
    ASSERT_TRUE(title >= 0 && b > title && r > b && v > r) << text;
    // Line 1: name, both numbers whole, the first line of the notes.
    EXPECT_NE(lines[b].find("0422 123456 ufficio 333 9876543 cellulare personale"), std::string::npos) << text;
    EXPECT_NE(lines[b].find("chiamare solo la mattina"), std::string::npos) << text;
    EXPECT_NE(lines[b + 1].find("VIA ROMA 1"), std::string::npos) << text;
    EXPECT_NE(lines[b + 1].find("dalle 9 alle 12"), std::string::npos) << text;
    EXPECT_NE(lines[b + 2].find("TREVISO"), std::string::npos) << text;
    EXPECT_NE(lines[b + 2].find("mai il sabato"), std::string::npos) << text;
    EXPECT_NE(lines[v + 1].find("PIAZZA DUOMO 3"), std::string::npos) << text;
    // After the three lines an empty line (the grid's bars only), then the rule and the next.
    auto empty = [](const std::string& l) { return l.find_first_not_of(" \x0F\xB3\r") == std::string::npos; };
    EXPECT_TRUE(empty(lines[b + 3])) << lines[b + 3];
    EXPECT_EQ(r, b + 5) << text;
    EXPECT_EQ(v, r + 5) << text;
    EXPECT_EQ(text.find("TIP"), std::string::npos);
    EXPECT_EQ(text.find("CASA"), std::string::npos);
}

// A notes memo longer than its blocks: the rest of the entry is shown, the notes page says
// why it is empty, the entry dialog keeps the memo unless new notes are typed, and the print
// goes on over every entry.
TEST_F(PhoneBook, NotesThatCannotBeReadHideNothingElse) {
    Make({{"ROSSI", "111", "", "una nota"}, {"VERDI", "222", "", "altra nota"}});
    Open();
    At("ROSSI");
    const std::string raw = H().GetRaw("NOTE");
    Patch("RUBTEL.FPT", NoteOffset() + 4, std::string("\x7f\xff\xff\xff", 4));  // length beyond the file
    H().Goto(H().RecNo());

    const PhoneBookDetail shown = ReadDetail(H());
    EXPECT_EQ(RTrim(shown.aI_NOME), "ROSSI");
    EXPECT_EQ(RTrim(shown.aI_TEL[0]), "111");
    EXPECT_EQ(shown.cTIP[0], "CASA");
    EXPECT_EQ(shown.aI_NOTE, kNotesUnreadable);

    PhoneBookBuffers b;
    RUB_RIE(H(), b);
    EXPECT_FALSE(b.lNotesRead);
    EXPECT_EQ(b.aNOTE, "");
    b.aTEL1 = "333";
    answers = {true};
    EXPECT_TRUE(RUB_REG(kModeChange, d, b));
    EXPECT_EQ(RTrim(H().Get("TEL1").Text()), "333");
    EXPECT_EQ(H().GetRaw("NOTE"), raw);

    const std::string file = (std::filesystem::current_path() / "rubrica.txt").string();
    ASSERT_TRUE(PrintPhoneBook(false, nullptr, file));
    const std::string text = ReadFile(file);
    EXPECT_NE(text.find("(annotazioni illeggibili)"), std::string::npos) << text;
    EXPECT_NE(text.find("altra nota"), std::string::npos) << text;
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{kChangesSaved});
}

// A memo file whose header is damaged reads but cannot take new notes: typed notes are not
// saved (the user is told), the rest of the entry is, and the old notes stay.
TEST_F(PhoneBook, NewNotesOnADamagedMemoFileSaveTheRestOfTheEntry) {
    Make({{"ROSSI", "111", "", "una nota"}});
    Open();
    Patch("RUBTEL.FPT", 0, std::string(4, '\0'));  // next free block inside the header
    At("ROSSI");
    PhoneBookBuffers b;
    RUB_RIE(H(), b);
    ASSERT_TRUE(b.lNotesRead);
    b.aTEL1 = "444";
    b.aNOTE = "da salvare";
    answers = {true, true};
    EXPECT_TRUE(RUB_REG(kModeChange, d, b));
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{kNotesNotWritable, kChangesSaved}));
    EXPECT_EQ(RTrim(H().Get("TEL1").Text()), "444");
    EXPECT_EQ(H().Get("NOTE").Text(), "una nota");
    H().Close();
}

}  // namespace
}  // namespace bruvano
