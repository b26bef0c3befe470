// Tables shared by handles and by program instances.
//
// Lock scheme (every instance, every machine): byte-range locks on the .dbf, all of them at
// offsets no data reaches, so reads are never blocked:
//   0x7FFFFFFE  use byte: held shared by every process that has the table open shared, and
//               exclusively by one that has it open exclusively; a refused lock is a sharing
//               conflict (NetErr).
//   0x7FFFFFFD  write byte: held while one instance changes the files (append, commit, index,
//               memo, header). Taken by polling; serialises every write across instances.
//   0x40000000 + n   record n's lock; the .dbf is kept below 0x40000000 bytes.
// POSIX locks belong to the process and die with any close of the file, so a process keeps
// one SharedTable (one descriptor per file) per table, and tracks between its own handles
// which one holds each record lock and how deep the write lock is.
//
// Staleness: DBF header bytes 16-19 hold a change counter, bumped (with the record count and
// the last-update date) at the end of every write section except one that only appended a
// blank record (that changes the count alone, and no cached record or page goes stale). Each
// move reads the 32-byte header; when the counter differs from what the process saw last (or
// the count went down), every cached record and index page is dropped. A write section keeps
// its index changes in the cache and writes them once at its end, in this order: index pages,
// DBF header, then the CDX directory header's copy of the counter (bytes 8-11). On open the
// two counters are compared under the write lock; a difference means the index no longer
// matches its table (a writer stopped between the two, or an index from elsewhere).
//
// Readers take no lock (a record lock must never hold up a reader), so a write section works
// as a sequence lock on the counter: before its first write that a reader could catch half
// done (a record overwritten, an index page) it writes the counter odd (4 bytes), and the
// closing header makes it even again, one step past. Every move of a handle runs as a read:
// it waits for an even counter, moves, and when it took anything from the files (index
// pages, records) it reads the counter again; a different counter, or one that was odd,
// means the move may have seen a mix of old and new pages: caches are dropped, the handle is
// put back and the move runs again. A damaged index is reported only when the same settled
// counter gives the same damage twice.
// A writer that died in its section leaves the counter odd and its write byte free (a live
// one holds the byte all the while, so telling the two apart needs no waiting). Its index
// may be half written, and no later write may make it look whole again: with an index, every
// move and every write of every instance then refuses the table ("eseguire la ricostruzione
// degli indici"), and a writer that finds it also sets the index's copy of the counter to a
// value no table counter takes; the open check refuses the index for either reason. Only
// the archive check clears it: held exclusively without its index, the table's next write
// makes the counter even and the index is made anew. Without an index the records, each
// written whole, are read on at full speed. A section that fails after marking the counter
// leaves it odd the same way.
// A writer holding the table exclusively has no reader to fear and reads no header at the
// start of its sections, but marks the counter all the same before its index pages or a tag's
// pages: killed half way, it too leaves the index refused. A pack, and the index the archive
// check makes anew, follow a protocol of their own ("Pack protocol" below).
// A read that never settles (a writer hung in the middle, or changes without a pause for
// the whole write wait) ends in an error. Memo blocks are never rewritten in place, and a
// blank append writes only past the count, so neither needs the odd counter.
// A byte-range "read lock" per move was the other way: it costs every move two lock calls
// (a round trip each on a network share), and writers polling for it could starve behind
// readers.
//
// Read sections (Handle::ReadSection) take that lock once around a whole walk instead: a
// shared lock on the write byte, taken by polling like the write lock, so no other instance
// can be in a write section while it is held. The header is checked once when the lock is
// taken; from then on moves skip the check (counter and count cannot change under it). The
// process counts its open sections per table and holds one lock for all of them.
// Writers of the same process must not wait for their own process's section (a single
// thread would wait for ever), and the lock calls differ under them: a POSIX lock belongs to
// the process, so its exclusive lock on the byte would convert the shared one and its
// unlock would drop it; a Windows lock belongs to the file handle, and an exclusive lock
// conflicts with the same handle's shared one. So a write section of this process first
// lets the shared lock go, takes the write lock as always (other instances' sections hold it
// up), and on its end takes the shared lock back without waiting. Until the shared lock is
// held again and the header has been read once more under it, moves check the header as
// outside a section: another instance may have written in between. The walk sees the
// in-process changes as it always does (caches are shared by the process's handles).
//
// A walk that does other work between its moves (a report laying out pages) takes its
// sections in stretches (Handle::PacedReadSection): a header read a stretch, and other
// instances' writes held for a stretch at most.
//
// Records: a table that fits the budget is read in 64 KB blocks, kept while the counter says
// they are fresh (dropped with the other caches), so a walk in any order reads the file in
// large pieces, once. A handle reads its current record in place in its block; before a
// block changes or goes (a write of that record in this process, new counter, trimming)
// every handle standing on it gets its own copy, so a record stays as the handle read it
// until it moves, as with a copy. Past the budget records are read one by one (in order:
// through a 64 KB window).
//
// A record appended by a handle enters the tags when that handle commits (or moves, unlocks,
// closes): the blank record never needs keys of its own. Until then the file holds it as a
// deleted blank (which reserves its number and its lock), and the commit writes it whole, with
// its fields, in one write: a crash in between leaves the record absent, never empty.
#include "table/table.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <exception>
#include <map>
#include <memory>
#include <unordered_map>
#include <utility>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define BRUVANO_HIDE(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define BRUVANO_SHOW(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define BRUVANO_HIDE(p, n) ((void)(p), (void)(n))
#define BRUVANO_SHOW(p, n) ((void)(p), (void)(n))
#endif

#include "table/cdx.h"
#include "table/collation.h"
#include "table/os.h"

namespace bruvano {

namespace {

constexpr uint64_t kUseByte = 0x7FFFFFFE;
constexpr uint64_t kWriteByte = 0x7FFFFFFD;
// Held shared by writers while they wait for the write byte: paced walks step aside for them.
constexpr uint64_t kWantByte = 0x7FFFFFFC;
constexpr uint64_t kRecordBase = 0x40000000;
// The index's copy of the counter once a writer found the index half written: the table's
// counter is even whenever no section is open, so this odd value never matches it.
constexpr uint32_t kIndexNeedsRebuild = 0xFFFFFFFF;
int kWriteWaitMs = 20000;
// Record blocks: 64 KB pieces of the table, kept for tables up to the budget (a season of
// some three hundred thousand movements).
constexpr uint32_t kBlockSize = 65536;
uint64_t kBlockBudget = 128u << 20;
constexpr uint32_t kReadAhead = 16;  // blocks a read at most, inside a read section
// A walk in index order over a table past the block budget reads this many records a call
// each before the records of its next entries are read in one pass over the file: a short
// walk (a screen of a list, one producer's movements) never pays for the pass.
constexpr uint32_t kWindowAfter = 4096;
constexpr uint32_t kPieceBytes = 1u << 20;  // a read of that pass
constexpr int kPrefetchAhead = 8;     // index entries a walk asks for its record ahead

// GCC drops a __builtin_prefetch that stands behind a branch; the instruction is asked for
// as such where it exists.
inline void PrefetchLine(const char* p) {
#if defined(__GNUC__) && (defined(__i386__) || defined(__x86_64__))
    asm volatile("prefetcht0 %0" : : "m"(*p));
#else
    __builtin_prefetch(p);
#endif
}

uint32_t Le32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24); }
uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
void PutLe32(uint8_t* p, uint32_t v) { p[0] = v & 255; p[1] = (v >> 8) & 255; p[2] = (v >> 16) & 255; p[3] = v >> 24; }
void PutLe16(uint8_t* p, uint16_t v) { p[0] = v & 255; p[1] = v >> 8; }
uint32_t Be32(const uint8_t* p) { return (uint32_t(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3]; }
void PutBe32(uint8_t* p, uint32_t v) { p[0] = v >> 24; p[1] = (v >> 16) & 255; p[2] = (v >> 8) & 255; p[3] = v & 255; }

bool g_netErr = false;

// Leading number of a text: blanks, sign, digits, '.' and decimals (12ABC is 12, ROSSI 0).
double ReadNumber(std::string_view s) {
    size_t i = 0;
    while (i < s.size() && s[i] == ' ') ++i;
    bool neg = false;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) neg = s[i++] == '-';
    double v = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') v = v * 10 + (s[i++] - '0');
    if (i < s.size() && s[i] == '.') {
        double scale = 0.1;
        for (++i; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i, scale /= 10) v += (s[i] - '0') * scale;
    }
    return neg ? -v : v;
}

std::string FormatNumber(double v, int width, int dec) {
    // Half away from zero, as the tables' number text has always been written.
    double scale = std::pow(10.0, dec);
    double x = v * scale;
    v = std::round(x + (x >= 0 ? 1e-9 : -1e-9)) / scale;
    if (v == 0) v = 0;  // no "-0"
    if (dec == 0 && std::fabs(v) < 1e12) {
        // Whole numbers (counts, codes) are most of what a save writes: the digits of a whole
        // number are STR()'s, without printf's cost (STR() leans up by a few ulps, which only
        // shows far above this bound).
        std::string s;
        AppendStr(v, width, 0, s);
        return s;
    }
    char buf[64];
    snprintf(buf, sizeof buf, "%*.*f", width, dec, v);
    std::string s(buf);
    if (static_cast<int>(s.size()) > width) return std::string(width, '*');
    return s;
}

bool HasExtension(std::string_view p) {
    size_t slash = p.find_last_of("/\\");
    size_t dot = p.rfind('.');
    return dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash);
}

std::string DbfPath(std::string_view file) {
    std::string p(file);
    if (HasExtension(p)) return p;
    if (!Os().exists((p + ".DBF").c_str()) && Os().exists((p + ".dbf").c_str())) return p + ".dbf";
    return p + ".DBF";
}

std::string Sibling(const std::string& dbf, const char* upperExt) {
    size_t dot = dbf.rfind('.');
    std::string base = dot == std::string::npos ? dbf : dbf.substr(0, dot);
    std::string ext = dot == std::string::npos ? "" : dbf.substr(dot + 1);
    bool lower = !ext.empty() && ext[0] >= 'a' && ext[0] <= 'z';
    std::string e(upperExt);
    if (lower)
        for (char& c : e) c = static_cast<char>(c - 'A' + 'a');
    return base + "." + e;
}

}  // namespace

// ===================================================================================
// One table as this process holds it: descriptors, header, caches, in-process locks.
class SharedTable {
public:
    ~SharedTable();

    std::string path, canon, cdxPath, fptPath;
    OsFile* dbf = nullptr;
    OsFile* fpt = nullptr;
    OsFile* cdxFile = nullptr;
    std::unique_ptr<CdxIndex> cdx;
    std::vector<FieldInfo> fields;
    uint8_t hdr[32] = {};
    uint16_t headerLen = 0, recLen = 0;
    uint32_t count = 0, counter = 0;
    uint32_t memoBlock = 64;
    int handles = 0;
    bool exclusive = false;
    bool changed = false;  // written since open (sync on last close)
    std::map<uint32_t, Handle*> recLocks;
    int writeDepth = 0;
    int readDepth = 0;       // open read sections of this process
    bool readLocked = false; // shared lock on the write byte held
    bool readValid = false;  // header read while that lock was held
    bool pendingWrote = false, pendingBump = false;  // from nested sections
    bool marked = false;     // this section wrote the counter odd
    // The record a commit writes, as the file held it before: put back when the rest of the
    // section (its keys, the header) fails, so that a save reported as failed is not found in
    // the table once the archive check has made the index anew (and is not saved twice).
    uint32_t undoRec = 0;
    std::string undoBytes;
    uint64_t fetches = 0;    // reads from the .dbf and .fpt
    // Read-ahead window of records.
    uint32_t cacheFirst = 0, cacheN = 0, lastRead = 0;
    std::string cache;
    std::string runBuf;  // a group of blocks as read
    // Records read in blocks and kept while the counter says they are fresh, for a table
    // that fits the budget: a walk in any order then reads the table in large pieces, once.
    struct Block {
        uint32_t first = 0, n = 0;
        uint64_t touched = 0;
        std::string data;
    };
    std::vector<std::unique_ptr<Block>> blocks;  // by block number
    // A block for records of `bytes` (to be overwritten): one a table let go of when there is
    // one (the registry keeps them).
    static std::unique_ptr<Block> NewBlock(size_t bytes);
    static void LetGo(std::unique_ptr<Block> k);
    size_t blockBytes = 0, blockCount = 0;
    uint64_t blockClock = 0;
    std::vector<Handle*> viewers;  // handles whose current record may be in a block
    // The records of the next entries of one handle's walk in index order, for a table past
    // the budget for blocks (its records lie anywhere in the file in that order): as many
    // as the budget holds, read in one pass over the file in large pieces, in the walk's
    // order, and kept while the counter says they are fresh.
    struct Window {
        std::vector<std::unique_ptr<Block>> blocks;  // the records, slot after slot
        std::vector<uint32_t> recs;                  // the record of each slot
        // The slots grouped by the piece of the file their record lies in: the pass reads
        // piece by piece, and a write finds its record among a few slots.
        std::vector<uint32_t> byPiece, pieceStart;
        uint32_t perPiece = 1;
        size_t at = 0;                  // the slot the walk reads next
        const Handle* owner = nullptr;  // compared only
        bool forward = true;
    } win;

    static std::shared_ptr<SharedTable> Open(const std::string& path, const std::string& canon, bool exclusive,
                                             bool withoutIndex);

    [[noreturn]] void Damaged(const std::string& file, const std::string& what) const {
        throw TableError(kErrCorrupt, 0, file, "DBF",
                         "Archivio danneggiato o non valido (" + what + ")");
    }
    void IoError(int code, int rc, const std::string& file, const char* what) const {
        throw TableError(code, rc, file, what,
                         std::string(code == kErrWrite ? "Errore di scrittura su " : "Errore di lettura da ") + file +
                             ": " + OsErrorText(rc));
    }
    void ReadAt(OsFile* f, const std::string& file, uint64_t off, void* buf, size_t n) {
        size_t got = 0;
        ++fetches;
        int rc = Os().read(f, off, buf, n, &got);
        if (rc) IoError(kErrRead, rc, file, "read");
        if (got != n) Damaged(file, "file troncato");
    }
    void WriteAt(OsFile* f, const std::string& file, uint64_t off, const void* buf, size_t n) {
        int rc = Os().write(f, off, buf, n);
        if (rc) IoError(kErrWrite, rc, file, "write");
        changed = true;
    }

    void DropCaches() {
        cacheN = 0;
        lastRead = 0;
        DropBlocks();
        DropWindow();
        if (cdx) cdx->DropCache();
    }
    void DropBlocks() {
        if (blockCount == 0) return;
        ReleaseViews();
        for (auto& k : blocks) LetGo(std::move(k));
        blocks.clear();
        blockBytes = blockCount = 0;
    }
    void DropWindow() {
        if (win.recs.empty()) return;
        ReleaseViews();
        for (auto& k : win.blocks) LetGo(std::move(k));
        win.blocks.clear();
        win.recs.clear();
        win.byPiece.clear();
        win.pieceStart.clear();
        win.at = 0;
    }
    char* WindowSlot(size_t i) {
        const uint32_t per = PerBlock();
        return win.blocks[i / per]->data.data() + (i % per) * recLen;
    }
    // The slots holding record r (a broken index may list a record twice).
    template <class F>
    void ForWindowSlots(uint32_t r, F&& f) {
        const size_t c = (r - 1) / win.perPiece;
        if (win.recs.empty() || c + 1 >= win.pieceStart.size()) return;
        for (uint32_t j = win.pieceStart[c]; j < win.pieceStart[c + 1]; ++j)
            if (win.recs[win.byPiece[j]] == r) f(win.byPiece[j]);
    }
    const char* WalkRecord(Handle& h, int tag, const CdxPos& p, bool forward);
    bool FillWindow(Handle& h, int tag, const CdxPos& from, bool forward);
    // Viewers (of one record, or all) get their own copy of the record they stand on.
    void ReleaseViews(uint32_t rec = 0);
    // Reads the header; drops caches when another instance wrote since. Appends of blank
    // records change only the count: no cached record or page can be stale from them.
    void Refresh(bool force = false) {
        if (!force && (writeDepth > 0 || exclusive)) return;
        uint8_t h[32];
        ReadAt(dbf, path, 0, h, 32);
        Apply(h);
    }
    void Apply(const uint8_t* h) {
        uint32_t c = Le32(h + 4), k = Le32(h + 16);
        if (c != count || k != counter) {
            if (static_cast<uint64_t>(c) * recLen + headerLen > kRecordBase) Damaged(path, "numero di record");
            if (k != counter || c < count) DropCaches();
            count = c;
            counter = k;
        }
    }
    uint64_t Fetches() const { return fetches + (cdx ? cdx->Reads() : 0); }
    // Whether the odd counter just read was left by a writer that died in its section: a live
    // writer holds the write byte for the whole section, so a free byte (and the counter still
    // odd while it is held) means none is writing. Asks without waiting.
    bool WriterDied() {
        if (readLocked) return true;  // our shared lock keeps every writer out
        int rc = Os().lock(dbf, kWriteByte, 1, false);
        if (rc == kOsBusy) return false;
        if (rc) IoError(kErrLock, rc, path, "lock");
        uint8_t b[4];
        size_t got = 0;
        ++fetches;
        rc = Os().read(dbf, 16, b, 4, &got);
        Os().unlock(dbf, kWriteByte, 1);
        if (rc) IoError(kErrRead, rc, path, "read");
        if (got != 4) Damaged(path, "file troncato");
        return Le32(b) & 1;
    }
    // A writer died half way through a section: its index pages may be half written. The
    // table's odd counter marks it for every instance, and a writer that finds it marks the
    // index too (its copy of the counter then matches no table), until the index is made anew.
    [[noreturn]] void IndexLeftHalfWritten(bool markIndex) {
        if (markIndex) {
            try {
                cdx->SetCounter(kIndexNeedsRebuild);
            } catch (const TableError&) {
                // the table's odd counter still tells every instance
            }
        }
        throw TableError(kErrCorrupt, 0, cdxPath, "index",
                         std::string(kIndexNotMatching) + " (scrittura interrotta): " + kRunArchiveCheck);
    }
    [[noreturn]] void Unsettled() const {
        throw TableError(kErrLock, kOsBusy, path, "read",
                         "Archivio in modifica da un altro utente da troppo tempo: riprovare più tardi");
    }
    // The header once no other instance is in the middle of a write section; gives the
    // counter it holds.
    uint32_t RefreshSettled(std::chrono::steady_clock::time_point start) {
        if (writeDepth > 0 || exclusive || ReadSkip()) return counter;
        for (int pause = 1;; pause = std::min(pause * 2, 10)) {
            uint8_t h[32];
            ReadAt(dbf, path, 0, h, 32);
            uint32_t k = Le32(h + 16);
            if (k & 1) {
                if (WriterDied()) {
                    if (cdx) IndexLeftHalfWritten(false);
                    // No index: every record is written whole, there is nothing to wait for.
                } else {
                    if (std::chrono::steady_clock::now() - start > std::chrono::milliseconds(kWriteWaitMs))
                        Unsettled();
                    Os().sleep_ms(pause);
                    continue;
                }
            }
            Apply(h);
            if (readLocked) readValid = true;
            return k;
        }
    }
    // Inside a read section: whether moves may skip the header check. A shared lock given up
    // for a write section of this process is taken back here when it could not be at once.
    bool ReadSkip() {
        if (readDepth == 0) return false;
        if (!readLocked && writeDepth == 0) TryReadLock();
        return readLocked && readValid;
    }
    bool TryReadLock() {
        int rc = Os().lock(dbf, kWriteByte, 1, false);
        if (rc == kOsBusy) return false;
        if (rc) IoError(kErrLock, rc, path, "lock");
        readLocked = true;
        readValid = false;
        return true;
    }
    void DropReadLock() {
        if (!readLocked) return;
        readLocked = readValid = false;
        Os().unlock(dbf, kWriteByte, 1);
    }
    void BeginRead() {
        if (exclusive || writeDepth > 0) {
            ++readDepth;
            return;
        }
        auto start = std::chrono::steady_clock::now();
        for (int pause = 1; !readLocked && !TryReadLock(); pause = std::min(pause * 2, 20)) {
            if (std::chrono::steady_clock::now() - start > std::chrono::milliseconds(kWriteWaitMs)) Unsettled();
            Os().sleep_ms(pause);
        }
        ++readDepth;
        try {
            RefreshSettled(start);
        } catch (...) {
            EndRead();
            throw;
        }
    }
    void EndRead() {
        if (--readDepth == 0 && writeDepth == 0) DropReadLock();
    }
    // Between two stretches of a paced walk, out of every read section: while another
    // instance's writer waits (it holds the want byte) the walk stays out, so that a long
    // report does not keep the other workstations' saves waiting until they give up. A gap of
    // microseconds between stretches would rarely meet a writer that tries every few
    // milliseconds. As long as a writer would wait at most.
    void YieldToWriters() {
        if (exclusive || readDepth > 0 || writeDepth > 0) return;
        const auto start = std::chrono::steady_clock::now();
        for (int pause = 1;; pause = std::min(pause * 2, 10)) {
            const int rc = Os().lock(dbf, kWantByte, 1, true);
            if (rc == 0) {
                Os().unlock(dbf, kWantByte, 1);
                return;
            }
            // An error here costs nothing but the courtesy: the walk goes on.
            if (rc != kOsBusy || std::chrono::steady_clock::now() - start > std::chrono::milliseconds(kWriteWaitMs))
                return;
            Os().sleep_ms(pause);
        }
    }
    bool CounterIs(uint32_t k) {
        uint8_t b[4];
        ReadAt(dbf, path, 16, b, 4);
        return Le32(b) == k;
    }
    // Runs a move of h as a read: again from where h stood while the files changed under it.
    template <class F>
    static bool ReadMove(Handle& h, F&& body);
    // Under the write lock, before the first write a reader could catch half done. Held
    // exclusively there is no reader, but a writer killed half way must still leave the index
    // refused: the odd counter tells the next open.
    void MarkWriting() {
        if (marked || (exclusive && !cdx)) return;
        counter = (counter + 1) | 1;
        uint8_t b[4];
        PutLe32(b, counter);
        WriteAt(dbf, path, 16, b, 4);
        PutLe32(hdr + 16, counter);
        marked = true;
    }
    // The counter stays odd: the index may hold the record's new keys, and the archive check
    // makes it anew. A disk that refuses even this leaves the record as the save wrote it.
    void PutBack(uint32_t r) {
        try {
            WriteRecord(r, undoBytes.data());
        } catch (...) {
        }
    }
    bool BeginWrite(int waitMs) {
        if (writeDepth > 0) {
            ++writeDepth;
            return true;
        }
        if (!exclusive) {
            DropReadLock();  // this process's read sections must not hold up its own writes
            auto start = std::chrono::steady_clock::now();
            int pause = 1;
            bool waiting = false;  // the want byte held
            auto stopWaiting = [&] {
                if (waiting) Os().unlock(dbf, kWantByte, 1);
                waiting = false;
            };
            for (;;) {
                int rc = Os().lock(dbf, kWriteByte, 1, true);
                if (rc == 0) break;
                if (rc != kOsBusy) {
                    stopWaiting();
                    if (readDepth > 0) TryReadLock();
                    IoError(kErrLock, rc, path, "lock");
                }
                if (std::chrono::steady_clock::now() - start > std::chrono::milliseconds(waitMs)) {
                    stopWaiting();
                    if (readDepth > 0) TryReadLock();
                    return false;
                }
                if (!waiting) waiting = Os().lock(dbf, kWantByte, 1, false) == 0;
                Os().sleep_ms(pause);
                pause = std::min(pause * 2, 20);
            }
            stopWaiting();
        }
        writeDepth = 1;
        if (exclusive) return true;  // nobody else writes: header and counter are ours
        try {
            Refresh(true);
            // Under the write byte an odd counter can only be a dead writer's.
            if ((counter & 1) && cdx) IndexLeftHalfWritten(true);
        } catch (...) {
            EndWrite(false);
            throw;
        }
        return true;
    }
    // Ends a write section: the index pages changed in it, then the DBF header (count, date,
    // counter: from here other instances drop their caches), then the index's copy of the
    // counter. `bump` is false for a section that only appended a blank record. A section
    // that failed (`failed`) leaves the index as it was on disk.
    void EndWrite(bool wrote, bool bump = true, bool failed = false) {
        if (--writeDepth > 0) {
            if (wrote) pendingWrote = true;
            if (bump) pendingBump = true;
            return;
        }
        wrote = wrote || pendingWrote || marked;
        bump = wrote && (bump || pendingBump || marked);
        pendingWrote = pendingBump = false;
        const uint32_t undo = std::exchange(undoRec, 0);
        std::exception_ptr err;
        if (failed && undo) PutBack(undo);
        if (cdx && failed) cdx->DropCache();
        // A section that failed after it marked the counter may have written a record without
        // its keys: the counter stays odd, as a dead writer's would.
        bool indexWhole = !(failed && marked);
        if (wrote) {
            try {
                if (cdx && cdx->HasDirty()) {
                    MarkWriting();
                    indexWhole = false;
                    cdx->WriteDirty();
                    indexWhole = true;
                }
                WriteHeader((bump || marked) && indexWhole);
            } catch (...) {
                err = std::current_exception();
                if (undo) PutBack(undo);
                if (cdx) cdx->DropCache();
            }
        }
        marked = false;
        if (!exclusive) {
            Os().unlock(dbf, kWriteByte, 1);
            if (readDepth > 0) {
                try {
                    TryReadLock();  // not waiting: moves take it back later otherwise
                } catch (...) {
                    if (!err) err = std::current_exception();
                }
            }
        }
        if (err) std::rethrow_exception(err);
    }
    // A counter bump is written to the index too; an index written only in part keeps the old
    // copy, so that the next open finds the two different.
    void WriteHeader(bool bump) {
        if (bump) counter = (counter | 1) + 1;  // even: no write section in progress
        Date today = Date::Today();
        hdr[1] = static_cast<uint8_t>(today.Year() - 1900);
        hdr[2] = static_cast<uint8_t>(today.Month());
        hdr[3] = static_cast<uint8_t>(today.Day());
        PutLe32(hdr + 4, count);
        PutLe32(hdr + 16, counter);
        WriteAt(dbf, path, 0, hdr, 32);
        if (cdx && bump) cdx->SetCounter(counter);
    }

    uint64_t RecordOffset(uint32_t r) const { return headerLen + uint64_t(r - 1) * recLen; }
    uint32_t PerBlock() const { return std::max<uint32_t>(1, kBlockSize / recLen); }
    bool UseBlocks() const { return uint64_t(count) * recLen <= kBlockBudget; }
    // The block holding record r, if one is held with r in it.
    Block* BlockHolding(uint32_t r) const {
        const uint32_t b = (r - 1) / PerBlock();
        Block* k = b < blocks.size() ? blocks[b].get() : nullptr;
        return k && r >= k->first && r < k->first + k->n ? k : nullptr;
    }
    // The record's bytes in its cached block (read with its block when missing), or null
    // when the table is past the budget for blocks.
    const char* RecordView(uint32_t r) {
        if (!UseBlocks()) {
            DropBlocks();
            return nullptr;
        }
        Block* k = BlockHolding(r);
        if (!k) k = LoadBlock((r - 1) / PerBlock());  // missing, or short of r
        k->touched = ++blockClock;
        return k->data.data() + size_t(r - k->first) * recLen;
    }
    // Asks the processor for a record already in a block, ahead of the walk that will read it:
    // in an index's order records lie anywhere in the blocks, and each would wait on memory.
    void Prefetch(uint32_t r) const {
        if (r < 1 || r > count) return;
        const Block* k = BlockHolding(r);
        if (!k) return;
        const char* v = k->data.data() + size_t(r - k->first) * recLen;
        for (size_t o = 0; o < std::min<size_t>(recLen, 512); o += 64) PrefetchLine(v + o);
    }
    // `keep`: the record may come from (and go to) the blocks; a single pass over the whole
    // table (pack, check) leaves them alone and reads through the window.
    void ReadRecord(uint32_t r, char* out, bool keep = true) {
        if (keep) {
            if (const char* v = RecordView(r)) {
                memcpy(out, v, recLen);
                return;
            }
        }
        if (r >= cacheFirst && r < cacheFirst + cacheN) {
            memcpy(out, cache.data() + size_t(r - cacheFirst) * recLen, recLen);
            lastRead = r;
            return;
        }
        uint32_t n = 1;
        if (r == lastRead + 1) n = std::min<uint32_t>(std::max<uint32_t>(1, 65536 / recLen), count - r + 1);
        cache.resize(size_t(n) * recLen);
        ReadAt(dbf, path, RecordOffset(r), cache.data(), cache.size());
        cacheFirst = r;
        cacheN = n;
        memcpy(out, cache.data(), recLen);
        lastRead = r;
    }
    // Inside a read section (a walk, that will meet most blocks in any order) a missing block
    // comes with the missing ones around it, up to a megabyte a call: a call is a round trip
    // under Wine and on a share. A single move outside a section still reads one block.
    Block* LoadBlock(uint32_t b) {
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
        return blocks[b].get();
    }
    // Block b with the missing blocks next to it in its group of kReadAhead, in one read
    // (a quarter of the budget at most); false when there is none to add, or the run could
    // not be read whole (a file cut short): the block is then read alone.
    bool LoadRun(uint32_t b) {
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
        return true;
    }
    // The least recently used half goes (never `keep`, the block just read).
    void TrimBlocks(uint32_t keep) {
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
    void WriteRecord(uint32_t r, const char* data) {
        WriteAt(dbf, path, RecordOffset(r), data, recLen);
        if (r >= cacheFirst && r < cacheFirst + cacheN) memcpy(cache.data() + size_t(r - cacheFirst) * recLen, data, recLen);
        if (Block* k = BlockHolding(r)) {
            ReleaseViews(r);  // who stands on the record keeps it as read
            memcpy(k->data.data() + size_t(r - k->first) * recLen, data, recLen);
        }
        ForWindowSlots(r, [&](uint32_t slot) {
            ReleaseViews(r);
            memcpy(WindowSlot(slot), data, recLen);
        });
    }

    bool LockRecord(uint32_t r, Handle* h) {
        auto it = recLocks.find(r);
        if (it != recLocks.end()) return it->second == h;
        int rc = Os().lock(dbf, kRecordBase + r, 1, true);
        if (rc == kOsBusy) return false;
        if (rc) IoError(kErrLock, rc, path, "lock");
        recLocks[r] = h;
        return true;
    }
    void UnlockRecord(uint32_t r, Handle* h) {
        auto it = recLocks.find(r);
        if (it == recLocks.end() || it->second != h) return;
        recLocks.erase(it);
        Os().unlock(dbf, kRecordBase + r, 1);
    }

    std::string ReadMemo(uint32_t block) {
        if (!fpt) Damaged(path, "file memo mancante");
        uint64_t size = 0;
        int rc = Os().size(fpt, &size);
        if (rc) IoError(kErrRead, rc, fptPath, "memo");
        uint64_t off = uint64_t(block) * memoBlock;
        if (off < 512 || off + 8 > size) MemoUnreadable("blocco inesistente");
        uint8_t h[8];
        ReadAt(fpt, fptPath, off, h, 8);
        uint32_t len = Be32(h + 4);
        if (off + 8 + len > size) MemoUnreadable("troncato");
        std::string s(len, '\0');
        if (len) ReadAt(fpt, fptPath, off + 8, s.data(), len);
        return s;
    }
    // The memo file's next-free block, checked against the file: one inside the header or
    // past the file's end (a memo there would land far out, or overflow) is damage that the
    // archive check mends. Empty text when sound; `end` gets the file's end in blocks.
    std::string MemoHeaderProblem(uint32_t* nextOut = nullptr, uint64_t* endOut = nullptr) {
        uint8_t h[8];
        ReadAt(fpt, fptPath, 0, h, 8);
        uint32_t next = Be32(h);
        uint64_t size = 0;
        int rc = Os().size(fpt, &size);
        if (rc) IoError(kErrRead, rc, fptPath, "memo");
        uint64_t end = (size + memoBlock - 1) / memoBlock;
        if (nextOut) *nextOut = next;
        if (endOut) *endOut = end;
        if (uint64_t(next) * memoBlock < 512) return "intestazione memo";
        if (next > end) return "primo blocco libero oltre la fine del file";
        return "";
    }
    [[noreturn]] void MemoDamaged(const std::string& what) const {
        throw TableError(kErrCorrupt, 0, fptPath, "memo",
                         "Il file memo è danneggiato (" + what + "): " + kRunArchiveCheck);
    }
    // A memo that cannot be read: the archive check's pack clears its reference, and the
    // record can then be read and written whole again. Short: the error dialog shows it in
    // two lines with the file's name.
    [[noreturn]] void MemoUnreadable(const std::string& what) const {
        throw TableError(kErrCorrupt, 0, fptPath, "memo", "Memo illeggibile (" + what + "): " + kRunArchiveCheck);
    }
    [[noreturn]] void MemoReferenceDamaged(const std::string& field) const {
        throw TableError(kErrCorrupt, 0, path, "memo", "Campo memo " + field + " danneggiato: " + kRunArchiveCheck);
    }
    // Under the write lock: appends the text in new blocks and gives the first block.
    uint32_t WriteMemo(const std::string& text) {
        uint32_t next = 0;
        uint64_t end = 0;
        std::string problem = MemoHeaderProblem(&next, &end);
        if (!problem.empty()) MemoDamaged(problem);
        // A next-free pointer short of the file's end (a write cut short) must not overwrite.
        if (next < end) next = static_cast<uint32_t>(end);
        std::string buf(8, '\0');
        PutBe32(reinterpret_cast<uint8_t*>(buf.data()), 1);
        PutBe32(reinterpret_cast<uint8_t*>(buf.data()) + 4, static_cast<uint32_t>(text.size()));
        buf += text;
        uint32_t blocks = static_cast<uint32_t>((buf.size() + memoBlock - 1) / memoBlock);
        buf.resize(size_t(blocks) * memoBlock, '\0');
        if (uint64_t(next) + blocks > 0xFFFFFFFFu)
            throw TableError(kErrWrite, 0, fptPath, "memo",
                             "Il file memo " + fptPath + " ha raggiunto la dimensione massima");
        WriteAt(fpt, fptPath, uint64_t(next) * memoBlock, buf.data(), buf.size());
        uint8_t nh[4];
        PutBe32(nh, next + blocks);
        WriteAt(fpt, fptPath, 0, nh, 4);
        return next;
    }

    // ---- the pack, the index made anew and the mending of a short table ----
    // The protocol and its invariants are told where these are defined ("Pack protocol").
    using TagDefs = std::vector<std::pair<std::string, std::shared_ptr<KeyExpr>>>;
    struct SideHeader {
        uint32_t first = 0, last = 0;  // the range of the packed table the side file holds
        uint32_t before = 0;           // the table's count when the pack began
        bool memo = false;             // a new memo file comes with it
        uint64_t memoSize = 0;
    };
    std::vector<std::string> repairs;  // what an exclusive open mended, in Italian
    bool PackMarked() const;
    void SetPackMark(bool on);
    // At an exclusive open (or a shared one, made exclusive for it, that found the mark): a
    // committed pack finished, a side file of one that never committed thrown away.
    void RecoverPack();
    // At a shared open that found the mark: the pack finished alone, the use byte held shared
    // again afterwards. False when the table stayed busy for the whole write wait.
    bool FinishPackShared();
    // The pack itself, the table held exclusively; true when it changed the table.
    bool PackRecords();
    // The index written anew beside the old one and put in its place whole.
    void MakeIndexAnew(const TagDefs& defs, const std::function<void(size_t)>& made);
    // A table whose header counts more records than the file holds, cut to its whole records.
    void MendShortTable(uint64_t size);

private:
    void ReadHeaderAgain();
    void SyncFile(OsFile* f, const std::string& file);
    void RemoveFile(const std::string& file);
    void RenameFile(const std::string& from, const std::string& to);
    bool ReadSide(OsFile* f, const std::string& side, SideHeader& h, bool& old);
    void FinishSide(OsFile*& f, const std::string& side, const SideHeader& h);
    void ConvertOldSide(OsFile*& f, const std::string& side, const SideHeader& h);
    void WriteSideHeader(OsFile* f, const std::string& side, const SideHeader& h);
    void CopyFromSide(OsFile* f, const std::string& side, uint32_t first, uint32_t last);
    void EndAt(uint32_t kept);
    void TrimMemo(uint64_t blocks);

public:
    std::string BlankRecord() const { return std::string(recLen, ' '); }
    // What an append writes and the file holds until the commit: a blank record, deleted.
    std::string HeldBlank() const { return '*' + std::string(recLen - 1, ' '); }

    void OpenIndex() {
        int rc = Os().open(cdxPath.c_str(), false, &cdxFile);
        if (rc) IoError(kErrOpen, rc, cdxPath, "open");
        cdx = CdxIndex::Open(cdxFile, cdxPath, fields);
    }
    void CloseIndex() {
        cdx.reset();
        if (cdxFile) Os().close(cdxFile);
        cdxFile = nullptr;
    }
    // The keys of every record for tags built in one go: one pass over the table in large
    // reads, each key taken straight from the buffer into its tag's compact list.
    std::vector<CdxKeys> Keys(const std::vector<std::shared_ptr<KeyExpr>>& exprs) {
        std::vector<CdxKeys> k(exprs.size());
        for (size_t t = 0; t < exprs.size(); ++t) {
            k[t].keyLen = exprs[t]->KeyLength();
            k[t].keys.reserve(size_t(count) * k[t].keyLen);
        }
        const uint32_t per = std::max<uint32_t>(1, 262144 / recLen);
        std::string buf;
        for (uint32_t r = 1; r <= count; r += per) {
            uint32_t n = std::min(per, count - r + 1);
            buf.resize(size_t(n) * recLen);
            ReadAt(dbf, path, RecordOffset(r), buf.data(), buf.size());
            for (uint32_t i = 0; i < n; ++i) {
                const std::string_view rec(buf.data() + size_t(i) * recLen, recLen);
                for (size_t t = 0; t < exprs.size(); ++t) k[t].keys += exprs[t]->Evaluate(rec);
            }
        }
        return k;
    }
    // `made`, when given, hears the number of tags made so far before each tag.
    void AddTags(const TagDefs& defs, const std::function<void(size_t)>& made = {}) {
        std::vector<std::shared_ptr<KeyExpr>> exprs;
        for (const auto& d : defs) exprs.push_back(d.second);
        std::vector<CdxKeys> keys = Keys(exprs);
        for (size_t t = 0; t < defs.size(); ++t) {
            if (made) made(static_cast<size_t>(cdx->TagCount()));
            std::vector<uint32_t> order = CdxIndex::SortKeys(exprs[t]->KeyType() == 'C', keys[t]);
            cdx->AddTag(defs[t].first, exprs[t], keys[t], order);
            CdxKeys().keys.swap(keys[t].keys);  // gone before the next tag sorts
        }
    }
    // Adds these tags (name, expression) to the index just created, built in bulk. The table
    // is read once for as many tags as keep their keys within the budget together (a check of
    // a million movements reads it four times, not nine).
    void RebuildIndex(const TagDefs& defs, const std::function<void(size_t)>& made = {}) {
        constexpr uint64_t kKeyBudget = 64u << 20;
        TagDefs group;
        uint64_t bytes = 0;
        for (const auto& d : defs) {
            const uint64_t need = uint64_t(count) * d.second->KeyLength();
            if (!group.empty() && bytes + need > kKeyBudget) {
                AddTags(group, made);
                group.clear();
                bytes = 0;
            }
            group.push_back(d);
            bytes += need;
        }
        if (!group.empty()) AddTags(group, made);
    }
};

void SharedTable::ReleaseViews(uint32_t rec) {
    for (Handle* h : viewers)
        if (h->viewing_ && (rec == 0 || h->recno_ == rec)) h->Own();
}

namespace {

// The process's open tables and handles, one object so that they end in a safe order when
// the process ends with tables open: the handles first (a table's last handle ends the table,
// whose destructor looks the map of tables up), then that map. Nothing is committed then:
// changes not committed are lost as in a crash, and the files are closed.
struct Registry {
    // Blocks of records the tables let go of, with their memory, for the next blocks any
    // table reads: memory new to the process is slow to fill (each of its pages faults, and
    // Wine's heap gives freed blocks back to the system), so a walk after a reopen would
    // otherwise fault the whole table in again. Kept up to the block budget, until all
    // tables are closed at once.
    std::vector<std::unique_ptr<SharedTable::Block>> spares;
    size_t spareBytes = 0;
    std::map<std::string, std::weak_ptr<SharedTable>> tables;  // by canonical path
    std::map<int, std::unique_ptr<Handle>> slots;
    Handle* current = nullptr;
    ~Registry() {
        current = nullptr;
        slots.clear();
        KeepSpares(0);
    }
    void KeepSpares(uint64_t bytes) {
        while (spareBytes > bytes) {
            auto& k = spares.back();
            spareBytes -= k->data.capacity();
            BRUVANO_SHOW(k->data.data(), k->data.capacity() + 1);
            spares.pop_back();
        }
    }
};
Registry& Reg() {
    static Registry r;
    return r;
}
std::map<std::string, std::weak_ptr<SharedTable>>& SharedRegistry() { return Reg().tables; }
std::map<int, std::unique_ptr<Handle>>& Slots() { return Reg().slots; }

struct WriteGuard {
    SharedTable* t;
    bool ok;
    bool wrote = false;
    bool bump = true;  // false: only a blank record appended
    int uncaught;
    WriteGuard(SharedTable* t, int waitMs) : t(t), ok(t->BeginWrite(waitMs)), uncaught(std::uncaught_exceptions()) {}
    ~WriteGuard() noexcept(false) {
        if (!ok) return;
        if (std::uncaught_exceptions() > uncaught) {
            try {
                t->EndWrite(wrote, bump, true);
            } catch (...) {
            }
        } else {
            t->EndWrite(wrote, bump);
        }
    }
};

}  // namespace

template <class F>
bool SharedTable::ReadMove(Handle& h, F&& body) {
    SharedTable& t = *h.t_;
    if (t.writeDepth > 0 || t.exclusive || t.ReadSkip()) return body();
    // Where the handle stood, kept in buffers of its own so that a move allocates nothing.
    Handle::Cursor cur;
    cur.page = h.cur_.page;
    cur.idx = h.cur_.idx;
    cur.rec = h.cur_.rec;
    cur.gen = h.cur_.gen;
    cur.valid = h.cur_.valid;
    cur.key.swap(h.savedKey_);
    cur.key.assign(h.cur_.key);
    const uint32_t recno = h.recno_;
    h.savedRec_.assign(h.Rec());
    const bool bof = h.bof_, eof = h.eof_, found = h.found_;
    struct GiveBack {
        Handle& h;
        std::string& key;
        ~GiveBack() { h.savedKey_.swap(key); }
    } giveBack{h, cur.key};
    const auto start = std::chrono::steady_clock::now();
    std::string damage;
    uint32_t damageAt = 0;
    for (;;) {
        uint32_t k = t.RefreshSettled(start);
        uint64_t before = t.Fetches();
        try {
            bool r = body();
            if (t.Fetches() == before || t.CounterIs(k)) return r;
        } catch (const TableError& e) {
            if (t.CounterIs(k)) {
                // Settled: the same damage from freshly read pages is in the files.
                if (e.Code() != kErrCorrupt || (damageAt == k && damage == e.what())) throw;
                damage = e.what();
                damageAt = k;
            } else if (std::chrono::steady_clock::now() - start > std::chrono::milliseconds(kWriteWaitMs)) {
                t.DropCaches();
                throw;
            }
        }
        t.DropCaches();
        h.cur_.page = cur.page;
        h.cur_.idx = cur.idx;
        h.cur_.key.assign(cur.key);
        h.cur_.rec = cur.rec;
        h.cur_.gen = cur.gen;
        h.cur_.valid = cur.valid;
        h.recno_ = recno;
        h.rec_.assign(h.savedRec_);
        h.recp_ = h.rec_.data();
        h.viewing_ = false;
        h.bof_ = bof;
        h.eof_ = eof;
        h.found_ = found;
        if (std::chrono::steady_clock::now() - start > std::chrono::milliseconds(kWriteWaitMs)) t.Unsettled();
        Os().sleep_ms(1);
    }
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
    win.owner = &h;
    win.forward = forward;
    return true;
}

SharedTable::~SharedTable() {
    if (changed) {
        if (dbf) Os().sync(dbf);
        if (fpt) Os().sync(fpt);
        if (cdxFile) Os().sync(cdxFile);
    }
    for (auto& k : blocks) LetGo(std::move(k));
    for (auto& k : win.blocks) LetGo(std::move(k));
    cdx.reset();
    if (cdxFile) Os().close(cdxFile);
    if (fpt) Os().close(fpt);
    if (dbf) Os().close(dbf);  // drops the process's locks on the table
    auto& reg = SharedRegistry();
    auto it = reg.find(canon);
    if (it != reg.end() && it->second.expired()) reg.erase(it);
}

std::shared_ptr<SharedTable> SharedTable::Open(const std::string& path, const std::string& canon, bool exclusive,
                                               bool withoutIndex) {
    auto t = std::make_shared<SharedTable>();
    t->path = path;
    t->canon = canon;
    int rc = Os().open(path.c_str(), false, &t->dbf);
    if (rc) {
        t->dbf = nullptr;
        throw TableError(kErrOpen, rc, path, "open", "Impossibile aprire l'archivio " + path + ": " + OsErrorText(rc));
    }
    rc = Os().lock(t->dbf, kUseByte, 1, exclusive);
    if (rc == kOsBusy) return nullptr;
    if (rc) t->IoError(kErrOpen, rc, path, "open");
    t->exclusive = exclusive;

    uint64_t size = 0;
    rc = Os().size(t->dbf, &size);
    if (rc) t->IoError(kErrRead, rc, path, "open");
    if (size < 33) t->Damaged(path, "file troppo corto");
    t->ReadAt(t->dbf, path, 0, t->hdr, 32);
    uint8_t ver = t->hdr[0];
    if (ver != 0x03 && ver != 0xF5 && ver != 0x83 && ver != 0x30) t->Damaged(path, "versione non riconosciuta");
    if (ver == 0x83 || ver == 0x30) t->Damaged(path, "formato non gestito");
    t->headerLen = Le16(t->hdr + 8);
    t->recLen = Le16(t->hdr + 10);
    t->count = Le32(t->hdr + 4);
    t->counter = Le32(t->hdr + 16);
    // The field list ends at its 0x0D; other tools may leave room after it (FoxPro keeps 263
    // bytes there), so the records start at the header length, and those bytes are never
    // written here.
    if (t->headerLen < 65 || t->headerLen > size || t->recLen < 2) t->Damaged(path, "intestazione");
    std::string fd(t->headerLen - 32, '\0');
    t->ReadAt(t->dbf, path, 32, fd.data(), fd.size());
    int offset = 1;
    bool memo = false;
    size_t i = 0;
    for (; i + 32 <= fd.size() && fd[i] != 0x0D; i += 32) {
        const uint8_t* d = reinterpret_cast<const uint8_t*>(fd.data() + i);
        FieldInfo f;
        f.name.assign(reinterpret_cast<const char*>(d), strnlen(reinterpret_cast<const char*>(d), 11));
        f.type = static_cast<char>(d[11]);
        f.width = d[16];
        f.decimals = d[17];
        f.offset = offset;
        if (f.name.empty() || !strchr("CNDLMF", f.type) || f.type == 0 || f.width == 0) t->Damaged(path, "campi");
        if (f.type == 'F') f.type = 'N';
        if (f.type == 'M') memo = true;
        offset += f.width;
        t->fields.push_back(f);
    }
    if (i >= fd.size() || fd[i] != 0x0D) t->Damaged(path, "intestazione");
    if (t->fields.empty() || offset != t->recLen) t->Damaged(path, "lunghezza del record");
    // A pack that died after its commit is finished before anything else reads the table.
    if (exclusive) {
        t->RecoverPack();
    } else if (t->PackMarked() && !t->FinishPackShared()) {
        return nullptr;
    }
    rc = Os().size(t->dbf, &size);
    if (rc) t->IoError(kErrRead, rc, path, "open");
    // The size was taken before the header: records other instances appended in between (the
    // record is written before the count) are no truncation. A count is checked against a
    // size taken after it was read, and a shortfall must hold on a second look.
    for (int look = 0; size < t->headerLen + uint64_t(t->count) * t->recLen; ++look) {
        if (look == 2) {
            if (!exclusive || !withoutIndex)
                throw TableError(kErrCorrupt, 0, path, "DBF",
                                 std::string("Archivio danneggiato (file troncato): ") + kRunArchiveCheck);
            t->MendShortTable(size);
            break;
        }
        uint8_t c[4];
        t->ReadAt(t->dbf, path, 4, c, 4);
        t->count = Le32(c);
        rc = Os().size(t->dbf, &size);
        if (rc) t->IoError(kErrRead, rc, path, "open");
    }
    if (uint64_t(t->count) * t->recLen + t->headerLen > kRecordBase) t->Damaged(path, "numero di record");

    if (memo) {
        t->fptPath = Sibling(path, "FPT");
        rc = Os().open(t->fptPath.c_str(), false, &t->fpt);
        if (rc) {
            t->fpt = nullptr;
            throw TableError(kErrOpen, rc, t->fptPath, "open",
                             "Impossibile aprire il file memo " + t->fptPath + ": " + OsErrorText(rc));
        }
        uint8_t h[8];
        t->ReadAt(t->fpt, t->fptPath, 0, h, 8);
        t->memoBlock = (h[6] << 8) | h[7];
        if (t->memoBlock == 0) t->Damaged(t->fptPath, "dimensione del blocco memo");
    }

    t->cdxPath = Sibling(path, "CDX");
    if (!withoutIndex && Os().exists(t->cdxPath.c_str())) {
        t->OpenIndex();
        // Compare the counters while no instance is writing: read sections (shared) need not
        // end first.
        try {
            t->BeginRead();
        } catch (const TableError& e) {
            if (e.Code() != kErrLock) throw;
            throw TableError(kErrOpen, kOsBusy, path, "open", "Archivio " + path + " bloccato da un altro utente");
        }
        uint32_t indexCounter = 0;
        try {
            indexCounter = t->cdx->Counter();
        } catch (...) {
            t->EndRead();
            throw;
        }
        t->EndRead();
        if (indexCounter != t->counter)
            throw TableError(kErrCorrupt, 0, t->cdxPath, "open",
                             std::string(kIndexNotMatching) + ": " + kRunArchiveCheck);
    }
    return t;
}

// ===================================================================================
// Pack protocol: the archive check's pack of a table, the index it makes anew, and the
// mending of a table cut short. Everything that keeps a check safe against a kill, a power
// cut, a full disk and the other workstations lives here.
//
// Files beside a table T.DBF while the check works on it:
//   T.PAK  side file of the records: from the first kept record that changes (it moves, or a
//          memo reference of it changes) to the last one kept, in their new order and with
//          their new memo references; then, written last, a 64-byte header: the range, the
//          table's count when the pack began, whether a new memo file comes with it, a sum.
//   T.PAM  the new memo file: every kept memo in record order from the first block on. The
//          old T.FPT is never written: until the switch its memos and the records' references
//          to them stay whole.
//   T.CDN  the new index, written whole before it takes the place of T.CDX.
//   T.PAN  a new side file made from one of the previous version (below).
//
// The commit point is a mark in the table's header: bytes 20-23 "PACK" (reserved in dBASE
// and FoxPro, unread by other tools). Without the mark the table, its memo file and its
// index are as the pack found them; with it, T.PAK (and T.PAM until it is renamed) hold all
// it takes to finish, and finishing twice is finishing once.
//
// Order on the disk. A power cut keeps any part of the writes made to a file since its last
// sync, in any order; a rename or a remove is on the disk when it returns (os.h). So:
//   1. T.PAM written and synced; T.PAK's records, then its header, written and synced.
//   2. T.CDX removed (it stops matching once records move); the mark written; T.DBF synced,
//      which also puts on the disk whatever of the table the side files were made from.
//   3. T.PAM renamed over T.FPT.
//   4. the records copied down from T.PAK; T.DBF synced; the count, the mark cleared and the
//      change counter bumped in one header write, the end mark, the file cut; T.DBF synced.
//   5. T.PAK removed. An old memo file's free tail is cut in place (nothing points there).
// Nothing else is ever written over data a reader could need: the records move only from
// T.PAK, after its sync, and the memos only by the switch of step 4.
// A new index (MakeIndexAnew): T.CDN written with the table's change counter and synced, the
// table's header synced, T.CDN renamed over T.CDX; only then the header's index flag. A check
// stopped while making it leaves the old index or none (the start makes a missing one), never
// one with some of its tags.
//
// Other workstations. The pack holds the table exclusively: nobody has it open while it runs.
// A pack that dies after its commit leaves the mark, and every open that finds it (the start,
// the next check, any workstation's list or F2) first finishes steps 3-5 alone, holding the
// table exclusively for it (others' opens meanwhile find it busy and retry), and then goes on
// as usual. So no workstation ever reads a table whose records are half copied or writes to
// it, nothing it saves afterwards can be cut or undone by the finish, and nobody has to stop
// saving until someone runs the check: in the olive season the office keeps working through
// a crashed check, which is why this is chosen over refusing to save until the check runs
// again. A side file without the mark is the leftover of a pack that died before its commit
// (or of a finish whose removal did not reach the disk): an exclusive open throws it away.
//
// A full disk. The pack needs room for T.PAK (and T.PAM); refused, it removes them and says
// so: the table is as it was. It never moves records in place.
//
// The previous version's T.PAK ("BRUVANO PACK 01", no mark) was left while that version let
// other workstations go on using the half-copied table: some of its records stood twice, and
// appends and changes may have come since. It is not copied blindly. The table's records are
// kept as they stand now, except the stale second copies: the original records after the
// point the copy reached, found in the side file's order. What is left of them, and anything
// that matches no record of the side file (written since), is kept; the result becomes a new
// T.PAK (through T.PAN and the mark) and is finished as above.
//
// A table whose header counts more records than the file holds (a power cut that kept the
// header but not the records) is refused by every open but the check's, which keeps the whole
// records, sets the count to them and reports it (Repairs).

namespace {
constexpr char kSideMagic[17] = "BRUVANO PACK 02\n";
constexpr char kOldSideMagic[17] = "BRUVANO PACK 01\n";
constexpr uint32_t kSideHeader = 64, kOldSideHeader = 32;
constexpr size_t kMarkAt = 20;
constexpr char kMark[4] = {'P', 'A', 'C', 'K'};
constexpr size_t kSideWrite = 65536;

uint32_t HeaderSum(const uint8_t* p, size_t n) {
    uint32_t h = 2166136261u;
    for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 16777619u;
    return h;
}
void PutLe64(uint8_t* p, uint64_t v) {
    PutLe32(p, static_cast<uint32_t>(v));
    PutLe32(p + 4, static_cast<uint32_t>(v >> 32));
}
uint64_t Le64(const uint8_t* p) { return Le32(p) | (uint64_t(Le32(p + 4)) << 32); }
}  // namespace

bool SharedTable::PackMarked() const { return memcmp(hdr + kMarkAt, kMark, 4) == 0; }

void SharedTable::SetPackMark(bool on) {
    if (on)
        memcpy(hdr + kMarkAt, kMark, 4);
    else
        memset(hdr + kMarkAt, 0, 4);
}

void SharedTable::ReadHeaderAgain() {
    ReadAt(dbf, path, 0, hdr, 32);
    count = Le32(hdr + 4);
    counter = Le32(hdr + 16);
}

void SharedTable::SyncFile(OsFile* f, const std::string& file) {
    const int rc = Os().sync(f);
    if (rc) IoError(kErrWrite, rc, file, "sync");
}

void SharedTable::RemoveFile(const std::string& file) {
    const int rc = Os().remove(file.c_str());
    if (rc) IoError(kErrWrite, rc, file, "Pack");
}

void SharedTable::RenameFile(const std::string& from, const std::string& to) {
    const int rc = Os().rename(from.c_str(), to.c_str());
    if (rc) IoError(kErrWrite, rc, to, "Pack");
}

void SharedTable::EndAt(uint32_t kept) {
    const uint64_t end = RecordOffset(kept + 1);
    WriteAt(dbf, path, end, "\x1A", 1);
    const int rc = Os().truncate(dbf, end + 1);
    if (rc) IoError(kErrWrite, rc, path, "Pack");
}

// The memo file's free tail (memos of removed records, replaced ones) cut in place once no
// record points there: the next-free block first, so that a cut file never has it past its end.
void SharedTable::TrimMemo(uint64_t blocks) {
    uint64_t size = 0;
    int rc = Os().size(fpt, &size);
    if (rc) IoError(kErrRead, rc, fptPath, "Pack");
    uint8_t h[4];
    ReadAt(fpt, fptPath, 0, h, 4);
    if (Be32(h) == blocks && size <= blocks * memoBlock) return;
    PutBe32(h, static_cast<uint32_t>(blocks));
    WriteAt(fpt, fptPath, 0, h, 4);
    SyncFile(fpt, fptPath);
    if (size > blocks * memoBlock) {
        rc = Os().truncate(fpt, blocks * memoBlock);
        if (rc) IoError(kErrWrite, rc, fptPath, "Pack");
    }
}

// Whether f is a whole side file that fits this table, and its header.
bool SharedTable::ReadSide(OsFile* f, const std::string& side, SideHeader& h, bool& old) {
    uint64_t size = 0;
    int rc = Os().size(f, &size);
    if (rc) IoError(kErrRead, rc, side, "Pack");
    uint8_t b[kSideHeader] = {};
    size_t got = 0;
    rc = Os().read(f, 0, b, static_cast<size_t>(std::min<uint64_t>(size, kSideHeader)), &got);
    if (rc) IoError(kErrRead, rc, side, "Pack");
    old = got >= kOldSideHeader && memcmp(b, kOldSideMagic, 16) == 0;
    if (!old && (got < kSideHeader || memcmp(b, kSideMagic, 16) != 0 || Le32(b + 48) != HeaderSum(b, 48)))
        return false;
    h.first = Le32(b + 24);
    h.last = Le32(b + 28);
    h.before = old ? 0 : Le32(b + 32);
    h.memo = !old && (Le32(b + 36) & 1);
    h.memoSize = old ? 0 : Le64(b + 40);
    const uint64_t body = old ? kOldSideHeader : kSideHeader;
    return Le32(b + 16) == recLen && Le32(b + 20) == headerLen && h.first >= 1 && uint64_t(h.last) + 1 >= h.first &&
           (old ? h.last >= h.first && h.last <= count : h.last <= h.before) &&
           size == body + uint64_t(h.last + 1 - h.first) * recLen;
}

void SharedTable::WriteSideHeader(OsFile* f, const std::string& side, const SideHeader& h) {
    uint8_t b[kSideHeader] = {};
    memcpy(b, kSideMagic, 16);
    PutLe32(b + 16, recLen);
    PutLe32(b + 20, headerLen);
    PutLe32(b + 24, h.first);
    PutLe32(b + 28, h.last);
    PutLe32(b + 32, h.before);
    PutLe32(b + 36, h.memo ? 1 : 0);
    PutLe64(b + 40, h.memoSize);
    PutLe32(b + 48, HeaderSum(b, 48));
    WriteAt(f, side, 0, b, sizeof b);
}

void SharedTable::CopyFromSide(OsFile* f, const std::string& side, uint32_t first, uint32_t last) {
    const uint32_t per = std::max<uint32_t>(1, kPieceBytes / recLen);
    std::string piece;
    for (uint64_t r = first; r <= last; r += per) {
        const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(per, last - r + 1));
        piece.resize(size_t(n) * recLen);
        ReadAt(f, side, kSideHeader + (r - first) * recLen, piece.data(), piece.size());
        WriteAt(dbf, path, RecordOffset(static_cast<uint32_t>(r)), piece.data(), piece.size());
    }
    cacheN = 0;
    lastRead = 0;
}

// Steps 3-5, from a committed side file (f is closed on the way).
void SharedTable::FinishSide(OsFile*& f, const std::string& side, const SideHeader& h) {
    if (count != h.before && count != h.last) Damaged(path, "compattazione interrotta che non corrisponde all'archivio");
    CloseIndex();  // whatever index is open no longer matches: its counter is left behind below
    const std::string pam = Sibling(path, "PAM");
    if (h.memo && Os().exists(pam.c_str())) {
        OsFile* m = nullptr;
        int rc = Os().open(pam.c_str(), false, &m);
        if (rc) IoError(kErrOpen, rc, pam, "Pack");
        uint64_t size = 0;
        rc = Os().size(m, &size);
        Os().close(m);
        if (rc) IoError(kErrRead, rc, pam, "Pack");
        if (size != h.memoSize) Damaged(pam, "file memo nuovo incompleto");
        // The file is replaced while nobody has it open: closed here, opened again after.
        const std::string memoPath = Sibling(path, "FPT");
        const bool wasOpen = fpt != nullptr;
        if (fpt) Os().close(std::exchange(fpt, nullptr));
        RenameFile(pam, memoPath);
        if (wasOpen) {
            rc = Os().open(memoPath.c_str(), false, &fpt);
            if (rc) {
                fpt = nullptr;
                IoError(kErrOpen, rc, memoPath, "Pack");
            }
        }
    }
    CopyFromSide(f, side, h.first, h.last);
    SyncFile(dbf, path);
    count = h.last;
    SetPackMark(false);
    WriteHeader(true);
    EndAt(h.last);
    SyncFile(dbf, path);
    Os().close(std::exchange(f, nullptr));
    RemoveFile(side);
}

// The previous version's side file (records first..last of the packed table, from byte 32)
// turned into a new one that keeps whatever the table holds now, then finished.
void SharedTable::ConvertOldSide(OsFile*& f, const std::string& side, const SideHeader& h) {
    const uint32_t first = h.first, last = h.last, c = count;
    const uint32_t per = std::max<uint32_t>(1, kPieceBytes / recLen);
    std::string a, b, rec(recLen, ' ');
    auto sideRecords = [&](uint32_t k, uint32_t n, std::string& out) {
        out.resize(size_t(n) * recLen);
        ReadAt(f, side, kOldSideHeader + uint64_t(k - first) * recLen, out.data(), out.size());
    };
    // How far the dead copy reached: the last place where the table holds the side file's record.
    uint32_t reached = first - 1;
    for (uint64_t p = first; p <= std::min(last, c); p += per) {
        const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(per, std::min(last, c) - p + 1));
        sideRecords(static_cast<uint32_t>(p), n, a);
        b.resize(a.size());
        ReadAt(dbf, path, RecordOffset(static_cast<uint32_t>(p)), b.data(), b.size());
        for (uint32_t i = 0; i < n; ++i)
            if (memcmp(a.data() + size_t(i) * recLen, b.data() + size_t(i) * recLen, recLen) == 0)
                reached = static_cast<uint32_t>(p + i);
    }
    std::unordered_map<size_t, std::vector<uint32_t>> byBytes;  // side records by their bytes' hash
    for (uint64_t k = first; k <= last; k += per) {
        const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(per, last - k + 1));
        sideRecords(static_cast<uint32_t>(k), n, a);
        for (uint32_t i = 0; i < n; ++i)
            byBytes[std::hash<std::string_view>()(std::string_view(a.data() + size_t(i) * recLen, recLen))].push_back(
                static_cast<uint32_t>(k + i));
    }
    // The table's records past that place, each taken as the original of the first side record
    // not matched yet with the same bytes (one the copy has not reached preferred: a record
    // counted twice is better than one lost); 0 for one that matches none.
    std::vector<bool> matched(size_t(last - first) + 1);
    auto scan = [&](const std::function<void(uint32_t, uint32_t)>& each) {
        std::fill(matched.begin(), matched.end(), false);
        uint32_t prev = first - 1;
        std::string one;
        auto equal = [&](uint32_t k) {
            sideRecords(k, 1, one);
            return one == rec;
        };
        lastRead = 0;
        for (uint32_t p = reached + 1; p <= c; ++p) {
            ReadRecord(p, rec.data(), false);
            if (rec[0] == '*') continue;
            uint32_t got = 0;
            auto it = byBytes.find(std::hash<std::string_view>()(rec));
            if (it != byBytes.end()) {
                for (uint32_t k : it->second)
                    if (k > std::max(prev, reached) && k <= p && equal(k)) {
                        got = k;
                        break;
                    }
                if (!got)
                    for (uint32_t k : it->second)
                        if (k > prev && k <= reached && k <= p && equal(k)) {
                            got = k;
                            break;
                        }
            }
            if (got) {
                matched[got - first] = true;
                prev = got;
            }
            each(p, got);
        }
    };
    scan([](uint32_t, uint32_t) {});
    const std::string pan = Sibling(path, "PAN");
    OsFile* nf = nullptr;
    int rc = Os().open(pan.c_str(), true, &nf);
    if (rc) IoError(kErrOpen, rc, pan, "Pack");
    uint32_t kept = 0, since = 0;
    try {
        std::string out;
        uint64_t at = kSideHeader;
        auto put = [&](const char* r) {
            out.append(r, recLen);
            ++kept;
            if (out.size() >= kSideWrite) {
                WriteAt(nf, pan, at, out.data(), out.size());
                at += out.size();
                out.clear();
            }
        };
        lastRead = 0;
        for (uint32_t p = first; p <= std::min(reached, c); ++p) {  // where the copy reached, as it stands now
            ReadRecord(p, rec.data(), false);
            if (rec[0] != '*') put(rec.data());
        }
        for (uint32_t k = reached + 1; k <= last; ++k) {  // what it had still to copy, where still there
            if (!matched[k - first]) continue;
            sideRecords(k, 1, a);
            put(a.data());
        }
        scan([&](uint32_t, uint32_t got) {  // and whatever matches no record of the side file
            if (got) return;
            put(rec.data());
            ++since;
        });
        if (!out.empty()) WriteAt(nf, pan, at, out.data(), out.size());
        SideHeader nh;
        nh.first = first;
        nh.last = first + kept - 1;
        nh.before = c;
        WriteSideHeader(nf, pan, nh);
        SyncFile(nf, pan);
        Os().close(std::exchange(nf, nullptr));
        // The mark before the switch: a stop between the two finds the old file and the mark,
        // and turns it again.
        SetPackMark(true);
        WriteHeader(false);
        SyncFile(dbf, path);
        Os().close(std::exchange(f, nullptr));
        RenameFile(pan, side);
        rc = Os().open(side.c_str(), false, &f);
        if (rc) {
            f = nullptr;
            IoError(kErrOpen, rc, side, "Pack");
        }
        FinishSide(f, side, nh);
    } catch (...) {
        if (nf) Os().close(nf);
        throw;
    }
    repairs.push_back("Archivio " + path + ": completata la compattazione interrotta di una versione precedente" +
                      (since ? " (" + std::to_string(since) + " record scritti nel frattempo messi in fondo)" : ""));
}

void SharedTable::RecoverPack() {
    const std::string side = Sibling(path, "PAK");
    const bool marked = PackMarked();
    auto removeLeftovers = [&] {
        for (const char* ext : {"PAM", "PAN"}) {
            const std::string p = Sibling(path, ext);
            if (Os().exists(p.c_str())) RemoveFile(p);
        }
    };
    if (!Os().exists(side.c_str())) {
        if (marked) {
            // Removed by hand: records may stand twice where the copy stopped, none is missing.
            repairs.push_back("Archivio " + path + ": compattazione interrotta senza il file " + side +
                              ", possibili record doppi");
            SetPackMark(false);
            WriteHeader(true);
            SyncFile(dbf, path);
        }
        removeLeftovers();
        return;
    }
    OsFile* f = nullptr;
    int rc = Os().open(side.c_str(), false, &f);
    if (rc) IoError(kErrOpen, rc, side, "Pack");
    try {
        SideHeader h;
        bool old = false;
        const bool whole = ReadSide(f, side, h, old);
        if (whole && old) {
            ConvertOldSide(f, side, h);
        } else if (marked) {
            if (!whole) Damaged(side, "file della compattazione interrotta illeggibile");
            FinishSide(f, side, h);
        } else {
            Os().close(std::exchange(f, nullptr));
            removeLeftovers();
            RemoveFile(side);
        }
    } catch (...) {
        if (f) Os().close(f);
        throw;
    }
}

bool SharedTable::FinishPackShared() {
    const auto start = std::chrono::steady_clock::now();
    for (int pause = 1;; pause = std::min(pause * 2, 20)) {
        Os().unlock(dbf, kUseByte, 1);
        int rc = Os().lock(dbf, kUseByte, 1, true);
        if (rc == 0) {
            exclusive = true;
            try {
                ReadHeaderAgain();  // another workstation may have finished it meanwhile
                if (PackMarked()) RecoverPack();
            } catch (...) {
                exclusive = false;
                throw;
            }
            exclusive = false;
            Os().unlock(dbf, kUseByte, 1);
        } else if (rc != kOsBusy) {
            IoError(kErrOpen, rc, path, "open");
        }
        rc = Os().lock(dbf, kUseByte, 1, false);
        if (rc == 0) {
            ReadHeaderAgain();
            if (!PackMarked()) return true;
        } else if (rc != kOsBusy) {
            IoError(kErrOpen, rc, path, "open");
        }
        if (std::chrono::steady_clock::now() - start > std::chrono::milliseconds(kWriteWaitMs)) return false;
        Os().sleep_ms(pause);
    }
}

bool SharedTable::PackRecords() {
    const std::string side = Sibling(path, "PAK"), pam = Sibling(path, "PAM");
    const uint64_t bs = memoBlock;
    // The new memo layout: each memo of a kept record, in record order, at the next free block;
    // records sharing a memo keep sharing it.
    struct {
        uint64_t size = 0;  // the old file's
        uint32_t next = 0;  // its header's next-free block
        uint64_t dest = 0;
        std::unordered_map<uint32_t, uint32_t> placed;  // old block -> new (0: leads nowhere)
        OsFile* out = nullptr;  // T.PAM, once a memo has to move
        std::string buf, memo;
        uint64_t at = 0;
    } m;
    if (fpt) {
        int rc = Os().size(fpt, &m.size);
        if (rc) IoError(kErrRead, rc, fptPath, "Pack");
        uint8_t h[4];
        ReadAt(fpt, fptPath, 0, h, 4);
        m.next = Be32(h);
    }
    m.dest = (512 + bs - 1) / bs;
    auto flushMemo = [&] {
        WriteAt(m.out, pam, m.at, m.buf.data(), m.buf.size());
        m.at += m.buf.size();
        m.buf.clear();
    };
    // T.PAM begins as the old file up to where the memos begin to move.
    auto startMemo = [&] {
        const int rc = Os().open(pam.c_str(), true, &m.out);
        if (rc) {
            m.out = nullptr;
            IoError(kErrOpen, rc, pam, "Pack");
        }
        const uint64_t upTo = m.dest * bs;
        for (uint64_t off = 0; off < upTo; off += kPieceBytes) {
            const uint64_t n = std::min<uint64_t>(kPieceBytes, upTo - off);
            m.buf.assign(static_cast<size_t>(n), '\0');
            if (off < m.size) ReadAt(fpt, fptPath, off, m.buf.data(), static_cast<size_t>(std::min(n, m.size - off)));
            flushMemo();
        }
    };
    // The new block of the memo at `block`, 0 when it leads nowhere (inside the header, past
    // the file's end): its text cannot be read anyway.
    auto place = [&](uint32_t block) -> uint32_t {
        if (auto it = m.placed.find(block); it != m.placed.end()) return it->second;
        const uint64_t off = uint64_t(block) * bs;
        uint32_t to = 0;
        if (off >= 512 && off + 8 <= m.size) {
            uint8_t h[8];
            ReadAt(fpt, fptPath, off, h, 8);
            const uint64_t len = 8 + uint64_t(Be32(h + 4));
            if (off + len <= m.size) {
                to = static_cast<uint32_t>(m.dest);
                if (!m.out && to != block) startMemo();
                if (m.out) {
                    m.memo.resize(static_cast<size_t>(len));
                    ReadAt(fpt, fptPath, off, m.memo.data(), m.memo.size());
                    m.buf += m.memo;
                    m.buf.resize(m.buf.size() + static_cast<size_t>((len + bs - 1) / bs * bs - len), '\0');
                    if (m.buf.size() >= kSideWrite) flushMemo();
                }
                m.dest += (len + bs - 1) / bs;
                if (m.dest > 0xFFFFFFFFu)
                    throw TableError(kErrWrite, 0, fptPath, "Pack", "Il file memo " + fptPath + " ha raggiunto la dimensione massima");
            }
        }
        m.placed[block] = to;
        return to;
    };
    // The record's memo references set to their new blocks; true when one changed.
    auto relink = [&](std::string& rec) {
        bool changed = false;
        for (const FieldInfo& f : fields) {
            if (f.type != 'M') continue;
            char* b = rec.data() + f.offset;
            const std::string_view v(b, f.width);
            size_t j = v.find_first_not_of(' ');
            if (j == std::string_view::npos) continue;
            uint64_t block = 0;
            for (; j < v.size() && block <= 0xFFFFFFFFu; ++j) {
                if (v[j] < '0' || v[j] > '9') break;
                block = block * 10 + (v[j] - '0');
            }
            const bool number = j == v.size() && block <= 0xFFFFFFFFu;
            if (number && block == 0) continue;  // stands for no memo
            const uint32_t to = number ? place(static_cast<uint32_t>(block)) : 0;
            if (number && to == block) continue;
            std::string digits(f.width, ' ');
            if (to) {
                char d[32];
                snprintf(d, sizeof d, "%0*u", f.width, to);
                digits = d;
            }
            memcpy(b, digits.data(), f.width);
            changed = true;
        }
        return changed;
    };

    OsFile* sf = nullptr;
    SideHeader h;
    try {
        std::string rec(recLen, ' '), out;
        uint64_t at = kSideHeader;
        auto flush = [&] {
            WriteAt(sf, side, at, out.data(), out.size());
            at += out.size();
            out.clear();
        };
        auto startSide = [&](uint32_t first) {
            h.first = first;
            const int rc = Os().open(side.c_str(), true, &sf);
            if (rc) {
                sf = nullptr;
                IoError(kErrOpen, rc, side, "Pack");
            }
        };
        uint32_t kept = 0;
        lastRead = 0;
        for (uint32_t r = 1; r <= count; ++r) {
            ReadRecord(r, rec.data(), false);
            if (rec[0] == '*') continue;
            ++kept;
            const bool relinked = fpt && relink(rec);
            if (!sf && (kept != r || relinked)) startSide(kept);
            if (sf) {
                out += rec;
                if (out.size() >= kSideWrite) flush();
            }
        }
        if (!sf && !m.out && kept == count) {
            // Nothing moves: the file's end set right, the memo file's free tail cut.
            uint64_t size = 0;
            const int rc = Os().size(dbf, &size);
            if (rc) IoError(kErrRead, rc, path, "Pack");
            if (size != RecordOffset(count + 1) + 1) EndAt(count);
            if (fpt) TrimMemo(m.dest);
            return false;
        }
        if (!sf) startSide(kept + 1);
        if (!out.empty()) flush();
        if (m.out) {
            if (!m.buf.empty()) flushMemo();
            uint8_t nh[4];
            PutBe32(nh, static_cast<uint32_t>(m.dest));
            WriteAt(m.out, pam, 0, nh, 4);
            SyncFile(m.out, pam);
            Os().close(std::exchange(m.out, nullptr));
            h.memo = true;
            h.memoSize = m.at;
        }
        h.last = kept;
        h.before = count;
        WriteSideHeader(sf, side, h);
        SyncFile(sf, side);
    } catch (...) {
        // Not committed: the table is as it was, and the side files go.
        if (sf) Os().close(sf);
        if (m.out) Os().close(m.out);
        Os().remove(side.c_str());
        Os().remove(pam.c_str());
        try {
            throw;
        } catch (const TableError& e) {
            if (!OsDiskFull(e.OsCode())) throw;
            throw TableError(kErrWrite, e.OsCode(), path, "Pack",
                             "Spazio su disco insufficiente per compattare " + path + " (" + OsErrorText(e.OsCode()) +
                                 "): l'archivio non è stato modificato");
        }
    }
    // The commit.
    CloseIndex();
    if (Os().exists(cdxPath.c_str())) RemoveFile(cdxPath);
    hdr[28] &= static_cast<uint8_t>(~0x01);
    try {
        SetPackMark(true);
        WriteHeader(false);
        SyncFile(dbf, path);
        FinishSide(sf, side, h);
    } catch (...) {
        if (sf) Os().close(sf);  // the side files stay: the next open finishes the pack
        throw;
    }
    if (fpt && !h.memo) TrimMemo(m.dest);
    return true;
}

void SharedTable::MakeIndexAnew(const TagDefs& defs, const std::function<void(size_t)>& made) {
    const std::string side = Sibling(path, "CDN");
    CloseIndex();
    // An odd counter (a writer died in its section) turns even here; the old index is not told.
    if (counter & 1) WriteHeader(true);
    int rc = Os().open(side.c_str(), true, &cdxFile);
    if (rc) {
        cdxFile = nullptr;
        throw TableError(kErrCreate, rc, side, "MakeIndex", "Impossibile creare l'indice " + side + ": " + OsErrorText(rc));
    }
    try {
        cdx = CdxIndex::Create(cdxFile, side);
        RebuildIndex(defs, made);
        cdx->WriteDirty();
        cdx->SetCounter(counter);
        SyncFile(cdxFile, side);
        SyncFile(dbf, path);  // the counter the index carries is on the disk before the index is
    } catch (...) {
        CloseIndex();
        Os().remove(side.c_str());
        throw;
    }
    CloseIndex();
    RenameFile(side, cdxPath);
    OpenIndex();
    hdr[28] |= 0x01;
    WriteHeader(false);
}

void SharedTable::MendShortTable(uint64_t size) {
    const uint32_t whole = static_cast<uint32_t>((size - headerLen) / recLen);
    repairs.push_back("Archivio " + path + " troncato: l'intestazione contava " + std::to_string(count) +
                      " record, il file ne conteneva " + std::to_string(whole) + " interi, tenuti");
    count = whole;
    WriteHeader(true);  // an index on the disk counted the records that are not there
    SyncFile(dbf, path);
    EndAt(whole);
    SyncFile(dbf, path);
}

// ===================================================================================
// Handle

Handle::~Handle() {
    if (viewer_) t_->viewers.erase(std::find(t_->viewers.begin(), t_->viewers.end(), this));
    if (t_->win.owner == this) t_->win.owner = nullptr;
}

std::string_view Handle::Rec() const { return std::string_view(recp_, t_->recLen); }

void Handle::Own() {
    if (!viewing_) return;
    rec_.assign(recp_, t_->recLen);
    recp_ = rec_.data();
    viewing_ = false;
}

const std::string& Handle::FileName() const { return t_->path; }
const std::vector<std::string>& Handle::Repairs() const { return t_->repairs; }
int Handle::FieldCount() const { return static_cast<int>(t_->fields.size()); }

const FieldInfo& Handle::Field(int pos) const {
    if (pos < 1 || pos > FieldCount())
        throw TableError(kErrNoField, 0, t_->path, "Field", "Campo numero " + std::to_string(pos) + " inesistente in " + t_->path);
    return t_->fields[pos - 1];
}

int Handle::FieldPos(std::string_view name) const {
    // Reports ask by name for every cell: compared in place, nothing allocated.
    while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
    // Names as the table spells them first (how the program writes them), then in any case.
    for (size_t i = 0; i < t_->fields.size(); ++i)
        if (t_->fields[i].name == name) return static_cast<int>(i) + 1;
    for (size_t i = 0; i < t_->fields.size(); ++i) {
        const std::string& f = t_->fields[i].name;
        if (f.size() != name.size()) continue;
        size_t j = 0;
        while (j < f.size() && UpperChar(name[j]) == f[j]) ++j;
        if (j == f.size()) return static_cast<int>(i) + 1;
    }
    return 0;
}

const FieldInfo& Handle::FieldByName(std::string_view name) const {
    int p = FieldPos(name);
    if (!p)
        throw TableError(kErrNoField, 0, t_->path, "Field",
                         "Campo " + std::string(name) + " inesistente in " + t_->path);
    return t_->fields[p - 1];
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

bool Handle::Deleted() const { return !eof_ && recp_ && recp_[0] == '*'; }

std::string Handle::KeyFor(int tag) const { return t_->cdx->Tag(tag).expr->Evaluate(Rec()); }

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

Handle::ReadSection::ReadSection(Handle& h) : t_(h.t_) { t_->BeginRead(); }

Handle::ReadSection::~ReadSection() { t_->EndRead(); }

Handle::PacedReadSection::PacedReadSection(Handle& h, int moves, int ms) : h_(h), moves_(moves), ms_(ms) {}

void Handle::PacedReadSection::Before() {
    const uint64_t now = Os().now_ms();
    if (section_ && (--left_ < 0 || now >= until_)) {
        section_.reset();
        if (now >= nextYield_) {  // a lock call (a round trip under Wine): not every stretch
            h_.t_->YieldToWriters();
            nextYield_ = now + static_cast<uint64_t>(ms_);
        }
    }
    if (section_) return;
    section_.emplace(h_);
    left_ = moves_;
    until_ = now + static_cast<uint64_t>(ms_);
}

uint32_t Handle::RecCount() {
    t_->RefreshSettled(std::chrono::steady_clock::now());
    return t_->count;
}

// ---- orders ----

int Handle::TagCount() const { return t_->cdx ? t_->cdx->TagCount() : 0; }

std::string Handle::TagName(int n) const {
    if (n < 1 || n > TagCount()) return "";
    return t_->cdx->Tag(n - 1).name;
}

std::string Handle::TagKey(int n) const {
    if (n < 1 || n > TagCount()) return "";
    return t_->cdx->Tag(n - 1).expr->Text();
}

int Handle::TagNumber(std::string_view name) const { return t_->cdx ? t_->cdx->FindTag(name) + 1 : 0; }

bool Handle::SetOrder(int n) {
    if (n < 0 || n > TagCount()) return false;
    order_ = n;
    cur_.valid = false;
    return true;
}

void Handle::NeedExclusive(const char* op) const {
    if (!exclusive_)
        throw TableError(kErrShared, 0, t_->path, op, std::string("L'operazione ") + op + " richiede l'uso esclusivo di " + t_->path);
}

namespace {
// A tag's name trimmed and in capitals with its compiled key expression; argument errors name
// the index file.
std::pair<std::string, std::shared_ptr<KeyExpr>> CompileTag(const std::string& cdxPath, const std::vector<FieldInfo>& fields,
                                                            std::string_view name, std::string_view keyExpr,
                                                            const char* op) {
    std::string n = Upper(name);
    while (!n.empty() && n.back() == ' ') n.pop_back();
    if (n.empty() || n.size() > 10)
        throw TableError(kErrArgument, 0, cdxPath, op, "Nome di tag non valido: " + std::string(name));
    std::string err;
    auto e = KeyExpr::Compile(keyExpr, fields, &err);
    if (!e)
        throw TableError(kErrArgument, 0, cdxPath, op,
                         "Espressione chiave \"" + std::string(keyExpr) + "\" non valida: " + err);
    if (e->KeyLength() < 1 || e->KeyLength() > 240)
        throw TableError(kErrArgument, 0, cdxPath, op, "Chiave troppo lunga: " + std::string(keyExpr));
    return {n, std::make_shared<KeyExpr>(std::move(*e))};
}
}  // namespace

void Handle::CreateTag(std::string_view name, std::string_view keyExpr) {
    NeedExclusive("CreateTag");
    Flush();
    auto [n, expr] = CompileTag(t_->cdxPath, t_->fields, name, keyExpr, "CreateTag");
    WriteGuard g(t_.get(), kWriteWaitMs);
    if (!t_->cdx) {
        int rc = Os().open(t_->cdxPath.c_str(), true, &t_->cdxFile);
        if (rc) {
            t_->cdxFile = nullptr;
            throw TableError(kErrCreate, rc, t_->cdxPath, "CreateTag",
                             "Impossibile creare l'indice " + t_->cdxPath + ": " + OsErrorText(rc));
        }
        t_->cdx = CdxIndex::Create(t_->cdxFile, t_->cdxPath);
        t_->hdr[28] |= 0x01;
    }
    g.wrote = true;
    t_->MarkWriting();  // the tag's pages go straight to the file
    int existing = t_->cdx->FindTag(n);
    if (existing >= 0) {
        SharedTable::TagDefs defs;
        for (int i = 0; i < t_->cdx->TagCount(); ++i)
            defs.push_back({t_->cdx->Tag(i).name, i == existing ? expr : t_->cdx->Tag(i).expr});
        t_->cdx = CdxIndex::Create(t_->cdxFile, t_->cdxPath);
        t_->RebuildIndex(defs);
    } else {
        t_->AddTags({{n, expr}});
    }
    cur_.valid = false;
}

void Handle::MakeIndex(const std::vector<std::pair<std::string, std::string>>& tags,
                       const std::function<void(size_t)>& made) {
    NeedExclusive("MakeIndex");
    Flush();
    SharedTable::TagDefs defs;
    for (const auto& [name, key] : tags) defs.push_back(CompileTag(t_->cdxPath, t_->fields, name, key, "MakeIndex"));
    {
        WriteGuard g(t_.get(), kWriteWaitMs);
        t_->MakeIndexAnew(defs, made);
    }
    if (order_ > TagCount()) order_ = 0;
    cur_.valid = false;
    if (made) made(defs.size());
}

void Handle::DropIndex() {
    NeedExclusive("DropIndex");
    Flush();
    WriteGuard g(t_.get(), kWriteWaitMs);
    t_->CloseIndex();
    if (Os().exists(t_->cdxPath.c_str())) {
        int rc = Os().remove(t_->cdxPath.c_str());
        if (rc)
            throw TableError(kErrWrite, rc, t_->cdxPath, "DropIndex",
                             "Impossibile cancellare l'indice " + t_->cdxPath + ": " + OsErrorText(rc));
    }
    t_->hdr[28] &= static_cast<uint8_t>(~0x01);
    g.wrote = true;
    order_ = 0;
    cur_.valid = false;
}

// ---- fields ----

Value Handle::Get(int pos) const {
    const FieldInfo& f = Field(pos);
    std::string_view b(recp_ + f.offset, f.width);
    switch (f.type) {
        case 'N': return Value(ReadNumber(b));
        case 'D': return Value(Date::FromDtos(b));
        case 'L': return Value(b[0] == 'T' || b[0] == 't' || b[0] == 'Y' || b[0] == 'y');
        case 'M': {
            for (const auto& m : memos_)
                if (m.first == pos) return Value(m.second);
            size_t i = 0;
            while (i < b.size() && b[i] == ' ') ++i;
            if (i == b.size()) return Value(std::string());
            uint32_t block = 0;
            for (; i < b.size(); ++i) {
                if (b[i] < '0' || b[i] > '9') t_->MemoReferenceDamaged(f.name);
                block = block * 10 + (b[i] - '0');
            }
            if (block == 0) return Value(std::string());
            return Value(t_->ReadMemo(block));
        }
        default: return Value(std::string(b));
    }
}

Value Handle::Get(std::string_view name) const {
    const int p = FieldPos(name);
    if (!p) FieldByName(name);  // the error for a name that is no field
    return Get(p);
}

std::string Handle::GetRaw(int pos) const {
    const FieldInfo& f = Field(pos);
    return std::string(Rec().substr(f.offset, f.width));
}

std::string Handle::GetRaw(std::string_view name) const {
    const FieldInfo& f = FieldByName(name);
    return std::string(Rec().substr(f.offset, f.width));
}

std::string_view Handle::GetView(std::string_view name) const {
    const FieldInfo& f = FieldByName(name);
    return Rec().substr(f.offset, f.width);
}

bool Handle::IsLocked(uint32_t recno) const {
    return std::find(locks_.begin(), locks_.end(), recno) != locks_.end();
}

void Handle::NeedWritable(const char* op) const {
    if (eof_) throw TableError(kErrArgument, 0, t_->path, op, "Nessun record corrente in " + t_->path);
    if (!exclusive_ && !IsLocked(recno_))
        throw TableError(kErrUnlocked, 0, t_->path, op,
                         "Record " + std::to_string(recno_) + " di " + t_->path + " non bloccato");
}

void Handle::PutBytes(const FieldInfo& f, std::string_view bytes) {
    std::string b(bytes.substr(0, f.width));
    b.resize(f.width, ' ');
    Own();
    memcpy(rec_.data() + f.offset, b.data(), f.width);
    dirty_ = true;
}

void Handle::Put(int pos, const Value& v) {
    NeedWritable("Put");
    const FieldInfo& f = Field(pos);
    auto bad = [&] {
        throw TableError(kErrDataType, 0, t_->path, "Put",
                         "Valore di tipo " + std::string(1, v.TypeLetter()) + " non adatto al campo " + f.name);
    };
    switch (f.type) {
        case 'C':
            if (!v.IsText() && !v.IsNil()) bad();
            PutBytes(f, v.Text());
            break;
        case 'N':
            if (!v.IsNumber() && !v.IsNil()) bad();
            PutBytes(f, v.IsNil() ? "" : FormatNumber(v.Number(), f.width, f.decimals));
            break;
        case 'D':
            if (!v.IsDate() && !v.IsNil()) bad();
            PutBytes(f, v.AsDate().Dtos());
            break;
        case 'L':
            if (!v.IsLogical() && !v.IsNil()) bad();
            PutBytes(f, v.IsNil() ? " " : (v.Logical() ? "T" : "F"));
            break;
        case 'M': {
            if (!v.IsText() && !v.IsNil()) bad();
            for (auto& m : memos_)
                if (m.first == pos) {
                    m.second = v.Text();
                    dirty_ = true;
                    return;
                }
            memos_.push_back({pos, v.Text()});
            dirty_ = true;
            break;
        }
    }
}

void Handle::Put(std::string_view name, const Value& v) {
    const int p = FieldPos(name);
    if (!p) FieldByName(name);
    Put(p, v);
}

void Handle::PutRaw(int pos, std::string_view bytes) {
    NeedWritable("PutRaw");
    const FieldInfo& f = Field(pos);
    if (f.type == 'M')
        throw TableError(kErrDataType, 0, t_->path, "PutRaw", "Il campo memo " + f.name + " non accetta byte grezzi");
    PutBytes(f, bytes);
}

void Handle::PutRaw(std::string_view name, std::string_view bytes) {
    const int p = FieldPos(name);
    if (!p) FieldByName(name);
    PutRaw(p, bytes);
}

// ---- changes ----

void Handle::Flush() {
    if (!dirty_ && !appended_) return;
    try {
        WriteChanges();
    } catch (...) {
        DropChanges();
        throw;
    }
}

// A refused write is not kept for a later one: the caller was told it failed, and a flush on
// the next move, unlock or close would save it after all (a new record twice, with the save
// that follows). The record becomes what the file holds.
void Handle::DropChanges() noexcept {
    if (!dirty_ && !appended_) return;
    memos_.clear();
    if (appended_) {
        rec_ = t_->HeldBlank();
        recp_ = rec_.data();
        viewing_ = false;
    }
    dirty_ = appended_ = false;
    cur_.valid = false;
    try {
        SharedTable::ReadMove(*this, [&] {
            if (recno_ <= t_->count) LoadRecord(recno_);
            return true;
        });
    } catch (...) {
        // what the record holds is read again on the next move
    }
}

void Handle::WriteChanges() {
    WriteGuard g(t_.get(), kWriteWaitMs);
    if (!g.ok)
        throw TableError(kErrLock, kOsBusy, t_->path, "Commit",
                         "Impossibile scrivere su " + t_->path + ": archivio bloccato da un altro utente");
    g.wrote = true;
    Own();
    for (const auto& [pos, text] : memos_) {
        const FieldInfo& f = t_->fields[pos - 1];
        std::string b(f.width, ' ');
        if (!text.empty()) {
            char digits[32];
            snprintf(digits, sizeof digits, "%0*u", f.width, t_->WriteMemo(text));
            b = digits;
        }
        memcpy(rec_.data() + f.offset, b.data(), f.width);
    }
    memos_.clear();
    // The record as the file holds it: a new one is still the deleted blank of its append.
    std::string& old = t_->undoBytes;
    if (appended_) {
        old = t_->HeldBlank();
    } else {
        old.resize(t_->recLen);
        t_->ReadRecord(recno_, old.data());
    }
    if (t_->cdx && t_->cdx->TagCount() > 0) {
        if (appended_) {
            for (int i = 0; i < t_->cdx->TagCount(); ++i) t_->cdx->Insert(i, KeyFor(i), recno_);
        } else {
            for (int i = 0; i < t_->cdx->TagCount(); ++i) {
                const KeyExpr& e = *t_->cdx->Tag(i).expr;
                std::string before = e.Evaluate(old), after = e.Evaluate(rec_);
                if (before == after) continue;
                if (!t_->cdx->Remove(i, before, recno_))
                    throw TableError(kErrCorrupt, 0, t_->cdxPath, "Commit",
                                     std::string(kIndexNotMatching) + " (tag " + t_->cdx->Tag(i).name + ", record " +
                                         std::to_string(recno_) + "): " + kRunArchiveCheck);
                t_->cdx->Insert(i, after, recno_);
            }
        }
    }
    t_->MarkWriting();
    if (t_->writeDepth == 1) t_->undoRec = recno_;  // a section of its own: its end may put it back
    t_->WriteRecord(recno_, rec_.data());
    dirty_ = appended_ = false;
    cur_.valid = false;
}

void Handle::Commit() { Flush(); }

void Handle::ReleaseLocks() {
    for (uint32_t r : locks_) t_->UnlockRecord(r, this);
    locks_.clear();
}

bool Handle::Append() {
    Flush();
    ReleaseLocks();
    g_netErr = false;
    WriteGuard g(t_.get(), kWriteWaitMs);
    if (!g.ok) {
        g_netErr = true;
        return false;
    }
    uint32_t n = t_->count + 1;
    if (t_->RecordOffset(n + 1) + 1 > kRecordBase)
        throw TableError(kErrWrite, 0, t_->path, "Append", "L'archivio " + t_->path + " ha raggiunto la dimensione massima");
    // Held as a deleted blank record until the commit writes it whole, with its fields, in one
    // write: a crash in between leaves no empty record, and the pack removes the blank.
    std::string blank = t_->HeldBlank();
    blank.push_back('\x1A');
    t_->WriteAt(t_->dbf, t_->path, t_->RecordOffset(n), blank.data(), blank.size());
    t_->count = n;
    g.wrote = true;
    g.bump = false;
    if (!exclusive_) {
        if (!t_->LockRecord(n, this))
            throw TableError(kErrLock, kOsBusy, t_->path, "Append", "Record nuovo di " + t_->path + " bloccato da altri");
        locks_.push_back(n);
    }
    rec_ = t_->BlankRecord();
    recp_ = rec_.data();
    viewing_ = false;
    recno_ = n;
    bof_ = eof_ = found_ = false;
    appended_ = true;
    dirty_ = false;
    cur_.valid = false;
    return true;
}

bool Handle::Lock() {
    if (eof_) return false;
    if (exclusive_ || IsLocked(recno_)) return true;
    Flush();
    ReleaseLocks();
    if (!t_->LockRecord(recno_, this)) return false;
    locks_.push_back(recno_);
    // Another instance may have changed the record before the lock was granted.
    SharedTable::ReadMove(*this, [&] {
        if (recno_ <= t_->count) LoadRecord(recno_);
        return true;
    });
    return true;
}

void Handle::Unlock() {
    Flush();
    ReleaseLocks();
}

void Handle::Delete() {
    NeedWritable("Delete");
    Own();
    rec_[0] = '*';
    dirty_ = true;
}

void Handle::Recall() {
    NeedWritable("Recall");
    Own();
    rec_[0] = ' ';
    dirty_ = true;
}

uint32_t Handle::Pack() {
    NeedExclusive("Pack");
    Flush();
    // The tags an open index had, made anew once the records moved.
    SharedTable::TagDefs defs;
    for (int i = 0; i < TagCount(); ++i) defs.push_back({t_->cdx->Tag(i).name, t_->cdx->Tag(i).expr});
    bool changed = false;
    {
        WriteGuard g(t_.get(), kWriteWaitMs);
        t_->DropBlocks();  // records move by writes of their own
        t_->DropWindow();
        t_->RecoverPack();
        changed = g.wrote = t_->PackRecords();
        t_->DropCaches();
    }
    // In a section of its own: the pack's end bumps the counter with no index open to tell.
    if (changed && !defs.empty()) {
        WriteGuard g(t_.get(), kWriteWaitMs);
        t_->MakeIndexAnew(defs, {});
    }
    if (order_ > TagCount()) order_ = 0;
    cur_.valid = false;
    GoTop();
    return t_->count;
}

// ---- filters ----

void Handle::SetFilter(const FieldFilter& ff) {
    const FieldInfo& f = FieldByName(ff.field);
    int pos = FieldPos(f.name);
    const Value& v = ff.value;
    switch (f.type) {
        case 'N': {
            double want = v.IsNumber() ? v.Number() : ReadNumber(v.Text());
            filter_ = [pos, want](const Handle& h) { return h.Get(pos).Number() == want; };
            break;
        }
        case 'D': {
            Date want = v.IsDate() ? v.AsDate() : Date::Parse(v.Text()).value_or(Date());
            filter_ = [pos, want](const Handle& h) { return h.Get(pos).AsDate() == want; };
            break;
        }
        case 'L': {
            bool want = v.IsLogical() ? v.Logical() : false;
            if (v.IsText()) {
                std::string s = Upper(v.Text());
                want = s == "T" || s == "S" || s == "Y" || s == ".T." || s == "SI" || s == "VERO";
            }
            filter_ = [pos, want](const Handle& h) { return h.Get(pos).Logical() == want; };
            break;
        }
        default: {
            std::string want = v.Text();
            filter_ = [pos, want](const Handle& h) { return h.Get(pos).Text().compare(0, want.size(), want) == 0; };
            break;
        }
    }
    cur_.valid = false;
}

void Handle::SetFilter(RecordPredicate p) {
    filter_ = std::move(p);
    cur_.valid = false;
}

void Handle::ClearFilter() { filter_ = nullptr; }

// ---- integrity ----

IntegrityReport Handle::CheckIntegrity() {
    Flush();
    IntegrityReport rep;
    auto say = [&](const std::string& s) {
        if (rep.problems.size() < 100) rep.problems.push_back(s);
    };
    try {
        WriteGuard g(t_.get(), kWriteWaitMs);  // refused with the reason when a writer died half way
        if (!g.ok) {
            say("Archivio " + t_->path + " bloccato da un altro utente: verifica non eseguita");
        } else {
            try {
                uint64_t size = 0;
                Os().size(t_->dbf, &size);
                if (size < t_->RecordOffset(t_->count + 1)) say("Archivio " + t_->path + " troncato");
                if (t_->fpt) {
                    std::string problem = t_->MemoHeaderProblem();
                    if (!problem.empty()) say("Il file memo " + t_->fptPath + " è danneggiato (" + problem + ")");
                }
                if (t_->cdx) {
                    if (t_->cdx->Counter() != t_->counter) say("L'indice " + t_->cdxPath + " non corrisponde all'archivio (contatore)");
                    for (int i = 0; i < t_->cdx->TagCount(); ++i) {
                        std::vector<CdxEntry> entries;
                        size_t before = rep.problems.size();
                        t_->cdx->CheckTag(i, rep.problems, &entries);
                        if (rep.problems.size() != before) continue;
                        const CdxTag& tag = t_->cdx->Tag(i);
                        if (entries.size() != t_->count)
                            say("Tag " + tag.name + ": " + std::to_string(entries.size()) + " chiavi per " +
                                std::to_string(t_->count) + " record");
                        std::sort(entries.begin(), entries.end(), [](const CdxEntry& a, const CdxEntry& b) { return a.rec < b.rec; });
                        std::string rec(t_->recLen, ' ');
                        t_->lastRead = 0;
                        uint32_t prev = 0;
                        for (const auto& e : entries) {
                            if (e.rec < 1 || e.rec > t_->count) {
                                say("Tag " + tag.name + ": record " + std::to_string(e.rec) + " inesistente");
                                continue;
                            }
                            if (e.rec == prev) say("Tag " + tag.name + ": record " + std::to_string(e.rec) + " presente due volte");
                            prev = e.rec;
                            t_->ReadRecord(e.rec, rec.data(), false);
                            if (tag.expr->Evaluate(rec) != e.key)
                                say("Tag " + tag.name + ": chiave errata per il record " + std::to_string(e.rec));
                        }
                    }
                    t_->cdx->CheckFreeList(rep.problems);
                }
            } catch (const TableError& e) {
                say(e.what());
            }
        }
    } catch (const TableError& e) {
        say(e.what());
    }
    rep.ok = rep.problems.empty();
    return rep;
}

void Handle::Close() {
    std::exception_ptr err;
    try {
        Flush();
    } catch (...) {
        err = std::current_exception();
    }
    ReleaseLocks();
    t_->handles--;
    if (exclusive_) t_->exclusive = false;
    if (Reg().current == this) Reg().current = nullptr;
    int slot = slot_;
    Slots().erase(slot);  // destroys this handle
    if (err) std::rethrow_exception(err);
}

// ===================================================================================
// Registry

bool Tables::NetErr() { return g_netErr; }
void Tables::SetNetErr(bool on) { g_netErr = on; }
void Tables::SetWriteWait(int ms) { kWriteWaitMs = ms; }
void Tables::SetRecordCache(uint64_t bytes) {
    kBlockBudget = bytes;
    Reg().KeepSpares(bytes);
}

int Tables::FreeSlot() {
    for (int s = 1; s <= 255; ++s)
        if (!Slots().count(s)) return s;
    return 0;
}

Handle* Tables::Find(std::string_view alias) {
    std::string a = Upper(alias);
    for (auto& [s, h] : Slots())
        if (Upper(h->alias_) == a) return h.get();
    return nullptr;
}

Handle* Tables::AtSlot(int slot) {
    auto it = Slots().find(slot);
    return it == Slots().end() ? nullptr : it->second.get();
}

Handle* Tables::Current() { return Reg().current; }
void Tables::Select(Handle* h) { Reg().current = h; }

void Tables::CloseAll() {
    std::exception_ptr err;
    while (!Slots().empty()) {
        try {
            Slots().begin()->second->Close();
        } catch (...) {
            if (!err) err = std::current_exception();
        }
    }
    Reg().KeepSpares(0);  // the memory of the tables' blocks goes back with them
    if (err) std::rethrow_exception(err);
}

bool Tables::Exists(std::string_view file) { return Os().exists(DbfPath(file).c_str()); }

std::string Tables::IndexFileOf(std::string_view file) { return Sibling(DbfPath(file), "CDX"); }

Handle* Tables::Open(std::string_view file, std::string_view alias, bool exclusive, int slot, bool withoutIndex) {
    g_netErr = false;
    std::string path = DbfPath(file);
    if (withoutIndex && !exclusive)
        throw TableError(kErrArgument, 0, path, "open", "Apertura senza indice solo in uso esclusivo: " + path);
    if (slot == 0) slot = FreeSlot();
    if (slot < 1 || slot > 255 || Slots().count(slot))
        throw TableError(kErrOpen, 0, path, "open", "Area di lavoro " + std::to_string(slot) + " non disponibile per " + path);
    if (alias.empty() || Find(alias))
        throw TableError(kErrOpen, 0, path, "open", "Alias " + std::string(alias) + " già in uso");
    std::string canon = Os().fullpath(path.c_str());
    auto& reg = SharedRegistry();
    std::shared_ptr<SharedTable> t;
    if (auto it = reg.find(canon); it != reg.end()) t = it->second.lock();
    if (t) {
        if (t->exclusive || exclusive) {
            g_netErr = true;
            return nullptr;
        }
    } else {
        t = SharedTable::Open(path, canon, exclusive, withoutIndex);
        if (!t) {
            g_netErr = true;
            return nullptr;
        }
        reg[canon] = t;
    }
    std::unique_ptr<Handle> h(new Handle());
    h->t_ = t;
    h->alias_ = std::string(alias);
    h->slot_ = slot;
    h->exclusive_ = exclusive;
    h->rec_ = t->BlankRecord();
    h->recp_ = h->rec_.data();
    t->handles++;
    Handle* raw = h.get();
    Slots()[slot] = std::move(h);
    Reg().current = raw;
    try {
        raw->GoTop();
    } catch (...) {
        raw->Close();
        throw;
    }
    return raw;
}

void Tables::Create(std::string_view file, const std::vector<FieldDef>& fields) {
    std::string path = DbfPath(file);
    auto fail = [&](const std::string& why) {
        throw TableError(kErrCreate, 0, path, "Create", "Impossibile creare l'archivio " + path + ": " + why);
    };
    if (SharedRegistry().count(Os().fullpath(path.c_str())) && !SharedRegistry()[Os().fullpath(path.c_str())].expired())
        fail("archivio aperto");
    if (fields.empty() || fields.size() > 255) fail("numero di campi");
    std::string h(32, '\0');
    std::string desc;
    int recLen = 1;
    bool memo = false;
    std::vector<std::string> names;
    for (const auto& f : fields) {
        std::string n = Upper(f.name);
        bool okName = !n.empty() && n.size() <= 10 && !(n[0] >= '0' && n[0] <= '9');
        for (char c : n) okName = okName && ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_');
        if (!okName || std::find(names.begin(), names.end(), n) != names.end()) fail("nome di campo " + f.name);
        names.push_back(n);
        int w = f.width, d = f.decimals;
        switch (f.type) {
            case 'C': if (w < 1 || w > 254) fail("larghezza del campo " + n); d = 0; break;
            case 'N': if (w < 1 || w > 20 || d < 0 || (d > 0 && d > w - 2)) fail("larghezza del campo " + n); break;
            case 'D': w = 8; d = 0; break;
            case 'L': w = 1; d = 0; break;
            case 'M': w = 10; d = 0; memo = true; break;
            default: fail("tipo del campo " + n);
        }
        std::string fd(32, '\0');
        memcpy(fd.data(), n.data(), n.size());
        fd[11] = f.type;
        PutLe32(reinterpret_cast<uint8_t*>(fd.data()) + 12, static_cast<uint32_t>(recLen));
        fd[16] = static_cast<char>(w);
        fd[17] = static_cast<char>(d);
        desc += fd;
        recLen += w;
    }
    if (recLen > 65535) fail("record troppo lungo");
    uint8_t* hp = reinterpret_cast<uint8_t*>(h.data());
    Date today = Date::Today();
    hp[0] = memo ? 0xF5 : 0x03;
    hp[1] = static_cast<uint8_t>(today.Year() - 1900);
    hp[2] = static_cast<uint8_t>(today.Month());
    hp[3] = static_cast<uint8_t>(today.Day());
    PutLe16(hp + 8, static_cast<uint16_t>(32 + desc.size() + 1));
    PutLe16(hp + 10, static_cast<uint16_t>(recLen));
    hp[29] = 0x03;
    std::string all = h + desc + "\x0D\x1A";

    auto writeFile = [&](const std::string& p, const std::string& bytes) {
        OsFile* f = nullptr;
        int rc = Os().open(p.c_str(), true, &f);
        if (rc) throw TableError(kErrCreate, rc, p, "Create", "Impossibile creare " + p + ": " + OsErrorText(rc));
        rc = Os().write(f, 0, bytes.data(), bytes.size());
        if (!rc) rc = Os().sync(f);
        Os().close(f);
        if (rc) throw TableError(kErrCreate, rc, p, "Create", "Impossibile scrivere " + p + ": " + OsErrorText(rc));
    };
    // A stale index of an earlier table of that name must not come back with it.
    std::string cdx = Sibling(path, "CDX");
    if (Os().exists(cdx.c_str())) {
        int rc = Os().remove(cdx.c_str());
        if (rc) throw TableError(kErrCreate, rc, cdx, "Create", "Impossibile cancellare " + cdx + ": " + OsErrorText(rc));
    }
    writeFile(path, all);
    if (memo) {
        std::string fh(512, '\0');
        PutBe32(reinterpret_cast<uint8_t*>(fh.data()), 512 / 64);
        fh[7] = 64;
        writeFile(Sibling(path, "FPT"), fh);
    }
}

std::string Tables::Dump() {
    std::string out;
    auto line = [&](const std::string& s) { out += s + "\r\n"; };
    char b[256];
    for (auto& [slot, hp] : Slots()) {
        Handle& h = *hp;
        line("");
        std::string alias = h.alias_;
        alias.resize(std::max<size_t>(alias.size(), 15), ' ');
        snprintf(b, sizeof b, "%3d: %s", slot, Reg().current == &h ? "=> " : "   ");
        line(b + alias + std::string(20, ' ') + "RddName: " + DriverName());
        line("     ==============================");
        line("     RecNo    RecCount    BOF   EOF");
        snprintf(b, sizeof b, "    %7u      %7u      %s   %s", h.recno_, h.t_->count, h.bof_ ? ".T." : ".F.",
                 h.eof_ ? ".T." : ".F.");
        line(b);
        line("");
        line("     Indexes in use " + std::string(23, ' ') + "TagName");
        for (int n = 1; n <= std::min(15, h.TagCount()); ++n) {
            std::string key = h.TagKey(n);
            key.resize(std::max<size_t>(key.size(), 35), ' ');
            line(std::string(8, ' ') + (h.order_ == n ? "=> " : "   ") + key + h.TagName(n));
        }
        line("");
        line("     Relations in use");
    }
    return out;
}

}  // namespace bruvano
