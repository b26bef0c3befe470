/*
 * Fills a dialog's producer buffers from the record at a handle and turns them into five display
 * lines. CopyProducer must run before FOR_DATI, which reads only the buffers and never the table.
 */
#include "bins/producerbuf.h"
#include "table/strings.h"

namespace bruvano {

namespace {

// A value that is not text becomes an empty buffer.
std::string Field(Handle& h, const char* name) {
    Value v = h.Get(name);
    return v.IsText() ? v.Text() : std::string();
}

}  // namespace

void CopyProducer(Handle& h, ProducerBuffers& b) {
    b.aCODFOR = h.Get("CODFOR").Number();
    b.aDESFOR = Field(h, "DESFOR");
    b.aDESAGG = Field(h, "DESAGG");
    b.aVIA = Field(h, "VIA");
    b.aCITTA = Field(h, "CITTA");
    b.aPROV = Field(h, "PROV");
    b.aCAP = Field(h, "CAP");
    b.aPIVA = Field(h, "PIVA");
    b.aCODFISC = Field(h, "CODFISC");
    b.aTELEFONO = Field(h, "TELEFONO");
    b.aFAX = Field(h, "FAX");
    b.aCELL = Field(h, "CELL");
    b.aEMAIL = Field(h, "EMAIL");
    b.aWEB = Field(h, "WEB");
    // Never shown nor saved from these buffers: notes that cannot be read do not stop a pick.
    try {
        b.aNOTEFOR = Field(h, "NOTEFOR");
    } catch (const TableError&) {
        b.aNOTEFOR.clear();
    }
}

void FOR_DATI(ProducerBuffers& b) {
    // Each part is trimmed and joined by two spaces; blank parts still leave their separators.
    const std::string town = Trim(b.aCAP) + "  " + Trim(b.aCITTA) + "  " + Trim(b.aPROV);
    std::string tax;
    // The VAT number wins; the fiscal code shows only when VAT is blank, and neither shows when
    // both are blank.
    if (!IsBlank(b.aPIVA))
        tax = "Partita IVA: " + b.aPIVA;
    else if (!IsBlank(b.aCODFISC))
        tax = "Codice Fiscale: " + b.aCODFISC;
    b.nPRD1 = Trim(b.aDESFOR);
    b.nPRD4.clear();
    b.nPRD5.clear();
    // With an additional name the lines shift down one and the phone is dropped: name, additional
    // name, street, town, tax. Without it: name, street, town, tax, phone.
    if (!IsBlank(b.aDESAGG)) {
        b.nPRD2 = Trim(b.aDESAGG);
        b.nPRD3 = Trim(b.aVIA);
        b.nPRD4 = town;
        b.nPRD5 = tax;
    } else {
        b.nPRD2 = Trim(b.aVIA);
        b.nPRD3 = town;
        b.nPRD4 = tax;
        b.nPRD5 = IsBlank(b.aTELEFONO) ? std::string() : "Tel. " + b.aTELEFONO;
    }
}

}  // namespace bruvano
