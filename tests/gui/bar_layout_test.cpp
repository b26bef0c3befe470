// Bar geometry: button places for each look and side, groups, docking sizes, the floating
// window, the gradient bands and the docking menus.
#include <gtest/gtest.h>

#include "gui/barlayout.h"

using namespace bruvano::gui::barlayout;

namespace {
std::vector<int> Lefts(const std::vector<Box>& v) {
    std::vector<int> out;
    for (auto& b : v) out.push_back(b.left);
    return out;
}
constexpr Look k2007Flat{false, true};
constexpr Look k2007Raised{true, true};
constexpr Look kClassic{true, false};
}  // namespace

TEST(BarLayout, MainBarEachButtonAGroup) {
    std::vector<Btn> btns(4, Btn{true, false});
    auto boxes = Arrange(kTop, k2007Flat, btns, 75, 70);
    EXPECT_EQ(Lefts(boxes), (std::vector<int>{8, 91, 174, 257}));
    for (auto& b : boxes) {
        EXPECT_EQ(b.Width(), 75);
        EXPECT_EQ(b.top, -1);
    }
    Separator s = GroupLines(boxes[1], 71);
    EXPECT_EQ(s.xDark, 86);
    EXPECT_EQ(s.xLight, 87);
    EXPECT_EQ(s.yFrom, 2);
    EXPECT_EQ(s.yTo, 68);
}

TEST(BarLayout, MainBarBuiltButtonByButtonThenGroupedMatchesArrange) {
    // The main window adds four buttons and then makes each one start a group: every later
    // button moves 8 pixels per group before it.
    std::vector<Btn> btns;
    std::vector<Box> boxes;
    for (int i = 0; i < 4; ++i) {
        Point p = NewButtonPos(kTop, k2007Flat, btns, boxes, false, 75, 70);
        boxes.push_back(NewButtonBox(p, k2007Flat, false, 75, 70));
        btns.push_back({});
    }
    EXPECT_EQ(Lefts(boxes), (std::vector<int>{0, 75, 150, 225}));
    for (int n = 0; n < 4; ++n)
        for (int i = n; i < 4; ++i) boxes[i].left += 8;
    EXPECT_EQ(Lefts(boxes), (std::vector<int>{8, 91, 174, 257}));
}

TEST(BarLayout, ListAndClassicBars) {
    std::vector<Btn> seven(7);
    auto list = Arrange(kTop, k2007Raised, seven, 110, 40);
    for (size_t i = 0; i < list.size(); ++i) EXPECT_EQ(list[i].left, static_cast<int>(110 * i)) << i;

    auto classic = Arrange(kTop, kClassic, seven, 110, 40);
    EXPECT_EQ(classic[0].left, 11);
    EXPECT_EQ(classic[0].top, 3);
    EXPECT_EQ(classic[0].Width(), 108);
    EXPECT_EQ(classic[0].Height(), 34);
    EXPECT_EQ(classic[1].left - classic[0].right, 2);
    // Created one by one the classic buttons land where Arrange puts them.
    std::vector<Btn> made;
    std::vector<Box> boxes;
    for (int i = 0; i < 3; ++i) {
        boxes.push_back(NewButtonBox(NewButtonPos(kTop, kClassic, made, boxes, false, 110, 40), kClassic, false, 110, 40));
        made.push_back({});
    }
    EXPECT_EQ(Lefts(boxes), (std::vector<int>{11, 121, 231}));
}

TEST(BarLayout, PopupButtonsAndSideBars) {
    std::vector<Btn> btns{{}, {false, true}, {}};
    auto boxes = Arrange(kTop, k2007Flat, btns, 28, 28);
    EXPECT_EQ(boxes[1].Width(), 28 + 13);
    EXPECT_EQ(boxes[2].left, boxes[1].right);  // the one after it moves by the extra width

    std::vector<Btn> six(6);
    EXPECT_EQ(DockedSize(kLeft, k2007Raised, six, 800, 110, 40).width, 113);
    EXPECT_EQ(DockedSize(kTop, k2007Raised, six, 800, 110, 40), (Size{800, 41}));
    EXPECT_EQ(DockedSize(kRight, k2007Raised, btns, 800, 28, 28).width, 28 + 3 + 12);
    auto side = Arrange(kLeft, k2007Raised, six, 110, 40);
    for (size_t i = 0; i < side.size(); ++i) {
        EXPECT_EQ(side[i].left, -1);
        EXPECT_EQ(side[i].top, -1 + 8 + 41 * static_cast<int>(i));
    }
    std::vector<Btn> grouped{{}, {true, false}};
    auto g = Arrange(kLeft, k2007Raised, grouped, 110, 40);
    EXPECT_EQ(g[1].top - g[0].top, 41 + 8);
}

TEST(BarLayout, FloatingWindowTwoButtonsARow) {
    std::vector<Btn> six(6);
    auto boxes = Arrange(kFloat, k2007Raised, six, 110, 40);
    ASSERT_EQ(boxes.size(), 6u);
    EXPECT_EQ(boxes[4].top, 2 * 41);
    EXPECT_EQ(boxes[5].left, 110);
    EXPECT_EQ(boxes[0].left, 0);
    EXPECT_EQ(FloatSize(k2007Raised, six, 15, 110, 40), (Size{222, 15 + 1 + 41 * 3 + 10}));
    std::vector<Btn> five(5);
    EXPECT_EQ(FloatSize(k2007Raised, five, 15, 110, 40).height, 15 + 1 + 41 * 3 + 10);
    EXPECT_EQ(FloatSize(kClassic, five, 15, 110, 40), (Size{218, 15 + 1 + 35 * 3 + 10}));
    // Buttons with their own menu widen it by 14 each, counted pair by pair up to two.
    std::vector<Btn> pops{{false, true}, {}, {false, true}, {false, true}, {false, true}};
    EXPECT_EQ(FloatSize(k2007Raised, pops, 15, 28, 28).width, 58 + 14 * 3);
    EXPECT_EQ(NewButtonPos(kFloat, k2007Raised, std::vector<Btn>(3), {}, false, 28, 28), (Point{29, 28}));
}

TEST(BarLayout, ConstructionRectanglePerSide) {
    EXPECT_EQ(BarRect(kTop, k2007Flat, 800, 600, 75, 70), (Box{-1, -1, 70, 800}));
    EXPECT_EQ(BarRect(kBottom, k2007Flat, 800, 600, 28, 28), (Box{572, -1, 601, 800}));
    EXPECT_EQ(BarRect(kLeft, k2007Raised, 800, 600, 28, 28), (Box{-1, -1, 601, 31}));
    EXPECT_EQ(BarRect(kRight, k2007Raised, 800, 600, 28, 28), (Box{-1, 769, 601, 801}));
    EXPECT_EQ(ModeOf("left"), kLeft);
    EXPECT_EQ(ModeOf("FLOAT"), kFloat);
    EXPECT_EQ(ModeOf("anything"), kTop);
}

TEST(BarLayout, GradientBands) {
    auto bands = BarGradient(false);
    ASSERT_EQ(bands.size(), 2u);
    EXPECT_EQ(bands[0].clrFrom, 219u | (230u << 8) | (244u << 16));
    EXPECT_EQ(BarGradient(true)[1].clrFrom, 255u | (215u << 8) | (84u << 16));
    // A bar 71 pixels high: a quarter, then the rest down to the last row.
    EXPECT_EQ(BandSpans(0, 70, bands), (std::vector<Span>{{0, 16}, {17, 70}}));
    // One band covers the whole rectangle whatever its fraction.
    EXPECT_EQ(BandSpans(5, 9, {{0.3, 0, 0}}), (std::vector<Span>{{5, 9}}));
    // A band larger than what is left stops at the end; none paints nothing.
    EXPECT_EQ(BandSpans(0, 9, {{0.9, 0, 0}, {0.9, 0, 0}, {0.5, 0, 0}})[1], (Span{9, 9}));
    EXPECT_TRUE(BandSpans(0, 9, {}).empty());
    EXPECT_EQ(Blend(0x000000, 0x0000FF, 0, 10, 5), 0x00007Fu);
    EXPECT_EQ(Blend(0x102030, 0x405060, 3, 3, 3), 0x102030u);
}

TEST(BarLayout, DockingMenus) {
    Free free{false, true, true, false};  // a list window: its bar on top, a message bar below
    auto m = DockedMenu(kTop, free);
    ASSERT_EQ(m.size(), 5u);
    EXPECT_EQ(m[0].mode, kLeft);
    EXPECT_EQ(m[0].cPrompt, "Barra dei men\xF9 a Sinistra");
    EXPECT_EQ(m[0].cResName, "UI_XBBSIN");
    EXPECT_EQ(m[1].mode, kRight);
    EXPECT_EQ(m[2].mode, kBottom);
    EXPECT_FALSE(m[2].lEnabled);
    EXPECT_TRUE(m[3].cPrompt.empty());
    EXPECT_EQ(m[4].cPrompt, "Barra dei men\xF9 non ancorata");
    EXPECT_TRUE(m[4].lEnabled);

    auto left = DockedMenu(kLeft, Free{});
    EXPECT_EQ(left[0].cPrompt, "Barra dei men\xF9 in Alto");
    EXPECT_EQ(left[1].mode, kRight);

    auto f = FloatMenu(Free{});
    ASSERT_EQ(f.size(), 4u);
    EXPECT_EQ(f[3].cPrompt, "Barra dei men\xF9 in Basso");
    auto s = FloatSysMenu(Free{});
    ASSERT_EQ(s.size(), 5u);
    EXPECT_TRUE(s[0].cPrompt.empty());
    EXPECT_EQ(s[2].mode, kBottom);
    EXPECT_EQ(s[3].mode, kLeft);
}
