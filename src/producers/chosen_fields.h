#pragma once
// The fields a user can pick for his own list of producers, and the order of his picks: each
// pick takes the next number of a counter that only goes up, so a field unpicked and picked
// again goes behind the fields picked meanwhile. Numbers may leave gaps; only their order
// counts.
#include <array>
#include <string>
#include <vector>

namespace bruvano {

struct ChosenField {
    int nPick = 0;  // 0: not picked
    const char* label;
    bool numeric;   // printed right-aligned
    int width;      // printed width in characters
    int column;     // the producers list's browse column whose header and text it prints
};

class ChosenFields {
public:
    ChosenFields();
    // A picked row goes back to 0; another takes the counter, which moves on.
    void Toggle(size_t row);
    // The picked rows by pick number.
    std::vector<ChosenField> InPickOrder() const;

    std::array<ChosenField, 13> rows;
    int nCounter = 1;
};

}  // namespace bruvano
