// The archive check's side of a table: the pack through side files, the index made anew
// whole beside the old one, the finish of a pack that was cut off, the mending of a table
// whose header counts records the file does not hold.
//
// Invariants kept here (the protocol below tells how):
// - without the pack mark in the header the table, its memo file and its index are as the
//   pack found them; with it the side file holds all it takes to finish, and finishing twice
//   is finishing once;
// - records move only from a synced side file, memos only by the switch of the memo file;
// - the index file is replaced whole: the old one or none, never one with some of its tags;
// - a pack that makes the index anew has it whole beside the table before its commit, so that
//   whoever finishes the pack leaves the table with its index; a finish puts it in place only
//   when it is still the whole file the pack wrote, and otherwise leaves the old one unused;
// - without the mark the table ends where its header's count says (and its end mark);
// - a pack runs and finishes with the table held exclusively.
#include <string>
#include <unordered_map>

#include "table/shared_table.h"

namespace bruvano {

// Pack protocol: the archive check's pack of a table, the index it makes anew, and the
// mending of a table cut short. Everything that keeps a check safe against a kill, a power
// cut, a full disk and the other workstations lives here.
//
// Files beside a table T.DBF while the check works on it:
//   T.PAK  side file of the records: from the first kept record that changes (it moves, or a
//          memo reference of it changes) to the last one kept, in their new order and with
//          their new memo references; then, written last, a 64-byte header: the range, the
//          table's count when the pack began, whether a new memo file and a new index come
//          with it, the new index's seal (its length and the sum of the pages every key is
//          reached from), a sum.
//   T.PAM  the new memo file: every kept memo in record order from the first block on. The
//          old T.FPT is never written: until the switch its memos and the records' references
//          to them stay whole.
//   T.CDN  the new index, written whole before it takes the place of T.CDX: made from the
//          records as the pack leaves them (T.PAK over the table) before the commit, or from
//          the table when the pack moves nothing.
//   T.PAN  a new side file made from one of an older version (below).
//
// The commit point is a mark in the table's header: bytes 20-23 "PACK" (reserved in dBASE
// and FoxPro, unread by other tools). Without the mark the table, its memo file and its
// index are as the pack found them; with it, T.PAK (and T.PAM until it is renamed) hold all
// it takes to finish, and finishing twice is finishing once.
//
// Order on the disk. A power cut keeps any part of the writes made to a file since its last
// sync, in any order; a rename is on the disk when it returns, and so is a remove on POSIX
// (os.h). A remove that a power cut undoes leaves an old index its counter no longer matches,
// or a side file without the mark, which an exclusive open throws away. So:
//   1. T.PAM written and synced; T.PAK's records written; T.CDN written from them, carrying
//      the change counter the finish gives the table (the bump of the one the commit writes:
//      the same whoever finishes), and synced; T.PAK's header written and synced.
//   2. the mark written; T.DBF synced, which also puts on the disk whatever of the table the
//      side files were made from.
//   3. T.PAM renamed over T.FPT.
//   4. T.CDN checked against its seal, and removed when it is not the file the pack wrote
//      (a copy cut short, a disk that lost its last writes): the old T.CDX then stays, its
//      counter no longer the table's, and every open asks for the check, as when T.CDN is
//      missing. The records copied down from T.PAK, the end mark, the file cut; T.DBF synced.
//      T.CDN renamed over T.CDX (without a new index T.CDX is removed: it stops matching once
//      records move); the count, the mark cleared, the index flag and the change counter
//      bumped in one header write; T.DBF synced. A stop before that write leaves the mark,
//      one after it a table that ends where its count says.
//   5. T.PAK removed. An old memo file's free tail is cut in place (nothing points there).
// Nothing else is ever written over data a reader could need: the records move only from
// T.PAK, after its sync, and the memos only by the switch of step 3.
// Until the mark the old T.CDX stays: a stop before it leaves the table as it was, index and
// all; a stop after it leaves T.CDN whole for the finish.
// A new index of a table the pack left alone (MakeIndexAnew): T.CDN written with the table's
// change counter and synced, the table's header synced, T.CDN renamed over T.CDX; only then
// the header's index flag. A check stopped while making it leaves the old index, never one
// with some of its tags.
//
// Other workstations. The pack holds the table exclusively: nobody has it open while it runs.
// A pack that dies after its commit leaves the mark, and every open that finds it (the start,
// the next check, any workstation's list or F2) first finishes steps 3-5 alone, holding the
// table exclusively for it (others' opens meanwhile find it busy and retry), and then goes on
// as usual, with the new index the pack left beside it. So no workstation ever reads a table
// whose records are half copied or writes to it, nothing it saves afterwards can be cut or
// undone by the finish, no list, seek or balance works on a table without its index, and
// nobody has to stop saving until someone runs the check: in the olive season the office
// keeps working through a crashed check, which is why this is chosen over refusing to save
// until the check runs again. The index is made before the commit rather than by the open
// that finishes: that open would hold every workstation out for as long as the whole index
// takes, and a full disk there would leave a clerk's list with no index at all, where before
// the commit it leaves the table as it was. A side file without the mark is the leftover of a
// pack that died before its commit (or of a finish whose removal did not reach the disk): an
// exclusive open throws it away.
//
// A full disk. The pack needs room for T.PAK (and T.PAM, T.CDN); refused, it removes them and
// says so: the table is as it was. It never moves records in place.
//
// The version before's T.PAK ("BRUVANO PACK 02") is this one without the seal: it is finished
// as above, but its T.CDN, which nothing tells whole, is never put in place (a Verifica
// Archivi more, never a short index).
//
// An older version's T.PAK ("BRUVANO PACK 01", no mark) was left while that version let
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
constexpr char kSideMagic[17] = "BRUVANO PACK 03\n";
// The version before's: the same header without the new index's seal, its sum at byte 48.
constexpr char kUnsealedSideMagic[17] = "BRUVANO PACK 02\n";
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

// Named by the file that was to move (a side file, what the clerk can look at), with the one
// it was to replace.
void SharedTable::RenameFile(const std::string& from, const std::string& to) {
    const int rc = Os().rename(from.c_str(), to.c_str());
    if (rc)
        throw TableError(kErrWrite, rc, from, "Pack",
                         "Impossibile mettere " + from + " al posto di " + to + ": " + OsErrorText(rc));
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
    const bool sealed = got >= kSideHeader && memcmp(b, kSideMagic, 16) == 0 && Le32(b + 56) == HeaderSum(b, 56);
    const bool unsealed =
        got >= kSideHeader && memcmp(b, kUnsealedSideMagic, 16) == 0 && Le32(b + 48) == HeaderSum(b, 48);
    if (!old && !sealed && !unsealed) return false;
    h.first = Le32(b + 24);
    h.last = Le32(b + 28);
    h.before = old ? 0 : Le32(b + 32);
    h.memo = !old && (Le32(b + 36) & 1);
    h.index = !old && (Le32(b + 36) & 2);
    h.memoSize = old ? 0 : Le64(b + 40);
    h.sealed = sealed;
    h.seal = sealed ? IndexSeal{Le32(b + 48), Le32(b + 52)} : IndexSeal{};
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
    PutLe32(b + 36, (h.memo ? 1 : 0) | (h.index ? 2 : 0));
    PutLe64(b + 40, h.memoSize);
    PutLe32(b + 48, h.seal.size);
    PutLe32(b + 52, h.seal.sum);
    PutLe32(b + 56, HeaderSum(b, 56));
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

// Whether T.CDN is the index the pack wrote, whole: its length and the pages every key is
// reached from are what the side file recorded. A side file of the version before recorded
// neither, and its T.CDN is never taken: a Verifica Archivi more rather than a short index.
// What cannot even be opened there (a folder) is an error naming it.
bool SharedTable::NewIndexWhole(const std::string& cdn, const SideHeader& h) {
    if (!h.sealed) return false;
    OsFile* f = nullptr;
    int rc = Os().open(cdn.c_str(), false, &f);
    if (rc) IoError(kErrWrite, rc, cdn, "Pack");
    bool whole = false;
    try {
        uint64_t size = 0;
        rc = Os().size(f, &size);
        if (rc) IoError(kErrRead, rc, cdn, "Pack");
        whole = size == h.seal.size && CdxIndex::Open(f, cdn, fields)->RootsSum() == h.seal.sum;
    } catch (const TableError& e) {
        if (e.Code() != kErrCorrupt) {
            Os().close(f);
            throw;
        }
    } catch (...) {
        Os().close(f);
        throw;
    }
    Os().close(f);
    return whole;
}

// Steps 3-5, from a committed side file (f is closed on the way).
void SharedTable::FinishSide(OsFile*& f, const std::string& side, const SideHeader& h) {
    assert(exclusive);
    if (count != h.before && count != h.last) Damaged(path, "compattazione interrotta che non corrisponde all'archivio");
    CloseIndex();  // whatever index is open no longer matches: its counter is left behind below
    // The new index looked at before anything moves: one not whole goes, and the old one stays
    // unused (its counter left behind), as when T.CDN is missing.
    const std::string cdn = Sibling(path, "CDN");
    const bool cdnThere = h.index && Os().exists(cdn.c_str());
    const bool newIndex = cdnThere && NewIndexWhole(cdn, h);
    if (cdnThere && !newIndex) RemoveFile(cdn);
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
    // The end mark and the cut on the disk before the header that clears the mark: a stop
    // anywhere leaves the mark, or a file that ends where its count says (a reader that reads
    // up to the end mark finds no stale record past the count).
    EndAt(h.last);
    SyncFile(dbf, path);
    // The index in its place before the mark goes (a finish after a stop here finds T.CDN
    // already renamed); the counter it carries is the one the header gets now.
    if (h.index) {
        if (newIndex) RenameFile(cdn, cdxPath);
        hdr[28] |= 0x01;
    } else {
        if (Os().exists(cdxPath.c_str())) RemoveFile(cdxPath);
        hdr[28] &= static_cast<uint8_t>(~0x01);
    }
    count = h.last;
    SetPackMark(false);
    WriteHeader(true);
    SyncFile(dbf, path);
    Os().close(std::exchange(f, nullptr));
    RemoveFile(side);
}

// An older version's side file (records first..last of the packed table, from byte 32)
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
    assert(exclusive);
    const std::string side = Sibling(path, "PAK");
    const bool marked = PackMarked();
    auto removeLeftovers = [&] {
        for (const char* ext : {"PAM", "PAN", "CDN"}) {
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

bool SharedTable::PackRecords(const TagDefs& defs, const std::function<void(size_t)>& made) {
    assert(exclusive);
    const std::string side = Sibling(path, "PAK"), pam = Sibling(path, "PAM"), cdn = Sibling(path, "CDN");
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
        if (!defs.empty()) {
            // The records as the pack leaves them: those before the first that changes as the
            // table holds them, the others from the side file.
            RecordSource packed{kept, [&](uint32_t r, uint32_t n, char* to) {
                                    if (r < h.first) {
                                        const uint32_t k = std::min(n, h.first - r);
                                        ReadAt(dbf, path, RecordOffset(r), to, size_t(k) * recLen);
                                        r += k;
                                        n -= k;
                                        to += size_t(k) * recLen;
                                    }
                                    if (n) ReadAt(sf, side, kSideHeader + uint64_t(r - h.first) * recLen, to, size_t(n) * recLen);
                                }};
            h.seal = WriteIndexFile(cdn, defs, made, packed, (counter | 1) + 1);
            h.index = h.sealed = true;
        }
        WriteSideHeader(sf, side, h);
        SyncFile(sf, side);
    } catch (...) {
        // Not committed: the table is as it was, and the side files go.
        if (sf) Os().close(sf);
        if (m.out) Os().close(m.out);
        Os().remove(side.c_str());
        Os().remove(pam.c_str());
        Os().remove(cdn.c_str());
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

SharedTable::IndexSeal SharedTable::WriteIndexFile(const std::string& file, const TagDefs& defs,
                                                   const std::function<void(size_t)>& made, const RecordSource& records,
                                                   uint32_t withCounter) {
    OsFile* f = nullptr;
    IndexSeal seal;
    int rc = Os().open(file.c_str(), true, &f);
    if (rc) throw TableError(kErrCreate, rc, file, "MakeIndex", "Impossibile creare l'indice " + file + ": " + OsErrorText(rc));
    try {
        std::unique_ptr<CdxIndex> x = CdxIndex::Create(f, file);
        x->CheckWrites([this] { return MayWrite(); });
        RebuildIndex(*x, defs, made, records);
        x->WriteDirty();
        x->SetCounter(withCounter);
        SyncFile(f, file);
        uint64_t size = 0;
        rc = Os().size(f, &size);
        if (rc) IoError(kErrRead, rc, file, "MakeIndex");
        seal = {static_cast<uint32_t>(size), x->RootsSum()};
    } catch (...) {
        Os().close(f);
        Os().remove(file.c_str());
        throw;
    }
    Os().close(f);
    return seal;
}

void SharedTable::MakeIndexAnew(const TagDefs& defs, const std::function<void(size_t)>& made) {
    assert(exclusive);
    const std::string side = Sibling(path, "CDN");
    CloseIndex();
    // An odd counter (a writer died in its section) turns even here; the old index is not told.
    if (counter & 1) WriteHeader(true);
    WriteIndexFile(side, defs, made, TableRecords(), counter);
    SyncFile(dbf, path);  // the counter the index carries is on the disk before the index is
    RenameFile(side, cdxPath);
    OpenIndex();
    hdr[28] |= 0x01;
    WriteHeader(false);
}

void SharedTable::MendShortTable(uint64_t size) {
    assert(exclusive);
    const uint32_t whole = static_cast<uint32_t>((size - headerLen) / recLen);
    repairs.push_back("Archivio " + path + " troncato: l'intestazione contava " + std::to_string(count) +
                      " record, il file ne conteneva " + std::to_string(whole) + " interi, tenuti");
    // Cut before the header counts the whole records: a stop between the two leaves a table
    // still short of its count, which is mended again.
    EndAt(whole);
    SyncFile(dbf, path);
    count = whole;
    WriteHeader(true);  // an index on the disk counted the records that are not there
    SyncFile(dbf, path);
}

SharedTable::RecordSource SharedTable::TableRecords() {
    return {count, [this](uint32_t r, uint32_t n, char* out) { ReadAt(dbf, path, RecordOffset(r), out, size_t(n) * recLen); }};
}

std::vector<CdxKeys> SharedTable::Keys(const std::vector<std::shared_ptr<KeyExpr>>& exprs, const RecordSource& records) {
    const uint32_t total = records.count;
    std::vector<CdxKeys> k(exprs.size());
    for (size_t t = 0; t < exprs.size(); ++t) {
        k[t].keyLen = exprs[t]->KeyLength();
        k[t].keys.reserve(size_t(total) * k[t].keyLen);
    }
    const uint32_t per = std::max<uint32_t>(1, 262144 / recLen);
    std::string buf;
    for (uint32_t r = 1; r <= total; r += per) {
        uint32_t n = std::min(per, total - r + 1);
        buf.resize(size_t(n) * recLen);
        records.read(r, n, buf.data());
        for (uint32_t i = 0; i < n; ++i) {
            const std::string_view rec(buf.data() + size_t(i) * recLen, recLen);
            for (size_t t = 0; t < exprs.size(); ++t) k[t].keys += exprs[t]->Evaluate(rec);
        }
    }
    return k;
}

void SharedTable::AddTags(CdxIndex& into, const TagDefs& defs, const std::function<void(size_t)>& made,
                          const RecordSource& records) {
    std::vector<std::shared_ptr<KeyExpr>> exprs;
    for (const auto& d : defs) exprs.push_back(d.second);
    std::vector<CdxKeys> keys = Keys(exprs, records);
    for (size_t t = 0; t < defs.size(); ++t) {
        if (made) made(static_cast<size_t>(into.TagCount()));
        std::vector<uint32_t> order = CdxIndex::SortKeys(exprs[t]->KeyType() == 'C', keys[t]);
        into.AddTag(defs[t].first, exprs[t], keys[t], order);
        CdxKeys().keys.swap(keys[t].keys);  // gone before the next tag sorts
    }
}

void SharedTable::RebuildIndex(CdxIndex& into, const TagDefs& defs, const std::function<void(size_t)>& made,
                               const RecordSource& records) {
    constexpr uint64_t kKeyBudget = 64u << 20;
    TagDefs group;
    uint64_t bytes = 0;
    for (const auto& d : defs) {
        const uint64_t need = uint64_t(records.count) * d.second->KeyLength();
        if (!group.empty() && bytes + need > kKeyBudget) {
            AddTags(into, group, made, records);
            group.clear();
            bytes = 0;
        }
        group.push_back(d);
        bytes += need;
    }
    if (!group.empty()) AddTags(into, group, made, records);
}

uint32_t Handle::Pack() {
    NeedExclusive("Pack");
    // The tags an open index had, made anew with the records when they move.
    SharedTable::TagDefs defs;
    for (int i = 0; i < TagCount(); ++i) defs.push_back({t_->cdx->Tag(i).name, t_->cdx->Tag(i).expr});
    return PackWith(defs, {}, false);
}

uint32_t Handle::Pack(const std::vector<std::pair<std::string, std::string>>& tags,
                      const std::function<void(size_t)>& made) {
    NeedExclusive("Pack");
    SharedTable::TagDefs defs;
    for (const auto& [name, key] : tags) defs.push_back(CompileTag(t_->cdxPath, t_->fields, name, key, "Pack"));
    return PackWith(defs, made, true);
}

uint32_t Handle::PackWith(const std::vector<std::pair<std::string, std::shared_ptr<KeyExpr>>>& defs,
                          const std::function<void(size_t)>& made, bool indexAnew) {
    Flush();
    bool moved = false;
    {
        // The section ends without a bump of its own: the finish set the counter that the
        // new index carries.
        WriteGuard g(t_.get(), kWriteWaitMs);
        t_->DropBlocks();  // records move by writes of their own
        t_->DropWindow();
        t_->RecoverPack();
        moved = t_->PackRecords(defs, made);
        t_->DropCaches();
    }
    if (moved && !defs.empty()) {
        t_->OpenIndex();
    } else if (indexAnew) {
        WriteGuard g(t_.get(), kWriteWaitMs);
        t_->MakeIndexAnew(defs, made);
    }
    if (indexAnew && made) made(defs.size());
    if (order_ > TagCount()) order_ = 0;
    cur_.valid = false;
    GoTop();
    return t_->count;
}

}  // namespace bruvano
