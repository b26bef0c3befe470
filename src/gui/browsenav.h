#pragma once
// Browse navigation: the list control's bookkeeping without a window.
//
// A browse shows a header row and up to nRowCount data rows; one of them (screen row
// nRowPos) is the cursor. Invariant after every operation: the data source stands on the
// cursor's row, and the rows drawn above and below it are the ones Skip reaches from there.
// The browse keeps no copy of the rows: every paint reads them from the source again, so a
// table that other workstations change shows their changes at the next paint; only nLen and
// the scroll position are remembered between paints.
//
// The data source (BrowseSource) moves by callbacks: a table handle in its current order and
// filter (TableSource), an array walked by an index (ArraySource), or four callbacks a screen
// gives (CallbackSource). Drawing goes through BrowsePainter: the window's painter draws with
// GDI, the tests' painter records what the screen would show.
//
// The row count of a table is the file's record count (deleted and filtered-out records
// included, no counting pass), so "has rows" is asked of the source itself: a count above 0
// with every record hidden is an empty browse (header only, no cursor, nothing to act on).
#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "table/value.h"

namespace bruvano {
class Handle;
}

namespace bruvano::gui {

using Rgb = uint32_t;  // 0x00BBGGRR, as Windows colours
constexpr Rgb MakeRgb(int r, int g, int b) {
    return static_cast<Rgb>(r & 255) | (static_cast<Rgb>(g & 255) << 8) | (static_cast<Rgb>(b & 255) << 16);
}
inline constexpr Rgb kBrwGrey = MakeRgb(128, 128, 128);

// A colour, or a callback returning one: evaluated once per row drawn, while the data source
// stands on that row.
class BrwColor {
public:
    BrwColor(Rgb c = 0) : rgb_(c) {}
    BrwColor(std::function<Rgb()> f) : fn_(std::move(f)) {}
    Rgb operator()() const { return fn_ ? fn_() : rgb_; }
    bool IsCallback() const { return static_cast<bool>(fn_); }

private:
    Rgb rgb_ = 0;
    std::function<Rgb()> fn_;
};

// Virtual-key codes the browse answers itself.
enum : int {
    kVkPrior = 0x21, kVkNext = 0x22, kVkEnd = 0x23, kVkHome = 0x24,
    kVkLeft = 0x25, kVkUp = 0x26, kVkRight = 0x27, kVkDown = 0x28,
};

class BrowseSource {
public:
    virtual ~BrowseSource() = default;
    virtual void GoTop() = 0;
    virtual void GoBottom() = 0;
    // Moves by n rows (backwards when negative); answers the signed number of rows moved.
    virtual long Skip(long n) = 0;
    virtual long LogicLen() = 0;
    // Whether the source stands on a row it can show. A table left past its last record, or
    // on a record deleted meanwhile, is first moved onto the nearest row when one exists.
    virtual bool HasRow() = 0;
    // The current row's mark, and the way back to it: false when that row is not shown any
    // more (deleted or filtered out), the source then standing on the row that followed it.
    virtual long Bookmark() = 0;
    virtual bool GoBookmark(long mark) = 0;
    virtual bool IsTable() const { return false; }
    virtual Handle* Table() const { return nullptr; }
    // Beginning- and end-of-file flags of a table (false otherwise).
    virtual bool Bof() const { return false; }
    virtual bool Eof() const { return false; }
};

// A table handle in its own order and filter, with the xBase skip rules: forward stops on the
// last record (end-of-file steps back onto it), backward stops on the first.
class TableSource : public BrowseSource {
public:
    explicit TableSource(Handle* h) : h_(h) {}
    void GoTop() override;
    void GoBottom() override;
    long Skip(long n) override;
    long LogicLen() override;
    bool HasRow() override;
    long Bookmark() override;
    bool GoBookmark(long mark) override;
    bool IsTable() const override { return true; }
    Handle* Table() const override { return h_; }
    bool Bof() const override;
    bool Eof() const override;

private:
    void OntoNearest();
    Handle* h_;
};

// An array of rows walked by an index nAt (1-based), clamped to the row count.
class ArraySource : public BrowseSource {
public:
    explicit ArraySource(std::function<long()> count) : count_(std::move(count)) {}
    void GoTop() override { nAt = 1; }
    void GoBottom() override { nAt = std::max(count_(), 1L); }
    long Skip(long n) override;
    long LogicLen() override { return count_(); }
    bool HasRow() override { return count_() > 0; }
    long Bookmark() override { return nAt; }
    bool GoBookmark(long mark) override;
    long nAt = 1;

private:
    std::function<long()> count_;
};

// Rows described by a screen's own callbacks (its own index variable).
class CallbackSource : public BrowseSource {
public:
    std::function<long(long n)> bSkip;
    std::function<void()> bGoTop, bGoBottom;
    std::function<long()> bLogicLen;
    void GoTop() override {
        if (bGoTop) bGoTop();
    }
    void GoBottom() override {
        if (bGoBottom) bGoBottom();
    }
    long Skip(long n) override { return bSkip ? bSkip(n) : 0; }
    long LogicLen() override { return bLogicLen ? bLogicLen() : 0; }
    bool HasRow() override { return LogicLen() > 0; }
    // The screen keeps its own index: the browse leaves it where it is.
    long Bookmark() override { return 0; }
    bool GoBookmark(long) override { return true; }
};

// One row handed to the painter: colours already evaluated for it.
struct BrowseRow {
    enum class Kind { Header, Line, Select };
    int nRow = 0;  // 0 = header, 1 and up = data rows
    Kind kind = Kind::Line;
    std::vector<Value> cells;  // texts, or numbers taken as bitmap handles
    Rgb clrText = 0, clrPane = 0;
    bool lFocused = false;  // a cursor drawn while the browse has the focus
};

class BrowsePainter {
public:
    virtual ~BrowsePainter() = default;
    virtual void BeginPaint() {}  // starts a full repaint (fills the background)
    virtual void EndPaint() {}
    virtual void DrawRow(const BrowseRow& row) = 0;
    // The data rows' pixels move by one row height: +1 down (a row enters at the top),
    // -1 up (a row enters at the bottom); the header stays.
    virtual void ScrollRows(int dir) = 0;
    virtual void Repaint() = 0;  // asks for a repaint, without erasing
    virtual void Beep() {}
    virtual void VScrollBar(int nMin, int nMax, int nThumb, int nPage) {}
    virtual void WaitCursor(bool on) {}
    // Pixel width of a text in the browse's font (column sizes).
    virtual int TextWidth(const std::string& text) { return static_cast<int>(text.size()) * 8; }
};

// Pixel spans of the cells of one row, from the first visible column; the last cell reaches
// the right limit, a cell starting beyond it is not drawn.
struct CellSpan {
    int col = 0;  // 1-based column
    int left = 0, right = 0;
};
std::vector<CellSpan> RowCells(const std::vector<int>& widths, int nCells, int nFirstCol, int nRightLimit);

class BrowseNav {
public:
    virtual ~BrowseNav() = default;

    // ---- data source ----
    // A table in its current order and filter; "ARRAY" sources come through SetArray or
    // SetCallbacks. Without a source the browse has no rows.
    void SetTable(Handle* h);
    std::shared_ptr<ArraySource> SetArray(std::function<long()> count);
    std::shared_ptr<CallbackSource> SetCallbacks(std::function<long(long)> bSkip, std::function<void()> bGoTop,
                                                 std::function<void()> bGoBottom, std::function<long()> bLogicLen);
    BrowseSource* Source() const { return oSource.get(); }
    Handle* Table() const { return oSource ? oSource->Table() : nullptr; }

    // Completes the browse: default line, headers, sizes, scroll bar, bChange.
    void Default();

    // ---- navigation (each does nothing on a browse without rows) ----
    void GoUp();
    void GoDown();
    void GoTop();
    void GoBottom();
    void PageUp(std::optional<int> n = std::nullopt);
    void PageDown(std::optional<int> n = std::nullopt);
    void GoLeft();
    void GoRight();
    long Skip(long n);
    // Puts the cursor back on the current record after a save (then Refresh).
    void UpStable();
    // Whether the browse shows any row: the list toolkit asks it before change, delete, show.
    bool HasRows();

    // ---- events the window hands over ----
    // The keys the browse answers itself (arrows, Home, End, page keys): true when handled.
    bool NavKey(int nKey, bool lCtrl);
    void NavWheel(int nKeys, int nDelta);
    // Left button at (y, x): false when the click goes no further (ignored on an empty
    // browse, or a column resize started).
    bool NavClick(int nRow, int nCol);
    // A double click that acts: on the cursor's row of a browse with rows.
    bool NavDblClick(int nRow);
    // Scroll-bar requests (line up 0, down 1, page up 2, down 3, thumb released 4, top 6,
    // bottom 7): false for the ones left to the default processing.
    bool NavVScroll(int nRequest, int nThumb);
    void PaintRows();
    void DrawLine(std::optional<int> nRow = std::nullopt);
    void DrawSelect();
    void DrawHeader();

    // ---- columns ----
    int nAtCol(int x) const;
    bool IsColVisible(int n) const;
    std::vector<int> GetColSizes() const;
    int ColCount() const;
    // Column border under x (within 1 pixel), 0 when none.
    int BorderAt(int x) const;
    // Column resizing: start on a border, follow the pointer, end on release.
    void ResizeStart(int nCol, int x);
    std::optional<int> ResizeMove(int x);  // the guide's new x, when it moves
    void ResizeEnd();
    bool Resizing() const { return nResizeCol > 0; }

    // ---- scroll position ----
    void VSetRange();
    void VSetPos(long n);
    long VGetThumbPos(long t) const;
    void VThumbPos(long t);
    long VGetMax() const;
    long VGetPos() const { return nVScrollPos; }
    void VGoUp();
    void VGoDown();
    void VGoTop() { VSetPos(1); }
    void VGoBottom() { VSetPos(nLen); }

    int nRowCount() const { return nRowCount_; }
    // Geometry, set by the window: data rows that fit, row height, browse width.
    void SetGeometry(int nRows, int nRowHeight, int nWidth);

    // ---- members (names as the screens use them) ----
    std::string cAlias;
    std::function<std::vector<Value>(BrowseNav&)> bLine;
    std::function<void(BrowseNav&)> bChangeNav;  // run after the current row changed
    std::vector<std::string> aHeaders;
    std::vector<int> aColSizes;
    std::function<std::vector<int>()> bColSizes;  // widths as a callback (plain-text rows)
    std::vector<bool> aJustify;                   // true = right-aligned
    std::vector<std::function<void(BrowseNav&, int nRow, int nCol)>> aActions;
    BrwColor bClrText = Rgb(0), bClrPane = MakeRgb(255, 255, 255);
    BrwColor nClrForeHead = Rgb(0), nClrBackHead = MakeRgb(192, 192, 192);
    BrwColor nClrForeFocus = MakeRgb(255, 255, 255), nClrBackFocus = MakeRgb(0, 0, 128);
    int nLineStyle = 2;
    int nRowPos = 1;
    int nColPos = 1;
    int nColAct = 1;
    long nLen = 0;
    long nVScrollPos = 0;
    bool lHitTop = false, lHitBottom = false;
    bool lMChange = true;
    bool lVScroll = true;  // the window has a vertical scroll bar
    bool lCargo = false;   // tree browse: no default headers

protected:
    // Hooks the window gives.
    virtual void Changed() {
        if (bChangeNav) bChangeNav(*this);
    }
    virtual bool IsFocused() const { return lNavFocused; }
    virtual void TakeFocus() {}
    virtual BrowsePainter* Painter() { return oPainter; }

public:
    BrowsePainter* oPainter = nullptr;
    bool lNavFocused = true;
    std::shared_ptr<BrowseSource> oSource;

private:
    bool Empty();  // refreshes nLen; true when there is no row to stand on
    std::vector<Value> Line();
    void SetVBar();
    int nRowCount_ = 0, nRowHeight_ = 1, nWidth_ = 0;
    int nScrollMin_ = 0, nScrollMax_ = 0, nScrollThumb_ = 0, nScrollPage_ = 0;
    int nResizeCol = 0, nResizeStart = 0, nResizeLimit = 0, nResizeGuide = 0;
};

}  // namespace bruvano::gui
