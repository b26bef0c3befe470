#pragma once
// Blanks at the ends of texts: tables pad their character fields with blanks, so the
// program trims blanks only (tabs and line ends are data).
#include <string>
#include <string_view>

namespace bruvano {

std::string Trim(std::string_view s);   // both ends
std::string RTrim(std::string_view s);  // the right end

}  // namespace bruvano
