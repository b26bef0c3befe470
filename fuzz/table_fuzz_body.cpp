/*
 * Unpacks one fuzz input into a .dbf, a .cdx and a .fpt on disk and drives the table engine over
 * them. The run opens the table, reads each field, walks every order both ways, seeks, filters and
 * checks integrity; when the mode asks for it, it also changes records and, on an exclusive open,
 * packs and adds a tag. Each step runs inside Try, so a TableError ends only that step and the
 * next one still runs, while any other exception reaches the fuzzer. For the length of a run,
 * NoSyncScope replaces the platform's sync with a stub. PackTableInput writes the same layout that
 * RunTableInput reads, for the seed maker.
 */
#include "table_fuzz_body.h"

#include <filesystem>
#include <fstream>
#include <string_view>
#include <system_error>
#include <vector>

#include "table/os.h"
#include "table/table.h"

namespace bruvano::fuzz {

namespace {

constexpr uint32_t kAbsent = 0xFFFFFFFF;
constexpr int kSteps = 150;  // moves per walk: enough to cross several index pages

// Little-endian: the bytes 01 02 00 00 give 0x0201 = 513. The top byte is widened to unsigned
// before its shift of 24.
uint32_t Le32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24); }

// Any earlier file of that name is removed first, with errors ignored, so a file absent from this
// input does not linger from the previous one; a file that is present but has zero bytes is still
// created.
void PutFile(const std::string& path, const uint8_t* data, size_t n, bool present) {
    std::error_code ec;
    std::filesystem::remove(path, ec);
    if (!present) return;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(n));
}

// Runs one step; a TableError only ends that step.
template <typename F>
void Try(F&& f) {
    try {
        f();
    } catch (const TableError&) {
    }
}

// Each field is read both decoded, through Get, which may throw and is wrapped in Try, and raw;
// every result is discarded.
void ReadRecord(Handle* h) {
    (void)h->RecNo();
    (void)h->Deleted();
    (void)h->Bof();
    (void)h->Eof();
    for (int i = 1; i <= h->FieldCount(); ++i) {
        Try([&] { (void)h->Get(i); });
        (void)h->GetRaw(i);
    }
}

// Three separate walks, each capped at kSteps moves so that a long or looping order still ends:
// forward from the top, backward from the bottom, and a short run of jumps that includes Skip(0).
void Walk(Handle* h) {
    Try([&] {
        h->GoTop();
        for (int i = 0; i < kSteps && !h->Eof(); ++i) {
            ReadRecord(h);
            h->Skip();
        }
    });
    Try([&] {
        h->GoBottom();
        for (int i = 0; i < kSteps && !h->Bof(); ++i) {
            ReadRecord(h);
            h->Skip(-1);
        }
    });
    Try([&] {
        h->GoTop();
        h->Skip(7);
        h->Skip(-3);
        h->Skip(0);
        ReadRecord(h);
    });
}

void Seeks(Handle* h) {
    // Fixed keys of every value type, including empty and extreme ones, so that each tag meets
    // keys of its own type and of other types.
    std::vector<Value> keys = {Value(""),        Value("A"),   Value(" "),  Value("ROSSI"), Value("\xFF\xFF"),
                               Value(0.0),       Value(5.0),   Value(-1e300), Value(true),  Value(false),
                               Value(Date::FromYmd(2024, 10, 5)), Value(Date())};
    // Keys taken from the table itself, so that seeks also hit.
    Try([&] {
        // Raw values of the first four fields of record 1 are added as keys when Goto succeeds.
        if (h->Goto(1))
            for (int i = 1; i <= h->FieldCount() && i <= 4; ++i) keys.push_back(Value(h->GetRaw(i)));
    });
    for (const Value& k : keys) {
        for (bool soft : {true, false}) {
            // Each key is sought both soft and exact; when the seek lands on a record, one forward
            // skip and a backward skip of two follow.
            Try([&] {
                h->Seek(k, soft);
                ReadRecord(h);
                if (!h->Eof()) {
                    h->Skip();
                    h->Skip(-2);
                }
            });
        }
    }
    // A raw three-byte key of zeros, sent past value conversion.
    Try([&] { h->SeekRaw(std::string_view("\0\0\0", 3), true); });
}

// Test values for each field type, including 1e30 and strings of 300 characters; memos get a long
// text and an empty one.
void Values(Handle* h, int pos, std::vector<Value>& out) {
    switch (h->Field(pos).type) {
        case 'N': out = {Value(12.5), Value(-99999.0), Value(1e30)}; break;
        case 'D': out = {Value(Date::FromYmd(2024, 11, 2)), Value(Date())}; break;
        case 'L': out = {Value(true)}; break;
        case 'M': out = {Value(std::string(300, 'm')), Value("")}; break;
        default: out = {Value("FUZZ"), Value(std::string(300, 'z'))}; break;
    }
}

// Edits the first record under a lock with every test value in turn, appends a record and then
// deletes it, and deletes, recalls and deletes again the last record. Packing and creating a tag
// run only when the table was opened exclusively.
void Changes(Handle* h) {
    Try([&] {
        h->SetOrder(h->TagCount() > 0 ? 1 : 0);
        h->GoTop();
        // Without a record or a lock there is nothing to edit.
        if (h->Eof() || !h->Lock()) return;
        std::vector<Value> vs;
        for (int i = 1; i <= h->FieldCount(); ++i) {
            Values(h, i, vs);
            for (const Value& v : vs) h->Put(i, v);
        }
        h->Commit();
        h->Skip();
        h->Unlock();
    });
    Try([&] {
        if (!h->Append()) return;
        std::vector<Value> vs;
        for (int i = 1; i <= h->FieldCount(); ++i) {
            Values(h, i, vs);
            h->Put(i, vs.front());
        }
        h->Commit();
        h->Delete();
        h->Unlock();
    });
    Try([&] {
        h->GoBottom();
        if (!h->Eof() && h->Lock()) {
            h->Delete();
            h->Recall();
            h->Delete();
        }
        h->Unlock();
    });
    if (h->Exclusive()) {
        Try([&] { h->Pack(); });
        // The new tag's key expression is simply the name of the first field.
        Try([&] { h->CreateTag("FZ", h->Field(1).name); });
        Try([&] {
            // SetOrder(TagCount()) selects the tag with the highest number.
            h->SetOrder(h->TagCount());
            Walk(h);
        });
    }
    Try([&] { (void)h->CheckIntegrity(); });
}

// The platform's file functions without the flush to disk, which would only slow every run.
const OsApi& NoSyncOs() {
    // Built once: the platform table with sync replaced by a stub that returns 0.
    static const OsApi api = [] {
        OsApi a = OsPlatform();
        a.sync = [](OsFile*) { return 0; };
        return a;
    }();
    return api;
}

// The no-sync table is installed for one run and removed again when the scope ends, also during
// unwinding.
struct NoSyncScope {
    NoSyncScope() { OsInstall(&NoSyncOs()); }
    ~NoSyncScope() { OsInstall(nullptr); }
};

}  // namespace

// Example: a dbf of 100 bytes, no cdx, an fpt of 0 bytes and mode 3 give lengths 100, 0xFFFFFFFF
// and 0, then the byte 3, then the 100 dbf bytes: a 13-byte header followed by the data.
std::string PackTableInput(const std::string* dbf, const std::string* cdx, const std::string* fpt, uint8_t mode) {
    std::string out;
    for (const std::string* f : {dbf, cdx, fpt}) {
        uint32_t n = f ? static_cast<uint32_t>(f->size()) : kAbsent;
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((n >> (8 * i)) & 255));
    }
    out.push_back(static_cast<char>(mode));
    for (const std::string* f : {dbf, cdx, fpt})
        if (f) out += *f;
    return out;
}

void RunTableInput(const uint8_t* data, size_t size, const std::string& dir) {
    // With fewer than 13 bytes there is no full header, so nothing runs.
    if (size < 13) return;
    NoSyncScope noSync;
    uint32_t len[3] = {Le32(data), Le32(data + 4), Le32(data + 8)};
    const uint8_t mode = data[12];
    const std::string base = dir + "/FUZZ";
    const char* ext[3] = {".DBF", ".CDX", ".FPT"};
    size_t at = 13;
    for (int i = 0; i < 3; ++i) {
        bool present = len[i] != kAbsent;
        // A stated length longer than the rest of the input is cut to what remains. With 20 bytes
        // left and 50 stated, the file gets 20 bytes, and later files that are present are created
        // empty.
        size_t n = present ? std::min<size_t>(len[i], size - at) : 0;
        PutFile(base + ext[i], data + at, n, present);
        at += n;
    }

    Try([&] {
        // Opened by base name without an extension; bit 0 of the mode asks for an exclusive open.
        Handle* h = Tables::Open(base, "FUZ_1", (mode & 1) != 0);
        if (!h) return;
        for (int i = 1; i <= h->FieldCount(); ++i) (void)h->Field(i);
        (void)h->RecCount();
        // Orders run from 0 through TagCount inclusive; only tag orders above 0 are also seeked.
        for (int o = 0; o <= h->TagCount(); ++o) {
            (void)h->TagName(o);
            (void)h->TagKey(o);
            h->SetOrder(o);
            Walk(h);
            if (o > 0) Seeks(h);
        }
        Try([&] {
            h->SetOrder(h->TagCount() > 0 ? 1 : 0);
            // A filter of field 1 against "A", walked under the first tag when there is one.
            h->SetFilter(FieldFilter{h->Field(1).name, Value("A")});
            Walk(h);
            h->ClearFilter();
        });
        Try([&] { (void)h->CheckIntegrity(); });
        Try([&] { (void)Tables::Dump(); });
        if (mode & 2) Changes(h);
        h->Close();
    });
    // CloseAll runs even after a failure above, so no handle survives into the next input.
    Try([] { Tables::CloseAll(); });
}

}  // namespace bruvano::fuzz
