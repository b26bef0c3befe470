// The privacy notice's page: the company block's variants, the addressee block, the legal
// texts at their rows, the place and date, and the cut of texts too long for their place.
#include <gtest/gtest.h>

#include <algorithm>

#include "config/privacy.h"

using namespace bruvano;

namespace {

// A fixed day, so the place and date line can be compared as exact text.
const Date kDay = Date::FromYmd(2026, 11, 3);

// A company with every address field set, where only the tax fields and telephone vary. The
// trailing blanks on the street show that block rows are trimmed.
CompanyConfig Company(const std::string& piva, const std::string& cf, const std::string& tel) {
    CompanyConfig c;
    c.rag1 = "OLEIFICIO SAN ROCCO";
    c.rag2 = "S.R.L.";
    c.via = "VIA DEL FRANTOIO 4   ";
    c.cap = "58100";
    c.citta = "GROSSETO";
    c.prov = "GR";
    c.piva = piva;
    c.cf = cf;
    c.tel = tel;
    return c;
}

// An addressee with every field set, given in the order: name, continuation, street, town,
// province, postcode, VAT number, fiscal code. The name carries trailing blanks.
PrivacyAddressee Full() {
    return {"ROSSI MARIO   ", "E FIGLI", "VIA ROMA 1", "SCANSANO", "GR", "58054", "01234567897", "RSQJMD11N37E138O"};
}

// Returns the first text on the page equal to the given one, or null.
const PrivacyText* Find(const std::vector<PrivacyText>& page, const std::string& text) {
    auto it = std::find_if(page.begin(), page.end(), [&](const PrivacyText& t) { return t.text == text; });
    return it == page.end() ? nullptr : &*it;
}

// Texts of the page drawn at the column, in page order.
std::vector<std::string> At(const std::vector<PrivacyText>& page, double col, double fromRow, double toRow) {
    std::vector<std::string> v;
    for (auto& t : page)
        if (t.col == col && t.row >= fromRow && t.row < toRow) v.push_back(t.text);
    return v;
}

}  // namespace

TEST(PrivacyPage, CompanyBlockVariants) {
    struct Case {
        const char* what;
        CompanyConfig company;
        std::vector<std::string> block;  // the rows from 1 on, one apart
        double titleRow;
    };
    const std::string place = "58100  GROSSETO  GR";
    const std::string name = "OLEIFICIO SAN ROCCO S.R.L.";
    // The title stands at row 6 when the block has three rows and at row 7 when a tax line makes
    // it four or five. An empty configuration still yields three rows: one blank, then two empty
    // texts.
    const std::vector<Case> cases = {
        {"no configuration file", CompanyConfig(), {" ", "", ""}, 6},
        {"VAT number equals the fiscal code", Company("01234567897", "01234567897", "0564 123456"),
         {name, "VIA DEL FRANTOIO 4", place, "Partita IVA e Codice Fiscale: 01234567897", "Tel. 0564 123456"}, 7},
        {"both, different", Company("01234567897", "RSQJMD11N37E138O", "0564 1"),
         {name, "VIA DEL FRANTOIO 4", place, "Partita IVA: 01234567897 - Codice Fiscale: RSQJMD11N37E138O",
          "Tel. 0564 1"},
         7},
        {"only the VAT number", Company("01234567897", "", "0564 1"),
         {name, "VIA DEL FRANTOIO 4", place, "Partita IVA: 01234567897", "Tel. 0564 1"}, 7},
        {"only the fiscal code", Company("   ", "RSQJMD11N37E138O", "0564 1"),
         {name, "VIA DEL FRANTOIO 4", place, "Codice Fiscale: RSQJMD11N37E138O", "Tel. 0564 1"}, 7},
        {"no telephone: still two rows before the title", Company("01234567897", "", "   "),
         {name, "VIA DEL FRANTOIO 4", place, "Partita IVA: 01234567897"}, 7},
        {"no tax line, no telephone", Company("", "", ""), {name, "VIA DEL FRANTOIO 4", place}, 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto page = PrivacyPage(c.company, Full(), "Gentile fornitore,", kDay);
        std::vector<std::string> block;
        // Collects the texts before the title's row. This relies on the company block coming first
        // in page order.
        for (size_t i = 0; i < page.size() && page[i].row < c.titleRow; ++i) {
            EXPECT_EQ(page[i].row, 1.0 + static_cast<double>(i));
            EXPECT_EQ(page[i].col, 3);
            EXPECT_EQ(page[i].font, PrivacyFont::Block);
            block.push_back(page[i].text);
        }
        EXPECT_EQ(block, c.block);
        const PrivacyText* title = Find(page, "INFORMATIVA SULLA PRIVACY - EX ART. 13 D.Lgs. 196/2003");
        ASSERT_TRUE(title);
        EXPECT_EQ(title->row, c.titleRow);
        EXPECT_EQ(title->col, 18);
        EXPECT_EQ(title->font, PrivacyFont::Title);
    }
}

TEST(PrivacyPage, AddresseeBlockEndsAtColumn76AndMovesTheLegalText) {
    struct Case {
        const char* what;
        PrivacyAddressee to;
        std::vector<std::string> block;
    };
    // The "Spett.le" row, name, street and place line are always drawn, even empty. The
    // continuation, VAT number and fiscal code rows appear only when not blank.
    const std::vector<Case> cases = {
        {"every field",
         Full(),
         {"Spett.le", "ROSSI MARIO", "E FIGLI", "VIA ROMA 1", "58054  SCANSANO  GR", "Partita IVA: 01234567897",
          "Codice Fiscale: RSQJMD11N37E138O"}},
        {"no continuation, VAT number or fiscal code",
         {"BIANCHI", "  ", "VIA NUOVA 2", "MAGLIANO", "GR", "58051", "", " "},
         {"Spett.le", "BIANCHI", "VIA NUOVA 2", "58051  MAGLIANO  GR"}},
        {"a blank name and street keep their rows",
         {"", "", "", "", "", "", "", ""},
         {"Spett.le", "", "", ""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The company has five rows: the title stands at 7, the addressee from 9 on.
        auto page = PrivacyPage(Company("01234567897", "", "1"), c.to, "Gentile fornitore,", kDay);
        std::vector<std::string> block;
        double row = 9;
        for (auto& t : page) {
            // Only the addressee block is right-aligned, and its column is the block's right end.
            if (!t.right) continue;
            EXPECT_EQ(t.row, row);
            EXPECT_EQ(t.col, kPrivacyAddresseeEnd);
            EXPECT_EQ(t.font, PrivacyFont::Block);
            block.push_back(t.text);
            row += 1;
        }
        EXPECT_EQ(block, c.block);
        // One row free, then the salutation.
        const PrivacyText* hello = Find(page, "Gentile fornitore,");
        ASSERT_TRUE(hello);
        // After the loop, row is one past the last addressee row, so the salutation at row + 1
        // leaves one row free.
        EXPECT_EQ(hello->row, row + 1);
        EXPECT_EQ(hello->col, 3);
        EXPECT_EQ(hello->font, PrivacyFont::Legal);
    }
}

TEST(PrivacyPage, LegalTextsLineByLineToThePlaceAndDate) {
    auto page = PrivacyPage(Company("01234567897", "", "1"), Full(), "Gentile fornitore,", kDay);
    // Salutation at 17 (addressee rows 9 to 15, one free), lines 0.8 apart.
    const PrivacyText* hello = Find(page, "Gentile fornitore,");
    ASSERT_TRUE(hello);
    EXPECT_EQ(hello->row, 17);
    // The range ends at 31, past the Art. 7 heading at 30.9. The heading stands at column 14.5, so
    // At leaves it out.
    auto legal1 = At(page, 3, 17, 31);
    ASSERT_EQ(legal1.size(), 16u);  // 17 lines less the gap marker
    EXPECT_EQ(legal1[1],
              "desideriamo informarLa che il  D.Lgs. n. 196 del 30 giugno 2003,  \"Codice in materia di protezione dei "
              "dati personali\",  prevede  la tutela");
    EXPECT_EQ(legal1[4], "Ai sensi dell'articolo 13 del D.lgs.n.196/2003, pertanto, Le forniamo le seguenti informazioni:");
    EXPECT_NEAR(Find(page, legal1[3])->row, 17 + 3 * 0.8, 1e-9);
    EXPECT_NEAR(Find(page, legal1[4])->row, 17 + 4 * 0.8 + 0.6, 1e-9);  // "###": the short gap
    EXPECT_EQ(legal1[15], "    D.Lgs. n. 196/2003, che per Sua comodità riproduciamo integralmente:");
    // 17 + 12 + 0.6 = 29.6. The "###" marker is not drawn and adds 0.6 in place of a line.
    const double last1 = 17 + 15 * 0.8 + 0.6;
    EXPECT_NEAR(Find(page, legal1[15])->row, last1, 1e-9);

    const PrivacyText* art7 = Find(page, "DECRETO LEGISLATIVO N. 196/2003. Art. 7 - Diritto di accesso ai dati personali "
                                         "ed altri diritti");
    ASSERT_TRUE(art7);
    // A step of 0.8 plus 0.5 extra gives 29.6 + 1.3 = 30.9.
    EXPECT_NEAR(art7->row, last1 + 0.8 + 0.5, 1e-9);
    EXPECT_EQ(art7->col, 14.5);
    EXPECT_EQ(art7->font, PrivacyFont::LegalHeading);

    // The second text starts one row below the heading, at 31.9.
    const double first2 = art7->row + 1;
    // Ending 0.1 short of 31.9 + 19 × 0.8 = 47.1 keeps the range to exactly 19 lines.
    auto legal2 = At(page, 3, first2, first2 + 19 * 0.8 - 0.1);
    ASSERT_EQ(legal2.size(), 19u);
    EXPECT_EQ(legal2[0].substr(0, 40), "1. L'interessato  ha diritto  di ottener");
    EXPECT_EQ(legal2[18], "       ricerche di mercato o di comunicazione commerciale.");
    const double last2 = first2 + 18 * 0.8;
    EXPECT_NEAR(Find(page, legal2[18])->row, last2, 1e-9);

    const PrivacyText* consent = Find(page, "CONSENSO AL TRATTAMENTO DEI DATI PERSONALI");
    ASSERT_TRUE(consent);
    // The consent heading, at 46.3 + 1.3 = 47.6, follows the same 0.8 + 0.5 step as the Art. 7
    // heading.
    EXPECT_NEAR(consent->row, last2 + 0.8 + 0.5, 1e-9);
    EXPECT_EQ(consent->col, 20);
    const PrivacyText* second = Find(page, "al trattamento dei dati personali.");
    ASSERT_TRUE(second);
    EXPECT_NEAR(second->row, consent->row + 3, 1e-9);
    const PrivacyText* place = Find(page, "GROSSETO, li 03-11-2026");
    ASSERT_TRUE(place);
    // Place and date sit 5 rows below the consent heading, at 52.6. The signature follows at 53.6,
    // in column 43.
    EXPECT_NEAR(place->row, consent->row + 5, 1e-9);
    EXPECT_EQ(place->font, PrivacyFont::Legal);
    const PrivacyText* sign = &page.back();
    EXPECT_EQ(sign->text, "FIRMA LEGGIBILE _____________________________");
    EXPECT_NEAR(sign->row, place->row + 1, 1e-9);
    EXPECT_EQ(sign->col, 43);
    // The whole notice fits on the page.
    EXPECT_LT(sign->row, kPrivacyRows);
}

TEST(PrivacyPage, WithoutConfigurationThePlaceLineStartsWithTheComma) {
    auto page = PrivacyPage(CompanyConfig(), Full(), "Gentile fornitore,", kDay);
    // With an empty town, the place line starts straight with the comma.
    EXPECT_TRUE(Find(page, ", li 03-11-2026"));
}

TEST(PrivacyPage, KindsAndFonts) {
    // A privacy kind carries the name of its name field and its salutation. An unknown code gives
    // null.
    const PrivacyKind* k = FindPrivacyKind("FOR");
    ASSERT_TRUE(k);
    EXPECT_STREQ(k->nameField, "DESFOR");
    EXPECT_STREQ(k->salutation, "Gentile fornitore,");
    EXPECT_EQ(FindPrivacyKind("RUB"), nullptr);
    EXPECT_EQ(PrivacyArialOf(PrivacyFont::Title).points, 13);
    EXPECT_TRUE(PrivacyArialOf(PrivacyFont::Title).bold);
    EXPECT_EQ(PrivacyArialOf(PrivacyFont::Block).points, 11);
    EXPECT_EQ(PrivacyArialOf(PrivacyFont::Legal).points, 10);
    EXPECT_TRUE(PrivacyArialOf(PrivacyFont::LegalHeading).bold);
}

TEST(PrivacyPage, FitTextCutsAtTheLastWholeCharacter) {
    // Widths as a printer gives them: narrow blanks, wide capitals.
    auto width = [](std::string_view s) {
        int w = 0;
        // Blanks measure 3, capitals 9 and anything else 6.
        for (char c : s) w += c == ' ' ? 3 : c >= 'A' && c <= 'Z' ? 9 : 6;
        return w;
    };
    struct Case {
        std::string text;
        int max;
        std::string fits;
    };
    const std::vector<Case> cases = {
        {"ROSSI", 45, "ROSSI"},           // exactly as wide as the room
        {"ROSSI", 44, "ROSS"},
        {"ROSSI MARIO", 50, "ROSSI "},    // 45 + 3: the blank fits, the M does not
        {"ROSSI", 8, ""},
        {"", 0, ""},
        {"abc", 1000, "abc"},
    };
    // FitText keeps the longest prefix whose measured width does not exceed max. "ROSSI" measures
    // 5 × 9 = 45, so a room of 8 holds nothing, and a trailing blank that fits is kept.
    for (const auto& c : cases) EXPECT_EQ(FitText(c.text, c.max, width), c.fits) << c.text << " in " << c.max;
}
