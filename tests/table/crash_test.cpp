// Writers that die half way, as real processes killed at a chosen write through the OS
// table: a survivor never makes their half-written index look whole, reads go on without
// waiting for the dead, and an append cut anywhere leaves its record whole or absent.
#ifndef _WIN32
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <functional>

#include "table/os.h"
#include "table_fixture.h"

namespace bruvano::test {
namespace {

// The process kills itself right before its n-th write (from 0, counted once armed) to the
// files whose names end in one of the suffixes; writes counts them.
struct Cut {
    std::vector<std::string> suffixes;
    std::vector<OsFile*> files;
    int dieAt = -1;
    bool armed = false;
    int writes = 0;
    int sleeps = 0;  // the parent's pauses while reading
} g_cut;

int COpen(const char* path, bool create, OsFile** out) {
    int rc = OsPlatform().open(path, create, out);
    std::string p(path);
    for (const auto& s : g_cut.suffixes)
        if (!rc && p.size() >= s.size() && p.compare(p.size() - s.size(), s.size(), s) == 0) g_cut.files.push_back(*out);
    return rc;
}
int CWrite(OsFile* f, uint64_t off, const void* buf, size_t n) {
    if (g_cut.armed && std::count(g_cut.files.begin(), g_cut.files.end(), f)) {
        if (g_cut.writes == g_cut.dieAt) raise(SIGKILL);
        ++g_cut.writes;
    }
    return OsPlatform().write(f, off, buf, n);
}
int CClose(OsFile* f) {
    g_cut.files.erase(std::remove(g_cut.files.begin(), g_cut.files.end(), f), g_cut.files.end());
    return OsPlatform().close(f);
}
void CSleep(int ms) {
    ++g_cut.sleeps;
    OsPlatform().sleep_ms(ms);
}

uint32_t Le32(const std::string& s, size_t at) {
    return uint8_t(s[at]) | (uint8_t(s[at + 1]) << 8) | (uint8_t(s[at + 2]) << 16) | (uint32_t(uint8_t(s[at + 3])) << 24);
}
bool Says(const TableError& e, const char* what) {
    return (std::string(e.what()) + ": " + e.File()).find(what) != std::string::npos;
}

class Crash : public TableTest {
protected:
    void SetUp() override {
        TableTest::SetUp();
        g_cut = Cut();
        api_ = OsPlatform();
        api_.open = COpen;
        api_.write = CWrite;
        api_.close = CClose;
        api_.sleep_ms = CSleep;
        OsInstall(&api_);
    }
    void TearDown() override {
        TableTest::TearDown();
        OsInstall(nullptr);
    }
    // The movements table with its nine tags and `n` records.
    void MakeMovements(int n) {
        Tables::Create(Path("BRUVANO"), MovementFields());
        Handle* h = Tables::Open(Path("BRUVANO"), "BRU_1", true);
        for (auto [name, key] : MovementTags()) h->CreateTag(name, key);
        for (int i = 1; i <= n; ++i) Fill(h, i);
        h->Close();
    }
    static void Fill(Handle* h, int i) {
        h->Append();
        h->Put("CODFOR", Value(i));
        h->Put("DATI", Value(i % 9 + 1));
        h->Put("DESFOR", Value("PRODUTTORE " + std::to_string(i)));
        h->Put("DATAREG", Value(Date::FromYmd(2024, 10, 1 + i % 28)));
        h->Put("LOCAZIO", Value("L" + std::to_string(i % 7)));
        h->Put("NOTE", Value("nota " + std::to_string(i)));
        h->Commit();
    }
    // The archive check's steps: held without its index, packed, the index made anew.
    void ArchiveCheck() {
        Handle* h = Tables::Open(Path("BRUVANO"), "BRU_1", true, 0, true);
        ASSERT_NE(h, nullptr);
        h->Pack();
        std::vector<std::pair<std::string, std::string>> tags;
        for (auto [name, key] : MovementTags()) tags.push_back({name, key});
        h->MakeIndex(tags);
        EXPECT_TRUE(h->CheckIntegrity().ok);
        h->Close();
    }
    // Shared and exclusive opens both refuse the index until the archive check.
    void ExpectOpensRefuseTheIndex() {
        for (bool exclusive : {false, true}) {
            try {
                Tables::Open(Path("BRUVANO"), "BRU_1", exclusive);
                ADD_FAILURE() << "opened, exclusive " << exclusive;
            } catch (const TableError& e) {
                EXPECT_TRUE(Says(e, "BRUVANO.CDX") && Says(e, "eseguire la Verifica Archivi")) << e.what();
            }
            Tables::CloseAll();
        }
    }
    // Every record of the table whole (fields as Fill writes them); the codes in order.
    std::vector<int> WholeRecords() {
        std::vector<int> codes;
        Handle* h = Tables::Open(Path("BRUVANO"), "BRU_1", false);
        h->SetOrder(6);
        for (h->GoTop(); !h->Eof(); h->Skip()) {
            int i = int(h->Get("CODFOR").Number());
            std::string name = h->Get("DESFOR").Text();
            name.erase(name.find_last_not_of(' ') + 1);
            EXPECT_EQ(name, "PRODUTTORE " + std::to_string(i));
            EXPECT_EQ(h->Get("NOTE").Text(), "nota " + std::to_string(i));
            codes.push_back(i);
        }
        h->Close();
        return codes;
    }
    // Runs body in a child that waits for the parent's word first; exit code 0 when it
    // returned true, 100 + signal when it died.
    pid_t Spawn(const std::function<bool()>& body) {
        if (pipe(go_) != 0) return -1;
        pid_t pid = fork();
        if (pid == 0) {
            char c;
            bool ok = false;
            if (read(go_[0], &c, 1) == 1) {
                try {
                    ok = body();
                } catch (const std::exception& e) {
                    fprintf(stderr, "child: %s\n", e.what());
                }
            }
            _exit(ok ? 0 : 1);
        }
        return pid;
    }
    void Go() { ASSERT_EQ(write(go_[1], "g", 1), 1); }
    int Wait(pid_t pid) {
        int st = 0;
        waitpid(pid, &st, 0);
        close(go_[0]);
        close(go_[1]);
        return WIFEXITED(st) ? WEXITSTATUS(st) : 100 + WTERMSIG(st);
    }
    // A child that appends the record of code `code`, armed to die at write `dieAt` of the
    // files with these suffixes (from the append on, or from the commit on).
    std::function<bool()> Appender(int code, std::vector<std::string> suffixes, int dieAt, bool fromAppend,
                                   const std::string& table = "BRUVANO") {
        return [=, this] {
            g_cut.suffixes = suffixes;
            Handle* h = Tables::Open(Path(table), "APP_1", false);
            if (!h) return false;
            g_cut.dieAt = dieAt;
            g_cut.armed = fromAppend;
            if (!h->Append()) return false;
            for (int i = 1; i <= h->FieldCount(); ++i) {
                const FieldInfo& f = h->Field(i);
                if (f.name == "CODFOR") h->Put(i, Value(code));
                if (f.name == "DESFOR") h->Put(i, Value("PRODUTTORE " + std::to_string(code)));
                if (f.name == "DATAREG") h->Put(i, Value(Date::FromYmd(2024, 11, 2)));
                if (f.name == "NOTE") h->Put(i, Value("nota " + std::to_string(code)));
            }
            g_cut.armed = true;
            h->Commit();
            h->Close();
            TellWrites();
            return true;
        };
    }
    // A child not killed tells how many writes it made.
    void TellWrites() {
        FILE* f = fopen(Path("writes").c_str(), "w");
        fprintf(f, "%d", g_cut.writes);
        fclose(f);
    }
    // The movements' three files put back as saved, then body run in a child: its end as Wait's.
    int RunOnSaved(const std::string (&saved)[3], const std::function<bool()>& body) {
        PutFileBytes(Path("BRUVANO.DBF"), saved[0]);
        PutFileBytes(Path("BRUVANO.CDX"), saved[1]);
        PutFileBytes(Path("BRUVANO.FPT"), saved[2]);
        pid_t child = Spawn(body);
        Go();
        return Wait(child);
    }
    int WritesOfALiveRun() { return std::stoi(FileBytes(Path("writes"))); }

    OsApi api_;
    int go_[2] = {-1, -1};
};

// The writer dies after K of its index-page writes while this instance, which had the table
// open all along, goes on: its moves and its commit refuse the table, the index is marked,
// and every later open refuses it until the archive check ran. Only once the table's header
// is written (the index whole, its copy of the counter not yet) may the survivor go on.
TEST_F(Crash, ASurvivorNeverBlessesADeadWritersIndex) {
    MakeMovements(40);
    const std::string dbf = Path("BRUVANO.DBF"), cdx = Path("BRUVANO.CDX"), fpt = Path("BRUVANO.FPT");
    const std::string saved[3] = {FileBytes(dbf), FileBytes(cdx), FileBytes(fpt)};
    pid_t dry = Spawn(Appender(41, {".CDX"}, -1, false));
    Go();
    ASSERT_EQ(Wait(dry), 0);
    const int n = WritesOfALiveRun();  // the pages, then the counter's copy
    ASSERT_GE(n, 10);
    for (int k = 0; k < n; ++k) {
        SCOPED_TRACE("killed before index write " + std::to_string(k) + " of " + std::to_string(n));
        PutFileBytes(dbf, saved[0]);
        PutFileBytes(cdx, saved[1]);
        PutFileBytes(fpt, saved[2]);
        pid_t child = Spawn(Appender(41, {".CDX"}, k, false));
        Handle* s = Tables::Open(Path("BRUVANO"), "BRU_S", false);
        Handle* r = Tables::Open(Path("BRUVANO"), "BRU_R", false);
        ASSERT_NE(r, nullptr);
        s->SetOrder(6);
        s->GoTop();
        ASSERT_TRUE(s->Lock());  // record 1, changed once the writer is dead
        r->SetOrder(2);
        r->GoTop();
        Go();
        ASSERT_EQ(Wait(child), 100 + SIGKILL);
        const bool halfWritten = k < n - 1;
        EXPECT_EQ(Le32(FileBytes(dbf), 16) & 1, halfWritten ? 1u : 0u);
        s->Put("LOCAZIO", Value("CAMBIATA"));
        if (halfWritten) {
            try {
                r->Skip();
                ADD_FAILURE() << "moved";
            } catch (const TableError& e) {
                EXPECT_TRUE(Says(e, "BRUVANO.CDX") && Says(e, "eseguire la Verifica Archivi")) << e.what();
            }
            try {
                s->Commit();
                ADD_FAILURE() << "commit went through";
            } catch (const TableError& e) {
                EXPECT_TRUE(Says(e, "BRUVANO.CDX") && Says(e, "eseguire la Verifica Archivi")) << e.what();
            }
            EXPECT_EQ(Le32(FileBytes(cdx), 8), 0xFFFFFFFFu);  // the index itself marked
            try {
                Tables::CloseAll();
            } catch (const TableError&) {
            }
            ExpectOpensRefuseTheIndex();
        } else {
            s->Commit();
            r->Skip();
            Tables::CloseAll();
        }
        ArchiveCheck();
        EXPECT_EQ(WholeRecords().size(), 41u);  // the record was written before its keys
        Handle* h = Tables::Open(Path("BRUVANO"), "BRU_1", false);
        h->Goto(1);
        EXPECT_EQ(h->Get("LOCAZIO").Text().substr(0, 8), halfWritten ? "L1      " : "CAMBIATA");
        h->Close();
    }
}

// After a writer died, reads neither wait nor sleep: without an index the walk goes on at
// full speed (the unfinished record hidden); with one, the first move says what to do.
TEST_F(Crash, NoWaitingForADeadWriter) {
    Tables::Create(Path("PLAIN"), {{"CODFOR", 'N', 6, 0}, {"DESFOR", 'C', 30, 0}});
    {
        Handle* h = Tables::Open(Path("PLAIN"), "PLA_1", true);
        for (int i = 1; i <= 2000; ++i) {
            h->Append();
            h->Put("CODFOR", Value(i));
            h->Put("DESFOR", Value("PRODUTTORE " + std::to_string(i)));
        }
        h->Close();
    }
    MakeMovements(30);
    for (const char* table : {"PLAIN", "BRUVANO"}) {
        SCOPED_TRACE(table);
        // Dies on the record's write, its counter already odd.
        pid_t child = Spawn(Appender(9999, {".DBF"}, 1, false, table));
        Handle* s = Tables::Open(Path(table), "S_1", false);
        ASSERT_NE(s, nullptr);
        s->SetOrder(s->TagCount() > 0 ? 6 : 0);
        s->GoTop();
        Go();
        ASSERT_EQ(Wait(child), 100 + SIGKILL);
        ASSERT_EQ(Le32(FileBytes(Path(std::string(table) + ".DBF")), 16) & 1, 1u);
        g_cut.sleeps = 0;
        if (s->TagCount() == 0) {
            int seen = 0;
            for (s->GoTop(); !s->Eof(); s->Skip()) ++seen;
            EXPECT_EQ(seen, 2000);
            EXPECT_EQ(s->RecCount(), 2001u);
        } else {
            try {
                s->GoTop();
                ADD_FAILURE() << "moved";
            } catch (const TableError& e) {
                EXPECT_TRUE(Says(e, "eseguire la Verifica Archivi")) << e.what();
            }
        }
        EXPECT_EQ(g_cut.sleeps, 0);
        Tables::CloseAll();
    }
}

// A writer holding the table exclusively, killed before each of its index writes (a record
// changed and a record appended, a tag made anew): the next open refuses the index until the
// archive check, and the check brings every record back. (A pack makes its index beside the
// old one: the archive check's own tests cut it there.)
TEST_F(Crash, AnExclusiveWriterKilledInItsIndexWritesLeavesTheIndexRefused) {
    MakeMovements(40);
    const std::string dbf = Path("BRUVANO.DBF"), cdx = Path("BRUVANO.CDX"), fpt = Path("BRUVANO.FPT");
    {
        Handle* h = Tables::Open(Path("BRUVANO"), "BRU_1", true);
        h->Goto(7);
        h->Delete();
        h->Close();
    }
    const std::string saved[3] = {FileBytes(dbf), FileBytes(cdx), FileBytes(fpt)};
    struct Case {
        const char* name;
        std::function<void(Handle*)> work;
        size_t fewest, most;  // records after the archive check
    };
    const Case cases[] = {
        {"change and append",
         [](Handle* h) {
             h->SetOrder(6);
             h->GoTop();
             h->Put("CODFOR", Value(41));
             h->Put("DESFOR", Value("PRODUTTORE 41"));
             h->Put("NOTE", Value("nota 41"));
             h->Commit();
             Fill(h, 42);
         },
         39, 40},
        {"tag made anew", [](Handle* h) { h->CreateTag("FORNIT2", "DESFOR-DTOS(DATAREG)"); }, 39, 39},
    };
    for (const Case& c : cases) {
        auto writer = [&](int dieAt) {
            return [&, dieAt] {
                g_cut.suffixes = {".CDX"};
                Handle* h = Tables::Open(Path("BRUVANO"), "EXC_1", true);
                if (!h) return false;
                g_cut.dieAt = dieAt;
                g_cut.armed = true;
                c.work(h);
                h->Close();
                TellWrites();
                return true;
            };
        };
        ASSERT_EQ(RunOnSaved(saved, writer(-1)), 0) << c.name;
        const int n = WritesOfALiveRun();
        ASSERT_GE(n, 2) << c.name;
        for (int k = 0; k < n; ++k) {
            SCOPED_TRACE(std::string(c.name) + ": killed before index write " + std::to_string(k) + " of " +
                         std::to_string(n));
            ASSERT_EQ(RunOnSaved(saved, writer(k)), 100 + SIGKILL);
            ExpectOpensRefuseTheIndex();
            ArchiveCheck();
            const size_t records = WholeRecords().size();
            EXPECT_TRUE(records >= c.fewest && records <= c.most) << records;
        }
    }
}

// A writer killed at every write from its append to the end of the commit: after the archive
// check the record is there whole (memo too) or not at all, never an empty row.
TEST_F(Crash, AnAppendCutAnywhereLeavesItsRecordWholeOrAbsent) {
    MakeMovements(5);
    const std::string dbf = Path("BRUVANO.DBF"), cdx = Path("BRUVANO.CDX"), fpt = Path("BRUVANO.FPT");
    const std::string saved[3] = {FileBytes(dbf), FileBytes(cdx), FileBytes(fpt)};
    const std::vector<std::string> all = {".DBF", ".CDX", ".FPT"};
    pid_t dry = Spawn(Appender(6, all, -1, true));
    Go();
    ASSERT_EQ(Wait(dry), 0);
    const int n = WritesOfALiveRun();
    int whole = 0;
    for (int k = 0; k <= n; ++k) {
        SCOPED_TRACE("killed before write " + std::to_string(k) + " of " + std::to_string(n));
        EXPECT_EQ(RunOnSaved(saved, Appender(6, all, k, true)), k < n ? 100 + SIGKILL : 0);
        ArchiveCheck();
        std::vector<int> codes = WholeRecords();
        EXPECT_TRUE(codes == std::vector<int>({1, 2, 3, 4, 5}) || codes == std::vector<int>({1, 2, 3, 4, 5, 6}));
        whole += codes.size() == 6;
    }
    EXPECT_GE(whole, 2);  // the record's own write done, the run's end reached
}

// A pack killed at any of its writes, records moving down the file and memos after them:
// after the archive check every record is there once, whole, none lost and none twice.
TEST_F(Crash, APackKilledAnywhereLeavesEveryRecordOnce) {
    MakeMovements(600);
    {
        Handle* h = Tables::Open(Path("BRUVANO"), "BRU_1", true);
        for (uint32_t r : {2u, 5u, 300u}) {
            h->Goto(r);
            h->Delete();
        }
        h->Close();
    }
    std::vector<int> live;
    for (int i = 1; i <= 600; ++i)
        if (i != 2 && i != 5 && i != 300) live.push_back(i);
    const std::string dbf = Path("BRUVANO.DBF"), cdx = Path("BRUVANO.CDX"), fpt = Path("BRUVANO.FPT");
    const std::string saved[3] = {FileBytes(dbf), FileBytes(cdx), FileBytes(fpt)};
    auto packer = [&](int dieAt) {
        return [&, dieAt] {
            g_cut.suffixes = {".DBF", ".FPT", ".PAK", ".PAM"};
            Handle* h = Tables::Open(Path("BRUVANO"), "EXC_1", true, 0, true);
            if (!h) return false;
            g_cut.dieAt = dieAt;
            g_cut.armed = true;
            h->Pack();
            h->Close();
            TellWrites();
            return true;
        };
    };
    ASSERT_EQ(RunOnSaved(saved, packer(-1)), 0);
    EXPECT_EQ(WholeRecords(), live);
    const int n = WritesOfALiveRun();
    ASSERT_GE(n, 8);  // the side files in several writes, the records copied down, the headers
    std::vector<int> kills;
    for (int k = 0; k < n; k += k < 16 ? 1 : 89) kills.push_back(k);
    kills.push_back(n - 1);
    for (int k : kills) {
        SCOPED_TRACE("killed before write " + std::to_string(k) + " of " + std::to_string(n));
        ASSERT_EQ(RunOnSaved(saved, packer(k)), 100 + SIGKILL);
        ArchiveCheck();
        EXPECT_EQ(WholeRecords(), live);
    }
}

}  // namespace
}  // namespace bruvano::test
#endif
