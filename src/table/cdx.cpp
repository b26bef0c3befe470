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
#include "table/cdx.h"

#include <algorithm>
#include <cstring>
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
constexpr size_t kMaxNodes = 1024;  // decoded pages kept: memory stays flat whatever the size
constexpr size_t kMaxPages = 256;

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

void CdxIndex::Damaged(const std::string& what) const {
    throw TableError(kErrCorrupt, 0, path_, "CDX",
                     "L'indice " + path_ + " è danneggiato (" + what + "): eseguire la ricostruzione degli indici");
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

const uint8_t* CdxIndex::Page(uint32_t off) {
    auto it = pages_.find(off);
    if (it != pages_.end()) return it->second.data();
    if (off % kPage != 0 || off + kPage > FileSize()) Damaged("riferimento a pagina " + Hex(off) + " fuori dal file");
    std::vector<uint8_t> buf(kPage);
    size_t got = 0;
    ++reads_;
    int rc = Os().read(f_, off, buf.data(), kPage, &got);
    if (rc) throw TableError(kErrRead, rc, path_, "CDX", "Errore di lettura dell'indice " + path_ + ": " + OsErrorText(rc));
    if (got != kPage) Damaged("file troncato");
    return pages_.emplace(off, std::move(buf)).first->second.data();
}

void CdxIndex::Trim() {
    // Clean entries only: dirty ones are the pending write. Callers hold no reference here.
    // The least recently loaded clean nodes go, down to half the bound: the upper levels,
    // which every descent passes through, stay.
    if (nodes_.size() > kMaxNodes) {
        std::vector<uint64_t> stamps;
        stamps.reserve(nodes_.size());
        for (const auto& [off, n] : nodes_)
            if (!n.dirty) stamps.push_back(n.touched);
        size_t drop = std::min(stamps.size(), nodes_.size() - kMaxNodes / 2);
        if (drop == stamps.size()) {
            for (auto it = nodes_.begin(); it != nodes_.end();) it = it->second.dirty ? std::next(it) : nodes_.erase(it);
        } else if (drop > 0) {
            std::nth_element(stamps.begin(), stamps.begin() + drop, stamps.end());
            const uint64_t keep = stamps[drop];  // stamps are distinct: exactly `drop` are older
            for (auto it = nodes_.begin(); it != nodes_.end();)
                it = !it->second.dirty && it->second.touched < keep ? nodes_.erase(it) : std::next(it);
        }
    }
    if (pages_.size() > kMaxPages) {
        for (auto it = pages_.begin(); it != pages_.end();) {
            bool dirty = std::find(dirtyPages_.begin(), dirtyPages_.end(), it->first) != dirtyPages_.end();
            it = dirty ? std::next(it) : pages_.erase(it);
        }
    }
}

// Direct writes (new files, bulk builds): the cached copies of the touched pages follow.
void CdxIndex::WriteBytes(uint32_t off, const void* data, size_t n) {
    int rc = Os().write(f_, off, data, n);
    if (rc) throw TableError(kErrWrite, rc, path_, "CDX", "Errore di scrittura dell'indice " + path_ + ": " + OsErrorText(rc));
    for (uint32_t p = off - off % kPage; p < off + n; p += kPage) {
        nodes_.erase(p);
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
    dirtyNodes_.clear();
    dirtyPages_.clear();
    size_ = 0;
    ++gen_;
}

void CdxIndex::WriteDirty() {
    // Nodes first (new pages before the pages and headers that lead to them would need a
    // dependency order; file order is as good for a reader that holds no lock, and adjacent
    // pages go out in one write), then the raw pages: tag headers, free pages, directory.
    std::sort(dirtyNodes_.begin(), dirtyNodes_.end());
    dirtyNodes_.erase(std::unique(dirtyNodes_.begin(), dirtyNodes_.end()), dirtyNodes_.end());
    std::vector<uint8_t> run;
    uint32_t runStart = 0;
    auto flushRun = [&] {
        if (run.empty()) return;
        int rc = Os().write(f_, runStart, run.data(), run.size());
        if (rc) throw TableError(kErrWrite, rc, path_, "CDX", "Errore di scrittura dell'indice " + path_ + ": " + OsErrorText(rc));
        run.clear();
    };
    for (uint32_t off : dirtyNodes_) {
        auto it = nodes_.find(off);
        if (it == nodes_.end() || !it->second.dirty) continue;
        Node& n = it->second;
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
        int rc = Os().write(f_, off, pages_[off].data(), kPage);
        if (rc) throw TableError(kErrWrite, rc, path_, "CDX", "Errore di scrittura dell'indice " + path_ + ": " + OsErrorText(rc));
    }
    if (std::find(dirtyPages_.begin(), dirtyPages_.end(), 0u) != dirtyPages_.end()) {
        int rc = Os().write(f_, 0, pages_[0].data(), kPage);
        if (rc) throw TableError(kErrWrite, rc, path_, "CDX", "Errore di scrittura dell'indice " + path_ + ": " + OsErrorText(rc));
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
    nodes_.erase(off);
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

bool CdxIndex::Ge(const CdxTag& t, const CdxEntry& e, std::string_view probe, uint32_t rec) const {
    size_t n = std::min<size_t>(probe.size(), t.keyLen);
    int c = CompareKeys(t, std::string_view(e.key).substr(0, n), probe.substr(0, n));
    if (c) return c > 0;
    if (probe.size() > static_cast<size_t>(t.keyLen)) return false;
    if (probe.size() < static_cast<size_t>(t.keyLen)) return true;
    return e.rec >= rec;
}

// ---- node coding ----

bool CdxIndex::Encode(const CdxTag& t, const Node& n, uint8_t* out) const {
    memset(out, 0, kPage);
    const int L = t.keyLen;
    PutLe16(out, static_cast<uint16_t>((n.leaf ? 2 : 0) | (n.root ? 1 : 0)));
    PutLe16(out + 2, static_cast<uint16_t>(n.e.size()));
    PutLe32(out + 4, n.left);
    PutLe32(out + 8, n.right);
    if (!n.leaf) {
        if (n.e.size() > static_cast<size_t>((kPage - 12) / (L + 8))) return false;
        uint8_t* p = out + 12;
        for (size_t i = 0; i < n.e.size(); ++i) {
            memcpy(p, n.e[i].key.data(), L);
            PutBe32(p + L, n.e[i].rec);
            PutBe32(p + L + 4, n.child[i]);
            p += L + 8;
        }
        return true;
    }
    uint32_t maxRec = 0;
    for (const auto& e : n.e) maxRec = std::max(maxRec, e.rec);
    const int db = BitsFor(static_cast<uint32_t>(L));
    int bytes = std::max(3, (BitsFor(maxRec) + 2 * db + 7) / 8);
    int rb = std::min(32, bytes * 8 - 2 * db);
    if (n.e.size() * bytes > static_cast<size_t>(kLeafSpace)) return false;
    int keyPos = kPage;
    int entryPos = 24;
    const std::string* prev = nullptr;
    for (const auto& e : n.e) {
        int trail = Trail(t, e);
        int dup = prev ? CommonPrefix(prev->data(), e.key.data(), L - trail) : 0;
        int stored = L - dup - trail;
        keyPos -= stored;
        if (keyPos < entryPos + bytes) return false;
        memcpy(out + keyPos, e.key.data() + dup, stored);
        uint64_t v = (uint64_t(e.rec) & ((uint64_t(1) << rb) - 1)) | (uint64_t(dup) << rb) | (uint64_t(trail) << (rb + db));
        for (int b = 0; b < bytes; ++b) out[entryPos + b] = static_cast<uint8_t>(v >> (8 * b));
        entryPos += bytes;
        prev = &e.key;
    }
    int freeBytes = keyPos - 24 - static_cast<int>(n.e.size()) * bytes;
    if (freeBytes < 0) return false;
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
    const int L = t.keyLen;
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
        n.e.resize(count);
        n.child.resize(count);
        for (int i = 0; i < count; ++i) {
            n.e[i].key.assign(reinterpret_cast<const char*>(q), L);
            n.e[i].rec = Be32(q + L);
            n.child[i] = Be32(q + L + 4);
            if (n.child[i] < 1024 || n.child[i] % kPage || n.child[i] == off) Damaged("figlio della pagina " + Hex(off));
            q += L + 8;
        }
        return n;
    }
    int bytes = p[23], rb = p[20], db = p[21], tb = p[22];
    if (bytes < 1 || bytes > 8 || rb < 1 || rb > 32 || db > 8 || tb > 8 || rb + db + tb > bytes * 8 ||
        count * bytes > kLeafSpace)
        Damaged("foglia " + Hex(off) + " con intestazione errata");
    uint32_t recMask = Le32(p + 14) & (rb >= 32 ? 0xFFFFFFFFu : (uint32_t(1) << rb) - 1);
    int keyPos = kPage;
    n.e.resize(count);
    std::string prev;
    for (int i = 0; i < count; ++i) {
        uint64_t v = 0;
        for (int b = 0; b < bytes; ++b) v |= uint64_t(p[24 + i * bytes + b]) << (8 * b);
        uint32_t rec = static_cast<uint32_t>(v) & recMask;
        int dup = static_cast<int>((v >> rb) & ((1u << db) - 1));
        int trail = static_cast<int>((v >> (rb + db)) & ((1u << tb) - 1));
        if (dup + trail > L || (i == 0 && dup > 0)) Damaged("foglia " + Hex(off) + " con chiavi errate");
        int stored = L - dup - trail;
        keyPos -= stored;
        if (keyPos < 24 + count * bytes) Damaged("foglia " + Hex(off) + " oltre lo spazio della pagina");
        std::string& k = n.e[i].key;
        k.reserve(L);
        k.assign(prev, 0, dup);
        k.append(reinterpret_cast<const char*>(p + keyPos), stored);
        k.append(trail, t.fill);
        n.e[i].rec = rec;
        n.e[i].trail = static_cast<int16_t>(TrailCount(k.data(), L, t.fill));
        prev = k;
    }
    if (Le16(p + 12) != keyPos - 24 - count * bytes) Damaged("foglia " + Hex(off) + " con spazio libero errato");
    return n;
}

const CdxIndex::Node& CdxIndex::Load(const CdxTag& t, uint32_t off) {
    auto it = nodes_.find(off);
    if (it != nodes_.end()) {
        it->second.touched = ++clock_;
        return it->second;
    }
    Node n = Decode(t, off, Page(off));
    n.tag = &t == &dir_ ? -1 : static_cast<int>(&t - tags_.data());
    n.touched = ++clock_;
    pages_.erase(off);  // the decoded node is the cached form
    return nodes_.emplace(off, std::move(n)).first->second;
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

CdxIndex::Node& CdxIndex::NewNode(uint32_t off) {
    Node& n = nodes_[off];
    n = Node();
    n.dirty = true;
    n.touched = ++clock_;
    dirtyNodes_.push_back(off);
    return n;
}

int CdxIndex::Trail(const CdxTag& t, const CdxEntry& e) const {
    if (e.trail < 0) e.trail = static_cast<int16_t>(TrailCount(e.key.data(), t.keyLen, t.fill));
    return e.trail;
}

// Key bytes an entry takes in a leaf after prev.
int CdxIndex::Stored(const CdxTag& t, const CdxEntry* prev, const CdxEntry& e) const {
    int trail = Trail(t, e);
    int dup = prev ? CommonPrefix(prev->key.data(), e.key.data(), t.keyLen - trail) : 0;
    return t.keyLen - dup - trail;
}

bool CdxIndex::Fits(const CdxTag& t, Node& n) const {
    const int L = t.keyLen;
    if (!n.leaf) return n.e.size() <= static_cast<size_t>((kPage - 12) / (L + 8));
    uint32_t maxRec = 0;
    for (const auto& e : n.e) maxRec = std::max(maxRec, e.rec);
    const int db = BitsFor(static_cast<uint32_t>(L));
    const int bytes = std::max(3, (BitsFor(maxRec) + 2 * db + 7) / 8);
    int entries = static_cast<int>(n.e.size()) * bytes;
    if (entries > kLeafSpace) return false;
    if (n.used < 0) {
        n.used = 0;
        for (size_t i = 0; i < n.e.size(); ++i) n.used += Stored(t, i ? &n.e[i - 1] : nullptr, n.e[i]);
    }
    return entries + n.used <= kLeafSpace;
}

// First entry of the node that is >= (probe, rec); n.e.size() when none.
size_t CdxIndex::LowerBound(const CdxTag& t, const Node& n, std::string_view probe, uint32_t rec) const {
    size_t lo = 0, hi = n.e.size();
    while (lo < hi) {
        size_t mid = (lo + hi) / 2;
        if (Ge(t, n.e[mid], probe, rec)) hi = mid;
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
        size_t i = std::min(LowerBound(t, n, probe, rec), n.e.size() - 1);
        if (path) path->push_back({off, static_cast<int>(i)});
        off = n.child[i];
    }
}

void CdxIndex::SetMaxInParent(const CdxTag& t, std::vector<PathStep>& path, size_t level, const CdxEntry& max) {
    for (; level > 0; --level) {
        PathStep ps = path[level - 1];
        const Node& cur = Load(t, ps.page);
        if (ps.idx >= static_cast<int>(cur.e.size())) Damaged("percorso");
        if (cur.e[ps.idx].rec == max.rec && cur.e[ps.idx].key == max.key) return;
        Node& p = Mut(t, ps.page);
        p.e[ps.idx] = max;
        if (ps.idx + 1 != static_cast<int>(p.e.size())) return;
    }
}

// The node at off (reached through path[0..level-1]) was changed in place: split it when it
// no longer fits a page, and keep the greatest entries of the parents true.
void CdxIndex::Settle(const CdxTag& t, std::vector<PathStep>& path, size_t level, uint32_t off) {
    Node& n = Mut(t, off);
    n.root = level == 0;
    if (Fits(t, n)) {
        if (!n.e.empty()) {
            CdxEntry max = n.e.back();
            SetMaxInParent(t, path, level, max);
        }
        return;
    }
    // Split: the left half stays in this page, the right half gets a new one.
    size_t half = n.e.size() / 2;
    uint32_t roff = AllocPage(false);
    Node& r = NewNode(roff);
    r.tag = n.tag;
    r.leaf = n.leaf;
    r.e.assign(std::make_move_iterator(n.e.begin() + half), std::make_move_iterator(n.e.end()));
    n.e.resize(half);
    n.used = r.used = -1;
    if (!n.leaf) {
        r.child.assign(n.child.begin() + half, n.child.end());
        n.child.resize(half);
    }
    n.root = r.root = false;
    r.left = off;
    r.right = n.right;
    n.right = roff;
    if (r.right != kNone) Mut(t, r.right).left = roff;
    if (!Fits(t, n) || !Fits(t, r)) Damaged("chiave troppo lunga");
    CdxEntry lmax = n.e.back(), rmax = r.e.back();
    if (level == 0) {
        uint32_t roo = AllocPage(false);
        Node& root = NewNode(roo);
        root.tag = n.tag;
        root.leaf = false;
        root.root = true;
        root.e = {std::move(lmax), std::move(rmax)};
        root.child = {off, roff};
        SetRoot(t, roo);
        return;
    }
    PathStep ps = path[level - 1];
    Node& p = Mut(t, ps.page);
    if (ps.idx >= static_cast<int>(p.e.size())) Damaged("percorso");
    p.e[ps.idx] = std::move(lmax);
    p.child[ps.idx] = off;
    p.e.insert(p.e.begin() + ps.idx + 1, std::move(rmax));
    p.child.insert(p.child.begin() + ps.idx + 1, roff);
    Settle(t, path, level - 1, ps.page);
}

void CdxIndex::Insert(int tag, std::string_view key, uint32_t rec) {
    Trim();
    const CdxTag& t = tag < 0 ? dir_ : tags_[tag];
    std::vector<PathStep> path;
    uint32_t leaf = Descend(t, key, rec, &path);
    Node& n = Mut(t, leaf);
    size_t i = LowerBound(t, n, key, rec);
    CdxEntry e{std::string(key), rec};
    if (n.used >= 0) {
        // The stored bytes change only for the new entry and the one after it.
        const CdxEntry* prev = i ? &n.e[i - 1] : nullptr;
        n.used += Stored(t, prev, e);
        if (i < n.e.size()) n.used += Stored(t, &e, n.e[i]) - Stored(t, prev, n.e[i]);
    }
    n.e.insert(n.e.begin() + i, std::move(e));
    Settle(t, path, path.size(), leaf);
}

void CdxIndex::RemoveFromParent(const CdxTag& t, std::vector<PathStep>& path, size_t level) {
    // The node at `level` (child path[level-1]) is empty: unlink and free it.
    PathStep ps = path[level - 1];
    Node& p = Mut(t, ps.page);
    if (ps.idx >= static_cast<int>(p.e.size())) Damaged("percorso");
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
    p.e.erase(p.e.begin() + ps.idx);
    p.child.erase(p.child.begin() + ps.idx);
    if (!p.e.empty()) {
        Settle(t, path, level - 1, ps.page);
        return;
    }
    if (level - 1 == 0) {
        // The tree is empty again: the root becomes an empty leaf.
        int tg = p.tag;
        p = Node();
        p.tag = tg;
        p.dirty = true;
        p.root = true;
        return;
    }
    RemoveFromParent(t, path, level - 1);
}

bool CdxIndex::Remove(int tag, std::string_view key, uint32_t rec) {
    Trim();
    const CdxTag& t = tag < 0 ? dir_ : tags_[tag];
    std::vector<PathStep> path;
    uint32_t leaf = Descend(t, key, rec, &path);
    const Node& c = Load(t, leaf);
    size_t i = LowerBound(t, c, key, rec);
    if (i == c.e.size() || c.e[i].rec != rec || c.e[i].key != key) return false;
    Node& n = Mut(t, leaf);
    if (n.used >= 0) {
        const CdxEntry* prev = i ? &n.e[i - 1] : nullptr;
        n.used -= Stored(t, prev, n.e[i]);
        if (i + 1 < n.e.size()) n.used += Stored(t, prev, n.e[i + 1]) - Stored(t, &n.e[i], n.e[i + 1]);
    }
    n.e.erase(n.e.begin() + i);
    if (n.e.empty() && !path.empty()) {
        RemoveFromParent(t, path, path.size());
        return true;
    }
    Settle(t, path, path.size(), leaf);
    return true;
}

// ---- positions ----

bool CdxIndex::First(int tag, CdxPos& p) {
    Trim();
    const CdxTag& t = tags_[tag];
    uint32_t off = Root(t);
    for (int depth = 0;; ++depth) {
        if (depth > kMaxDepth) Damaged("ciclo nei collegamenti delle pagine");
        const Node& n = Load(t, off);
        if (n.leaf) {
            p = CdxPos{off, -1, {}, 0, gen_, true};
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
            p = CdxPos{off, static_cast<int>(n.e.size()), {}, 0, gen_, true};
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
    p = CdxPos{leaf, i - 1, {}, 0, gen_, true};
    if (i > 0) {
        p.key = n.e[i - 1].key;
        p.rec = n.e[i - 1].rec;
    }
    return Next(tag, p);
}

// Brings a position made before the pages changed back onto its entry, or onto the first
// entry after it when the entry is gone (then *moved is true).
bool CdxIndex::Fix(int tag, CdxPos& p) {
    if (p.gen == gen_) return true;
    std::string key = p.key;
    uint32_t rec = p.rec;
    const CdxTag& t = tags_[tag];
    uint32_t leaf = Descend(t, key, rec, nullptr);
    const Node& n = Load(t, leaf);
    int i = static_cast<int>(LowerBound(t, n, key, rec));
    p.page = leaf;
    p.gen = gen_;
    if (i < static_cast<int>(n.e.size()) && n.e[i].rec == rec && n.e[i].key == key) {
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
    std::string prevKey = p.key;
    uint32_t prevRec = p.rec;
    bool hadPrev = p.idx >= 0 || !p.key.empty();
    uint32_t page = p.page;
    int idx = p.idx + 1;
    for (int hops = 0;; ++hops) {
        const Node& n = Load(t, page);
        if (!n.leaf) Damaged("foglia attesa alla pagina " + Hex(page));
        if (idx < static_cast<int>(n.e.size())) {
            const CdxEntry& e = n.e[idx];
            if (hadPrev && hops > 0) {
                int c = CompareKeys(t, e.key, prevKey);
                if (c < 0 || (c == 0 && e.rec <= prevRec)) Damaged("ordine delle chiavi tra le pagine");
            }
            p = CdxPos{page, idx, e.key, e.rec, gen_, true};
            return true;
        }
        if (n.right == kNone) break;
        uint32_t from = page;
        page = n.right;
        if (hops > 100000) Damaged("ciclo nei collegamenti delle pagine");
        const Node& r = Load(t, page);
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
    std::string prevKey = p.key;
    uint32_t prevRec = p.rec;
    uint32_t page = p.page;
    // After Fix, idx points at the entry itself or just before the first greater one.
    int idx = p.idx;
    {
        const Node& n = Load(t, page);
        if (idx >= 0 && idx < static_cast<int>(n.e.size()) && n.e[idx].rec == prevRec && n.e[idx].key == prevKey) --idx;
        else if (idx >= static_cast<int>(n.e.size())) idx = static_cast<int>(n.e.size()) - 1;
    }
    for (int hops = 0;; ++hops) {
        const Node& n = Load(t, page);
        if (!n.leaf) Damaged("foglia attesa alla pagina " + Hex(page));
        if (idx >= 0 && idx < static_cast<int>(n.e.size())) {
            const CdxEntry& e = n.e[idx];
            if (hops > 0 && !prevKey.empty()) {
                int c = CompareKeys(t, e.key, prevKey);
                if (c > 0 || (c == 0 && e.rec >= prevRec)) Damaged("ordine delle chiavi tra le pagine");
            }
            p = CdxPos{page, idx, e.key, e.rec, gen_, true};
            return true;
        }
        if (n.left == kNone) break;
        uint32_t from = page;
        page = n.left;
        if (hops > 100000) Damaged("ciclo nei collegamenti delle pagine");
        const Node& l = Load(t, page);
        if (l.right != from) Damaged("collegamenti tra le pagine " + Hex(page) + " e " + Hex(from));
        idx = static_cast<int>(l.e.size()) - 1;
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
        dir.insert(dir.end(), n.e.begin(), n.e.end());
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

std::unique_ptr<CdxIndex> CdxIndex::Open(OsFile* f, std::string path, const std::vector<FieldInfo>& fields) {
    std::unique_ptr<CdxIndex> x(new CdxIndex(f, std::move(path)));
    if (x->FileSize() < 1536 || x->FileSize() % kPage) x->Damaged("dimensione del file");
    const uint8_t* h = x->Page(0);
    if (Le16(h + 12) != 10 || !(h[14] & 0x40)) x->Damaged("non è un indice composto");
    x->dir_ = CdxTag{"", 0, 10, false, ' ', nullptr};
    x->ReadTags(fields);
    return x;
}

void CdxIndex::SortEntries(const CdxTag& t, std::vector<CdxEntry>& v) const {
    if (!t.collate) {
        std::sort(v.begin(), v.end(), [](const CdxEntry& a, const CdxEntry& b) {
            int c = a.key.compare(b.key);
            return c ? c < 0 : a.rec < b.rec;
        });
        return;
    }
    // Rank bytes: distinct bytes have distinct weights, so the collation order of equal-length
    // keys is the byte order of their ranks.
    uint8_t rank[256];
    {
        int idx[256];
        for (int i = 0; i < 256; ++i) idx[i] = i;
        std::sort(idx, idx + 256, [](int a, int b) {
            return CollationWeight(static_cast<unsigned char>(a)) < CollationWeight(static_cast<unsigned char>(b));
        });
        for (int i = 0; i < 256; ++i) rank[idx[i]] = static_cast<uint8_t>(i);
    }
    // Keys are turned into their ranks in place, sorted with the plain byte order and turned
    // back: no second copy of the keys.
    uint8_t unrank[256];
    for (int i = 0; i < 256; ++i) unrank[rank[i]] = static_cast<uint8_t>(i);
    for (CdxEntry& e : v)
        for (char& c : e.key) c = static_cast<char>(rank[static_cast<unsigned char>(c)]);
    std::sort(v.begin(), v.end(), [](const CdxEntry& a, const CdxEntry& b) {
        int c = a.key.compare(b.key);
        return c ? c < 0 : a.rec < b.rec;
    });
    for (CdxEntry& e : v)
        for (char& c : e.key) c = static_cast<char>(unrank[static_cast<unsigned char>(c)]);
}

void CdxIndex::AddTag(const std::string& name, std::shared_ptr<KeyExpr> expr, std::vector<CdxEntry> sorted) {
    CdxTag t;
    t.name = Upper(name);
    t.keyLen = expr->KeyLength();
    t.collate = expr->KeyType() == 'C';
    t.fill = (expr->KeyType() == 'N' || expr->KeyType() == 'D') ? '\0' : ' ';
    t.expr = expr;
    // The header first, at the end of the file: header offsets follow creation order.
    t.header = FileSize();
    WriteTagHeader(t.header, t.keyLen, 0x20, expr->Text(), kNone);
    // Leaves: as many entries as fit, written one after the other.
    struct Level {
        std::vector<uint32_t> pages;
        std::vector<CdxEntry> max;
    };
    Level leaves;
    std::vector<Node> pending;
    size_t i = 0;
    auto flushLevel = [&](std::vector<Node>& nodes, Level& lv) {
        uint32_t first = FileSize();
        for (size_t k = 0; k < nodes.size(); ++k) {
            nodes[k].left = k ? first + (k - 1) * kPage : kNone;
            nodes[k].right = k + 1 < nodes.size() ? first + (k + 1) * kPage : kNone;
        }
        // Written in runs of pages, one write each.
        std::vector<uint8_t> run;
        uint32_t runStart = first;
        for (size_t k = 0; k < nodes.size(); ++k) {
            nodes[k].root = nodes.size() == 1;
            size_t at = run.size();
            run.resize(at + kPage);
            if (!Encode(t, nodes[k], run.data() + at)) Damaged("costruzione");
            lv.pages.push_back(first + k * kPage);
            lv.max.push_back(nodes[k].e.empty() ? CdxEntry{} : nodes[k].e.back());
            if (run.size() >= 128 * kPage || k + 1 == nodes.size()) {
                WriteBytes(runStart, run.data(), run.size());
                runStart += static_cast<uint32_t>(run.size());
                run.clear();
            }
        }
    };
    {
        std::vector<Node> nodes;
        Node n;
        // Bytes the node takes, counted as Encode packs it.
        const int L = t.keyLen, db = BitsFor(static_cast<uint32_t>(L));
        int stored = 0;
        uint32_t maxRec = 0;
        while (i < sorted.size()) {
            CdxEntry& e = sorted[i];
            int trail = Trail(t, e);
            int dup = n.e.empty() ? 0 : CommonPrefix(n.e.back().key.data(), e.key.data(), L - trail);
            uint32_t mr = std::max(maxRec, e.rec);
            int bytes = std::max(3, (BitsFor(mr) + 2 * db + 7) / 8);
            int need = stored + (L - dup - trail) + static_cast<int>(n.e.size() + 1) * bytes;
            if (need > kLeafSpace && !n.e.empty()) {
                nodes.push_back(std::move(n));
                n = Node();
                stored = 0;
                maxRec = 0;
                continue;
            }
            stored += L - dup - trail;
            maxRec = mr;
            n.e.push_back(std::move(e));  // the entries are ours: moved, not copied
            ++i;
        }
        nodes.push_back(std::move(n));
        flushLevel(nodes, leaves);
    }
    Level lv = std::move(leaves);
    const size_t per = (kPage - 12) / (t.keyLen + 8);
    while (lv.pages.size() > 1) {
        std::vector<Node> nodes;
        for (size_t k = 0; k < lv.pages.size(); k += per) {
            Node n;
            n.leaf = false;
            size_t end = std::min(lv.pages.size(), k + per);
            // Avoid a last node with a single child when it can share with the one before.
            n.e.assign(lv.max.begin() + k, lv.max.begin() + end);
            n.child.assign(lv.pages.begin() + k, lv.pages.begin() + end);
            nodes.push_back(std::move(n));
        }
        Level up;
        flushLevel(nodes, up);
        lv = std::move(up);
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
    std::vector<std::vector<std::pair<uint32_t, Node>>> levels;
    int leafDepth = -1;
    // Iterative walk in key order; each node is decoded straight from the file.
    struct Item {
        uint32_t off;
        int depth;
        const CdxEntry* expectMax;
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
    stack.push_back({root, 0, nullptr, {}});
    bool haveLast = false;
    CdxEntry last;
    while (!stack.empty()) {
        Trim();
        Item it = stack.back();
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
        if (n.root != (it.depth == 0)) say("indicatore di radice errato alla pagina " + Hex(it.off));
        if (it.expectMax && (n.e.empty() || n.e.back().key != it.max.key || n.e.back().rec != it.max.rec))
            say("chiave massima errata per la pagina " + Hex(it.off));
        if (static_cast<int>(levels.size()) <= it.depth) levels.resize(it.depth + 1);
        levels[it.depth].push_back({it.off, n});
        if (n.leaf) {
            if (leafDepth < 0) leafDepth = it.depth;
            else if (leafDepth != it.depth) say("foglie a profondità diverse");
            if (n.e.empty() && it.depth > 0) say("foglia vuota " + Hex(it.off));
            for (const auto& e : n.e) {
                if (haveLast) {
                    int c = CompareKeys(t, e.key, last.key);
                    if (c < 0 || (c == 0 && e.rec <= last.rec)) say("chiavi fuori ordine (record " + Hex(e.rec) + ")");
                }
                last = e;
                haveLast = true;
                if (out) out->push_back(e);
            }
        } else {
            for (size_t k = n.child.size(); k-- > 0;) stack.push_back({n.child[k], it.depth + 1, &n.e[k], n.e[k]});
        }
    }
    for (const auto& lv : levels) {
        for (size_t k = 0; k < lv.size(); ++k) {
            uint32_t wantL = k ? lv[k - 1].first : kNone;
            uint32_t wantR = k + 1 < lv.size() ? lv[k + 1].first : kNone;
            if (lv[k].second.left != wantL || lv[k].second.right != wantR)
                say("collegamenti errati della pagina " + Hex(lv[k].first));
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
