// Several processes on one table: appends never collide, index updates are serialised and
// seen, readers never see a half-written index, locks and exclusive use hold across
// processes, a killed writer leaves a table that opens (or is flagged) and rebuilds.
#ifndef _WIN32
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>
#include <sys/mman.h>

#include <atomic>
#include <chrono>
#include <map>
#include <cstdio>
#include <optional>
#include <random>
#include <set>

#include "reader_pass.h"
#include "table/os.h"
#include "table_fixture.h"

namespace bruvano::test {
namespace {

class MultiProcess : public TableTest {
protected:
    void MakeMovements() {
        Tables::Create(Path("BRUVANO"), MovementFields());
        Handle* h = Tables::Open(Path("BRUVANO"), "BRU_1", true);
        for (auto [name, key] : MovementTags()) h->CreateTag(name, key);
        h->Close();
    }
    // Runs body in a child process; the child's exit code is 0 when body returned true.
    pid_t Spawn(const std::function<bool()>& body) {
        pid_t pid = fork();
        if (pid == 0) {
            bool ok = false;
            try {
                ok = body();
            } catch (const std::exception& e) {
                fprintf(stderr, "child: %s\n", e.what());
            }
            _exit(ok ? 0 : 1);
        }
        return pid;
    }
    int Wait(pid_t pid) {
        int st = 0;
        waitpid(pid, &st, 0);
        return WIFEXITED(st) ? WEXITSTATUS(st) : 100 + WTERMSIG(st);
    }
};

TEST_F(MultiProcess, AppendsAndChangesFromTwoProcesses) {
    MakeMovements();
    const int kPer = 1500;
    auto worker = [&](int id) {
        return [&, id] {
            std::mt19937 rng(id);
            Handle* h = Tables::Open(Path("BRUVANO"), "BRU_1", false);
            if (!h) return fprintf(stderr, "writer %d: open refused\n", id), false;
            for (int i = 0; i < kPer; ++i) {
                if (!h->Append()) return fprintf(stderr, "writer %d: append %d refused\n", id, i), false;
                h->Put("CODFOR", Value(id));
                h->Put("DATI", Value(i));
                h->Put("DESFOR", Value("P" + std::to_string(id) + "-" + std::to_string(i)));
                h->Put("DATAREG", Value(Date::FromYmd(2024, 1 + i % 12, 1 + i % 28)));
                h->Put("LOCAZIO", Value(i % 5 ? "L" + std::to_string(i % 7) : ""));
                h->Commit();
                h->Unlock();
                if (i % 7 == 0) {  // change a random record when nobody holds it
                    h->Goto(1 + rng() % h->RecCount());
                    if (h->Lock()) {
                        h->Put("NUMERI", Value("changed by " + std::to_string(id)));
                        h->Put("LOCAZIO", Value("Z" + std::to_string(rng() % 100)));
                        h->Unlock();
                    }
                }
                if (i % 100 == 0) {  // read through an order while the other writes
                    h->SetOrder(6);
                    h->Seek(Value("    " + std::to_string(id)));
                    int n = 0;
                    while (!h->Eof() && h->Get("CODFOR").Number() == id) ++n, h->Skip();
                    if (n != i + 1) return fprintf(stderr, "writer %d: %d own records seen, %d written\n", id, n, i + 1), false;
                    h->SetOrder(0);
                }
            }
            h->Close();
            return true;
        };
    };
    pid_t a = Spawn(worker(1)), b = Spawn(worker(2));
    EXPECT_EQ(Wait(a), 0);
    EXPECT_EQ(Wait(b), 0);
    Handle* h = Tables::Open(Path("BRUVANO"), "BRU_1", true);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->RecCount(), 2u * kPer);
    std::set<std::string> seen;
    for (h->GoTop(); !h->Eof(); h->Skip()) {
        std::string n = h->Get("DESFOR").Text();
        EXPECT_TRUE(seen.insert(n).second) << n;
    }
    EXPECT_EQ(seen.size(), 2u * kPer);
    auto rep = h->CheckIntegrity();
    EXPECT_TRUE(rep.ok) << (rep.problems.empty() ? "" : rep.problems.front());
}

// The change counter as the file holds it (DBF header bytes 16-19). Read through a
// descriptor kept open: closing one would drop this process's locks on the file.
uint32_t FileCounter(const std::string& dbf) {
    static std::map<std::string, int> fds;
    int& fd = fds[dbf];
    if (fd <= 0) fd = open(dbf.c_str(), O_RDONLY);
    uint8_t b[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    if (fd < 0 || pread(fd, b, 4, 16) != 4) b[0] = b[1] = b[2] = b[3] = 0xFF;
    return b[0] | (b[1] << 8) | (b[2] << 16) | (uint32_t(b[3]) << 24);
}

TEST_F(MultiProcess, ReadersNeverSeeAHalfWrittenIndex) {
    MakeMovements();
    const std::string dbf = Path("BRUVANO.DBF");
    auto writer = [&] {
        std::mt19937 rng(7);
        Handle* h = Tables::Open(Path("BRUVANO"), "BRU_1", false);
        if (!h) return false;
        auto start = std::chrono::steady_clock::now();
        bool paused = false;
        for (int i = 0; std::chrono::steady_clock::now() - start < std::chrono::seconds(3); ++i) {
            if (!h->Append()) return false;
            h->Put("CODFOR", Value(1 + int(rng() % 40)));
            h->Put("DATI", Value(1 + i % 9));
            h->Put("DESFOR", Value("P" + std::to_string(rng() % 1000)));
            h->Put("DATAREG", Value(Date::FromYmd(2024, 1 + rng() % 12, 1 + rng() % 28)));
            h->Put("LOCAZIO", Value("L" + std::to_string(rng() % 50)));
            h->Unlock();
            if (i % 2 == 0) {  // moves a record in tags 5 and 9
                h->Goto(1 + rng() % h->RecCount());
                if (h->Lock()) {
                    h->Put("LOCAZIO", Value("Z" + std::to_string(rng() % 100)));
                    h->Put("NUMERI", Value(std::to_string(i)));
                    h->Unlock();
                }
            }
            if (!paused && std::chrono::steady_clock::now() - start > std::chrono::milliseconds(1500)) {
                paused = true;  // a quiet spell, so that some passes settle while the writer is open
                usleep(1000000);
            }
        }
        h->Close();
        return true;
    };
    auto reader = [&](bool inSections) {
        Handle* h = Tables::Open(Path("BRUVANO"), "BRU_1", false);
        if (!h) return false;
        ReaderPass pass;
        std::string why;
        // Past the writer's end, until a pass settled; at most 120 s, a watchdog for a loaded
        // machine.
        auto start = std::chrono::steady_clock::now();
        while (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(3500) || pass.settled < 2) {
            if (std::chrono::steady_clock::now() - start > std::chrono::seconds(120)) break;
            if (!pass.Run(h, [&] { return FileCounter(dbf); }, &why, inSections)) {
                fprintf(stderr, "reader: %s\n", why.c_str());
                return false;
            }
            if (inSections) usleep(30000);  // a gap longer than the writer's polling pause
        }
        fprintf(stderr, "reader: %d passes, %d settled\n", pass.passes, pass.settled);
        h->Close();
        return pass.settled >= 2;
    };
    pid_t w = Spawn(writer), r1 = Spawn([&] { return reader(false); }), r2 = Spawn([&] { return reader(true); });
    EXPECT_EQ(Wait(w), 0);
    EXPECT_EQ(Wait(r1), 0);
    EXPECT_EQ(Wait(r2), 0);
    Handle* h = Tables::Open(Path("BRUVANO"), "BRU_1", true);
    ASSERT_NE(h, nullptr);
    auto rep = h->CheckIntegrity();
    EXPECT_TRUE(rep.ok) << (rep.problems.empty() ? "" : rep.problems.front());
}

// A read section holds other instances' writes until it ends; a write of the section's own
// process goes through, and the section holds the others off again afterwards.
TEST_F(MultiProcess, ReadSectionHoldsOtherInstancesWrites) {
    MakeMovements();
    int toParent[2], toChild[2];
    ASSERT_EQ(pipe(toParent), 0);
    ASSERT_EQ(pipe(toChild), 0);
    // Spawned before this process opens anything, so that it inherits no open table.
    pid_t child = Spawn([&] {
        char ch = 0;
        if (read(toChild[0], &ch, 1) != 1) return false;
        Handle* c = Tables::Open(Path("BRUVANO"), "BRU_3", false);
        Tables::SetWriteWait(300);
        if (c->Append() || !Tables::NetErr()) return false;
        if (write(toParent[1], "B", 1) != 1 || read(toChild[0], &ch, 1) != 1) return false;
        if (c->Append()) return false;  // the parent's section holds again after its own write
        if (write(toParent[1], "C", 1) != 1) return false;
        Tables::SetWriteWait(20000);
        if (!c->Append()) return false;  // goes through once the section ends
        c->Put("CODFOR", Value(3));
        c->Close();
        return true;
    });
    Handle* h = Tables::Open(Path("BRUVANO"), "BRU_1", false);
    Handle* own = Tables::Open(Path("BRUVANO"), "BRU_2", false);
    ASSERT_NE(own, nullptr);
    ASSERT_TRUE(own->Append());
    own->Put("CODFOR", Value(1));
    own->Unlock();
    std::optional<Handle::ReadSection> section(std::in_place, *h);
    ASSERT_EQ(write(toChild[1], "S", 1), 1);
    char ch = 0;
    ASSERT_EQ(read(toParent[0], &ch, 1), 1);
    EXPECT_EQ(ch, 'B');
    ASSERT_TRUE(own->Append());  // this process's writer is not held by its own section
    own->Put("CODFOR", Value(2));
    own->Unlock();
    ASSERT_EQ(write(toChild[1], "G", 1), 1);
    ASSERT_EQ(read(toParent[0], &ch, 1), 1);
    EXPECT_EQ(ch, 'C');
    usleep(200000);
    h->SetOrder(6);
    int n = 0;
    for (h->GoTop(); !h->Eof(); h->Skip()) ++n;
    EXPECT_EQ(n, 2);
    EXPECT_EQ(h->RecCount(), 2u);
    section.reset();
    EXPECT_EQ(Wait(child), 0);
    n = 0;
    for (h->GoTop(); !h->Eof(); h->Skip()) ++n;
    EXPECT_EQ(n, 3);
}

// A long paced walk (a report laying out its pages) lets another instance's save through
// within a stretch or so: between stretches it stays out while a writer waits. Without that
// the walk took its section back within microseconds and the writer, trying every few
// milliseconds, met the section held stretch after stretch. The walk's clock ticks a
// millisecond a move, so a stretch is 25 moves however busy the machine is, and the rows it
// walks while a save waits are counted; the saves wait as long as a loaded machine may need.
TEST_F(MultiProcess, APacedWalkLetsAWaitingWriterThrough) {
    MakeMovements();
    {
        Handle* h = Tables::Open(Path("BRUVANO"), "BRU_1", true);
        for (int i = 0; i < 1500; ++i) {
            h->Append();
            h->Put("DESFOR", Value("P" + std::to_string(i)));
        }
        h->Close();
    }
    auto* walked = static_cast<std::atomic<int>*>(
        mmap(nullptr, sizeof(std::atomic<int>), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(walked, MAP_FAILED);
    new (walked) std::atomic<int>(0);
    int toParent[2], toChild[2];
    ASSERT_EQ(pipe(toParent), 0);
    ASSERT_EQ(pipe(toChild), 0);
    // Walks round the table, with a little work a row, until the parent has saved.
    pid_t child = Spawn([&] {
        static OsApi ticking = OsPlatform();
        ticking.now_ms = [] {
            static uint64_t t = 0;
            return ++t;
        };
        OsInstall(&ticking);
        Handle* h = Tables::Open(Path("BRUVANO"), "BRU_1", false);
        h->SetOrder(2);
        Handle::PacedReadSection walk(*h);
        walk.Before();
        h->GoTop();
        if (write(toParent[1], "W", 1) != 1) return false;
        fcntl(toChild[0], F_SETFL, O_NONBLOCK);
        char ch = 0;
        while (read(toChild[0], &ch, 1) != 1) {
            usleep(1000);
            walk.Before();
            h->Skip();
            if (h->Eof()) h->GoTop();
            ++*walked;
        }
        walk.Release();
        return true;
    });
    // The walk never ends by itself: a failed save must not leave it behind.
    struct Stop {
        pid_t pid;
        ~Stop() {
            if (pid > 0) kill(pid, SIGKILL);
        }
    } stop{child};
    char ch = 0;
    ASSERT_EQ(read(toParent[0], &ch, 1), 1);
    Handle* h = Tables::Open(Path("BRUVANO"), "BRU_2", false);
    ASSERT_NE(h, nullptr);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const int before = walked->load();
        ASSERT_TRUE(h->Append());
        h->Put("DESFOR", Value("NEW"));
        h->Commit();
        h->Unlock();
        // A stretch for each of the save's writes at most, while the walk goes on.
        EXPECT_LE(walked->load() - before, 100);
    }
    h->Close();
    ASSERT_EQ(write(toChild[1], "x", 1), 1);
    EXPECT_EQ(Wait(child), 0);
    stop.pid = -1;
    EXPECT_GT(walked->load(), 0);
    munmap(walked, sizeof(std::atomic<int>));
}

TEST_F(MultiProcess, LocksAndExclusiveUseAcrossProcesses) {
    MakeMovements();
    {
        Handle* h = Tables::Open(Path("BRUVANO"), "BRU_1", false);
        h->Append();
        h->Append();
        h->Close();
    }
    int toParent[2], toChild[2];
    ASSERT_EQ(pipe(toParent), 0);
    ASSERT_EQ(pipe(toChild), 0);
    pid_t child = Spawn([&] {
        Handle* h = Tables::Open(Path("BRUVANO"), "BRU_1", false);
        h->Goto(1);
        bool ok = h->Lock();
        char c = ok ? 'L' : 'F';
        if (write(toParent[1], &c, 1) != 1) return false;
        if (read(toChild[0], &c, 1) != 1) return false;
        h->Close();
        return ok;
    });
    char c = 0;
    ASSERT_EQ(read(toParent[0], &c, 1), 1);
    ASSERT_EQ(c, 'L');
    Tables::SetWriteWait(200);
    EXPECT_EQ(Tables::Open(Path("BRUVANO"), "BRU_2", true), nullptr);  // open elsewhere
    EXPECT_TRUE(Tables::NetErr());
    Handle* h = Tables::Open(Path("BRUVANO"), "BRU_2", false);
    ASSERT_NE(h, nullptr);
    h->Goto(1);
    EXPECT_FALSE(h->Lock());  // held by the child: refused at once
    h->Goto(2);
    EXPECT_TRUE(h->Lock());
    h->Close();
    c = 'x';
    ASSERT_EQ(write(toChild[1], &c, 1), 1);
    EXPECT_EQ(Wait(child), 0);
    h = Tables::Open(Path("BRUVANO"), "BRU_2", true);
    EXPECT_NE(h, nullptr);
    // Now the exclusive holder is here: a shared open elsewhere is refused.
    pid_t probe = Spawn([&] { return Tables::Open(Path("BRUVANO"), "BRU_1", false) == nullptr && Tables::NetErr(); });
    EXPECT_EQ(Wait(probe), 0);
    Tables::SetWriteWait(20000);
}

TEST_F(MultiProcess, KilledWriterLeavesATableThatOpensOrIsFlagged) {
    MakeMovements();
    int toParent[2];
    ASSERT_EQ(pipe(toParent), 0);
    // Killed somewhere in its writes once it has saved some records.
    pid_t child = Spawn([&] {
        Handle* h = Tables::Open(Path("BRUVANO"), "BRU_1", false);
        for (int i = 0;; ++i) {
            h->Append();
            h->Put("DESFOR", Value("N" + std::to_string(i)));
            h->Put("CODFOR", Value(i));
            h->Unlock();
            if (i == 50 && write(toParent[1], "S", 1) != 1) return false;
        }
        return true;
    });
    char ch = 0;
    ASSERT_EQ(read(toParent[0], &ch, 1), 1);
    kill(child, SIGKILL);
    EXPECT_EQ(Wait(child), 100 + SIGKILL);
    try {
        Handle* h = Tables::Open(Path("BRUVANO"), "BRU_1", true);
        ASSERT_NE(h, nullptr);
        EXPECT_GT(h->RecCount(), 0u);
        IntegrityReport rep = h->CheckIntegrity();  // accepted or flagged, never a crash
        if (!rep.ok) {
            h->DropIndex();
            for (auto [name, key] : MovementTags()) h->CreateTag(name, key);
            EXPECT_TRUE(h->CheckIntegrity().ok);
        }
    } catch (const TableError& e) {
        EXPECT_NE(e.File().find("BRUVANO.CDX"), std::string::npos) << e.File() << ": " << e.what();
    }
}

}  // namespace
}  // namespace bruvano::test
#endif
