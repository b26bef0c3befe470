// The list toolkit's logic with a scripted interface: descriptors, keys, pop-ups, search,
// filter and the generic save.
#include "shell/listkit.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "shell/listkit_script.h"
#include "shell/settings.h"
#include "shell/shell_fixture.h"
#include "shell/tables.h"
#include "table/os.h"
#include "table/strings.h"

namespace bruvano {
namespace {

// Builds PROVA with tag CODICE as order 1 and NOME as order 2, plus four records, one of them
// without a date. The table is reopened shared for the descriptor. The routines are registered
// under the names the descriptor derives from the "TST_" prefix and the names passed in, and each
// one logs to calls.log.
class ListKit : public test::ListTest {
protected:
    void SetUp() override {
        ListTest::SetUp();
        Tables::Create("PROVA", {{"CODICE", 'N', 5, 0}, {"NOME", 'C', 20, 0}, {"DATA", 'D', 8, 0}, {"OK", 'L', 1, 0}});
        // Opened exclusively to create the tags. It is closed at the end of the loop, so the
        // shared open for the descriptor can follow.
        Handle* h = OpenedTable(APRI_DB("PROVA", kModeExclusive));
        h->CreateTag("CODICE", "CODICE");
        h->CreateTag("NOME", "NOME");
        struct R { int code; const char* name; const char* date; };
        for (R r : {R{3, "ROSSI", "05-03-2024"}, R{12, "Rossi", "06-03-2024"}, R{20, "BIANCHI", ""},
                    R{5, "VERDI", "05-03-2024"}}) {
            h->Append();
            h->Put("CODICE", Value(r.code));
            h->Put("NOME", Value(r.name));
            // An empty text does not parse, so BIANCHI gets an empty Date. The NODATE filter case
            // relies on this.
            h->Put("DATA", Value(Date::Parse(r.date).value_or(Date())));
        }
        h->Close();
        d = MakeListDescriptor(ListKind::Window, "TST_", "TST_STA", "TST_SRC", "Prova", "Prove");
        d.cAlias = APRI_DB("PROVA");
        d.oBrw = brw;
        d.oWnd = owner;
        // The record dialog only logs the mode it was called with (1 new, 2 change, 3 delete, 4
        // show), so key and pop-up tests can check which one ran.
        RegisterRecordDialog("TST_GET", [this](int mode, ListDescriptor&) { calls.log.push_back("get " + std::to_string(mode)); });
        RegisterPrint("TST_STA", [this](ListDescriptor&, bool p) { calls.log.push_back(p ? "preview" : "print"); });
        // Logs the key that started the search, or "-" when there was none. It then hands over to
        // BRW_SRC, so keys reach the real search.
        RegisterSearch("TST_SRC", [this](ListDescriptor& dd, std::optional<int> k) {
            calls.log.push_back("search " + (k ? std::to_string(*k) : std::string("-")));
            BRW_SRC(dd, k);
        });
        // Logs the record number and whether this handle holds that record's lock, then writes
        // NOME. The save tests use both to see that the copy lands only in a locked record.
        RegisterCopy("TST_REPL", [this](Handle& h, ListDescriptor&) {
            calls.log.push_back("copy " + std::to_string(h.RecNo()) + (h.IsLocked(h.RecNo()) ? " locked" : ""));
            h.Put("NOME", Value("COPIATO"));
        });
    }
    // Resolves the descriptor's alias on every call, because ReopenThroughFaults gives the
    // descriptor a new alias.
    Handle& H() { return *d.Table(); }
    // Walks the table from the top in its current order and filter, collecting right-trimmed
    // names. It leaves the record pointer at end of file.
    std::string Names() {
        std::string s;
        for (H().GoTop(); !H().Eof(); H().Skip()) {
            s += RTrim(H().Get("NOME").Text()) + ",";
        }
        return s;
    }

    ListDescriptor d;
};

// A picker swaps the singular and plural nouns. The bitmap is the prefix plus "GET". Tips 8 and
// 10, and any number outside 1–10, are empty, and tip 7 names the search key.
TEST(ListDescriptorTest, NounsAndTooltips) {
    ListDescriptor w = MakeListDescriptor(ListKind::Window, "FOR_", "FOR_STA", "FOR_SRC", "Produttore", "Produttori");
    ListDescriptor p = MakeListDescriptor(ListKind::Picker, "FOR_", "FOR_STA", "FOR_SRC", "Produttore", "Produttori");
    EXPECT_EQ(w.cNoun1 + "/" + w.cNoun2, "Produttore/Produttori");
    EXPECT_EQ(p.cNoun1 + "/" + p.cNoun2, "Produttori/Produttore");
    EXPECT_EQ(w.Bitmap(), "FOR_GET");
    const std::vector<std::pair<int, std::string>> tips = {
        {1, "[F1] Nuovo Produttore"},   {2, "[F2] Modifica Produttore"},
        {3, "[F3] Cancella Produttore"}, {4, "[F4] Mostra Produttore"},
        {5, "[F5] Anteprima Stampa Elenco Produttori"}, {6, "[F6] Stampa Elenco Produttori"},
        {7, "[F8] Ricerca Produttore"}, {8, ""}, {9, "Filtro Produttore"}, {10, ""}, {0, ""}};
    for (const auto& [n, t] : tips) EXPECT_EQ(TIPS(n, w), t) << n;
}

// ListKeyAction decides from the key, picker or window, whether the browse has rows, and whether a
// search routine is named. Per the cases, 112 and 45 ask for a new record even on an empty list,
// while 113, 114, 46 and 115 need rows. Printing (116, 117) exists only in a window. Search (119
// or a typed letter or digit) needs cSearch. 13 selects only in a picker with rows.
TEST(ListKeys, WhatEachKeyDoes) {
    ListDescriptor d = MakeListDescriptor(ListKind::Window, "FOR_", "FOR_STA", "FOR_SRC", "Produttore", "Produttori");
    ListDescriptor noSearch = d;
    noSearch.cSearch.clear();
    using K = KeyAction;
    struct Case { int key; bool picker; bool rows; bool search; K::Kind kind; int mode; };
    const Case cases[] = {
        {112, false, true, true, K::Record, 1}, {45, false, false, true, K::Record, 1},
        {113, false, true, true, K::Record, 2}, {113, false, false, true, K::None, 0},
        {114, false, true, true, K::Record, 3}, {46, false, true, true, K::Record, 3},
        {46, false, false, true, K::None, 0},   {115, false, true, true, K::Record, 4},
        {115, true, false, true, K::None, 0},   {116, false, true, true, K::Print, 0},
        {117, false, false, true, K::Print, 0}, {119, false, true, true, K::Search, 0},
        {119, false, true, false, K::None, 0},  {32, false, true, true, K::ToggleOrder, 0},
        {'R', false, true, true, K::Search, 0}, {'7', true, true, true, K::Search, 0},
        {'R', false, true, false, K::None, 0},  {13, true, true, true, K::Select, 0},
        {13, true, false, true, K::None, 0},    {13, false, true, true, K::None, 0},
        {116, true, true, true, K::None, 0},    {119, true, true, true, K::None, 0},
        {96, false, true, true, K::None, 0},    {105, false, true, true, K::None, 0},
        {118, false, true, true, K::None, 0},   {120, false, true, true, K::None, 0},
        {122, true, true, true, K::None, 0},
    };
    for (const Case& c : cases) {
        KeyAction a = ListKeyAction(c.search ? d : noSearch, c.key, c.picker, c.rows);
        EXPECT_EQ(a.kind, c.kind) << c.key << " picker " << c.picker;
        if (c.kind == K::Record) {
            EXPECT_EQ(a.mode, c.mode) << c.key;
        }
    }
    // 116 prints with preview and 117 without. A typed character is carried into the search as its
    // seed, while 119 starts it with no seed.
    EXPECT_TRUE(ListKeyAction(d, 116, false, true).preview);
    EXPECT_FALSE(ListKeyAction(d, 117, false, true).preview);
    EXPECT_EQ(ListKeyAction(d, 'R', false, true).key, 'R');
    EXPECT_EQ(ListKeyAction(d, 119, false, true).key, std::nullopt);
}

// The search field is always 30 wide and seeded with the typed character. ReadLeadingNumber reads
// a leading decimal with a dot, skipping blanks: "12ABC" gives 12, "5,5" gives 5 and "ROSSI" gives
// 0.
TEST(ListSearchText, StartTextAndNumbers) {
    EXPECT_EQ(SearchStartText(std::nullopt), std::string(30, ' '));
    EXPECT_EQ(SearchStartText('R'), "R" + std::string(29, ' '));
    EXPECT_EQ(SearchStartText('4'), "4" + std::string(29, ' '));
    const std::pair<const char*, double> nums[] = {{"12", 12},  {"12ABC", 12}, {"ROSSI", 0}, {"5,5", 5},
                                                   {"1.5", 1.5}, {"  7  ", 7},  {"", 0},      {"-3", -3}};
    for (auto [t, n] : nums) EXPECT_DOUBLE_EQ(ReadLeadingNumber(t), n) << t;
}

// 45 repeats the new-record action and 46 the delete action, while 118 maps to nothing.
TEST_F(ListKit, KeysRunTheRoutinesFoundByName) {
    for (int k : {112, 113, 114, 115, 116, 117, 45, 46, 118}) BRW_KEY(d, k);
    EXPECT_EQ(calls.log, (std::vector<std::string>{"get 1", "get 2", "get 3", "get 4", "preview", "print", "get 1",
                                                    "get 3"}));
    calls.log.clear();
    brw->rows = false;  // an empty browse: nothing to change, delete or show
    // With no rows, the change, delete and show keys reach no routine.
    for (int k : {113, 114, 115, 46}) BRW_KEY(d, k);
    EXPECT_TRUE(calls.log.empty());
    // Space switches between the two orders.
    H().SetOrder(5);
    // From order 5, space goes to order 2 and then to 1. Each switch refreshes the browse.
    BRW_KEY(d, 32);
    EXPECT_EQ(H().Order(), 2);
    BRW_KEY(d, 32);
    EXPECT_EQ(H().Order(), 1);
    // A routine that is not registered does nothing.
    d.cPrefix = "XXX_";
    BRW_KEY(d, 112);
    // The two entries are only the refreshes from the order switches. The unregistered "XXX_GET"
    // added nothing.
    EXPECT_EQ(calls.log, (std::vector<std::string>{"brw refresh", "brw refresh"}));
}

TEST_F(ListKit, PickerEnterAndSelectMarkTheRecordAndClose) {
    // A letter opens the search prompt seeded with it. With no typed answer the prompt is
    // cancelled, so nothing is selected and the call returns false.
    EXPECT_FALSE(SEL_KEY(d, 'Q'));  // seeded search, cancelled
    EXPECT_FALSE(d.lSelected);
    // Enter marks the record as selected and ends the owner, which closes the picker.
    EXPECT_TRUE(SEL_KEY(d, 13));
    EXPECT_TRUE(d.lSelected);
    EXPECT_EQ(calls.log.back(), "end");
    d.lSelected = false;
    // The choice is an index into the items from 0, and index 7 is the select item.
    lui.popupChoice = 7;  // "&Seleziona"
    EXPECT_TRUE(SEL_POP(d, 3, 4));
    ASSERT_EQ(lui.lastPopup.size(), 8u);
    EXPECT_EQ(lui.lastPopup[7].cPrompt, "&Seleziona\tINVIO");
    EXPECT_EQ(lui.lastPopup[7].cBitmap, "168");
    EXPECT_TRUE(d.lSelected);
    brw->rows = false;
    d.lSelected = false;
    // On an empty list the pop-up returns false and leaves lSelected unset.
    EXPECT_FALSE(SEL_POP(d, 3, 4));  // greyed on an empty list
    EXPECT_FALSE(d.lSelected);
}

TEST_F(ListKit, ListPopupItemsAndActions) {
    // Index 1 is "&Modifica", so this choice runs the record dialog in mode 2. Separators show as
    // an empty prompt and bitmap.
    lui.popupChoice = 1;
    BRW_POP(d, 1, 1);
    std::vector<std::string> prompts;
    for (const auto& i : lui.lastPopup) prompts.push_back(i.cPrompt + "/" + i.cBitmap);
    EXPECT_EQ(prompts, (std::vector<std::string>{"&Nuovo\tF1/161", "&Modifica\tF2/162", "&Cancella\tF3/163",
                                                  "M&ostra\tF4/164", "/", "&Anteprima\tF5/165", "&Stampa\tF6/166",
                                                  "/", "&Ricerca\tF8/167", "/", "Chi&udi\tCTRL+F4/169"}));
    // Index 10 is the close item, which ends the owner.
    lui.popupChoice = 10;
    BRW_POP(d, 1, 1);
    EXPECT_EQ(calls.log, (std::vector<std::string>{"get 2", "end"}));
    d.cSearch.clear();
    BRW_POP(d, 1, 1);
    // Without a search routine, both the search item and its separator disappear, leaving nine
    // items.
    EXPECT_EQ(lui.lastPopup.size(), 9u);  // no search item and no separator after it
}

// Text that starts with a number is sought in order 1 by that number, and other text in order 2.
// The seek is soft: 4 lands on 5, and text past every name lands on the last record, not at end of
// file. Names are matched upper-cased, so "ROS" finds ROSSI before Rossi.
TEST_F(ListKit, SearchSeeksNumbersInOrderOneAndNamesInOrderTwo) {
    lui.typed = "12" + std::string(28, ' ');
    BRW_KEY(d, '1');
    ASSERT_EQ(lui.seen.size(), 1u);
    // The prompt shows title "Ricerca " plus the noun, the seeded 30-wide text and the prefix's
    // GET bitmap.
    EXPECT_EQ(lui.seen[0], "Ricerca Prova|Prova da ricercare:|1" + std::string(29, ' ') + "|TST_GET");
    EXPECT_EQ(H().Order(), 1);
    EXPECT_EQ(H().Get("CODICE").Number(), 12);
    lui.typed = "4";  // no such code: the next greater one
    BRW_SRC(d);
    EXPECT_EQ(H().Get("CODICE").Number(), 5);
    lui.typed = "ROS" + std::string(27, ' ');
    BRW_SRC(d);
    EXPECT_EQ(H().Order(), 2);
    EXPECT_EQ(H().Get("NOME").Text().substr(0, 5), "ROSSI");
    // A name with a marked capital is sought typed in small letters: the search upper-cases
    // as the keys' collation does (š to Š), so it lands on it and not past the capitals.
    H().Append();
    H().Put("CODICE", Value(30));
    H().Put("NOME", Value("\x8AIMEK"));
    H().Commit();
    lui.typed = "\x9Aim";
    BRW_SRC(d);
    EXPECT_EQ(H().Get("NOME").Text().substr(0, 5), "\x8AIMEK");
    lui.typed = "ZZZ";  // past the last name: the last record
    BRW_SRC(d);
    EXPECT_FALSE(H().Eof());
    EXPECT_EQ(H().Get("NOME").Text().substr(0, 5), "VERDI");
    // Remembered so the cancelled search can be shown not to move the record.
    const uint32_t at = H().RecNo();
    lui.typed.reset();  // cancelled: nothing moves
    BRW_SRC(d);
    EXPECT_EQ(H().RecNo(), at);
    // Even a cancelled search refreshes the browse.
    EXPECT_EQ(calls.log.back(), "brw refresh");
}

// Columns count from 1 in table order, and each choice replaces the previous filter rather than
// narrowing it. Number columns use the leading number ("5,5" is 5). Text is trimmed and
// prefix-matched with case, so "ROS" keeps ROSSI but not Rossi. Dates match exactly, and "NODATE"
// keeps empty dates. Column 0 or blank text shows every record.
TEST_F(ListKit, FilterOnEachKindOfColumn) {
    struct Case { int column; const char* text; const char* names; };
    const Case cases[] = {
        {1, "5", "VERDI,"},         {1, "5,5", "VERDI,"},
        {2, "ROS", "ROSSI,"},       {2, "  ROS  ", "ROSSI,"},
        {3, "05-03-2024", "ROSSI,VERDI,"}, {3, "NODATE", "BIANCHI,"},
        {0, "ROS", "ROSSI,Rossi,BIANCHI,VERDI,"}, {2, "   ", "ROSSI,Rossi,BIANCHI,VERDI,"},
        {4, "T", ""},               {4, "F", "ROSSI,Rossi,BIANCHI,VERDI,"},
    };
    for (const Case& c : cases) {
        lui.filter = FilterChoice{c.column, c.text};
        EXPECT_TRUE(BRW_FILTRO(d));
        EXPECT_EQ(Names(), c.names) << c.column << " " << c.text;
    }
    // The filter prompt lists the field names in table order after its title.
    EXPECT_EQ(lui.seen.back(), "Filtro Prova|CODICE|NOME|DATA|OK");
    lui.filter = FilterChoice{2, "ROS"};
    BRW_FILTRO(d);
    lui.filter.reset();  // cancelled: the filter stays
    // A cancelled prompt returns false and leaves "ROS" in force.
    EXPECT_FALSE(BRW_FILTRO(d));
    EXPECT_EQ(Names(), "ROSSI,");
}

// answers feeds the scripted message boxes in order, and boxes records what they showed. A new
// record is appended as record 5 and copied while locked. The browse is then stabilised and
// refreshed, and the message is the noun plus " Salvato !".
TEST_F(ListKit, SaveCopiesOnlyIntoARecordItHolds) {
    // New: appended, copied while locked, message.
    answers = {true};
    BRW_REG(kModeNew, d);
    EXPECT_EQ(calls.log, (std::vector<std::string>{"copy 5 locked", "brw upstable", "brw refresh"}));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Prova Salvato !");
    EXPECT_EQ(H().RecCount(), 5u);
    // Change of a record another user holds, Cancel: no copy, no message.
    H().Goto(1);
    // A second handle on the same table holds record 1's lock as another workstation would.
    Handle* other = OpenedTable(APRI_DB("PROVA"));
    other->Goto(1);
    ASSERT_TRUE(other->Lock());
    calls.log.clear();
    boxes.clear();
    // Each false cancels one retry/cancel box, the first for the change and the second for the
    // delete. Neither copies nor deletes anything.
    answers = {false, false};
    BRW_REG(kModeChange, d);
    EXPECT_TRUE(calls.log.empty());
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].kind, gui::MsgKind::RetryCancel);
    BRW_REG(kModeDelete, d);  // the same for a deletion
    EXPECT_EQ(boxes.size(), 2u);
    EXPECT_FALSE(H().Deleted());
    other->Unlock();
    H().Goto(1);
    boxes.clear();
    // With the lock released, the change copies into record 1 and the delete marks it deleted,
    // each with its own message.
    answers = {true, true};
    BRW_REG(kModeChange, d);
    EXPECT_EQ(H().Get("NOME").Text().substr(0, 7), "COPIATO");
    BRW_REG(kModeDelete, d);
    EXPECT_TRUE(H().Deleted());
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].text, "Modifiche Salvate !");
    EXPECT_EQ(boxes[1].text, "Prova Cancellato !");
    // View mode and a descriptor without a browse.
    boxes.clear();
    BRW_REG(kModeView, d);
    EXPECT_TRUE(boxes.empty());
    // Without a browse or owner the save still appends and copies into record 6 under its lock. It
    // only skips the browse calls.
    d.oBrw.reset();
    d.oWnd.reset();
    calls.log.clear();
    answers = {true};
    BRW_REG(kModeNew, d);
    EXPECT_EQ(calls.log, (std::vector<std::string>{"copy 6 locked"}));
}

// The tables' system calls with faults the tests switch on: locks held by another instance,
// a full disk.
#ifdef _WIN32
constexpr int kDiskFullError = 112;  // ERROR_DISK_FULL
#else
// The code a full disk returns from a write here.
constexpr int kDiskFullError = ENOSPC;
#endif
bool g_refuseLocks = false;
bool g_diskFull = false;
// Refuses exclusive locks with kOsBusy while the flag is on. Shared locks, and every lock when the
// flag is off, go to the platform.
int FaultyLock(OsFile* f, uint64_t off, uint64_t len, bool exclusive) {
    if (g_refuseLocks && exclusive) return kOsBusy;
    return OsPlatform().lock(f, off, len, exclusive);
}
// While the flag is on, every write fails with the disk-full code before reaching the platform.
int FaultyWrite(OsFile* f, uint64_t off, const void* buf, size_t n) {
    if (g_diskFull) return kDiskFullError;
    return OsPlatform().write(f, off, buf, n);
}
// The list's table opened again through them.
void ReopenThroughFaults(ListDescriptor& d) {
    // Tables opened before the install would still use the old calls, so everything is closed
    // first.
    Tables::CloseAll();
    // Static, so the table handed to OsInstall outlives this function. It is the platform's table
    // with only lock and write replaced.
    static OsApi faulty = [] {
        OsApi a = OsPlatform();
        a.lock = FaultyLock;
        a.write = FaultyWrite;
        return a;
    }();
    OsInstall(&faulty);
    d.cAlias = APRI_DB("PROVA");
}

// Another instance keeps appending: the append fails, the current record stays as it was
// and no success is told.
TEST_F(ListKit, AFailedAppendLeavesTheCurrentRecordAlone) {
    // A short write wait, so the refused locks give up quickly instead of waiting as long as the
    // restored 20000.
    Tables::SetWriteWait(50);
    ReopenThroughFaults(d);
    H().Goto(2);
    const std::string before = H().Get("NOME").Text();
    g_refuseLocks = true;
    answers = {true};
    Prg().PRG_TIT = "Gestione Bruvano";
    BRW_REG(kModeNew, d);
    g_refuseLocks = false;
    // The copy routine never ran, so no record was held for it.
    EXPECT_TRUE(calls.log.empty());
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].kind, gui::MsgKind::Alert);
    EXPECT_EQ(boxes[0].text, kAppendBusy);
    // The busy alert carries the program title, not the archive's noun.
    EXPECT_EQ(boxes[0].title, "Gestione Bruvano");  // every archive's save says it alike
    H().Goto(2);
    EXPECT_EQ(H().Get("NOME").Text(), before);
    EXPECT_EQ(H().RecCount(), 4u);
    Tables::CloseAll();
    // The wait, the platform calls and the open tables are restored, or later tests would inherit
    // the faults.
    Tables::SetWriteWait(20000);
    OsInstall(nullptr);
}

// A change the full disk refuses lets go of its record: another workstation can change it at
// once, and nothing of the refused change is written later.
TEST_F(ListKit, ARefusedChangeLetsGoOfItsRecord) {
    ReopenThroughFaults(d);
    H().Goto(1);
    const std::string before = H().Get("NOME").Text();
    g_diskFull = true;
    // The refused write leaves BRW_REG as a TableError, with no success message.
    EXPECT_THROW(BRW_REG(kModeChange, d), TableError);
    g_diskFull = false;
    EXPECT_TRUE(boxes.empty()) << "a refused change told as saved";
    Handle* other = OpenedTable(APRI_DB("PROVA"));
    other->Goto(1);
    // Locking from another handle proves the refused change released its record.
    EXPECT_TRUE(other->Lock()) << "the refused change still holds its record";
    other->Unlock();
    // Moving away and back reads record 1 from the table again, so an unwritten change kept in a
    // buffer would show here.
    H().Goto(2);
    H().Goto(1);
    EXPECT_EQ(H().Get("NOME").Text(), before);
    Tables::CloseAll();
    OsInstall(nullptr);
}

}  // namespace
}  // namespace bruvano
