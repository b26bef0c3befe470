// Compound index pages. Invariants kept by every change:
// - each interior entry holds the greatest (key, record) of its child subtree;
// - the nodes of one level form a doubly linked sibling chain in key order;
// - only the root may be an empty leaf; an emptied non-root node is unlinked and freed;
// - tag headers are always allocated at the end of the file, so header offsets follow
//   creation order (the tag numbers);
// - the directory header's bytes 4-7 start the free page list (each free page holds the
//   next one in its first 4 bytes), bytes 8-11 hold the table's change counter.
// Nothing read from the file is trusted: offsets, counts and packed fields are checked, and
// walks stop on a cycle (descent depth, sibling order), reporting the file as damaged.
//
// Caches: decoded pages hold their keys whole in one buffer. Interior pages, which every
// descent passes through, are kept in large numbers (a million records with nine tags need
// some eleven thousand); leaves, which random changes touch once, in a small number, the
// least recently used going first. Memory stays bounded whatever the size.
#include "table/cdx.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <functional>
#include <iterator>
#include <unordered_set>

#include "table/collation.h"
#include "table/table.h"

namespace bruvano {

namespace {

constexpr uint32_t kNone = 0xFFFFFFFF;
constexpr int kPage = 512;
constexpr int kLeafSpace = 488;
constexpr int kMaxDepth = 48;
constexpr size_t kMaxLeaves = 1024;
constexpr size_t kMaxInner = 16384;
constexpr size_t kMaxPages = 256;
constexpr uint32_t kAhead = 64 * 1024;  // read-ahead run of pages

uint32_t Le32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24); }
uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t Be32(const uint8_t* p) { return (uint32_t(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3]; }
void PutLe32(uint8_t* p, uint32_t v) { p[0] = v & 255; p[1] = (v >> 8) & 255; p[2] = (v >> 16) & 255; p[3] = v >> 24; }
void PutLe16(uint8_t* p, uint16_t v) { p[0] = v & 255; p[1] = v >> 8; }
void PutBe32(uint8_t* p, uint32_t v) { p[0] = v >> 24; p[1] = (v >> 16) & 255; p[2] = (v >> 8) & 255; p[3] = v & 255; }

int BitsFor(uint32_t x) {
    int b = 0;
    while (b < 32 && (x >> b) != 0) ++b;
    return b;
}

// Bytes of a leaf entry for these records with db bits for each count: at least three.
int EntryBytes(const std::vector<uint32_t>& recs, int db) {
    uint32_t maxRec = 0;
    for (uint32_t r : recs) maxRec = std::max(maxRec, r);
    return std::max(3, (BitsFor(maxRec) + 2 * db + 7) / 8);
}

// Fill bytes at the end of a key, counted a word at a time (keys are mostly blanks).
int TrailCount(const char* k, int len, char fill) {
    const uint64_t pattern = 0x0101010101010101ull * static_cast<uint8_t>(fill);
    int t = 0;
    while (t + 8 <= len) {
        uint64_t w;
        memcpy(&w, k + len - t - 8, 8);
        if (w != pattern) break;
        t += 8;
    }
    while (t < len && k[len - 1 - t] == fill) ++t;
    return t;
}

// Length of the common start of two keys, at most max.
int CommonPrefix(const char* a, const char* b, int max) {
    int d = 0;
    while (d + 8 <= max) {
        uint64_t x, y;
        memcpy(&x, a + d, 8);
        memcpy(&y, b + d, 8);
        if (x != y) {
            while (a[d] == b[d]) ++d;
            return d;
        }
        d += 8;
    }
    while (d < max && a[d] == b[d]) ++d;
    return d;
}

std::string Hex(uint32_t v) {
    char b[16];
    snprintf(b, sizeof b, "%u", v);
    return b;
}

}  // namespace

void CdxIndex::Node::Set(size_t i, std::string_view k, uint32_t r) {
    memcpy(keys.data() + i * L, k.data(), L);
    recs[i] = r;
}

void CdxIndex::Node::InsertAt(size_t i, std::string_view k, uint32_t r) {
    keys.insert(i * L, k.data(), L);
    recs.insert(recs.begin() + static_cast<ptrdiff_t>(i), r);
}

void CdxIndex::Node::EraseAt(size_t i) {
    keys.erase(i * L, L);
    recs.erase(recs.begin() + static_cast<ptrdiff_t>(i));
}

void CdxIndex::Damaged(const std::string& what) const {
    throw TableError(kErrCorrupt, 0, path_, "CDX",
                     "L'indice è danneggiato (" + what + "): " + kRunArchiveCheck);
}

uint32_t CdxIndex::FileSize() {
    if (size_ == 0) {
        uint64_t s = 0;
        ++reads_;
        int rc = Os().size(f_, &s);
        if (rc) throw TableError(kErrRead, rc, path_, "CDX", "Errore di lettura dell'indice " + path_ + ": " + OsErrorText(rc));
        if (s > 0x7FFFFE00u) Damaged("dimensione");
        size_ = static_cast<uint32_t>(s);
    }
    return size_;
}

// A page from the file, into a buffer valid until the next read. A walk that goes on to the
// next page of the file (leaves built in a row) reads a run of pages in one call (`run`).
const uint8_t* CdxIndex::ReadPage(uint32_t off, bool run) {
    if (off % kPage != 0 || off + kPage > FileSize()) Damaged("riferimento a pagina " + Hex(off) + " fuori dal file");
    if (!ahead_.empty() && off >= aheadAt_ && off - aheadAt_ + kPage <= ahead_.size()) return ahead_.data() + (off - aheadAt_);
    const uint32_t n = run ? std::min(kAhead, FileSize() - off) : kPage;
    std::vector<uint8_t>& buf = n > kPage ? ahead_ : one_;
    buf.resize(n);
    size_t got = 0;
    ++reads_;
    int rc = Os().read(f_, off, buf.data(), n, &got);
    if (rc) {
        ahead_.clear();
        throw TableError(kErrRead, rc, path_, "CDX", "Errore di lettura dell'indice " + path_ + ": " + OsErrorText(rc));
    }
    if (got < kPage) {
        ahead_.clear();
        Damaged("file troncato");
    }
    if (n > kPage) {
        buf.resize(got - got % kPage);
        aheadAt_ = off;
    }
    return buf.data();
}

// A raw page kept in the cache (headers, free pages).
const uint8_t* CdxIndex::Page(uint32_t off) {
    auto it = pages_.find(off);
    if (it != pages_.end()) return it->second.data();
    const uint8_t* p = ReadPage(off);
    return pages_.emplace(off, std::vector<uint8_t>(p, p + kPage)).first->second.data();
}

CdxIndex::Node& CdxIndex::Keep(uint32_t off, Node&& n) {
    return Place(off, std::make_unique<Node>(std::move(n)));
}

CdxIndex::Node& CdxIndex::Place(uint32_t off, std::unique_ptr<Node> n) {
    const size_t i = off / kPage;
    if (nodes_.size() <= i) nodes_.resize(i + 1);
    std::unique_ptr<Node>& slot = nodes_[i];
    if (slot) {
        if (slot->leaf) leafLru_.erase(slot->lru);
        Retire(slot);
    }
    slot = std::move(n);
    ++nodeCount_;
    if (slot->leaf) {
        if (spareLru_.empty()) {
            leafLru_.push_front(off);
        } else {
            leafLru_.splice(leafLru_.begin(), spareLru_, spareLru_.begin());
            leafLru_.front() = off;
        }
        slot->lru = leafLru_.begin();
    }
    return *slot;
}

void CdxIndex::Retire(std::unique_ptr<Node>& slot) {
    if (slot->leaf && spare_.size() < kMaxLeaves / 4) spare_.push_back(std::move(slot));
    slot.reset();
    --nodeCount_;
}

void CdxIndex::Forget(uint32_t off) {
    Node* n = Cached(off);
    if (!n) return;
    if (n->leaf) leafLru_.erase(n->lru);
    Retire(nodes_[off / kPage]);
}

void CdxIndex::Trim() {
    // Clean entries only: dirty ones are the pending write. Callers hold no reference here.
    // Leaves go least recently used first, down to three quarters of their bound.
    if (leafLru_.size() > kMaxLeaves) {
        for (auto l = leafLru_.end(); l != leafLru_.begin() && leafLru_.size() > kMaxLeaves * 3 / 4;) {
            --l;
            if (Cached(*l)->dirty) continue;
            const uint32_t off = *l;
            const auto gone = l++;
            spareLru_.splice(spareLru_.begin(), leafLru_, gone);
            Retire(nodes_[off / kPage]);
        }
    }
    // Interior pages: the least recently loaded clean half goes, once they pass their bound.
    const size_t inner = nodeCount_ - leafLru_.size();
    if (inner > kMaxInner) {
        std::vector<uint64_t> stamps;
        stamps.reserve(inner);
        for (const auto& n : nodes_)
            if (n && !n->leaf && !n->dirty) stamps.push_back(n->touched);
        const size_t drop = std::min(stamps.size(), inner - kMaxInner / 2);
        if (drop > 0) {
            uint64_t keep = UINT64_MAX;
            if (drop < stamps.size()) {
                std::nth_element(stamps.begin(), stamps.begin() + static_cast<ptrdiff_t>(drop), stamps.end());
                keep = stamps[drop];  // stamps are distinct: exactly `drop` are older
            }
            for (auto& n : nodes_) {
                if (n && !n->leaf && !n->dirty && n->touched < keep) {
                    n.reset();
                    --nodeCount_;
                }
            }
        }
    }
    if (pages_.size() > kMaxPages) {
        for (auto it = pages_.begin(); it != pages_.end();) {
            bool dirty = std::find(dirtyPages_.begin(), dirtyPages_.end(), it->first) != dirtyPages_.end();
            it = dirty ? std::next(it) : pages_.erase(it);
        }
    }
}

void CdxIndex::WriteFile(uint32_t off, const void* data, size_t n) {
    assert(!mayWrite_ || mayWrite_());
    int rc = Os().write(f_, off, data, n);
    if (rc) throw TableError(kErrWrite, rc, path_, "CDX", "Errore di scrittura dell'indice " + path_ + ": " + OsErrorText(rc));
}

// Direct writes (new files, bulk builds): the cached copies of the touched pages follow.
void CdxIndex::WriteBytes(uint32_t off, const void* data, size_t n) {
    WriteFile(off, data, n);
    ahead_.clear();
    for (uint32_t p = off - off % kPage; p < off + n; p += kPage) {
        Forget(p);
        auto it = pages_.find(p);
        if (it == pages_.end()) continue;
        uint32_t from = std::max(p, off), to = std::min<uint32_t>(p + kPage, off + static_cast<uint32_t>(n));
        memcpy(it->second.data() + (from - p), static_cast<const uint8_t*>(data) + (from - off), to - from);
    }
    if (size_ && off + n > size_) size_ = off + static_cast<uint32_t>(n);
    ++gen_;
}

void CdxIndex::WritePage(uint32_t off, const uint8_t* data) { WriteBytes(off, data, kPage); }

void CdxIndex::SetWord(uint32_t off, uint32_t v) {
    uint32_t page = off - off % kPage;
    Page(page);
    PutLe32(pages_[page].data() + off % kPage, v);
    if (std::find(dirtyPages_.begin(), dirtyPages_.end(), page) == dirtyPages_.end()) dirtyPages_.push_back(page);
}

void CdxIndex::DropCache() {
    pages_.clear();
    nodes_.clear();
    nodeCount_ = 0;
    leafLru_.clear();
    dirtyNodes_.clear();
    dirtyPages_.clear();
    ahead_.clear();
    size_ = 0;
    ++gen_;
}

void CdxIndex::WriteDirty() {
    // Nodes first (new pages before the pages and headers that lead to them would need a
    // dependency order; file order is as good for a reader that holds no lock, and adjacent
    // pages go out in one write), then the raw pages: tag headers, free pages, directory.
    ahead_.clear();
    std::sort(dirtyNodes_.begin(), dirtyNodes_.end());
    dirtyNodes_.erase(std::unique(dirtyNodes_.begin(), dirtyNodes_.end()), dirtyNodes_.end());
    std::vector<uint8_t> run;
    uint32_t runStart = 0;
    auto flushRun = [&] {
        if (run.empty()) return;
        WriteFile(runStart, run.data(), run.size());
        run.clear();
    };
    for (uint32_t off : dirtyNodes_) {
        Node* cached = Cached(off);
        if (!cached || !cached->dirty) continue;
        Node& n = *cached;
        const CdxTag* t = n.tag < 0 ? &dir_ : &tags_[n.tag];
        if (!run.empty() && runStart + run.size() != off) flushRun();
        if (run.empty()) runStart = off;
        size_t at = run.size();
        run.resize(at + kPage);
        if (!Encode(*t, n, run.data() + at)) Damaged("pagina " + Hex(off) + " troppo piena");
        n.dirty = false;
        if (run.size() >= 64 * kPage) flushRun();
    }
    flushRun();
    dirtyNodes_.clear();
    std::sort(dirtyPages_.begin(), dirtyPages_.end());
    for (uint32_t off : dirtyPages_) {
        if (off == 0 || !pages_.count(off)) continue;
        WriteFile(off, pages_[off].data(), kPage);
    }
    if (std::find(dirtyPages_.begin(), dirtyPages_.end(), 0u) != dirtyPages_.end()) {
        WriteFile(0, pages_[0].data(), kPage);
    }
    dirtyPages_.clear();
}

uint32_t CdxIndex::Counter() { return Word(8); }

void CdxIndex::SetCounter(uint32_t c) {
    uint8_t b[4];
    PutLe32(b, c);
    WriteBytes(8, b, 4);
}

uint32_t CdxIndex::AllocPage(bool atEnd) {
    if (!atEnd) {
        uint32_t head = Word(4);
        if (head != kNone) {
            if (head < 1024 || head % kPage || head + kPage > FileSize()) Damaged("lista delle pagine libere");
            uint32_t next = Word(head);
            if (next != kNone && (next < 1024 || next % kPage || next >= FileSize())) Damaged("lista delle pagine libere");
            SetWord(4, next);
            pages_.erase(head);
            dirtyPages_.erase(std::remove(dirtyPages_.begin(), dirtyPages_.end(), head), dirtyPages_.end());
            return head;
        }
    }
    uint32_t off = FileSize();
    size_ = off + kPage;
    return off;
}

void CdxIndex::FreePage(uint32_t off) {
    Forget(off);
    std::vector<uint8_t> page(kPage, 0);
    PutLe32(page.data(), Word(4));
    pages_[off] = std::move(page);
    if (std::find(dirtyPages_.begin(), dirtyPages_.end(), off) == dirtyPages_.end()) dirtyPages_.push_back(off);
    SetWord(4, off);
}

uint32_t CdxIndex::Root(const CdxTag& t) {
    uint32_t r = Word(t.header);
    if (r < 1024 || r % kPage || r + kPage > FileSize()) Damaged("radice del tag " + t.name);
    return r;
}

void CdxIndex::SetRoot(const CdxTag& t, uint32_t root) { SetWord(t.header, root); }

int CdxIndex::CompareKeys(const CdxTag& t, std::string_view a, std::string_view b) const {
    if (t.collate) return CollateCompare(a, b);
    int c = memcmp(a.data(), b.data(), std::min(a.size(), b.size()));
    if (c) return c < 0 ? -1 : 1;
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

bool CdxIndex::Ge(const CdxTag& t, std::string_view key, uint32_t keyRec, std::string_view probe, uint32_t rec) const {
    size_t n = std::min<size_t>(probe.size(), t.keyLen);
    int c = CompareKeys(t, key.substr(0, n), probe.substr(0, n));
    if (c) return c > 0;
    if (probe.size() > static_cast<size_t>(t.keyLen)) return false;
    if (probe.size() < static_cast<size_t>(t.keyLen)) return true;
    return keyRec >= rec;
}

// ---- node coding ----

bool CdxIndex::Encode(const CdxTag& t, const Node& n, uint8_t* out) const {
    const int L = t.keyLen;
    if (n.leaf) return EncodeLeaf(t, n, out);
    memset(out, 0, kPage);
    const size_t count = n.Count();
    PutLe16(out, static_cast<uint16_t>(n.root ? 1 : 0));
    PutLe16(out + 2, static_cast<uint16_t>(count));
    PutLe32(out + 4, n.left);
    PutLe32(out + 8, n.right);
    if (count > static_cast<size_t>((kPage - 12) / (L + 8))) return false;
    uint8_t* p = out + 12;
    for (size_t i = 0; i < count; ++i) {
        memcpy(p, n.KeyPtr(i), L);
        PutBe32(p + L, n.recs[i]);
        PutBe32(p + L + 4, n.child[i]);
        p += L + 8;
    }
    return true;
}

// Every save writes a leaf per tag: the entries go in as whole words into a padded page (the
// bytes past an entry are zero and the next entry or the keys cover them), the keys after.
bool CdxIndex::EncodeLeaf(const CdxTag& t, const Node& n, uint8_t* out) const {
    const int L = t.keyLen;
    const size_t count = n.Count();
    const int db = BitsFor(static_cast<uint32_t>(L));
    int bytes = EntryBytes(n.recs, db);
    int rb = std::min(32, bytes * 8 - 2 * db);
    if (count * bytes > static_cast<size_t>(kLeafSpace)) return false;
    if (n.dup.size() != count || n.trail.size() != count) return false;
    uint8_t page[kPage + 8];
    memset(page, 0, sizeof page);
    const uint64_t recMask = (uint64_t(1) << rb) - 1;
    int keyBytes = 0;
    uint8_t* e = page + 24;
    for (size_t i = 0; i < count; ++i, e += bytes) {
        const int dup = n.dup[i], trail = n.trail[i];
        if (dup + trail > L) return false;
        keyBytes += L - dup - trail;
        const uint64_t v = (uint64_t(n.recs[i]) & recMask) | (uint64_t(dup) << rb) | (uint64_t(trail) << (rb + db));
        memcpy(e, &v, 8);
    }
    const int keyPos = kPage - keyBytes;
    const int freeBytes = keyPos - 24 - static_cast<int>(count) * bytes;
    if (freeBytes < 0) return false;
    // Keys from the lowest (the last entry's) up, in words: a word past a key's end lands on
    // the key above it, written next, or on the page's padding after the first key.
    int at = keyPos;
    const size_t have = n.keys.size();
    for (size_t i = count; i-- > 0;) {
        const int stored = L - n.dup[i] - n.trail[i];
        const size_t from = i * L + n.dup[i];
        if (from + stored + 7 < have) {
            for (int j = 0; j < stored; j += 8) memcpy(page + at + j, n.keys.data() + from + j, 8);
        } else {
            memcpy(page + at, n.keys.data() + from, stored);
        }
        at += stored;
    }
    memcpy(out, page, kPage);
    PutLe16(out, static_cast<uint16_t>(2 | (n.root ? 1 : 0)));
    PutLe16(out + 2, static_cast<uint16_t>(count));
    PutLe32(out + 4, n.left);
    PutLe32(out + 8, n.right);
    PutLe16(out + 12, static_cast<uint16_t>(freeBytes));
    PutLe32(out + 14, rb >= 32 ? 0xFFFFFFFFu : (uint32_t(1) << rb) - 1);
    out[18] = static_cast<uint8_t>((1 << db) - 1);
    out[19] = static_cast<uint8_t>((1 << db) - 1);
    out[20] = static_cast<uint8_t>(rb);
    out[21] = static_cast<uint8_t>(db);
    out[22] = static_cast<uint8_t>(db);
    out[23] = static_cast<uint8_t>(bytes);
    return true;
}

CdxIndex::Node CdxIndex::Decode(const CdxTag& t, uint32_t off, const uint8_t* p) const {
    Node n;
    DecodeInto(t, off, p, n);
    return n;
}

// Into a node that may have held another page: its buffers are reused as they are.
void CdxIndex::DecodeInto(const CdxTag& t, uint32_t off, const uint8_t* p, Node& n) const {
    n.child.clear();
    n.dup.clear();
    n.trail.clear();
    n.used = 0;
    n.dirty = false;
    n.tag = -1;
    n.touched = 0;
    const int L = t.keyLen;
    n.L = L;
    uint16_t attr = Le16(p);
    if (attr > 3) Damaged("pagina " + Hex(off) + " non riconosciuta");
    n.leaf = attr & 2;
    n.root = attr & 1;
    int count = Le16(p + 2);
    n.left = Le32(p + 4);
    n.right = Le32(p + 8);
    auto badLink = [&](uint32_t x) { return x != kNone && (x < 1024 || x % kPage || x == off); };
    if (badLink(n.left) || badLink(n.right)) Damaged("collegamenti della pagina " + Hex(off));
    if (!n.leaf) {
        if (count < 1 || count > (kPage - 12) / (L + 8)) Damaged("pagina " + Hex(off) + " con numero di chiavi errato");
        const uint8_t* q = p + 12;
        n.keys.resize(size_t(count) * L);
        n.recs.resize(count);
        n.child.resize(count);
        for (int i = 0; i < count; ++i) {
            memcpy(n.keys.data() + size_t(i) * L, q, L);
            n.recs[i] = Be32(q + L);
            n.child[i] = Be32(q + L + 4);
            if (n.child[i] < 1024 || n.child[i] % kPage || n.child[i] == off) Damaged("figlio della pagina " + Hex(off));
            q += L + 8;
        }
        return;
    }
    int bytes = p[23], rb = p[20], db = p[21], tb = p[22];
    if (bytes < 1 || bytes > 8 || rb < 1 || rb > 32 || db > 8 || tb > 8 || rb + db + tb > bytes * 8 ||
        count * bytes > kLeafSpace)
        Damaged("foglia " + Hex(off) + " con intestazione errata");
    uint32_t recMask = Le32(p + 14) & (rb >= 32 ? 0xFFFFFFFFu : (uint32_t(1) << rb) - 1);
    // Leaves are decoded for every change a page takes: entries are read a word at a time
    // from a padded copy, and key bytes copied in words that may run past their end into
    // room that the next copy (or the slack cut at the end) covers.
    uint8_t page[kPage + 8] = {};
    memcpy(page, p, kPage);
    const uint64_t entryMask = bytes == 8 ? ~0ull : (uint64_t(1) << (8 * bytes)) - 1;
    const uint64_t fillWord = 0x0101010101010101ull * static_cast<uint8_t>(t.fill);
    auto copy = [](char* dst, const void* src, int len) {
        for (int j = 0; j < len; j += 8) {
            uint64_t w;
            memcpy(&w, static_cast<const char*>(src) + j, 8);
            memcpy(dst + j, &w, 8);
        }
    };
    int keyPos = kPage;
    // Room for a few more keys: a save inserts into the leaf it just decoded, and a node
    // taken from the spare ones keeps its buffers, so neither allocates again.
    const size_t room = size_t(count) + 8;
    n.keys.reserve(room * L + 8);
    n.recs.reserve(room);
    n.dup.reserve(room);
    n.trail.reserve(room);
    n.keys.resize(size_t(count) * L + 8);
    n.recs.resize(count);
    n.dup.resize(count);
    n.trail.resize(count);
    char* k = n.keys.data();
    for (int i = 0; i < count; ++i, k += L) {
        uint64_t v;
        memcpy(&v, page + 24 + i * bytes, 8);
        v &= entryMask;
        int dup = static_cast<int>((v >> rb) & ((1u << db) - 1));
        int trail = static_cast<int>((v >> (rb + db)) & ((1u << tb) - 1));
        if (dup + trail > L || (i == 0 && dup > 0)) Damaged("foglia " + Hex(off) + " con chiavi errate");
        int stored = L - dup - trail;
        keyPos -= stored;
        if (keyPos < 24 + count * bytes) Damaged("foglia " + Hex(off) + " oltre lo spazio della pagina");
        if (L >= 8) {
            if (dup) copy(k, k - L, dup);
            copy(k + dup, page + keyPos, stored);
            for (int j = 0; j < trail; j += 8) memcpy(k + dup + stored + j, &fillWord, 8);
        } else {
            if (dup) memcpy(k, k - L, dup);
            memcpy(k + dup, page + keyPos, stored);
            memset(k + dup + stored, t.fill, trail);
        }
        n.recs[i] = static_cast<uint32_t>(v) & recMask;
        n.dup[i] = static_cast<uint8_t>(dup);
        n.trail[i] = static_cast<uint8_t>(trail);
    }
    n.keys.resize(size_t(count) * L);
    if (Le16(p + 12) != keyPos - 24 - count * bytes) Damaged("foglia " + Hex(off) + " con spazio libero errato");
    // The keys stay packed as the page has them (a page of another program may share or
    // cut less than this engine would; it stays valid).
    n.used = kPage - keyPos;
}

const CdxIndex::Node& CdxIndex::Load(const CdxTag& t, uint32_t off, bool run) {
    if (Node* hit = Cached(off)) {
        if (hit->leaf) leafLru_.splice(leafLru_.begin(), leafLru_, hit->lru);
        else hit->touched = ++clock_;
        return *hit;
    }
    // The decoded node is the cached form: the raw page is kept only when it was cached raw
    // already (a header or free page read as a node is damage, reported by Decode).
    const uint8_t* raw = nullptr;
    auto r = pages_.find(off);
    if (r != pages_.end()) raw = r->second.data();
    else raw = ReadPage(off, run);
    std::unique_ptr<Node> n;
    if (spare_.empty()) {
        n = std::make_unique<Node>();
    } else {
        n = std::move(spare_.back());
        spare_.pop_back();
    }
    DecodeInto(t, off, raw, *n);
    n->tag = &t == &dir_ ? -1 : static_cast<int>(&t - tags_.data());
    n->touched = ++clock_;
    if (r != pages_.end()) pages_.erase(r);
    return Place(off, std::move(n));
}

CdxIndex::Node& CdxIndex::Mut(const CdxTag& t, uint32_t off) {
    Node& n = const_cast<Node&>(Load(t, off));
    if (!n.dirty) {
        n.dirty = true;
        dirtyNodes_.push_back(off);
    }
    ++gen_;
    return n;
}

CdxIndex::Node& CdxIndex::NewNode(const CdxTag& t, uint32_t off, bool leaf) {
    Node n;
    n.L = t.keyLen;
    n.leaf = leaf;
    n.dirty = true;
    n.tag = &t == &dir_ ? -1 : static_cast<int>(&t - tags_.data());
    n.touched = ++clock_;
    dirtyNodes_.push_back(off);
    return Keep(off, std::move(n));
}

bool CdxIndex::Fits(const CdxTag& t, const Node& n) const {
    const int L = t.keyLen;
    if (!n.leaf) return n.Count() <= static_cast<size_t>((kPage - 12) / (L + 8));
    const int db = BitsFor(static_cast<uint32_t>(L));
    const int bytes = EntryBytes(n.recs, db);
    const int entries = static_cast<int>(n.Count()) * bytes;
    return entries <= kLeafSpace && entries + n.used <= kLeafSpace;
}

// A key into a leaf: it packs against the one before it, and the one after it against it.
void CdxIndex::LeafInsert(const CdxTag& t, Node& n, size_t i, std::string_view key, uint32_t rec) const {
    const int L = t.keyLen;
    n.InsertAt(i, key, rec);
    const int trail = TrailCount(n.KeyPtr(i), L, t.fill);
    const int dup = i ? CommonPrefix(n.KeyPtr(i - 1), n.KeyPtr(i), L - trail) : 0;
    n.trail.insert(n.trail.begin() + static_cast<ptrdiff_t>(i), static_cast<uint8_t>(trail));
    n.dup.insert(n.dup.begin() + static_cast<ptrdiff_t>(i), static_cast<uint8_t>(dup));
    n.used += L - dup - trail;
    if (i + 1 < n.Count()) {
        const int next = CommonPrefix(n.KeyPtr(i), n.KeyPtr(i + 1), L - n.trail[i + 1]);
        n.used += n.dup[i + 1] - next;
        n.dup[i + 1] = static_cast<uint8_t>(next);
    }
}

void CdxIndex::LeafErase(const CdxTag& t, Node& n, size_t i) const {
    const int L = t.keyLen;
    n.used -= L - n.dup[i] - n.trail[i];
    n.EraseAt(i);
    n.dup.erase(n.dup.begin() + static_cast<ptrdiff_t>(i));
    n.trail.erase(n.trail.begin() + static_cast<ptrdiff_t>(i));
    if (i < n.Count()) {
        const int next = i ? CommonPrefix(n.KeyPtr(i - 1), n.KeyPtr(i), L - n.trail[i]) : 0;
        n.used += n.dup[i] - next;
        n.dup[i] = static_cast<uint8_t>(next);
    }
}

void CdxIndex::Pack(const CdxTag& t, Node& n) const {
    const int L = t.keyLen;
    const size_t count = n.Count();
    n.dup.resize(count);
    n.trail.resize(count);
    n.used = 0;
    for (size_t i = 0; i < count; ++i) {
        const int trail = TrailCount(n.KeyPtr(i), L, t.fill);
        const int dup = i ? CommonPrefix(n.KeyPtr(i - 1), n.KeyPtr(i), L - trail) : 0;
        n.trail[i] = static_cast<uint8_t>(trail);
        n.dup[i] = static_cast<uint8_t>(dup);
        n.used += L - dup - trail;
    }
}

// First entry of the node that is >= (probe, rec); n.Count() when none.
size_t CdxIndex::LowerBound(const CdxTag& t, const Node& n, std::string_view probe, uint32_t rec) const {
    size_t lo = 0, hi = n.Count();
    while (lo < hi) {
        size_t mid = (lo + hi) / 2;
        if (Ge(t, n.Key(mid), n.recs[mid], probe, rec)) hi = mid;
        else lo = mid + 1;
    }
    return lo;
}

// ---- changes ----

uint32_t CdxIndex::Descend(const CdxTag& t, std::string_view probe, uint32_t rec, std::vector<PathStep>* path) {
    uint32_t off = Root(t);
    for (int depth = 0;; ++depth) {
        if (depth > kMaxDepth) Damaged("ciclo nei collegamenti delle pagine");
        const Node& n = Load(t, off);
        if (n.leaf) return off;
        size_t i = std::min(LowerBound(t, n, probe, rec), n.Count() - 1);
        if (path) path->push_back({off, static_cast<int>(i)});
        off = n.child[i];
    }
}

void CdxIndex::SetMaxInParent(const CdxTag& t, std::vector<PathStep>& path, size_t level, std::string_view key,
                              uint32_t rec) {
    for (; level > 0; --level) {
        PathStep ps = path[level - 1];
        const Node& cur = Load(t, ps.page);
        if (ps.idx >= static_cast<int>(cur.Count())) Damaged("percorso");
        if (cur.Is(ps.idx, key, rec)) return;
        Node& p = Mut(t, ps.page);
        p.Set(ps.idx, key, rec);
        if (ps.idx + 1 != static_cast<int>(p.Count())) return;
    }
}

// The node at off (reached through path[0..level-1]) was changed in place: split it when it
// no longer fits a page, and keep the greatest entries of the parents true.
void CdxIndex::Settle(const CdxTag& t, std::vector<PathStep>& path, size_t level, uint32_t off) {
    const int L = t.keyLen;
    Node& n = Mut(t, off);
    n.root = level == 0;
    if (Fits(t, n)) {
        if (n.Count() > 0) {
            const std::string max(n.Key(n.Count() - 1));
            SetMaxInParent(t, path, level, max, n.recs.back());
        }
        return;
    }
    if (n.Count() < 2) Damaged("chiave troppo lunga");
    // Split: the left half stays in this page, the right half gets a new one.
    const size_t half = n.Count() / 2;
    uint32_t roff = AllocPage(false);
    Node& r = NewNode(t, roff, n.leaf);
    r.keys.assign(n.keys, half * L, std::string::npos);
    r.recs.assign(n.recs.begin() + static_cast<ptrdiff_t>(half), n.recs.end());
    n.keys.resize(half * L);
    n.recs.resize(half);
    if (n.leaf) {
        r.dup.assign(n.dup.begin() + static_cast<ptrdiff_t>(half), n.dup.end());
        r.trail.assign(n.trail.begin() + static_cast<ptrdiff_t>(half), n.trail.end());
        r.dup[0] = 0;  // the first key of a page shares nothing
        n.dup.resize(half);
        n.trail.resize(half);
        n.used = r.used = 0;
        for (size_t i = 0; i < n.Count(); ++i) n.used += L - n.dup[i] - n.trail[i];
        for (size_t i = 0; i < r.Count(); ++i) r.used += L - r.dup[i] - r.trail[i];
    }
    if (!n.leaf) {
        r.child.assign(n.child.begin() + static_cast<ptrdiff_t>(half), n.child.end());
        n.child.resize(half);
    }
    n.root = r.root = false;
    r.left = off;
    r.right = n.right;
    n.right = roff;
    if (r.right != kNone) Mut(t, r.right).left = roff;
    if (!Fits(t, n) || !Fits(t, r)) Damaged("chiave troppo lunga");
    const std::string lmax(n.Key(n.Count() - 1)), rmax(r.Key(r.Count() - 1));
    const uint32_t lrec = n.recs.back(), rrec = r.recs.back();
    if (level == 0) {
        uint32_t roo = AllocPage(false);
        Node& root = NewNode(t, roo, false);
        root.root = true;
        root.keys = lmax + rmax;
        root.recs = {lrec, rrec};
        root.child = {off, roff};
        SetRoot(t, roo);
        return;
    }
    PathStep ps = path[level - 1];
    Node& p = Mut(t, ps.page);
    if (ps.idx >= static_cast<int>(p.Count())) Damaged("percorso");
    p.Set(ps.idx, lmax, lrec);
    p.child[ps.idx] = off;
    p.InsertAt(ps.idx + 1, rmax, rrec);
    p.child.insert(p.child.begin() + ps.idx + 1, roff);
    Settle(t, path, level - 1, ps.page);
}

void CdxIndex::Insert(int tag, std::string_view key, uint32_t rec) {
    Trim();
    const CdxTag& t = tag < 0 ? dir_ : tags_[tag];
    if (key.size() != static_cast<size_t>(t.keyLen)) Damaged("chiave di lunghezza errata");
    std::vector<PathStep>& path = steps_;
    path.clear();
    uint32_t leaf = Descend(t, key, rec, &path);
    Node& n = Mut(t, leaf);
    LeafInsert(t, n, LowerBound(t, n, key, rec), key, rec);
    Settle(t, path, path.size(), leaf);
}

void CdxIndex::RemoveFromParent(const CdxTag& t, std::vector<PathStep>& path, size_t level) {
    // The node at `level` (child path[level-1]) is empty: unlink and free it.
    PathStep ps = path[level - 1];
    Node& p = Mut(t, ps.page);
    if (ps.idx >= static_cast<int>(p.Count())) Damaged("percorso");
    uint32_t off = p.child[ps.idx];
    uint32_t left, right;
    {
        const Node& n = Load(t, off);
        left = n.left;
        right = n.right;
    }
    if (left != kNone) Mut(t, left).right = right;
    if (right != kNone) Mut(t, right).left = left;
    FreePage(off);
    p.EraseAt(ps.idx);
    p.child.erase(p.child.begin() + ps.idx);
    if (p.Count() > 0) {
        Settle(t, path, level - 1, ps.page);
        return;
    }
    if (level - 1 == 0) {
        // The tree is empty again: the root becomes an empty leaf.
        Node root;
        root.L = t.keyLen;
        root.tag = p.tag;
        root.dirty = true;
        root.root = true;
        root.touched = ++clock_;
        Keep(ps.page, std::move(root));
        return;
    }
    RemoveFromParent(t, path, level - 1);
}

bool CdxIndex::Remove(int tag, std::string_view key, uint32_t rec) {
    Trim();
    const CdxTag& t = tag < 0 ? dir_ : tags_[tag];
    std::vector<PathStep>& path = steps_;
    path.clear();
    uint32_t leaf = Descend(t, key, rec, &path);
    const Node& c = Load(t, leaf);
    size_t i = LowerBound(t, c, key, rec);
    if (i == c.Count() || !c.Is(i, key, rec)) return false;
    Node& n = Mut(t, leaf);
    LeafErase(t, n, i);
    if (n.Count() == 0 && !path.empty()) {
        RemoveFromParent(t, path, path.size());
        return true;
    }
    Settle(t, path, path.size(), leaf);
    return true;
}

// ---- positions ----

uint32_t CdxIndex::RecAhead(const CdxPos& p, int ahead) const {
    const Node* n = Cached(p.page);
    if (!n || !n->leaf) return 0;
    const long i = long(p.idx) + ahead;
    return i >= 0 && i < long(n->Count()) ? n->recs[size_t(i)] : 0;
}

void CdxIndex::At(CdxPos& p, uint32_t page, int idx, const Node& n) const {
    p.page = page;
    p.idx = idx;
    p.key.assign(n.KeyPtr(idx), n.L);
    p.rec = n.recs[idx];
    p.gen = gen_;
    p.valid = true;
}

bool CdxIndex::First(int tag, CdxPos& p) {
    Trim();
    const CdxTag& t = tags_[tag];
    uint32_t off = Root(t);
    for (int depth = 0;; ++depth) {
        if (depth > kMaxDepth) Damaged("ciclo nei collegamenti delle pagine");
        const Node& n = Load(t, off);
        if (n.leaf) {
            p.page = off;
            p.idx = -1;
            p.key.clear();
            p.rec = 0;
            p.gen = gen_;
            p.valid = true;
            return Next(tag, p);
        }
        off = n.child.front();
    }
}

bool CdxIndex::Last(int tag, CdxPos& p) {
    Trim();
    const CdxTag& t = tags_[tag];
    uint32_t off = Root(t);
    for (int depth = 0;; ++depth) {
        if (depth > kMaxDepth) Damaged("ciclo nei collegamenti delle pagine");
        const Node& n = Load(t, off);
        if (n.leaf) {
            p.page = off;
            p.idx = static_cast<int>(n.Count());
            p.key.clear();
            p.rec = 0;
            p.gen = gen_;
            p.valid = true;
            return Prev(tag, p);
        }
        off = n.child.back();
    }
}

bool CdxIndex::SeekGE(int tag, std::string_view probe, uint32_t rec, CdxPos& p) {
    Trim();
    const CdxTag& t = tags_[tag];
    uint32_t leaf = Descend(t, probe, rec, nullptr);
    const Node& n = Load(t, leaf);
    int i = static_cast<int>(LowerBound(t, n, probe, rec));
    p.page = leaf;
    p.idx = i - 1;
    p.gen = gen_;
    p.valid = true;
    if (i > 0) {
        p.key.assign(n.KeyPtr(i - 1), n.L);
        p.rec = n.recs[i - 1];
    } else {
        p.key.clear();
        p.rec = 0;
    }
    return Next(tag, p);
}

// Brings a position made before the pages changed back onto its entry, or onto the first
// entry after it when the entry is gone (then false).
bool CdxIndex::Fix(int tag, CdxPos& p) {
    if (p.gen == gen_) return true;
    const CdxTag& t = tags_[tag];
    uint32_t leaf = Descend(t, p.key, p.rec, nullptr);
    const Node& n = Load(t, leaf);
    int i = static_cast<int>(LowerBound(t, n, p.key, p.rec));
    p.page = leaf;
    p.gen = gen_;
    if (i < static_cast<int>(n.Count()) && n.Is(i, p.key, p.rec)) {
        p.idx = i;
        return true;
    }
    p.idx = i - 1;  // just before the first greater entry; key/rec keep the old entry
    return false;
}

bool CdxIndex::Next(int tag, CdxPos& p) {
    Trim();
    const CdxTag& t = tags_[tag];
    Fix(tag, p);
    // p keeps the entry it stands on until the next one is found: the order check across
    // pages compares with it.
    const bool hadPrev = p.idx >= 0 || !p.key.empty();
    uint32_t page = p.page;
    int idx = p.idx + 1;
    for (int hops = 0;; ++hops) {
        const Node& n = Load(t, page);
        if (!n.leaf) Damaged("foglia attesa alla pagina " + Hex(page));
        if (idx < static_cast<int>(n.Count())) {
            if (hadPrev && hops > 0) {
                int c = CompareKeys(t, n.Key(idx), p.key);
                if (c < 0 || (c == 0 && n.recs[idx] <= p.rec)) Damaged("ordine delle chiavi tra le pagine");
            }
            At(p, page, idx, n);
            return true;
        }
        if (n.right == kNone) break;
        uint32_t from = page;
        page = n.right;
        if (hops > 100000) Damaged("ciclo nei collegamenti delle pagine");
        const Node& r = Load(t, page, page == from + kPage);
        if (r.left != from) Damaged("collegamenti tra le pagine " + Hex(from) + " e " + Hex(page));
        idx = 0;
    }
    p.valid = false;
    return false;
}

bool CdxIndex::Prev(int tag, CdxPos& p) {
    Trim();
    const CdxTag& t = tags_[tag];
    Fix(tag, p);
    uint32_t page = p.page;
    // After Fix, idx points at the entry itself or just before the first greater one.
    int idx = p.idx;
    {
        const Node& n = Load(t, page);
        if (idx >= 0 && idx < static_cast<int>(n.Count()) && n.Is(idx, p.key, p.rec)) --idx;
        else if (idx >= static_cast<int>(n.Count())) idx = static_cast<int>(n.Count()) - 1;
    }
    for (int hops = 0;; ++hops) {
        const Node& n = Load(t, page);
        if (!n.leaf) Damaged("foglia attesa alla pagina " + Hex(page));
        if (idx >= 0 && idx < static_cast<int>(n.Count())) {
            if (hops > 0 && !p.key.empty()) {
                int c = CompareKeys(t, n.Key(idx), p.key);
                if (c > 0 || (c == 0 && n.recs[idx] >= p.rec)) Damaged("ordine delle chiavi tra le pagine");
            }
            At(p, page, idx, n);
            return true;
        }
        if (n.left == kNone) break;
        uint32_t from = page;
        page = n.left;
        if (hops > 100000) Damaged("ciclo nei collegamenti delle pagine");
        const Node& l = Load(t, page);
        if (l.right != from) Damaged("collegamenti tra le pagine " + Hex(page) + " e " + Hex(from));
        idx = static_cast<int>(l.Count()) - 1;
    }
    p.valid = false;
    return false;
}

// ---- file and tags ----

void CdxIndex::WriteTagHeader(uint32_t off, int keyLen, uint8_t options, const std::string& expr, uint32_t root) {
    std::vector<uint8_t> h(1024, 0);
    PutLe32(h.data(), root);
    PutLe32(h.data() + 4, kNone);
    PutLe16(h.data() + 12, static_cast<uint16_t>(keyLen));
    h[14] = options;
    h[15] = 1;
    if (!expr.empty()) {
        PutLe16(h.data() + 510, static_cast<uint16_t>(expr.size() + 1));
        memcpy(h.data() + 512, expr.data(), expr.size());
    }
    WriteBytes(off, h.data(), h.size());
}

std::unique_ptr<CdxIndex> CdxIndex::Create(OsFile* f, std::string path) {
    std::unique_ptr<CdxIndex> x(new CdxIndex(f, std::move(path)));
    int rc = Os().truncate(f, 0);
    if (rc) throw TableError(kErrCreate, rc, x->path_, "CDX", "Impossibile creare l'indice " + x->path_ + ": " + OsErrorText(rc));
    x->size_ = 0;
    x->dir_ = CdxTag{"", 0, 10, false, ' ', nullptr};
    x->WriteTagHeader(0, 10, 0x60, "", 1024);
    x->size_ = 1024;
    Node root;
    root.L = 10;
    root.root = true;
    uint8_t buf[kPage];
    x->Encode(x->dir_, root, buf);
    x->WritePage(1024, buf);
    return x;
}

std::string CdxIndex::TagNameKey(std::string_view name) const {
    std::string k(name.substr(0, 10));
    k.resize(10, ' ');
    return k;
}

int CdxIndex::FindTag(std::string_view name) const {
    std::string n = Upper(name);
    for (size_t i = 0; i < tags_.size(); ++i)
        if (tags_[i].name == n) return static_cast<int>(i);
    return -1;
}

void CdxIndex::ReadTags(const std::vector<FieldInfo>& fields) {
    tags_.clear();
    // Walk the directory's leaves in name order.
    std::vector<CdxEntry> dir;
    uint32_t off = Root(dir_);
    for (int depth = 0;; ++depth) {
        if (depth > kMaxDepth) Damaged("ciclo nella directory dei tag");
        const Node& n = Load(dir_, off);
        if (n.leaf) break;
        off = n.child.front();
    }
    std::unordered_set<uint32_t> seen;
    while (off != kNone) {
        if (!seen.insert(off).second || seen.size() > 64) Damaged("ciclo nella directory dei tag");
        const Node& n = Load(dir_, off);
        if (!n.leaf) Damaged("directory dei tag");
        for (size_t i = 0; i < n.Count(); ++i) dir.push_back({std::string(n.Key(i)), n.recs[i]});
        off = n.right;
    }
    if (dir.size() > 255) Damaged("troppi tag");
    std::sort(dir.begin(), dir.end(), [](const CdxEntry& a, const CdxEntry& b) { return a.rec < b.rec; });
    for (const auto& d : dir) {
        uint32_t h = d.rec;
        if (h < 1024 || h % kPage || h + 1024 > FileSize()) Damaged("intestazione del tag");
        const uint8_t* p0 = Page(h);
        int keyLen = Le16(p0 + 12);
        uint8_t options = p0[14];
        std::string name = d.key;
        while (!name.empty() && (name.back() == ' ' || name.back() == '\0')) name.pop_back();
        if (keyLen < 1 || keyLen > 240 || !(options & 0x20)) Damaged("intestazione del tag " + name);
        if (options & 0x08) Damaged("tag " + name + " con condizione, non gestito");
        int exprLen = Le16(p0 + 510);
        const uint8_t* p1 = Page(h + 512);
        if (exprLen < 1 || exprLen > 512) Damaged("espressione del tag " + name);
        std::string text(reinterpret_cast<const char*>(p1), exprLen);
        text.resize(strnlen(text.c_str(), text.size()));
        std::string err;
        auto ke = KeyExpr::Compile(text, fields, &err);
        if (!ke) Damaged("espressione \"" + text + "\" del tag " + name + ": " + err);
        if (ke->KeyLength() != keyLen) Damaged("lunghezza della chiave del tag " + name);
        CdxTag t;
        t.name = name;
        t.header = h;
        t.keyLen = keyLen;
        t.collate = ke->KeyType() == 'C';
        t.fill = (ke->KeyType() == 'N' || ke->KeyType() == 'D') ? '\0' : ' ';
        t.expr = std::make_shared<KeyExpr>(std::move(*ke));
        tags_.push_back(std::move(t));
    }
}

uint32_t CdxIndex::RootsSum() {
    uint32_t sum = 2166136261u;
    auto add = [&](uint32_t off) {
        const uint8_t* p = ReadPage(off);
        for (int i = 0; i < kPage; ++i) sum = (sum ^ p[i]) * 16777619u;
    };
    add(0);
    add(Root(dir_));
    for (const CdxTag& t : tags_) {
        add(t.header);
        add(t.header + kPage);
        add(Root(t));
    }
    return sum;
}

std::unique_ptr<CdxIndex> CdxIndex::Open(OsFile* f, std::string path, const std::vector<FieldInfo>& fields) {
    std::unique_ptr<CdxIndex> x(new CdxIndex(f, std::move(path)));
    if (x->FileSize() < 1536 || x->FileSize() % kPage) x->Damaged("dimensione del file");
    const uint8_t* h = x->Page(0);
    if (Le16(h + 12) != 10 || !(h[14] & 0x40)) x->Damaged("non è un indice composto");
    x->dir_ = CdxTag{"", 0, 10, false, ' ', nullptr};
    x->ReadTags(fields);
    return x;
}

std::vector<uint32_t> CdxIndex::SortKeys(bool collate, CdxKeys& keys) {
    const size_t n = keys.Count();
    const int L = keys.keyLen;
    // Rank bytes: distinct bytes have distinct weights, so the collation order of equal-length
    // keys is the byte order of their ranks. Keys are turned into their ranks in place, sorted
    // with the plain byte order and turned back: no second copy of the keys.
    uint8_t rank[256], unrank[256];
    {
        int idx[256];
        for (int i = 0; i < 256; ++i) idx[i] = i;
        std::sort(idx, idx + 256, [](int a, int b) {
            return CollationWeight(static_cast<unsigned char>(a)) < CollationWeight(static_cast<unsigned char>(b));
        });
        for (int i = 0; i < 256; ++i) rank[idx[i]] = static_cast<uint8_t>(i);
        for (int i = 0; i < 256; ++i) unrank[rank[i]] = static_cast<uint8_t>(i);
    }
    auto map = [&](const uint8_t* table) {
        for (char& c : keys.keys) c = static_cast<char>(table[static_cast<unsigned char>(c)]);
    };
    if (collate) map(rank);
    // The first sixteen bytes of each key as two numbers decide most comparisons (a date
    // and the start of a name), so that the keys themselves are seldom looked at.
    struct Item {
        uint64_t head[2];
        uint32_t at;
    };
    std::vector<Item> items(n);
    for (size_t i = 0; i < n; ++i) {
        uint8_t b[16] = {};
        memcpy(b, keys.Key(i), std::min(L, 16));
        Item& it = items[i];
        it.head[0] = it.head[1] = 0;
        for (int j = 0; j < 8; ++j) it.head[0] = it.head[0] << 8 | b[j];
        for (int j = 8; j < 16; ++j) it.head[1] = it.head[1] << 8 | b[j];
        it.at = static_cast<uint32_t>(i);
    }
    const int rest = std::max(0, L - 16);
    std::sort(items.begin(), items.end(), [&](const Item& a, const Item& b) {
        if (a.head[0] != b.head[0]) return a.head[0] < b.head[0];
        if (a.head[1] != b.head[1]) return a.head[1] < b.head[1];
        if (rest) {
            int c = memcmp(keys.Key(a.at) + 16, keys.Key(b.at) + 16, rest);
            if (c) return c < 0;
        }
        return a.at < b.at;  // equal keys in record order
    });
    if (collate) map(unrank);
    std::vector<uint32_t> order(n);
    for (size_t i = 0; i < n; ++i) order[i] = items[i].at;
    return order;
}

void CdxIndex::AddTag(const std::string& name, std::shared_ptr<KeyExpr> expr, const CdxKeys& keys,
                      const std::vector<uint32_t>& order) {
    CdxTag t;
    t.name = Upper(name);
    t.keyLen = expr->KeyLength();
    t.collate = expr->KeyType() == 'C';
    t.fill = (expr->KeyType() == 'N' || expr->KeyType() == 'D') ? '\0' : ' ';
    t.expr = expr;
    const int L = t.keyLen;
    if (keys.keyLen != L) Damaged("chiave di lunghezza errata");
    // The header first, at the end of the file: header offsets follow creation order.
    t.header = FileSize();
    WriteTagHeader(t.header, L, 0x20, expr->Text(), kNone);

    // One level of the tree: its pages in order, with the greatest entry of each.
    struct Level {
        std::vector<uint32_t> pages;
        std::string max;
        std::vector<uint32_t> maxRec;
    };
    // Writes `count` nodes one after the other at the end of the file, in runs of pages;
    // fill(k, node) makes node k.
    auto writeLevel = [&](size_t count, const std::function<void(size_t, Node&)>& fill) {
        Level lv;
        const uint32_t first = FileSize();
        std::vector<uint8_t> run;
        uint32_t runStart = first;
        Node n;
        n.L = L;
        for (size_t k = 0; k < count; ++k) {
            n.keys.clear();
            n.recs.clear();
            n.child.clear();
            fill(k, n);
            n.left = k ? static_cast<uint32_t>(first + (k - 1) * kPage) : kNone;
            n.right = k + 1 < count ? static_cast<uint32_t>(first + (k + 1) * kPage) : kNone;
            n.root = count == 1;
            size_t at = run.size();
            run.resize(at + kPage);
            if (!Encode(t, n, run.data() + at)) Damaged("costruzione");
            lv.pages.push_back(static_cast<uint32_t>(first + k * kPage));
            if (n.Count()) {
                lv.max.append(n.KeyPtr(n.Count() - 1), L);
                lv.maxRec.push_back(n.recs.back());
            } else {
                lv.max.append(L, t.fill);
                lv.maxRec.push_back(0);
            }
            if (run.size() >= 128 * kPage || k + 1 == count) {
                WriteBytes(runStart, run.data(), run.size());
                runStart += static_cast<uint32_t>(run.size());
                run.clear();
            }
        }
        return lv;
    };

    // Leaves: as many entries as fit, counted as Encode packs them.
    std::vector<size_t> starts{0};
    {
        const int db = BitsFor(static_cast<uint32_t>(L));
        int stored = 0;
        size_t inLeaf = 0;
        uint32_t maxRec = 0;
        const char* prev = nullptr;
        for (size_t i = 0; i < order.size();) {
            const char* k = keys.Key(order[i]);
            const uint32_t rec = order[i] + 1;
            const int trail = TrailCount(k, L, t.fill);
            const int dup = prev ? CommonPrefix(prev, k, L - trail) : 0;
            const uint32_t mr = std::max(maxRec, rec);
            const int bytes = std::max(3, (BitsFor(mr) + 2 * db + 7) / 8);
            const int need = stored + (L - dup - trail) + static_cast<int>(inLeaf + 1) * bytes;
            if (need > kLeafSpace && inLeaf > 0) {
                starts.push_back(i);
                stored = 0;
                inLeaf = 0;
                maxRec = 0;
                prev = nullptr;
                continue;
            }
            stored += L - dup - trail;
            maxRec = mr;
            prev = k;
            ++inLeaf;
            ++i;
        }
    }
    starts.push_back(order.size());
    Level lv = writeLevel(starts.size() - 1, [&](size_t k, Node& n) {
        n.leaf = true;
        const size_t from = starts[k], to = starts[k + 1];
        n.keys.resize((to - from) * L);
        for (size_t i = from; i < to; ++i) {
            memcpy(n.keys.data() + (i - from) * L, keys.Key(order[i]), L);
            n.recs.push_back(order[i] + 1);
        }
        Pack(t, n);
    });
    const size_t per = (kPage - 12) / (L + 8);
    while (lv.pages.size() > 1) {
        const Level below = std::move(lv);
        const size_t nodes = (below.pages.size() + per - 1) / per;
        lv = writeLevel(nodes, [&](size_t k, Node& n) {
            n.leaf = false;
            const size_t from = k * per, to = std::min(below.pages.size(), from + per);
            n.keys.assign(below.max, from * L, (to - from) * L);
            n.recs.assign(below.maxRec.begin() + static_cast<ptrdiff_t>(from), below.maxRec.begin() + static_cast<ptrdiff_t>(to));
            n.child.assign(below.pages.begin() + static_cast<ptrdiff_t>(from), below.pages.begin() + static_cast<ptrdiff_t>(to));
        });
    }
    SetRoot(t, lv.pages.front());
    tags_.push_back(t);
    Insert(-1, TagNameKey(t.name), t.header);
}

// ---- checks ----

void CdxIndex::CheckTag(int tag, std::vector<std::string>& problems, std::vector<CdxEntry>* out) {
    const CdxTag& t = tags_[tag];
    auto say = [&](const std::string& s) {
        if (problems.size() < 50) problems.push_back("Tag " + t.name + ": " + s);
    };
    std::unordered_set<uint32_t> seen;
    struct Link {
        uint32_t off, left, right;
    };
    std::vector<std::vector<Link>> levels;
    int leafDepth = -1;
    // Iterative walk in key order; each node is decoded straight from the file.
    struct Item {
        uint32_t off;
        int depth;
        bool expectMax;
        CdxEntry max;
    };
    std::vector<Item> stack;
    uint32_t root;
    try {
        root = Root(t);
    } catch (const TableError& e) {
        say(e.what());
        return;
    }
    stack.push_back({root, 0, false, {}});
    bool haveLast = false;
    CdxEntry last;
    while (!stack.empty()) {
        Trim();
        Item it = std::move(stack.back());
        stack.pop_back();
        if (!seen.insert(it.off).second) {
            say("pagina " + Hex(it.off) + " raggiunta due volte (ciclo)");
            return;
        }
        if (it.depth > kMaxDepth) {
            say("profondità eccessiva");
            return;
        }
        Node n;
        try {
            n = Decode(t, it.off, Page(it.off));
        } catch (const TableError& e) {
            say(e.what());
            return;
        }
        const size_t count = n.Count();
        if (n.root != (it.depth == 0)) say("indicatore di radice errato alla pagina " + Hex(it.off));
        if (it.expectMax && (count == 0 || !n.Is(count - 1, it.max.key, it.max.rec)))
            say("chiave massima errata per la pagina " + Hex(it.off));
        if (static_cast<int>(levels.size()) <= it.depth) levels.resize(it.depth + 1);
        levels[it.depth].push_back({it.off, n.left, n.right});
        if (n.leaf) {
            if (leafDepth < 0) leafDepth = it.depth;
            else if (leafDepth != it.depth) say("foglie a profondità diverse");
            if (count == 0 && it.depth > 0) say("foglia vuota " + Hex(it.off));
            for (size_t i = 0; i < count; ++i) {
                if (haveLast) {
                    int c = CompareKeys(t, n.Key(i), last.key);
                    if (c < 0 || (c == 0 && n.recs[i] <= last.rec)) say("chiavi fuori ordine (record " + Hex(n.recs[i]) + ")");
                }
                last.key.assign(n.Key(i));
                last.rec = n.recs[i];
                haveLast = true;
                if (out) out->push_back(last);
            }
        } else {
            for (size_t k = count; k-- > 0;)
                stack.push_back({n.child[k], it.depth + 1, true, CdxEntry{std::string(n.Key(k)), n.recs[k]}});
        }
    }
    for (const auto& lv : levels) {
        for (size_t k = 0; k < lv.size(); ++k) {
            uint32_t wantL = k ? lv[k - 1].off : kNone;
            uint32_t wantR = k + 1 < lv.size() ? lv[k + 1].off : kNone;
            if (lv[k].left != wantL || lv[k].right != wantR) say("collegamenti errati della pagina " + Hex(lv[k].off));
        }
    }
}

void CdxIndex::CheckFreeList(std::vector<std::string>& problems) {
    try {
        uint32_t off = Le32(Page(0) + 4);
        std::unordered_set<uint32_t> seen;
        while (off != kNone) {
            if (off < 1024 || off % kPage || off >= FileSize() || !seen.insert(off).second) {
                problems.push_back("Lista delle pagine libere dell'indice danneggiata");
                return;
            }
            off = Le32(Page(off));
        }
    } catch (const TableError& e) {
        problems.push_back(e.what());
    }
}

}  // namespace bruvano
