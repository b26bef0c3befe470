// What a process keeps of a table between reads: records in blocks and index pages read in
// runs. A walk in any order reads the files in large pieces, a handle's current record stays
// as it read it while others change the table, and over the budget records are read one by
// one, but for a long walk's next records, read in one pass. Calls are counted through the OS
// table.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>

#include "table/os.h"
#include "table_fixture.h"

#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace bruvano::test {
namespace {

struct Calls {
    std::map<OsFile*, std::string> names;
    std::map<std::string, int> reads;  // by extension
    std::map<std::string, size_t> largest;
} g_calls;

std::string Ext(const std::string& p) { return p.size() >= 3 ? p.substr(p.size() - 3) : p; }

int COpen(const char* path, bool create, OsFile** out) {
    int rc = OsPlatform().open(path, create, out);
    if (!rc) g_calls.names[*out] = Ext(path);
    return rc;
}
int CRead(OsFile* f, uint64_t off, void* buf, size_t n, size_t* got) {
    const std::string& ext = g_calls.names[f];
    ++g_calls.reads[ext];
    g_calls.largest[ext] = std::max(g_calls.largest[ext], n);
    return OsPlatform().read(f, off, buf, n, got);
}
int CClose(OsFile* f) {
    g_calls.names.erase(f);
    return OsPlatform().close(f);
}

class RecordCache : public TableTest {
protected:
    void SetUp() override {
        TableTest::SetUp();
        g_calls = Calls();
        api_ = OsPlatform();
        api_.open = COpen;
        api_.read = CRead;
        api_.close = CClose;
        OsInstall(&api_);
    }
    void TearDown() override {
        TableTest::TearDown();
        OsInstall(nullptr);
        Tables::SetRecordCache(128u << 20);
    }
    // n people whose names run against their record order, with a tag on the name.
    void MakePeople(int n) {
        Tables::Create(Path("PEOPLE"), {{"NAME", 'C', 20, 0}, {"AGE", 'N', 5, 0}, {"NOTE", 'C', 200, 0}});
        Handle* h = Tables::Open(Path("PEOPLE"), "PEO_1", true);
        for (int i = 1; i <= n; ++i) {
            h->Append();
            h->Put("NAME", Value(Name(i)));
            h->Put("AGE", Value(i));
        }
        h->CreateTag("NAME", "NAME");
        h->Close();
    }
    // Scattered over the table in name order.
    static std::string Name(int i) {
        char b[32];
        snprintf(b, sizeof b, "P%05d", (i * 7919) % 100003);
        return b;
    }
    static std::string Trimmed(const Value& v) {
        std::string s = v.Text();
        s.erase(s.find_last_not_of(' ') + 1);
        return s;
    }
    // Walks the name order checking every record; gives the count.
    static int Walk(Handle* h) {
        int n = 0;
        std::string prev;
        for (h->GoTop(); !h->Eof(); h->Skip()) {
            const int age = int(h->Get("AGE").Number());
            EXPECT_EQ(Trimmed(h->Get("NAME")), Name(age));
            EXPECT_LE(prev, Name(age));
            prev = Name(age);
            ++n;
        }
        return n;
    }
    // The people's table in name order, the counts from zero.
    Handle* OpenByName() {
        Handle* h = Tables::Open(Path("PEOPLE"), "PEO_1", false);
        h->SetOrder(1);
        ResetCounts();
        return h;
    }
    // A walk inside one read section, as a report's.
    static int WalkInSection(Handle* h) {
        Handle::ReadSection section(*h);
        return Walk(h);
    }
#ifndef _WIN32
    // Another instance (a child process) puts text in a field of record rec and commits.
    void PutInAnotherInstance(uint32_t rec, const char* field, const char* text) {
        pid_t child = fork();
        if (child == 0) {
            OsInstall(nullptr);
            bool ok = false;
            try {
                Handle* c = Tables::Open(Path("PEOPLE"), "PEO_C", false);
                c->Goto(rec);
                ok = c->Lock();
                c->Put(field, Value(text));
                c->Close();
            } catch (...) {
            }
            _exit(ok ? 0 : 1);
        }
        int st = 0;
        waitpid(child, &st, 0);
        ASSERT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0);
    }
#endif
    int Reads(const char* ext) { return g_calls.reads[ext]; }
    size_t Largest(const char* ext) { return g_calls.largest[ext]; }
    void ResetCounts() {
        g_calls.reads.clear();
        g_calls.largest.clear();
    }

    OsApi api_;
};

// 3000 records of 226 bytes are some eleven blocks; their tag some sixty leaves built in a row.
TEST_F(RecordCache, AWalkInAnyOrderReadsTheFilesInLargePieces) {
    MakePeople(3000);
    Handle* h = OpenByName();
    EXPECT_EQ(WalkInSection(h), 3000);
    EXPECT_LE(Reads("DBF"), 16);  // the blocks and the section's header
    EXPECT_LE(Reads("CDX"), 10);  // the path down, then runs of leaves
    // Outside a section every move reads the header once, and nothing else: all is kept.
    ResetCounts();
    EXPECT_EQ(Walk(h), 3000);
    EXPECT_LE(Reads("DBF"), 3001 + 2);
    EXPECT_LE(Reads("CDX"), 2);
    // Over the budget: one read a record, blocks gone.
    Tables::SetRecordCache(64 * 1024);
    ResetCounts();
    EXPECT_EQ(WalkInSection(h), 3000);
    EXPECT_GE(Reads("DBF"), 2900);
}

// 20000 records are some seventy blocks. A walk (inside a read section) reads them a megabyte
// at a time whatever its order; a move outside a section reads its own block only. A file
// cut short under an open table still gives the records it holds, and damage past them.
TEST_F(RecordCache, AWalkReadsBlocksInGroupsAMoveOutsideAWalkOneBlock) {
    MakePeople(20000);
    Handle* h = OpenByName();
    EXPECT_EQ(WalkInSection(h), 20000);
    EXPECT_LE(Reads("DBF"), 8);
    EXPECT_LE(Largest("DBF"), 16u * 65536);
    h->Close();

    h = Tables::Open(Path("PEOPLE"), "PEO_1", false);
    ResetCounts();
    for (uint32_t r : {17000u, 9000u, 23u}) {
        ASSERT_TRUE(h->Goto(r));
        EXPECT_EQ(int(h->Get("AGE").Number()), int(r));
    }
    EXPECT_LE(Largest("DBF"), 65536u);
    h->Close();

#ifndef _WIN32
    // Cut short while open (an open refuses a short file).
    h = Tables::Open(Path("PEOPLE"), "PEO_1", false);
    const std::string dbf = Path("PEOPLE.DBF");
    std::filesystem::resize_file(dbf, std::filesystem::file_size(dbf) - 1700 * 226);
    {
        Handle::ReadSection section(*h);
        ASSERT_TRUE(h->Goto(18000));
        EXPECT_EQ(int(h->Get("AGE").Number()), 18000);
        EXPECT_THROW(h->Goto(19900), TableError);
    }
#endif
}

// The blocks of a table closed (or over the budget) serve the next blocks read, of any table
// and record length: each walk reads its own records, and a table read again is kept whole.
TEST_F(RecordCache, BlocksLetGoServeTheNextTablesBlocks) {
    MakePeople(3000);
    Tables::Create(Path("CODES"), {{"CODE", 'N', 6, 0}});
    Handle* c = Tables::Open(Path("CODES"), "COD_1", true);
    for (int i = 1; i <= 20000; ++i) {
        c->Append();
        c->Put("CODE", Value(i));
    }
    c->Close();
    const auto walkCodes = [&] {
        c = Tables::Open(Path("CODES"), "COD_1", false);
        Handle::ReadSection section(*c);
        int n = 0;
        for (c->GoTop(); !c->Eof(); c->Skip()) EXPECT_EQ(int(c->Get("CODE").Number()), ++n);
        EXPECT_EQ(n, 20000);
        c->Close();
    };
    for (uint64_t budget : {uint64_t(128) << 20, uint64_t(3) * 65536}) {
        Tables::SetRecordCache(budget);
        Handle* h = OpenByName();
        EXPECT_EQ(WalkInSection(h), 3000);
        h->Close();
        walkCodes();
        // Block by block outside a section, in blocks that served the other table; walked
        // again, all is kept (a header read a move), or over the budget read again.
        h = OpenByName();
        EXPECT_EQ(Walk(h), 3000);
        ResetCounts();
        EXPECT_EQ(Walk(h), 3000);
        if (budget > 3 * 65536)
            EXPECT_LE(Reads("DBF"), 3001 + 2);
        else
            EXPECT_GT(Reads("DBF"), 3001 + 2);
        h->Close();
        walkCodes();
    }
}

// Over the budget, a long walk in index order reads its next records (as many as the budget
// holds) in one pass over the file after a few thousand alone, forwards and backwards; what
// this process, another handle or another instance writes meanwhile is what the walk reads.
TEST_F(RecordCache, ALongWalkOverTheBudgetReadsItsNextRecordsInOnePass) {
    MakePeople(20000);  // 4.5 MB
    Tables::SetRecordCache(1 << 20);
    Handle* h = OpenByName();
    EXPECT_EQ(WalkInSection(h), 20000);
    EXPECT_LT(Reads("DBF"), 4096 + 100);
    {
        ResetCounts();
        Handle::ReadSection section(*h);
        int n = 0;
        std::string prev = "Z";
        for (h->GoBottom(); !h->Bof(); h->Skip(-1), ++n) {
            const int age = int(h->Get("AGE").Number());
            ASSERT_EQ(Trimmed(h->Get("NAME")), Name(age));
            ASSERT_GT(prev, Name(age));
            prev = Name(age);
        }
        EXPECT_EQ(n, 20000);
        EXPECT_LT(Reads("DBF"), 4096 + 100);
    }

    // The records n steps ahead of where h stands, by another handle.
    Handle* ahead = Tables::Open(Path("PEOPLE"), "PEO_2", false);
    ahead->SetOrder(1);
    const auto recAhead = [&](int n) {
        ahead->Seek(Value(Trimmed(h->Get("NAME"))));
        ahead->Skip(n);
        return ahead->RecNo();
    };
    const auto note = [](Handle* x) { return Trimmed(x->Get("NOTE")); };
    Handle* other = Tables::Open(Path("PEOPLE"), "PEO_3", false);
    other->SetOrder(1);
    std::map<uint32_t, std::string> changed;
    const auto change = [&](uint32_t rec, const std::string& text) {
        ASSERT_TRUE(other->Goto(rec));
        ASSERT_TRUE(other->Lock());
        other->Put("NOTE", Value(text));
        other->Unlock();
        changed[rec] = text;
    };
    int n = 0;
    const auto step = [&] {  // false past the end
        if (n == 0) h->GoTop();
        else h->Skip();
        if (h->Eof()) return false;
        ++n;
        const int age = int(h->Get("AGE").Number());
        EXPECT_EQ(Trimmed(h->Get("NAME")), Name(age));
        const auto c = changed.find(h->RecNo());
        EXPECT_EQ(note(h), c == changed.end() ? "" : c->second) << h->RecNo();
        return true;
    };
    {
        Handle::ReadSection section(*h);
        while (n < 6000) step();  // a window read at the 4096th, of some 4600 records
        change(recAhead(10), "QUESTO PROCESSO");
        change(recAhead(2000), "PIU AVANTI");
        while (n < 9000) step();
    }
#ifndef _WIN32
    // Between two stretches another instance writes a record ahead.
    const uint32_t far = recAhead(100);
    ASSERT_NO_FATAL_FAILURE(PutInAnotherInstance(far, "NOTE", "ALTROVE"));
    changed[far] = "ALTROVE";
#endif
    {
        Handle::ReadSection section(*h);
        while (n < 14000) step();  // in a window read anew
        // Another handle's walk takes the window: h's record stays as read.
        const std::string name = Trimmed(h->Get("NAME"));
        other->GoTop();
        {
            Handle::ReadSection s2(*other);
            for (int k = 0; k < 6000; ++k) other->Skip();
        }
        EXPECT_EQ(Trimmed(h->Get("NAME")), name);
        while (step()) {
        }
    }
    EXPECT_EQ(n, 20000);
}

// A filter may move another handle in the middle of a step (a look-up): the walk goes on
// from where it stood.
TEST_F(RecordCache, AFilterThatMovesAnotherHandleLeavesTheWalkWhole) {
    MakePeople(800);
    Handle* other = Tables::Open(Path("PEOPLE"), "PEO_O", false);
    other->SetOrder(1);
    Handle* h = Tables::Open(Path("PEOPLE"), "PEO_1", false);
    h->SetOrder(1);
    h->SetFilter([other](const Handle& r) {
        other->Seek(Value("P0"));  // lands at the start of the order
        return other->Found() && int(r.Get("AGE").Number()) % 3 == 0;
    });
    int n = 0;
    std::string prev;
    for (h->GoTop(); !h->Eof() && n < 1000; h->Skip(), ++n) {
        EXPECT_EQ(int(h->Get("AGE").Number()) % 3, 0);
        EXPECT_LT(prev, Trimmed(h->Get("NAME")));
        prev = Trimmed(h->Get("NAME"));
    }
    EXPECT_EQ(n, 266);
}

// A handle's record is its own as read: another handle's commit, another instance's, or a
// block that goes (the budget, a change elsewhere) leave it as it was until the handle moves.
TEST_F(RecordCache, TheCurrentRecordStaysAsReadWhileOthersChangeTheTable) {
    MakePeople(1500);
    Handle* a = Tables::Open(Path("PEOPLE"), "PEO_A", false);
    Handle* b = Tables::Open(Path("PEOPLE"), "PEO_B", false);
    a->SetOrder(1);
    a->GoTop();
    a->Skip(10);
    const uint32_t rec = a->RecNo();
    const std::string name = Trimmed(a->Get("NAME"));
    b->Goto(rec);
    ASSERT_TRUE(b->Lock());
    b->Put("NAME", Value("CAMBIATO"));
    b->Unlock();
    EXPECT_EQ(Trimmed(a->Get("NAME")), name);
    a->Skip(0);
    EXPECT_EQ(Trimmed(a->Get("NAME")), "CAMBIATO");
    // Two handles walking apart with room for three blocks: blocks come and go under them.
    Tables::SetRecordCache(3 * 65536);
    a->SetOrder(1);
    b->SetOrder(0);
    b->GoTop();
    int n = 0;
    for (a->GoTop(); !a->Eof(); a->Skip(), ++n) {
        const std::string before = Trimmed(a->Get("NAME"));
        for (int k = 0; k < 3 && !b->Eof(); ++k) b->Skip(7);
        if (b->Eof()) b->GoTop();
        EXPECT_EQ(Trimmed(a->Get("NAME")), before);
        const int age = int(a->Get("AGE").Number());
        EXPECT_TRUE(before == Name(age) || before == "CAMBIATO") << before;
    }
    EXPECT_EQ(n, 1500);
    Tables::SetRecordCache(128u << 20);
#ifndef _WIN32
    // Another instance changes the record a stands on: a keeps it as read, then sees the change.
    a->Goto(5);
    const std::string five = Trimmed(a->Get("NAME"));
    ASSERT_NO_FATAL_FAILURE(PutInAnotherInstance(5, "NAME", "ALTROVE"));
    EXPECT_EQ(Trimmed(a->Get("NAME")), five);
    b->GoTop();  // drops every cached block: a's record must not go with them
    EXPECT_EQ(Trimmed(a->Get("NAME")), five);
    a->Skip(0);
    EXPECT_EQ(Trimmed(a->Get("NAME")), "ALTROVE");
#endif
}

}  // namespace
}  // namespace bruvano::test
