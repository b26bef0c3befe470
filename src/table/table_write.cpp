// Write sections: the write byte, the odd change counter, and the order in which a section's
// writes reach the files; a record's commit and a new record's append inside one.
//
// Invariants kept here (the counter's protocol is told in table_locks.cpp):
// - every write of a shared table happens under the write byte, held exclusively by one
//   instance; sections of this process nest and end as one;
// - before the first write a reader could catch half done (a record overwritten, an index
//   page) the table's counter is odd, on the disk; it turns even only by the closing header,
//   once the index pages are written, so an odd counter found under the write byte is a dead
//   writer's;
// - a section ends writing the index pages, then the table's header, then the index's copy of
//   the counter; a section that failed leaves the index as it was on the disk and puts back
//   the record it wrote;
// - a blank append writes only past the count, and changes the count alone;
// - an appended record reaches the file whole at its commit: until then the file holds a
//   deleted blank in its place.
//
// A record appended by a handle enters the tags when that handle commits (or moves, unlocks,
// closes): the blank record never needs keys of its own. Until then the file holds it as a
// deleted blank (which reserves its number and its lock), and the commit writes it whole, with
// its fields, in one write: a crash in between leaves the record absent, never empty.
#include <cstring>
#include <exception>
#include <string>
#include <utility>

#include "table/shared_table.h"

namespace bruvano {

void SharedTable::MarkWriting() {
    if (marked || (exclusive && !cdx)) return;
    counter = (counter + 1) | 1;
    uint8_t b[4];
    PutLe32(b, counter);
    WriteAt(dbf, path, 16, b, 4);
    PutLe32(hdr + 16, counter);
    marked = true;
}

void SharedTable::PutBack(uint32_t r) {
    try {
        // Once the header went even (the index's copy of the counter failed after it) the
        // record changes again under a counter that says nothing does: odd again, as a failed
        // section leaves it.
        if (!(counter & 1)) {
            marked = false;
            MarkWriting();
        }
        WriteRecord(r, undoBytes.data());
    } catch (...) {
    }
}

bool SharedTable::BeginWrite(int waitMs) {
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
    writeHeld = true;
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

void SharedTable::EndWrite(bool wrote, bool bump, bool failed) {
    assert(writeDepth > 0);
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
    writeHeld = false;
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

// The counter turns even only once the header saying so is on the disk: a section whose
// header failed is still open as far as this process knows too.
void SharedTable::WriteHeader(bool bump) {
    const uint32_t next = bump ? (counter | 1) + 1 : counter;  // even: no write section in progress
    uint8_t h[32];
    memcpy(h, hdr, sizeof h);
    Date today = Date::Today();
    h[1] = static_cast<uint8_t>(today.Year() - 1900);
    h[2] = static_cast<uint8_t>(today.Month());
    h[3] = static_cast<uint8_t>(today.Day());
    PutLe32(h + 4, count);
    PutLe32(h + 16, next);
    WriteAt(dbf, path, 0, h, sizeof h);
    memcpy(hdr, h, sizeof h);
    counter = next;
    if (cdx && bump) cdx->SetCounter(counter);
}

void SharedTable::WriteRecord(uint32_t r, const char* data) {
    // Only a record this process holds the lock of, and only while the counter tells every
    // reader that a section is under way (a table alone and without index keeps no counter).
    assert(exclusive || recLocks.count(r) != 0);
    assert((counter & 1) || (exclusive && !cdx));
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
    assert(t_->writeDepth > 0);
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
    assert(t_->writeDepth > 0);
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

}  // namespace bruvano
