// The memo file (.fpt): texts of M fields in blocks after a 512-byte header whose first
// four bytes (big-endian) hold the next free block.
//
// Invariants kept here:
// - a memo block is never written over: a changed text goes to new blocks at the end, so a
//   reader that holds an old reference still reads the old text whole, and no write section
//   needs the odd counter for memos;
// - the next-free block points past the header and no further than the file's end; a file
//   whose header says otherwise is refused for writing (the archive check mends it), and one
//   whose pointer falls short of the end (a write cut short) is written at the end;
// - the texts are written before the next-free block that covers them.
#include <string>

#include "table/shared_table.h"

namespace bruvano {

std::string SharedTable::ReadMemo(uint32_t block) {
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

std::string SharedTable::MemoHeaderProblem(uint32_t* nextOut, uint64_t* endOut) {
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

void SharedTable::MemoDamaged(const std::string& what) const {
    throw TableError(kErrCorrupt, 0, fptPath, "memo",
                     "Il file memo è danneggiato (" + what + "): " + kRunArchiveCheck);
}

void SharedTable::MemoUnreadable(const std::string& what) const {
    throw TableError(kErrCorrupt, 0, fptPath, "memo", "Memo illeggibile (" + what + "): " + kRunArchiveCheck);
}

void SharedTable::MemoReferenceDamaged(const std::string& field) const {
    throw TableError(kErrCorrupt, 0, path, "memo", "Campo memo " + field + " danneggiato: " + kRunArchiveCheck);
}

uint32_t SharedTable::WriteMemo(const std::string& text) {
    assert(writeDepth > 0);
    uint32_t next = 0;
    uint64_t end = 0;
    std::string problem = MemoHeaderProblem(&next, &end);
    if (!problem.empty()) MemoDamaged(problem);
    // A next-free pointer short of the file's end (a write cut short) must not overwrite.
    if (next < end) next = static_cast<uint32_t>(end);
    assert(next >= end && uint64_t(next) * memoBlock >= 512);  // never over a block in use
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

}  // namespace bruvano
