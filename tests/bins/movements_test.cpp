/*
 * Checks how a producer's movements are condensed into a balance, a last loan and a location for
 * three labels (FOR_BRUV), and the location pre-fill (BRUV_LOCA). It also checks the code key and
 * the creation and indexing of the table. Each fixture test creates an empty indexed table,
 * appends committed rows, then reads the labels back through callbacks. Order among movements
 * comes from the dates. Movements on one date follow append order, as the worked examples show.
 */
#include "bins/movements.h"

#include <gtest/gtest.h>

#include "bins/movements_fixture.h"

#include "shell/settings.h"
#include "shell/shell_fixture.h"
#include "shell/tables.h"

namespace bruvano {
namespace {

using test::ShellTest;

// The smallest row AppendMovements takes; every row gets the name PRODUTTORE.
struct Move {
    const char* date;
    int lent;
    int returned;
    const char* place;
    bool milled;
    int code;
};

class Movements : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        test::CreateMovementsTable();
        // Notices raised by table creation are dropped, so tests see only their own events.
        ui.events.clear();
    }
    void Add(const std::vector<Move>& moves) {
        test::AppendMovements(moves);
    }
    // What FOR_BRUV puts into its three labels.
    struct Shown {
        Value balance, loan, location;
    };
    Shown Show(double code) {
        Shown s;
        FOR_BRUV(
            code, [&](const Value& v) { s.balance = v; }, [&](const Value& v) { s.loan = v; },
            [&](const Value& v) { s.location = v; });
        return s;
    }
    // "VECCHIO" stays when BRUV_LOCA never calls the setter, which shows the field was left alone.
    std::string Prefill(double code) {
        std::string field = "VECCHIO";
        EXPECT_TRUE(BRUV_LOCA([&](const Value& v) { field = v.Text(); }, code));
        return field;
    }

    struct : TextLabel {
        void SetText(const std::string&) override {}
    } label_;
    struct : ProgressMeter {
        void Set(double) override {}
    } meter_;
};

// The worked example: producer 42 in date order, the last two on one date.
const std::vector<Move> kProducer42 = {
    {"05-10-2024", 10, 0, "", false, 42},
    {"12-10-2024", 0, 6, "A3", false, 42},
    {"20-10-2024", 4, 4, "B1", true, 42},
    {"20-10-2024", 0, 2, "C2", false, 42},
};

// Lent 10 + 4 = 14 and returned 6 + 4 + 2 = 12 give a balance of 2. The last loan is 4 on
// 20-10-2024. Of the two movements that date, C2 was appended later.
TEST_F(Movements, WorkedExampleAmongNeighboursAppendedOutOfOrder) {
    // The order comes from the dates, not from the appends; 41 and 43 stand on both sides.
    Add({{"01-10-2024", 3, 0, "Z9", false, 41}, kProducer42[0], {"01-09-2024", 7, 0, "X1", false, 43},
         kProducer42[1], kProducer42[2], kProducer42[3]});
    Shown s = Show(42);
    EXPECT_EQ(s.balance, Value(2.0));
    EXPECT_EQ(s.loan, Value("nr.  4  il  20-10-2024"));
    EXPECT_EQ(s.location, Value("C2"));
    EXPECT_EQ(Prefill(42), "C2" + std::string(28, ' '));
}

TEST_F(Movements, WorkedExampleInAppendOrder) {
    Add(kProducer42);
    Shown s = Show(42);
    EXPECT_EQ(s.balance, Value(2.0));
    EXPECT_EQ(s.loan, Value("nr.  4  il  20-10-2024"));
    EXPECT_EQ(s.location, Value("C2"));
    EXPECT_EQ(Prefill(42), "C2" + std::string(28, ' '));
    EXPECT_TRUE(boxes.empty());
}

// Worked balances: 7 gives 2 − 5 = −3, with D4 trimmed. For 8, 17 − 3 = 14 and the later loan of
// 12 wins. For 9, three returns give −3 with no loan; F2 is milled and the blank is skipped,
// leaving F1. For 10, 100 − 1 = 99. For 11, 6 − 3 = 3, and the location K1 is taken since K2 is a
// loan.
TEST_F(Movements, EdgeCases) {
    Add({
        // 7: returned more than borrowed.
        {"01-10-2024", 2, 0, "", false, 7},
        {"02-10-2024", 0, 5, "  D4  ", false, 7},
        // 8: two movements lending and returning on one date: the later appended wins both.
        {"03-10-2024", 5, 1, "E1", false, 8},
        {"03-10-2024", 12, 2, "E2", false, 8},
        // 9: a newer milled location and a newer blank one are skipped.
        {"01-10-2024", 0, 1, "F1", false, 9},
        {"02-10-2024", 0, 1, "F2", true, 9},
        {"03-10-2024", 0, 1, "", false, 9},
        // 10 follows 9 directly and must not count for it.
        {"04-10-2024", 100, 1, "G1", false, 10},
        // 11: a newer loan that an earlier version stored with a location holds no full bins.
        {"01-10-2024", 0, 3, "K1", false, 11},
        {"02-10-2024", 6, 0, "K2", false, 11},
    });
    struct Case {
        double code;
        double balance;
        const char* loan;
        const char* location;
    } cases[] = {
        {6, 0, "", ""},  // no movements
        {7, -3, "nr.  2  il  01-10-2024", "D4"},
        {8, 14, "nr.  12  il  03-10-2024", "E2"},
        {9, -3, "", "F1"},
        {10, 99, "nr.  100  il  04-10-2024", "G1"},
        {11, 3, "nr.  6  il  02-10-2024", "K1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        Shown s = Show(c.code);
        EXPECT_EQ(s.balance, Value(c.balance));
        EXPECT_EQ(s.loan, Value(c.loan));
        EXPECT_EQ(s.location, Value(c.location));
        // The pre-fill is the same location padded to the 30-character field.
        std::string padded = c.location;
        padded.resize(30, ' ');
        EXPECT_EQ(Prefill(c.code), padded);
    }
}

TEST_F(Movements, DeletedMovementsDoNotCount) {
    Add({{"01-10-2024", 4, 0, "", false, 5}, {"02-10-2024", 3, 0, "H1", false, 5}});
    Handle* h = OpenedTable(APRI_DB(kMovementsTable));
    ASSERT_NE(h, nullptr);
    h->GoBottom();
    // The record is locked before it is deleted.
    ASSERT_TRUE(R_LOCK(*h));
    h->Delete();
    h->Close();
    // With H1 deleted only the first loan remains: balance 4, and no location, since its place is
    // blank.
    Shown s = Show(5);
    EXPECT_EQ(s.balance, Value(4.0));
    EXPECT_EQ(s.loan, Value("nr.  4  il  01-10-2024"));
    EXPECT_EQ(s.location, Value(""));
}

// Absent callbacks are skipped. FreeSlot 1 shows every handle was closed afterwards.
TEST_F(Movements, LabelsThatAreAbsentAreSkippedAndNoHandleStaysOpen) {
    Add(kProducer42);
    Value loan;
    FOR_BRUV(42, {}, [&](const Value& v) { loan = v; }, {});
    EXPECT_EQ(loan, Value("nr.  4  il  20-10-2024"));
    EXPECT_EQ(Tables::FreeSlot(), 1);
}

// Codes are written right-aligned in five characters. Any code needing a sixth character, such as
// 100000 or −10000, has no key.
TEST(ProducerCodeKeys, FiveCharactersRightAligned) {
    EXPECT_EQ(ProducerCodeKey(42), "   42");
    EXPECT_EQ(ProducerCodeKey(1), "    1");
    EXPECT_EQ(ProducerCodeKey(0), "    0");
    EXPECT_EQ(ProducerCodeKey(99999), "99999");
    EXPECT_EQ(ProducerCodeKey(-9999), "-9999");
    EXPECT_EQ(ProducerCodeKey(100000), std::nullopt);
    EXPECT_EQ(ProducerCodeKey(-10000), std::nullopt);
}

TEST_F(Movements, CodesBeyondFiveDigitsFindNothing) {
    // Tag 6 keeps such codes as five asterisks; two of them must not mix.
    Add({{"01-10-2024", 5, 0, "J1", false, 100000}, {"01-10-2024", 9, 0, "J2", false, 100001},
         {"01-10-2024", 1, 0, "J3", false, 99999}});
    // Neither code beyond five digits finds anything. A neighbour with 99999 keeps its own balance
    // of 1.
    Shown s = Show(100000);
    EXPECT_EQ(s.balance, Value(0.0));
    EXPECT_EQ(s.loan, Value(""));
    EXPECT_EQ(s.location, Value(""));
    EXPECT_EQ(Prefill(100001), std::string(30, ' '));
    EXPECT_EQ(Show(99999).balance, Value(1.0));
}

TEST_F(Movements, ABusyTableLeavesTheLabelsAsTheyWere) {
    Add(kProducer42);
    // The table is held open under another alias. Each call asks once, and the false reply gives
    // up, so two boxes are shown and no label or field is touched.
    ASSERT_NE(Tables::Open(kMovementsTable, "OTHER", true, 200), nullptr);
    answers = {false};
    bool called = false;
    FOR_BRUV(42, [&](const Value&) { called = true; });
    answers = {false};
    EXPECT_EQ(Prefill(42), "VECCHIO");
    EXPECT_FALSE(called);
    EXPECT_EQ(boxes.size(), 2u);
}

class MovementsTable : public ShellTest {};

// BRV_DB returns 2 after creating both files, 1 while only the index is missing, and 0 once the
// index is built. The rebuild moves its meter from 0 to 100 in steps of 10.
TEST_F(MovementsTable, CreationCountsAndRebuild) {
    PRG_INIT();
    EXPECT_EQ(BRV_DB(), 2);
    EXPECT_EQ(ui.Texts("notice"),
              std::vector<std::string>{Prg().PRG_TIT + "|Generazione Archivio Prestiti/Restituzioni Bruvano in corso ..."});
    EXPECT_TRUE(FileExists("BRUVANO.DBF"));
    EXPECT_TRUE(FileExists("BRUVANO.FPT"));
    ui.events.clear();
    EXPECT_EQ(BRV_DB(), 1);  // the index is still missing; no notice
    EXPECT_TRUE(ui.events.empty());

    test::ScriptUi& u = ui;
    auto dlg = u.OpenProgress("t");
    EXPECT_EQ(BRV_IDX(dlg->Label(), dlg->Meter()), 0u);
    EXPECT_EQ(u.Texts("label"),
              std::vector<std::string>{"Ricostruzione Indice Prestiti/Restituzioni Bruvano in corso ..."});
    EXPECT_EQ(u.Meter(), (std::vector<double>{0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100}));
    EXPECT_EQ(BRV_DB(), 0);
    EXPECT_EQ(Tables::FreeSlot(), 1);  // every table closed

    Handle* h = OpenedTable(APRI_DB(kMovementsTable));
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(h->FieldCount(), 18);
    // Starts at 1 for the record's deletion-flag byte, so the 18 widths add up to 377.
    int len = 1;
    for (int i = 1; i <= 18; ++i) {
        const auto& f = h->Field(i);
        const auto& d = MovementFields()[i - 1];
        EXPECT_EQ(f.name, d.name);
        EXPECT_EQ(f.type, d.type);
        EXPECT_EQ(f.width, d.width);
        len += f.width;
    }
    EXPECT_EQ(len, 378);
    // The nine index tags with their key expressions, in tag order.
    const char* tags[][2] = {{"ELECLV1", "DTOS(DATAREG)-DESFOR"}, {"FORNIT2", "DESFOR-DTOS(DATAREG)"},
                             {"PRESTA3", "DATI"}, {"RESICS4", "RESI"}, {"LOCAZI5", "LOCAZIO"},
                             {"CODFOR6", "Str(CODFOR,5)-DTOS(DATAREG)"}, {"MOLITU7", "MOLE"},
                             {"DATMOL8", "DATAMOLE"}, {"RIELOC9", "LOCAZIO-DTOS(DATAREG)"}};
    ASSERT_EQ(h->TagCount(), 9);
    for (int n = 1; n <= 9; ++n) {
        EXPECT_EQ(h->TagName(n), tags[n - 1][0]);
        EXPECT_EQ(h->TagKey(n), tags[n - 1][1]);
    }
}

}  // namespace
}  // namespace bruvano
