// The engine through a wrapped OS table: short reads, a full disk, refused locks and a write
// cut in half give clear errors and leave files that open again (or are flagged).
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <set>
#include <vector>

#include "table/os.h"
#include "table/strings.h"
#include "table_fixture.h"

namespace bruvano::test {
namespace {

#ifdef _WIN32
constexpr int kDiskFull = 112;  // ERROR_DISK_FULL
constexpr int kDenied = 5;      // ERROR_ACCESS_DENIED
#else
constexpr int kDiskFull = ENOSPC;
constexpr int kDenied = EACCES;
#endif

struct Faults {
    int writesLeft = -1;       // writes before the disk is full (-1: never)
    bool cutWrite = false;     // the failing write first writes half its bytes
    bool shortHeaderRead = false;
    bool refuseLocks = false;  // every byte-range lock is held elsewhere
    int appendsLeft = 0;       // another instance appends before each look at the .dbf's size or header
    bool indexOnly = false;    // only the index file's writes count and are refused
    int sideWritesLeft = -1;   // writes to a pack's side files before they find the disk full
    std::string unmovable;     // a file whose rename is refused (access denied), by its name's end
    OsFile* dbf = nullptr;
    OsFile* cdx = nullptr;
    std::set<OsFile*> sides;
} g_faults;

uint32_t Le32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24); }

// What another instance's Append does: the blank record past the count, then the count.
void AppendElsewhere(OsFile* f) {
    if (f != g_faults.dbf || g_faults.appendsLeft <= 0) return;
    --g_faults.appendsLeft;
    uint8_t h[32];
    size_t got = 0;
    if (OsPlatform().read(f, 0, h, 32, &got) || got != 32) return;
    uint32_t count = Le32(h + 4);
    uint16_t headerLen = static_cast<uint16_t>(h[8] | (h[9] << 8)), recLen = static_cast<uint16_t>(h[10] | (h[11] << 8));
    std::string blank(recLen, ' ');
    blank.push_back('\x1A');
    OsPlatform().write(f, headerLen + uint64_t(count) * recLen, blank.data(), blank.size());
    ++count;
    uint8_t c[4] = {uint8_t(count), uint8_t(count >> 8), uint8_t(count >> 16), uint8_t(count >> 24)};
    OsPlatform().write(f, 4, c, 4);
}

int FOpen(const char* path, bool create, OsFile** out) {
    int rc = OsPlatform().open(path, create, out);
    std::string p(path);
    if (!rc && p.size() >= 5 && p.compare(p.size() - 5, 5, "F.DBF") == 0) g_faults.dbf = *out;
    if (!rc && p.size() >= 5 && p.compare(p.size() - 5, 5, "F.CDX") == 0) g_faults.cdx = *out;
    for (const char* side : {"F.PAK", "F.PAM"})
        if (!rc && p.size() >= 5 && p.compare(p.size() - 5, 5, side) == 0) g_faults.sides.insert(*out);
    return rc;
}
int FSize(OsFile* f, uint64_t* out) {
    AppendElsewhere(f);
    return OsPlatform().size(f, out);
}

int FRead(OsFile* f, uint64_t off, void* buf, size_t n, size_t* got) {
    if (off == 0) AppendElsewhere(f);
    int rc = OsPlatform().read(f, off, buf, n, got);
    if (g_faults.shortHeaderRead && off == 0 && *got > 10) *got = 10;
    return rc;
}
int FWrite(OsFile* f, uint64_t off, const void* buf, size_t n) {
    if (g_faults.sides.count(f) && g_faults.sideWritesLeft >= 0) {
        if (g_faults.sideWritesLeft == 0) return kDiskFull;
        --g_faults.sideWritesLeft;
    }
    if (g_faults.indexOnly && f != g_faults.cdx) return OsPlatform().write(f, off, buf, n);
    if (g_faults.writesLeft == 0) {
        if (g_faults.cutWrite && n > 1) OsPlatform().write(f, off, buf, n / 2);
        return kDiskFull;
    }
    if (g_faults.writesLeft > 0) --g_faults.writesLeft;
    return OsPlatform().write(f, off, buf, n);
}
int FRename(const char* from, const char* to) {
    const std::string p(from), u = g_faults.unmovable;
    if (!u.empty() && p.size() >= u.size() && p.compare(p.size() - u.size(), u.size(), u) == 0) return kDenied;
    return OsPlatform().rename(from, to);
}
int FLock(OsFile* f, uint64_t off, uint64_t len, bool ex) {
    return g_faults.refuseLocks ? kOsBusy : OsPlatform().lock(f, off, len, ex);
}

class OsFaults : public TableTest {
protected:
    void SetUp() override {
        TableTest::SetUp();
        api_ = OsPlatform();
        api_.read = FRead;
        api_.write = FWrite;
        api_.lock = FLock;
        api_.open = FOpen;
        api_.size = FSize;
        api_.rename = FRename;
        g_faults = Faults();
        OsInstall(&api_);
        Tables::Create(Path("F"), {{"NAME", 'C', 20, 0}, {"NOTE", 'M', 10, 0}});
        Handle* h = Tables::Open(Path("F"), "F_1", true);
        h->CreateTag("NAME", "NAME");
        for (int i = 0; i < 300; ++i) {
            h->Append();
            h->Put("NAME", Value("N" + std::to_string(i * 31 % 300)));
        }
        h->Close();
    }
    void TearDown() override {
        g_faults = Faults();
        TableTest::TearDown();
        OsInstall(nullptr);
        Tables::SetWriteWait(20000);
    }
    // The disk has room again; the tables close, whatever their state.
    static void CloseAfterTheFaults() {
        g_faults = Faults();
        try {
            Tables::CloseAll();
        } catch (const TableError&) {
        }
    }
    // Runs work: true when it ran through; a refusal must be the full disk's.
    static bool RanOrDiskFull(const std::function<void()>& work) {
        try {
            work();
            return true;
        } catch (const TableError& e) {
            EXPECT_NE(std::string(e.what()).find("disco pieno"), std::string::npos) << e.what();
            return false;
        }
    }
    // With room again, the archive check's first steps: the table held without its index, packed.
    Handle* CloseAndPack() {
        CloseAfterTheFaults();
        Handle* x = Tables::Open(Path("F"), "F_1", true, 0, true);
        x->DropIndex();
        x->Pack();
        return x;
    }
    // Records 3 and 150 deleted, a note given to each other one: the names and notes left.
    std::multiset<std::string> DeleteTwoAndNoteTheRest() {
        std::multiset<std::string> live;
        Handle* h = Tables::Open(Path("F"), "F_1", true);
        for (uint32_t r = 1; r <= 300; ++r) {
            h->Goto(r);
            if (r == 3 || r == 150) {
                h->Delete();
            } else {
                h->Put("NOTE", Value("nota " + std::to_string(r)));
                live.insert(Trim(h->Get("NAME").Text()) + "/nota " + std::to_string(r));
            }
        }
        h->Close();
        return live;
    }
    // The table's three files, as they are, and put back as they were.
    std::vector<std::string> TheFiles() {
        return {FileBytes(Path("F.DBF")), FileBytes(Path("F.CDX")), FileBytes(Path("F.FPT"))};
    }
    void PutBack(const std::vector<std::string>& saved) {
        PutFileBytes(Path("F.DBF"), saved[0]);
        PutFileBytes(Path("F.CDX"), saved[1]);
        PutFileBytes(Path("F.FPT"), saved[2]);
    }
    static std::multiset<std::string> NamesAndNotes(Handle* x) {
        std::multiset<std::string> found;
        for (x->GoTop(); !x->Eof(); x->Skip()) found.insert(Trim(x->Get("NAME").Text()) + "/" + x->Get("NOTE").Text());
        return found;
    }
    // A save to be refused: the first record changed, or a new one, named REFUSED with a note;
    // *before: its name until then. Null when the record could not be had.
    Handle* StartRefusedSave(bool change, std::string* before) {
        Handle* h = Tables::Open(Path("F"), "F_1", false);
        if (!h) return nullptr;
        if (change) h->GoTop();
        if (!(change ? h->Lock() : h->Append())) return nullptr;
        *before = h->Get("NAME").Text();
        h->Put("NAME", Value("REFUSED"));
        h->Put("NOTE", Value(std::string(2000, 'n')));
        return h;
    }
    OsApi api_;
};

TEST_F(OsFaults, ShortReadOfTheHeader) {
    g_faults.shortHeaderRead = true;
    try {
        Tables::Open(Path("F"), "F_1", false);
        FAIL();
    } catch (const TableError& e) {
        EXPECT_NE(e.File().find("F.DBF"), std::string::npos) << e.File();
    }
    g_faults = Faults();
    EXPECT_NE(Tables::Open(Path("F"), "F_1", false), nullptr);
}

// Appends of another instance land between every two looks of an opening reader at the
// file: each one is whole (record, then count), so the table is never short of its count.
TEST_F(OsFaults, AppendsElsewhereWhileOpening) {
    g_faults.appendsLeft = 6;
    Handle* h = Tables::Open(Path("F"), "F_1", false);
    ASSERT_NE(h, nullptr);
    uint32_t walked = 0;
    for (h->GoTop(); !h->Eof(); h->Skip()) ++walked;
    EXPECT_GE(walked, 302u);
    uint32_t appended = 6 - g_faults.appendsLeft;
    g_faults.appendsLeft = 0;
    EXPECT_EQ(h->RecCount(), 300 + appended);
    walked = 0;
    for (h->GoTop(); !h->Eof(); h->Skip()) ++walked;
    EXPECT_EQ(walked, 300 + appended);
}

TEST_F(OsFaults, RefusedLocks) {
    Handle* h = Tables::Open(Path("F"), "F_1", false);
    ASSERT_NE(h, nullptr);
    Tables::SetWriteWait(100);
    g_faults.refuseLocks = true;
    EXPECT_FALSE(h->Lock());
    EXPECT_FALSE(h->Append());
    EXPECT_TRUE(Tables::NetErr());
    EXPECT_NE(Tables::Open(Path("F"), "F_2", false), nullptr);  // a second handle here needs no new OS lock
    g_faults.refuseLocks = false;
    EXPECT_TRUE(h->Lock());
}

// A save the full disk refused stays refused: the unlock, close or next save that follows
// writes nothing of it (a new record would otherwise be saved twice, the change later), and
// the save made once the disk has room lands once.
TEST_F(OsFaults, ASaveTheFullDiskRefusedIsNotWrittenLater) {
    auto named = [&](const char* name) {
        Handle* h = Tables::Open(Path("F"), "F_9", false);
        int n = 0;
        for (h->GoTop(); !h->Eof(); h->Skip()) n += Trim(h->Get("NAME").Text()) == name;
        h->Close();
        return n;
    };
    for (bool change : {false, true}) {
        for (int after : {0, 1}) {  // the memo's text refused, or the memo file's header after it
            SCOPED_TRACE(std::string(change ? "a change" : "a new record") + ", writes before the full disk " +
                         std::to_string(after));
            std::string before;
            Handle* h = StartRefusedSave(change, &before);
            ASSERT_NE(h, nullptr);
            const uint32_t rec = h->RecNo();
            g_faults.writesLeft = after;
            EXPECT_THROW(h->Commit(), TableError);
            g_faults = Faults();
            EXPECT_EQ(h->Get("NAME").Text(), before) << "the handle still shows the refused save";
            h->Unlock();
            if (change) {
                ASSERT_TRUE(h->Lock());
            } else {
                ASSERT_TRUE(h->Append());
            }
            h->Put("NAME", Value("SAVED"));
            h->Put("NOTE", Value(std::string(2000, 's')));
            h->Unlock();
            Tables::CloseAll();
            EXPECT_EQ(named("REFUSED"), 0);
            EXPECT_EQ(named("SAVED"), 1);
            Handle* x = Tables::Open(Path("F"), "F_1", true);
            x->Goto(rec);
            EXPECT_EQ(x->Deleted(), !change);  // a refused new record stays the deleted blank of its append
            // The next case starts from the table as it was.
            if (change) {
                x->Put("NAME", Value(before));
            } else {
                x->Goto(x->RecCount());
                x->Delete();
            }
            x->Pack();
            const IntegrityReport r = x->CheckIntegrity();
            EXPECT_TRUE(r.ok) << (r.problems.empty() ? "" : r.problems.front());
            x->Close();
        }
    }
}

// A save whose record went to the table but whose keys the disk refused (the index file has
// to grow, and the disk is full) is put back: once the archive check has made the index anew
// the save is not in the table. The user was told it failed and saves it again: it must not
// be there twice.
TEST_F(OsFaults, ASaveRefusedAfterItsRecordIsNotInTheTableAfterTheArchiveCheck) {
    for (bool change : {false, true}) {
        bool saved = false;
        for (int after = 0; !saved && after < 40; ++after) {
            SCOPED_TRACE(std::string(change ? "a change" : "a new record") + ", index writes before the full disk " +
                         std::to_string(after));
            std::string before;
            Handle* h = StartRefusedSave(change, &before);
            ASSERT_NE(h, nullptr);
            g_faults.writesLeft = after;
            g_faults.indexOnly = true;
            saved = RanOrDiskFull([&] { h->Commit(); });
            // The archive check: the index dropped, the table packed, the index made anew.
            Handle* x = CloseAndPack();
            x->CreateTag("NAME", "NAME");
            x->SetOrder(0);
            EXPECT_EQ(x->RecCount(), saved && !change ? 301u : 300u);
            if (change && !saved) {
                x->GoTop();
                EXPECT_EQ(x->Get("NAME").Text(), before);
            }
            // Counted, and the table put back as it was for the next case.
            int refused = 0;
            for (x->GoTop(); !x->Eof(); x->Skip()) {
                if (Trim(x->Get("NAME").Text()) != "REFUSED") continue;
                ++refused;
                if (change)
                    x->Put("NAME", Value(before));
                else
                    x->Delete();
            }
            EXPECT_EQ(refused, saved ? 1 : 0);
            x->Pack();
            x->Close();
        }
        EXPECT_TRUE(saved);
    }
}

// A pack the disk refuses at any of its writes fails with the disk's message; the next pack,
// with room again, leaves every record once and no side file.
TEST_F(OsFaults, APackRefusedAnywhereLeavesEveryRecordOnce) {
    const std::multiset<std::string> live = DeleteTwoAndNoteTheRest();
    const std::vector<std::string> saved = TheFiles();
    bool packed = false;
    for (int after = 0; !packed; ++after) {
        ASSERT_LT(after, 100);
        SCOPED_TRACE("writes before the full disk: " + std::to_string(after));
        PutBack(saved);
        Handle* h = Tables::Open(Path("F"), "F_1", true);
        g_faults.writesLeft = after;
        packed = RanOrDiskFull([&] { h->Pack(); });
        Handle* x = CloseAndPack();
        EXPECT_EQ(NamesAndNotes(x), live);
        x->Close();
        EXPECT_FALSE(std::filesystem::exists(Path("F.PAK")));
    }
}

// Without room on the disk for the side files (refused at the first write, at a later one),
// the pack says the disk is full and changes nothing: the table, its memos and its index stay
// byte for byte, and no side file is left.
TEST_F(OsFaults, APackWithoutRoomForItsSideFilesChangesNothing) {
    const std::multiset<std::string> live = DeleteTwoAndNoteTheRest();
    const std::vector<std::string> saved = TheFiles();
    for (int after : {0, 1}) {
        SCOPED_TRACE("writes to the side files before the full disk: " + std::to_string(after));
        PutBack(saved);
        Handle* h = Tables::Open(Path("F"), "F_1", true);
        g_faults.sideWritesLeft = after;
        EXPECT_FALSE(RanOrDiskFull([&] { h->Pack(); }));
        g_faults = Faults();
        EXPECT_EQ(TheFiles(), saved);
        EXPECT_FALSE(std::filesystem::exists(Path("F.PAK")));
        EXPECT_FALSE(std::filesystem::exists(Path("F.PAM")));
        EXPECT_EQ(h->RecCount(), 300u);
        h->Close();
    }
    Handle* x = CloseAndPack();
    EXPECT_EQ(NamesAndNotes(x), live);
    x->Close();
}

// The pack's new index cannot take the old one's place (a file that cannot be moved): the
// error names it and why, not the index it was to replace, and so does every open while it
// lasts; nothing is lost, and once it can be moved the archive check finishes the pack and the
// table is whole with its index.
TEST_F(OsFaults, ANewIndexThatCannotBePutInPlaceIsNamed) {
    const std::multiset<std::string> live = DeleteTwoAndNoteTheRest();
    const std::vector<std::pair<std::string, std::string>> tags = {{"NAME", "NAME"}};
    auto expectNamed = [](const std::function<void()>& work) {
        try {
            work();
            ADD_FAILURE() << "no error";
        } catch (const TableError& e) {
            const std::string m = e.what();
            EXPECT_NE(e.File().find("F.CDN"), std::string::npos) << e.File();
            EXPECT_NE(m.find("F.CDN"), std::string::npos) << m;
            EXPECT_NE(m.find(OsErrorText(kDenied)), std::string::npos) << m;
        }
    };
    g_faults.unmovable = "F.CDN";
    Handle* h = Tables::Open(Path("F"), "F_1", true, 0, true);
    ASSERT_NE(h, nullptr);
    expectNamed([&] { h->Pack(tags); });
    try {
        Tables::CloseAll();
    } catch (const TableError&) {
    }
    expectNamed([&] { Tables::Open(Path("F"), "F_2", false); });
    g_faults = Faults();
    Handle* x = Tables::Open(Path("F"), "F_1", true, 0, true);
    ASSERT_NE(x, nullptr);
    x->Pack(tags);
    EXPECT_EQ(x->TagCount(), 1);
    EXPECT_EQ(NamesAndNotes(x), live);
    const IntegrityReport r = x->CheckIntegrity();
    EXPECT_TRUE(r.ok) << (r.problems.empty() ? "" : r.problems.front());
    x->Close();
    EXPECT_FALSE(std::filesystem::exists(Path("F.CDN")));
}

TEST_F(OsFaults, FullDiskAndCutWrites) {
    for (bool cut : {false, true}) {
        for (int after : {0, 1, 2, 3, 5, 8}) {
            Handle* h = Tables::Open(Path("F"), "F_1", false);
            ASSERT_NE(h, nullptr);
            g_faults.writesLeft = after;
            g_faults.cutWrite = cut;
            try {
                for (int i = 0; i < 5; ++i) {
                    h->Append();
                    h->Put("NAME", Value("NEW" + std::to_string(i)));
                    h->Put("NOTE", Value(std::string(200, 'n')));
                    h->Unlock();
                }
                ADD_FAILURE() << "no error with " << after << " writes";
            } catch (const TableError& e) {
                EXPECT_NE(std::string(e.what()).find("disco pieno"), std::string::npos) << e.what();
            }
            CloseAfterTheFaults();
            // Opens again, or says which file is damaged; the check accepts or flags.
            try {
                Handle* x = Tables::Open(Path("F"), "F_1", true);
                ASSERT_NE(x, nullptr);
                IntegrityReport r = x->CheckIntegrity();
                if (!r.ok) {
                    x->DropIndex();
                    x->CreateTag("NAME", "NAME");
                    EXPECT_TRUE(x->CheckIntegrity().ok);
                }
                x->Close();
            } catch (const TableError& e) {
                EXPECT_TRUE(e.File().find("F.CDX") != std::string::npos || e.File().find("F.DBF") != std::string::npos)
                    << e.File() << ": " << e.what();
                std::filesystem::remove(Path("F.CDX"));
                Handle* x = Tables::Open(Path("F"), "F_1", true);
                x->CreateTag("NAME", "NAME");
                x->Close();
            }
        }
    }
}

}  // namespace
}  // namespace bruvano::test
