// Reading: the moves and seeks of a handle, and the record cache they read through (blocks
// kept while the counter says they are fresh, the window of an index walk past the budget).
//
// Invariants kept here:
// - a block holds records first..first+n-1 of the table as the file held them at the
//   counter last read, or as this process wrote them since;
// - the blocks together stay within the budget (the least used half goes when they would
//   not); a block let go keeps its memory for the next one, never its use as a record;
// - a handle that views its record in a block or the window gets its own copy before that
//   record changes or its block goes, so a record stays as the handle read it until it moves;
// - a window slot holds the record its entry names, written through by this process's writes.
//
// Records: a table that fits the budget is read in 64 KB blocks, kept while the counter says
// they are fresh (dropped with the other caches), so a walk in any order reads the file in
// large pieces, once. A handle reads its current record in place in its block; before a
// block changes or goes (a write of that record in this process, new counter, trimming)
// every handle standing on it gets its own copy, so a record stays as the handle read it
// until it moves, as with a copy. Past the budget records are read one by one (in order:
// through a 64 KB window).
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "table/shared_table.h"

namespace bruvano {

void SharedTable::DropCaches() {
    cacheN = 0;
    lastRead = 0;
    DropBlocks();
    DropWindow();
    if (cdx) cdx->DropCache();
}

void SharedTable::DropWindow() {
    if (win.recs.empty()) return;
    ReleaseViews();
    for (auto& k : win.blocks) LetGo(std::move(k));
    win.blocks.clear();
    win.recs.clear();
    win.byPiece.clear();
    win.pieceStart.clear();
    win.at = 0;
}

SharedTable::Block* SharedTable::LoadBlock(uint32_t b) {
    const uint32_t first = b * PerBlock() + 1;
    const uint32_t n = std::min(PerBlock(), count - first + 1);
    if (blocks.size() <= b) blocks.resize(b + 1);
    if (!blocks[b] && readDepth > 0 && LoadRun(b)) return blocks[b].get();
    if (!blocks[b]) {
        blocks[b] = NewBlock(size_t(n) * recLen);
        blockBytes += blocks[b]->data.size();
        ++blockCount;
    } else {
        ReleaseViews();  // a block that was short is read again, longer
    }
    Block& k = *blocks[b];
    blockBytes -= k.data.size();
    k.first = first;
    k.n = 0;
    k.data.resize(size_t(n) * recLen);
    blockBytes += k.data.size();
    ReadAt(dbf, path, RecordOffset(first), k.data.data(), k.data.size());
    k.n = n;
    if (blockBytes > kBlockBudget) TrimBlocks(b);
    assert(BlocksAgree());
    return blocks[b].get();
}

bool SharedTable::LoadRun(uint32_t b) {
    const uint32_t per = PerBlock();
    const uint64_t group =
        std::min<uint64_t>(kReadAhead, std::max<uint64_t>(1, kBlockBudget / 4 / (uint64_t(per) * recLen)));
    const uint32_t lo = static_cast<uint32_t>(b / group * group), hi = static_cast<uint32_t>(lo + group);
    const auto missing = [&](uint32_t i) { return i >= blocks.size() || !blocks[i]; };
    uint32_t end = b + 1;
    while (end < hi && uint64_t(end) * per < count && missing(end)) ++end;
    uint32_t from = b;
    while (from > lo && missing(from - 1)) --from;
    const uint32_t m = end - from;
    if (m == 1) return false;
    const uint32_t first = from * per + 1;
    const uint32_t n = std::min(m * per, count - first + 1);
    // One buffer for every group, copied into blocks of their own: memory that is new
    // to the process is slow to read into (several times so under Wine).
    const size_t bytes = size_t(n) * recLen;
    if (runBuf.size() < bytes) runBuf.resize(bytes);
    try {
        ReadAt(dbf, path, RecordOffset(first), runBuf.data(), bytes);
    } catch (const TableError&) {
        return false;
    }
    if (blocks.size() < end) blocks.resize(end);
    for (uint32_t i = 0; i < m; ++i) {
        auto k = NewBlock(0);
        k->first = first + i * per;
        k->n = std::min(per, n - i * per);
        k->data.assign(runBuf, size_t(i) * per * recLen, size_t(k->n) * recLen);
        k->touched = ++blockClock;
        blockBytes += k->data.size();
        ++blockCount;
        blocks[from + i] = std::move(k);
    }
    if (blockBytes > kBlockBudget) TrimBlocks(b);
    assert(BlocksAgree());
    return true;
}

bool SharedTable::BlocksAgree() const {
    size_t bytes = 0, n = 0;
    for (size_t b = 0; b < blocks.size(); ++b) {
        const Block* k = blocks[b].get();
        if (!k) continue;
        if (k->first != b * PerBlock() + 1 || k->data.size() != size_t(k->n) * recLen) return false;
        bytes += k->data.size();
        ++n;
    }
    return bytes == blockBytes && n == blockCount;
}

void SharedTable::TrimBlocks(uint32_t keep) {
    ReleaseViews();
    std::vector<uint64_t> stamps;
    for (size_t b = 0; b < blocks.size(); ++b)
        if (blocks[b] && b != keep) stamps.push_back(blocks[b]->touched);
    if (stamps.empty()) return;
    const size_t drop = stamps.size() / 2 + 1;
    std::nth_element(stamps.begin(), stamps.begin() + static_cast<ptrdiff_t>(drop - 1), stamps.end());
    const uint64_t last = stamps[drop - 1];
    for (size_t b = 0; b < blocks.size(); ++b) {
        if (blocks[b] && b != keep && blocks[b]->touched <= last) {
            blockBytes -= blocks[b]->data.size();
            --blockCount;
            LetGo(std::move(blocks[b]));
        }
    }
}

void SharedTable::ReleaseViews(uint32_t rec) {
    for (Handle* h : viewers)
        if (h->viewing_ && (rec == 0 || h->recno_ == rec)) h->Own();
}

std::unique_ptr<SharedTable::Block> SharedTable::NewBlock(size_t bytes) {
    auto& r = Reg();
    if (r.spares.empty()) {
        auto k = std::make_unique<Block>();
        k->data.resize(bytes);
        return k;
    }
    auto k = std::move(r.spares.back());
    r.spares.pop_back();
    r.spareBytes -= k->data.capacity();
    BRUVANO_SHOW(k->data.data(), k->data.capacity() + 1);
    k->first = k->n = 0;
    k->touched = 0;
    // Its memory stays, and its bytes: clearing them first would cost as much as a read.
    k->data.resize(bytes);
    return k;
}

void SharedTable::LetGo(std::unique_ptr<Block> k) {
    auto& r = Reg();
    if (!k || r.spareBytes + k->data.capacity() > kBlockBudget) return;
    r.spareBytes += k->data.capacity();
    // A view of a record left in it would read another table's records: the sanitizers'
    // builds catch such a read as they would a read of freed memory.
    BRUVANO_HIDE(k->data.data(), k->data.capacity() + 1);
    r.spares.push_back(std::move(k));
}

// The record of the entry p of h's walk from the window, or null: the record is then read
// alone. The window is read anew when the walk reached its end, or after the walk has read
// kWindowAfter records alone since (a window dropped, another handle's, or none yet).
const char* SharedTable::WalkRecord(Handle& h, int tag, const CdxPos& p, bool forward) {
    if (readDepth == 0 || UseBlocks()) return nullptr;
    const bool own = win.owner == &h && win.forward == forward && !win.recs.empty();
    if (own) {
        // An entry the window lacks (a key saved since) or holds in excess (one moved away)
        // leaves the walk in step with the window after it.
        for (size_t i = win.at; i < std::min(win.at + 2, win.recs.size()); ++i) {
            if (win.recs[i] == p.rec) {
                win.at = i + 1;
                return WindowSlot(i);
            }
        }
    }
    if (!(own && win.at == win.recs.size()) && ++h.singles_ < kWindowAfter) return nullptr;
    h.singles_ = 0;
    if (!FillWindow(h, tag, p, forward)) return nullptr;
    win.at = 1;
    return WindowSlot(0);
}

bool SharedTable::FillWindow(Handle& h, int tag, const CdxPos& from, bool forward) {
    DropWindow();
    const size_t want = std::max<size_t>(1, std::min<uint64_t>(count, kBlockBudget / recLen));
    win.recs.reserve(want);
    win.recs.push_back(from.rec);
    CdxPos q = from;
    try {
        while (win.recs.size() < want && (forward ? cdx->Next(tag, q) : cdx->Prev(tag, q)))
            if (q.rec >= 1 && q.rec <= count) win.recs.push_back(q.rec);
    } catch (const TableError&) {
        // a damaged page: the walk meets it itself if it gets there
    }
    const size_t n = win.recs.size();
    win.perPiece = std::max<uint32_t>(1, kPieceBytes / recLen);
    const size_t pieces = (size_t(count) + win.perPiece - 1) / win.perPiece;
    win.pieceStart.assign(pieces + 1, 0);
    for (uint32_t r : win.recs) ++win.pieceStart[(r - 1) / win.perPiece + 1];
    for (size_t c = 0; c < pieces; ++c) win.pieceStart[c + 1] += win.pieceStart[c];
    std::vector<uint32_t> next(win.pieceStart.begin(), win.pieceStart.end() - 1);
    win.byPiece.resize(n);
    for (size_t i = 0; i < n; ++i) win.byPiece[next[(win.recs[i] - 1) / win.perPiece]++] = static_cast<uint32_t>(i);
    const uint32_t per = PerBlock();
    for (size_t i = 0; i < n; i += per) {
        auto k = NewBlock(std::min<size_t>(per, n - i) * recLen);
        k->n = static_cast<uint32_t>(std::min<size_t>(per, n - i));
        win.blocks.push_back(std::move(k));
    }
    try {
        for (size_t c = 0; c < pieces; ++c) {
            const uint32_t b = win.pieceStart[c], e = win.pieceStart[c + 1];
            if (b == e) continue;
            uint32_t lo = UINT32_MAX, hi = 0;
            for (uint32_t j = b; j < e; ++j) {
                lo = std::min(lo, win.recs[win.byPiece[j]]);
                hi = std::max(hi, win.recs[win.byPiece[j]]);
            }
            const size_t bytes = size_t(hi - lo + 1) * recLen;
            if (runBuf.size() < bytes) runBuf.resize(bytes);
            ReadAt(dbf, path, RecordOffset(lo), runBuf.data(), bytes);
            for (uint32_t j = b; j < e; ++j) {
                const uint32_t slot = win.byPiece[j];
                memcpy(WindowSlot(slot), runBuf.data() + size_t(win.recs[slot] - lo) * recLen, recLen);
            }
        }
    } catch (const TableError&) {
        DropWindow();  // a file cut short: the walk reads alone and meets it there
        return false;
    }
    assert(win.byPiece.size() == win.recs.size() && win.pieceStart.back() == win.recs.size());
    win.owner = &h;
    win.forward = forward;
    return true;
}

void Handle::View(uint32_t r, const char* v) {
    recp_ = v;
    viewing_ = true;
    if (!viewer_) {
        t_->viewers.push_back(this);
        viewer_ = true;
    }
    recno_ = r;
    eof_ = false;
}

void Handle::LoadRecord(uint32_t r) {
    if (const char* v = t_->RecordView(r)) {
        View(r, v);
        return;
    }
    rec_.resize(t_->recLen);
    t_->ReadRecord(r, rec_.data());
    recp_ = rec_.data();
    viewing_ = false;
    recno_ = r;
    eof_ = false;
}

void Handle::SetPhantom() {
    rec_ = t_->BlankRecord();
    recp_ = rec_.data();
    viewing_ = false;
    recno_ = t_->count + 1;
    eof_ = true;
    cur_.valid = false;
}

bool Handle::Visible() const {
    if (recp_[0] == '*') return false;
    return !filter_ || filter_(*this);
}

void Handle::SyncCursor() {
    if (cur_.valid && cur_.rec == recno_) return;
    cur_.key = KeyFor(order_ - 1);
    cur_.rec = recno_;
    cur_.gen = 0;  // found again by key on the next step
    cur_.valid = true;
}

// The index position a move works with, the handle's own (a filter may move another handle
// in the middle of this one's step), kept so that a walk allocates nothing.
CdxPos& Handle::Scratch() {
    if (!pos_) pos_ = std::make_unique<CdxPos>();
    return *pos_;
}

namespace {

void ToCursor(const CdxPos& p, uint32_t& page, int& idx, std::string& key, uint32_t& rec, uint64_t& gen) {
    page = p.page;
    idx = p.idx;
    key.assign(p.key);
    rec = p.rec;
    gen = p.gen;
}

}  // namespace

void Handle::KeepPosition(const CdxPos& p) {
    ToCursor(p, cur_.page, cur_.idx, cur_.key, cur_.rec, cur_.gen);
    cur_.valid = true;
}

// One visible step in the current order; on false the buffer holds no meaningful record.
bool Handle::Step(bool forward) {
    if (order_ == 0) {
        uint32_t r = recno_;
        for (;;) {
            if (forward ? r >= t_->count : r <= 1) return false;
            r += forward ? 1 : -1;
            LoadRecord(r);
            if (Visible()) return true;
        }
    }
    SyncCursor();
    CdxPos& p = Scratch();
    p.page = cur_.page;
    p.idx = cur_.idx;
    p.key.assign(cur_.key);
    p.rec = cur_.rec;
    p.gen = cur_.gen;
    p.valid = true;
    const int tag = order_ - 1;
    for (;;) {
        bool ok = forward ? t_->cdx->Next(tag, p) : t_->cdx->Prev(tag, p);
        if (!ok) return false;
        // Keys of records appended after this move began are not seen yet.
        if (p.rec < 1 || p.rec > t_->count) continue;
        if (const char* v = t_->WalkRecord(*this, tag, p, forward)) View(p.rec, v);
        else LoadRecord(p.rec);
        if (Visible()) {
            KeepPosition(p);
            if (uint32_t ahead = t_->cdx->RecAhead(p, forward ? kPrefetchAhead : -kPrefetchAhead)) t_->Prefetch(ahead);
            return true;
        }
    }
}

bool Handle::PositionFirst(bool last) {
    if (order_ == 0) {
        uint32_t n = t_->count;
        for (uint32_t i = 0; i < n; ++i) {
            LoadRecord(last ? n - i : i + 1);
            if (Visible()) {
                bof_ = eof_ = false;
                return true;
            }
        }
    } else {
        const int tag = order_ - 1;
        CdxPos& p = Scratch();
        bool ok = last ? t_->cdx->Last(tag, p) : t_->cdx->First(tag, p);
        while (ok) {
            if (p.rec >= 1 && p.rec <= t_->count) {
                LoadRecord(p.rec);
                if (Visible()) {
                    KeepPosition(p);
                    bof_ = eof_ = false;
                    return true;
                }
            }
            ok = last ? t_->cdx->Prev(tag, p) : t_->cdx->Next(tag, p);
        }
    }
    SetPhantom();
    bof_ = eof_ = true;
    return false;
}

bool Handle::GoTop() {
    Flush();
    return SharedTable::ReadMove(*this, [&] {
        found_ = false;
        return PositionFirst(false);
    });
}

bool Handle::GoBottom() {
    Flush();
    return SharedTable::ReadMove(*this, [&] {
        found_ = false;
        return PositionFirst(true);
    });
}

bool Handle::Skip(long n) {
    Flush();
    return SharedTable::ReadMove(*this, [&] { return Move(n); });
}

bool Handle::Move(long n) {
    found_ = false;
    if (n == 0) {
        if (!eof_) {
            if (recno_ > t_->count) SetPhantom();
            else LoadRecord(recno_);
        }
        return !eof_;
    }
    if (n > 0) {
        if (eof_) return false;
        bof_ = false;
        for (long i = 0; i < n; ++i) {
            if (!Step(true)) {
                SetPhantom();
                return false;
            }
        }
        return true;
    }
    if (eof_) {
        if (!PositionFirst(true)) return false;  // empty: BOF and EOF
        ++n;
    }
    bof_ = false;
    for (long i = 0; i > n; --i) {
        if (!Step(false)) {
            PositionFirst(false);
            bof_ = true;
            return !eof_;
        }
    }
    return true;
}

bool Handle::Goto(uint32_t recno) {
    Flush();
    return SharedTable::ReadMove(*this, [&] {
        found_ = false;
        bof_ = false;
        cur_.valid = false;
        if (recno < 1 || recno > t_->count) {
            SetPhantom();
            return false;
        }
        LoadRecord(recno);
        return true;
    });
}

std::string Handle::SeekKeyFor(const Value& v) const {
    if (order_ == 0) return v.Text();
    const KeyExpr& e = *t_->cdx->Tag(order_ - 1).expr;
    switch (e.KeyType()) {
        case 'N':
            return KeyExpr::EncodeNumber(v.IsNumber() ? v.Number() : ReadNumber(v.Text()));
        case 'D': {
            Date d = v.AsDate();
            if (v.IsText()) d = Date::Parse(v.Text()).value_or(Date());
            return KeyExpr::EncodeDate(d.Julian());
        }
        case 'L':
            if (v.IsLogical()) return v.Logical() ? "T" : "F";
            return v.Text().substr(0, 1);
        default:
            if (v.IsDate()) return v.AsDate().Dtos();
            if (v.IsLogical()) return v.Logical() ? "T" : "F";
            if (v.IsNumber()) {
                char b[64];
                snprintf(b, sizeof b, "%.15g", v.Number());
                return b;
            }
            return v.Text();
    }
}

bool Handle::Seek(const Value& key, bool soft) {
    if (order_ == 0)
        throw TableError(kErrNoOrder, 0, t_->path, "Seek", "Ricerca senza un ordine attivo su " + t_->path);
    return SeekRaw(SeekKeyFor(key), soft);
}

bool Handle::SeekRaw(std::string_view keyBytes, bool soft) {
    Flush();
    if (order_ == 0)
        throw TableError(kErrNoOrder, 0, t_->path, "Seek", "Ricerca senza un ordine attivo su " + t_->path);
    return SharedTable::ReadMove(*this, [&] { return SeekIn(keyBytes, soft); });
}

bool Handle::SeekIn(std::string_view keyBytes, bool soft) {
    found_ = false;
    bof_ = false;
    const int tag = order_ - 1;
    std::string probe(keyBytes.substr(0, t_->cdx->Tag(tag).keyLen));
    CdxPos& p = Scratch();
    bool ok = t_->cdx->SeekGE(tag, probe, 0, p);
    while (ok) {
        if (p.rec >= 1 && p.rec <= t_->count) {
            LoadRecord(p.rec);
            if (Visible()) break;
        }
        ok = t_->cdx->Next(tag, p);
    }
    if (!ok) {
        SetPhantom();
        return false;
    }
    KeepPosition(p);
    found_ = p.key.compare(0, probe.size(), probe) == 0;
    if (!found_ && !soft) SetPhantom();
    return found_;
}

}  // namespace bruvano
