/*
 * Checks that RunOnce runs a task by name and refuses a nested start of the same name while other
 * names still run. It also checks that the name is freed when the task ends, including by a throw.
 */
#include "gui/runonce.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace bruvano::gui;

// The refused nested call returns false without running; HotKeyTask(113) builds the name
// "KEY:113".
TEST(RunOnce, NestedStartOfTheSameTaskIsRefusedOthersRun) {
    int outer = 0, inner = 0, other = 0;
    bool nestedRan = true;
    EXPECT_TRUE(RunOnce("KEY:113", [&] {
        ++outer;
        EXPECT_TRUE(TaskRunning("KEY:113"));
        nestedRan = RunOnce("KEY:113", [&] { ++inner; });
        EXPECT_TRUE(RunOnce("MENU:Produttori", [&] { ++other; }));
    }));
    EXPECT_FALSE(nestedRan);
    EXPECT_EQ(outer, 1);
    EXPECT_EQ(inner, 0);
    EXPECT_EQ(other, 1);
    EXPECT_FALSE(TaskRunning("KEY:113"));
    // Finished: it may start again.
    EXPECT_TRUE(RunOnce("KEY:113", [&] { ++outer; }));
    EXPECT_EQ(outer, 2);
    EXPECT_EQ(HotKeyTask(113), "KEY:113");
}

TEST(RunOnce, ThrowingTaskIsNoLongerRunning) {
    EXPECT_THROW(RunOnce("BAR:Stampa", [] { throw std::runtime_error("x"); }), std::runtime_error);
    EXPECT_FALSE(TaskRunning("BAR:Stampa"));
}
