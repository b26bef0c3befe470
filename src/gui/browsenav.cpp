// The browse's navigation over its data source (see browsenav.h for the invariant).
#include "gui/browsenav.h"

#include <algorithm>
#include <optional>

#include "table/table.h"

namespace bruvano::gui {

// ---------------------------------------------------------------- table source

void TableSource::GoTop() { h_->GoTop(); }
void TableSource::GoBottom() { h_->GoBottom(); }
long TableSource::LogicLen() { return static_cast<long>(h_->RecCount()); }
bool TableSource::Bof() const { return h_->Bof(); }
bool TableSource::Eof() const { return h_->Eof(); }

// Returns how many records were actually moved, negative for backward. An empty table moves
// nothing. Skip(0) only refreshes the current record.
long TableSource::Skip(long n) {
    if (h_->RecCount() == 0) return 0;
    if (n == 0) {
        h_->Skip(0);
        return 0;
    }
    // A long jump (the thumb let go far down the list) walks row by row: in read stretches
    // the header is read once a stretch and the records by blocks, not both once a row.
    std::optional<Handle::PacedReadSection> walk;
    // Only jumps of more than one record open the paced read section; it lives until the method
    // returns.
    if (n > 1 || n < -1) walk.emplace(*h_);
    long moved = 0;
    if (n > 0) {
        while (moved < n) {
            if (walk) walk->Before();
            // Example: three records, standing on the second, Skip(5) moves onto the third, and
            // the next step fails, so the handle steps back and 1 is returned.
            if (!h_->Skip(1)) {
                h_->Skip(-1);  // end-of-file: back onto the last record
                break;
            }
            ++moved;
        }
    } else {
        while (moved > n) {
            if (walk) walk->Before();
            h_->Skip(-1);
            // The step that lands on Bof is not counted, so standing on the first record gives 0.
            if (h_->Bof()) break;  // the table stands on its first record
            --moved;
        }
    }
    return moved;
}

void TableSource::OntoNearest() {
    // A deleted record gives way to the one after it, or to the one before when it was the last.
    if (!h_->Eof() && h_->Deleted()) h_->Skip(1);
    if (h_->Eof()) h_->Skip(-1);
}

bool TableSource::HasRow() {
    // Without records there is nothing to show. Otherwise the handle is refreshed and, if needed,
    // moved onto the nearest visible record.
    if (h_->RecCount() == 0) return false;
    h_->Skip(0);  // another workstation may have deleted the record meanwhile
    if (!h_->Eof() && !h_->Deleted()) return true;
    OntoNearest();
    return !h_->Eof();
}

// 0 at end-of-file, which GoBookmark treats as no bookmark.
long TableSource::Bookmark() { return h_->Eof() ? 0 : static_cast<long>(h_->RecNo()); }

bool TableSource::GoBookmark(long mark) {
    // An unusable mark leaves the handle on the last record and reports failure.
    if (mark <= 0 || !h_->Goto(static_cast<uint32_t>(mark))) {
        h_->GoBottom();
        return false;
    }
    if (!h_->Deleted()) {
        // A record the filter hides is not reached again by one step back and one forward.
        h_->Skip(-1);
        if (!h_->Bof()) h_->Skip(1);
        if (!h_->Eof() && h_->RecNo() == static_cast<uint32_t>(mark)) return true;
        // The mark is hidden: the record after it is taken, or the last one when none follows.
        h_->Goto(static_cast<uint32_t>(mark));
        h_->Skip(1);
        if (h_->Eof()) h_->Skip(-1);
        return false;
    }
    OntoNearest();
    return false;
}

// ---------------------------------------------------------------- array source

long ArraySource::Skip(long n) {
    long count = count_();
    long old = nAt;
    // Clamps the position to 1..count, with 1 kept even when the array is empty. Example: count 5,
    // at 4, Skip(3) lands on 5 and returns 1.
    nAt = std::clamp(nAt + n, 1L, std::max(count, 1L));
    return nAt - old;
}

bool ArraySource::GoBookmark(long mark) {
    long count = count_();
    nAt = std::clamp(mark, 1L, std::max(count, 1L));
    // The position is clamped as in Skip; true only when the mark was a real element.
    return mark >= 1 && mark <= count;
}

// ---------------------------------------------------------------- row geometry

std::vector<CellSpan> RowCells(const std::vector<int>& widths, int nCells, int nFirstCol, int nRightLimit) {
    std::vector<CellSpan> out;
    int x = -1;
    // Columns before the first visible one are skipped; x tracks the right edge of the previous
    // cell, so the first cell starts at 0.
    for (int c = std::max(nFirstCol, 1); c <= nCells; ++c) {
        // A column with no width entry counts 0 wide.
        int w = c <= static_cast<int>(widths.size()) ? widths[static_cast<size_t>(c - 1)] : 0;
        int left = x + 1;
        if (left > nRightLimit) break;
        int right = std::min(left + w - 1, nRightLimit);
        x = left + w - 1;
        // The last column stretches to the limit. Example: widths {50, 30}, limit 200: cells {1,
        // 0, 49} and {2, 50, 200}.
        if (c == nCells) right = nRightLimit;
        out.push_back(CellSpan{c, left, right});
    }
    return out;
}

// ---------------------------------------------------------------- sources

void BrowseNav::SetTable(Handle* h) {
    oSource = h ? std::make_shared<TableSource>(h) : nullptr;
    // An alias already set is kept.
    if (h && cAlias.empty()) cAlias = h->Alias();
    // Each source change recounts the length and clears both hit flags, so the next moves are not
    // refused.
    nLen = oSource ? oSource->LogicLen() : 0;
    lHitTop = lHitBottom = false;
}

std::shared_ptr<ArraySource> BrowseNav::SetArray(std::function<long()> count) {
    auto a = std::make_shared<ArraySource>(std::move(count));
    oSource = a;
    cAlias = "ARRAY";
    nLen = a->LogicLen();
    lHitTop = lHitBottom = false;
    return a;
}

std::shared_ptr<CallbackSource> BrowseNav::SetCallbacks(std::function<long(long)> bSkip,
                                                        std::function<void()> bGoTop,
                                                        std::function<void()> bGoBottom,
                                                        std::function<long()> bLogicLen) {
    auto c = std::make_shared<CallbackSource>();
    c->bSkip = std::move(bSkip);
    c->bGoTop = std::move(bGoTop);
    c->bGoBottom = std::move(bGoBottom);
    c->bLogicLen = std::move(bLogicLen);
    oSource = c;
    cAlias = "ARRAY";
    nLen = c->LogicLen();
    lHitTop = lHitBottom = false;
    return c;
}

long BrowseNav::Skip(long n) { return oSource ? oSource->Skip(n) : 0; }

bool BrowseNav::Empty() {
    nLen = oSource ? oSource->LogicLen() : 0;
    // Refreshes nLen first; HasRow is reached only when there are rows, and on a table it may move
    // the handle onto a visible record.
    return nLen < 1 || !oSource->HasRow();
}

bool BrowseNav::HasRows() { return !Empty(); }

void BrowseNav::SetGeometry(int nRows, int nRowHeight, int nWidth) {
    nRowCount_ = std::max(nRows, 0);
    // A row height of at least 1 keeps the click handlers' division by nRowHeight_ valid.
    nRowHeight_ = std::max(nRowHeight, 1);
    nWidth_ = nWidth;
}

// ---------------------------------------------------------------- lines

namespace {
std::string FieldText(const Handle& h, int pos) {
    const auto& f = h.Field(pos);
    switch (f.type) {
        // A memo shows as a tag only, lower-case when empty and capitalised when it has text.
        case 'M': return h.Get(pos).Text().empty() ? "<memo>" : "<Memo>";
        case 'D': return h.Get(pos).AsDate().Format();
        case 'L': return h.Get(pos).Logical() ? ".T." : ".F.";
        default: return h.GetRaw(pos);
    }
}
}  // namespace

std::vector<Value> BrowseNav::Line() {
    // A line callback replaces the field line entirely.
    if (bLine) return bLine(*this);
    Handle* h = Table();
    if (!h) return {};
    // The field line: only the fields that fit from the first visible column are read.
    auto sizes = GetColSizes();
    std::vector<Value> out;
    if (sizes.empty()) {
        // Without column sizes there is one empty cell per field, so Default can still count the
        // columns.
        out.assign(static_cast<size_t>(h->FieldCount()), Value(""));
        return out;
    }
    out.assign(sizes.size(), Value(""));
    int sum = 0;
    for (int c = nColPos; c <= static_cast<int>(sizes.size()) && c <= h->FieldCount(); ++c) {
        // Stops once the fields read so far fill the width. Example: sizes {100, 100, 100}, width
        // 150, first column 1: fields 1 and 2 are read and cell 3 stays empty.
        if (sum >= nWidth_ && nWidth_ > 0) break;
        out[static_cast<size_t>(c - 1)] = Value(FieldText(*h, c));
        sum += sizes[static_cast<size_t>(c - 1)];
    }
    return out;
}

void BrowseNav::DrawHeader() {
    BrowsePainter* p = Painter();
    if (!p) return;
    BrowseRow r;
    r.nRow = 0;
    r.kind = BrowseRow::Kind::Header;
    for (auto& s : aHeaders) r.cells.emplace_back(s);
    r.clrText = nClrForeHead();
    r.clrPane = nClrBackHead();
    p->DrawRow(r);
}

void BrowseNav::DrawLine(std::optional<int> nRow) {
    BrowsePainter* p = Painter();
    if (!p) return;
    BrowseRow r;
    // Without a row the line is drawn at the cursor's screen row.
    r.nRow = nRow.value_or(nRowPos);
    r.kind = BrowseRow::Kind::Line;
    r.cells = Line();
    r.clrText = bClrText();
    r.clrPane = bClrPane();
    p->DrawRow(r);
}

void BrowseNav::DrawSelect() {
    BrowsePainter* p = Painter();
    if (!p) return;
    BrowseRow r;
    r.nRow = nRowPos;
    r.kind = BrowseRow::Kind::Select;
    r.cells = Line();
    r.lFocused = IsFocused();
    r.clrText = nClrForeFocus();
    // The cursor row gets the focus pane only while the browse is focused, grey otherwise.
    r.clrPane = r.lFocused ? nClrBackFocus() : kBrwGrey;
    p->DrawRow(r);
}

// ---------------------------------------------------------------- completion

void BrowseNav::Default() {
    if (!bLine && Table() && aJustify.empty()) {
        Handle* h = Table();
        // A numeric field is marked for right justification, one flag per field.
        for (int c = 1; c <= h->FieldCount(); ++c) aJustify.push_back(h->Field(c).type == 'N');
    }
    // An empty array has no row for the screen's line to read; a table's blank record has.
    std::vector<Value> cells;
    if (Table() || (oSource && oSource->HasRow())) cells = Line();
    size_t n = cells.size();
    if (aHeaders.size() < n) {
        if (lCargo) {
            // The cargo mode has one empty header, whatever the cell count.
            aHeaders = {""};
        } else {
            aHeaders.clear();
            for (size_t i = 0; i < n; ++i)
                aHeaders.push_back(Table() ? Table()->Field(static_cast<int>(i) + 1).name : std::to_string(i + 1));
        }
    }
    if (!bColSizes && aColSizes.size() < n) {
        aColSizes.clear();
        for (size_t i = 0; i < n; ++i) {
            if (!cells[i].IsText()) {
                aColSizes.push_back(15);
                continue;
            }
            size_t len = std::max(cells[i].Text().size(), i < aHeaders.size() ? aHeaders[i].size() : 0);
            BrowsePainter* p = Painter();
            std::string bs(len, 'B');
            // Width of a run of 'B's as long as the longer of cell and header, plus 1; without a
            // painter, 8 pixels a character. Example: 5 characters give 41.
            aColSizes.push_back((p ? p->TextWidth(bs) : static_cast<int>(len) * 8) + 1);
        }
    }
    if (lVScroll) {
        nLen = oSource ? oSource->LogicLen() : 0;
        VSetRange();
    }
    Changed();
}

// A size callback overrides the stored sizes everywhere widths are read.
std::vector<int> BrowseNav::GetColSizes() const { return bColSizes ? bColSizes() : aColSizes; }

int BrowseNav::ColCount() const {
    return static_cast<int>(std::max(GetColSizes().size(), aHeaders.size()));
}

// ---------------------------------------------------------------- painting

void BrowseNav::PaintRows() {
    BrowsePainter* p = Painter();
    if (p) p->BeginPaint();
    // The settling step and the hit flags at the end apply to tables only.
    bool table = oSource && oSource->IsTable();
    if (table && nRowPos == 1 && !oSource->Eof() && oSource->HasRow()) {
        // Settles the handle on a record it can show (one filtered out meanwhile moves on).
        if (Skip(-1) != 0) Skip(1);
    }
    DrawHeader();
    long len = oSource ? oSource->LogicLen() : 0;
    // The bar's range is rebuilt only when the length changed since the last count or the bar's
    // maximum no longer matches it.
    if (lVScroll && (len != nLen || len != VGetMax())) {
        nLen = len;
        VSetRange();
    }
    nLen = len;
    if (nLen > 0 && oSource->HasRow() && nRowCount_ > 0) {
        nRowPos = std::clamp(nRowPos, 1, nRowCount_);
        // Moves back to the record on the first screen row; m is how far that actually went.
        long m = Skip(1 - nRowPos);
        // Fewer rows above than the cursor's screen row (rows deleted or hidden meanwhile):
        // the cursor moves up with its record instead of landing on another one.
        if (-m < nRowPos - 1) nRowPos = static_cast<int>(1 - m);
        int k = 0;
        bool ranOut = false;
        for (int row = 1; row <= nRowCount_; ++row) {
            DrawLine(row);
            k = row;
            if (Skip(1) != 1) {
                ranOut = true;
                break;
            }
        }
        // If the source ran out at row k it stands on row k's record; otherwise it stands one past
        // the last row. This skip takes it back to the cursor's record.
        Skip(nRowPos - (ranOut ? k : nRowCount_ + 1));
        // With fewer records than the cursor's row, the cursor goes to the last record's row.
        if (nLen < nRowPos) nRowPos = static_cast<int>(nLen);
        DrawSelect();
    } else {
        nRowPos = 1;
    }
    if (table) {
        // The flags follow where the handle ended, so GoUp and GoDown know whether a further step
        // is possible.
        lHitTop = oSource->Bof();
        lHitBottom = oSource->Eof();
    }
    if (p) p->EndPaint();
}

// ---------------------------------------------------------------- navigation

void BrowseNav::GoUp() {
    if (Empty() || lHitTop) return;
    // Redraws the current row unselected before the source moves away from it.
    DrawLine();
    if (Skip(-1) == -1) {
        lHitBottom = false;
        // Inside the page only the cursor moves; on the first row the painter scrolls the rows
        // down by one and the cursor stays.
        if (nRowPos > 1)
            --nRowPos;
        else if (BrowsePainter* p = Painter())
            p->ScrollRows(+1);
        VGoUp();
    } else {
        // No step back was possible: further GoUp calls return at once until a move clears the
        // flag.
        lHitTop = true;
    }
    DrawSelect();
    Changed();
}

void BrowseNav::GoDown() {
    if (Empty() || lHitBottom) return;
    DrawLine();
    if (Skip(1) == 1) {
        lHitTop = false;
        if (nRowPos < nRowCount_)
            ++nRowPos;
        else if (BrowsePainter* p = Painter())
            p->ScrollRows(-1);
        VGoDown();
    } else {
        lHitBottom = true;
    }
    DrawSelect();
    Changed();
}

void BrowseNav::GoTop() {
    // Already at the top: nothing to do.
    if (Empty() || lHitTop) return;
    oSource->GoTop();
    lHitTop = true;
    lHitBottom = false;
    nRowPos = 1;
    if (BrowsePainter* p = Painter()) p->Repaint();
    VGoTop();
    Changed();
}

void BrowseNav::GoBottom() {
    long before = nLen;
    if (Empty()) return;
    // Empty has just recounted nLen; growth means the bottom reached earlier is no longer the last
    // row.
    if (nLen > before) lHitBottom = false;  // rows appended since the last count
    if (lHitBottom) return;
    lHitBottom = true;
    lHitTop = false;
    oSource->GoBottom();
    // Backs up at most a page minus one, so the last record ends on the page's last row or, with
    // fewer records, lower down. Example: 10 rows, 4 records: m is -3, rows 1 to 3 are drawn and
    // the cursor is on row 4.
    long m = Skip(-(std::max(nRowCount_, 1) - 1));
    nRowPos = static_cast<int>(1 - m);
    for (int row = 1; row <= -m; ++row) {
        DrawLine(row);
        Skip(1);
    }
    DrawSelect();
    // Fewer rows than a page: rows below the last one may still show what was there.
    if (nRowPos < nRowCount_)
        if (BrowsePainter* p = Painter()) p->Repaint();
    if (lVScroll) {
        nLen = oSource->LogicLen();
        if (VGetMax() != nLen) VSetRange();
        VGoBottom();
    }
    Changed();
}

void BrowseNav::PageUp(std::optional<int> nRows) {
    int n = nRows.value_or(nRowCount_);
    if (Empty()) return;
    if (lHitTop) {
        VGoTop();
        return;
    }
    // Moves back a whole page; moving 0 means the first record was already current.
    long m = Skip(-n);
    if (m == 0) {
        lHitTop = true;
        return;
    }
    lHitBottom = false;
    // Fewer than a page were left above, so the first record is current and shown at the top.
    if (-m < n) {
        nRowPos = 1;
        VSetPos(1);
    } else {
        VSetPos(nVScrollPos + m);
    }
    if (BrowsePainter* p = Painter()) p->Repaint();
    Changed();
}

void BrowseNav::PageDown(std::optional<int> nRows) {
    int n = nRows.value_or(nRowCount_);
    if (Empty() || lHitBottom || n < 1) return;
    DrawLine();
    // Skips from the cursor to the record that will be the last row of the next page. Example:
    // page 10, cursor row 3: 17 records ahead.
    long m = Skip(2L * n - nRowPos);
    if (m != 0) lHitTop = false;
    // The skip came up short: the end is on or near this page.
    if (m == 0 || m < n) {
        if (m > n - nRowPos) {
            // The last row lies below this page: it becomes the last screen row.
            Skip(-n);
            for (int row = 1; row <= n - 1; ++row) {
                Skip(1);
                DrawLine(row);
            }
            Skip(1);
        }
        // The cursor moves down by what was moved, and never past the last screen row.
        nRowPos = static_cast<int>(std::min<long>(nRowPos + m, n));
        lHitBottom = true;
        VGoBottom();
    } else {
        // Draws the new page bottom-up, so the source ends one record above its top row.
        for (int row = n; row >= 1; --row) {
            DrawLine(row);
            Skip(-1);
        }
        // Lands on the same screen row the cursor had, one page further down.
        Skip(nRowPos);
    }
    DrawSelect();
    Changed();
    if (!lHitBottom)
        VSetPos(nVScrollPos + m - (n - nRowPos));
    else
        VGoBottom();
}

void BrowseNav::GoLeft() {
    if (nColAct <= 1) return;
    nColAct = std::max(nColAct - 1, 1);
    // The first visible column moves back with the active one.
    nColPos = std::max(nColPos - 1, 1);
    if (BrowsePainter* p = Painter()) p->Repaint();
}

void BrowseNav::GoRight() {
    if (nColAct >= ColCount()) return;
    ++nColAct;
    while (!IsColVisible(nColAct) && nColPos < nColAct) ++nColPos;
    // The first visible column always ends equal to the active one.
    nColPos = nColAct;  // row style: the first visible column follows the active one
    if (BrowsePainter* p = Painter()) p->Repaint();
}

void BrowseNav::UpStable() {
    if (!oSource) return;
    int oldPos = nRowPos;
    // The current record is remembered so the display can be rebuilt around it.
    long mark = oSource->Bookmark();
    int rows = nRowCount_;
    nRowPos = 1;
    lHitTop = lHitBottom = false;
    nLen = oSource->LogicLen();
    bool found = false;
    int count = 0;
    if (nLen > 0) {
        oSource->GoTop();
        if (oSource->HasRow()) {
            // Looks for the remembered record among the first page's rows from the top.
            for (count = 1; count <= rows; ++count) {
                if (oSource->Bookmark() == mark) {
                    found = true;
                    break;
                }
                if (Skip(1) != 1) break;
            }
        }
    }
    if (found) {
        // Example: found as the third record from the top gives cursor row 3.
        nRowPos = count;  // within the first page: shown where it stands from the top
    } else {
        // Further down it keeps its screen row; a record deleted or hidden gives its place
        // to the one that followed it.
        oSource->GoBookmark(mark);
        // The old screen row is kept, clamped to the page.
        nRowPos = std::clamp(oldPos, 1, std::max(rows, 1));
    }
    // The source stands on the current record when the screen's change callback runs.
    Changed();
}

// ---------------------------------------------------------------- events

bool BrowseNav::NavKey(int nKey, bool lCtrl) {
    switch (nKey) {
        case kVkUp: GoUp(); return true;
        case kVkDown: GoDown(); return true;
        case kVkLeft: GoLeft(); return true;
        case kVkRight: GoRight(); return true;
        case kVkHome: GoTop(); return true;
        case kVkEnd: GoBottom(); return true;
        // With Ctrl, the page keys go to the ends instead.
        case kVkPrior: lCtrl ? GoTop() : PageUp(); return true;
        case kVkNext: lCtrl ? GoBottom() : PageDown(); return true;
        default: return false;
    }
}

void BrowseNav::NavWheel(int nKeys, int nDelta) {
    // Bit 16 of the key state turns a wheel notch into a page; a positive delta moves up.
    if (nKeys & 16) {
        nDelta > 0 ? PageUp() : PageDown();
    } else {
        nDelta > 0 ? GoUp() : GoDown();
    }
}

bool BrowseNav::NavClick(int y, int x) {
    // Row 0 is the header; data rows start at 1.
    int r = y / nRowHeight_;
    bool empty = Empty();
    // An empty browse takes only header clicks.
    if (empty && r != 0) return false;
    if (lMChange) {
        // A press on a column border starts a resize instead of a selection and reports the click
        // as not handled.
        if (int c = BorderAt(x)) {
            ResizeStart(c, x);
            return false;
        }
    }
    TakeFocus();
    if (r == 0) {
        int c = nAtCol(x);
        // The header is drawn again before and after the column's action; columns without an
        // action beep.
        if (c >= 1 && c <= static_cast<int>(aActions.size()) && aActions[static_cast<size_t>(c - 1)]) {
            DrawHeader();
            aActions[static_cast<size_t>(c - 1)](*this, y, x);
            DrawHeader();
        } else if (BrowsePainter* p = Painter()) {
            p->Beep();
        }
        return true;
    }
    // Clicks below the last record are taken but move nothing.
    if (r > nLen) return true;
    if (r != nRowPos && r <= nRowCount_) {
        DrawLine();
        // The source may move less than asked, so the cursor row and thumb follow the actual move.
        long m = Skip(r - nRowPos);
        nRowPos += static_cast<int>(m);
        VSetPos(nVScrollPos + m);
        DrawSelect();
        lHitTop = lHitBottom = false;
        Changed();
    }
    return true;
}

bool BrowseNav::NavDblClick(int y) {
    int r = y / nRowHeight_;
    // Only a double click on the cursor's own row counts.
    return r == nRowPos && !Empty();
}

bool BrowseNav::NavVScroll(int nRequest, int nThumb) {
    switch (nRequest) {
        case 0: GoUp(); return true;
        case 1: GoDown(); return true;
        case 2: PageUp(); return true;
        case 3: PageDown(); return true;
        case 6: GoTop(); return true;
        case 7: GoBottom(); return true;
        // Request 4 falls through to the thumb handling below; any request not listed is refused.
        case 4: break;
        default: return false;
    }
    if (Empty()) return true;
    long t = nThumb;
    if (t <= 1) {
        GoTop();
    } else if (t == nScrollMax_) {
        GoBottom();
    } else {
        BrowsePainter* p = Painter();
        if (p) p->WaitCursor(true);
        // Skips from the current record to the one the thumb stands for, with the wait cursor
        // shown during a long move.
        Skip(VGetThumbPos(t) - VGetPos());
        lHitTop = lHitBottom = false;
        if (p) p->WaitCursor(false);
    }
    VThumbPos(t);
    long c = oSource->LogicLen();
    // A thumb within a page of the start puts the cursor on the first row.
    if (t - nScrollMin_ < nRowCount_) nRowPos = 1;
    long room = std::min<long>(nRowCount_, c);
    // Near the end the cursor sits lower on the page. Example: max 100, thumb 98, 10 rows, 100
    // records: room 10, so the cursor row is 10 - 2 = 8.
    if (nScrollMax_ - t < room) nRowPos = static_cast<int>(room - (nScrollMax_ - t));
    if (BrowsePainter* p = Painter()) p->Repaint();
    Changed();
    return true;
}

// ---------------------------------------------------------------- columns

int BrowseNav::nAtCol(int x) const {
    auto w = GetColSizes();
    int n = static_cast<int>(w.size());
    if (n == 0) return nColPos;
    // No sizes, or x at or left of the edge, gives the first visible column.
    if (x <= 0) return nColPos;
    int sum = 0;
    for (int c = nColPos; c <= n; ++c) {
        sum += w[static_cast<size_t>(c - 1)];
        // Example: sizes {50, 30}, first column 1, x 60: the sum passes 60 at column 2.
        if (x < sum) return c;
    }
    // Past the last column the last column is taken.
    return n;
}

bool BrowseNav::IsColVisible(int n) const {
    if (n < nColPos) return false;
    auto w = GetColSizes();
    // A shown vertical bar takes 16 pixels of the width.
    int visible = nWidth_ - (lVScroll ? 16 : 0);
    int sum = 0;
    for (int c = nColPos; c <= n && c <= static_cast<int>(w.size()); ++c) sum += w[static_cast<size_t>(c - 1)];
    // The column counts as visible only if all columns from the first visible one through n fit.
    return sum <= visible;
}

int BrowseNav::BorderAt(int x) const {
    auto w = GetColSizes();
    int sum = 0;
    for (int c = nColPos; c <= static_cast<int>(w.size()); ++c) {
        sum += w[static_cast<size_t>(c - 1)];
        int border = sum - 1;
        if (nWidth_ > 0 && border >= nWidth_) break;
        // A border is its column's last pixel; a hit within one pixel either side returns that
        // column, 0 when none.
        if (x >= border - 1 && x <= border + 1) return c;
    }
    return 0;
}

void BrowseNav::ResizeStart(int nCol, int x) {
    auto w = GetColSizes();
    int left = 0;
    for (int c = nColPos; c < nCol; ++c) left += w[static_cast<size_t>(c - 1)];
    nResizeCol = nCol;
    nResizeStart = nResizeGuide = x;
    // The guide cannot go left of the column's left edge plus 5.
    nResizeLimit = left + 5;
}

std::optional<int> BrowseNav::ResizeMove(int x) {
    if (!nResizeCol) return std::nullopt;
    int g = std::max(x, nResizeLimit);
    // A guide within 2 pixels of the right edge is refused and the previous guide stays.
    if (nWidth_ > 0 && g >= nWidth_ - 2) return std::nullopt;
    nResizeGuide = g;
    return g;
}

void BrowseNav::ResizeEnd() {
    if (!nResizeCol) return;
    if (!bColSizes && nResizeCol <= static_cast<int>(aColSizes.size())) {
        int& w = aColSizes[static_cast<size_t>(nResizeCol - 1)];
        // The width changes by how far the guide moved and stays at least 1; sizes from a callback
        // are not changed.
        w = std::max(w + nResizeGuide - nResizeStart, 1);
    }
    nResizeCol = 0;
    if (BrowsePainter* p = Painter()) p->Repaint();
}

// ---------------------------------------------------------------- scroll position

namespace {
// Scroll-bar positions are capped at this many; longer lists are scaled into it.
constexpr long kBarMax = 10000;
}

void BrowseNav::SetVBar() {
    if (!lVScroll) return;
    if (BrowsePainter* p = Painter()) p->VScrollBar(nScrollMin_, nScrollMax_, nScrollThumb_, nScrollPage_);
}

void BrowseNav::VSetRange() {
    nVScrollPos = 1;
    nScrollMin_ = static_cast<int>(std::min(1L, nLen));
    // The bar's maximum is min(nLen, 10000); its minimum is 1, or 0 when empty.
    nScrollMax_ = static_cast<int>(std::min(kBarMax, nLen));
    // The page is a screen of rows but never more than nLen - 1, and never negative.
    nScrollPage_ = static_cast<int>(std::max(0L, std::min<long>(nRowCount_, nLen - 1)));
    nScrollThumb_ = nLen > 0 ? 1 : 0;
    SetVBar();
}

void BrowseNav::VSetPos(long n) {
    nVScrollPos = n;
    // Example: nLen 50000, position 25000 gives thumb 25000 * 10000 / 50000 = 5000.
    nScrollThumb_ = static_cast<int>(nLen <= kBarMax ? n : n * kBarMax / nLen);
    SetVBar();
}

// The inverse of VSetPos's scaling: thumb 5000 with nLen 50000 gives position 25000.
long BrowseNav::VGetThumbPos(long t) const { return nLen <= kBarMax ? t : t * nLen / kBarMax; }

void BrowseNav::VThumbPos(long t) {
    nVScrollPos = VGetThumbPos(t);
    nScrollThumb_ = static_cast<int>(t);
    SetVBar();
}

// Scales the bar's maximum back to records, which equals nLen for long lists.
long BrowseNav::VGetMax() const { return nLen > kBarMax ? nScrollMax_ * nLen / kBarMax : nScrollMax_; }

void BrowseNav::VGoUp() {
    // The position stays within 1..nLen.
    if (nVScrollPos > 1) VSetPos(nVScrollPos - 1);
}
void BrowseNav::VGoDown() {
    if (nVScrollPos < nLen) VSetPos(nVScrollPos + 1);
}

}  // namespace bruvano::gui
