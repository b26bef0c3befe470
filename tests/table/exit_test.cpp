// A process that ends (calls exit, returns from main) with tables still open: the engine's
// registry and the open tables go away in a safe order, and what was committed is there.
// The ending process is a fresh start of this test program, so that the engine's statics
// come into being in the order the program's own first calls give them.
#ifndef _WIN32
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "table_fixture.h"

namespace bruvano::test {
namespace {

const char* kChildEnv = "BRUVANO_EXIT_CHILD";

// The ending process: opens the table given in the environment through two handles (the
// first call into the engine is an open, as in the program), commits a record and ends
// with both handles open.
TEST(ProcessEndChild, Role) {
    const char* table = std::getenv(kChildEnv);
    if (!table) GTEST_SKIP() << "started by ProcessEnd only";
    Handle* a = Tables::Open(table, "T_1", false);
    Handle* b = Tables::Open(table, "T_2", false);
    bool ok = a && b && a->Append();
    if (ok) {
        a->Put("NAME", Value("KEPT"));
        a->Put("NOTE", Value("nota"));
        a->Commit();
        b->SetOrder(1);
        ok = b->GoTop() && b->Get("NAME").Text() == "KEPT      ";
    }
    std::exit(ok ? 0 : 3);  // static destructors run; the sanitizers watch
}

using ProcessEnd = TableTest;

TEST_F(ProcessEnd, ExitWithTablesOpenIsClean) {
    Tables::Create(Path("T"), {{"NAME", 'C', 10, 0}, {"NOTE", 'M', 10, 0}});
    Handle* x = Tables::Open(Path("T"), "T_0", true);
    x->CreateTag("NAME", "NAME");
    x->Close();
    const std::string log = Path("child.txt");
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        setenv(kChildEnv, Path("T").c_str(), 1);
        freopen(log.c_str(), "w", stderr);
        execl("/proc/self/exe", "table_tests", "--gtest_filter=ProcessEndChild.Role", static_cast<char*>(nullptr));
        _exit(127);
    }
    int st = 0;
    ASSERT_EQ(waitpid(pid, &st, 0), pid);
    std::ifstream in(log);
    const std::string said((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_TRUE(WIFEXITED(st)) << "signal " << WTERMSIG(st) << "\n" << said;
    EXPECT_EQ(WEXITSTATUS(st), 0) << said;
    Handle* h = Tables::Open(Path("T"), "T_1", true);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->RecCount(), 1u);
    EXPECT_EQ(h->Get("NOTE").Text(), "nota");
    EXPECT_TRUE(h->CheckIntegrity().ok);
}

}  // namespace
}  // namespace bruvano::test
#endif
