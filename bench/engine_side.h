#pragma once
// The table engine's side of the benchmarks: the movements table as the program keeps it and
// the work the program does on it. Portable: the same code runs natively and under Wine.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "table/table.h"

namespace bench {

extern const std::vector<bruvano::FieldDef> kMovementFields;
extern const std::vector<std::pair<const char*, const char*>> kMovementTags;

std::string TablePath(const std::string& dir);

// The movements table with n movements and its nine tags, as the archive check leaves it:
// records written on an exclusive handle, then the tags built.
void BuildTable(const std::string& dir, uint64_t n, int producers);

// Movements [from, from + count) saved as the movement dialog saves them: append, put every
// field, commit, unlock, on a shared handle.
void AppendMovements(bruvano::Handle* h, uint64_t from, uint64_t count, int producers);

// Every producer's bins to return through tag 6, as the movement dialog shows one: a read
// section, a seek, the producer's movements. Gives the sum of |balance|.
int64_t Balances(bruvano::Handle* h, int producers);

// The whole table in the order of a tag (0: record order) in one read section, reading the
// name, the date and the bins lent as a list does. Gives a checksum.
int64_t OrderedWalk(bruvano::Handle* h, int tag);

// The archive check's rebuild on a table with deleted records: held exclusively without its
// index, the index dropped, the table packed, the nine tags made. Gives the records kept;
// *seconds gets the time up to the close (whose flush to disk the other side does not pay).
uint32_t PackAndIndex(const std::string& dir, double* seconds);

// Reads the files once from start to end in 64 KB pieces (the yardstick of a walk). Gives
// the bytes read.
uint64_t ReadFilesOnce(const std::vector<std::string>& files);

}  // namespace bench
