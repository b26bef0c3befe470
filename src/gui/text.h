#pragma once
// Text crosses the Win32 boundary here: inside the program it is Windows-1252, one byte a
// character; the wide API takes UTF-16. Characters 1252 cannot hold come back as '?'.
#include <string>
#include <string_view>

namespace bruvano::gui {

std::wstring Widen(std::string_view s);
std::string Narrow(std::wstring_view w);

}  // namespace bruvano::gui
