/*
 * Builds the movements table through the bruvano table engine and runs the benchmark work on it.
 * BuildTable creates the file from kMovementFields, fills it from MakeMovement and then builds
 * every tag in kMovementTags. AppendMovements, Balances, OrderedWalk and PackAndIndex then work on
 * a handle or folder made that way, and ReadFilesOnce gives a plain-read baseline. Field positions
 * are looked up by name once per call, not once per record. A null handle or a refused append ends
 * the process through Refused.
 */
#include "engine_side.h"

#include <cstdio>
#include <cstdlib>

#include "movements_data.h"
#include "stats.h"

using bruvano::FieldDef;
using bruvano::Handle;
using bruvano::Tables;
using bruvano::Value;

namespace bench {

// Eighteen columns, in the order PutMovement fills them; NOTE is the only M field and is always
// written empty.
const std::vector<FieldDef> kMovementFields = {
    {"DATAREG", 'D', 8, 0},  {"DATI", 'N', 5, 0},     {"RESI", 'N', 5, 0},      {"LOCAZIO", 'C', 30, 0},
    {"NUMERI", 'C', 40, 0},  {"MOLE", 'L', 1, 0},     {"DATAMOLE", 'D', 8, 0},  {"CODFOR", 'N', 6, 0},
    {"DESFOR", 'C', 50, 0},  {"DESAGG", 'C', 50, 0},  {"VIA", 'C', 50, 0},      {"CITTA", 'C', 30, 0},
    {"PROV", 'C', 2, 0},     {"CAP", 'C', 5, 0},      {"PIVA", 'C', 11, 0},     {"CODFISC", 'C', 16, 0},
    {"TELEFONO", 'C', 50, 0}, {"NOTE", 'M', 10, 0}};

// BuildTable creates the tags in this order. Balances seeks with a five-wide number, which matches
// the Str(CODFOR,5) key of CODFOR6.
const std::vector<std::pair<const char*, const char*>> kMovementTags = {
    {"ELECLV1", "DTOS(DATAREG)-DESFOR"}, {"FORNIT2", "DESFOR-DTOS(DATAREG)"},
    {"PRESTA3", "DATI"},                 {"RESICS4", "RESI"},
    {"LOCAZI5", "LOCAZIO"},              {"CODFOR6", "Str(CODFOR,5)-DTOS(DATAREG)"},
    {"MOLITU7", "MOLE"},                 {"DATMOL8", "DATAMOLE"},
    {"RIELOC9", "LOCAZIO-DTOS(DATAREG)"}};

std::string TablePath(const std::string& dir) { return dir + "/BRUVANO.DBF"; }

namespace {

struct Fields {
    int datareg, dati, resi, locazio, numeri, mole, datamole, codfor, desfor, desagg, via, citta, prov, cap, piva,
        codfisc, telefono, note;
    // Resolves every position once per handle, so the per-record loops in BuildTable and
    // AppendMovements do no name lookups.
    explicit Fields(Handle* h)
        : datareg(h->FieldPos("DATAREG")), dati(h->FieldPos("DATI")), resi(h->FieldPos("RESI")),
          locazio(h->FieldPos("LOCAZIO")), numeri(h->FieldPos("NUMERI")), mole(h->FieldPos("MOLE")),
          datamole(h->FieldPos("DATAMOLE")), codfor(h->FieldPos("CODFOR")), desfor(h->FieldPos("DESFOR")),
          desagg(h->FieldPos("DESAGG")), via(h->FieldPos("VIA")), citta(h->FieldPos("CITTA")),
          prov(h->FieldPos("PROV")), cap(h->FieldPos("CAP")), piva(h->FieldPos("PIVA")),
          codfisc(h->FieldPos("CODFISC")), telefono(h->FieldPos("TELEFONO")), note(h->FieldPos("NOTE")) {}
};

void PutMovement(Handle* h, const Fields& f, const Movement& m) {
    h->Put(f.datareg, Value(m.datareg));
    h->Put(f.dati, Value(m.dati));
    h->Put(f.resi, Value(m.resi));
    h->Put(f.locazio, Value(m.locazio));
    h->Put(f.numeri, Value(m.numeri));
    h->Put(f.mole, Value(m.mole));
    h->Put(f.datamole, Value(m.datamole));
    h->Put(f.codfor, Value(m.codfor));
    h->Put(f.desfor, Value(m.desfor));
    h->Put(f.desagg, Value(m.desagg));
    h->Put(f.via, Value(m.via));
    h->Put(f.citta, Value(m.citta));
    h->Put(f.prov, Value(m.prov));
    h->Put(f.cap, Value(m.cap));
    h->Put(f.piva, Value(m.piva));
    h->Put(f.codfisc, Value(m.codfisc));
    h->Put(f.telefono, Value(m.telefono));
    // Movement has no note, so NOTE always gets an empty string.
    h->Put(f.note, Value(std::string()));
}

// Prints the refused step and exits with status 1; it never returns, so callers need no cleanup
// path after it.
[[noreturn]] void Refused(const char* what) {
    std::fprintf(stderr, "%s rifiutato\n", what);
    std::exit(1);
}

}  // namespace

void BuildTable(const std::string& dir, uint64_t n, int producers) {
    const std::string table = TablePath(dir);
    Tables::Create(table, kMovementFields);
    // A null handle means the table could not be held as the header describes, and the whole run
    // stops.
    Handle* h = Tables::Open(table, "BRU_B", true);
    if (!h) Refused("apertura esclusiva");
    Fields f(h);
    for (uint64_t i = 0; i < n; ++i) {
        if (!h->Append()) Refused("append");
        PutMovement(h, f, MakeMovement(i, producers));
    }
    // There is one Commit after all appends. The tags are built only once every record is written,
    // the order the header gives for the archive check.
    h->Commit();
    for (const auto& [name, key] : kMovementTags) h->CreateTag(name, key);
    h->Close();
}

void AppendMovements(Handle* h, uint64_t from, uint64_t count, int producers) {
    Fields f(h);
    for (uint64_t i = from; i < from + count; ++i) {
        Movement m = MakeMovement(i, producers);
        if (!h->Append()) Refused("append");
        PutMovement(h, f, m);
        // Commit and Unlock after each record, so every movement costs one dialog save rather than
        // one batch.
        h->Commit();
        h->Unlock();
    }
}

int64_t Balances(Handle* h, int producers) {
    h->SetOrder(6);
    const int fCodfor = h->FieldPos("CODFOR"), fDati = h->FieldPos("DATI"), fResi = h->FieldPos("RESI");
    int64_t sum = 0;
    char key[16];
    // Producer codes run from 1 to producers, the range MakeMovement gives to CODFOR.
    for (int c = 1; c <= producers; ++c) {
        // Right-aligned in five characters, e.g. 42 becomes "   42", to match the Str(CODFOR,5)
        // prefix of the tag key.
        std::snprintf(key, sizeof key, "%5d", c);
        // The read section lasts one producer's loop iteration, as one dialog view would hold it.
        Handle::ReadSection section(*h);
        h->Seek(Value(key));
        int64_t balance = 0;
        // The loop stops at the first record with another code, so it relies on the tag order
        // keeping a producer's records together.
        while (!h->Eof() && h->Get(fCodfor).Number() == c) {
            balance += static_cast<int64_t>(h->Get(fDati).Number() - h->Get(fResi).Number());
            h->Skip();
        }
        // Adds the absolute balance; e.g. 12 lent and 15 returned adds 3.
        sum += balance < 0 ? -balance : balance;
    }
    return sum;
}

int64_t OrderedWalk(Handle* h, int tag) {
    h->SetOrder(tag);
    const int fDesfor = h->FieldPos("DESFOR"), fDatareg = h->FieldPos("DATAREG"), fDati = h->FieldPos("DATI");
    int64_t sum = 0;
    Handle::ReadSection section(*h);
    for (h->GoTop(); !h->Eof(); h->Skip()) {
        Value name = h->Get(fDesfor);
        Value date = h->Get(fDatareg);
        Value dati = h->Get(fDati);
        // Trailing blanks are trimmed, so the sum counts only the used length of the name and can
        // match one made from unpadded text.
        size_t len = name.Text().size();
        while (len > 0 && name.Text()[len - 1] == ' ') --len;
        // The checksum adds bins lent, trimmed name length and the parity of the date's Julian
        // number.
        sum += static_cast<int64_t>(dati.Number()) + static_cast<int64_t>(len) + (date.AsDate().Julian() & 1);
    }
    return sum;
}

uint32_t PackAndIndex(const std::string& dir, double* seconds) {
    const double t0 = Now();
    // The arguments open the table held as the header describes for the rebuild; a null handle
    // stops the run.
    Handle* h = Tables::Open(TablePath(dir), "BRU_P", true, 0, true);
    if (!h) Refused("apertura esclusiva");
    std::vector<std::pair<std::string, std::string>> tags;
    for (const auto& [name, key] : kMovementTags) tags.push_back({name, key});
    uint32_t kept = h->Pack(tags);
    *seconds = Now() - t0;
    h->Close();
    return kept;
}

uint64_t ReadFilesOnce(const std::vector<std::string>& files) {
    std::vector<char> buf(65536);
    uint64_t total = 0;
    for (const auto& name : files) {
        std::FILE* f = std::fopen(name.c_str(), "rb");
        if (!f) continue;
        // Unbuffered, so each 64 KB fread goes to the file without an extra stdio buffer copy.
        // Files that fail to open are skipped and add nothing to the total.
        std::setvbuf(f, nullptr, _IONBF, 0);
        size_t got;
        while ((got = std::fread(buf.data(), 1, buf.size(), f)) > 0) total += got;
        std::fclose(f);
    }
    return total;
}

}  // namespace bench
