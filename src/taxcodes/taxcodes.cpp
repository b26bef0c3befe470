#include "taxcodes/taxcodes.h"
#include "table/strings.h"

#include <cctype>
#include <cstdio>

namespace bruvano {
namespace {

int DigitValue(char c) { return c >= '0' && c <= '9' ? c - '0' : 0; }

// Values of the odd positions (1st, 3rd, ... 15th) of a fiscal code: the digit 0-9, then A-Z.
// The even positions count 0-9 for the digits and 0-25 for the letters.
constexpr int kOddDigit[10] = {1, 0, 5, 7, 9, 13, 15, 17, 19, 21};
constexpr int kOddLetter[26] = {1,  0,  5,  7,  9,  13, 15, 17, 19, 21, 2,  4,  18,
                                20, 11, 3,  6,  8,  12, 14, 16, 10, 22, 25, 24, 23};

int OddValue(char c) {
    if (c >= '0' && c <= '9') return kOddDigit[c - '0'];
    if (c >= 'A' && c <= 'Z') return kOddLetter[c - 'A'];
    return 0;  // '*', small letters, blanks, anything else
}

int EvenValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'Z') return c - 'A';
    return 0;
}

// The plain capital(s) a Windows-1252 letter counts as in a fiscal code (accents dropped,
// ligatures spelled out); empty for anything that is not a letter.
std::string_view PlainLetters(unsigned char c) {
    static const char* const kHigh[128] = {
        // 0x80-0x9F: only the letters of this block
        "", "", "", "F", "", "", "", "", "", "", "S", "", "OE", "", "Z", "",
        "", "", "", "", "", "", "", "", "", "", "S", "", "OE", "", "Z", "Y",
        // 0xA0-0xBF: signs and symbols
        "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "",
        "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "",
        // 0xC0-0xDF
        "A", "A", "A", "A", "A", "A", "AE", "C", "E", "E", "E", "E", "I", "I", "I", "I",
        "D", "N", "O", "O", "O", "O", "O", "", "O", "U", "U", "U", "U", "Y", "TH", "SS",
        // 0xE0-0xFF
        "A", "A", "A", "A", "A", "A", "AE", "C", "E", "E", "E", "E", "I", "I", "I", "I",
        "D", "N", "O", "O", "O", "O", "O", "", "O", "U", "U", "U", "U", "Y", "TH", "Y",
    };
    static const char kAscii[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    if (c >= 'A' && c <= 'Z') return {kAscii + (c - 'A'), 1};
    if (c >= 'a' && c <= 'z') return {kAscii + (c - 'a'), 1};
    if (c >= 0x80) return kHigh[c - 0x80];
    return {};
}

// A birthplace code as a fiscal code holds it: one capital letter and three digits.
bool IsCadastralCode(std::string_view c) {
    auto digit = [](char d) { return std::isdigit(static_cast<unsigned char>(d)) != 0; };
    return c.size() == 4 && c[0] >= 'A' && c[0] <= 'Z' && digit(c[1]) && digit(c[2]) && digit(c[3]);
}

// The letters of a name part as plain capitals: accented letters count as their base letter,
// and blanks, apostrophes, hyphens, dots, digits and every other sign are left out, so that
// the code holds only A-Z (NICOLÒ as NICOLO, JEAN-PIERRE as JEANPIERRE).
std::string NamePart(std::string_view s) {
    std::string out;
    for (unsigned char c : s) out += PlainLetters(c);
    return out;
}

bool IsVowel(char c) { return c == 'A' || c == 'E' || c == 'I' || c == 'O' || c == 'U'; }

void SplitLetters(const std::string& part, std::string& consonants, std::string& vowels) {
    for (char c : part) (IsVowel(c) ? vowels : consonants) += c;
}

constexpr const char* kMonthLetters = "ABCDEHLMPRST";

}  // namespace

int VatCheckDigit(std::string_view first10) {
    int sum = 0;
    for (size_t i = 0; i < 10 && i < first10.size(); ++i) {
        int v = DigitValue(first10[i]);
        if (i % 2 == 1) {  // the 2nd, 4th, ... 10th digit is doubled
            v *= 2;
            if (v >= 10) v -= 9;
        }
        sum += v;
    }
    int c = 10 - sum % 10;
    return c == 10 ? 0 : c;
}

TaxCheckResult CheckVatNumber(std::string_view fieldText) {
    TaxCheckResult r{TaxCheck::NotChecked, std::string(Trim(fieldText))};
    if (r.text.size() != 11) return r;
    r.status = VatCheckDigit(r.text) == DigitValue(r.text[10]) ? TaxCheck::Valid : TaxCheck::Wrong;
    return r;
}

std::string VatWrongQuestion(std::string_view trimmed) {
    return "Attenzione: Partita IVA " + std::string(trimmed) + " Errata !\r" + kConfirmAnyway;
}

char FiscalCodeCheckChar(std::string_view first15) {
    int sum = 0;
    for (size_t i = 0; i < 15 && i < first15.size(); ++i)
        sum += (i % 2 == 0) ? OddValue(first15[i]) : EvenValue(first15[i]);
    return static_cast<char>('A' + sum % 26);
}

TaxCheckResult CheckFiscalCode(std::string_view fieldText) {
    TaxCheckResult r{TaxCheck::NotChecked, std::string(Trim(fieldText))};
    if (r.text.size() != 16 || r.text.find(' ') != std::string::npos) return r;
    r.status = r.text[15] == FiscalCodeCheckChar(r.text) ? TaxCheck::Valid : TaxCheck::Wrong;
    return r;
}

std::string FiscalCodeWrongQuestion(std::string_view trimmed) {
    return "Attenzione: Codice Fiscale " + std::string(trimmed) + " Errato !\r" + kConfirmAnyway;
}

std::string FiscalSurnameCode(std::string_view surname) {
    std::string consonants, vowels;
    SplitLetters(NamePart(surname), consonants, vowels);
    return (consonants + vowels + "XXX").substr(0, 3);
}

std::string FiscalGivenNameCode(std::string_view givenNames) {
    std::string consonants, vowels;
    SplitLetters(NamePart(givenNames), consonants, vowels);
    if (consonants.size() > 3) return {consonants[0], consonants[2], consonants[3]};
    return (consonants + vowels + "XXX").substr(0, 3);
}

std::string MakeFiscalCode(std::string_view fullName, std::string_view sex, Date birth,
                           std::string_view municipality, const CadastralLookup& lookup) {
    if (IsBlank(fullName) || IsBlank(sex) || birth.Empty() || IsBlank(municipality))
        return std::string(16, ' ');

    // The first blank from the 4th character on ends the surname, so that a short particle
    // ("DE ROSSI") stays with it.
    const std::string n = Trim(fullName);
    std::string surname = n, given;
    size_t blank = n.size() > 3 ? n.find(' ', 3) : std::string_view::npos;
    if (blank != std::string_view::npos) {
        surname = Trim(n.substr(0, blank));
        given = Trim(n.substr(blank + 1));
    }

    int day = birth.Day() + (sex == "F" ? 40 : 0);
    char dates[8];
    std::snprintf(dates, sizeof dates, "%02d%c%02d", birth.Year() % 100,
                  kMonthLetters[birth.Month() - 1], day);

    std::string place(4, ' ');
    if (lookup) {
        if (auto code = lookup(Trim(municipality)); code && IsCadastralCode(Upper(Trim(*code))))
            place = Upper(Trim(*code));
    }

    std::string code = FiscalSurnameCode(surname) + FiscalGivenNameCode(given) + dates + place;
    code += FiscalCodeCheckChar(code);
    return code;
}

}  // namespace bruvano
