// Tables without index: creation, header bytes, fields, memo, navigation, locks, handles.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "table/os.h"
#include "table_fixture.h"

namespace bruvano::test {
namespace {

class Dbf : public TableTest {
protected:
    Handle* MakePeople(int n, bool exclusive = false) {
        Tables::Create(Path("PEOPLE"), {{"NAME", 'C', 10, 0}, {"AGE", 'N', 5, 1}, {"BORN", 'D', 8, 0},
                                        {"OK", 'L', 1, 0}, {"PWD", 'C', 10, 0}, {"NOTES", 'M', 10, 0}});
        Handle* h = Tables::Open(Path("PEOPLE"), "PEO_1", exclusive);
        for (int i = 1; i <= n; ++i) {
            EXPECT_TRUE(h->Append());
            h->Put("NAME", Value("N" + std::to_string(i)));
            h->Put("AGE", Value(i));
            h->Commit();
        }
        h->Unlock();
        return h;
    }
};

// Two fields take two 32-byte descriptors, so an empty table's file is the 32-byte header, 64
// bytes of descriptors, the 0x0D terminator and the 0x1A end mark: 32 + 64 + 1 + 1 = 98 bytes.
TEST_F(Dbf, CreateWritesTheHeaderAndNoIndex) {
    Tables::Create(Path("PLAIN"), {{"A", 'C', 3, 0}, {"B", 'N', 4, 0}});
    std::string f = FileBytes(Path("PLAIN.DBF"));
    ASSERT_EQ(f.size(), 32u + 64 + 1 + 1);
    EXPECT_EQ(uint8_t(f[0]), 0x03);
    // Byte 28 stays zero because no index was made; byte 29 carries the code page mark. A table
    // with a memo field starts with 0xF5 instead of 0x03 (see MEMO below).
    EXPECT_EQ(uint8_t(f[28]), 0x00);
    EXPECT_EQ(uint8_t(f[29]), 0x03);
    EXPECT_EQ(f[f.size() - 2], '\x0D');
    EXPECT_EQ(f.back(), '\x1A');
    EXPECT_FALSE(std::filesystem::exists(Path("PLAIN.FPT")));
    EXPECT_FALSE(std::filesystem::exists(Path("PLAIN.CDX")));

    Tables::Create(Path("MEMO"), {{"A", 'C', 3, 0}, {"N", 'M', 10, 0}});
    EXPECT_EQ(uint8_t(FileBytes(Path("MEMO.DBF"))[0]), 0xF5);
    std::string fpt = FileBytes(Path("MEMO.FPT"));
    ASSERT_EQ(fpt.size(), 512u);
    // The memo file header gives the next free block as a big-endian 8 and the block size at bytes
    // 6-7 as 0x0040 = 64. Block 8 × 64 bytes = 512, which is exactly the size of the fresh file.
    EXPECT_EQ(fpt.substr(0, 4), std::string("\0\0\0\x08", 4));
    EXPECT_EQ(fpt.substr(6, 2), std::string("\0\x40", 2));

    // Each definition fails for one reason alone: an unknown type, an empty name, a repeat that
    // differs only in case, a name over ten characters, or a zero length.
    for (auto bad : std::vector<std::vector<FieldDef>>{{{"A", 'X', 3, 0}},
                                                       {{"", 'C', 3, 0}},
                                                       {{"A", 'C', 3, 0}, {"a", 'C', 3, 0}},
                                                       {{"TOOLONGNAME1", 'C', 3, 0}},
                                                       {{"A", 'C', 0, 0}}})
        EXPECT_THROW(Tables::Create(Path("BAD"), bad), TableError);
}

// Bytes 1-3 hold the last update as years since 1900, month and day. Byte 4 is the low byte of the
// record count. The file length must be the header length (bytes 8-9) plus three records of the
// record length (bytes 10-11) plus the end mark.
TEST_F(Dbf, HeaderCountDateAndEndMarkStayTrue) {
    Handle* h = MakePeople(3);
    std::string f = FileBytes(Path("PEOPLE.DBF"));
    EXPECT_EQ(uint8_t(f[4]), 3);
    Date today = Date::Today();
    EXPECT_EQ(uint8_t(f[1]), today.Year() - 1900);
    EXPECT_EQ(uint8_t(f[2]), today.Month());
    EXPECT_EQ(uint8_t(f[3]), today.Day());
    uint16_t hl = uint8_t(f[8]) | uint8_t(f[9]) << 8, rl = uint8_t(f[10]) | uint8_t(f[11]) << 8;
    EXPECT_EQ(f.size(), hl + 3u * rl + 1);
    EXPECT_EQ(f.back(), '\x1A');
    EXPECT_EQ(h->RecCount(), 3u);
}

TEST_F(Dbf, FieldsRoundTripByNameAndPosition) {
    Handle* h = MakePeople(0);
    ASSERT_TRUE(h->Append());
    h->Put("name", Value("Rossi"));
    // Positions count from 1, so 2 is AGE. With one decimal, 12.25 is stored rounded up to 12.3.
    h->Put(2, Value(12.25));
    h->Put("BORN", Value(Date::FromYmd(2024, 10, 5)));
    h->Put("OK", Value(true));
    h->Commit();
    EXPECT_EQ(h->Get("NAME").Text(), "Rossi     ");
    EXPECT_EQ(h->GetRaw("AGE"), " 12.3");  // one decimal, right-aligned
    EXPECT_DOUBLE_EQ(h->Get(2).Number(), 12.3);
    EXPECT_EQ(h->Get("BORN").AsDate().Format(), "05-10-2024");
    EXPECT_EQ(h->GetRaw("BORN"), "20241005");
    EXPECT_TRUE(h->Get("OK").Logical());
    // 123456 needs more than the field's five characters, so the field is filled with stars
    // instead of being cut.
    h->Put("AGE", Value(123456.0));
    EXPECT_EQ(h->GetRaw("AGE"), "*****");
    h->Put("AGE", Value());
    EXPECT_EQ(h->GetRaw("AGE"), "     ");
    EXPECT_EQ(h->FieldCount(), 6);
    EXPECT_EQ(h->Field(3).name, "BORN");
    EXPECT_EQ(h->Field(3).type, 'D');
    // Field names match in any case, and an unknown name gives position 0 rather than throwing;
    // Get with that name does throw.
    EXPECT_EQ(h->FieldPos("notes"), 6);
    EXPECT_EQ(h->FieldPos("NOPE"), 0);
    EXPECT_THROW(h->Get("NOPE"), TableError);
    // A text value cannot go into a numeric field, nor a number into a character field.
    EXPECT_THROW(h->Put("AGE", Value("12")), TableError);
    EXPECT_THROW(h->Put("NAME", Value(1)), TableError);
}

// Whole numbers (counts, codes) as every dBASE reader expects them: right-aligned, rounded
// half away from zero, no "-0", stars when they do not fit.
TEST_F(Dbf, WholeNumbersFillTheirFieldRightAligned) {
    Tables::Create(Path("COUNTS"), {{"N", 'N', 5, 0}, {"ONE", 'N', 1, 0}});
    Handle* h = Tables::Open(Path("COUNTS"), "CNT_1", false);
    ASSERT_TRUE(h->Append());
    // For the one-character field, 12, -2.5 (which becomes -3) and everything wider get a single
    // star. -0.4 rounds to a plain 0 and 9.49 rounds to 9.
    const struct {
        double v;
        const char* five;
        const char* one;
    } cases[] = {{0, "    0", "0"},          {-0.4, "    0", "0"},      {12, "   12", "*"},
                 {2.5, "    3", "3"},        {-2.5, "   -3", "*"},     {-1234, "-1234", "*"},
                 {99999, "99999", "*"},      {100000, "*****", "*"},   {-12345, "*****", "*"},
                 {1e20, "*****", "*"},       {9.49, "    9", "9"}};
    for (const auto& c : cases) {
        h->Put("N", Value(c.v));
        h->Put("ONE", Value(c.v));
        EXPECT_EQ(h->GetRaw("N"), c.five) << c.v;
        EXPECT_EQ(h->GetRaw("ONE"), c.one) << c.v;
    }
    h->Close();
}

TEST_F(Dbf, RawBytesAreKeptExactly) {
    Handle* h = MakePeople(0);
    // The bytes include NUL, 0xFF and the 0x0D and 0x1A marks. After a reopen under another alias
    // they must come back byte for byte through GetRaw, GetView and Get.
    const std::string pwd("\x00\xFF\x20\x00\x01\x1A\x0D\x00 \x00", 10);
    ASSERT_TRUE(h->Append());
    h->PutRaw("PWD", pwd);
    // A NUL inside text is kept, and the text is padded with blanks to the field's ten characters.
    h->Put("NAME", Value(std::string("A\0B ", 4)));
    h->Unlock();
    h->Close();
    h = Tables::Open(Path("PEOPLE"), "PEO_2", false);
    EXPECT_EQ(h->GetRaw("PWD"), pwd);
    EXPECT_EQ(h->GetView("pwd"), pwd);
    EXPECT_EQ(h->Get("PWD").Text(), pwd);
    EXPECT_EQ(h->Get("NAME").Text(), std::string("A\0B       ", 10));
}

TEST_F(Dbf, MemoRoundTrip) {
    Handle* h = MakePeople(2);
    std::string big(5000, 'x');
    // A leading NUL and 5000 bytes make a memo that spans many 64-byte blocks, so it cannot be
    // stored or read as a C string.
    big[0] = '\0';
    h->Goto(1);
    ASSERT_TRUE(h->Lock());
    h->Put("NOTES", Value("prima nota\r\nseconda riga"));
    h->Unlock();
    h->Goto(2);
    ASSERT_TRUE(h->Lock());
    h->Put("NOTES", Value(big));
    EXPECT_EQ(h->Get("NOTES").Text(), big);  // the pending text before the commit
    h->Unlock();
    h->Close();
    h = Tables::Open(Path("PEOPLE"), "PEO_1", false);
    h->Goto(1);
    EXPECT_EQ(h->Get("NOTES").Text(), "prima nota\r\nseconda riga");
    // The record stores the memo's block number as ten digits. The first memo gets block 8, the
    // first one after the 512-byte header.
    EXPECT_EQ(h->GetRaw("NOTES"), "0000000008");
    h->Goto(2);
    EXPECT_EQ(h->Get("NOTES").Text(), big);
    ASSERT_TRUE(h->Lock());
    // Storing empty text blanks the pointer instead of writing a block, so Get gives "" back.
    h->Put("NOTES", Value(""));
    h->Unlock();
    EXPECT_EQ(h->GetRaw("NOTES"), std::string(10, ' '));
    EXPECT_EQ(h->Get("NOTES").Text(), "");
    std::string fpt = FileBytes(Path("PEOPLE.FPT"));
    // The memo file only grows in whole 64-byte blocks.
    EXPECT_EQ(fpt.size() % 64, 0u);
}

TEST_F(Dbf, NavigationBofEof) {
    Handle* h = MakePeople(3);
    // A move past either end is clamped. Going below the top stays on record 1 with Bof set. Going
    // past the bottom, or a Goto to 0 or 9, lands on the phantom record RecCount()+1 = 4 with Eof
    // set.
    struct Step { const char* what; long arg; uint32_t rec; bool bof, eof; } steps[] = {
        {"top", 0, 1, false, false},   {"skip", -1, 1, true, false},  {"skip", 1, 2, false, false},
        {"skip", 5, 4, false, true},   {"skip", 1, 4, false, true},   {"skip", -1, 3, false, false},
        {"bottom", 0, 3, false, false}, {"skip", 1, 4, false, true},  {"skip", -2, 2, false, false},
        {"skip", -9, 1, true, false},  {"goto", 2, 2, false, false},  {"goto", 9, 4, false, true},
        {"goto", 0, 4, false, true},   {"skip", 0, 4, false, true},
    };
    for (const auto& s : steps) {
        std::string w = s.what;
        if (w == "top") h->GoTop();
        else if (w == "bottom") h->GoBottom();
        else if (w == "skip") h->Skip(s.arg);
        else h->Goto(static_cast<uint32_t>(s.arg));
        EXPECT_EQ(h->RecNo(), s.rec) << w << " " << s.arg;
        EXPECT_EQ(h->Bof(), s.bof) << w << " " << s.arg;
        EXPECT_EQ(h->Eof(), s.eof) << w << " " << s.arg;
    }
    // The phantom record reads as all blanks.
    EXPECT_EQ(h->Get("NAME").Text(), std::string(10, ' '));  // phantom record is blank

    Tables::Create(Path("EMPTY"), {{"A", 'C', 3, 0}});
    Handle* e = Tables::Open(Path("EMPTY"), "EMP_1", false);
    // An empty table is at both Bof and Eof on its phantom record 1, and the phantom cannot be
    // locked.
    EXPECT_FALSE(e->GoTop());
    EXPECT_TRUE(e->Bof());
    EXPECT_TRUE(e->Eof());
    EXPECT_EQ(e->RecNo(), 1u);
    EXPECT_FALSE(e->Skip(-1));
    EXPECT_TRUE(e->Eof());
    EXPECT_FALSE(e->Lock());
}

TEST_F(Dbf, DeletedAndFilteredRecordsAreHidden) {
    Handle* h = MakePeople(6);
    for (uint32_t r : {1u, 4u, 6u}) {
        h->Goto(r);
        ASSERT_TRUE(h->Lock());
        h->Delete();
        h->Unlock();
    }
    auto walk = [&] {
        std::string s;
        for (h->GoTop(); !h->Eof(); h->Skip()) s += std::to_string(h->RecNo());
        s += "|";
        for (h->GoBottom(); !h->Bof(); h->Skip(-1)) s += std::to_string(h->RecNo());
        return s;
    };
    // Forward record numbers, then a bar, then backward ones. Deleted records 1, 4 and 6 are
    // skipped both ways, although RecCount still counts them.
    EXPECT_EQ(walk(), "235|532");
    EXPECT_EQ(h->RecCount(), 6u);
    h->Goto(4);  // a direct go-to still reaches a deleted record
    EXPECT_TRUE(h->Deleted());

    // Of AGE values 2, 3 and 5 only 3 passes, since the comma ends the number read from the text.
    h->SetFilter(FieldFilter{"AGE", Value("3,5")});  // read as the number 3
    EXPECT_EQ(walk(), "3|3");
    // Every visible name begins with N, so this filter hides nothing more.
    h->SetFilter(FieldFilter{"NAME", Value("N")});
    EXPECT_EQ(walk(), "235|532");
    h->SetFilter(FieldFilter{"NAME", Value("n")});  // case counts
    EXPECT_EQ(walk(), "|");
    EXPECT_TRUE(h->Bof() && h->Eof());
    h->SetFilter([](const Handle& x) { return x.Get("AGE").Number() > 2; });
    EXPECT_EQ(walk(), "35|53");
    h->ClearFilter();
    h->Goto(2);
    ASSERT_TRUE(h->Lock());
    h->Put("BORN", Value(Date::FromYmd(2024, 3, 5)));
    h->Unlock();
    h->SetFilter(FieldFilter{"BORN", Value("05-03-24")});
    EXPECT_EQ(walk(), "2|2");
    h->SetFilter(FieldFilter{"BORN", Value("nonsense")});  // no date: only empty dates pass
    EXPECT_EQ(walk(), "35|53");
    // OK was never set, so it reads as false and no record matches true.
    h->SetFilter(FieldFilter{"OK", Value("T")});  // logical columns compare as logicals
    EXPECT_EQ(walk(), "|");
    EXPECT_THROW(h->SetFilter(FieldFilter{"NOPE", Value("x")}), TableError);
}

TEST_F(Dbf, WritesNeedALock) {
    Handle* h = MakePeople(2);
    h->Goto(1);
    EXPECT_THROW(h->Put("NAME", Value("X")), TableError);
    EXPECT_THROW(h->Delete(), TableError);
    ASSERT_TRUE(h->Lock());
    h->Put("NAME", Value("X"));
    h->Goto(2);  // moving writes the change
    EXPECT_THROW(h->Put("NAME", Value("Y")), TableError);  // the lock of record 1 is not 2's
    h->Goto(1);
    // The change made under record 1's lock was written when the handle moved away, and reads back
    // padded.
    EXPECT_EQ(h->Get("NAME").Text(), "X         ");
}

TEST_F(Dbf, TwoHandlesInOneProcess) {
    Handle* a = MakePeople(3);
    Handle* b = Tables::Open(Path("PEOPLE"), "PEO_2", false);
    ASSERT_NE(b, nullptr);
    // The second open table takes work area 2, after PEO_1 in area 1.
    EXPECT_EQ(b->Slot(), 2);
    a->Goto(2);
    b->Goto(2);
    ASSERT_TRUE(a->Lock());
    EXPECT_FALSE(b->Lock());  // held by the other handle
    // The holder may lock its own record again; only the other handle is refused.
    EXPECT_TRUE(a->Lock());
    a->Put("NAME", Value("CHANGED"));
    a->Commit();
    // Skip(0) reads the current record again, which picks up a's commit.
    b->Skip(0);
    EXPECT_EQ(b->Get("NAME").Text(), "CHANGED   ");
    a->Unlock();
    EXPECT_TRUE(b->Lock());
    // Each handle keeps its own position.
    a->GoTop();
    EXPECT_EQ(a->RecNo(), 1u);
    EXPECT_EQ(b->RecNo(), 2u);
    // Append puts the new record at RecCount()+1, and b sees the new count at once.
    ASSERT_TRUE(a->Append());
    EXPECT_EQ(a->RecNo(), 4u);
    EXPECT_EQ(b->RecCount(), 4u);
    // An exclusive open meets the shared ones; closing one keeps the other's locks.
    EXPECT_EQ(Tables::Open(Path("PEOPLE"), "PEO_3", true), nullptr);
    EXPECT_TRUE(Tables::NetErr());
    a->Close();
    EXPECT_TRUE(b->IsLocked(2));
    EXPECT_EQ(Tables::Find("PEO_1"), nullptr);
    EXPECT_EQ(Tables::Find("peo_2"), b);
    // Closing PEO_1 freed slot 1, and the lowest free slot is the one offered.
    EXPECT_EQ(Tables::FreeSlot(), 1);
}

// A read section on one handle does not hold up writes of another handle of this process:
// they go through, and the walk sees them as any move would. Sections nest.
TEST_F(Dbf, ReadSectionLetsThisProcessWrite) {
    Handle* a = MakePeople(3);
    Handle* b = Tables::Open(Path("PEOPLE"), "PEO_2", false);
    ASSERT_NE(b, nullptr);
    Tables::SetWriteWait(500);  // a wait for our own section would fail here, not hang
    {
        Handle::ReadSection outer(*a);
        ASSERT_TRUE(a->GoTop());
        {
            Handle::ReadSection inner(*a);
            Handle::ReadSection other(*b);
            ASSERT_TRUE(b->Append());
            b->Put("NAME", Value("NEW"));
            b->Commit();
            b->Unlock();
            b->GoTop();
            ASSERT_TRUE(b->Lock());
            b->Put("NAME", Value("FIRST"));
            b->Unlock();
        }
        // a's section does not hide b's commits: a fresh read of the current record shows the name
        // b wrote.
        a->Skip(0);
        EXPECT_EQ(a->Get("NAME").Text(), "FIRST     ");
        EXPECT_EQ(a->RecCount(), 4u);
        int n = 0;
        std::string last;
        // The walk goes on from record 1 and also reaches the record b appended inside the
        // section.
        for (; !a->Eof(); a->Skip()) ++n, last = a->Get("NAME").Text();
        EXPECT_EQ(n, 4);
        EXPECT_EQ(last, "NEW       ");
        ASSERT_TRUE(b->Append());  // still in the outer section
        b->Unlock();
    }
    EXPECT_EQ(a->RecCount(), 5u);
    // A section on an exclusive table costs nothing and changes nothing.
    Tables::CloseAll();
    Handle* x = Tables::Open(Path("PEOPLE"), "PEO_1", true);
    ASSERT_NE(x, nullptr);
    // On an exclusive table the section leaves appends and counts as they would be without it: 5 +
    // 1 = 6.
    Handle::ReadSection s(*x);
    ASSERT_TRUE(x->Append());
    EXPECT_EQ(x->RecCount(), 6u);
    // The wait is set through Tables, not through a handle, so it outlasts this test and is set
    // back here.
    Tables::SetWriteWait(20000);
}

TEST_F(Dbf, OpenFailuresNameTheFile) {
    try {
        Tables::Open(Path("MISSING"), "MIS_1", false);
        FAIL();
    } catch (const TableError& e) {
        // A missing file throws kErrOpen with the file name and extension in the message. It is
        // not a sharing refusal, so NetErr stays false.
        EXPECT_EQ(e.Code(), kErrOpen);
        EXPECT_NE(std::string(e.what()).find("MISSING.DBF"), std::string::npos);
    }
    EXPECT_FALSE(Tables::NetErr());
    EXPECT_EQ(Tables::Find("MIS_1"), nullptr);
    Handle* h = MakePeople(1, true);
    // A shared open of a table held exclusively gives null with NetErr set. Once the holder
    // closes, the same open succeeds and NetErr is cleared.
    EXPECT_EQ(Tables::Open(Path("PEOPLE"), "PEO_2", false), nullptr);
    EXPECT_TRUE(Tables::NetErr());
    h->Close();
    EXPECT_NE(Tables::Open(Path("PEOPLE"), "PEO_2", false), nullptr);
    EXPECT_FALSE(Tables::NetErr());
}

TEST_F(Dbf, PackRemovesDeletedRecords) {
    Handle* h = MakePeople(5, true);
    for (uint32_t r : {2u, 5u}) {
        h->Goto(r);
        h->Delete();
    }
    // Pack needs the exclusive open. It keeps 5 - 2 = 3 records, renumbers them, writes the count
    // of 3 into the header and keeps the end mark.
    EXPECT_EQ(h->Pack(), 3u);
    std::string names;
    for (h->GoTop(); !h->Eof(); h->Skip()) names += h->Get("NAME").Text().substr(0, 2);
    EXPECT_EQ(names, "N1N3N4");
    std::string f = FileBytes(Path("PEOPLE.DBF"));
    EXPECT_EQ(f.back(), '\x1A');
    EXPECT_EQ(uint8_t(f[4]), 3);
    h->Close();
    Handle* s = Tables::Open(Path("PEOPLE"), "PEO_1", false);  // a shared handle may not pack
    EXPECT_THROW(s->Pack(), TableError);
}

TEST_F(Dbf, DumpListsHandles) {
    Handle* h = MakePeople(2);
    h->Goto(2);
    std::string d = Tables::Dump();
    EXPECT_NE(d.find("  1: => PEO_1"), std::string::npos) << d;
    EXPECT_NE(d.find("RddName: DBF/CDX"), std::string::npos) << d;
    EXPECT_STREQ(Tables::DriverName(), "DBF/CDX");
    EXPECT_NE(d.find("          2            2      .F.   .F."), std::string::npos) << d;
}

TEST_F(Dbf, IndependentReaderReadsTheTable) {
    const char* py = "/usr/bin/python3";
    // The check runs only where the dbfread Python module can be imported; elsewhere it is
    // skipped.
    if (std::system("/usr/bin/python3 -c 'import dbfread' 2>/dev/null") != 0) GTEST_SKIP() << "dbfread missing";
    Handle* h = MakePeople(2);
    h->Goto(1);
    ASSERT_TRUE(h->Lock());
    // February 29 of a leap year makes sure the date field holds a day that only exists in such
    // years.
    h->Put("BORN", Value(Date::FromYmd(1960, 2, 29)));
    h->Put("OK", Value(true));
    h->Put("NOTES", Value("nota lunga " + std::string(100, 'z')));
    h->Unlock();
    h->Close();
    std::string script = Path("read.py");
    std::ofstream(script) << "import dbfread\n"
                             "t = dbfread.DBF('" << Path("PEOPLE.DBF") << "', encoding='cp1252')\n"
                             "for r in t:\n"
                             "    print(r['NAME'].strip(), r['AGE'], r['BORN'], r['OK'], len(r['NOTES'] or ''))\n";
    std::string out = Path("out.txt");
    ASSERT_EQ(std::system((std::string(py) + " " + script + " > " + out).c_str()), 0);
    // AGE prints as 1.0 because the field has one decimal. Record 2's unset date and logical read
    // as None. The memo is 11 characters of "nota lunga " plus 100 z's = 111, and record 2's empty
    // memo counts 0.
    EXPECT_EQ(FileBytes(out), "N1 1.0 1960-02-29 True 111\nN2 2.0 None None 0\n");
}

}  // namespace
}  // namespace bruvano::test
