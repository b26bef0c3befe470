/*
 * Keeps the thirteen producer fields a user may pick, all unpicked (pick number 0) at the start,
 * numbers each new pick from the rising counter, and returns the picked rows sorted by that
 * number.
 */
#include "producers/chosen_fields.h"

#include <algorithm>

namespace bruvano {

ChosenFields::ChosenFields()
    : rows{{{0, "Codice", true, 6, 2},
            {0, "Nominativo", false, 25, 1},
            {0, "Indirizzo", false, 25, 3},
            {0, "Citta'", false, 20, 4},
            {0, "Prov.", false, 5, 5},
            {0, "CAP", false, 5, 6},
            {0, "Partita IVA", false, 10, 7},
            {0, "Codice Fiscale", false, 16, 8},
            {0, "Telefono", false, 20, 9},
            {0, "Fax", false, 20, 10},
            {0, "Cellulare", false, 20, 11},
            {0, "e-mail", false, 20, 12},
            {0, "sito Web", false, 35, 13}}} {}

void ChosenFields::Toggle(size_t row) {
    if (row >= rows.size()) return;
    ChosenField& f = rows[row];
    // Picking rows 3 then 1 gives them 1 and 2; unpicking row 3 and picking it again gives it 3.
    f.nPick = f.nPick != 0 ? 0 : nCounter++;
}

std::vector<ChosenField> ChosenFields::InPickOrder() const {
    std::vector<ChosenField> v;
    for (const auto& f : rows)
        if (f.nPick != 0) v.push_back(f);
    std::sort(v.begin(), v.end(), [](const ChosenField& a, const ChosenField& b) { return a.nPick < b.nPick; });
    return v;
}

}  // namespace bruvano
