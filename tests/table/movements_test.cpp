// The movements table with its nine tags: the orders the bins screens rely on.
#include <gtest/gtest.h>

#include "table_fixture.h"

namespace bruvano::test {
namespace {

class Movements : public TableTest {
protected:
    void SetUp() override {
        TableTest::SetUp();
        Tables::Create(Path("BRUVANO"), MovementFields());
        h_ = Tables::Open(Path("BRUVANO"), "BRU_1", true);
        for (auto [name, key] : MovementTags()) h_->CreateTag(name, key);
        h_->Close();
        h_ = Tables::Open(Path("BRUVANO"), "BRU_1", false);
    }
    uint32_t Add(const char* date, const char* name, double code, const char* loc = "", int dati = 0, int resi = 0,
                 bool mole = false) {
        EXPECT_TRUE(h_->Append());
        h_->Put("DATAREG", Value(*Date::Parse(date)));
        h_->Put("DESFOR", Value(name));
        h_->Put("CODFOR", Value(code));
        h_->Put("LOCAZIO", Value(loc));
        h_->Put("DATI", Value(dati));
        h_->Put("RESI", Value(resi));
        h_->Put("MOLE", Value(mole));
        h_->Unlock();
        return h_->RecNo();
    }
    std::vector<uint32_t> Order(int n) {
        h_->SetOrder(n);
        std::vector<uint32_t> v;
        for (h_->GoTop(); !h_->Eof(); h_->Skip()) v.push_back(h_->RecNo());
        return v;
    }
    Handle* h_ = nullptr;
};

TEST_F(Movements, KeyOrders) {
    uint32_t rossi = Add("05-10-2024", "ROSSI", 42, "B1");
    uint32_t anna = Add("06-10-2024", "ROSSI ANNA", 7, "A3");
    uint32_t blank = Add("07-10-2024", "BIANCHI", 8, "");
    uint32_t rossi2 = Add("01-10-2024", "ROSSI", 42, "A3");
    // Tag 2: the name without its blanks, then the date digits: ROSSI ANNA before ROSSI.
    EXPECT_EQ(Order(2), (std::vector<uint32_t>{blank, anna, rossi2, rossi}));
    // Tag 1: date first.
    EXPECT_EQ(Order(1), (std::vector<uint32_t>{rossi2, rossi, anna, blank}));
    // Tag 9: a blank location sorts first (date digits at the key's start), then by date.
    EXPECT_EQ(Order(9), (std::vector<uint32_t>{blank, rossi2, anna, rossi}));
    // Tag 6: code text of five characters, then date.
    EXPECT_EQ(Order(6), (std::vector<uint32_t>{anna, blank, rossi2, rossi}));
    h_->SetOrder(6);
    EXPECT_TRUE(h_->Seek(Value("   42")));
    EXPECT_EQ(h_->RecNo(), rossi2);
    EXPECT_TRUE(h_->Seek(Value("   4220241005")));
    EXPECT_EQ(h_->RecNo(), rossi);
    EXPECT_TRUE(h_->CheckIntegrity().ok);
}

TEST_F(Movements, EqualKeysStandInAppendOrderAndOverflowingCodes) {
    std::vector<uint32_t> same;
    for (int i = 0; i < 40; ++i) same.push_back(Add("20-10-2024", "VERDI", 5, "C2", i % 3, 0, i % 2));
    uint32_t big = Add("20-10-2024", "VERDI", 100000, "C2");
    uint32_t big2 = Add("20-10-2024", "VERDI", 123456, "C2");
    // Str(100000,5) is five asterisks: both big codes share that key, after the digits.
    std::vector<uint32_t> tag6 = Order(6);
    ASSERT_EQ(tag6.size(), 42u);
    EXPECT_EQ(std::vector<uint32_t>(tag6.begin(), tag6.begin() + 40), same);
    EXPECT_EQ(tag6[40], big);
    EXPECT_EQ(tag6[41], big2);
    h_->SetOrder(6);
    EXPECT_FALSE(h_->Seek(Value("100000")));
    EXPECT_TRUE(h_->Seek(Value("*****")));
    // Tag 7 on the logical: F before T, each in append order.
    std::vector<uint32_t> tag7 = Order(7);
    EXPECT_EQ(tag7.front(), same[0]);
    EXPECT_EQ(tag7.back(), same[39]);
    h_->SetOrder(7);
    EXPECT_TRUE(h_->Seek(Value(true)));
    EXPECT_EQ(h_->RecNo(), same[1]);
    // Tag 3 on a number: DATI 0, 1, 2 groups.
    h_->SetOrder(3);
    EXPECT_TRUE(h_->Seek(Value(2)));
    EXPECT_EQ(h_->RecNo(), same[2]);
    EXPECT_TRUE(h_->CheckIntegrity().ok);
}

TEST_F(Movements, BalanceWalkThroughTag6) {
    // The worked example of producer 42, and a neighbour code that must not count.
    Add("05-10-2024", "ROSSI", 42, "", 10, 0);
    Add("12-10-2024", "ROSSI", 42, "A3", 0, 6);
    Add("20-10-2024", "ROSSI", 42, "B1", 4, 4, true);
    Add("20-10-2024", "ROSSI", 43, "X9", 50, 0);
    Add("20-10-2024", "ROSSI", 42, "C2", 0, 2);
    h_->SetOrder(6);
    double balance = 0;
    std::string loc;
    char code[8];
    snprintf(code, sizeof code, "%5d", 42);
    for (h_->Seek(Value(code)); !h_->Eof() && h_->Get("CODFOR").Number() == 42; h_->Skip()) {
        balance += h_->Get("DATI").Number() - h_->Get("RESI").Number();
        if (h_->Get("LOCAZIO").Text() != std::string(30, ' ') && !h_->Get("MOLE").Logical())
            loc = h_->Get("LOCAZIO").Text().substr(0, 2);
    }
    EXPECT_EQ(balance, 2);
    EXPECT_EQ(loc, "C2");
}

}  // namespace
}  // namespace bruvano::test
