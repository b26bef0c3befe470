/*
 * Checks that the municipalities table is built and indexed in steps: CIT_DB is called again and
 * again and its result drops from 2 to 1 to 0 as creation and indexing are done, while CIT_IDX
 * returns how many rows it indexed. Two rows written by field position then show seven tags, one
 * per field, each ordering rows by its own field.
 */
#include "taxcodes/comuni.h"

#include <gtest/gtest.h>

#include "shell/settings.h"
#include "shell/shell_fixture.h"
#include "shell/tables.h"

namespace bruvano {
namespace {

using test::ShellTest;

TEST_F(ShellTest, MunicipalitiesTableCreatedEmptyAndIndexedByEveryField) {
    PRG_INIT();
    EXPECT_EQ(CIT_DB(), 2);
    EXPECT_EQ(ui.Texts("notice"), std::vector<std::string>{Prg().PRG_TIT + "|Generazione Archivio Comuni in corso ..."});
    // The same call now gives 1, and only after CIT_IDX has run does it give 0.
    EXPECT_EQ(CIT_DB(), 1);
    auto dlg = ui.OpenProgress("t");
    EXPECT_EQ(CIT_IDX(dlg->Label(), dlg->Meter()), 0u);
    EXPECT_EQ(ui.Texts("label"), std::vector<std::string>{"Ricostruzione Indice COMUNI in corso ..."});
    EXPECT_EQ(CIT_DB(), 0);

    Handle* h = OpenedTable(APRI_DB(kMunicipalitiesTable));
    ASSERT_NE(h, nullptr);
    const char* rows[][7] = {{"H501", "ROMA", "RM", "00100", "12", "058", "091"},
                             {"F205", "MILANO", "MI", "20100", "03", "015", "146"}};
    for (const auto& r : rows) {
        ASSERT_TRUE(h->Append());
        // Fields are put by 1-based position, so r[i] goes to field i+1, matching tag n on field n
        // below.
        for (int i = 0; i < 7; ++i) h->Put(i + 1, Value(r[i]));
    }
    h->Close();
    EXPECT_EQ(CIT_IDX(dlg->Label(), dlg->Meter()), 2u);
    h = OpenedTable(APRI_DB(kMunicipalitiesTable));
    ASSERT_EQ(h->TagCount(), 7);
    // Order n is on field n (CAP is the fourth tag but the fourth field too).
    for (int n = 1; n <= 7; ++n) {
        EXPECT_EQ(h->TagKey(n), h->Field(n).name);
        h->SetOrder(n);
        h->GoTop();
        // For n = 7, "091" < "146", so ROMA comes first; for n = 1, "F205" < "H501", so MILANO
        // does.
        const bool romaFirst = std::string(rows[0][n - 1]) < rows[1][n - 1];
        EXPECT_EQ(h->Get("COMUNE").Text().substr(0, 4), romaFirst ? "ROMA" : "MILA") << n;
    }
    EXPECT_EQ(h->Field(2).width, 30);
    EXPECT_EQ(h->Field(7).width, 3);
}

}  // namespace
}  // namespace bruvano
