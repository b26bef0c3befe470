#include "bins/milling.h"

#include <gtest/gtest.h>

#include "bins/movements_fixture.h"

#include "bins/movements.h"
#include "shell/settings.h"
#include "shell/shell_fixture.h"
#include "shell/tables.h"

namespace bruvano {
namespace {

using test::ShellTest;

struct Move {
    const char* date;
    int lent;
    int returned;
    const char* place;
    bool milled;
    int code;
    const char* numbers = "";
};

class Milling : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        test::CreateMovementsTable();
        ui.events.clear();
    }
    void Add(const std::vector<Move>& moves) {
        test::AppendMovements(moves);
    }
    // MOLE and DATAMOLE of a record, as "T 15-11-2024".
    static std::string Milled(uint32_t recno) {
        Handle* h = OpenedTable(APRI_DB(kMovementsTable));
        if (!h) return "not open";
        h->Goto(recno);
        std::string s = std::string(h->Get("MOLE").Logical() ? "T " : "F ") + h->Get("DATAMOLE").AsDate().Format();
        h->Close();
        return s;
    }
    static std::vector<std::string> Places(const std::vector<MillRow>& rows) {
        std::vector<std::string> v;
        for (const auto& r : rows) v.push_back(r.locazio.substr(0, r.locazio.find(' ')));
        return v;
    }
};

// The worked example of the movements table, with producers 41 and 43 on both sides:
// 42 lends 10, returns 6 at A3, lends 4 and returns 4 at B1 (milled), returns 2 at C2.
const std::vector<Move> kExample = {
    {"01-10-2024", 0, 3, "A3", false, 41},        // 1
    {"05-10-2024", 10, 0, "", false, 42},         // 2
    {"12-10-2024", 0, 6, "A3", false, 42, "1-6"}, // 3
    {"01-09-2024", 0, 7, "C2", false, 43},        // 4
    {"20-10-2024", 4, 4, "B1", true, 42},         // 5
    {"20-10-2024", 0, 2, "C2", false, 42, "7 8"}, // 6
};
const Date kNov15 = *Date::Parse("15-11-2024");

TEST_F(Milling, WaitingMovementsOfTheWorkedExample) {
    Add(kExample);
    auto rows = WaitingMovements(42);
    ASSERT_TRUE(rows.has_value());
    ASSERT_EQ(rows->size(), 2u);
    EXPECT_EQ((*rows)[0], (MillRow{*Date::Parse("12-10-2024"), 6, "A3" + std::string(28, ' '), " ", 3,
                                   "1-6" + std::string(37, ' ')}));
    EXPECT_EQ((*rows)[1], (MillRow{*Date::Parse("20-10-2024"), 2, "C2" + std::string(28, ' '), " ", 6,
                                   "7 8" + std::string(37, ' ')}));
    // Nothing waits for a producer without movements, nor for one whose only one is milled.
    Add({{"01-10-2024", 0, 5, "E1", true, 50}, {"01-10-2024", 5, 0, "", false, 50}});
    for (double code : {0.0, 44.0, 50.0}) {
        SCOPED_TRACE(code);
        rows = WaitingMovements(code);
        ASSERT_TRUE(rows.has_value());
        EXPECT_TRUE(rows->empty());
    }
    EXPECT_TRUE(boxes.empty());
}

TEST_F(Milling, OnlyReturnedBinsWaitAndDateOrderDecides) {
    // Appended out of date order. A loan that an earlier version stored with a location holds
    // no full bins; one that lends and returns at once does.
    Add({{"20-10-2024", 0, 1, "Z9", false, 7}, {"10-10-2024", 3, 0, "Y1", false, 7},
         {"12-10-2024", 2, 2, "X5", false, 7}, {"15-10-2024", 0, 2, "   ", false, 7}});
    auto rows = WaitingMovements(7);
    ASSERT_TRUE(rows.has_value());
    EXPECT_EQ(Places(*rows), (std::vector<std::string>{"X5", "Z9"}));
    EXPECT_EQ((*rows)[0].resi, 2);
}

TEST_F(Milling, ProducerFoundFromALocation) {
    Add(kExample);
    Add({{"01-11-2024", 0, 1, "D1", true, 60},     // milled: passed over
         {"02-11-2024", 0, 1, "D1", false, 61},    // the first waiting at D1
         {"03-11-2024", 0, 1, "D1", false, 62},
         {"04-11-2024", 0, 1, "D10", false, 63},
         {"05-11-2024", 4, 0, "E5", false, 64},    // a loan given a location: no full bins
         {"05-11-2024", 4, 0, "E6", false, 65},
         {"06-11-2024", 0, 2, "E6", false, 66}});
    struct Case {
        const char* typed;
        std::optional<double> code;
    } cases[] = {
        {"A3", 41},           // 41's movement was appended first
        {"  C2  ", 43},       // trimmed
        {"B1", std::nullopt}, // only milled movements there
        {"D1", 61},
        {"D10", 63},
        {"E5", std::nullopt},
        {"E6", 66},           // the loan appended first is passed over
        {"D", std::nullopt},  // no location is just "D"
        {"c2", 43},           // whatever the case
        {"   ", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(ProducerAtLocation(c.typed), c.code);
    }
    EXPECT_EQ(ProducerFieldText(61), "    61");
    EXPECT_EQ(ProducerFieldText(123456), "123456");
}

// F2 stores a location as typed and F3 types it in capitals: the bins waiting there are found
// whatever the case of either, the first waiting one in location order (capitals first).
TEST_F(Milling, LocationFoundWhateverTheCaseItWasStoredIn) {
    Add({{"01-11-2024", 0, 1, "b2", false, 70},
         {"02-11-2024", 0, 1, "B2X", false, 71},        // begins like B2, is not B2
         {"03-11-2024", 0, 1, "mag nord", false, 72},   // appended first, yet last in the index
         {"04-11-2024", 0, 1, "MAG NORD", true, 73},    // milled: passed over
         {"05-11-2024", 0, 1, "Mag Nord", false, 74},
         {"06-11-2024", 0, 1, "citt\xE0 1", false, 75},
         {"07-11-2024", 0, 1, "pORTICO", false, 76},
         {"08-11-2024", 0, 1, "POrtico", false, 77}});
    struct Case {
        const char* typed;
        std::optional<double> code;
    } cases[] = {
        {"B2", 70},           // as F3 turns "b2" into capitals
        {"b2", 70},
        {"B2x", 71},
        {"MAG NORD", 74},
        {"mag nord", 74},
        {"CITT\xC0 1", 75},  // accented capitals too
        {"PORTICO", 77},      // capitals before small letters, letter by letter
        {"B", std::nullopt},
        {"MAG", std::nullopt},
        {"MAG NORDS", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(ProducerAtLocation(c.typed), c.code);
    }
}

TEST_F(Milling, MarkingWritesMilledAndDateOfChosenRowsOnly) {
    Add(kExample);
    auto rows = *WaitingMovements(42);
    ToggleMark(rows[0]);
    EXPECT_EQ(rows[0].mark, "X");
    EXPECT_EQ(rows[1].mark, " ");
    MillResult r = MarkMilled(rows, kNov15);
    EXPECT_TRUE(r.opened);
    EXPECT_EQ(r.written, 1);
    EXPECT_TRUE(r.refused.empty());
    EXPECT_EQ(Milled(3), "T 15-11-2024");
    EXPECT_EQ(Milled(6), "F   -  -    ");
    EXPECT_EQ(Milled(5), "T   -  -    ");  // milled in the movement dialog: left as it was
    EXPECT_EQ(Places(*WaitingMovements(42)), (std::vector<std::string>{"C2"}));

    // Select all, then unmark: nothing chosen, nothing written.
    rows = *WaitingMovements(42);
    MarkAll(rows);
    ToggleMark(rows[0]);
    EXPECT_EQ(rows[0].mark, "");
    EXPECT_EQ(MarkMilled(rows, kNov15).written, 0);
    EXPECT_EQ(MarkMilled({EmptyMillRow()}, kNov15).written, 0);
    EXPECT_TRUE(WaitingMovements(42)->size() == 1);
    EXPECT_TRUE(boxes.empty());
}

TEST_F(Milling, RowLockedElsewhereIsHandedBackNotCounted) {
    Add(kExample);
    auto rows = *WaitingMovements(42);
    MarkAll(rows);
    Handle* other = OpenedTable(APRI_DB(kMovementsTable));
    ASSERT_NE(other, nullptr);
    other->Goto(3);
    ASSERT_TRUE(other->Lock());

    // Cancel: A3 is skipped and handed back, C2 is still written.
    answers = {false};
    MillResult r = MarkMilled(rows, kNov15);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].kind, gui::MsgKind::RetryCancel);
    EXPECT_EQ(boxes[0].text, kLockBusyText);
    EXPECT_EQ(r.written, 1);
    ASSERT_EQ(r.refused.size(), 1u);
    EXPECT_EQ(r.refused[0].recno, 3u);
    EXPECT_EQ(Milled(3), "F   -  -    ");
    EXPECT_EQ(Milled(6), "T 15-11-2024");
    const std::string text = RefusedRowsText(r.refused, true);
    EXPECT_NE(text.find("SOLO IN PARTE"), std::string::npos);
    EXPECT_NE(text.find("12-10-2024  A3  1-6"), std::string::npos);

    // Retry: the other workstation lets go during the waits, and the row is written.
    answers = {true};
    ui.onWait = [&](int n) {
        if (n == 3) other->Unlock();
    };
    r = MarkMilled(r.refused, kNov15);
    EXPECT_EQ(r.written, 1);
    EXPECT_TRUE(r.refused.empty());
    EXPECT_EQ(Milled(3), "T 15-11-2024");
    other->Close();
}

TEST_F(Milling, MarksToggle) {
    MillRow r = EmptyMillRow();
    EXPECT_EQ(r.mark, "");
    ToggleMark(r);
    EXPECT_EQ(r.mark, "X");
    ToggleMark(r);
    EXPECT_EQ(r.mark, "");
}

}  // namespace
}  // namespace bruvano
