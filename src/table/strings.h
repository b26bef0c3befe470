#pragma once
// The program's one text toolkit. Text inside the program is Windows-1252, one byte a
// character, as the tables hold it. Tables pad their character fields with blanks, so
// trimming and blank tests take blanks only (tabs and line ends are data). Text crosses the
// Win32 boundary as UTF-16 through Widen and Narrow.
#include <string>
#include <string_view>

namespace bruvano {

std::string Trim(std::string_view s);   // both ends
std::string RTrim(std::string_view s);  // the right end
bool IsBlank(std::string_view s);       // empty, or blanks only

// Upper and lower case of Windows-1252, accented letters included (à <-> À, š <-> Š,
// ÿ <-> Ÿ). Bytes without a partner (ß, µ, × and ÷ among them) stay as they are. The
// collation of keys, the "!" of pictures, the searches and the password compare all use
// these, so a text typed in small letters finds what was stored in capitals everywhere.
char UpperChar(char c);
std::string Upper(std::string_view s);
std::string Lower(std::string_view s);

// Windows-1252 <-> UTF-16. The five bytes the code page leaves undefined map to the C1
// control of the same number, as Windows itself does; a character that 1252 cannot hold
// (a surrogate pair counting as one) becomes one "?".
std::wstring Widen(std::string_view s);
std::string Narrow(std::wstring_view w);

}  // namespace bruvano
