// The error report's stack under Wine: taken from wherever an error is raised, whatever the
// registers hold there. On 32 bits the frame register of optimised code may hold any number
// (a small count, a character); taking the stack must not read through it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/win/errorsys_win.h"

namespace {

std::vector<bruvano::StackFrame> g_taken;

}  // namespace

extern "C" __attribute__((noinline)) void TakeStackForTest() { g_taken = bruvano::CallStack(); }
// The same, as optimised code without a frame of its own: the frame register reaches the
// stack taking as its caller left it.
extern "C" __attribute__((noinline, optimize("omit-frame-pointer"))) void TakeStackWithoutFrame() {
    g_taken = bruvano::CallStack();
}

namespace bruvano {
namespace {

TEST(ErrorReportStack, TakenWhateverTheFrameRegisterHolds) {
    g_taken.clear();
#ifndef _WIN64
    // The caller's frame register holds 0x60, as optimised code may leave it.
    asm volatile(
        "push %%ebp\n\t"
        "sub $12, %%esp\n\t"
        "movl $0x60, %%ebp\n\t"
        "call _TakeStackWithoutFrame\n\t"
        "add $12, %%esp\n\t"
        "pop %%ebp"
        :
        :
        : "eax", "ecx", "edx", "memory", "cc");
#else
    TakeStackWithoutFrame();
#endif
    ASSERT_FALSE(g_taken.empty());
    EXPECT_EQ(g_taken.front().routine, "TakeStackWithoutFrame");
}

TEST(ErrorReportStack, NamesTheRoutinesFromTheCallerOutwards) {
    g_taken.clear();
    TakeStackForTest();
    ASSERT_GE(g_taken.size(), 2u);
    EXPECT_EQ(g_taken[0].routine, "TakeStackForTest");
    EXPECT_NE(g_taken[1].routine.find("NamesTheRoutinesFromTheCallerOutwards"), std::string::npos)
        << g_taken[1].routine;
}

}  // namespace
}  // namespace bruvano
