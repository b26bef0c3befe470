/*
 * Maps operator levels to the edit modes they allow, to their names and to the level field's
 * validation, with no state of its own.
 */
#include "operators/levels.h"

#include "table/strings.h"

namespace bruvano {
namespace {

bool Present(const Value& v) {
    switch (v.type()) {
        case Value::Type::Nil: return false;
        case Value::Type::Text: return !IsBlank(v.Text());
        case Value::Type::Number: return v.Number() != 0;
        case Value::Type::Date: return !v.AsDate().Empty();
        case Value::Type::Logical: return v.Logical();
    }
    return false;
}

}  // namespace

int OpeLive(int level, int mode, const Value& second, const Value& third) {
    // Level 0 may only view, level 1 only create (mode 1), level 2 create or change; levels 3, 5
    // and 9 keep any mode here. Example: level 2 asking for mode 3 gets view.
    if (level == 0 || (level == 1 && mode > 1) || (level == 2 && mode > 2)) mode = kModeView;
    // Example: level 3 with a present second argument drops to view, while level 5 keeps its mode
    // unless a third argument is present.
    if (Present(second) && level < 4) mode = kModeView;
    if (Present(third) && level < kLevelSuper) mode = kModeView;
    return mode;
}

const char* OPE_INF(int level) {
    switch (level) {
        case 0: return "Visualizzatore";
        case 1: return "Inserimento";
        case 2: return "Inserimento + Modifica";
        case 3: return "Inserimento + Modifica + Cancella";
        case 5: return "Tutte le operazioni";
        case 9: return "Operatore SUPER";
    }
    return "";
}

bool LevelAccepted(int level) {
    switch (level) {
        case 0: case 1: case 2: case 3: case 5: case 9: return true;
    }
    return false;
}

std::string LevelListText() {
    return "Livello Operatori:\r"
           "\r"
           "0 - Visualizzatore\r"
           "1 - Inserimento\r"
           "2 - Inserimento + Modifica\r"
           "3 - Inserimento + Modifica + Cancella\r"
           "5 - Tutte le Operazioni\r"
           "\r"
           "9 - Operatore SUPER\r";
}

}  // namespace bruvano
