#pragma once
// Unix commands from a test under Wine: independent readers (pdftotext, LibreOffice) and
// the machine's own tools. Wine starts Unix programs but hands back no handle to wait on, so
// the output comes back through a file that the command's script renames into place when
// done.
#include <filesystem>
#include <string>

namespace bruvano::test {

// The Unix name of an existing file or folder, "" when Wine cannot tell it.
std::string UnixPath(const std::filesystem::path& p);
// A text quoted for the Unix shell.
std::string UnixQuote(const std::string& s);
// What a Unix command line prints (output and errors), or "-" when it cannot be run or does
// not finish within the seconds given.
std::string UnixOutput(const std::string& command, int seconds);

}  // namespace bruvano::test
