// Several processes on one table: appends never collide, index updates are serialised and
// seen, readers never see a half-written index, locks and exclusive use hold across
// processes, a killed writer leaves a table that opens (or is flagged) and rebuilds.
#ifndef _WIN32
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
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

// The change counter as the file holds it (DBF header bytes 16-19).
uint32_t FileCounter(const std::string& dbf) {
    uint8_t b[4] = {};
    if (FILE* f = fopen(dbf.c_str(), "rb")) {
        if (fseek(f, 16, SEEK_SET) != 0 || fread(b, 1, 4, f) != 4) b[0] = b[1] = b[2] = b[3] = 0xFF;
        fclose(f);
    }
    return b[0] | (b[1] << 8) | (b[2] << 16) | (uint32_t(b[3]) << 24);
}

// One reader's pass over every order while another instance writes. Counts and the tag 6 sum
// must match the record order whenever the counter did not move during the pass; sums
// through tag 6 never go below an earlier settled pass (the writer only appends amounts);
// tag 6 keys never go backwards.
struct ReaderPass {
    uint32_t settledCommitted = 0;
    double settledSum = 0;
    int passes = 0, settled = 0;

    bool Run(Handle* h, const std::string& dbf, std::string* why) {
        uint32_t k1 = FileCounter(dbf);
        h->SetOrder(0);
        uint32_t committed = 0, own = 0;
        double sum0 = 0;
        for (h->GoTop(); !h->Eof(); h->Skip()) {
            double cod = h->Get("CODFOR").Number();
            if (cod <= 0) continue;  // appended, not committed yet: in no order
            ++committed;
            own += cod == 1;
            sum0 += h->Get("DATI").Number();
        }
        uint32_t counts[10] = {};
        double sum6 = 0;
        for (int t = 1; t <= 9; ++t) {
            h->SetOrder(t);
            std::string prev;
            for (h->GoTop(); !h->Eof(); h->Skip()) {
                ++counts[t];
                if (t != 6) continue;
                sum6 += h->Get("DATI").Number();
                char key[64];
                snprintf(key, sizeof key, "%5d%s", int(h->Get("CODFOR").Number()), h->Get("DATAREG").AsDate().Dtos().c_str());
                if (key < prev) return *why = "tag 6 backwards: " + prev + " then " + key, false;
                prev = key;
            }
        }
        h->SetOrder(6);
        uint32_t seeked = 0;
        h->Seek(Value("    1"));
        while (!h->Eof() && h->Get("CODFOR").Number() == 1) ++seeked, h->Skip();
        h->SetOrder(0);
        uint32_t k2 = FileCounter(dbf);
        ++passes;
        if (sum6 < settledSum || counts[6] < settledCommitted || sum0 < settledSum)
            return *why = "sums went down: " + std::to_string(sum6) + " / " + std::to_string(sum0) + " after " +
                          std::to_string(settledSum), false;
        if (k1 != k2) return true;
        ++settled;
        for (int t = 1; t <= 9; ++t)
            if (counts[t] != committed)
                return *why = "tag " + std::to_string(t) + ": " + std::to_string(counts[t]) + " records, record order " +
                              std::to_string(committed), false;
        if (sum6 != sum0) return *why = "tag 6 sum " + std::to_string(sum6) + ", record order " + std::to_string(sum0), false;
        if (seeked != own) return *why = "seek found " + std::to_string(seeked) + " of " + std::to_string(own), false;
        settledCommitted = committed;
        settledSum = sum0;
        return true;
    }
};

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
    auto reader = [&] {
        Handle* h = Tables::Open(Path("BRUVANO"), "BRU_1", false);
        if (!h) return false;
        ReaderPass pass;
        std::string why;
        // Past the writer's end, until a pass settled, at most 30 s.
        auto start = std::chrono::steady_clock::now();
        while (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(3500) || pass.settled < 2) {
            if (std::chrono::steady_clock::now() - start > std::chrono::seconds(30)) break;
            if (!pass.Run(h, dbf, &why)) {
                fprintf(stderr, "reader: %s\n", why.c_str());
                return false;
            }
        }
        fprintf(stderr, "reader: %d passes, %d settled\n", pass.passes, pass.settled);
        h->Close();
        return pass.settled >= 2;
    };
    pid_t w = Spawn(writer), r1 = Spawn(reader), r2 = Spawn(reader);
    EXPECT_EQ(Wait(w), 0);
    EXPECT_EQ(Wait(r1), 0);
    EXPECT_EQ(Wait(r2), 0);
    Handle* h = Tables::Open(Path("BRUVANO"), "BRU_1", true);
    ASSERT_NE(h, nullptr);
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
