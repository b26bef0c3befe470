/*
 * Checks the bitmap control's default size and centring offsets, then how BmpScroll keeps its
 * scroll position within the picture's range as it moves by row, by page, to the bottom, and when
 * stretched.
 */
#include <gtest/gtest.h>

#include "gui/bitmaplayout.h"

using namespace bruvano;

TEST(BitmapLayout, DefaultSizeAndCentre) {
    BmpSize s = BitmapDefaultSize(true, 300, 200, 250, 400);  // cut to the owner
    EXPECT_EQ(s.width, 250);
    EXPECT_EQ(s.height, 200);
    s = BitmapDefaultSize(false, 0, 0, 50, 50);
    EXPECT_EQ(s.width, 100);
    // Each offset is half the free space: (400 - 300) / 2 = 50 and (300 - 200) / 2 = 50.
    s = BitmapCenter(400, 300, 300, 200);
    EXPECT_EQ(s.width, 50);
    EXPECT_EQ(s.height, 50);
    s = BitmapCenter(100, 100, 300, 200);  // larger than the client: pinned at 0
    EXPECT_EQ(s.width, 0);
    EXPECT_EQ(s.height, 0);
}

TEST(BitmapLayout, ScrollsATallPicture) {
    BmpScroll b;
    b.picWidth = 100;
    b.picHeight = 300;
    b.ctlWidth = 120;
    b.ctlHeight = 101;
    b.Adjust();
    EXPECT_EQ(b.vRange, 200);  // nXExtra = 300 - 101 + 1
    EXPECT_EQ(b.hRange, 0);
    EXPECT_EQ(b.LowestX(), -200);
    b.ScrollDown();
    EXPECT_EQ(b.nX, 0);
    b.ScrollUp();
    EXPECT_EQ(b.nX, -1);
    // A page moves nX by 100, from -1 to -101; the next page is clamped at LowestX.
    b.PageDown();
    EXPECT_EQ(b.nX, -101);
    b.PageDown();
    EXPECT_EQ(b.nX, -200);   // only as far as the picture goes
    EXPECT_EQ(b.vThumb, 200);
    b.ScrollUp();
    EXPECT_EQ(b.nX, -200);
    b.PageUp();
    EXPECT_EQ(b.nX, -100);
    b.PageUp();
    EXPECT_EQ(b.nX, 0);
    b.Bottom();
    EXPECT_EQ(b.nX, -200);
    // Stretching leaves nothing to scroll, so the range drops to 0 and nX returns to 0.
    b.stretch = true;
    b.Adjust();
    EXPECT_EQ(b.vRange, 0);
    EXPECT_EQ(b.nX, 0);
}
