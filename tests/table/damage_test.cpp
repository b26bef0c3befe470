// Damaged, truncated and foreign files: a clear error naming the file, never a crash, a hang
// or a wrong answer taken for good.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include "table_fixture.h"

namespace bruvano::test {
namespace {

// Writes v little-endian, low byte first: v = 0x0A00 puts 0x00 at o, 0x0A at o + 1, then two zero
// bytes.
void PutLe32(std::string& s, size_t o, uint32_t v) {
    for (int i = 0; i < 4; ++i) s[o + i] = char(v >> (8 * i));
}
// Offset of the n-th non-root leaf page holding keys.
size_t Leaf(const std::string& c, int n) {
    // Walks 512-byte pages from offset 1024 and counts down n on each page whose first byte is 2,
    // second byte 0 and third byte nonzero. It returns 0 when fewer than n + 1 pages match.
    for (size_t o = 1024; o + 512 <= c.size(); o += 512)
        if (uint8_t(c[o]) == 2 && c[o + 1] == 0 && uint8_t(c[o + 2]) > 0 && n-- == 0) return o;
    return 0;
}
// Uses the same page walk as Leaf, but returns the first page whose first byte is 1, second 0 and
// third above 1, or 0 if none matches.
size_t Interior(const std::string& c) {
    for (size_t o = 1024; o + 512 <= c.size(); o += 512)
        if ((uint8_t(c[o]) == 1) && c[o + 1] == 0 && uint8_t(c[o + 2]) > 1) return o;
    return 0;
}

// An error as the error dialog shows it: what happened, then the file.
std::string Shown(const TableError& e) { return std::string(e.what()) + ": " + e.File(); }

class Damage : public TableTest {
protected:
    // Every damage case starts from this table. It has 400 records with unique names: 7919 shares
    // no factor with 400, so i * 7919 % 400 runs through 0..399 once each, and the NAME tag order
    // differs from record order. Notes go only to records with i of 0, 50, ..., 350, eight in all.
    void SetUp() override {
        TableTest::SetUp();
        Tables::Create(Path("D"), {{"NAME", 'C', 40, 0}, {"NUM", 'N', 6, 0}, {"NOTE", 'M', 10, 0}});
        Handle* h = Tables::Open(Path("D"), "D_1", true);
        h->CreateTag("NAME", "NAME");
        h->CreateTag("NUM", "NUM");
        for (int i = 0; i < 400; ++i) {
            h->Append();
            h->Put("NAME", Value("NOME " + std::to_string(i * 7919 % 400)));
            h->Put("NUM", Value(i));
            if (i % 50 == 0) h->Put("NOTE", Value("nota " + std::to_string(i)));
        }
        h->Close();
    }
    // Opens the table and uses everything; tells how it ended.
    std::string Probe(std::string* msg) {
        // "open" means Open threw and "neterr" means it returned null. "count" means a forward and
        // a backward walk over some order disagree, and "use" means a read threw. Otherwise the
        // result is "integrity" or "ok" from CheckIntegrity. Reading NOTE on each record makes
        // memo damage surface during the walk.
        try {
            Handle* h = Tables::Open(Path("D"), "D_1", false);
            if (!h) return "neterr";
            try {
                // Visits order 0 and then each tag up to TagCount inclusive.
                for (int o = 0; o <= h->TagCount(); ++o) {
                    h->SetOrder(o);
                    int n = 0;
                    for (h->GoTop(); !h->Eof(); h->Skip()) ++n, h->Get("NOTE");
                    for (h->GoBottom(); !h->Bof(); h->Skip(-1)) --n;
                    if (n != 0) return "count";
                }
                IntegrityReport r = h->CheckIntegrity();
                h->Close();
                // A failing report is taken to list at least one problem; the first one becomes
                // the message.
                if (!r.ok) *msg = r.problems.front();
                return r.ok ? "ok" : "integrity";
            } catch (const TableError& e) {
                *msg = Shown(e);
                // The handle is still open after a failed use, so everything is closed before the
                // next case rewrites and reopens the files.
                Tables::CloseAll();
                return "use";
            }
        } catch (const TableError& e) {
            *msg = Shown(e);
            return "open";
        }
    }
};

TEST_F(Damage, EachDamageIsReported) {
    // The undamaged files must probe as "ok", or no result below means anything.
    ASSERT_EQ([&] { std::string m; return Probe(&m); }(), "ok");
    const std::string dbf = Path("D.DBF"), cdx = Path("D.CDX"), fpt = Path("D.FPT");
    struct Case {
        const char* what;
        std::function<void()> harm;
        const char* file;   // the file the message names
        std::vector<std::string> outcomes;
    };
    // Each case lists every outcome it accepts. Record 1 starts right after the header length read
    // from bytes 8 and 9. It holds a deletion byte, 40 bytes of NAME and 6 of NUM, so its NOTE
    // reference is the 10 bytes at hl + 47. Writing 'Z' at hl + 1 changes record 1's name under
    // the NAME tag. The sibling loop points leaf 4's bytes 8..11 at leaf 0. The child loop writes
    // the interior page's own offset, big-endian, into bytes 56..59 of that page.
    std::vector<Case> cases = {
        {"dbf cut mid-record", [&] { auto s = FileBytes(dbf); PutFileBytes(dbf, s.substr(0, s.size() - 100)); }, "D.DBF", {"open"}},
        {"dbf only a few bytes", [&] { PutFileBytes(dbf, "\x03\x7C\x01"); }, "D.DBF", {"open"}},
        {"foreign file", [&] { PutFileBytes(dbf, std::string(3000, 'A')); }, "D.DBF", {"open"}},
        {"dbf header length wrong", [&] { auto s = FileBytes(dbf); s[8] = 0x21; s[9] = 0x7F; PutFileBytes(dbf, s); }, "D.DBF", {"open"}},
        {"dbf field table wrong", [&] { auto s = FileBytes(dbf); s[32 + 16] = 3; PutFileBytes(dbf, s); }, "D.DBF", {"open"}},
        {"cdx cut", [&] { auto s = FileBytes(cdx); PutFileBytes(cdx, s.substr(0, 1000)); }, "D.CDX", {"open"}},
        {"cdx cut inside the tree", [&] { auto s = FileBytes(cdx); PutFileBytes(cdx, s.substr(0, s.size() - 2048)); }, "D.CDX", {"open", "use", "integrity"}},
        {"cdx header garbage", [&] { auto s = FileBytes(cdx); for (int i = 0; i < 512; ++i) s[i] = char(i * 37); PutFileBytes(cdx, s); }, "D.CDX", {"open"}},
        {"cdx leaf garbage", [&] { auto s = FileBytes(cdx); size_t o = Leaf(s, 3); for (int i = 0; i < 512; ++i) s[o + i] = char(i * 91 + 7); PutFileBytes(cdx, s); }, "D.CDX", {"use", "integrity"}},
        {"cdx leaf keys swapped", [&] { auto s = FileBytes(cdx); size_t o = Leaf(s, 2); std::swap(s[o + 24], s[o + 24 + uint8_t(s[o + 23])]); PutFileBytes(cdx, s); }, "D.CDX", {"use", "integrity"}},
        {"cdx sibling loop", [&] { auto s = FileBytes(cdx); size_t a = Leaf(s, 0), b = Leaf(s, 4); PutLe32(s, b + 8, uint32_t(a)); PutFileBytes(cdx, s); }, "D.CDX", {"use", "integrity"}},
        {"cdx child loop", [&] { auto s = FileBytes(cdx); size_t o = Interior(s); PutLe32(s, o + 12 + 40 + 4, 0); s[o + 12 + 40 + 4] = 0; uint32_t self = uint32_t(o); s[o + 12 + 40 + 4] = char(self >> 24); s[o + 12 + 40 + 5] = char(self >> 16); s[o + 12 + 40 + 6] = char(self >> 8); s[o + 12 + 40 + 7] = char(self); PutFileBytes(cdx, s); }, "D.CDX", {"use", "integrity"}},
        {"cdx free list into a used page", [&] { auto s = FileBytes(cdx); uint32_t last = uint32_t(s.size() - 512); PutLe32(s, 4, last); PutLe32(s, last, last); PutFileBytes(cdx, s); }, "D.CDX", {"use", "integrity"}},
        {"index of another table", [&] { auto s = FileBytes(dbf); s[16] ^= 0x55; PutFileBytes(dbf, s); }, "D.CDX", {"open"}},
        {"record changed behind the index", [&] { auto s = FileBytes(dbf); size_t hl = uint8_t(s[8]) | uint8_t(s[9]) << 8; s[hl + 1] = 'Z'; PutFileBytes(dbf, s); }, "D.CDX", {"integrity"}},
        {"fpt missing", [&] { std::filesystem::remove(fpt); }, "D.FPT", {"open"}},
        {"fpt cut", [&] { auto s = FileBytes(fpt); PutFileBytes(fpt, s.substr(0, 600)); }, "D.FPT", {"use"}},
        {"memo pointer wild", [&] { auto s = FileBytes(dbf); size_t hl = uint8_t(s[8]) | uint8_t(s[9]) << 8; s.replace(hl + 47, 10, "9999999999"); PutFileBytes(dbf, s); }, "D.FPT", {"use"}},
        {"memo pointer not digits", [&] { auto s = FileBytes(dbf); size_t hl = uint8_t(s[8]) | uint8_t(s[9]) << 8; s.replace(hl + 47, 10, "00000x0008"); PutFileBytes(dbf, s); }, "D.DBF", {"use"}},
    };
    // Every case first restores all three files, so each harm lands on intact files and no damage
    // carries over to the next case.
    const std::string saved[3] = {FileBytes(dbf), FileBytes(cdx), FileBytes(fpt)};
    for (auto& c : cases) {
        PutFileBytes(dbf, saved[0]);
        PutFileBytes(cdx, saved[1]);
        PutFileBytes(fpt, saved[2]);
        c.harm();
        std::string msg;
        std::string got = Probe(&msg);
        EXPECT_NE(std::find(c.outcomes.begin(), c.outcomes.end(), got), c.outcomes.end()) << c.what << ": " << got << " " << msg;
        // Only thrown errors are checked for the file name. An "integrity" result carries the
        // report's text, which is not checked.
        if (got == "open" || got == "use") {
            EXPECT_NE(msg.find(c.file), std::string::npos) << c.what << ": " << msg;
        }
    }
}

// Overwrites leaf 1 with the repeating bytes 0..255. Dropping the index and creating both tags
// again must then give a table that passes the check.
TEST_F(Damage, RebuildAfterDamageGivesAGoodIndex) {
    std::string c = FileBytes(Path("D.CDX"));
    size_t o = Leaf(c, 1);
    for (int i = 0; i < 512; ++i) c[o + i] = char(i);
    PutFileBytes(Path("D.CDX"), c);
    Handle* h = Tables::Open(Path("D"), "D_1", true);
    EXPECT_FALSE(h->CheckIntegrity().ok);
    h->DropIndex();
    h->CreateTag("NAME", "NAME");
    h->CreateTag("NUM", "NUM");
    EXPECT_TRUE(h->CheckIntegrity().ok);
}

// An index that cannot be opened (header garbage, or one left behind by its table) does not
// stop the table from being held without it; the file stays untouched until DropIndex.
TEST_F(Damage, AnOpenWithoutIndexHoldsTheTableWhateverTheIndex) {
    // The first harm garbles the index header. The second flips byte 16 of the table header, so
    // the index no longer matches its table.
    const std::string dbf = Path("D.DBF"), cdx = Path("D.CDX");
    const std::string good[2] = {FileBytes(dbf), FileBytes(cdx)};
    const std::vector<std::function<void()>> harms = {
        [&] { auto s = FileBytes(cdx); for (int i = 0; i < 512; ++i) s[i] = char(i * 37); PutFileBytes(cdx, s); },
        [&] { auto s = FileBytes(dbf); s[16] ^= 0x55; PutFileBytes(dbf, s); },
    };
    for (const auto& harm : harms) {
        PutFileBytes(dbf, good[0]);
        PutFileBytes(cdx, good[1]);
        harm();
        const std::string bad = FileBytes(cdx);
        // The plain open fails on either harm, and with the fifth argument true a shared open is
        // refused too. Only the open with both true succeeds, and it has no tags.
        EXPECT_THROW(Tables::Open(Path("D"), "D_1", true), TableError);
        EXPECT_THROW(Tables::Open(Path("D"), "D_1", false, 0, true), TableError);  // shared: refused
        Handle* h = Tables::Open(Path("D"), "D_1", true, 0, true);
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(h->TagCount(), 0);
        // The damaged index stays byte for byte as it was until DropIndex removes the file.
        EXPECT_EQ(FileBytes(cdx), bad);
        h->Goto(3);
        h->Delete();
        h->DropIndex();
        EXPECT_FALSE(std::filesystem::exists(cdx));
        // Record 3 was deleted just above, so the pack keeps 399 of 400.
        EXPECT_EQ(h->Pack(), 399u);
        h->CreateTag("NAME", "NAME");
        h->CreateTag("NUM", "NUM");
        h->Close();
        std::string msg;
        EXPECT_EQ(Probe(&msg), "ok") << msg;
    }
    // Without a lock on the table nothing is read or touched: another holder keeps it.
    Handle* other = Tables::Open(Path("D"), "OTHER", false);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(Tables::Open(Path("D"), "D_1", true, 0, true), nullptr);
    EXPECT_TRUE(Tables::NetErr());
}

// Reads four bytes big-endian, high byte first. The memo header keeps its next-free block number
// this way at offset 0.
uint32_t Be32(const std::string& s, size_t at) {
    return (uint32_t(uint8_t(s[at])) << 24) | (uint8_t(s[at + 1]) << 16) | (uint8_t(s[at + 2]) << 8) | uint8_t(s[at + 3]);
}
// Writes v big-endian, the mirror of Be32.
void PutBe32(std::string& s, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) s[at + i] = char(v >> (8 * (3 - i)));
}

// The memo file's next-free pointer past the file's end (a note would land 128 GiB out) or
// about to overflow: every memo write refuses it, naming the file, the check reports it, and
// the archive check writes the memo file anew with every note kept.
TEST_F(Damage, WildMemoPointerIsRefusedAndTheArchiveCheckMendsIt) {
    const std::string dbf = Path("D.DBF"), cdx = Path("D.CDX"), fpt = Path("D.FPT");
    const std::string saved[3] = {FileBytes(dbf), FileBytes(cdx), FileBytes(fpt)};
    // The memo file is counted in 64-byte blocks, so end is the block number just past its last
    // byte.
    const uint32_t end = uint32_t(saved[2].size() / 64);
    // 0x7FFFFFF0 blocks of 64 bytes lie about 128 GiB out, and 0xFFFFFFFE is one short of the
    // 32-bit limit. end + 1 is one block past the end, and block 3 starts at byte 192, inside the
    // 512-byte header.
    for (uint32_t wild : {0x7FFFFFF0u, 0xFFFFFFFEu, end + 1, 3u}) {
        SCOPED_TRACE(wild);
        PutFileBytes(dbf, saved[0]);
        PutFileBytes(cdx, saved[1]);
        std::string f = saved[2];
        PutBe32(f, 0, wild);
        PutFileBytes(fpt, f);
        Handle* h = Tables::Open(Path("D"), "D_1", false);
        ASSERT_NE(h, nullptr);
        // Record 1 holds "nota 0"; the wild pointer matters only to writes.
        EXPECT_EQ(h->Get("NOTE").Text(), "nota 0");  // reading goes on
        h->Goto(2);
        ASSERT_TRUE(h->Lock());
        h->Put("NOTE", Value("nuova"));
        try {
            // The memo write happens at Commit, so the refusal must come here, naming the file and
            // carrying the "eseguire la Verifica Archivi" text.
            h->Commit();
            ADD_FAILURE() << "memo written";
        } catch (const TableError& e) {
            EXPECT_NE(e.File().find("D.FPT"), std::string::npos) << e.File();
            EXPECT_NE(std::string(e.what()).find("eseguire la Verifica Archivi"), std::string::npos) << e.what();
        }
        // The refused write left the memo file at its original size.
        EXPECT_EQ(std::filesystem::file_size(fpt), saved[2].size());
        // A second handle is opened while D_1 still holds the refused write.
        h = Tables::Open(Path("D"), "D_2", false);
        IntegrityReport r = h->CheckIntegrity();
        ASSERT_FALSE(r.ok);
        EXPECT_NE(r.problems.front().find("D.FPT"), std::string::npos) << r.problems.front();
        // Closing can throw for the handle whose write was refused; the error is ignored so the
        // mend can go on.
        try {
            Tables::CloseAll();
        } catch (const TableError&) {
        }
        // The pack writes the memo file anew with every note and a matching next-free pointer. No
        // record was deleted, so all 400 stay, and the same note write then succeeds.
        h = Tables::Open(Path("D"), "D_1", true, 0, true);
        h->DropIndex();
        EXPECT_EQ(h->Pack(), 400u);
        h->CreateTag("NAME", "NAME");
        h->CreateTag("NUM", "NUM");
        h->Goto(2);
        h->Put("NOTE", Value("nuova"));
        h->Close();
        std::string m;
        EXPECT_EQ(Probe(&m), "ok") << m;
        h = Tables::Open(Path("D"), "D_1", false);
        for (h->GoTop(); !h->Eof(); h->Skip()) {
            // RecNo - 1 is the i used in SetUp, so record 2, with i of 1, now holds "nuova".
            uint32_t i = h->RecNo() - 1;
            EXPECT_EQ(h->Get("NOTE").Text(), i % 50 == 0 ? "nota " + std::to_string(i) : i == 1 ? "nuova" : "") << i;
        }
        h->Close();
        // "nuova" plus its 8-byte header fits one 64-byte block, so the mended file is at most one
        // block longer than the original.
        EXPECT_LE(std::filesystem::file_size(fpt), saved[2].size() + 64);
        // The next-free pointer must now equal the file's length in blocks.
        EXPECT_EQ(Be32(FileBytes(fpt), 0) * 64, std::filesystem::file_size(fpt));
    }
}

// The pack writes the memo file anew: notes replaced and notes of removed records give their
// space back, kept notes read the same (here and in an independent reader), and a reference
// that leads nowhere is cleared instead of failing every read of its record.
TEST_F(Damage, PackWritesTheMemoFileAnew) {
    // Rewrites the notes of records 1, 11, ..., 391 five times, with r % 150 x's. Four of every
    // five writes become dead space before the pack.
    Handle* h = Tables::Open(Path("D"), "D_1", true);
    for (int round = 0; round < 5; ++round)
        for (uint32_t r = 1; r <= 400; r += 10) {
            h->Goto(r);
            h->Put("NOTE", Value("giro " + std::to_string(round) + " " + std::string(r % 150, 'x')));
        }
    // Record 7 gets a note and is then deleted, so its note must go with it.
    h->Goto(7);
    h->Put("NOTE", Value("nota di un record tolto"));
    h->Delete();
    h->Close();
    std::string d = FileBytes(Path("D.DBF"));
    // hl is the header length and rl the record length, both little-endian. Record n starts at hl
    // + (n - 1) * rl, and its NOTE reference is 47 bytes in.
    const size_t hl = uint8_t(d[8]) | uint8_t(d[9]) << 8, rl = uint8_t(d[10]) | uint8_t(d[11]) << 8;
    d.replace(hl + 2 * rl + 47, 10, "0999999999");  // record 3: past the end
    d.replace(hl + 3 * rl + 47, 10, "00000x0008");  // record 4: no number
    PutFileBytes(Path("D.DBF"), d);
    const auto before = std::filesystem::file_size(Path("D.FPT"));

    // The table is opened without its index so the pack can run; only the NAME tag is recreated
    // afterwards.
    h = Tables::Open(Path("D"), "D_1", true, 0, true);
    h->DropIndex();
    EXPECT_EQ(h->Pack(), 399u);
    h->CreateTag("NAME", "NAME");
    h->Close();
    uint64_t kept = 0;
    h = Tables::Open(Path("D"), "D_1", false);
    for (h->GoTop(); !h->Eof(); h->Skip()) {
        // NUM is the i of SetUp, one less than the record number. Records 1, 11, ... have NUM 0,
        // 10, ..., so their note is round 4's with (num + 1) % 150 x's. That test comes first, so
        // NUM 50 keeps "giro 4" over "nota 50".
        uint32_t num = uint32_t(h->Get("NUM").Number());
        std::string want = num % 10 == 0 ? "giro 4 " + std::string((num + 1) % 150, 'x') : num % 50 == 0 ? "nota " + std::to_string(num) : "";
        // NUM 2 and 3 are records 3 and 4, whose broken references the pack cleared.
        if (num == 2 || num == 3) want = "";
        EXPECT_EQ(h->Get("NOTE").Text(), want) << num;
        // Each note takes an 8-byte header plus its text, rounded up to 64: "giro 4 x" has 8
        // characters, so 16 bytes, one block.
        if (!want.empty()) kept += (8 + want.size() + 63) / 64 * 64;
    }
    h->Close();
    // The file must be the 512-byte header plus exactly the kept notes, with no dead space left.
    EXPECT_EQ(std::filesystem::file_size(Path("D.FPT")), 512 + kept);
    EXPECT_LT(512 + kept, before);

    // The independent reader runs only when python3 can import dbfread; otherwise the test ends
    // here.
    if (std::system("/usr/bin/python3 -c 'import dbfread' 2>/dev/null") != 0) return;
    const std::string script = Path("read.py"), out = Path("out.txt");
    std::ofstream(script) << "import dbfread\n"
                             "t = dbfread.DBF('" << Path("D.DBF") << "', encoding='cp1252')\n"
                             "print(sum(len(r['NOTE'] or '') for r in t), len(t))\n";
    // The script prints the total note length over all records, then the record count.
    ASSERT_EQ(std::system(("/usr/bin/python3 " + script + " > " + out).c_str()), 0);
    uint64_t chars = 0;
    // "giro 4 " is 7 characters and "nota " is 5, plus the x's or digits. NUM 6 is the deleted
    // record 7.
    for (int num = 0; num < 400; ++num)
        if (num != 6 && num != 2) chars += num % 10 == 0 ? 7 + (num + 1) % 150 : num % 50 == 0 ? 5 + std::to_string(num).size() : 0;
    EXPECT_EQ(FileBytes(out), std::to_string(chars) + " 399\n");
}

}  // namespace
}  // namespace bruvano::test
