#pragma once
// The movements table of the tests: made empty with its index, as at a first start, and
// filled from rows given as plain structs. A row type always has date, lent, returned,
// place, milled and code; numbers, name, milledOn and deleted are taken when it has them.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "bins/movements.h"
#include "shell/settings.h"
#include "shell/tables.h"
#include "shell/ui.h"

namespace bruvano::test {

// BRUVANO.DBF and its index in the working folder.
inline void CreateMovementsTable() {
    PRG_INIT();
    ASSERT_EQ(BRV_DB(), 2);
    struct : TextLabel {
        void SetText(const std::string&) override {}
    } label;
    struct : ProgressMeter {
        void Set(double) override {}
    } meter;
    ASSERT_TRUE(BRV_IDX(label, meter).has_value());
}

// Appends the rows, each committed; `more` sets further fields of a row.
template <class M>
void AppendMovements(const std::vector<M>& moves, const std::function<void(Handle&, const M&)>& more = {}) {
    Handle* h = OpenedTable(APRI_DB(kMovementsTable));
    ASSERT_NE(h, nullptr);
    for (const M& m : moves) {
        ASSERT_TRUE(h->Append());
        h->Put("DATAREG", Value(*Date::Parse(m.date)));
        h->Put("DATI", Value(m.lent));
        h->Put("RESI", Value(m.returned));
        h->Put("LOCAZIO", Value(m.place));
        h->Put("MOLE", Value(m.milled));
        h->Put("CODFOR", Value(m.code));
        if constexpr (requires { m.numbers; }) h->Put("NUMERI", Value(m.numbers));
        if constexpr (requires { m.milledOn; }) h->Put("DATAMOLE", Value(*Date::Parse(m.milledOn)));
        if constexpr (requires { m.name; })
            h->Put("DESFOR", Value(m.name));
        else
            h->Put("DESFOR", Value("PRODUTTORE"));
        if (more) more(*h, m);
        if constexpr (requires { m.deleted; })
            if (m.deleted) h->Delete();
        h->Commit();
    }
    h->Close();
}

}  // namespace bruvano::test
