#pragma once
// Deterministic sample data for the benchmarks: producers and a season of bin movements.
#include <cstdint>
#include <string>
#include <vector>

#include "table/date.h"

namespace bench {

struct Movement {
    bruvano::Date datareg;
    int dati = 0;
    int resi = 0;
    std::string locazio;
    std::string numeri;
    bool mole = false;
    bruvano::Date datamole;
    int codfor = 0;
    std::string desfor, desagg, via, citta, prov, cap, piva, codfisc, telefono;
};

// Movement i of a data set of `producers` producers; the same i always gives the same row.
Movement MakeMovement(uint64_t i, int producers);

}  // namespace bench
