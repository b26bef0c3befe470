#include "sqlite_side.h"

#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "movements_data.h"

namespace bench {

namespace {
double Now() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

void Exec(sqlite3* db, const char* sql) {
    char* err = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
        std::fprintf(stderr, "sqlite: %s\n", err ? err : "?");
        std::exit(1);
    }
}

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
}  // namespace

SqliteTimes RunSqlite(const std::string& path, uint64_t movements, int producers) {
    std::remove(path.c_str());
    sqlite3* db = nullptr;
    if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) std::exit(1);
    Exec(db, "PRAGMA synchronous=OFF;");
    Exec(db,
         "CREATE TABLE bruvano(datareg TEXT, dati INTEGER, resi INTEGER, locazio TEXT, numeri TEXT, mole INTEGER,"
         " datamole TEXT, codfor INTEGER, desfor TEXT, desagg TEXT, via TEXT, citta TEXT, prov TEXT, cap TEXT,"
         " piva TEXT, codfisc TEXT, telefono TEXT, note TEXT);");
    Exec(db, kIndexes);

    SqliteTimes t;
    sqlite3_stmt* ins = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO bruvano VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)", -1, &ins, nullptr);
    double t0 = Now();
    for (uint64_t i = 0; i < movements; ++i) {
        Movement m = MakeMovement(i, producers);
        Exec(db, "BEGIN");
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
        sqlite3_bind_null(ins, 18);
        sqlite3_step(ins);
        sqlite3_reset(ins);
        Exec(db, "COMMIT");
    }
    t.append = Now() - t0;
    sqlite3_finalize(ins);

    // The pack's counterpart: drop a tenth of the rows, compact the file and rebuild the indexes.
    Exec(db, "DELETE FROM bruvano WHERE rowid % 10 = 0;");
    t0 = Now();
    Exec(db, "VACUUM; REINDEX;");
    t.rebuild = Now() - t0;

    sqlite3_stmt* sum = nullptr;
    sqlite3_prepare_v2(db, "SELECT COALESCE(SUM(dati) - SUM(resi), 0) FROM bruvano WHERE codfor = ?", -1, &sum, nullptr);
    t0 = Now();
    for (int c = 1; c <= producers; ++c) {
        sqlite3_bind_int(sum, 1, c);
        if (sqlite3_step(sum) == SQLITE_ROW) t.balance_checksum += std::llabs(sqlite3_column_int64(sum, 0));
        sqlite3_reset(sum);
    }
    t.balances = Now() - t0;
    sqlite3_finalize(sum);

    sqlite3_stmt* walk = nullptr;
    sqlite3_prepare_v2(db, "SELECT desfor, datareg, dati FROM bruvano ORDER BY desfor, datareg", -1, &walk, nullptr);
    t0 = Now();
    while (sqlite3_step(walk) == SQLITE_ROW) {
        t.walk_checksum += sqlite3_column_int(walk, 2) + sqlite3_column_bytes(walk, 0);
    }
    t.walk = Now() - t0;
    sqlite3_finalize(walk);
    sqlite3_close(db);
    return t;
}

}  // namespace bench
