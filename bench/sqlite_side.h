#pragma once
// The same workloads on SQLite, the yardstick the table engine is measured against, set up
// with the engine's own guarantees: no sync to disk (synchronous=OFF) and no journal file
// (journal_mode=MEMORY), one prepared transaction per saved movement as the dialog saves.
// WAL mode is measured beside it for reference.
#include <cstdint>
#include <string>

struct sqlite3;
struct sqlite3_stmt;

namespace bench {

class SqliteSide {
public:
    explicit SqliteSide(std::string path);
    ~SqliteSide();
    SqliteSide(const SqliteSide&) = delete;
    SqliteSide& operator=(const SqliteSide&) = delete;

    // The table with n movements in one transaction, then its nine indexes.
    void Build(uint64_t n, int producers);
    // "MEMORY" (the fair setting) or "WAL".
    void Journal(const char* mode);
    // Movements [from, from + count), one transaction each.
    void Append(uint64_t from, uint64_t count, int producers);
    // Rows past the first `keep` (by rowid) removed, not timed: the reference rows go.
    void Truncate(uint64_t keep);
    int64_t Balances(int producers);
    int64_t Walk();
    void DeleteTenth();
    // The pack's counterpart: the file compacted and the indexes rebuilt.
    void Rebuild();
    // For copies of the file: closed, and opened again.
    void Close();
    void Open();
    const std::string& Path() const { return path_; }

private:
    void Exec(const char* sql);
    std::string path_;
    sqlite3* db_ = nullptr;
};

}  // namespace bench
