/*
 * Turns a row index into a fixed movement row. Mix scrambles the index, and separate bit ranges of
 * the result pick the producer, the date offset, loan or return, the quantity, the location and
 * the mole flag. A second Mix of the producer code gives that producer's name, address, VAT number
 * and phone, so all rows of one producer share them.
 */
#include "movements_data.h"

#include <cstdio>

namespace bench {

namespace {
uint64_t Mix(uint64_t x) {
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

const char* kSurnames[] = {"ROSSI", "BIANCHI", "RUSSO", "ESPOSITO", "ROMANO", "COLOMBO", "RICCI", "MARINO",
                           "GRECO", "BRUNO", "GALLO", "CONTI", "DE LUCA", "MANCINI", "COSTA", "GIORDANO"};
const char* kNames[] = {"ANNA", "MARIO", "GIUSEPPE", "LUCIA", "FRANCESCO", "MARIA", "ANTONIO", "ROSA"};
const char* kTowns[] = {"BITONTO", "ANDRIA", "CORATO", "MOLFETTA", "TERLIZZI", "RUVO DI PUGLIA"};
}  // namespace

Movement MakeMovement(uint64_t i, int producers) {
    uint64_t r = Mix(i);
    Movement m;
    // Codes fall in 1..producers, so producers must be positive.
    m.codfor = static_cast<int>(r % static_cast<uint64_t>(producers)) + 1;
    uint64_t p = Mix(static_cast<uint64_t>(m.codfor) * 7919u);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%s %s %d", kSurnames[p % 16], kNames[(p >> 8) % 8], m.codfor);
    m.desfor = buf;
    m.via = "VIA ROMA " + std::to_string((p >> 16) % 200 + 1);
    m.citta = kTowns[(p >> 24) % 6];
    m.prov = "BA";
    m.cap = "70032";
    std::snprintf(buf, sizeof buf, "%011llu", static_cast<unsigned long long>(p % 100000000000ull));
    m.piva = buf;
    m.telefono = "080 " + std::to_string(p % 10000000);
    // Registration dates spread over 120 consecutive days from a fixed start.
    m.datareg = bruvano::Date::FromYmd(2024, 10, 1) + static_cast<int>((r >> 20) % 120);
    // Loan rows get dati from 1 to 20 and resi 0; return rows get the reverse. Only return rows
    // get a location and, for about a third, a mole date three days after registration.
    bool loan = (r >> 40) % 2 == 0;
    m.dati = loan ? static_cast<int>((r >> 42) % 20) + 1 : 0;
    m.resi = loan ? 0 : static_cast<int>((r >> 42) % 20) + 1;
    if (!loan) {
        std::snprintf(buf, sizeof buf, "%c%d", static_cast<char>('A' + (r >> 48) % 8), static_cast<int>((r >> 52) % 30) + 1);
        m.locazio = buf;
        m.mole = (r >> 56) % 3 == 0;
        if (m.mole) m.datamole = m.datareg + 3;
    }
    m.numeri = std::to_string((r >> 8) % 5000) + "-" + std::to_string((r >> 8) % 5000 + m.dati + m.resi);
    return m;
}

}  // namespace bench
