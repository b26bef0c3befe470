#pragma once
// One table as this process holds it (SharedTable) and what the engine's files share: the
// lock bytes, the process's registry of tables and handles, the write guard, the byte order
// helpers. Private to src/table: nothing outside the engine includes it.
//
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
// The protocols are told in the files that keep them: table_locks.cpp (the change counter,
// staleness, read sections), table_write.cpp (write sections, commit, append), table_read.cpp
// (moves and the record cache), table_memo.cpp, table_open.cpp, table_pack.cpp (the archive
// check's pack and index), table_check.cpp.

#include <algorithm>
#include <cassert>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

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
#include "table/table.h"

namespace bruvano {

inline constexpr uint64_t kUseByte = 0x7FFFFFFE;
inline constexpr uint64_t kWriteByte = 0x7FFFFFFD;
// Held shared by writers while they wait for the write byte: paced walks step aside for them.
inline constexpr uint64_t kWantByte = 0x7FFFFFFC;
inline constexpr uint64_t kRecordBase = 0x40000000;
// The index's copy of the counter once a writer found the index half written: the table's
// counter is even whenever no section is open, so this odd value never matches it.
inline constexpr uint32_t kIndexNeedsRebuild = 0xFFFFFFFF;
extern int kWriteWaitMs;  // Tables::SetWriteWait
extern bool g_netErr;     // Tables::NetErr
// Record blocks: 64 KB pieces of the table, kept for tables up to the budget (a season of
// some three hundred thousand movements).
inline constexpr uint32_t kBlockSize = 65536;
extern uint64_t kBlockBudget;  // Tables::SetRecordCache
inline constexpr uint32_t kReadAhead = 16;  // blocks a read at most, inside a read section
// A walk in index order over a table past the block budget reads this many records a call
// each before the records of its next entries are read in one pass over the file: a short
// walk (a screen of a list, one producer's movements) never pays for the pass.
inline constexpr uint32_t kWindowAfter = 4096;
inline constexpr uint32_t kPieceBytes = 1u << 20;  // a read of that pass
inline constexpr int kPrefetchAhead = 8;     // index entries a walk asks for its record ahead

// GCC drops a __builtin_prefetch that stands behind a branch; the instruction is asked for
// as such where it exists.
inline void PrefetchLine(const char* p) {
#if defined(__GNUC__) && (defined(__i386__) || defined(__x86_64__))
    asm volatile("prefetcht0 %0" : : "m"(*p));
#else
    __builtin_prefetch(p);
#endif
}

inline uint32_t Le32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24); }
inline uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline void PutLe32(uint8_t* p, uint32_t v) { p[0] = v & 255; p[1] = (v >> 8) & 255; p[2] = (v >> 16) & 255; p[3] = v >> 24; }
inline void PutLe16(uint8_t* p, uint16_t v) { p[0] = v & 255; p[1] = v >> 8; }
inline uint32_t Be32(const uint8_t* p) { return (uint32_t(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3]; }
inline void PutBe32(uint8_t* p, uint32_t v) { p[0] = v >> 24; p[1] = (v >> 16) & 255; p[2] = (v >> 8) & 255; p[3] = v & 255; }

// A tag's name trimmed and in capitals with its compiled key expression; argument errors name
// the index file.
std::pair<std::string, std::shared_ptr<KeyExpr>> CompileTag(const std::string& cdxPath, const std::vector<FieldInfo>& fields,
                                                            std::string_view name, std::string_view keyExpr,
                                                            const char* op);

// Leading number of a text: blanks, sign, digits, '.' and decimals (12ABC is 12, ROSSI 0).
double ReadNumber(std::string_view s);
// A file beside a table: same base name, the extension in the case of the table's.
std::string Sibling(const std::string& dbf, const char* upperExt);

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
    // The write byte is this process's, from the section's start until it is let go: the end
    // of a section still writes after its depth fell to 0.
    bool writeHeld = false;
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
    // Whether this process may write the table's files now: under the write byte, or alone.
    bool MayWrite() const { return exclusive || writeHeld; }
    void UseIndex(std::unique_ptr<CdxIndex> index) {
        cdx = std::move(index);
        if (cdx) cdx->CheckWrites([this] { return MayWrite(); });
    }
    void WriteAt(OsFile* f, const std::string& file, uint64_t off, const void* buf, size_t n) {
        assert(MayWrite());
        assert(f != dbf || off + n <= kRecordBase);
        int rc = Os().write(f, off, buf, n);
        if (rc) IoError(kErrWrite, rc, file, "write");
        changed = true;
    }

    void DropCaches();
    void DropBlocks() {
        if (blockCount == 0) return;
        ReleaseViews();
        for (auto& k : blocks) LetGo(std::move(k));
        blocks.clear();
        blockBytes = blockCount = 0;
    }
    void DropWindow();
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
    void Refresh(bool force = false);
    void Apply(const uint8_t* h);
    uint64_t Fetches() const { return fetches + (cdx ? cdx->Reads() : 0); }
    // Whether the odd counter just read was left by a writer that died in its section: a live
    // writer holds the write byte for the whole section, so a free byte (and the counter still
    // odd while it is held) means none is writing. Asks without waiting.
    bool WriterDied();
    // A writer died half way through a section: its index pages may be half written. The
    // table's odd counter marks it for every instance, and a writer that finds it marks the
    // index too (its copy of the counter then matches no table), until the index is made anew.
    [[noreturn]] void IndexLeftHalfWritten(bool markIndex);
    [[noreturn]] void Unsettled() const;
    // The header once no other instance is in the middle of a write section; gives the
    // counter it holds.
    uint32_t RefreshSettled(std::chrono::steady_clock::time_point start);
    // Inside a read section: whether moves may skip the header check. A shared lock given up
    // for a write section of this process is taken back here when it could not be at once.
    bool ReadSkip() {
        if (readDepth == 0) return false;
        if (!readLocked && writeDepth == 0) TryReadLock();
        return readLocked && readValid;
    }
    bool TryReadLock();
    void DropReadLock();
    void BeginRead();
    void EndRead();
    // Between two stretches of a paced walk, out of every read section: while another
    // instance's writer waits (it holds the want byte) the walk stays out, so that a long
    // report does not keep the other workstations' saves waiting until they give up. A gap of
    // microseconds between stretches would rarely meet a writer that tries every few
    // milliseconds. As long as a writer would wait at most.
    void YieldToWriters();
    bool CounterIs(uint32_t k);
    // Runs a move of h as a read: again from where h stood while the files changed under it.
    template <class F>
    static bool ReadMove(Handle& h, F&& body);
    // Under the write lock, before the first write a reader could catch half done. Held
    // exclusively there is no reader, but a writer killed half way must still leave the index
    // refused: the odd counter tells the next open.
    void MarkWriting();
    // The counter stays odd: the index may hold the record's new keys, and the archive check
    // makes it anew. A disk that refuses even this leaves the record as the save wrote it.
    void PutBack(uint32_t r);
    bool BeginWrite(int waitMs);
    // Ends a write section: the index pages changed in it, then the DBF header (count, date,
    // counter: from here other instances drop their caches), then the index's copy of the
    // counter. `bump` is false for a section that only appended a blank record. A section
    // that failed (`failed`) leaves the index as it was on disk.
    void EndWrite(bool wrote, bool bump = true, bool failed = false);
    // A counter bump is written to the index too; an index written only in part keeps the old
    // copy, so that the next open finds the two different.
    void WriteHeader(bool bump);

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
    Block* LoadBlock(uint32_t b);
    // Block b with the missing blocks next to it in its group of kReadAhead, in one read
    // (a quarter of the budget at most); false when there is none to add, or the run could
    // not be read whole (a file cut short): the block is then read alone.
    bool LoadRun(uint32_t b);
    // The least recently used half goes (never `keep`, the block just read).
    void TrimBlocks(uint32_t keep);
    // Whether every held block sits at its number with its records, and the totals agree.
    bool BlocksAgree() const;
    void WriteRecord(uint32_t r, const char* data);

    bool LockRecord(uint32_t r, Handle* h);
    void UnlockRecord(uint32_t r, Handle* h);

    std::string ReadMemo(uint32_t block);
    // The memo file's next-free block, checked against the file: one inside the header or
    // past the file's end (a memo there would land far out, or overflow) is damage that the
    // archive check mends. Empty text when sound; `end` gets the file's end in blocks.
    std::string MemoHeaderProblem(uint32_t* nextOut = nullptr, uint64_t* endOut = nullptr);
    [[noreturn]] void MemoDamaged(const std::string& what) const;
    // A memo that cannot be read: the archive check's pack clears its reference, and the
    // record can then be read and written whole again. Short: the error dialog shows it in
    // two lines with the file's name.
    [[noreturn]] void MemoUnreadable(const std::string& what) const;
    [[noreturn]] void MemoReferenceDamaged(const std::string& field) const;
    // Under the write lock: appends the text in new blocks and gives the first block.
    uint32_t WriteMemo(const std::string& text);

    // ---- the pack, the index made anew and the mending of a short table ----
    // The protocol and its invariants are told where these are defined ("Pack protocol").
    using TagDefs = std::vector<std::pair<std::string, std::shared_ptr<KeyExpr>>>;
    // What a new index file was written as: its length and the sum of the pages every key is
    // reached from (CdxIndex::RootsSum).
    struct IndexSeal {
        uint32_t size = 0, sum = 0;
    };
    struct SideHeader {
        uint32_t first = 0, last = 0;  // the range of the packed table the side file holds
        uint32_t before = 0;           // the table's count when the pack began
        bool memo = false;             // a new memo file comes with it
        bool index = false;            // and a new index (T.CDN)
        bool sealed = false;           // with its seal (a side file of the version before has none)
        IndexSeal seal;
        uint64_t memoSize = 0;
    };
    // Where a bulk build of tags reads its records: how many, and n of them from record r on.
    struct RecordSource {
        uint32_t count = 0;
        std::function<void(uint32_t r, uint32_t n, char* out)> read;
    };
    RecordSource TableRecords();  // the table's own
    std::vector<std::string> repairs;  // what an exclusive open mended, in Italian
    bool PackMarked() const;
    void SetPackMark(bool on);
    // At an exclusive open (or a shared one, made exclusive for it, that found the mark): a
    // committed pack finished, a side file of one that never committed thrown away.
    void RecoverPack();
    // At a shared open that found the mark: the pack finished alone, the use byte held shared
    // again afterwards. False when the table stayed busy for the whole write wait.
    bool FinishPackShared();
    // The pack itself, the table held exclusively; true when it changed the table. With tags,
    // their index made from the packed records comes in with them (and `made` hears the tags
    // as MakeIndexAnew's does); without, the old index goes.
    bool PackRecords(const TagDefs& defs = {}, const std::function<void(size_t)>& made = {});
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
    bool NewIndexWhole(const std::string& cdn, const SideHeader& h);
    void ConvertOldSide(OsFile*& f, const std::string& side, const SideHeader& h);
    void WriteSideHeader(OsFile* f, const std::string& side, const SideHeader& h);
    void CopyFromSide(OsFile* f, const std::string& side, uint32_t first, uint32_t last);
    void EndAt(uint32_t kept);
    void TrimMemo(uint64_t blocks);
    // The index of these tags over the records given, written whole into `file` (made anew)
    // with this change counter and synced, and what it was written as; the file is removed
    // when that fails.
    IndexSeal WriteIndexFile(const std::string& file, const TagDefs& defs, const std::function<void(size_t)>& made,
                        const RecordSource& records, uint32_t withCounter);

public:
    std::string BlankRecord() const { return std::string(recLen, ' '); }
    // What an append writes and the file holds until the commit: a blank record, deleted.
    std::string HeldBlank() const { return '*' + std::string(recLen - 1, ' '); }

    void OpenIndex();
    void CloseIndex();
    // The keys of every record for tags built in one go: one pass over the records in large
    // reads, each key taken straight from the buffer into its tag's compact list.
    std::vector<CdxKeys> Keys(const std::vector<std::shared_ptr<KeyExpr>>& exprs, const RecordSource& records);
    // `made`, when given, hears the number of tags made so far before each tag.
    void AddTags(CdxIndex& into, const TagDefs& defs, const std::function<void(size_t)>& made,
                 const RecordSource& records);
    void AddTags(const TagDefs& defs) { AddTags(*cdx, defs, {}, TableRecords()); }
    // Adds these tags (name, expression) to an index just created, built in bulk. The records
    // are read once for as many tags as keep their keys within the budget together (a check
    // of a million movements reads them four times, not nine).
    void RebuildIndex(CdxIndex& into, const TagDefs& defs, const std::function<void(size_t)>& made,
                      const RecordSource& records);
    void RebuildIndex(const TagDefs& defs) { RebuildIndex(*cdx, defs, {}, TableRecords()); }
};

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
Registry& Reg();
inline std::map<std::string, std::weak_ptr<SharedTable>>& SharedRegistry() { return Reg().tables; }
inline std::map<int, std::unique_ptr<Handle>>& Slots() { return Reg().slots; }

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

}  // namespace bruvano
