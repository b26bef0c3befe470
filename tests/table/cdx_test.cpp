// Compound index: tags kept in order through appends, changes, deletes and packs; seeks;
// the file layout an independent reader relies on.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <random>

#include "table/collation.h"
#include "table_fixture.h"

namespace bruvano::test {
namespace {

uint32_t Le32(const std::string& s, size_t o) {
    return uint8_t(s[o]) | uint8_t(s[o + 1]) << 8 | uint8_t(s[o + 2]) << 16 | uint32_t(uint8_t(s[o + 3])) << 24;
}

class Cdx : public TableTest {
protected:
    Handle* Make(bool exclusive = false) {
        Tables::Create(Path("T"), {{"NAME", 'C', 30, 0}, {"NUM", 'N', 8, 2}, {"DAY", 'D', 8, 0}, {"FLAG", 'L', 1, 0}});
        Handle* h = Tables::Open(Path("T"), "T_1", true);
        h->CreateTag("BYNAME", "NAME");
        h->CreateTag("BYNUM", "NUM");
        h->CreateTag("BYDAY", "DAY");
        h->CreateTag("ABFLAG", "FLAG");  // sorts first by name, still tag 4
        if (!exclusive) {
            h->Close();
            h = Tables::Open(Path("T"), "T_1", false);
        }
        return h;
    }
    // The records in an order, as "recno" list.
    std::vector<uint32_t> Walk(Handle* h, int order, bool back = false) {
        h->SetOrder(order);
        std::vector<uint32_t> v;
        if (!back)
            for (h->GoTop(); !h->Eof(); h->Skip()) v.push_back(h->RecNo());
        else
            for (h->GoBottom(); !h->Bof(); h->Skip(-1)) v.push_back(h->RecNo());
        if (back) std::reverse(v.begin(), v.end());
        return v;
    }
    // The records of (key, recno) pairs in a character tag's order: collation, then recno.
    static std::vector<uint32_t> InKeyOrder(std::vector<std::pair<std::string, uint32_t>> keys) {
        std::sort(keys.begin(), keys.end(), [](auto& a, auto& b) {
            int c = CollateCompare(a.first, b.first);
            return c ? c < 0 : a.second < b.second;
        });
        std::vector<uint32_t> recs;
        for (auto& k : keys) recs.push_back(k.second);
        return recs;
    }
};

TEST_F(Cdx, TagsFollowCreationOrderAndTheFileLayout) {
    Handle* h = Make();
    EXPECT_EQ(h->TagCount(), 4);
    EXPECT_EQ(h->TagName(1), "BYNAME");
    EXPECT_EQ(h->TagName(4), "ABFLAG");
    EXPECT_EQ(h->TagKey(2), "NUM");
    EXPECT_EQ(h->TagNumber("abflag"), 4);
    EXPECT_FALSE(h->SetOrder(5));
    EXPECT_EQ(uint8_t(FileBytes(Path("T.DBF"))[28]), 1);
    std::string c = FileBytes(Path("T.CDX"));
    ASSERT_EQ(c.size() % 512, 0u);
    EXPECT_EQ(c[14] & 0x60, 0x60);       // compact, compound directory
    EXPECT_EQ(uint8_t(c[12]), 10);       // tag names as keys
    uint32_t dirRoot = Le32(c, 0);
    EXPECT_EQ(uint8_t(c[dirRoot]), 3);   // one leaf that is the root
    EXPECT_EQ(uint8_t(c[dirRoot + 2]), 4);
    // Directory keys in name order: ABFLAG first, its header after the others.
    std::string first = c.substr(dirRoot + 512 - 6, 6);
    EXPECT_EQ(first, "ABFLAG");
    uint32_t hdr = Le32(c, dirRoot + 24) & Le32(c, dirRoot + 14);
    EXPECT_EQ(std::string(c.data() + hdr + 512), "FLAG");
    EXPECT_EQ(uint8_t(c[hdr + 14]) & 0x20, 0x20);
}

TEST_F(Cdx, RandomChangesKeepEveryTagInOrder) {
    Handle* h = Make();
    std::mt19937 rng(7);
    const char* words[] = {"ROSSI", "ROSSI ANNA", "BIANCHI", "\xC0LBA", "ALBA", "alba", "", "ZETA", "VERDI MARIO"};
    std::map<uint32_t, std::pair<std::string, double>> model;
    for (int i = 0; i < 3000; ++i) {
        int op = rng() % 10;
        if (op < 6 || model.empty()) {
            ASSERT_TRUE(h->Append());
            std::string name = std::string(words[rng() % 9]) + std::to_string(rng() % 500);
            double num = int(rng() % 20000) / 100.0 - 50;
            h->Put("NAME", Value(name));
            h->Put("NUM", Value(num));
            h->Put("DAY", Value(Date::FromYmd(2020 + rng() % 5, 1 + rng() % 12, 1 + rng() % 28)));
            h->Put("FLAG", Value(bool(rng() % 2)));
            h->Unlock();
            model[h->RecNo()] = {name, num};
        } else {
            auto it = model.begin();
            std::advance(it, rng() % model.size());
            h->Goto(it->first);
            ASSERT_TRUE(h->Lock());
            if (op < 8) {
                std::string name = std::string(words[rng() % 9]) + "X";
                h->Put("NAME", Value(name));
                it->second.first = name;
            } else {
                h->Delete();
                model.erase(it);
            }
            h->Unlock();
        }
    }
    auto rep = h->CheckIntegrity();
    ASSERT_TRUE(rep.ok) << rep.problems.front();
    // Tag 1 against the model: collation order, then record number.
    std::vector<std::pair<std::string, uint32_t>> want;
    for (auto& [r, v] : model) {
        std::string k = v.first;
        k.resize(30, ' ');
        want.push_back({k, r});
    }
    const std::vector<uint32_t> wantRecs = InKeyOrder(want);
    EXPECT_EQ(Walk(h, 1), wantRecs);
    EXPECT_EQ(Walk(h, 1, true), wantRecs);
    std::vector<uint32_t> byNum = Walk(h, 2);
    ASSERT_EQ(byNum.size(), model.size());
    for (size_t i = 1; i < byNum.size(); ++i) {
        double a = model[byNum[i - 1]].second, b = model[byNum[i]].second;
        EXPECT_TRUE(a < b || (a == b && byNum[i - 1] < byNum[i])) << i;
    }
    // A pack rebuilds the tags in bulk: same orders, records renumbered.
    h->Close();
    h = Tables::Open(Path("T"), "T_1", true);
    size_t live = model.size();
    EXPECT_EQ(h->Pack(), live);
    rep = h->CheckIntegrity();
    ASSERT_TRUE(rep.ok) << rep.problems.front();
    EXPECT_EQ(Walk(h, 1).size(), live);
    EXPECT_EQ(Walk(h, 4).size(), live);
}

// Enough records that the tags have thousands of leaves, more than stay decoded: leaves go
// out of the cache and come back, into the buffers of others, between the changes.
TEST_F(Cdx, ChangesOverMoreLeavesThanStayDecodedKeepEveryTagWhole) {
    Tables::Create(Path("T"), {{"NAME", 'C', 60, 0}, {"NUM", 'N', 8, 0}});
    Handle* h = Tables::Open(Path("T"), "T_1", true);
    std::mt19937 rng(11);
    auto word = [&] {  // long and unlike each other: a dozen keys a leaf
        std::string s;
        for (int i = 0; i < 40; ++i) s += static_cast<char>('A' + rng() % 26);
        return s;
    };
    std::map<uint32_t, std::string> model;
    auto fill = [&] {  // the current record: a new name and number
        model[h->RecNo()] = word();
        h->Put("NAME", Value(model[h->RecNo()]));
        h->Put("NUM", Value(static_cast<double>(rng() % 1000000)));
    };
    for (int i = 0; i < 12000; ++i) {
        ASSERT_TRUE(h->Append());
        fill();
    }
    h->CreateTag("BYNAME", "NAME");
    h->CreateTag("BYNUM", "NUM");
    for (int i = 0; i < 3000; ++i) {
        if (rng() % 4 == 0) {
            ASSERT_TRUE(h->Append());
        } else {
            h->Goto(1 + rng() % static_cast<uint32_t>(model.size()));
            ASSERT_TRUE(h->Lock());
        }
        fill();
        h->Unlock();
    }
    h->Close();
    h = Tables::Open(Path("T"), "T_1", false);
    auto rep = h->CheckIntegrity();
    ASSERT_TRUE(rep.ok) << rep.problems.front();
    std::vector<std::pair<std::string, uint32_t>> want;
    for (auto& [r, name] : model) want.push_back({name + std::string(20, ' '), r});
    EXPECT_EQ(Walk(h, 1), InKeyOrder(want));
    EXPECT_EQ(Walk(h, 2).size(), model.size());
}

TEST_F(Cdx, SeekPrefixSoftAndExact) {
    Handle* h = Make();
    for (const char* n : {"ROSSI ANNA", "ROSSI", "BIANCHI", "VERDI", "ROSSI"}) {
        ASSERT_TRUE(h->Append());
        h->Put("NAME", Value(n));
        h->Put("NUM", Value(static_cast<double>(strlen(n))));
    }
    h->Unlock();
    h->SetOrder(1);
    struct Case { const char* key; bool soft; bool found; uint32_t rec; bool eof; } cases[] = {
        {"ROSSI", true, true, 2, false},       // equal keys in record order: the first appended
        {"ROSSI A", true, true, 1, false},     // a prefix
        {"ROSSO", true, false, 4, false},      // soft: the next greater key
        {"ROSSO", false, false, 6, true},      // not soft: EOF
        {"ZZZ", true, false, 6, true},         // beyond the last: EOF
        {"", true, true, 3, false},            // an empty text matches the first key
        {"rossi", true, false, 6, true},       // small letters after every capital
    };
    for (const auto& c : cases) {
        EXPECT_EQ(h->Seek(Value(c.key), c.soft), c.found) << c.key;
        EXPECT_EQ(h->Found(), c.found) << c.key;
        EXPECT_EQ(h->RecNo(), c.rec) << c.key;
        EXPECT_EQ(h->Eof(), c.eof) << c.key;
    }
    h->Seek(Value("ROSSI"));
    h->Skip();
    EXPECT_EQ(h->RecNo(), 5u);
    EXPECT_FALSE(h->Found());
    h->SetOrder(2);
    EXPECT_TRUE(h->Seek(Value(5)));
    EXPECT_EQ(h->RecNo(), 2u);
    EXPECT_FALSE(h->Seek(Value(6)));
    EXPECT_EQ(h->RecNo(), 3u);  // BIANCHI, 7
    EXPECT_TRUE(h->Seek(Value("10")));  // a text sought in a numeric order
    EXPECT_EQ(h->RecNo(), 1u);
    h->SetOrder(0);
    EXPECT_THROW(h->Seek(Value("X")), TableError);
    // Deleted records and filters are skipped by seeks too.
    h->SetOrder(1);
    h->Seek(Value("ROSSI"));
    ASSERT_TRUE(h->Lock());
    h->Delete();
    h->Unlock();
    EXPECT_TRUE(h->Seek(Value("ROSSI")));
    EXPECT_EQ(h->RecNo(), 5u);
    h->SetFilter(FieldFilter{"NUM", Value(10)});
    EXPECT_TRUE(h->Seek(Value("ROSSI")));
    EXPECT_EQ(h->RecNo(), 1u);
}

TEST_F(Cdx, ChangedKeyMovesTheRecordAndTheWalkGoesOn) {
    Handle* h = Make();
    for (const char* n : {"A", "B", "C", "D"}) {
        ASSERT_TRUE(h->Append());
        h->Put("NAME", Value(n));
    }
    h->Unlock();
    Handle* other = Tables::Open(Path("T"), "T_2", false);
    other->SetOrder(1);
    other->Seek(Value("B"));
    h->Goto(2);
    ASSERT_TRUE(h->Lock());
    h->Put("NAME", Value("Z"));
    h->Unlock();
    // The other handle's position is found again: from B (gone) the next is C.
    other->Skip();
    EXPECT_EQ(other->Get("NAME").Text().substr(0, 1), "C");
    EXPECT_EQ(Walk(other, 1), (std::vector<uint32_t>{1, 3, 4, 2}));
    EXPECT_TRUE(h->CheckIntegrity().ok);
}

TEST_F(Cdx, RebuildAndDropIndex) {
    Handle* h = Make(true);
    for (int i = 0; i < 50; ++i) {
        ASSERT_TRUE(h->Append());
        h->Put("NAME", Value(std::to_string(100 - i)));
    }
    h->CreateTag("BYNAME", "NUM");  // same name again: rebuilt on the new key, same number
    EXPECT_EQ(h->TagNumber("BYNAME"), 1);
    EXPECT_EQ(h->TagKey(1), "NUM");
    EXPECT_TRUE(h->CheckIntegrity().ok);
    EXPECT_THROW(h->CreateTag("BAD", "NOFIELD"), TableError);
    EXPECT_THROW(h->CreateTag("", "NAME"), TableError);
    h->DropIndex();
    EXPECT_EQ(h->TagCount(), 0);
    EXPECT_FALSE(std::filesystem::exists(Path("T.CDX")));
    EXPECT_EQ(uint8_t(FileBytes(Path("T.DBF"))[28]), 0);
    h->CreateTag("AGAIN", "NAME");
    EXPECT_EQ(Walk(h, 1).front(), 1u);  // "100" sorts before "51" as text
    h->Close();
    h = Tables::Open(Path("T"), "T_1", false);
    EXPECT_EQ(h->TagCount(), 1);
    EXPECT_TRUE(h->CheckIntegrity().ok);
}

}  // namespace
}  // namespace bruvano::test
