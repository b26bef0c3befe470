// The checks of the VAT-number and fiscal-code fields, and the fiscal code computed into its
// field. A failed check only asks: the user may keep the text.
#include "taxcodes/win/taxfields.h"

#include "gui/msgbox.h"
#include "taxcodes/citlookup.h"
#include "taxcodes/taxcodes.h"

namespace bruvano {

bool PIVA_CHK(gui::TGet& field) {
    const TaxCheckResult r = CheckVatNumber(field.cText());
    if (r.status != TaxCheck::Wrong) return true;
    return gui::MSGNOYES(VatWrongQuestion(r.text), std::string(kVatCheckTitle));
}

bool CF_CHK(gui::TGet& field) {
    const TaxCheckResult r = CheckFiscalCode(field.cText());
    if (r.status != TaxCheck::Wrong) return true;
    return gui::MSGNOYES(FiscalCodeWrongQuestion(r.text), std::string(kFiscalCodeCheckTitle));
}

std::string CF_MAKE(const std::string& fullName, const std::string& sex, const Date& birth,
                    const std::string& municipality) {
    return MakeFiscalCode(fullName, sex, birth, municipality, CadastralCode);
}

void CF_MAKE(gui::TGet& field, const std::string& fullName, const std::string& sex, const Date& birth,
             const std::string& municipality) {
    field.cText(Value(CF_MAKE(fullName, sex, birth, municipality)));
}

}  // namespace bruvano
