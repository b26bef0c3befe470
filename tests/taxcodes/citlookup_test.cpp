#include "taxcodes/citlookup.h"

#include <gtest/gtest.h>

#include "shell/settings.h"
#include "shell/shell_fixture.h"
#include "shell/tables.h"
#include "table/strings.h"
#include "taxcodes/comuni.h"
#include "taxcodes/taxcodes.h"

namespace bruvano {
namespace {

class CitLookup : public test::ShellTest {
protected:
    void SetUp() override {
        test::ShellTest::SetUp();
        PRG_INIT();
        CIT_DB();
        auto dlg = ui.OpenProgress("t");
        CIT_IDX(dlg->Label(), dlg->Meter());
    }
    void Add(const char* code, const char* name, const char* prov, const char* cap) {
        Handle* h = OpenedTable(APRI_DB(kMunicipalitiesTable));
        ASSERT_NE(h, nullptr);
        ASSERT_TRUE(h->Append());
        h->Put("CODICE", Value(code));
        h->Put("COMUNE", Value(name));
        h->Put("PROV", Value(prov));
        h->Put("CAP", Value(cap));
        h->Close();
    }
    // Where a seek of `name` leaves the handle, and whether it matched.
    std::pair<bool, std::string> Seek(const std::string& name) {
        Handle* h = OpenedTable(APRI_DB(kMunicipalitiesTable));
        bool match = SeekMunicipality(*h, name);
        std::string at = h->Eof() ? "<eof>" : h->Get("COMUNE").Text();
        h->Close();
        return {match, RTrim(at)};
    }
};

TEST_F(CitLookup, ExactNamesMatchAndOthersStandWhereThePickerOpens) {
    EXPECT_EQ(Seek("ROMA"), std::make_pair(false, std::string("<eof>")));  // an empty table
    Add("H501", "ROMA", "RM", "00100");
    Add("F205", "MILANO", "MI", "20100");
    Add("H502", "ROMANO", "BG", "24058");
    Add("A001", "Abano", "PD", "35031");
    struct Case { const char* typed; bool match; const char* at; } cases[] = {
        {"ROMA", true, "ROMA"},
        {"  ROMA ", true, "ROMA"},       // blanks at either end do not count
        {"ROM", false, "ROMA"},          // the beginning of a longer name
        {"ROMAN", false, "ROMANO"},
        {"roma", false, "ROMANO"},       // small letters sort after the capitals: past the end
        {"", false, "Abano"},            // an empty name: the first name
        {"ZZZ", false, "ROMANO"},        // beyond the last name: the last row
        {"Abano", true, "Abano"},
    };
    for (const auto& c : cases) EXPECT_EQ(Seek(c.typed), std::make_pair(c.match, std::string(c.at))) << c.typed;
    EXPECT_EQ(CadastralCode("ROMA"), "H501");
    EXPECT_EQ(CadastralCode("ROM"), std::nullopt);
    EXPECT_EQ(CadastralCode(""), std::nullopt);
    EXPECT_EQ(Tables::FreeSlot(), 1);  // every handle closed again
    EXPECT_EQ(MakeFiscalCode("ROSSI MARIO", "M", Date::FromYmd(1980, 1, 1), "ROMA", CadastralCode), "RSSMRA80A01H501U");
}

// Rows written by hand or by other tools: the code goes into a fiscal code in capitals, and a
// code that is no code counts as a municipality not found.
TEST_F(CitLookup, StoredCodesGoIntoTheFiscalCodeOnlyAsLetterAndThreeDigits) {
    Add("h501", "ROMA", "RM", "00100");
    Add("G27", "PAESE", "XX", "00000");
    const Date born = Date::FromYmd(1980, 1, 1);
    EXPECT_EQ(MakeFiscalCode("ROSSI MARIO", "M", born, "ROMA", CadastralCode), "RSSMRA80A01H501U");
    const std::string paese = MakeFiscalCode("ROSSI MARIO", "M", born, "PAESE", CadastralCode);
    EXPECT_EQ(paese.substr(0, 15), "RSSMRA80A01    ");
    EXPECT_EQ(paese, MakeFiscalCode("ROSSI MARIO", "M", born, "NESSUNO", CadastralCode));
}

}  // namespace
}  // namespace bruvano
