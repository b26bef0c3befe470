// Tables written by other dBASE/FoxPro tools: the header may leave room after the field list
// (FoxPro keeps 263 bytes there); records start at the header length, and those bytes stay as
// they are through every change, the pack and the index rebuild.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "table_fixture.h"

namespace bruvano::test {
namespace {

// Stores the low n bytes of v, least significant first. Le(h, 8, 456, 2) writes 0xC8 and then
// 0x01.
void Le(std::string& s, size_t at, uint32_t v, int n) {
    for (int i = 0; i < n; ++i) s[at + i] = char(v >> (8 * i));
}
// Stores the same bytes most significant first, as the memo file needs. Be(b, 4, 15, 4) writes 0,
// 0, 0, 15.
void Be(std::string& s, size_t at, uint32_t v, int n) {
    for (int i = 0; i < n; ++i) s[at + i] = char(v >> (8 * (n - 1 - i)));
}

struct ForeignField {
    const char* name;
    char type;
    int width, decimals;
};

// A table as FoxPro writes it: field descriptors with their displacement, the 0x0D
// terminator, then `room` bytes (the backlink area) before the records; the memo file with
// 64-byte blocks, memo fields holding the block number right-aligned.
struct ForeignTable {
    std::vector<ForeignField> fields;
    // Each row needs one text per field, in field order.
    std::vector<std::vector<std::string>> rows;  // field texts; a memo field's text is the memo
    // Header byte 0. The memo file is written only while this is 0xF5.
    uint8_t version = 0xF5;
    // Bytes between the terminator and the first record. With 0 the records follow the terminator
    // directly.
    int room = 263;
    // Copied into the start of the room and cut to its size: room 1 keeps only the first
    // character, room 0 keeps nothing.
    std::string backlink = "..\\FRANTOIO.DBC";

    // The result's length equals the header length stored at byte 8, so the test can compare it
    // byte for byte with the file the table code rewrites.
    std::string header() const {
        // The length counts the flag byte. The first test's fields give 1 + 6 + 30 + 8 + 1 + 10 =
        // 56.
        int recLen = 1;
        for (const auto& f : fields) recLen += f.width;
        std::string h(32, '\0');
        h[0] = char(version);
        h[1] = char(124);  // 2024-10-05
        h[2] = 10;
        h[3] = 5;
        Le(h, 4, uint32_t(rows.size()), 4);
        // Five fields with room 263 give 32 + 160 + 1 + 263 = 456, where the first record begins.
        Le(h, 8, uint32_t(32 + 32 * fields.size() + 1 + room), 2);
        Le(h, 10, uint32_t(recLen), 2);
        h[29] = 0x03;
        int at = 1;
        for (const auto& f : fields) {
            std::string d(32, '\0');
            d.replace(0, strlen(f.name), f.name);
            d[11] = f.type;
            // The field's start within the record counts from 1, after the flag: CODFOR at 1,
            // RAGSOC at 7, NASCITA at 37.
            Le(d, 12, uint32_t(at), 4);
            d[16] = char(f.width);
            d[17] = char(f.decimals);
            h += d;
            at += f.width;
        }
        h += '\x0D';
        std::string area(room, '\0');
        area.replace(0, std::min<size_t>(backlink.size(), room), backlink.substr(0, room));
        return h + area;
    }
    void write(const std::string& dbf, const std::string& fpt) const {
        // The memo header takes 512 bytes with the block size at byte 7, so the first memo lands
        // in block 512 / 64 = 8.
        std::string memo(512, '\0');
        memo[7] = 64;
        std::string d = header();
        for (const auto& row : rows) {
            // Every record opens with a blank flag, meaning not deleted.
            std::string r = " ";
            for (size_t i = 0; i < fields.size(); ++i) {
                const ForeignField& f = fields[i];
                std::string v = row[i];
                if (f.type == 'M') {
                    // An empty memo gets ten blanks and no block.
                    if (v.empty()) {
                        v = std::string(10, ' ');
                    } else {
                        uint32_t block = uint32_t(memo.size() / 64);
                        std::string b(8, '\0');
                        // Block header: a type word of 1 and the text length. "cliente storico"
                        // takes 8 + 15 = 23 bytes, padded to 64, so the next memo starts at block
                        // 9.
                        Be(b, 0, 1, 4);
                        Be(b, 4, uint32_t(v.size()), 4);
                        memo += b + v;
                        memo.resize((memo.size() + 63) / 64 * 64, '\0');
                        v = std::to_string(block);
                        v.insert(0, 10 - v.size(), ' ');
                    }
                } else if (f.type == 'N') {
                    // Numbers are right-aligned, so the text must already fit the width.
                    v.insert(0, f.width - v.size(), ' ');
                } else {
                    v.resize(f.width, ' ');
                }
                r += v;
            }
            d += r;
        }
        d += '\x1A';
        // The memo header's first word receives the next free block, past the last padded memo.
        Be(memo, 0, uint32_t(memo.size() / 64), 4);
        PutFileBytes(dbf, d);
        // The damage test writes version 0x03 and passes an empty memo path, which this check
        // leaves unused.
        if (version == 0xF5) PutFileBytes(fpt, memo);
    }
};

using Foreign = TableTest;

TEST_F(Foreign, RoomAfterTheFieldListIsReadAndKept) {
    ForeignTable ft;
    ft.fields = {{"CODFOR", 'N', 6, 0}, {"RAGSOC", 'C', 30, 0}, {"NASCITA", 'D', 8, 0}, {"ATTIVO", 'L', 1, 0},
                 {"NOTE", 'M', 10, 0}};
    ft.rows = {{"1", "OLEIFICIO ROSSI", "19600229", "T", "cliente storico"},
               {"2", "BIANCHI MARIO", "        ", "F", ""},
               {"3", "FRANTOIO VERDI", "20011231", "T", "da richiamare"}};
    for (int room : {263, 1, 0}) {
        SCOPED_TRACE(room);
        ft.room = room;
        const std::string dbf = Path("FORNITO.DBF"), fpt = Path("FORNITO.FPT");
        // A tag file from the previous pass would not match the freshly written table.
        std::filesystem::remove(Path("FORNITO.CDX"));
        ft.write(dbf, fpt);
        // The expected header bytes are taken before the table code touches the file.
        const std::string header = ft.header();
        Handle* h = Tables::Open(Path("FORNITO"), "FOR_1", false);
        ASSERT_NE(h, nullptr);
        ASSERT_EQ(h->FieldCount(), 5);
        EXPECT_EQ(h->RecCount(), 3u);
        EXPECT_EQ(h->Get("CODFOR").Number(), 1);
        // Character fields come back padded to their width: 15 letters and 15 blanks.
        EXPECT_EQ(h->Get("RAGSOC").Text(), "OLEIFICIO ROSSI" + std::string(15, ' '));
        EXPECT_EQ(h->Get("NASCITA").AsDate(), Date::FromYmd(1960, 2, 29));
        EXPECT_TRUE(h->Get("ATTIVO").Logical());
        EXPECT_EQ(h->Get("NOTE").Text(), "cliente storico");
        h->Skip(2);
        EXPECT_EQ(h->Get("NOTE").Text(), "da richiamare");
        // Changes, then the archive check's steps: index dropped and made anew, pack.
        ASSERT_TRUE(h->Append());
        h->Put("CODFOR", Value(4));
        h->Put("RAGSOC", Value("NUOVO"));
        h->Put("NOTE", Value("aggiunto qui"));
        h->Goto(1);
        ASSERT_TRUE(h->Lock());
        h->Put("RAGSOC", Value("OLEIFICIO ROSSI SRL"));
        h->Close();
        h = Tables::Open(Path("FORNITO"), "FOR_1", true, 0, true);
        h->Goto(2);
        // Record 2, BIANCHI, is marked deleted here. Pack then removes it, leaving 3 of the 4
        // records.
        h->Delete();
        h->DropIndex();
        EXPECT_EQ(h->Pack(), 3u);
        h->CreateTag("RAGSOC", "UPPER(RAGSOC)");
        h->CreateTag("CODFOR", "CODFOR");
        h->Close();

        const std::string after = FileBytes(dbf);
        ASSERT_GE(after.size(), header.size());
        // The first 32 bytes are skipped because the record count and other header values change.
        EXPECT_EQ(after.substr(32, header.size() - 32), header.substr(32)) << "field list and the room after it";
        // The low bit of header byte 28 is expected to be set once the tags exist.
        EXPECT_EQ(uint8_t(after[28]) & 1, 1);
        h = Tables::Open(Path("FORNITO"), "FOR_1", false);
        EXPECT_TRUE(h->CheckIntegrity().ok);
        // Tag 1 is UPPER(RAGSOC), created first. FRANTOIO VERDI, NUOVO and OLEIFICIO ROSSI SRL
        // give codes 3, 4, 1.
        h->SetOrder(1);
        std::string seen;
        for (h->GoTop(); !h->Eof(); h->Skip())
            seen += std::to_string(int(h->Get("CODFOR").Number())) + ":" + h->Get("NOTE").Text() + ";";
        EXPECT_EQ(seen, "3:da richiamare;4:aggiunto qui;1:cliente storico;");
        h->Close();

        // The outside reader runs only for the full room, and only if the Python module imports;
        // otherwise the pass ends here.
        if (room != 263 || std::system("/usr/bin/python3 -c 'import dbfread' 2>/dev/null") != 0) continue;
        const std::string script = Path("read.py"), out = Path("out.txt");
        std::ofstream(script) << "import dbfread\n"
                                 "for r in dbfread.DBF('" << dbf << "', encoding='cp1252'):\n"
                                 "    print(int(r['CODFOR']), r['RAGSOC'].strip(), r['NASCITA'], r['NOTE'])\n";
        ASSERT_EQ(std::system(("/usr/bin/python3 " + script + " > " + out).c_str()), 0);
        // The deleted record is absent, and the appended record's blank date reads as None.
        EXPECT_EQ(FileBytes(out),
                  "1 OLEIFICIO ROSSI SRL 1960-02-29 cliente storico\n"
                  "3 FRANTOIO VERDI 2001-12-31 da richiamare\n"
                  "4 NUOVO None aggiunto qui\n");
    }
}

TEST_F(Foreign, FieldListWithoutItsTerminatorIsDamage) {
    ForeignTable ft;
    ft.version = 0x03;
    ft.fields = {{"CODFOR", 'N', 6, 0}, {"RAGSOC", 'C', 30, 0}};
    ft.rows = {{"1", "ROSSI"}};
    ft.room = 40;
    ft.write(Path("FORNITO.DBF"), "");
    std::string d = FileBytes(Path("FORNITO.DBF"));
    // 32 + 64 is the terminator's offset, right after the two descriptors.
    d[32 + 64] = ' ';  // the terminator gone: the room reads as a third field
    PutFileBytes(Path("FORNITO.DBF"), d);
    try {
        // Opening has to throw TableError, and the error must name the DBF file.
        Tables::Open(Path("FORNITO"), "FOR_1", false);
        FAIL() << "opened";
    } catch (const TableError& e) {
        EXPECT_NE(e.File().find("FORNITO.DBF"), std::string::npos) << e.File() << ": " << e.what();
    }
}

}  // namespace
}  // namespace bruvano::test
