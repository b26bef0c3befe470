#pragma once
// Size, placement and scrolling arithmetic of the bitmap control, apart from its window.
// All in pixels. The offsets follow the control's members: nX vertical (0 down to
// negative while scrolled down), nY horizontal.

namespace bruvano {

struct BmpSize {
    int width = 0;
    int height = 0;
};

// A control given no size takes the picture's size cut to the owner's client size; a
// control without picture name is 100 by 100.
BmpSize BitmapDefaultSize(bool hasPicture, int picWidth, int picHeight, int ownerWidth, int ownerHeight);

// Where a control of the given size is centred in a client area: top and left, never
// negative.
BmpSize BitmapCenter(int clientWidth, int clientHeight, int width, int height);  // {left, top}

// The scrolling state of a bitmap control with scroll bars.
struct BmpScroll {
    int picWidth = 0, picHeight = 0;    // picture size times zoom
    int ctlWidth = 0, ctlHeight = 0;    // control's client size
    int hBarHeight = 0, vBarWidth = 0;  // system scroll-bar sizes
    int vStep = 1, hStep = 1;
    bool stretch = false;
    int nX = 0, nY = 0;
    int vRange = 0, hRange = 0;         // thumb ranges, 0..range
    int vThumb = 0, hThumb = 0;

    int XExtra() const { return picHeight - ctlHeight + 1; }
    int YExtra() const { return picWidth - ctlWidth + 1; }
    bool HBarShown() const { return hRange > 0; }
    bool VBarShown() const { return vRange > 0; }
    int LowestX() const { return -(XExtra() + (HBarShown() ? hBarHeight : 0)); }
    int LowestY() const { return -(YExtra() + (VBarShown() ? vBarWidth : 0)); }
    int VPage() const { return ctlHeight - (HBarShown() ? hBarHeight : 0) - 1; }
    int HPage() const { return ctlWidth - (VBarShown() ? vBarWidth : 0) - 1; }

    void Adjust();       // the scroll ranges for the picture and the control
    void ScrollUp();     // the picture moves up by one step
    void ScrollDown();
    void ScrollLeft();
    void ScrollRight();
    void PageUp();
    void PageDown();
    void PageLeft();
    void PageRight();
    void Top();
    void Bottom();
    void LeftEnd();
    void RightEnd();
};

}  // namespace bruvano
