#pragma once
// Counts the reads of tables' headers (32 bytes at offset 0), for the walks that must read the
// header once a stretch and not once a row: install CountHeaderReads as the table's read.
#include <cstddef>
#include <cstdint>

#include "table/os.h"

namespace bruvano::test {

inline int g_headerReads = 0;

inline int CountHeaderReads(OsFile* f, uint64_t off, void* buf, size_t n, size_t* got) {
    if (off == 0 && n == 32) ++g_headerReads;
    return OsPlatform().read(f, off, buf, n, got);
}

}  // namespace bruvano::test
