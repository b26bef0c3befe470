// Locks, the change counter and staleness, from the readers' side: the header checked per
// move or per read section, the moves run as reads of a sequence lock, record locks between
// the handles of this process and other instances.
//
// Invariants kept here:
// - readers take no lock per move: a move that took anything from the files is kept only when
//   the counter read after it equals the even one read before it;
// - caches hold only what the counter read last says is fresh: a different counter, or a
//   count that went down, drops every cached record and index page;
// - while the process holds the shared lock on the write byte (a read section) and has read
//   the header under it, no other instance writes: moves skip the header;
// - a record lock is held in the file once for the process, by one handle of it.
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
#include <algorithm>
#include <chrono>

#include "table/shared_table.h"

namespace bruvano {

void SharedTable::Refresh(bool force) {
    if (!force && (writeDepth > 0 || exclusive)) return;
    uint8_t h[32];
    ReadAt(dbf, path, 0, h, 32);
    Apply(h);
}

void SharedTable::Apply(const uint8_t* h) {
    uint32_t c = Le32(h + 4), k = Le32(h + 16);
    if (c != count || k != counter) {
        if (static_cast<uint64_t>(c) * recLen + headerLen > kRecordBase) Damaged(path, "numero di record");
        if (k != counter || c < count) DropCaches();
        count = c;
        counter = k;
    }
}

bool SharedTable::WriterDied() {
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

void SharedTable::IndexLeftHalfWritten(bool markIndex) {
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

void SharedTable::Unsettled() const {
    throw TableError(kErrLock, kOsBusy, path, "read",
                     "Archivio in modifica da un altro utente da troppo tempo: riprovare più tardi");
}

uint32_t SharedTable::RefreshSettled(std::chrono::steady_clock::time_point start) {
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

bool SharedTable::TryReadLock() {
    int rc = Os().lock(dbf, kWriteByte, 1, false);
    if (rc == kOsBusy) return false;
    if (rc) IoError(kErrLock, rc, path, "lock");
    readLocked = true;
    readValid = false;
    return true;
}

void SharedTable::DropReadLock() {
    if (!readLocked) return;
    readLocked = readValid = false;
    Os().unlock(dbf, kWriteByte, 1);
}

void SharedTable::BeginRead() {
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

void SharedTable::EndRead() {
    assert(readDepth > 0);
    if (--readDepth == 0 && writeDepth == 0) DropReadLock();
}

void SharedTable::YieldToWriters() {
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

bool SharedTable::CounterIs(uint32_t k) {
    uint8_t b[4];
    ReadAt(dbf, path, 16, b, 4);
    return Le32(b) == k;
}

bool SharedTable::LockRecord(uint32_t r, Handle* h) {
    auto it = recLocks.find(r);
    if (it != recLocks.end()) return it->second == h;
    int rc = Os().lock(dbf, kRecordBase + r, 1, true);
    if (rc == kOsBusy) return false;
    if (rc) IoError(kErrLock, rc, path, "lock");
    recLocks[r] = h;
    return true;
}

void SharedTable::UnlockRecord(uint32_t r, Handle* h) {
    auto it = recLocks.find(r);
    if (it == recLocks.end() || it->second != h) return;
    recLocks.erase(it);
    Os().unlock(dbf, kRecordBase + r, 1);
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

bool Handle::IsLocked(uint32_t recno) const {
    return std::find(locks_.begin(), locks_.end(), recno) != locks_.end();
}

void Handle::ReleaseLocks() {
    for (uint32_t r : locks_) t_->UnlockRecord(r, this);
    locks_.clear();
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

}  // namespace bruvano
