/*
 * Converts live persistable objects to the packed form and back. Saving walks an object's written
 * members, leaves out those equal to a fresh object's, then adds the events that have an operation
 * bound; arrays and nested objects recurse under a depth guard. Loading reads the bytes into a
 * packed tree, has Checker validate the whole tree against the registered class descriptions, and
 * only then assigns through ApplyEntries and BuildValue, so a rejected load changes nothing. A
 * process-wide registry maps packed class names to their description, factory and optional
 * builder. Whole-file reads and writes go through the table engine's OS layer.
 */
#include "gui/persist.h"

#include <cmath>

#include "gui/msgbox.h"
#include "gui/persist_classes.h"
#include "gui/persist_column.h"
#include "table/os.h"

namespace bruvano::gui {

// ---------------------------------------------------------------- values

PValue PValue::FromValue(const Value& v) {
    // Only the four scalar types carry over; any other value becomes nil.
    switch (v.type()) {
        case Value::Type::Text: return PValue(v.Text());
        case Value::Type::Number: return PValue(v.Number());
        case Value::Type::Date: return PValue(v.AsDate());
        case Value::Type::Logical: return PValue(v.Logical());
        default: return PValue();
    }
}

Value PValue::ToValue() const {
    if (IsText()) return Value(Text());
    if (IsNumber()) return Value(Number());
    if (IsDate()) return Value(AsDate());
    if (IsLogical()) return Value(Logical());
    return Value();
}

const std::string& PValue::Text() const {
    // A static empty string is returned for non-text values, so callers can keep a reference
    // whatever the variant holds.
    static const std::string empty;
    return IsText() ? std::get<std::string>(v_) : empty;
}
const PArray& PValue::Items() const {
    static const PArray empty;
    return IsArray() ? std::get<PArray>(v_) : empty;
}
PArray& PValue::Items() {
    // Any other content (text, number, object) is discarded and replaced by an empty array.
    if (!IsArray()) v_ = PArray{};
    return std::get<PArray>(v_);
}
const PersistentPtr& PValue::Object() const {
    static const PersistentPtr none;
    return IsObject() ? std::get<PersistentPtr>(v_) : none;
}

const PProperty* PClassInfo::Property(std::string_view name) const {
    for (const auto& p : aProperties)
        if (p.cName == name) return &p;
    return nullptr;
}
// Keeps the order of aProperties and leaves out the members that are only read.
std::vector<std::string> PClassInfo::Written() const {
    std::vector<std::string> out;
    for (const auto& p : aProperties)
        if (p.lWritten) out.push_back(p.cName);
    return out;
}
const PEvent* PClassInfo::Event(std::string_view name) const {
    for (const auto& e : aEvents)
        if (e.cName == name) return &e;
    return nullptr;
}

// ---------------------------------------------------------------- packing

namespace {

// Declared ahead because PackValue and PackObject call each other for nested objects.
bool PackObject(Persistent& o, std::string& out, int depth);

bool PackValue(const PValue& v, std::string& out, int depth) {
    if (v.IsText()) return PackScalar(out, 'C', v.Text());
    // A NaN or infinite number fails the whole pack instead of being written.
    if (v.IsNumber()) return std::isfinite(v.Number()) && PackScalar(out, 'N', FormatNumber(v.Number()));
    if (v.IsLogical()) return PackScalar(out, 'L', v.Logical() ? ".T." : ".F.");
    if (v.IsDate()) return PackScalar(out, 'D', v.AsDate().Format());
    if (v.IsObject()) return PackObject(*v.Object(), out, depth);
    if (v.IsArray()) {
        // Each array level adds one to the depth, so an array that holds itself, directly or
        // through objects, ends in failure rather than endless recursion.
        if (depth >= kMaxPackedDepth) return false;
        // The items are packed into their own buffer first, so out is left untouched when any
        // element fails, and the count can be written around them.
        std::string items;
        for (const auto& e : v.Items())
            if (!PackValue(e, items, depth + 1)) return false;
        return PackArrayAround(out, v.Items().size(), items);
    }
    // Nil is packed as type 'U' with empty content.
    return PackScalar(out, 'U', "");
}

// Used to test a member against the fresh object's default. The same object is equal at once;
// otherwise two objects are compared by their packed forms, and an object that cannot be packed is
// never equal to anything.
bool Same(const PValue& a, const PValue& b, int depth) {
    if (a.IsObject() && b.IsObject()) {
        if (a.Object() == b.Object()) return true;
        std::string pa, pb;
        return PackObject(*a.Object(), pa, depth) && PackObject(*b.Object(), pb, depth) && pa == pb;
    }
    if (a.IsArray() && b.IsArray()) {
        if (a.Items().size() != b.Items().size()) return false;
        for (size_t i = 0; i < a.Items().size(); ++i)
            if (!Same(a.Items()[i], b.Items()[i], depth + 1)) return false;
        return true;
    }
    if (a.IsNil() != b.IsNil() || a.IsText() != b.IsText() || a.IsNumber() != b.IsNumber() ||
        a.IsLogical() != b.IsLogical() || a.IsDate() != b.IsDate() || a.IsArray() != b.IsArray() ||
        a.IsObject() != b.IsObject())
        return false;
    // Both values are already of one kind, and the accessors give fixed defaults for the other
    // kinds. For two texts, Number() is 0.0 on both sides and Logical() is false on both, so only
    // the texts decide.
    return a.Text() == b.Text() && a.Number() == b.Number() && a.Logical() == b.Logical() && a.AsDate() == b.AsDate();
}

bool PackObject(Persistent& o, std::string& out, int depth) {
    if (depth >= kMaxPackedDepth) return false;
    const PClassInfo& info = o.PersistInfo();
    std::string entries;
    size_t n = 0;
    // Writes the name's length and bytes, then counts the entry; n covers both members and events.
    auto name = [&](const std::string& s) {
        PutWord(entries, s.size());
        entries += s;
        ++n;
    };
    {
        PersistentPtr fresh = o.Fresh();  // ended when this block closes
        for (const auto& p : info.aProperties) {
            // Callback members and members kept only for reading old files are never written.
            if (p.kind == PKind::Callback || !p.lWritten) continue;
            PValue v = o.GetProperty(p.cName);
            // A member whose value matches the fresh object's is left out, so loading into a newly
            // made object rebuilds it. When Fresh gives none, every written member is packed.
            if (fresh && Same(v, fresh->GetProperty(p.cName), depth + 1)) continue;
            name(p.cName);
            if (!PackValue(v, entries, depth + 1)) return false;
        }
    }
    // Events come after the members; only those with a non-empty bound operation are written, each
    // as a text entry.
    for (const auto& e : info.aEvents) {
        auto it = o.aEventOps.find(e.cName);
        if (it == o.aEventOps.end() || it->second.empty()) continue;
        name(e.cName);
        if (!PackScalar(entries, 'C', it->second)) return false;
    }
    return PackObjectAround(out, o.ClassName(), n, entries);
}

}  // namespace

// The public comparison starts at depth 0, so the same depth guard applies as for packing.
bool SameValue(const PValue& a, const PValue& b) { return Same(a, b, 0); }

std::string Persistent::Save() {
    std::string out;
    // An unpackable object yields an empty string, and callers such as SaveObjectFile treat that
    // as failure.
    if (!PackObject(*this, out, 0)) return {};
    return out;
}

std::string ASAVE(const PArray& a) {
    std::string out;
    // The array is wrapped in a PValue so it goes through the same depth guard as a member value.
    if (!PackValue(PValue(a), out, 0)) return {};
    return out;
}

// ---------------------------------------------------------------- classes by name

namespace {
struct ClassEntry {
    PClassInfo info;
    std::function<PersistentPtr()> fNew;
    PBuild fBuild;
};
std::map<std::string, ClassEntry, std::less<>>& Classes() {
    // The map is made on first use with the browse column already in it, so registrations made at
    // any time find it ready.
    static std::map<std::string, ClassEntry, std::less<>> m = [] {
        std::map<std::string, ClassEntry, std::less<>> c;
        c["TCCOLUMN"] = ClassEntry{ColumnPersistInfo(), [] { return PersistentPtr(TCColumn::New()); }, {}};
        return c;
    }();
    return m;
}
}  // namespace

void RegisterPersistentClass(const PClassInfo& info, std::function<PersistentPtr()> fNew, PBuild fBuild) {
    // Registering a name again replaces its description, factory and builder.
    Classes()[info.cName] = ClassEntry{info, std::move(fNew), std::move(fBuild)};
}

const PClassInfo* FindPersistentClass(std::string_view cName) {
    // std::less<> lets a string_view look up the map without building a string.
    auto it = Classes().find(cName);
    return it == Classes().end() ? nullptr : &it->second.info;
}

// ---------------------------------------------------------------- checking

namespace {

// One load's check: the reason of the first fault, and the objects counted so far.
struct Checker {
    // Refers to the caller's error text; each check returns at the first Fail, so this holds the
    // reason of the first fault.
    std::string& why;
    // Counts every object across the whole tree of one load, nested ones included.
    size_t nObjects = 0;

    bool Fail(std::string what) {
        why = std::move(what);
        return false;
    }

    bool Object(const PackedObject& o) {
        // The object is counted before its class is looked up, so the 501st object fails the load
        // even if its class is known.
        if (++nObjects > kMaxLoadedObjects)
            return Fail("più di " + std::to_string(kMaxLoadedObjects) + " oggetti in un solo caricamento");
        const PClassInfo* info = FindPersistentClass(o.cClass);
        if (!info) return Fail("classe sconosciuta " + o.cClass);
        return Entries(*info, o.aEntries);
    }

    bool Any(const PackedValue& v) {
        // Scalars are accepted as they are; only objects, including those nested in arrays at any
        // depth, are checked.
        if (v.kind == PackedValue::Kind::Object) return Object(*v.oObject);
        if (v.kind == PackedValue::Kind::Array)
            for (const auto& e : v.aItems)
                if (!Any(e)) return false;
        return true;
    }

    // The value must be a number, whole and within the member's range. With range 0..10, 3 passes,
    // while 3.5 fails the floor test and 11 fails the range; NaN fails the floor test, and
    // infinity fails the range.
    static bool WholeIn(const PackedValue& v, const PProperty& p) {
        return v.kind == PackedValue::Kind::Number && v.nNumber == std::floor(v.nNumber) && v.nNumber >= p.nMin &&
               v.nNumber <= p.nMax;
    }

    bool Entries(const PClassInfo& info, const std::vector<PackedEntry>& entries) {
        using K = PackedValue::Kind;
        for (const auto& e : entries) {
            const PackedValue& v = e.value;
            auto wrong = [&](const std::string& what) { return Fail(e.cName + " di " + info.cName + " vuole " + what); };
            // An event entry only has to be text; whether the operation exists is decided when it
            // is applied.
            if (info.Event(e.cName)) {
                if (v.kind != K::Text) return wrong("il nome di un'operazione");
                continue;
            }
            const PProperty* p = info.Property(e.cName);
            // A name that is neither event nor member rejects the whole load.
            if (!p) return Fail(info.cName + " non ha il membro " + e.cName);
            bool skipped = v.kind == K::Nil || v.kind == K::Other;  // passed over when loading
            // Nil and Other values are skipped for every kind but Any, matching ApplyEntries,
            // which passes them over; Any sends them to Any(), which accepts them.
            if (skipped && p->kind != PKind::Any) continue;
            auto range = [&] { return FormatNumber(p->nMin) + " a " + FormatNumber(p->nMax); };
            // Requires an array whose items all have the given kind, with numbers also
            // range-checked; an empty array passes.
            auto items = [&](K kind, const std::string& what) {
                if (v.kind != K::Array) return wrong(what);
                for (const auto& item : v.aItems)
                    if (item.kind != kind || (kind == K::Number && !WholeIn(item, *p))) return wrong(what);
                return true;
            };
            switch (p->kind) {
                case PKind::Text:
                    if (v.kind != K::Text) return wrong("un testo");
                    break;
                case PKind::Logical:
                    if (v.kind != K::Logical) return wrong("un valore logico");
                    break;
                case PKind::Number:
                    if (!WholeIn(v, *p)) return wrong("un numero intero da " + range());
                    break;
                case PKind::Any:
                    if (!Any(v)) return false;
                    break;
                case PKind::Object:
                    // The object's class must match exactly, and the object is then checked in
                    // full.
                    if (v.kind != K::Object || v.oObject->cClass != p->cClass) return wrong("un oggetto " + p->cClass);
                    if (!Object(*v.oObject)) return false;
                    break;
                case PKind::Objects:
                case PKind::Controls: {
                    bool controls = p->kind == PKind::Controls;
                    std::string what = controls ? std::string("un vettore di controlli") : "un vettore di " + p->cClass;
                    if (v.kind != K::Array) return wrong(what);
                    for (const auto& item : v.aItems) {
                        if (item.kind != K::Object) return wrong(what);
                        if (!controls && item.oObject->cClass != p->cClass) return wrong(what);
                        if (controls) {
                            const PClassInfo* c = FindPersistentClass(item.oObject->cClass);
                            // An unknown class is not rejected here; Object() below rejects it as
                            // an unknown class.
                            if (c && !c->lControl) return wrong(what);
                        }
                        if (!Object(*item.oObject)) return false;
                    }
                    break;
                }
                case PKind::Texts:
                    if (!items(K::Text, "un vettore di testi")) return false;
                    break;
                case PKind::Numbers:
                    if (!items(K::Number, "un vettore di numeri interi da " + range())) return false;
                    break;
                case PKind::Logicals:
                    if (!items(K::Logical, "un vettore di valori logici")) return false;
                    break;
                // Any value is accepted for a callback member, since ApplyEntries ignores it.
                case PKind::Callback: break;
            }
        }
        return true;
    }
};

// A registered builder takes precedence; otherwise the factory makes the object and the entries
// are applied to it. A class with neither gives no object.
PersistentPtr BuildObject(const PackedObject& o, LoadReport& report) {
    auto it = Classes().find(o.cClass);
    if (it == Classes().end()) return nullptr;  // checked before: cannot happen
    if (it->second.fBuild) return it->second.fBuild(o, report);
    PersistentPtr obj = it->second.fNew ? it->second.fNew() : nullptr;
    if (obj) ApplyEntries(*obj, o.aEntries, report);
    return obj;
}

}  // namespace

// ---------------------------------------------------------------- assigning

PValue BuildValue(const PackedValue& v, LoadReport& report) {
    using K = PackedValue::Kind;
    // Recursive. Nil and Other become nil values.
    switch (v.kind) {
        case K::Text: return PValue(v.cText);
        case K::Number: return PValue(v.nNumber);
        case K::Logical: return PValue(v.lLogical);
        case K::Date: return PValue(v.dDate);
        case K::Array: {
            PArray a;
            a.reserve(v.aItems.size());
            for (const auto& e : v.aItems) a.push_back(BuildValue(e, report));
            return PValue(std::move(a));
        }
        // A nested object that fails to build gives a null pointer, and the PValue constructor
        // turns that into nil.
        case K::Object: return PValue(BuildObject(*v.oObject, report));
        default: return PValue();
    }
}

// Entries are applied in order, so a later entry of the same name overwrites an earlier one.
// TakeEntry sees each entry first and may consume it.
void ApplyEntries(Persistent& o, const std::vector<PackedEntry>& entries, LoadReport& report) {
    const PClassInfo& info = o.PersistInfo();
    for (const auto& e : entries) {
        const PackedValue& v = e.value;
        if (o.TakeEntry(e, report)) continue;
        if (info.Event(e.cName)) {
            // An operation the object cannot bind is recorded in the report, and the load goes on.
            if (o.BindEvent(e.cName, v.cText))
                o.aEventOps[e.cName] = v.cText;
            else
                report.aUnknown.push_back(v.cText);
            continue;
        }
        const PProperty* p = info.Property(e.cName);
        // Unknown names and callback members are skipped; on a checked load unknown names have
        // already been rejected.
        if (!p || p->kind == PKind::Callback) continue;
        if (v.kind == PackedValue::Kind::Nil || v.kind == PackedValue::Kind::Other) continue;
        o.SetProperty(e.cName, BuildValue(v, report));
        if (e.cName == "cVarName" && v.kind == PackedValue::Kind::Text) o.VarNameLoaded(v.cText);
    }
    // Called once, after every entry has been applied.
    o.AfterLoad();
}

const PackedValue* EntryValue(const std::vector<PackedEntry>& entries, std::string_view cName) {
    const PackedValue* found = nullptr;
    // The last match wins, the same entry whose value ApplyEntries leaves in the member.
    for (const auto& e : entries)
        if (e.cName == cName) found = &e.value;
    return found;
}

LoadReport LoadObject(Persistent& o, std::string_view text) {
    LoadReport r;
    std::vector<PackedEntry> entries;
    // On a read or check failure nothing is applied and cError holds the reason from whichever
    // step failed.
    if (!ReadPackedEntries(text, entries, r.cError) || !Checker{r.cError}.Entries(o.PersistInfo(), entries)) {
        r.lOk = false;
        return r;
    }
    ApplyEntries(o, entries, r);
    return r;
}

PersistentPtr ReadObject(std::string_view text, LoadReport& report) {
    PackedObject o;
    // The whole object tree is read and checked before anything is built.
    if (!ReadPackedBody(text, o, report.cError) || !Checker{report.cError}.Object(o)) {
        report.lOk = false;
        return nullptr;
    }
    PersistentPtr obj = BuildObject(o, report);
    // No object comes back when the class has neither factory nor builder, or when its builder
    // returns none.
    if (!obj) {
        report.lOk = false;
        report.cError = "non si può creare un oggetto della classe " + o.cClass;
    }
    return obj;
}

std::optional<PArray> AREAD(std::string_view text, std::string* why) {
    std::string reason;
    PackedValue v;
    // The items are wrapped as one array value so Checker::Any reaches every object in them.
    v.kind = PackedValue::Kind::Array;
    if (!ReadPackedArray(text, v.aItems, reason) || !Checker{reason}.Any(v)) {
        if (why) *why = reason;
        return std::nullopt;
    }
    LoadReport r;
    // The report is local, so unknown-operation names from nested objects are dropped.
    PValue built = BuildValue(v, r);
    return built.Items();
}

// ---------------------------------------------------------------- with the user

void ReportLoad(const LoadReport& r, const std::string& cWhat) {
    // A load error and the list of unknown operations each get their own stop box; the names are
    // joined with CR LF.
    if (!r.lOk) MSGSTOP(cWhat + " non si può caricare: " + r.cError);
    if (r.aUnknown.empty()) return;
    std::string text;
    for (const auto& n : r.aUnknown) text += (text.empty() ? "" : "\r\n") + std::string("Operazione sconosciuta: ") + n;
    MSGSTOP(text);
}

bool LoadObjectText(Persistent& o, std::string_view text) {
    LoadReport r = LoadObject(o, text);
    ReportLoad(r, "L'oggetto");
    return r.lOk;
}

PersistentPtr OREAD(std::string_view text) {
    LoadReport r;
    PersistentPtr obj = ReadObject(text, r);
    ReportLoad(r, "L'oggetto");
    return obj;
}

std::string DefaultFormFile(const std::string& cVarName) {
    // For example, "oForm" gives "Form.ffm", and an empty name gives ".ffm".
    return (cVarName.empty() ? std::string() : cVarName.substr(1)) + ".ffm";
}

namespace {
std::string FileOf(Persistent& o, const std::string& cFile) {
    if (!cFile.empty()) return cFile;
    // A class without a cVarName member falls back to ".ffm".
    bool hasVar = o.PersistInfo().Property("cVarName") != nullptr;
    return DefaultFormFile(hasVar ? o.GetProperty("cVarName").Text() : std::string());
}
}  // namespace

bool SaveObjectFile(Persistent& o, const std::string& cFile) {
    std::string bytes = o.Save();
    // An object that cannot be packed writes no file and returns false.
    return !bytes.empty() && WriteWholeFile(FileOf(o, cFile), bytes);
}

bool LoadObjectFile(Persistent& o, const std::string& cFile) {
    std::string file = FileOf(o, cFile);
    bool missing = false;
    auto bytes = ReadWholeFile(file, &missing);
    // A missing file gets its own message instead of the report box.
    if (missing) {
        MSGSTOP("File not found: " + file);
        return false;
    }
    LoadReport r;
    PackedObject p;
    // A null result covers both an unreadable file and one longer than the size limit in
    // ReadWholeFile.
    if (!bytes) {
        r.lOk = false;
        r.cError = "il file non si può leggere o è più grande di un oggetto in forma compatta";
    } else if (ReadPackedObject(*bytes, p, r.cError) && Checker{r.cError}.Entries(o.PersistInfo(), p.aEntries)) {
        ApplyEntries(o, p.aEntries, r);
    } else {
        r.lOk = false;
    }
    ReportLoad(r, "Il file " + file);
    return r.lOk;
}

PersistentPtr ReadObjectFile(const std::string& cFile) {
    // Always shows the stop alert and returns no object.
    MSGSTOP("ReadFile: " + cFile + "\r\nSu questa piattaforma non c'è un caricatore di oggetti: nessun oggetto letto.");
    return nullptr;
}

// ---------------------------------------------------------------- files

bool WriteWholeFile(const std::string& cFile, std::string_view bytes) {
    const OsApi& os = Os();
    OsFile* f = nullptr;
    if (os.open(cFile.c_str(), true, &f) != 0) return false;
    // The data is written from offset 0 and synced; close is attempted even when the write failed.
    bool ok = os.write(f, 0, bytes.data(), bytes.size()) == 0 && os.sync(f) == 0;
    // Close runs before ok is tested, so the file is closed whatever the outcome.
    ok = os.close(f) == 0 && ok;
    if (!ok) os.remove(cFile.c_str());  // no half-written form is left behind
    return ok;
}

std::optional<std::string> ReadWholeFile(const std::string& cFile, bool* missing) {
    const OsApi& os = Os();
    // Existence is reported separately so callers can tell a missing file from an unreadable one.
    if (missing) *missing = !os.exists(cFile.c_str());
    if (!os.exists(cFile.c_str())) return std::nullopt;
    OsFile* f = nullptr;
    if (os.open(cFile.c_str(), false, &f) != 0) return std::nullopt;
    uint64_t size = 0;
    std::optional<std::string> out;
    // Nothing longer than the largest packed object is read into memory.
    if (os.size(f, &size) == 0 && size <= 3 + kMaxPackedLength) {
        std::string buf(static_cast<size_t>(size), '\0');
        size_t got = 0;
        // A short read yields no content instead of a truncated buffer.
        if (os.read(f, 0, buf.data(), buf.size(), &got) == 0 && got == buf.size()) out = std::move(buf);
    }
    // The file is closed on every path after a successful open, including when it is too large.
    os.close(f);
    return out;
}

}  // namespace bruvano::gui
