/*
 * Runs the same benchmark work on an SQLite copy of the movements table. The constructor deletes
 * any old file and opens a fresh database. Build inserts MakeMovement rows in one transaction and
 * then adds nine indexes that mirror the engine's tags. Append, Balances, Walk, Truncate,
 * DeleteTenth and Rebuild then work on that table. Any SQLite error prints its message and exits
 * with status 1, so no method returns a failure. From Open on, synchronous writes are off and the
 * journal is kept in memory, and Journal changes the mode.
 */
#include "sqlite_side.h"

#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>

#include "movements_data.h"

namespace bench {

namespace {

// One index for each engine tag, with the same column order as its key, created by Build only
// after the bulk insert.
const char* kIndexes =
    "CREATE INDEX eleclv1 ON bruvano(datareg, desfor);"
    "CREATE INDEX fornit2 ON bruvano(desfor, datareg);"
    "CREATE INDEX presta3 ON bruvano(dati);"
    "CREATE INDEX resics4 ON bruvano(resi);"
    "CREATE INDEX locazi5 ON bruvano(locazio);"
    "CREATE INDEX codfor6 ON bruvano(codfor, datareg);"
    "CREATE INDEX molitu7 ON bruvano(mole);"
    "CREATE INDEX datmol8 ON bruvano(datamole);"
    "CREATE INDEX rieloc9 ON bruvano(locazio, datareg);";

sqlite3_stmt* Prepare(sqlite3* db, const char* sql) {
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &s, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(db));
        std::exit(1);
    }
    return s;
}

// ROW and DONE both count as success. The reset lets the same statement run again, whether it is
// the insert or the prepared BEGIN and COMMIT.
void Step(sqlite3* db, sqlite3_stmt* s) {
    int rc = sqlite3_step(s);
    if (rc != SQLITE_DONE && rc != SQLITE_ROW) {
        std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(db));
        std::exit(1);
    }
    sqlite3_reset(s);
}

void BindMovement(sqlite3_stmt* ins, const Movement& m) {
    // Dates are stored as Dtos text. SQLITE_TRANSIENT makes SQLite copy each string, which is
    // needed because d and dm end with this call.
    std::string d = m.datareg.Dtos(), dm = m.datamole.Dtos();
    sqlite3_bind_text(ins, 1, d.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int(ins, 2, m.dati);
    sqlite3_bind_int(ins, 3, m.resi);
    sqlite3_bind_text(ins, 4, m.locazio.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(ins, 5, m.numeri.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int(ins, 6, m.mole);
    sqlite3_bind_text(ins, 7, dm.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int(ins, 8, m.codfor);
    sqlite3_bind_text(ins, 9, m.desfor.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(ins, 10, m.desagg.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(ins, 11, m.via.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(ins, 12, m.citta.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(ins, 13, m.prov.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(ins, 14, m.cap.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(ins, 15, m.piva.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(ins, 16, m.codfisc.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(ins, 17, m.telefono.c_str(), -1, SQLITE_TRANSIENT);
    // NOTE is bound as NULL, where the engine side writes an empty string.
    sqlite3_bind_null(ins, 18);
}

const char* kInsert = "INSERT INTO bruvano VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)";

}  // namespace

SqliteSide::SqliteSide(std::string path) : path_(std::move(path)) {
    // Removing the file first means every object starts from an empty database. A failed remove,
    // as when there is no file, is ignored.
    std::remove(path_.c_str());
    Open();
}

SqliteSide::~SqliteSide() { Close(); }

void SqliteSide::Open() {
    if (sqlite3_open(path_.c_str(), &db_) != SQLITE_OK) {
        std::fprintf(stderr, "sqlite: apertura di %s non riuscita\n", path_.c_str());
        std::exit(1);
    }
    Exec("PRAGMA synchronous=OFF;");
    Exec("PRAGMA journal_mode=MEMORY;");
}

void SqliteSide::Close() {
    // Close leaves db_ null, so a second call, such as the one from the destructor, does nothing.
    if (db_) sqlite3_close(db_);
    db_ = nullptr;
}

void SqliteSide::Exec(const char* sql) {
    char* err = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &err) != SQLITE_OK) {
        std::fprintf(stderr, "sqlite: %s\n", err ? err : "?");
        std::exit(1);
    }
}

void SqliteSide::Journal(const char* mode) { Exec((std::string("PRAGMA journal_mode=") + mode + ";").c_str()); }

void SqliteSide::Build(uint64_t n, int producers) {
    Exec("CREATE TABLE bruvano(datareg TEXT, dati INTEGER, resi INTEGER, locazio TEXT, numeri TEXT, mole INTEGER,"
         " datamole TEXT, codfor INTEGER, desfor TEXT, desagg TEXT, via TEXT, citta TEXT, prov TEXT, cap TEXT,"
         " piva TEXT, codfisc TEXT, telefono TEXT, note TEXT);");
    sqlite3_stmt* ins = Prepare(db_, kInsert);
    // One transaction holds all the inserts, in the way the engine side commits once at the end.
    Exec("BEGIN");
    for (uint64_t i = 0; i < n; ++i) {
        BindMovement(ins, MakeMovement(i, producers));
        Step(db_, ins);
    }
    Exec("COMMIT");
    sqlite3_finalize(ins);
    Exec(kIndexes);
}

void SqliteSide::Append(uint64_t from, uint64_t count, int producers) {
    // BEGIN and COMMIT are prepared once and stepped for each record, so every movement is its own
    // transaction, like the engine's commit for each record.
    sqlite3_stmt* begin = Prepare(db_, "BEGIN");
    sqlite3_stmt* commit = Prepare(db_, "COMMIT");
    sqlite3_stmt* ins = Prepare(db_, kInsert);
    for (uint64_t i = from; i < from + count; ++i) {
        Movement m = MakeMovement(i, producers);
        Step(db_, begin);
        BindMovement(ins, m);
        Step(db_, ins);
        Step(db_, commit);
    }
    sqlite3_finalize(ins);
    sqlite3_finalize(commit);
    sqlite3_finalize(begin);
}

void SqliteSide::Truncate(uint64_t keep) {
    // Deletes every row whose rowid is above keep; with rowids 1, 2, 3 in insertion order, keep =
    // 100 leaves the first 100 rows.
    Exec(("DELETE FROM bruvano WHERE rowid > " + std::to_string(keep) + ";").c_str());
}

int64_t SqliteSide::Balances(int producers) {
    // SUM over no rows is NULL, so COALESCE makes a producer without movements count 0.
    sqlite3_stmt* sum = Prepare(db_, "SELECT COALESCE(SUM(dati) - SUM(resi), 0) FROM bruvano WHERE codfor = ?");
    int64_t total = 0;
    for (int c = 1; c <= producers; ++c) {
        sqlite3_bind_int(sum, 1, c);
        if (sqlite3_step(sum) == SQLITE_ROW) total += std::llabs(sqlite3_column_int64(sum, 0));
        sqlite3_reset(sum);
    }
    sqlite3_finalize(sum);
    return total;
}

int64_t SqliteSide::Walk() {
    // Same order as the fornit2 index, name then date, which matches the engine's tag 2.
    sqlite3_stmt* walk = Prepare(db_, "SELECT desfor, datareg, dati FROM bruvano ORDER BY desfor, datareg");
    int64_t total = 0;
    while (sqlite3_step(walk) == SQLITE_ROW) {
        const char* d = reinterpret_cast<const char*>(sqlite3_column_text(walk, 1));
        bruvano::Date date = bruvano::Date::FromDtos(d ? d : "");
        // Adds the same terms as OrderedWalk: bins lent, the name's length in bytes and the parity
        // of the date. Null date text is read as an empty string.
        total += sqlite3_column_int(walk, 2) + sqlite3_column_bytes(walk, 0) + (date.Julian() & 1);
    }
    sqlite3_finalize(walk);
    return total;
}

// Deletes rows whose rowid is a multiple of 10 (10, 20, 30 ...), about one row in ten.
void SqliteSide::DeleteTenth() { Exec("DELETE FROM bruvano WHERE rowid % 10 = 0;"); }

// VACUUM rewrites the file without the deleted rows, and REINDEX rebuilds every index, the SQLite
// side of the pack and reindex.
void SqliteSide::Rebuild() { Exec("VACUUM; REINDEX;"); }

}  // namespace bench
