#pragma once
// The same workloads on SQLite, as the yardstick the table engine is measured against.
#include <cstdint>
#include <string>

namespace bench {

struct SqliteTimes {
    double append = 0, rebuild = 0, balances = 0, walk = 0;
    int64_t balance_checksum = 0;  // sum over producers of |balance|, to compare both sides
    int64_t walk_checksum = 0;
};

SqliteTimes RunSqlite(const std::string& path, uint64_t movements, int producers);

}  // namespace bench
