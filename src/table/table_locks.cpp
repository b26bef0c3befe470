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
