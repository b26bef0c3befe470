// Dialog rectangles and the bytes of the in-memory template.
#include <gtest/gtest.h>

#include "gui/dlgtemplate.h"

using namespace bruvano::gui;

// Without the pixel flag the four values are rows and columns turned into pixels. A nonzero width
// and height replace bottom and right outright while top and left pass through. With the flag
// every value passes through.
TEST(DialogRect, RowsAndColumnsOrPixels) {
    struct Case {
        double t, l, b, r;
        bool pixel;
        int w, h;
        PixelRect want;
    } cases[] = {
        {0, 0, 10, 40, false, 0, 0, {0, 0, 151, 316}},       // the default dialog
        {0, 0, 11.5, 54, false, 0, 0, {0, 0, 173, 426}},
        {2, 3, 20, 50, false, 400, 292, {2, 3, 292, 400}},   // width and height: pixels
        {5, 7, 100, 200, true, 0, 0, {5, 7, 100, 200}},
    };
    for (const auto& c : cases) {
        PixelRect r = DialogRect(c.t, c.l, c.b, c.r, c.pixel, c.w, c.h);
        EXPECT_EQ(r.top, c.want.top);
        EXPECT_EQ(r.left, c.want.left);
        EXPECT_EQ(r.bottom, c.want.bottom);
        EXPECT_EQ(r.right, c.want.right);
    }
}

TEST(DialogUnits, ControlsAtTwiceTheDialogFactors) {
    // Base units 8 x 16: a dialog unit is 2 pixels across and 2 down; controls use 8/bx, 16/by.
    DlgUnits d = DialogUnits(PixelRect{100, 50, 250, 450}, 20, 10, 8, 16);
    // The two extra arguments are subtracted from left and top before halving: x = (50 - 20) / 2 =
    // 15 and y = (100 - 10) / 2 = 45. The far edges give 215 and 120, and sizes count both ends.
    EXPECT_EQ(d.x, 15);
    EXPECT_EQ(d.y, 45);
    EXPECT_EQ(d.cx, 215 - 15 + 1);
    EXPECT_EQ(d.cy, 120 - 45 + 1);
    DlgUnits c = ControlUnits(PixelRect{22, 10, 33, 59}, 8, 16);
    EXPECT_EQ(c.x, 10);
    EXPECT_EQ(c.y, 22);
    EXPECT_EQ(c.cx, 59 - 10 + 1);
    EXPECT_EQ(c.cy, 33 - 22 + 1);
}

namespace {
// Little-endian readers of the template bytes, the order in which the Windows dialog template
// stores its words and double words.
uint32_t U16(const std::vector<uint8_t>& b, size_t at) { return b[at] | (b[at + 1] << 8); }
uint32_t U32(const std::vector<uint8_t>& b, size_t at) { return U16(b, at) | (U16(b, at + 2) << 16); }
}  // namespace

TEST(DialogTemplate, HeaderAndItemsLaidOutOnFourByteBoundaries) {
    DlgHeader h{0x80C80080u, 0, {1, 2, 300, 200}, "Ab"};
    std::vector<DlgItem> items = {
        {0x50010000u, 0, {4, 5, 60, 12}, 101, "EDIT", ""},
        {0x50010001u, 0, {10, 20, 50, 14}, 102, "BUTTON", "&SALVA"},
    };
    auto b = BuildDialogTemplate(h, items);
    EXPECT_EQ(U32(b, 0), 0x80C80080u);
    EXPECT_EQ(U16(b, 8), 2u);  // items
    EXPECT_EQ(U16(b, 10), 1u);
    EXPECT_EQ(U16(b, 12), 2u);
    EXPECT_EQ(U16(b, 14), 300u);
    EXPECT_EQ(U16(b, 16), 200u);
    EXPECT_EQ(U16(b, 18), 0u);  // no menu
    EXPECT_EQ(U16(b, 20), 0u);  // dialog class
    EXPECT_EQ(U16(b, 22), 'A');
    EXPECT_EQ(U16(b, 24), 'b');
    EXPECT_EQ(U16(b, 26), 0u);
    // The header has the style at 0, the item count at 8, position and size at 10 to 16, then the
    // menu, the class and the UTF-16 title with its terminator, which end at byte 28.
    size_t item = 28;  // already aligned
    EXPECT_EQ(U32(b, item), 0x50010000u);
    EXPECT_EQ(U16(b, item + 8), 4u);
    EXPECT_EQ(U16(b, item + 14), 12u);
    EXPECT_EQ(U16(b, item + 16), 101u);
    // Each item has its style at 0, position from 8, id at 16 and its UTF-16 class name from 18.
    EXPECT_EQ(U16(b, item + 18), 'E');
    // "EDIT\0" then empty caption, then no creation data: 18 + 10 + 2 + 2 = 32, aligned.
    size_t second = item + 32;
    EXPECT_EQ(second % 4, 0u);
    EXPECT_EQ(U32(b, second), 0x50010001u);
    EXPECT_EQ(U16(b, second + 16), 102u);
    EXPECT_EQ(b.size() % 4, 0u);
}

TEST(DialogTemplate, TitleIsWindows1252WidenedToUtf16) {
    auto b = BuildDialogTemplate(DlgHeader{0, 0, {}, "Citt\xE0"}, {});
    EXPECT_EQ(U16(b, 22 + 8), 0x00E0u);
}
