// The table engine's public side: handles (moves, fields, orders, changes, filters) and
// the registry of open tables. The protocols live in shared_table.h and the table_*.cpp
// files beside this one.
#include "table/table.h"

#include <cmath>

#include "table/shared_table.h"

namespace bruvano {

// Write wait in milliseconds (20000 unless Tables::SetWriteWait changes it), handed to every
// WriteGuard taken below, in CreateTag, MakeIndex and DropIndex.
int kWriteWaitMs = 20000;
// 128 << 20 is 134217728 bytes, the 128 MB default. Tables::SetRecordCache replaces it and trims
// the registry's spares to match.
uint64_t kBlockBudget = 128u << 20;
// The NetErr flag. Each Tables::Open clears it first and sets it only when it returns nullptr for
// a sharing conflict, so it describes the last open. SetNetErr can also set it from outside.
bool g_netErr = false;

// One registry per process, built on the first call. It holds the current handle and the spare
// block memory.
Registry& Reg() {
    static Registry r;
    return r;
}

// Leading number of a text: blanks, sign, digits, '.' and decimals (12ABC is 12, ROSSI 0).
double ReadNumber(std::string_view s) {
    // Only spaces are skipped, and there is no exponent. " -12.5X" skips the blank, takes the
    // sign, reads 12, then .5, and stops at X, giving -12.5. An empty or blank text gives 0.
    size_t i = 0;
    while (i < s.size() && s[i] == ' ') ++i;
    bool neg = false;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) neg = s[i++] == '-';
    double v = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') v = v * 10 + (s[i++] - '0');
    // Each decimal digit adds one tenth of the last one's weight: "3.25" gives 3 + 2*0.1 + 5*0.01.
    if (i < s.size() && s[i] == '.') {
        double scale = 0.1;
        for (++i; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i, scale /= 10) v += (s[i] - '0') * scale;
    }
    return neg ? -v : v;
}

namespace {

// Rounds to dec decimals and writes the result right-aligned in width characters. The tiny nudge
// carries a half that binary lost back over the line: 2.345*100 is 234.4999…, plus 1e-9 it rounds
// to 235, so the result is 2.35.
std::string FormatNumber(double v, int width, int dec) {
    // Half away from zero, as the tables' number text has always been written.
    double scale = std::pow(10.0, dec);
    double x = v * scale;
    v = std::round(x + (x >= 0 ? 1e-9 : -1e-9)) / scale;
    // -0.0 compares equal to 0, so this stores a plain +0.
    if (v == 0) v = 0;  // no "-0"
    if (dec == 0 && std::fabs(v) < 1e12) {
        // Whole numbers (counts, codes) are most of what a save writes: the digits of a whole
        // number are STR()'s, without printf's cost (STR() leans up by a few ulps, which only
        // shows far above this bound).
        std::string s;
        AppendStr(v, width, 0, s);
        return s;
    }
    char buf[64];
    // %*.*f pads on the left up to width, and never cuts.
    snprintf(buf, sizeof buf, "%*.*f", width, dec, v);
    std::string s(buf);
    // A number wider than its field becomes stars. With width 5 and 2 decimals, 1234.5 prints as
    // "1234.50" (7 characters), so it is written as "*****".
    if (static_cast<int>(s.size()) > width) return std::string(width, '*');
    return s;
}

// Counts only a dot after the last '/' or '\'. "dir.x/FILE" has no extension; "FILE." has one.
bool HasExtension(std::string_view p) {
    size_t slash = p.find_last_of("/\\");
    size_t dot = p.rfind('.');
    return dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash);
}

// "CLIENTI" becomes CLIENTI.DBF, unless only CLIENTI.dbf exists, and then it becomes that. When
// neither exists it is .DBF. A name that already has an extension is kept as given.
std::string DbfPath(std::string_view file) {
    std::string p(file);
    if (HasExtension(p)) return p;
    if (!Os().exists((p + ".DBF").c_str()) && Os().exists((p + ".dbf").c_str())) return p + ".dbf";
    return p + ".DBF";
}

}  // namespace

// Replaces the text after the last dot with upperExt, lowering it when the existing extension
// starts with a lowercase letter: ("a.dbf", "CDX") gives "a.cdx", and ("A.DBF", "FPT") gives
// "A.FPT". The lowering assumes upperExt holds capital letters only.
std::string Sibling(const std::string& dbf, const char* upperExt) {
    size_t dot = dbf.rfind('.');
    std::string base = dot == std::string::npos ? dbf : dbf.substr(0, dot);
    std::string ext = dot == std::string::npos ? "" : dbf.substr(dot + 1);
    bool lower = !ext.empty() && ext[0] >= 'a' && ext[0] <= 'z';
    std::string e(upperExt);
    if (lower)
        for (char& c : e) c = static_cast<char>(c - 'A' + 'a');
    return base + "." + e;
}

// ===================================================================================
// Handle

Handle::~Handle() {
    // A viewer is taken off the table's list so the table stops handing it copies. The table's
    // win.owner is cleared if it points here, so no pointer to the dead handle stays behind.
    if (viewer_) t_->viewers.erase(std::find(t_->viewers.begin(), t_->viewers.end(), this));
    if (t_->win.owner == this) t_->win.owner = nullptr;
}

// recLen bytes at recp_, which points either into rec_ or into the table's cached block.
std::string_view Handle::Rec() const { return std::string_view(recp_, t_->recLen); }

// Copy on write: changes must never land in the shared block other handles view. PutBytes, Delete
// and Recall call this before writing into rec_.
void Handle::Own() {
    if (!viewing_) return;
    rec_.assign(recp_, t_->recLen);
    recp_ = rec_.data();
    viewing_ = false;
}

const std::string& Handle::FileName() const { return t_->path; }
const std::vector<std::string>& Handle::Repairs() const { return t_->repairs; }
int Handle::FieldCount() const { return static_cast<int>(t_->fields.size()); }

// Positions are 1-based. 0 or anything past the count throws kErrNoField.
const FieldInfo& Handle::Field(int pos) const {
    if (pos < 1 || pos > FieldCount())
        throw TableError(kErrNoField, 0, t_->path, "Field", "Campo numero " + std::to_string(pos) + " inesistente in " + t_->path);
    return t_->fields[pos - 1];
}

// Trailing blanks are trimmed first. "cod  " becomes "cod", which has no exact match, then matches
// "COD" in the second pass. Returns 0 when no name matches.
int Handle::FieldPos(std::string_view name) const {
    // Reports ask by name for every cell: compared in place, nothing allocated.
    while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
    // Names as the table spells them first (how the program writes them), then in any case.
    for (size_t i = 0; i < t_->fields.size(); ++i)
        if (t_->fields[i].name == name) return static_cast<int>(i) + 1;
    for (size_t i = 0; i < t_->fields.size(); ++i) {
        const std::string& f = t_->fields[i].name;
        if (f.size() != name.size()) continue;
        size_t j = 0;
        while (j < f.size() && UpperChar(name[j]) == f[j]) ++j;
        if (j == f.size()) return static_cast<int>(i) + 1;
    }
    return 0;
}

// The throwing form of FieldPos, for callers that need a field.
const FieldInfo& Handle::FieldByName(std::string_view name) const {
    int p = FieldPos(name);
    if (!p)
        throw TableError(kErrNoField, 0, t_->path, "Field",
                         "Campo " + std::string(name) + " inesistente in " + t_->path);
    return t_->fields[p - 1];
}

// False on the phantom record or before any record is set. Otherwise the first byte is the
// deletion flag, '*' meaning deleted.
bool Handle::Deleted() const { return !eof_ && recp_ && recp_[0] == '*'; }

// Here tag is 0-based, as CdxIndex::Tag takes it, unlike the 1-based n of TagName and TagKey. The
// key is evaluated on the current bytes, pending changes included.
std::string Handle::KeyFor(int tag) const { return t_->cdx->Tag(tag).expr->Evaluate(Rec()); }

// ---- orders ----

int Handle::TagCount() const { return t_->cdx ? t_->cdx->TagCount() : 0; }

// Out of range (always so without an index, where TagCount is 0) gives an empty name, not an
// error.
std::string Handle::TagName(int n) const {
    if (n < 1 || n > TagCount()) return "";
    return t_->cdx->Tag(n - 1).name;
}

std::string Handle::TagKey(int n) const {
    if (n < 1 || n > TagCount()) return "";
    return t_->cdx->Tag(n - 1).expr->Text();
}

// FindTag's 0-based index becomes 1-based. A negative result, which CreateTag reads as a miss,
// gives 0.
int Handle::TagNumber(std::string_view name) const { return t_->cdx ? t_->cdx->FindTag(name) + 1 : 0; }

// 0 is allowed and means record order. The cursor is dropped so the next move places itself in the
// new order.
bool Handle::SetOrder(int n) {
    if (n < 0 || n > TagCount()) return false;
    order_ = n;
    cur_.valid = false;
    return true;
}

void Handle::NeedExclusive(const char* op) const {
    if (!exclusive_)
        throw TableError(kErrShared, 0, t_->path, op, std::string("L'operazione ") + op + " richiede l'uso esclusivo di " + t_->path);
}

// The tag name is uppercased, its trailing blanks are cut, and it must hold 1 to 10 characters.
// The key must be 1 to 240 bytes long. The expression is shared so that a rebuild can reuse the
// other tags' compiled expressions unchanged.
std::pair<std::string, std::shared_ptr<KeyExpr>> CompileTag(const std::string& cdxPath, const std::vector<FieldInfo>& fields,
                                                            std::string_view name, std::string_view keyExpr,
                                                            const char* op) {
    std::string n = Upper(name);
    while (!n.empty() && n.back() == ' ') n.pop_back();
    if (n.empty() || n.size() > 10)
        throw TableError(kErrArgument, 0, cdxPath, op, "Nome di tag non valido: " + std::string(name));
    std::string err;
    auto e = KeyExpr::Compile(keyExpr, fields, &err);
    if (!e)
        throw TableError(kErrArgument, 0, cdxPath, op,
                         "Espressione chiave \"" + std::string(keyExpr) + "\" non valida: " + err);
    if (e->KeyLength() < 1 || e->KeyLength() > 240)
        throw TableError(kErrArgument, 0, cdxPath, op, "Chiave troppo lunga: " + std::string(keyExpr));
    return {n, std::make_shared<KeyExpr>(std::move(*e))};
}

// Pending changes are flushed and the expression compiled before the write guard is taken, so a
// bad name or key throws with nothing written.
void Handle::CreateTag(std::string_view name, std::string_view keyExpr) {
    NeedExclusive("CreateTag");
    Flush();
    auto [n, expr] = CompileTag(t_->cdxPath, t_->fields, name, keyExpr, "CreateTag");
    WriteGuard g(t_.get(), kWriteWaitMs);
    // With no index yet, the .cdx is created and bit 0x01 of header byte 28 (the dBASE mark of a
    // structural index) is set. DropIndex clears it.
    if (!t_->cdx) {
        int rc = Os().open(t_->cdxPath.c_str(), true, &t_->cdxFile);
        if (rc) {
            // The failed open must not leave a file pointer the table would later use.
            t_->cdxFile = nullptr;
            throw TableError(kErrCreate, rc, t_->cdxPath, "CreateTag",
                             "Impossibile creare l'indice " + t_->cdxPath + ": " + OsErrorText(rc));
        }
        t_->UseIndex(CdxIndex::Create(t_->cdxFile, t_->cdxPath));
        t_->hdr[28] |= 0x01;
    }
    g.wrote = true;
    t_->MarkWriting();  // the tag's pages go straight to the file
    int existing = t_->cdx->FindTag(n);
    // Same name: every tag is collected in its order, with the new expression at the replaced
    // one's place, and all are rebuilt into a fresh, empty index. A new name is only added.
    if (existing >= 0) {
        SharedTable::TagDefs defs;
        for (int i = 0; i < t_->cdx->TagCount(); ++i)
            defs.push_back({t_->cdx->Tag(i).name, i == existing ? expr : t_->cdx->Tag(i).expr});
        t_->UseIndex(CdxIndex::Create(t_->cdxFile, t_->cdxPath));
        t_->RebuildIndex(defs);
    } else {
        t_->AddTags({{n, expr}});
    }
    // The index changed under the cursor.
    cur_.valid = false;
}

// All tags compile before the guard is taken, so one bad key throws before anything is written. If
// the new index has fewer tags than the current order (order 3 against 2 tags), the order falls
// back to 0.
void Handle::MakeIndex(const std::vector<std::pair<std::string, std::string>>& tags,
                       const std::function<void(size_t)>& made) {
    NeedExclusive("MakeIndex");
    Flush();
    SharedTable::TagDefs defs;
    for (const auto& [name, key] : tags) defs.push_back(CompileTag(t_->cdxPath, t_->fields, name, key, "MakeIndex"));
    {
        WriteGuard g(t_.get(), kWriteWaitMs);
        t_->MakeIndexAnew(defs, made);
    }
    if (order_ > TagCount()) order_ = 0;
    cur_.valid = false;
    if (made) made(defs.size());
}

// The index is closed before its file is removed. The header bit goes with it, and the order
// returns to record order.
void Handle::DropIndex() {
    NeedExclusive("DropIndex");
    Flush();
    WriteGuard g(t_.get(), kWriteWaitMs);
    t_->CloseIndex();
    if (Os().exists(t_->cdxPath.c_str())) {
        int rc = Os().remove(t_->cdxPath.c_str());
        if (rc)
            throw TableError(kErrWrite, rc, t_->cdxPath, "DropIndex",
                             "Impossibile cancellare l'indice " + t_->cdxPath + ": " + OsErrorText(rc));
    }
    t_->hdr[28] &= static_cast<uint8_t>(~0x01);
    g.wrote = true;
    order_ = 0;
    cur_.valid = false;
}

// ---- fields ----

Value Handle::Get(int pos) const {
    const FieldInfo& f = Field(pos);
    std::string_view b(recp_ + f.offset, f.width);
    switch (f.type) {
        // Blanks read as 0; " 12.50" reads as 12.5.
        case 'N': return Value(ReadNumber(b));
        case 'D': return Value(Date::FromDtos(b));
        // Only T, t, Y or y give true. A blank, '?', 'F' or any other byte gives false.
        case 'L': return Value(b[0] == 'T' || b[0] == 't' || b[0] == 'Y' || b[0] == 'y');
        case 'M': {
            // A memo put but not yet committed is returned from memos_ first, so a Put shows
            // before the commit.
            for (const auto& m : memos_)
                if (m.first == pos) return Value(m.second);
            // The field holds a block number in decimal digits: all blanks or block 0 mean no
            // memo, and "        42" reads block 42. Any non-digit is reported through
            // MemoReferenceDamaged.
            size_t i = 0;
            while (i < b.size() && b[i] == ' ') ++i;
            if (i == b.size()) return Value(std::string());
            uint32_t block = 0;
            for (; i < b.size(); ++i) {
                if (b[i] < '0' || b[i] > '9') t_->MemoReferenceDamaged(f.name);
                block = block * 10 + (b[i] - '0');
            }
            if (block == 0) return Value(std::string());
            return Value(t_->ReadMemo(block));
        }
        // C and any other type: the bytes as text, trailing blanks kept.
        default: return Value(std::string(b));
    }
}

Value Handle::Get(std::string_view name) const {
    const int p = FieldPos(name);
    // FieldByName runs only on a miss, for its error. A hit costs a single lookup.
    if (!p) FieldByName(name);  // the error for a name that is no field
    return Get(p);
}

// GetRaw returns a copy; GetView below returns a view into the current record.
std::string Handle::GetRaw(int pos) const {
    const FieldInfo& f = Field(pos);
    return std::string(Rec().substr(f.offset, f.width));
}

std::string Handle::GetRaw(std::string_view name) const {
    const FieldInfo& f = FieldByName(name);
    return std::string(Rec().substr(f.offset, f.width));
}

std::string_view Handle::GetView(std::string_view name) const {
    const FieldInfo& f = FieldByName(name);
    return Rec().substr(f.offset, f.width);
}

// There must be a current record. A shared handle must also hold the lock on it; an exclusive
// handle skips that check.
void Handle::NeedWritable(const char* op) const {
    if (eof_) throw TableError(kErrArgument, 0, t_->path, op, "Nessun record corrente in " + t_->path);
    if (!exclusive_ && !IsLocked(recno_))
        throw TableError(kErrUnlocked, 0, t_->path, op,
                         "Record " + std::to_string(recno_) + " di " + t_->path + " non bloccato");
}

// The bytes are cut, then padded to the width: at width 5, "AB" becomes "AB   " and "ABCDEFG"
// becomes "ABCDE". Only the buffer changes; dirty_ has Commit or Flush write it.
void Handle::PutBytes(const FieldInfo& f, std::string_view bytes) {
    std::string b(bytes.substr(0, f.width));
    b.resize(f.width, ' ');
    Own();
    memcpy(rec_.data() + f.offset, b.data(), f.width);
    dirty_ = true;
}

// Nil is accepted by every type and writes its blank form. A value of another type throws
// kErrDataType.
void Handle::Put(int pos, const Value& v) {
    NeedWritable("Put");
    const FieldInfo& f = Field(pos);
    auto bad = [&] {
        throw TableError(kErrDataType, 0, t_->path, "Put",
                         "Valore di tipo " + std::string(1, v.TypeLetter()) + " non adatto al campo " + f.name);
    };
    switch (f.type) {
        case 'C':
            if (!v.IsText() && !v.IsNil()) bad();
            PutBytes(f, v.Text());
            break;
        case 'N':
            if (!v.IsNumber() && !v.IsNil()) bad();
            // Nil becomes "", which PutBytes pads to all blanks.
            PutBytes(f, v.IsNil() ? "" : FormatNumber(v.Number(), f.width, f.decimals));
            break;
        case 'D':
            if (!v.IsDate() && !v.IsNil()) bad();
            PutBytes(f, v.AsDate().Dtos());
            break;
        case 'L':
            if (!v.IsLogical() && !v.IsNil()) bad();
            // Nil stores a blank, which Get reads back as false.
            PutBytes(f, v.IsNil() ? " " : (v.Logical() ? "T" : "F"));
            break;
        // The text waits in memos_ under the field position, and a repeated Put replaces it. The
        // record bytes, which hold the block number, are not touched here.
        case 'M': {
            if (!v.IsText() && !v.IsNil()) bad();
            for (auto& m : memos_)
                if (m.first == pos) {
                    m.second = v.Text();
                    dirty_ = true;
                    return;
                }
            memos_.push_back({pos, v.Text()});
            dirty_ = true;
            break;
        }
    }
}

void Handle::Put(std::string_view name, const Value& v) {
    const int p = FieldPos(name);
    if (!p) FieldByName(name);
    Put(p, v);
}

// An M field's bytes are its block number, so raw bytes there would point at arbitrary blocks.
void Handle::PutRaw(int pos, std::string_view bytes) {
    NeedWritable("PutRaw");
    const FieldInfo& f = Field(pos);
    if (f.type == 'M')
        throw TableError(kErrDataType, 0, t_->path, "PutRaw", "Il campo memo " + f.name + " non accetta byte grezzi");
    PutBytes(f, bytes);
}

void Handle::PutRaw(std::string_view name, std::string_view bytes) {
    const int p = FieldPos(name);
    if (!p) FieldByName(name);
    PutRaw(p, bytes);
}

// Delete and Recall only set the flag byte; the change reaches the file like any Put.
void Handle::Delete() {
    NeedWritable("Delete");
    Own();
    rec_[0] = '*';
    dirty_ = true;
}

void Handle::Recall() {
    NeedWritable("Recall");
    Own();
    rec_[0] = ' ';
    dirty_ = true;
}

// ---- filters ----

void Handle::SetFilter(const FieldFilter& ff) {
    // The field is resolved once, and its position goes into the lambda, which reads the field
    // again for each record it is asked about.
    const FieldInfo& f = FieldByName(ff.field);
    int pos = FieldPos(f.name);
    const Value& v = ff.value;
    switch (f.type) {
        case 'N': {
            // A text value is read as a leading number ("12ABC" gives 12) and compared for exact
            // equality.
            double want = v.IsNumber() ? v.Number() : ReadNumber(v.Text());
            filter_ = [pos, want](const Handle& h) { return h.Get(pos).Number() == want; };
            break;
        }
        case 'D': {
            // A text that does not parse becomes an empty Date(), so only records with that value
            // pass.
            Date want = v.IsDate() ? v.AsDate() : Date::Parse(v.Text()).value_or(Date());
            filter_ = [pos, want](const Handle& h) { return h.Get(pos).AsDate() == want; };
            break;
        }
        case 'L': {
            bool want = v.IsLogical() ? v.Logical() : false;
            // Uppercased T, S, Y, .T., SI or VERO mean true; any other text means false. A value
            // that is neither text nor logical means false.
            if (v.IsText()) {
                std::string s = Upper(v.Text());
                want = s == "T" || s == "S" || s == "Y" || s == ".T." || s == "SI" || s == "VERO";
            }
            filter_ = [pos, want](const Handle& h) { return h.Get(pos).Logical() == want; };
            break;
        }
        default: {
            std::string want = v.Text();
            // C, M and any other type: a case-sensitive prefix. An empty value lets every record
            // pass.
            filter_ = [pos, want](const Handle& h) { return h.Get(pos).Text().compare(0, want.size(), want) == 0; };
            break;
        }
    }
    // The cursor is dropped so the next move looks again for a passing record.
    cur_.valid = false;
}

void Handle::SetFilter(RecordPredicate p) {
    filter_ = std::move(p);
    cur_.valid = false;
}

void Handle::ClearFilter() { filter_ = nullptr; }

// A failed Flush is held back so that locks are still released, the counts dropped and the slot
// freed; only then is it rethrown.
void Handle::Close() {
    std::exception_ptr err;
    try {
        Flush();
    } catch (...) {
        err = std::current_exception();
    }
    ReleaseLocks();
    assert(t_->handles > 0);
    t_->handles--;
    // Lets other opens of this table in the process through again.
    if (exclusive_) t_->exclusive = false;
    if (Reg().current == this) Reg().current = nullptr;
    // The slot is copied out because erasing it destroys this handle; nothing after that line may
    // touch a member.
    int slot = slot_;
    // This also releases the handle's share of the SharedTable. The shared registry keeps only
    // weak pointers, so the table goes once its last handle does.
    Slots().erase(slot);  // destroys this handle
    if (err) std::rethrow_exception(err);
}

// ===================================================================================
// Registry

bool Tables::NetErr() { return g_netErr; }
void Tables::SetNetErr(bool on) { g_netErr = on; }
void Tables::SetWriteWait(int ms) { kWriteWaitMs = ms; }
// Records the new budget and at once trims the spares the registry keeps.
void Tables::SetRecordCache(uint64_t bytes) {
    kBlockBudget = bytes;
    Reg().KeepSpares(bytes);
}

// The first gap from slot 1 upward. It returns 0 when all 255 slots are taken.
int Tables::FreeSlot() {
    for (int s = 1; s <= 255; ++s)
        if (!Slots().count(s)) return s;
    return 0;
}

// Compares both sides uppercased, walking every open slot.
Handle* Tables::Find(std::string_view alias) {
    std::string a = Upper(alias);
    for (auto& [s, h] : Slots())
        if (Upper(h->alias_) == a) return h.get();
    return nullptr;
}

Handle* Tables::AtSlot(int slot) {
    auto it = Slots().find(slot);
    return it == Slots().end() ? nullptr : it->second.get();
}

Handle* Tables::Current() { return Reg().current; }
void Tables::Select(Handle* h) { Reg().current = h; }

void Tables::CloseAll() {
    std::exception_ptr err;
    // Close always frees its slot (erase comes before its rethrow), so the loop ends. Every handle
    // is closed, and only the first error is kept.
    while (!Slots().empty()) {
        try {
            Slots().begin()->second->Close();
        } catch (...) {
            if (!err) err = std::current_exception();
        }
    }
    Reg().KeepSpares(0);  // the memory of the tables' blocks goes back with them
    if (err) std::rethrow_exception(err);
}

bool Tables::Exists(std::string_view file) { return Os().exists(DbfPath(file).c_str()); }

std::string Tables::IndexFileOf(std::string_view file) { return Sibling(DbfPath(file), "CDX"); }

// The checks run before anything opens. Slot 0 picks the lowest free slot. The full path keys the
// shared registry, so two spellings of one file share one SharedTable.
Handle* Tables::Open(std::string_view file, std::string_view alias, bool exclusive, int slot, bool withoutIndex) {
    g_netErr = false;
    std::string path = DbfPath(file);
    if (withoutIndex && !exclusive)
        throw TableError(kErrArgument, 0, path, "open", "Apertura senza indice solo in uso esclusivo: " + path);
    if (slot == 0) slot = FreeSlot();
    if (slot < 1 || slot > 255 || Slots().count(slot))
        throw TableError(kErrOpen, 0, path, "open", "Area di lavoro " + std::to_string(slot) + " non disponibile per " + path);
    if (alias.empty() || Find(alias))
        throw TableError(kErrOpen, 0, path, "open", "Alias " + std::string(alias) + " già in uso");
    std::string canon = Os().fullpath(path.c_str());
    auto& reg = SharedRegistry();
    std::shared_ptr<SharedTable> t;
    // An expired entry locks to null and is replaced by a fresh open below.
    if (auto it = reg.find(canon); it != reg.end()) t = it->second.lock();
    if (t) {
        // Within the process, an exclusive holder or an exclusive request conflicts with any other
        // handle. This is reported through NetErr, not thrown.
        if (t->exclusive || exclusive) {
            g_netErr = true;
            return nullptr;
        }
    } else {
        t = SharedTable::Open(path, canon, exclusive, withoutIndex);
        // A null from SharedTable::Open is taken as another instance holding the table.
        if (!t) {
            g_netErr = true;
            return nullptr;
        }
        reg[canon] = t;
    }
    std::unique_ptr<Handle> h(new Handle());
    h->t_ = t;
    h->alias_ = std::string(alias);
    h->slot_ = slot;
    h->exclusive_ = exclusive;
    // The handle starts on its own copy of a blank record and becomes the current one.
    h->rec_ = t->BlankRecord();
    h->recp_ = h->rec_.data();
    t->handles++;
    Handle* raw = h.get();
    Slots()[slot] = std::move(h);
    Reg().current = raw;
    try {
        raw->GoTop();
    } catch (...) {
        // Close undoes the handle count and slot taken above before the error goes on.
        raw->Close();
        throw;
    }
    return raw;
}

void Tables::Create(std::string_view file, const std::vector<FieldDef>& fields) {
    std::string path = DbfPath(file);
    auto fail = [&](const std::string& why) {
        throw TableError(kErrCreate, 0, path, "Create", "Impossibile creare l'archivio " + path + ": " + why);
    };
    // A table open in this process (its weak pointer not expired) is never overwritten.
    if (SharedRegistry().count(Os().fullpath(path.c_str())) && !SharedRegistry()[Os().fullpath(path.c_str())].expired())
        fail("archivio aperto");
    if (fields.empty() || fields.size() > 255) fail("numero di campi");
    std::string h(32, '\0');
    std::string desc;
    // Byte 0 of each record is the deletion flag, so fields start at offset 1. With fields C10 and
    // N8, the offsets are 1 and 11 and the record length is 19.
    int recLen = 1;
    bool memo = false;
    std::vector<std::string> names;
    for (const auto& f : fields) {
        std::string n = Upper(f.name);
        // Names are up to 10 characters from A-Z, 0-9 and _, not starting with a digit, and unique
        // after uppercasing.
        bool okName = !n.empty() && n.size() <= 10 && !(n[0] >= '0' && n[0] <= '9');
        for (char c : n) okName = okName && ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_');
        if (!okName || std::find(names.begin(), names.end(), n) != names.end()) fail("nome di campo " + f.name);
        names.push_back(n);
        int w = f.width, d = f.decimals;
        switch (f.type) {
            case 'C': if (w < 1 || w > 254) fail("larghezza del campo " + n); d = 0; break;
            // The decimals leave room for the point and one digit: width 8 allows up to 6
            // decimals, and 7 fails.
            case 'N': if (w < 1 || w > 20 || d < 0 || (d > 0 && d > w - 2)) fail("larghezza del campo " + n); break;
            case 'D': w = 8; d = 0; break;
            case 'L': w = 1; d = 0; break;
            case 'M': w = 10; d = 0; memo = true; break;
            // fail throws, so no case falls through.
            default: fail("tipo del campo " + n);
        }
        std::string fd(32, '\0');
        memcpy(fd.data(), n.data(), n.size());
        fd[11] = f.type;
        // The field's offset in the record, little-endian at descriptor byte 12.
        PutLe32(reinterpret_cast<uint8_t*>(fd.data()) + 12, static_cast<uint32_t>(recLen));
        fd[16] = static_cast<char>(w);
        fd[17] = static_cast<char>(d);
        desc += fd;
        recLen += w;
    }
    // The record length must fit the 16-bit header field written below.
    if (recLen > 65535) fail("record troppo lungo");
    uint8_t* hp = reinterpret_cast<uint8_t*>(h.data());
    Date today = Date::Today();
    // 0xF5 marks a table with a memo file and 0x03 a plain one. The next three bytes are the date
    // of the last update.
    hp[0] = memo ? 0xF5 : 0x03;
    hp[1] = static_cast<uint8_t>(today.Year() - 1900);
    hp[2] = static_cast<uint8_t>(today.Month());
    hp[3] = static_cast<uint8_t>(today.Day());
    // Header length = 32 + 32 per field + the 0x0D terminator: two fields give 97. The record
    // count (bytes 4-7) stays 0.
    PutLe16(hp + 8, static_cast<uint16_t>(32 + desc.size() + 1));
    PutLe16(hp + 10, static_cast<uint16_t>(recLen));
    hp[29] = 0x03;
    // The terminator, then the end-of-file byte, with no records after them.
    std::string all = h + desc + "\x0D\x1A";

    // The file is closed whether the write or sync failed or not, and the error is thrown after
    // it.
    auto writeFile = [&](const std::string& p, const std::string& bytes) {
        OsFile* f = nullptr;
        int rc = Os().open(p.c_str(), true, &f);
        if (rc) throw TableError(kErrCreate, rc, p, "Create", "Impossibile creare " + p + ": " + OsErrorText(rc));
        rc = Os().write(f, 0, bytes.data(), bytes.size());
        if (!rc) rc = Os().sync(f);
        Os().close(f);
        if (rc) throw TableError(kErrCreate, rc, p, "Create", "Impossibile scrivere " + p + ": " + OsErrorText(rc));
    };
    // A stale index of an earlier table of that name must not come back with it.
    std::string cdx = Sibling(path, "CDX");
    // The old index goes before the new table is written.
    if (Os().exists(cdx.c_str())) {
        int rc = Os().remove(cdx.c_str());
        if (rc) throw TableError(kErrCreate, rc, cdx, "Create", "Impossibile cancellare " + cdx + ": " + OsErrorText(rc));
    }
    writeFile(path, all);
    if (memo) {
        // A 512-byte memo header: the next free block, big-endian, is 512/64 = 8, the first block
        // past the header. Byte 7 is the low byte of the block size, 64.
        std::string fh(512, '\0');
        PutBe32(reinterpret_cast<uint8_t*>(fh.data()), 512 / 64);
        fh[7] = 64;
        writeFile(Sibling(path, "FPT"), fh);
    }
}

// CRLF lines, slot by slot. "=>" marks the current handle and, among at most 15 tags, the current
// order. The relations heading is always empty.
std::string Tables::Dump() {
    std::string out;
    auto line = [&](const std::string& s) { out += s + "\r\n"; };
    char b[256];
    for (auto& [slot, hp] : Slots()) {
        Handle& h = *hp;
        line("");
        std::string alias = h.alias_;
        alias.resize(std::max<size_t>(alias.size(), 15), ' ');
        snprintf(b, sizeof b, "%3d: %s", slot, Reg().current == &h ? "=> " : "   ");
        line(b + alias + std::string(20, ' ') + "RddName: " + DriverName());
        line("     ==============================");
        line("     RecNo    RecCount    BOF   EOF");
        // Reads the shared table's count field directly, without RecCount().
        snprintf(b, sizeof b, "    %7u      %7u      %s   %s", h.recno_, h.t_->count, h.bof_ ? ".T." : ".F.",
                 h.eof_ ? ".T." : ".F.");
        line(b);
        line("");
        line("     Indexes in use " + std::string(23, ' ') + "TagName");
        for (int n = 1; n <= std::min(15, h.TagCount()); ++n) {
            std::string key = h.TagKey(n);
            key.resize(std::max<size_t>(key.size(), 35), ' ');
            line(std::string(8, ' ') + (h.order_ == n ? "=> " : "   ") + key + h.TagName(n));
        }
        line("");
        line("     Relations in use");
    }
    return out;
}

}  // namespace bruvano
