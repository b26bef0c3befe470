#include <gtest/gtest.h>

#include <map>

#include "taxcodes/taxcodes.h"

using namespace bruvano;

namespace {

const char* Name(TaxCheck s) {
    switch (s) {
        case TaxCheck::NotChecked: return "NotChecked";
        case TaxCheck::Valid: return "Valid";
        case TaxCheck::Wrong: return "Wrong";
    }
    return "?";
}

struct CheckCase {
    const char* text;
    TaxCheck expected;
};

CadastralLookup TableOf(std::map<std::string, std::string> rows) {
    return [rows](std::string_view name) -> std::optional<std::string> {
        auto it = rows.find(std::string(name));
        if (it == rows.end()) return std::nullopt;
        return it->second;
    };
}

const Date k1Jan1980 = Date::FromYmd(1980, 1, 1);

}  // namespace

TEST(VatNumber, ChecksOnlyElevenCharacters) {
    const CheckCase cases[] = {
        {"12345678903", TaxCheck::Valid},
        {"12345678901", TaxCheck::Wrong},
        {"00000000000", TaxCheck::Valid},
        {"  12345678903  ", TaxCheck::Valid},  // blanks at either end are not part of it
        {"", TaxCheck::NotChecked},
        {"           ", TaxCheck::NotChecked},
        {"1234567890", TaxCheck::NotChecked},
        {"123456789031", TaxCheck::NotChecked},
        {"A0000000000", TaxCheck::Valid},      // letters count as zeros
        {"1234567890A", TaxCheck::Wrong},      // ... also in the check position
        {"ABCDEFGHIJ0", TaxCheck::Valid},
        {"12 45678906", TaxCheck::Valid},      // an inner blank counts 0
    };
    for (const auto& c : cases)
        EXPECT_STREQ(Name(CheckVatNumber(c.text).status), Name(c.expected)) << '"' << c.text << '"';
    EXPECT_EQ(CheckVatNumber("  12345678901 ").text, "12345678901");
    EXPECT_EQ(VatCheckDigit("1234567890"), 3);
    EXPECT_EQ(VatCheckDigit("0000000000"), 0);  // 10 - 0 is written as 0
}

TEST(VatNumber, QuestionText) {
    EXPECT_EQ(VatWrongQuestion("12345678901"),
              "Attenzione: Partita IVA 12345678901 Errata !\rConfermi ugualmente ?");
    EXPECT_STREQ(kVatCheckTitle, "Controllo Partita IVA");
}

TEST(FiscalCode, ChecksOnlySixteenCharactersWithoutBlanks) {
    const CheckCase cases[] = {
        {"000000000000000I", TaxCheck::Valid},
        {"***************A", TaxCheck::Valid},
        {"RSSMRA80A01H501U", TaxCheck::Valid},
        {" RSSMRA80A01H501U ", TaxCheck::Valid},
        {"RSSMRA80A01H501u", TaxCheck::Wrong},  // a small check letter never matches
        {"RSSMRA80A01H501X", TaxCheck::Wrong},
        {"RSSMRA80A01 501U", TaxCheck::NotChecked},
        {"RSSMRA80A01H501", TaxCheck::NotChecked},
        {"RSSMRA80A01H501UU", TaxCheck::NotChecked},
        {"", TaxCheck::NotChecked},
        {"a00000000000000H", TaxCheck::Valid},
        {"RSSMRA80A01H50MM", TaxCheck::Valid},  // a digit replaced by its letter (M for 1)  // a small letter counts 0, not as A (1)
    };
    for (const auto& c : cases)
        EXPECT_STREQ(Name(CheckFiscalCode(c.text).status), Name(c.expected)) << '"' << c.text << '"';
    EXPECT_EQ(FiscalCodeWrongQuestion("RSSMRA80A01H501X"),
              "Attenzione: Codice Fiscale RSSMRA80A01H501X Errato !\rConfermi ugualmente ?");
    EXPECT_STREQ(kFiscalCodeCheckTitle, "Controllo Codice Fiscale");
}

TEST(FiscalCode, MakesTheCodeFromBirthData) {
    auto comuni = TableOf({{"ROMA", "H501"}, {"PAESE", "Z1"}});
    struct Case {
        const char* name;
        const char* sex;
        Date born;
        const char* place;
        const char* first15;
    } cases[] = {
        {"ABC DEFG", "M", k1Jan1980, "NESSUNO", "BCADFG80A01    "},
        {"ABC DEFG", "F", k1Jan1980, "NESSUNO", "BCADFG80A41    "},
        {"ROSSI MARIO", "M", k1Jan1980, "ROMA", "RSSMRA80A01H501"},
        {"  ROSSI   MARIO  ", "M", k1Jan1980, "  ROMA ", "RSSMRA80A01H501"},
        {"ROSSI MARIO", "f", k1Jan1980, "ROMA", "RSSMRA80A01H501"},  // only "F" is female
        {"rossi mario", "M", k1Jan1980, "Roma", "RSSMRA80A01    "},  // lookup is exact
        {"DE ROSSI", "M", k1Jan1980, "ROMA", "DRSXXX80A01H501"},     // prefix kept, no name
        {"DE ROSSI MARIO", "M", k1Jan1980, "ROMA", "DRSMRA80A01H501"},
        {"D'AMICO LUCA", "M", k1Jan1980, "ROMA", "DMCLCU80A01H501"},
        {"BIANCHI MARIA GRAZIA", "F", Date::FromYmd(2005, 12, 31), "ROMA", "BNCMGR05T71H501"},
        {"FO", "M", Date::FromYmd(1999, 6, 9), "ROMA", "FOXXXX99H09H501"},
        {"ROSSI MARIO", "M", k1Jan1980, "PAESE", "RSSMRA80A01Z1  "},  // short code padded
    };
    for (const auto& c : cases) {
        std::string code = MakeFiscalCode(c.name, c.sex, c.born, c.place, comuni);
        ASSERT_EQ(code.size(), 16u) << c.name;
        EXPECT_EQ(code.substr(0, 15), c.first15) << c.name;
        EXPECT_EQ(code[15], FiscalCodeCheckChar(code)) << c.name;
    }
    EXPECT_EQ(MakeFiscalCode("ABC DEFG", "M", k1Jan1980, "NESSUNO", comuni), "BCADFG80A01    T");
    EXPECT_EQ(MakeFiscalCode("ABC DEFG", "F", k1Jan1980, "NESSUNO", comuni), "BCADFG80A41    X");
    EXPECT_EQ(MakeFiscalCode("ROSSI MARIO", "M", k1Jan1980, "ROMA", comuni), "RSSMRA80A01H501U");
    EXPECT_EQ(MakeFiscalCode("ROSSI MARIO", "M", k1Jan1980, "ROMA", nullptr).substr(11, 4), "    ");
}

TEST(FiscalCode, AnyBlankInputGivesSixteenBlanks) {
    auto comuni = TableOf({{"ROMA", "H501"}});
    const std::string blank(16, ' ');
    EXPECT_EQ(MakeFiscalCode("", "M", k1Jan1980, "ROMA", comuni), blank);
    EXPECT_EQ(MakeFiscalCode("   ", "M", k1Jan1980, "ROMA", comuni), blank);
    EXPECT_EQ(MakeFiscalCode("ROSSI MARIO", "", k1Jan1980, "ROMA", comuni), blank);
    EXPECT_EQ(MakeFiscalCode("ROSSI MARIO", " ", k1Jan1980, "ROMA", comuni), blank);
    EXPECT_EQ(MakeFiscalCode("ROSSI MARIO", "M", Date(), "ROMA", comuni), blank);
    EXPECT_EQ(MakeFiscalCode("ROSSI MARIO", "M", k1Jan1980, "  ", comuni), blank);
}

TEST(FiscalCode, NameCodes) {
    struct Case { const char* part; const char* surname; const char* given; } cases[] = {
        {"FO", "FOX", "FOX"},          // one consonant, one vowel
        {"EA", "EAX", "EAX"},          // two vowels
        {"", "XXX", "XXX"},
        {"DEFG", "DFG", "DFG"},        // exactly three consonants
        {"LUCA", "LCU", "LCU"},
        {"MARIA GRAZIA", "MRG", "MGR"},  // given names: 1st, 3rd, 4th of all consonants
        {"FRANCESCO", "FRN", "FNC"},
        {"D'ARCO", "DRC", "DRC"},      // apostrophes and blanks go
        {"rossi", "RSS", "RSS"},       // small letters become capitals
        {"\xE0" "BC", "\xC0" "BC", "\xC0" "BC"},  // an accented capital is no vowel
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FiscalSurnameCode(c.part), c.surname) << c.part;
        EXPECT_EQ(FiscalGivenNameCode(c.part), c.given) << c.part;
    }
}
