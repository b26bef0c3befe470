#pragma once
// Counts the reads of tables' headers (32 bytes at offset 0), for the walks that must read the
// header once a stretch and not once a row: install CountHeaderReads as the table's read, and
// HeldClock as its clock, so that a stretch ends by its moves and not by how long a busy
// machine took over them.
#include <cstddef>
#include <cstdint>

#include "table/os.h"

namespace bruvano::test {

inline int g_headerReads = 0;

inline int CountHeaderReads(OsFile* f, uint64_t off, void* buf, size_t n, size_t* got) {
    if (off == 0 && n == 32) ++g_headerReads;
    return OsPlatform().read(f, off, buf, n, got);
}

inline uint64_t HeldClock() { return 1000; }

// The platform's table with both.
inline OsApi CountingHeaderReads() {
    OsApi api = OsPlatform();
    api.read = CountHeaderReads;
    api.now_ms = HeldClock;
    return api;
}

}  // namespace bruvano::test
