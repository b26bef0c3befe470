// Several processes on one table: appends never collide, index updates are serialised and
// seen, locks and exclusive use hold across processes, a killed writer leaves a table that
// opens (or is flagged) and rebuilds.
#ifndef _WIN32
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>
#include <set>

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
            if (!h) return false;
            for (int i = 0; i < kPer; ++i) {
                if (!h->Append()) return false;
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
                    if (n != i + 1) return false;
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
    pid_t child = Spawn([&] {
        Handle* h = Tables::Open(Path("BRUVANO"), "BRU_1", false);
        for (int i = 0;; ++i) {
            h->Append();
            h->Put("DESFOR", Value("N" + std::to_string(i)));
            h->Put("CODFOR", Value(i));
            h->Unlock();
        }
        return true;
    });
    usleep(300000);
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
        EXPECT_NE(std::string(e.what()).find("BRUVANO.CDX"), std::string::npos) << e.what();
    }
}

}  // namespace
}  // namespace bruvano::test
#endif
