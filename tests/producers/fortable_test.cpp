/*
 * Creates the producers table in a scratch setting and checks what FOR_DB returns, how the FOR_IDX
 * rebuild packs away deleted records and builds the orders, and what the rebuild returns. Each
 * test calls FOR_DB before rebuilding and reopens the table with APRI_DB after each rebuild.
 */
#include "producers/fortable.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "shell/settings.h"
#include "shell/shell_fixture.h"
#include "shell/tables.h"

namespace bruvano {
namespace {

using test::ShellTest;

class ProducersTable : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        PRG_INIT();
    }
    // Runs FOR_IDX under a progress dialog and passes on its result, which the tests compare with
    // the number of records left after the pack.
    std::optional<uint32_t> Rebuild() {
        auto dlg = ui.OpenProgress("t");
        return FOR_IDX(dlg->Label(), dlg->Meter());
    }
};

// FOR_DB is expected to give 2 when it creates the files, 1 while they exist without the
// FORNITO.CDX index, and 0 after a rebuild.
TEST_F(ProducersTable, CreationCounts) {
    EXPECT_EQ(FOR_DB(), 2);
    EXPECT_EQ(ui.Texts("notice").size(), 1u);
    EXPECT_TRUE(FileExists("FORNITO.DBF"));
    EXPECT_TRUE(FileExists("FORNITO.FPT"));
    EXPECT_EQ(FOR_DB(), 1);
    EXPECT_EQ(Rebuild(), 0u);
    EXPECT_EQ(FOR_DB(), 0);
    std::filesystem::remove("FORNITO.CDX");
    EXPECT_EQ(FOR_DB(), 1);
    EXPECT_EQ(ui.Texts("notice").size(), 1u);  // only the creation shows it
}

TEST_F(ProducersTable, RebuildPacksAndOrdersByCodeNameAndBirthDate) {
    FOR_DB();
    Rebuild();
    Handle* h = OpenedTable(APRI_DB(kProducersTable));
    ASSERT_NE(h, nullptr);
    struct P {
        int code;
        const char* name;
        const char* born;
        bool deleted;
    } ps[] = {{10, "VERDI", "03-03-1970", false},
              {2, "BIANCHI", "01-01-1980", true},
              {9, "\xC0LVARO", "02-02-1960", false},
              {100, "ROSSI", "", false}};
    for (const auto& p : ps) {
        ASSERT_TRUE(h->Append());
        h->Put("CODFOR", Value(p.code));
        h->Put("DESFOR", Value(p.name));
        if (*p.born) h->Put("NATOIL", Value(*Date::Parse(p.born)));
        h->Put("NOTEFOR", Value("nota"));
        if (p.deleted) h->Delete();
        h->Commit();
    }
    h->Close();
    // Four records are appended and BIANCHI is marked deleted, so the pack keeps three.
    EXPECT_EQ(Rebuild(), 3u);
    h = OpenedTable(APRI_DB(kProducersTable));
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->RecCount(), 3u);
    auto walk = [&](int order) {
        h->SetOrder(order);
        std::string s;
        for (h->GoTop(); !h->Eof(); h->Skip()) s += std::to_string(static_cast<int>(h->Get("CODFOR").Number())) + " ";
        return s;
    };
    EXPECT_EQ(walk(1), "9 10 100 ");   // numeric, not text order
    EXPECT_EQ(walk(2), "9 100 10 ");   // À right after A, not after Z as in byte order
    EXPECT_EQ(walk(14), "100 9 10 ");  // the empty birth date first
    EXPECT_TRUE(h->Seek(Value(10.0)));
    // The memo note still reads back after the pack.
    EXPECT_EQ(h->Get("NOTEFOR").Text(), "nota");
}

TEST_F(ProducersTable, EveryRecordDeletedLeavesAnEmptyTable) {
    FOR_DB();
    Rebuild();
    Handle* h = OpenedTable(APRI_DB(kProducersTable));
    ASSERT_TRUE(h->Append());
    h->Put("CODFOR", Value(1));
    h->Delete();
    h->Close();
    // A table whose only record is deleted packs down to zero records.
    EXPECT_EQ(Rebuild(), 0u);
}

}  // namespace
}  // namespace bruvano
