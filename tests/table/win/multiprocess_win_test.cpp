// Several Windows processes on one table: the test program starts copies of itself (through
// CreateProcess, with the WinChild.Role test selected and its role in BRUVANO_TABLE_CHILD) as
// the other instances. Appends never collide, changes are seen, locks and exclusive use hold
// across processes, readers never see a half-written index, and a writer terminated in the
// middle leaves a table that opens (or is flagged) with an index that the integrity check
// accepts or flags.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <set>
#include <sstream>

#include "table/reader_pass.h"
#include "table/table_fixture.h"

namespace bruvano::test {
namespace {

std::string ChildArgs() {
    const char* s = std::getenv("BRUVANO_TABLE_CHILD");
    return s ? s : "";
}

bool FileThere(const std::string& p) { return GetFileAttributesA(p.c_str()) != INVALID_FILE_ATTRIBUTES; }

void Touch(const std::string& p) {
    HANDLE h = CreateFileA(p.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
}

bool WaitFor(const std::string& p, int ms = 60000) {
    for (int waited = 0; waited < ms; waited += 10) {
        if (FileThere(p)) return true;
        Sleep(10);
    }
    return false;
}

// ---- the child side: one role per start, chosen by the parent ----

// Appends `count` records marked with `id` and now and then changes a random record that
// nobody holds; reads its own records back through an order while the other writes.
bool Writer(const std::string& table, int id, int count) {
    std::mt19937 rng(id);
    Handle* h = Tables::Open(table, "BRU_1", false);
    if (!h) return false;
    for (int i = 0; i < count; ++i) {
        if (!h->Append()) return false;
        h->Put("CODFOR", Value(id));
        h->Put("DATI", Value(i));
        h->Put("DESFOR", Value("P" + std::to_string(id) + "-" + std::to_string(i)));
        h->Put("DATAREG", Value(Date::FromYmd(2024, 1 + i % 12, 1 + i % 28)));
        h->Put("LOCAZIO", Value(i % 5 ? "L" + std::to_string(i % 7) : ""));
        h->Commit();
        h->Unlock();
        if (i % 5 == 0) {
            h->Goto(1 + rng() % h->RecCount());
            if (h->Lock()) {
                h->Put("NUMERI", Value("changed by " + std::to_string(id)));
                h->Put("LOCAZIO", Value("Z" + std::to_string(rng() % 100)));
                h->Unlock();
            }
        }
        if (i % 250 == 0) {
            h->SetOrder(6);
            char key[8];
            snprintf(key, sizeof key, "%5d", id);
            h->Seek(Value(key));
            int n = 0;
            while (!h->Eof() && h->Get("CODFOR").Number() == id) ++n, h->Skip();
            if (n != i + 1) {
                fprintf(stderr, "writer %d: %d own records seen, %d written\n", id, n, i + 1);
                return false;
            }
            h->SetOrder(0);
        }
    }
    h->Close();
    return true;
}

// The change counter as the file holds it (DBF header bytes 16-19).
uint32_t FileCounter(const std::string& dbf) {
    uint8_t b[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    HANDLE f = CreateFileA(dbf.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f != INVALID_HANDLE_VALUE) {
        OVERLAPPED ov{};
        ov.Offset = 16;
        DWORD got = 0;
        ReadFile(f, b, 4, &got, &ov);
        CloseHandle(f);
    }
    return b[0] | (b[1] << 8) | (b[2] << 16) | (uint32_t(b[3]) << 24);
}

// The record count as the file's header holds it (bytes 4-7).
uint32_t RecordsInHeader(const std::string& dbf) {
    uint8_t b[4] = {};
    HANDLE f = CreateFileA(dbf.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f != INVALID_HANDLE_VALUE) {
        OVERLAPPED ov{};
        ov.Offset = 4;
        DWORD got = 0;
        ReadFile(f, b, 4, &got, &ov);
        CloseHandle(f);
    }
    return b[0] | (b[1] << 8) | (b[2] << 16) | (uint32_t(b[3]) << 24);
}

// Appends and moves records in tags 5 and 9 for `ms`, with one quiet second half way.
bool Churn(const std::string& table, int ms) {
    std::mt19937 rng(7);
    Handle* h = Tables::Open(table, "BRU_1", false);
    if (!h) return false;
    DWORD start = GetTickCount();
    bool paused = false;
    for (int i = 0; GetTickCount() - start < DWORD(ms); ++i) {
        if (!h->Append()) return false;
        h->Put("CODFOR", Value(1 + int(rng() % 40)));
        h->Put("DATI", Value(1 + i % 9));
        h->Put("DATAREG", Value(Date::FromYmd(2024, 1 + rng() % 12, 1 + rng() % 28)));
        h->Put("LOCAZIO", Value("L" + std::to_string(rng() % 50)));
        h->Unlock();
        if (i % 2 == 0) {
            h->Goto(1 + rng() % h->RecCount());
            if (h->Lock()) {
                h->Put("LOCAZIO", Value("Z" + std::to_string(rng() % 100)));
                h->Unlock();
            }
        }
        if (!paused && GetTickCount() - start > DWORD(ms / 2)) {
            paused = true;
            Sleep(1000);
        }
    }
    h->Close();
    return true;
}

// Walks every order, seeks and sums through tag 6 again and again while another instance
// writes, each pass checked as ReaderPass says.
bool Walker(const std::string& table, int ms) {
    Handle* h = Tables::Open(table, "BRU_1", false);
    if (!h) return false;
    const std::string dbf = table + ".DBF";
    ReaderPass pass;
    std::string why;
    DWORD start = GetTickCount();
    while ((GetTickCount() - start < DWORD(ms) || pass.settled < 2) && GetTickCount() - start < 60000) {
        if (!pass.Run(h, [&] { return FileCounter(dbf); }, &why)) {
            fprintf(stderr, "walker: %s\n", why.c_str());
            return false;
        }
    }
    fprintf(stderr, "walker: %d passes, %d settled\n", pass.passes, pass.settled);
    h->Close();
    return pass.settled >= 2;
}

TEST(WinChild, Role) {
    std::string childArgs = ChildArgs();
    if (childArgs.empty()) GTEST_SKIP() << "started by the two-process tests only";
    std::istringstream in(childArgs);
    std::string role, dir;
    int arg = 0;
    in >> role >> dir >> arg;
    std::string table = dir + "\\BRUVANO";
    bool ok = false;
    try {
        if (role == "writer") {
            ok = Writer(table, arg, 2000);
        } else if (role == "churn") {
            ok = Churn(table, arg);
        } else if (role == "walker") {
            ok = Walker(table, arg);
        } else if (role == "locker") {
            // Holds record 1 until told to let go.
            Handle* h = Tables::Open(table, "BRU_1", false);
            ok = h && h->Goto(1) && h->Lock();
            Touch(dir + "\\locked");
            ok = WaitFor(dir + "\\release") && ok;
            if (h) h->Close();
        } else if (role == "probe") {
            // The table is held exclusively elsewhere: a shared open is a sharing conflict.
            ok = Tables::Open(table, "BRU_1", false) == nullptr && Tables::NetErr();
        } else if (role == "endless") {
            Handle* h = Tables::Open(table, "BRU_1", false);
            for (int i = 0; h; ++i) {
                h->Append();
                h->Put("DESFOR", Value("N" + std::to_string(i)));
                h->Put("CODFOR", Value(i));
                h->Unlock();
                if (i == 50) Touch(dir + "\\running");
            }
        }
    } catch (const std::exception& e) {
        fprintf(stderr, "child %s: %s\n", role.c_str(), e.what());
        ok = false;
    }
    Tables::CloseAll();
    EXPECT_TRUE(ok) << childArgs;
}

// ---- the parent side ----

class WinMultiProcess : public TableTest {
protected:
    void SetUp() override {
        TableTest::SetUp();
        Tables::Create(Path("BRUVANO"), MovementFields());
        Handle* h = Tables::Open(Path("BRUVANO"), "BRU_1", true);
        for (auto [name, key] : MovementTags()) h->CreateTag(name, key);
        h->Close();
    }
    void TearDown() override {
        for (auto& pi : children_) {
            TerminateProcess(pi.hProcess, 99);
            CloseHandle(pi.hProcess);
            CloseHandle(pi.hThread);
        }
        TableTest::TearDown();
    }
    HANDLE Start(const std::string& role, int arg = 0) {
        char exe[MAX_PATH];
        GetModuleFileNameA(nullptr, exe, MAX_PATH);
        std::string childArgs = role + " " + dir_.string() + " " + std::to_string(arg);
        SetEnvironmentVariableA("BRUVANO_TABLE_CHILD", childArgs.c_str());
        std::string cmd = std::string("\"") + exe + "\" --gtest_filter=WinChild.Role --gtest_brief=1";
        STARTUPINFOA si{};
        si.cb = sizeof si;
        PROCESS_INFORMATION pi{};
        BOOL ok = CreateProcessA(exe, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi);
        SetEnvironmentVariableA("BRUVANO_TABLE_CHILD", nullptr);
        if (!ok) {
            ADD_FAILURE() << "CreateProcess: " << GetLastError();
            return nullptr;
        }
        children_.push_back(pi);
        return pi.hProcess;
    }
    DWORD Wait(HANDLE p, DWORD ms = 300000) {
        if (!p) return 1000;
        if (WaitForSingleObject(p, ms) != WAIT_OBJECT_0) return 1001;
        DWORD code = 1002;
        GetExitCodeProcess(p, &code);
        return code;
    }
    std::vector<PROCESS_INFORMATION> children_;
};

TEST_F(WinMultiProcess, TwoWritersAppendAndChange) {
    HANDLE a = Start("writer", 1), b = Start("writer", 2);
    EXPECT_EQ(Wait(a), 0u);
    EXPECT_EQ(Wait(b), 0u);
    Handle* h = Tables::Open(Path("BRUVANO"), "BRU_1", true);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->RecCount(), 4000u);
    std::set<std::string> seen;
    for (h->GoTop(); !h->Eof(); h->Skip()) {
        std::string n = h->Get("DESFOR").Text();
        EXPECT_TRUE(seen.insert(n).second) << n;
    }
    EXPECT_EQ(seen.size(), 4000u);
    IntegrityReport rep = h->CheckIntegrity();
    EXPECT_TRUE(rep.ok) << (rep.problems.empty() ? "" : rep.problems.front());
}

TEST_F(WinMultiProcess, ReadersNeverSeeAHalfWrittenIndex) {
    HANDLE w = Start("churn", 4000), r1 = Start("walker", 4500), r2 = Start("walker", 4500);
    EXPECT_EQ(Wait(w), 0u);
    EXPECT_EQ(Wait(r1), 0u);
    EXPECT_EQ(Wait(r2), 0u);
    Handle* h = Tables::Open(Path("BRUVANO"), "BRU_1", true);
    ASSERT_NE(h, nullptr);
    IntegrityReport rep = h->CheckIntegrity();
    EXPECT_TRUE(rep.ok) << (rep.problems.empty() ? "" : rep.problems.front());
}

TEST_F(WinMultiProcess, RecordLockAndExclusiveUse) {
    {
        Handle* h = Tables::Open(Path("BRUVANO"), "BRU_1", false);
        h->Append();
        h->Append();
        h->Close();
    }
    HANDLE locker = Start("locker");
    ASSERT_TRUE(WaitFor(Path("locked")));
    Tables::SetWriteWait(200);
    EXPECT_EQ(Tables::Open(Path("BRUVANO"), "BRU_2", true), nullptr);  // open shared elsewhere
    EXPECT_TRUE(Tables::NetErr());
    Handle* h = Tables::Open(Path("BRUVANO"), "BRU_2", false);
    ASSERT_NE(h, nullptr);
    h->Goto(1);
    DWORD t0 = GetTickCount();
    EXPECT_FALSE(h->Lock());  // held by the other process: refused at once
    EXPECT_LT(GetTickCount() - t0, 1000u);
    h->Goto(2);
    EXPECT_TRUE(h->Lock());
    h->Close();
    Touch(Path("release"));
    EXPECT_EQ(Wait(locker), 0u);
    h = Tables::Open(Path("BRUVANO"), "BRU_2", true);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(Wait(Start("probe")), 0u);  // exclusive here: refused there
    Tables::SetWriteWait(20000);
}

TEST_F(WinMultiProcess, TerminatedWriterLeavesATableThatOpensOrIsFlagged) {
    HANDLE p = Start("endless");
    ASSERT_TRUE(WaitFor(Path("running")));
    // Well into its writing: the table has grown past the mark the writer left at 50.
    const std::string dbf = Path("BRUVANO") + ".DBF";
    bool grown = false;
    for (DWORD start = GetTickCount(); !grown && GetTickCount() - start < 60000;) {
        grown = RecordsInHeader(dbf) > 200;
        if (!grown) SwitchToThread();
    }
    ASSERT_TRUE(grown) << "the writer stopped";
    TerminateProcess(p, 7);
    EXPECT_EQ(Wait(p), 7u);
    try {
        Handle* h = Tables::Open(Path("BRUVANO"), "BRU_1", true);
        ASSERT_NE(h, nullptr);
        EXPECT_GT(h->RecCount(), 50u);
        IntegrityReport rep = h->CheckIntegrity();  // accepted or flagged, never a crash
        if (!rep.ok) {
            h->DropIndex();
            for (auto [name, key] : MovementTags()) h->CreateTag(name, key);
            EXPECT_TRUE(h->CheckIntegrity().ok);
        }
    } catch (const TableError& e) {
        // Only the index may be refused, by name; the archive check rebuilds it.
        EXPECT_NE(e.File().find("BRUVANO.CDX"), std::string::npos) << e.File() << ": " << e.what();
    }
}

}  // namespace
}  // namespace bruvano::test
