#pragma once
// Values as report texts. The report reaches picture masks ("@E 999,999", "@Z", "@!") only
// through ReportTransform, so the program's own picture engine can take its place as a whole.
#include <string>

#include "table/value.h"

namespace bruvano {

// The value formatted by the mask; an empty mask gives the value's default text form
// (numbers without padding, dates dd-mm-yyyy, logical values T/F, nil "").
std::string ReportTransform(const Value& v, const std::string& mask);
// The default text form.
std::string ValueText(const Value& v);

}  // namespace bruvano
