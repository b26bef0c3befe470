#pragma once
// The two Italian tax identifiers: the VAT number (partita IVA, 11 digits, Luhn check digit)
// and the fiscal code (codice fiscale, 16 characters, check letter), and the fiscal code
// computed from the birth data. Pure functions: the edit fields' validations call them and
// turn a wrong result into the question below; nothing here shows a message.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "table/date.h"

namespace bruvano {

// Questions asked when a check fails: a No/Yes box (No the default, question icon) whose
// Yes keeps the text and whose No keeps the focus in the field.
inline constexpr const char* kVatCheckTitle = "Controllo Partita IVA";
inline constexpr const char* kFiscalCodeCheckTitle = "Controllo Codice Fiscale";
inline constexpr const char* kConfirmAnyway = "Confermi ugualmente ?";

enum class TaxCheck {
    NotChecked,  // a text of another length (an empty one too): accepted without a question
    Valid,
    Wrong,       // ask the question
};

struct TaxCheckResult {
    TaxCheck status = TaxCheck::NotChecked;
    std::string text;  // the field's text without leading and trailing blanks
};

// VAT number: checked only when the trimmed text has exactly 11 characters; characters other
// than digits count 0.
TaxCheckResult CheckVatNumber(std::string_view fieldText);
// The check digit (0-9) of the first ten characters of a VAT number.
int VatCheckDigit(std::string_view first10);
// "Attenzione: Partita IVA <t> Errata !" CR "Confermi ugualmente ?"
std::string VatWrongQuestion(std::string_view trimmed);

// Fiscal code: checked only when the trimmed text has exactly 16 characters and no blank.
// The 16th character must be exactly the capital check letter (a small one never matches).
TaxCheckResult CheckFiscalCode(std::string_view fieldText);
// The check letter of the first fifteen characters; characters outside 0-9, A-Z count 0.
char FiscalCodeCheckChar(std::string_view first15);
// "Attenzione: Codice Fiscale <t> Errato !" CR "Confermi ugualmente ?"
std::string FiscalCodeWrongQuestion(std::string_view trimmed);

// Finds the cadastral code (the municipalities' CODICE) of the municipality whose name,
// without leading and trailing blanks, equals the given name exactly (small and capital
// letters distinct); no value when the table has none.
using CadastralLookup = std::function<std::optional<std::string>(std::string_view name)>;

// The 16-character fiscal code of a person: full name (surname, then given names), sex ("F"
// exactly for female, anything else male), birth date and birth municipality's name. Any
// blank input gives 16 blanks; a municipality the lookup does not know, or whose code is not
// one letter and three digits once trimmed and in capitals, gives four blanks in place of its
// code (the check letter is still computed).
std::string MakeFiscalCode(std::string_view fullName, std::string_view sex, Date birth,
                           std::string_view municipality, const CadastralLookup& lookup);

// The three-letter codes of a surname part and of a given-name part, as the fiscal code
// takes them (exposed for the tests of the split and the consonant rules).
std::string FiscalSurnameCode(std::string_view surname);
std::string FiscalGivenNameCode(std::string_view givenNames);

}  // namespace bruvano
