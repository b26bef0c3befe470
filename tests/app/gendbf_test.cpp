/*
 * Tests table creation, index rebuilding and the archive check (GEN_DBF, GEN_CDX, FOR_IDX,
 * IND_DBF) against the shell fixture's recorded UI events, message boxes and scripted answers. The
 * TableCreation fixture initialises the program before each test and puts the operator level back
 * to 9 afterwards, so a test that lowers it does not affect the next. Its helpers append records
 * through opened handles, list an index's tags, and sum a table's field widths into a record
 * length. The disk-full cases swap the platform's open and write routines through OsInstall, so
 * that writes to chosen file names fail, and restore them at the end. The last test checks the
 * count, duration and summary formatting on their own.
 */
#include "app/gendbf.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>

#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "bins/movements.h"
#include "gui/error.h"
#include "operators/optable.h"
#include "producers/fortable.h"
#include "shell/settings.h"
#include "shell/shell_fixture.h"
#include "shell/tables.h"
#include "table/os.h"
#include "taxcodes/comuni.h"

namespace bruvano {
namespace {

using test::ShellTest;

// Reads the whole file as raw bytes; a file that cannot be opened yields an empty string, since
// the stream then reads nothing.
std::string ReadFile(const std::string& name) {
    std::ifstream f(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

class TableCreation : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        // PRG_INIT runs after the fixture's own setup, so each test starts from an initialised
        // program.
        PRG_INIT();
    }
    void TearDown() override {
        // Restores the operator level, which ArchiveCheckRefusedOrDeclined lowers to 0 and then 1.
        Prg().PRG_LVOP = 9;
        ShellTest::TearDown();
    }
    // Appends records with the given field values; deletes those marked.
    void Add(const char* table, const std::vector<std::pair<std::vector<std::pair<const char*, Value>>, bool>>& recs) {
        Handle* h = OpenedTable(APRI_DB(table));
        ASSERT_NE(h, nullptr);
        for (const auto& [fields, deleted] : recs) {
            // An ASSERT inside a void helper returns only from the helper; the calling test goes
            // on, so a failed append shows up as a later mismatch.
            ASSERT_TRUE(h->Append());
            for (const auto& [name, v] : fields) h->Put(name, v);
            // Delete only marks the record: it is still counted until a check packs the table,
            // which the "not packed" assertions below rely on.
            if (deleted) h->Delete();
            h->Commit();
        }
        h->Close();
    }
    // Builds "name=key " for tags 1 to TagCount, each followed by a blank, so the expected strings
    // end in a space. With a null handle it returns an empty string after the EXPECT has failed.
    std::string TagList(const char* table) {
        Handle* h = OpenedTable(APRI_DB(table));
        EXPECT_NE(h, nullptr);
        std::string s;
        for (int n = 1; h && n <= h->TagCount(); ++n) s += h->TagName(n) + "=" + h->TagKey(n) + " ";
        if (h) h->Close();
        return s;
    }
    int RecordLength(const char* table) {
        Handle* h = OpenedTable(APRI_DB(table));
        // Starts at 1 to count the deletion-flag byte that precedes each record's fields in a DBF
        // file, so COMUNI's 50 means fields totalling 49 bytes.
        int len = 1;
        for (int i = 1; i <= h->FieldCount(); ++i) len += h->Field(i).width;
        h->Close();
        return len;
    }
};

// The index file of each of the four archives GEN_DBF creates.
const char* kIndexFiles[] = {"COMUNI.CDX", "FORNITO.CDX", "OPERATOR.CDX", "BRUVANO.CDX"};

// In an empty directory GEN_DBF returns 8, shows one creation notice per archive, then one
// "Verifica Archivi" progress window with a label for each index rebuild.
TEST_F(TableCreation, AFirstStartCreatesEveryTableThenRebuildsEveryIndex) {
    EXPECT_EQ(GEN_DBF(), 8);
    // Each notice is recorded as the program title, a bar, then the text.
    const std::string t = Prg().PRG_TIT + "|";
    EXPECT_EQ(ui.Texts("notice"), (std::vector<std::string>{
                                       t + "Generazione Archivio Comuni in corso ...",
                                       t + "Generazione Archivio Produttori in corso ...",
                                       t + "Generazione archivio Operatori in corso ...",
                                       t + "Generazione Archivio Prestiti/Restituzioni Bruvano in corso ...",
                                   }));
    EXPECT_EQ(ui.Texts("close notice").size(), 4u);
    EXPECT_EQ(ui.Texts("progress"), std::vector<std::string>{"Verifica Archivi"});
    EXPECT_EQ(ui.Texts("label"), (std::vector<std::string>{
                                      "Ricostruzione Indice COMUNI in corso ...",
                                      "Ricostruzione Indice PRODUTTORI in corso ...",
                                      "Ricostruzione Indice Operatori in corso ...",
                                      "Ricostruzione Indice Prestiti/Restituzioni Bruvano in corso ...",
                                  }));
    // The progress window is the last event, so it closes only after all four rebuilds.
    EXPECT_EQ(ui.events.back().what, "close progress");
    for (const char* f : kIndexFiles) EXPECT_TRUE(FileExists(f)) << f;
    // Only the producers get a memo file; OPERATOR has none, and RUBTEL is not among the tables
    // created.
    EXPECT_TRUE(FileExists("FORNITO.FPT"));
    EXPECT_FALSE(FileExists("OPERATOR.FPT"));
    EXPECT_FALSE(FileExists("RUBTEL.DBF"));
    // A FreeSlot of 1 is read throughout these tests as every table having been closed again.
    EXPECT_EQ(Tables::FreeSlot(), 1);

    // Lengths include the flag byte; BRUVANO's 378 is reused below to cut exactly one record off
    // its file.
    EXPECT_EQ(RecordLength("COMUNI"), 50);
    EXPECT_EQ(RecordLength("FORNITO"), 527);
    EXPECT_EQ(RecordLength("OPERATOR"), 65);
    EXPECT_EQ(RecordLength("BRUVANO"), 378);
    EXPECT_EQ(TagList("COMUNI"),
              "CODCIT1=CODICE DESCIT2=COMUNE PROVIN3=PROV CODCAP4=CAP CODREG5=CODREG CODPRV6=CODPRV CODCOM7=CODCOM ");
    EXPECT_EQ(TagList("FORNITO"),
              "CODFOR1=CODFOR DESFOR2=DESFOR VIAFOR3=VIA CITFOR4=CITTA PRVFOR5=PROV CAPFOR6=CAP PIVAFR7=PIVA "
              "CFFORE8=CODFISC TELFOR9=TELEFONO FAXFR10=FAX CELFR11=CELL EMALR12=EMAIL WEBFR13=WEB NATOI14=NATOIL ");
    EXPECT_EQ(TagList("OPERATOR"), "CODOPE1=CODOPE DESOPE2=DESOPE ");
    // BRUVANO's nine tags combine fields through DTOS and Str expressions; their count is checked
    // again after a partial index is rebuilt.
    EXPECT_EQ(TagList("BRUVANO"),
              "ELECLV1=DTOS(DATAREG)-DESFOR FORNIT2=DESFOR-DTOS(DATAREG) PRESTA3=DATI RESICS4=RESI "
              "LOCAZI5=LOCAZIO CODFOR6=Str(CODFOR,5)-DTOS(DATAREG) MOLITU7=MOLE DATMOL8=DATAMOLE "
              "RIELOC9=LOCAZIO-DTOS(DATAREG) ");
}

TEST_F(TableCreation, ASecondStartCreatesNothingAndShowsNothing) {
    GEN_DBF();
    ui.events.clear();
    // Everything is already in place: nothing is created and no UI event at all is recorded.
    EXPECT_EQ(GEN_DBF(), 0);
    EXPECT_TRUE(ui.events.empty());
}

TEST_F(TableCreation, AMissingIndexFileAloneRebuildsAllFour) {
    GEN_DBF();
    // A producer added before the rebuild shows that the new FORNITO index is filled from the
    // table's data.
    Add("FORNITO", {{{{"CODFOR", Value(1)}, {"DESFOR", Value("ROSSI")}}, false}});
    ui.events.clear();
    std::filesystem::remove("OPERATOR.CDX");
    // Only the operators' table lacks its index, and no creation notice appears, yet all four
    // indexes get a rebuild label.
    EXPECT_EQ(GEN_DBF(), 1);  // counted by the operators' creation routine
    EXPECT_TRUE(ui.Texts("notice").empty());
    EXPECT_EQ(ui.Texts("label").size(), 4u);
    for (const char* f : kIndexFiles) EXPECT_TRUE(FileExists(f)) << f;
    Handle* h = OpenedTable(APRI_DB("FORNITO"));
    ASSERT_NE(h, nullptr);
    // Order 2 is the DESFOR2 tag on DESFOR, so seeking "ROSSI" finds the record added before the
    // rebuild.
    h->SetOrder(2);
    EXPECT_TRUE(h->Seek(Value("ROSSI")));
}

// An index an earlier version's check left with five of its nine tags (its counter matching
// the table) is taken as missing at the start: the four indexes are made anew, and the list's
// orders are all there.
TEST_F(TableCreation, AnIndexLackingTagsIsRebuiltAtTheStart) {
    GEN_DBF();
    {
        Handle* h = Tables::Open("BRUVANO", "BRU_1", true, 0, true);
        ASSERT_NE(h, nullptr);
        // The index is dropped and only the first five of the nine movement tags are made again.
        h->DropIndex();
        for (size_t k = 0; k < 5; ++k) h->CreateTag(MovementTags()[k].name, MovementTags()[k].key);
        h->Close();
    }
    ui.events.clear();
    // Nothing counts as created (0), yet four labels show that every index was rebuilt.
    EXPECT_EQ(GEN_DBF(), 0);
    EXPECT_EQ(ui.Texts("label").size(), 4u);
    Handle* h = OpenedTable(APRI_DB("BRUVANO"));
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->TagCount(), 9);
    EXPECT_TRUE(h->CheckIntegrity().ok);
}

// A movements table whose header counts records the file no longer holds (a power cut): the
// list refuses it naming the check, and the check keeps the whole records and says so.
TEST_F(TableCreation, TheCheckMendsATableCutShortAndSaysSo) {
    GEN_DBF();
    Add("BRUVANO", {{{{"CODFOR", Value(1)}}, false}, {{{"CODFOR", Value(2)}}, false}, {{{"CODFOR", Value(3)}}, false}});
    std::string dbf = ReadFile("BRUVANO.DBF");
    // Removing 1 + 378 bytes takes off the last record and one more byte, so the file holds two
    // whole records while its header still counts three.
    dbf.resize(dbf.size() - 1 - 378);
    { std::ofstream("BRUVANO.DBF", std::ios::binary) << dbf; }
    try {
        // Opening the cut table must throw a TableError that points the user to the archive check.
        Tables::Open("BRUVANO", "BRU_1", false);
        ADD_FAILURE() << "opened";
    } catch (const TableError& e) {
        EXPECT_NE(std::string(e.what()).find("eseguire la Verifica Archivi"), std::string::npos) << e.what();
    }
    // One answer per box shown: Yes to the confirmation, then the closing of the final message,
    // which is boxes[1].
    answers = {true, true};
    EXPECT_TRUE(IND_DBF({}));
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_NE(boxes[1].text.find("2 MOVIMENTI BRUVANO\r"
                                 "Archivio BRUVANO.DBF troncato: l'intestazione contava 3 record, il file ne "
                                 "conteneva 2 interi, tenuti !\r"),
              std::string::npos)
        << boxes[1].text;
    Handle* h = OpenedTable(APRI_DB("BRUVANO"));
    ASSERT_NE(h, nullptr);
    // Reopened, the table counts the two whole records kept and passes its integrity check.
    EXPECT_EQ(h->RecCount(), 2u);
    EXPECT_TRUE(h->CheckIntegrity().ok);
}

TEST_F(TableCreation, MeterStepsOfEachRebuild) {
    GEN_DBF();
    // The meter values between two labels belong to the rebuild of the first.
    std::vector<std::vector<double>> steps;
    for (const auto& e : ui.events) {
        if (e.what == "label") steps.emplace_back();
        if (e.what == "meter" && !steps.empty()) steps.back().push_back(e.value);
    }
    ASSERT_EQ(steps.size(), 4u);
    // The four rebuilds share one pattern: with n tags the meter shows 0, then k·100/(n+1) for k
    // from 1 to n, then 100. COMUNI's seven tags give steps of 12.5.
    EXPECT_EQ(steps[0], (std::vector<double>{0, 12.5, 25, 37.5, 50, 62.5, 75, 87.5, 100}));
    ASSERT_EQ(steps[1].size(), 16u);  // 0, fourteen steps of 100/15, 100
    // FORNITO has fourteen tags, so its steps are 100/15 apart.
    for (int k = 1; k <= 14; ++k) EXPECT_DOUBLE_EQ(steps[1][k], k * 100.0 / 15);
    EXPECT_EQ(steps[1].back(), 100);
    // OPERATOR's two tags give 0, 100/3, 200/3 and 100.
    ASSERT_EQ(steps[2].size(), 4u);
    EXPECT_DOUBLE_EQ(steps[2][1], 100.0 / 3);
    EXPECT_DOUBLE_EQ(steps[2][2], 200.0 / 3);
    // BRUVANO's nine tags give steps of 10.
    EXPECT_EQ(steps[3], (std::vector<double>{0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100}));
}

TEST_F(TableCreation, AnIndexThatNoLongerMatchesItsTableIsRebuilt) {
    GEN_DBF();
    // The index is saved before a record is added and written back afterwards, so it no longer
    // matches the table.
    const std::string stale = ReadFile("FORNITO.CDX");
    Add("FORNITO", {{{{"CODFOR", Value(1)}, {"DESFOR", Value("ROSSI")}}, false}});
    { std::ofstream("FORNITO.CDX", std::ios::binary) << stale; }
    // APRI_DB refuses the table while its index is stale.
    EXPECT_THROW(APRI_DB("FORNITO"), TableError);

    // GEN_CDX rebuilds the index and reports 1 producer, the record added above.
    ArchiveCounts c = GEN_CDX();
    EXPECT_EQ(c.producers, 1u);
    Handle* h = OpenedTable(APRI_DB("FORNITO"));
    ASSERT_NE(h, nullptr);
    EXPECT_TRUE(h->CheckIntegrity().ok);
}

TEST_F(TableCreation, ATableInUseElsewhereIsLeftAsItIs) {
    GEN_DBF();
    Add("FORNITO", {{{{"CODFOR", Value(1)}}, true}, {{{"CODFOR", Value(2)}}, false}});
    const std::string before = ReadFile("FORNITO.CDX");
    // A second open of FORNITO under the alias OTHER keeps the table busy while FOR_IDX runs.
    ASSERT_NE(Tables::Open("FORNITO", "OTHER", false, 200), nullptr);
    answers = {false};  // Cancel on the busy question
    ui.events.clear();
    auto dlg = ui.OpenProgress("t");
    // FOR_IDX is driven directly with a progress window's label and meter; when the table is busy
    // and the user cancels, it returns nullopt.
    EXPECT_EQ(FOR_IDX(dlg->Label(), dlg->Meter()), std::nullopt);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "L'Archivio FORNITO \xE8 occupato da un altro utente !");
    // No rebuild label is shown, so the busy table is never reindexed.
    EXPECT_TRUE(ui.Texts("label").empty());
    EXPECT_EQ(Tables::FreeSlot(), 1);  // closes every table all the same
    // The index file stays byte for byte the same.
    EXPECT_EQ(ReadFile("FORNITO.CDX"), before);
    Handle* h = OpenedTable(APRI_DB("FORNITO"));
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->RecCount(), 2u);  // not packed
    EXPECT_TRUE(h->CheckIntegrity().ok);
}

#ifndef _WIN32
// A stale index while another user holds the table: the rebuild cannot hold the table, so
// the index file stays as it is too.
TEST_F(TableCreation, AStaleIndexOfATableInUseIsNotErased) {
    GEN_DBF();
    const std::string stale = ReadFile("FORNITO.CDX");
    Add("FORNITO", {{{{"CODFOR", Value(1)}}, false}});
    // The table is held before the stale index is written back, so the rebuild meets it busy.
    ASSERT_NE(Tables::Open("FORNITO", "OTHER", false, 200), nullptr);
    { std::ofstream("FORNITO.CDX", std::ios::binary) << stale; }
    answers = {false};
    auto dlg = ui.OpenProgress("t");
    EXPECT_EQ(FOR_IDX(dlg->Label(), dlg->Meter()), std::nullopt);
    EXPECT_EQ(boxes.size(), 1u);
    // Even though it is stale, the index file is left as it was rather than erased.
    EXPECT_EQ(ReadFile("FORNITO.CDX"), stale);
}

// Another instance keeps the producers open while the check runs: the other three archives
// are rebuilt, the producers stay as they were, and the message says so.
TEST_F(TableCreation, TheCheckGoesOnPastAnArchiveInUseByAnotherInstance) {
    GEN_DBF();
    Add("FORNITO", {{{{"CODFOR", Value(1)}}, true}});
    Add("BRUVANO", {{{{"CODFOR", Value(1)}}, true}});
    const std::string before = ReadFile("FORNITO.CDX");
    // Two pipes synchronise the processes: "ready" carries whether the child's open succeeded, and
    // "done" tells the child to exit.
    int ready[2], done[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(done), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    // The child holds FORNITO in a separate process until the parent writes to "done", then leaves
    // through _exit, so no gtest teardown or static destructor runs in it.
    if (child == 0) {
        char c = 0;
        bool ok = Tables::Open("FORNITO", "OTHER", false, 200) != nullptr;
        c = ok ? 1 : 0;
        (void)!write(ready[1], &c, 1);
        (void)!read(done[0], &c, 1);
        _exit(0);
    }
    char c = 0;
    // Waiting for the child's byte guarantees the table is held before the check starts.
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    ASSERT_EQ(c, 1);
    ui.events.clear();
    answers = {true, false, true};  // go ahead; Cancel when the producers are busy; close the message
    EXPECT_TRUE(IND_DBF({}));
    (void)!write(done[1], &c, 1);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_EQ(boxes[1].text, "L'Archivio FORNITO \xE8 occupato da un altro utente !");
    // The producers get no count in the summary; a line saying FORNITO was not checked takes its
    // place.
    EXPECT_NE(boxes[2].text.find("In Archivio ci sono:\r0 OPERATORI\r0 MOVIMENTI BRUVANO\r"
                                 "Archivio FORNITO non verificato: occupato da un altro utente !\r"),
              std::string::npos)
        << boxes[2].text;
    EXPECT_EQ(ReadFile("FORNITO.CDX"), before);
    Handle* h = OpenedTable(APRI_DB("BRUVANO"));
    ASSERT_NE(h, nullptr);
    // BRUVANO was still packed: its one deleted record is gone.
    EXPECT_EQ(h->RecCount(), 0u);
}
#endif

TEST_F(TableCreation, ArchiveCheckPacksAndCounts) {
    GEN_DBF();
    // Once deleted records are packed, FORNITO keeps 2 of 3 records, OPERATOR 0 of 2, BRUVANO 1 of
    // 2 and COMUNI 0 of 1.
    Add("FORNITO", {{{{"CODFOR", Value(1)}}, false}, {{{"CODFOR", Value(2)}}, true}, {{{"CODFOR", Value(3)}}, false}});
    Add("OPERATOR", {{{{"CODOPE", Value(1)}}, true}, {{{"CODOPE", Value(2)}}, true}});
    Add("BRUVANO", {{{{"CODFOR", Value(1)}, {"DATI", Value(3)}}, true}, {{{"CODFOR", Value(1)}, {"RESI", Value(3)}}, false}});
    Add("COMUNI", {{{{"COMUNE", Value("ROMA")}}, true}});
    ui.events.clear();
    ui.secondsOfDay = 86399;  // one second before midnight, and three seconds later
    ui.secondsPerCall = 3;
    bool closed = false;
    answers = {true, true};
    // The callback closes the list windows; the declined case shows that it runs only once the
    // user confirms.
    EXPECT_TRUE(IND_DBF([&] { closed = true; }));
    EXPECT_TRUE(closed);
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].kind, gui::MsgKind::YesNo);
    EXPECT_EQ(boxes[0].title, "Verifica Archivi");
    EXPECT_EQ(boxes[0].text, "Confermi Verifica Archivi e Ricostruzione Indici ?");
    EXPECT_EQ(boxes[1].kind, gui::MsgKind::Info);
    EXPECT_EQ(boxes[1].title, "Verifica Archivi");
    // The counts match the packed tables, with the singular form for one movement. COMUNI has no
    // line, and 00:00:03 spans midnight.
    EXPECT_EQ(boxes[1].text,
              "Verifica Archivi e Ricostruzioni Indici completata in 00:00:03 !\r\n"
              "In Archivio ci sono:\r"
              "2 FORNITORI\r"
              "0 OPERATORI\r"
              "1 MOVIMENTO BRUVANE\r");
    for (const char* t : {"FORNITO", "OPERATOR", "BRUVANO", "COMUNI"}) {
        Handle* h = OpenedTable(APRI_DB(t));
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(h->RecCount(), std::string(t) == "FORNITO" ? 2u : std::string(t) == "BRUVANO" ? 1u : 0u) << t;
        EXPECT_TRUE(h->CheckIntegrity().ok) << t;
        h->Close();
    }
}

// An operation still holding a table once the list windows are closed (a print whose preview
// keeps it waiting): the check is refused rather than close the table under it, and nothing
// is packed or rebuilt.
TEST_F(TableCreation, ArchiveCheckRefusedWhileAnOperationHoldsATable) {
    GEN_DBF();
    Add("FORNITO", {{{{"CODFOR", Value(1)}}, true}, {{{"CODFOR", Value(2)}}, false}});
    // The test itself keeps BRUVANO open, as an operation still waiting on it would.
    const std::string waiting = APRI_DB("BRUVANO");
    ASSERT_NE(OpenedTable(waiting), nullptr);
    const std::string before = ReadFile("FORNITO.CDX");
    ui.events.clear();
    bool closed = false;
    answers = {true, true};
    // IND_DBF returns false, yet the list windows were closed before the refusal.
    EXPECT_FALSE(IND_DBF([&] { closed = true; }));
    EXPECT_TRUE(closed);
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[1].kind, gui::MsgKind::Alert);
    EXPECT_EQ(boxes[1].title, "Verifica Archivi");
    EXPECT_EQ(boxes[1].text, kArchiveCheckWaiting);
    EXPECT_TRUE(ui.events.empty());  // no progress: nothing was rebuilt
    ASSERT_NE(OpenedTable(waiting), nullptr);
    // The waiting table's handle still works: it can be positioned, or the table is empty.
    EXPECT_TRUE(OpenedTable(waiting)->GoTop() || OpenedTable(waiting)->Eof());
    EXPECT_EQ(ReadFile("FORNITO.CDX"), before);
    Handle* h = OpenedTable(APRI_DB("FORNITO"));
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->RecCount(), 2u);  // not packed
}

TEST_F(TableCreation, ArchiveCheckRefusedOrDeclined) {
    GEN_DBF();
    Add("FORNITO", {{{{"CODFOR", Value(1)}}, true}});
    ui.events.clear();
    bool closed = false;
    Prg().PRG_LVOP = 0;
    answers = {true};
    // At level 0 the check is refused with an alert before any question is asked.
    EXPECT_FALSE(IND_DBF([&] { closed = true; }));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].kind, gui::MsgKind::Alert);
    EXPECT_EQ(boxes[0].text, "Non si dispone delle autorizzazioni necessarie a compiere questa operazione");

    Prg().PRG_LVOP = 1;  // may add: the check is allowed; the user says No
    boxes.clear();
    answers = {false};
    // Declining still returns true, without closing the lists or touching the table.
    EXPECT_TRUE(IND_DBF([&] { closed = true; }));
    EXPECT_EQ(boxes.size(), 1u);
    EXPECT_FALSE(closed);
    EXPECT_TRUE(ui.events.empty());
    Handle* h = OpenedTable(APRI_DB("FORNITO"));
    EXPECT_EQ(h->RecCount(), 1u);
}

// The disk as the tables reach it, full for the files named (the side files and new index of
// one archive).
#ifdef _WIN32
constexpr int kDiskFullError = 112;  // ERROR_DISK_FULL
#else
constexpr int kDiskFullError = ENOSPC;
#endif
// The file names whose writes fail, set for each case and cleared once its check has run.
std::set<std::string> g_fullFor;
// Maps each opened file to its bare file name, so FullWrite can match it against g_fullFor.
std::map<OsFile*, std::string> g_names;
// Delegates to the real platform open and records the name only when that open returns 0.
int NamedOpen(const char* path, bool create, OsFile** out) {
    const int rc = OsPlatform().open(path, create, out);
    if (!rc) g_names[*out] = std::filesystem::path(path).filename().string();
    return rc;
}
// Fails every write to a named file with the disk-full code and passes other writes to the
// platform.
int FullWrite(OsFile* f, uint64_t off, const void* buf, size_t n) {
    if (g_fullFor.count(g_names[f])) return kDiskFullError;
    return OsPlatform().write(f, off, buf, n);
}

// A full disk stops the check at the archive it meets it in: the check ends with its own
// message (the archives checked before with their counts, that archive left as it was with
// the reason, the ones not reached), never through the run-time error handler; the archive's
// files are byte for byte as they were and no side file or new index is left. The full disk
// met by the pack's side files, by the new index the pack makes before its commit, and by the
// index of a table with nothing to pack.
TEST_F(TableCreation, AFullDiskEndsTheCheckWithItsOwnMessage) {
    // Each case names the files made full, the archive whose files must come back unchanged, and
    // the message body expected between the header and the advice to free disk space.
    const struct {
        const char* name;
        std::set<std::string> full;
        const char* table;
        const char* says;
    } cases[] = {
        {"the producers' side files", {"FORNITO.PAK", "FORNITO.PAM"}, "FORNITO",
         "In Archivio ci sono:\r"
         "Archivio FORNITO lasciato com'era: Spazio su disco insufficiente per compattare FORNITO.DBF (disco pieno): "
         "l'archivio non è stato modificato !\r"
         "Archivio OPERATOR non verificato: verifica interrotta !\r"
         "Archivio BRUVANO non verificato: verifica interrotta !\r"},
        {"the movements' new index, before the pack's commit", {"BRUVANO.CDN"}, "BRUVANO",
         "In Archivio ci sono:\r"
         "1 FORNITORE\r"
         "0 OPERATORI\r"
         "Archivio BRUVANO lasciato com'era: Spazio su disco insufficiente per compattare BRUVANO.DBF (disco pieno): "
         "l'archivio non è stato modificato !\r"},
        {"the municipalities' new index, nothing to pack", {"COMUNI.CDN"}, "COMUNI",
         "In Archivio ci sono:\r"
         "Archivio COMUNI lasciato com'era: Errore di scrittura dell'indice COMUNI.CDN: disco pieno !\r"
         "Archivio FORNITO non verificato: verifica interrotta !\r"
         "Archivio OPERATOR non verificato: verifica interrotta !\r"
         "Archivio BRUVANO non verificato: verifica interrotta !\r"},
    };
    GEN_DBF();
    // Gives each archive work: a COMUNI row, a FORNITO memo and a deleted producer, and a deleted
    // movement, so FORNITO and BRUVANO have something to pack.
    Add("COMUNI", {{{{"COMUNE", Value("ROMA")}}, false}});
    Add("FORNITO", {{{{"CODFOR", Value(1)}, {"NOTEFOR", Value("nota")}}, false}, {{{"CODFOR", Value(2)}}, true}});
    Add("BRUVANO", {{{{"CODFOR", Value(1)}, {"DATI", Value(3)}}, true}, {{{"CODFOR", Value(1)}, {"DATI", Value(5)}}, false}});
    // All tables are closed before the hook is installed, so each file the check opens passes
    // through NamedOpen and has its name recorded.
    Tables::CloseAll();
    // Snapshot of the table's existing files, side files (.PAK, .PAM) and new index (.CDN)
    // included, keyed by extension, so a leftover file shows as a difference.
    auto files = [](const char* table) {
        std::map<std::string, std::string> f;
        for (const char* ext : {".DBF", ".FPT", ".CDX", ".PAK", ".PAM", ".CDN"})
            if (FileExists(std::string(table) + ext)) f[ext] = ReadFile(std::string(table) + ext);
        return f;
    };
    // A copy of the platform routines with open and write replaced; OsInstall(nullptr) at the end
    // puts the default back.
    OsApi api = OsPlatform();
    api.open = NamedOpen;
    api.write = FullWrite;
    OsInstall(&api);
    // Any call of the run-time error handler fails the test, since a full disk must end in the
    // check's own message.
    const gui::ErrorHandler before = gui::SetErrorHandler([](const gui::ErrorObject& e) -> Value {
        ADD_FAILURE() << "the run-time error handler: " << e.description;
        return Value(false);
    });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto kept = files(c.table);
        g_fullFor = c.full;
        boxes.clear();
        answers = {true, true};
        EXPECT_TRUE(IND_DBF({}));
        g_fullFor.clear();
        ASSERT_EQ(boxes.size(), 2u);
        EXPECT_EQ(boxes[1].kind, gui::MsgKind::Alert);
        EXPECT_EQ(boxes[1].title, "Verifica Archivi");
        EXPECT_EQ(boxes[1].text, "Verifica Archivi e Ricostruzioni Indici interrotta per disco pieno dopo 00:00:00 !\r\n" +
                                     std::string(c.says) + "Liberare spazio sul disco e ripetere la Verifica Archivi !\r");
        // The same set of files with the same bytes, so no side file or new index is left behind.
        EXPECT_EQ(files(c.table), kept);
        // Every table is closed again after each interrupted check.
        EXPECT_EQ(Tables::FreeSlot(), 1);
    }
    gui::SetErrorHandler(before);
    OsInstall(nullptr);
    // With room again the check runs through.
    answers = {true, true};
    boxes.clear();
    EXPECT_TRUE(IND_DBF({}));
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_NE(boxes[1].text.find("completata"), std::string::npos) << boxes[1].text;
    // The deletions that the failed cases left in place are packed in this clean run.
    EXPECT_NE(boxes[1].text.find("1 FORNITORE\r0 OPERATORI\r1 MOVIMENTO BRUVANE\r"), std::string::npos) << boxes[1].text;
}

TEST(ArchiveCheckText, CountsDurationAndSkippedArchives) {
    EXPECT_EQ(CountText(0), "0");
    EXPECT_EQ(CountText(999), "999");
    // CountText groups thousands with dots.
    EXPECT_EQ(CountText(1234), "1.234");
    EXPECT_EQ(CountText(2500), "2.500");
    EXPECT_EQ(CountText(1234567), "1.234.567");

    EXPECT_EQ(ElapsedText(0, 0), "00:00:00");
    EXPECT_EQ(ElapsedText(3600, 3600 + 2 * 3600 + 5 * 60 + 7), "02:05:07");
    // An end earlier than the start wraps past midnight: from 86390 to 10 is 20 seconds.
    EXPECT_EQ(ElapsedText(86390, 10), "00:00:20");  // past midnight

    // The first four members are the counts of COMUNI, producers, operators and movements. A zero
    // COMUNI count prints no line, while a zero operator count still prints "0 OPERATORI".
    ArchiveCounts c{0u, 1u, 0u, 2500u, {}, {}, {}};
    EXPECT_EQ(ArchiveCheckMessage(c, "00:00:01"),
              "Verifica Archivi e Ricostruzioni Indici completata in 00:00:01 !\r\n"
              "In Archivio ci sono:\r1 FORNITORE\r0 OPERATORI\r2.500 MOVIMENTI BRUVANO\r");
    // A nullopt count becomes a "busy" line, listed after the counts; a count of 1 takes the
    // singular form.
    c = {std::nullopt, 3u, 1u, std::nullopt, {}, {}, {}};
    EXPECT_EQ(ArchiveCheckMessage(c, "00:00:01"),
              "Verifica Archivi e Ricostruzioni Indici completata in 00:00:01 !\r\n"
              "In Archivio ci sono:\r3 FORNITORI\r1 OPERATORE\r"
              "Archivio COMUNI non verificato: occupato da un altro utente !\r"
              "Archivio BRUVANO non verificato: occupato da un altro utente !\r");
    // Naming an archive in unreadable changes its line to the "damaged or unreadable" reason.
    c.unreadable = {"BRUVANO"};
    EXPECT_NE(ArchiveCheckMessage(c, "00:00:01")
                  .find("Archivio COMUNI non verificato: occupato da un altro utente !\r"
                        "Archivio BRUVANO non verificato: archivio danneggiato o illeggibile !\r"),
              std::string::npos);
}

}  // namespace
}  // namespace bruvano
