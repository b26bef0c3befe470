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
    auto comuni = TableOf({{"ROMA", "H501"}, {"PAESE", "Z1"}, {"MINUSCOLO", "h501"}, {"CORTO", "G27 "},
                           {"LARGO", " F205"}, {"DUELETTERE", "HH01"}, {"CIFRE", "1501"}, {"ACCENTO", "\xC8" "501"}});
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
        // The birthplace code in capitals; one that is not a letter and three digits counts
        // as a missing municipality.
        {"ROSSI MARIO", "M", k1Jan1980, "MINUSCOLO", "RSSMRA80A01H501"},
        {"ROSSI MARIO", "M", k1Jan1980, "LARGO", "RSSMRA80A01F205"},
        {"ROSSI MARIO", "M", k1Jan1980, "PAESE", "RSSMRA80A01    "},
        {"ROSSI MARIO", "M", k1Jan1980, "CORTO", "RSSMRA80A01    "},
        {"ROSSI MARIO", "M", k1Jan1980, "DUELETTERE", "RSSMRA80A01    "},
        {"ROSSI MARIO", "M", k1Jan1980, "CIFRE", "RSSMRA80A01    "},
        {"ROSSI MARIO", "M", k1Jan1980, "ACCENTO", "RSSMRA80A01    "},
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
        {"\xE0" "BC", "BCA", "BCA"},   // an accented letter counts as its plain letter
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FiscalSurnameCode(c.part), c.surname) << c.part;
        EXPECT_EQ(FiscalGivenNameCode(c.part), c.given) << c.part;
    }
}

// Names are written in Windows-1252: accented letters count as their plain letters, and
// signs that are no letters (hyphens, dots, digits, apostrophes) are left out.
TEST(FiscalCode, AccentsAndSignsInNames) {
    struct Case { const char* part; const char* surname; const char* given; } cases[] = {
        {"NICOL\xD2", "NCL", "NCL"},            // NICOLÒ: Ò is an O, a vowel
        {"nicol\xF2", "NCL", "NCL"},            // small accented letters too
        {"JEAN-PIERRE", "JNP", "JPR"},
        {"SANT'ANGELO", "SNT", "STN"},
        {"S.MARIA", "SMR", "SMR"},
        {"ROSSI2", "RSS", "RSS"},
        {"\xC8\xC9\xCC", "EEI", "EEI"},        // ÈÉÌ: vowels only
        {"\xC7\xD1O", "CNO", "CNO"},            // ÇÑ are C and N
        {"-.'9", "XXX", "XXX"},                  // nothing left
        {"M\xDCLLER", "MLL", "MLR"},             // MÜLLER
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FiscalSurnameCode(c.part), c.surname) << c.part;
        EXPECT_EQ(FiscalGivenNameCode(c.part), c.given) << c.part;
    }
    auto comuni = TableOf({{"ROMA", "H501"}});
    // The split still looks at the text as typed: the hyphen stays inside the given names.
    EXPECT_EQ(MakeFiscalCode("ROSSI JEAN-PIERRE", "M", k1Jan1980, "ROMA", comuni).substr(0, 6), "RSSJPR");
    EXPECT_EQ(MakeFiscalCode("D\xC0RIO NICOL\xD2", "M", k1Jan1980, "ROMA", comuni).substr(0, 6), "DRANCL");
    for (const char* name : {"ROSSI JEAN-PIERRE", "D'\xC0NGELO NICOL\xD2", "\xE0\xE8\xEC \xF2\xF9", "A.B. C-D 3"}) {
        const std::string code = MakeFiscalCode(name, "F", k1Jan1980, "ROMA", comuni);
        for (char ch : code)
            EXPECT_TRUE((ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9')) << name << " -> " << code;
        EXPECT_EQ(CheckFiscalCode(code).status, TaxCheck::Valid) << code;
    }
}

TEST(FiscalCode, MonthLettersAndDays) {
    auto comuni = TableOf({{"ROMA", "H501"}});
    const char* letters = "ABCDEHLMPRST";
    for (int m = 1; m <= 12; ++m) {
        const std::string code = MakeFiscalCode("ROSSI MARIO", "M", Date::FromYmd(2001, m, 9), "ROMA", comuni);
        EXPECT_EQ(code.substr(6, 5), std::string("01") + letters[m - 1] + "09") << m;
    }
    struct Case { int day; const char* sex; const char* text; } days[] = {
        {1, "M", "01"}, {31, "M", "31"}, {1, "F", "41"}, {9, "F", "49"}, {31, "F", "71"}, {15, "X", "15"},
    };
    for (const auto& c : days)
        EXPECT_EQ(MakeFiscalCode("ROSSI MARIA", c.sex, Date::FromYmd(1999, 3, c.day), "ROMA", comuni).substr(9, 2),
                  c.text) << c.day << c.sex;
    // Years wrap to two digits.
    EXPECT_EQ(MakeFiscalCode("ROSSI MARIO", "M", Date::FromYmd(2000, 1, 1), "ROMA", comuni).substr(6, 2), "00");
}

TEST(FiscalCode, CheckAcceptsCodesWithReplacedDigits) {
    // Omocodia: digits replaced by letters (L=0 M=1 N=2 P=3 Q=4 R=5 S=6 T=7 U=8 V=9) keep the
    // rule; the check letter follows the letters' own values.
    const std::string base = "RSSMRA80A01H501";
    std::string replaced = base;
    replaced[14] = 'M';  // 1
    replaced[13] = 'L';  // 0
    replaced[12] = 'R';  // 5
    EXPECT_EQ(CheckFiscalCode(base + FiscalCodeCheckChar(base)).status, TaxCheck::Valid);
    EXPECT_EQ(CheckFiscalCode(replaced + FiscalCodeCheckChar(replaced)).status, TaxCheck::Valid);
    EXPECT_NE(FiscalCodeCheckChar(base), FiscalCodeCheckChar(replaced));
    EXPECT_EQ(CheckFiscalCode(replaced + FiscalCodeCheckChar(base)).status, TaxCheck::Wrong);
    // Letters where digits belong and digits where letters belong are only counted.
    EXPECT_EQ(CheckFiscalCode("1234567890ABCDE" + std::string(1, FiscalCodeCheckChar("1234567890ABCDE"))).status,
              TaxCheck::Valid);
    EXPECT_EQ(CheckFiscalCode("RSSMRA80A01H501-").status, TaxCheck::Wrong);
}
