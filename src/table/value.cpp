#include "table/value.h"

namespace bruvano {

const std::string& Value::Text() const {
    static const std::string empty;
    return IsText() ? std::get<std::string>(v_) : empty;
}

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
