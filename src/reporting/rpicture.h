#pragma once
// Values as report texts. Masks ("@E 999,999", "@Z", "@!") go through the program's one
// picture engine (Transform), the same that the screens and the edit fields use.
#include <string>

#include "table/value.h"

namespace bruvano {

// The value formatted by the mask, as Transform gives it; an empty mask gives the value's
// default text form (numbers without padding, dates dd-mm-yyyy, logical values T/F, nil "").
std::string ReportTransform(const Value& v, const std::string& mask);
// The default text form.
std::string ValueText(const Value& v);

}  // namespace bruvano
