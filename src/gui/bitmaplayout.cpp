/*
 * Holds the bitmap control's arithmetic: its default size, its centred position, and a BmpScroll
 * state. BmpScroll's Adjust derives the thumb ranges from the picture and control sizes. The
 * scroll, page and end methods then move the offsets nX and nY between 0 and LowestX or LowestY
 * and keep each thumb in step. They read the ranges Adjust set to know whether a bar takes room,
 * so Adjust runs first whenever a size changes.
 */
#include "gui/bitmaplayout.h"

#include <algorithm>

namespace bruvano {

BmpSize BitmapDefaultSize(bool hasPicture, int picWidth, int picHeight, int ownerWidth, int ownerHeight) {
    if (!hasPicture) return {100, 100};
    return {std::min(picWidth, ownerWidth), std::min(picHeight, ownerHeight)};
}

BmpSize BitmapCenter(int clientWidth, int clientHeight, int width, int height) {
    // Integer halves, floored at 0 when the control is larger than the client. Example: client 300
    // wide, control 101: (300 - 101) / 2 = 99.
    return {std::max(0, (clientWidth - width) / 2), std::max(0, (clientHeight - height) / 2)};
}

void BmpScroll::Adjust() {
    // A stretched picture fills the control, so it never needs scrolling.
    bool tall = picHeight > ctlHeight && !stretch;
    bool wide = picWidth > ctlWidth && !stretch;
    if (!tall) {
        vRange = 0;
        nX = 0;
    } else {
        // Example: picHeight 500, ctlHeight 201, no horizontal bar, vStep 10: XExtra is 300, so
        // vRange is 30. A horizontal bar adds its height to the distance.
        vRange = (XExtra() + (wide ? hBarHeight : 0)) / vStep;
        // The thumb is reset only while the picture stands at its start; otherwise it keeps its
        // place.
        if (nX == 0) vThumb = 0;
    }
    if (!wide) {
        hRange = 0;
        nY = 0;
    } else {
        hRange = (YExtra() + (tall ? vBarWidth : 0)) / hStep;
        if (nY == 0) hThumb = 0;
    }
}

void BmpScroll::ScrollUp() {
    vThumb = std::min(vThumb + 1, vRange);
    // Moves by one step but never below LowestX, so the last step may be shorter.
    if (picHeight > VPage() + 1 && nX > LowestX()) nX = std::max(nX - vStep, LowestX());
}

void BmpScroll::ScrollDown() {
    vThumb = std::max(vThumb - 1, 0);
    nX = std::min(nX + vStep, 0);
}

void BmpScroll::ScrollLeft() {
    hThumb = std::min(hThumb + 1, hRange);
    if (picWidth > HPage() + 1 && nY > LowestY()) nY = std::max(nY - hStep, LowestY());
}

void BmpScroll::ScrollRight() {
    hThumb = std::max(hThumb - 1, 0);
    nY = std::min(nY + hStep, 0);
}

void BmpScroll::PageUp() {
    int page = VPage();
    nX = nX < -page ? nX + page : 0;
    vThumb = -nX / vStep;
}

void BmpScroll::PageDown() {
    int page = VPage();
    // Moves a page, or less when fewer pixels are left below. Example: picHeight 500, page 200:
    // from 0 to -200, then by 500 - 200 - 200 = 100 to -300, after which nothing is left and nX
    // stays.
    nX -= std::max(0, std::min(page, picHeight + nX - page));
    // The thumb is derived from the offset, so it stays in step however far the page moved.
    vThumb = -nX / vStep;
}

void BmpScroll::PageLeft() {
    int page = HPage();
    nY = nY < -page ? nY + page : 0;
    hThumb = -nY / hStep;
}

void BmpScroll::PageRight() {
    int page = HPage();
    nY -= std::max(0, std::min(page, picWidth + nY - page));
    hThumb = -nY / hStep;
}

void BmpScroll::Top() { nX = 0; vThumb = 0; }
// Takes the offset to LowestX and the thumb to the full range, both as Adjust left them.
void BmpScroll::Bottom() { nX = LowestX(); vThumb = vRange; }
void BmpScroll::LeftEnd() { nY = 0; hThumb = 0; }
void BmpScroll::RightEnd() { nY = LowestY(); hThumb = hRange; }

}  // namespace bruvano
