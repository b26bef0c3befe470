/*
 * Tests creating and reindexing the operators table, and the level rule that reads the logged
 * operator's level from the program state. OperatorsTable runs PRG_INIT over the shell fixture.
 * Its TearDown puts PRG_LVOP back to 9 because the level test changes it. Rebuild runs OPE_IDX
 * with a progress dialog and returns its count.
 */
#include "operators/optable.h"

#include <gtest/gtest.h>

#include "shell/settings.h"
#include "shell/shell_fixture.h"
#include "shell/tables.h"

namespace bruvano {
namespace {

using test::ShellTest;

class OperatorsTable : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        PRG_INIT();
    }
    void TearDown() override {
        Prg().PRG_LVOP = 9;
        ShellTest::TearDown();
    }
    std::optional<uint32_t> Rebuild() {
        auto dlg = ui.OpenProgress("t");
        return OPE_IDX(dlg->Label(), dlg->Meter());
    }
};

TEST_F(OperatorsTable, CreationCountsAndNoticeOnlyWhenCreating) {
    // OPE_DB returns 2 when it creates the table, with the only notice shown. It returns 1 on
    // later calls until OPE_IDX has run, and 0 after. No memo file is made.
    EXPECT_EQ(OPE_DB(), 2);
    EXPECT_EQ(ui.Texts("notice"), std::vector<std::string>{Prg().PRG_TIT + "|Generazione archivio Operatori in corso ..."});
    EXPECT_FALSE(FileExists("OPERATOR.FPT"));
    EXPECT_EQ(OPE_DB(), 1);
    EXPECT_EQ(Rebuild(), 0u);
    EXPECT_EQ(OPE_DB(), 0);
    EXPECT_EQ(ui.Texts("notice").size(), 1u);
}

TEST_F(OperatorsTable, PasswordBytesOfAnyValueSurviveTheRebuild) {
    OPE_DB();
    Rebuild();
    Handle* h = OpenedTable(APRI_DB(kOperatorsTable));
    ASSERT_NE(h, nullptr);
    // Ten raw bytes of mixed values, set with an explicit length so the NUL stays.
    const std::string pw("\x00\xFF\x1A\x0D \x80zQ\x01\x7F", 10);
    ASSERT_TRUE(h->Append());
    h->Put("CODOPE", Value(7));
    h->Put("DESOPE", Value("MARIO"));
    h->Put("LIVOPE", Value(9));
    h->PutRaw("PASSWORD", pw);
    ASSERT_TRUE(h->Append());
    h->Put("CODOPE", Value(3));
    h->Delete();
    h->Close();
    // The deleted record with code 3 is left out, so the rebuild counts only 1. The raw password
    // bytes come back unchanged.
    EXPECT_EQ(Rebuild(), 1u);
    h = OpenedTable(APRI_DB(kOperatorsTable));
    h->SetOrder(1);
    ASSERT_TRUE(h->Seek(Value(7.0)));
    EXPECT_EQ(h->GetRaw("PASSWORD"), pw);
    EXPECT_EQ(h->TagName(2), "DESOPE2");
}

TEST_F(OperatorsTable, LevelRuleReadsTheLoggedOperator) {
    struct Case {
        int level;
        int mode;
        Value third;
        int expected;
    } cases[] = {
        {9, 3, Value("SUPER"), 3}, {5, 3, Value("SUPER"), 4}, {0, 1, Value(), 4},
        {1, 1, Value(), 1},        {1, 2, Value(), 4},        {2, 3, Value(), 4},
    };
    for (const auto& c : cases) {
        Prg().PRG_LVOP = c.level;
        // OPE_LIVE takes its level from Prg().PRG_LVOP and applies the same rule as OpeLive.
        EXPECT_EQ(OPE_LIVE(c.mode, Value(), c.third), c.expected) << c.level << " " << c.mode;
    }
}

}  // namespace
}  // namespace bruvano
