/*
 * Holds the empty string Text() returns for non-text values and maps each held type to its letter.
 */
#include "table/value.h"

namespace bruvano {

const std::string Value::kNoText;

char Value::TypeLetter() const {
    switch (type()) {
        case Type::Text: return 'C';
        case Type::Number: return 'N';
        case Type::Date: return 'D';
        case Type::Logical: return 'L';
        default: return 'U';
    }
}

}  // namespace bruvano
