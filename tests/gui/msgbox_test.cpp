// Error objects of the window classes and the layout helpers.
#include <gtest/gtest.h>

#include "gui/error.h"
#include "gui/layout.h"

using namespace bruvano;
using namespace bruvano::gui;

// Each GUI error code maps to its fixed English description, under subsystem GUI, with severity
// above 1 and no default answer.
TEST(GuiError, KindsCarrySubsystemCodeAndText) {
    struct Case {
        int code;
        const char* text;
    } cases[] = {{1, "Non defined Id"}, {2, "Duplicated Id"}, {3, "Cannot create Dialog Box"},
                 {6, "Cannot create window or control"}};
    for (const auto& c : cases) {
        ErrorObject e = GuiError(c.code, "x");
        EXPECT_EQ(e.subSystem, "GUI");
        EXPECT_EQ(e.subCode, c.code);
        EXPECT_EQ(e.description, c.text);
        EXPECT_GT(e.severity, 1);
        EXPECT_FALSE(e.canDefault);
    }
    // The number is right-aligned in seven characters after "No:".
    EXPECT_EQ(IdOperation(150), "No:    150");
    EXPECT_EQ(IdOperation(30000), "No:  30000");
}

// SetErrorHandler hands back the previous handler. RaiseError answers what the handler returns,
// and LastError keeps the latest error either way.
TEST(GuiError, HandlerIsHookableAndAnswers) {
    int calls = 0;
    auto old = SetErrorHandler([&](const ErrorObject& e) {
        ++calls;
        return Value(e.subCode == 3);
    });
    EXPECT_TRUE(RaiseError(GuiError(3, "")).Logical());
    EXPECT_FALSE(RaiseError(GuiError(2, "")).Logical());
    SetErrorHandler(old);
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(LastError().subCode, 2);
    // Without a handler the error is only recorded and answers false.
    SetErrorHandler(nullptr);
    EXPECT_FALSE(RaiseError(GuiError(6, "op")).Logical());
    EXPECT_EQ(LastError().operation, "op");
}

TEST(Layout, BrowseColumnsFollowTheMainClientWidthAtTheCall) {
    int width = 1000;
    SetMainClientWidth([&] { return width; });
    // BRW_COL takes a percentage of the width the hook gives at the moment of the call: 12.5 of
    // 1000 is 125.
    EXPECT_DOUBLE_EQ(BRW_COL(100), 1000);
    EXPECT_DOUBLE_EQ(BRW_COL(12.5), 125);
    width = 800;
    EXPECT_DOUBLE_EQ(BRW_COL(100), 800);
    SetMainClientWidth(nullptr);
    // NRGB puts red in the lowest byte and blue in the third.
    EXPECT_EQ(NRGB(255, 0, 0), 0xFF);
    EXPECT_EQ(NRGB(0, 0, 255), 0xFF0000);
}
