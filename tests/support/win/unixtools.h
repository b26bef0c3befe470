#pragma once
// The Unix side of a Wine test: Unix commands run from the test (their output read back
// through a file), and the PDF files the project's test printer writes.
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace bruvano::test {

// The Unix name of an existing file or folder, "" when Wine cannot tell it.
std::string UnixPath(const std::filesystem::path& p);
// A text quoted for the shell.
std::string Quote(const std::string& s);
// What a Unix command line prints, or "-" when it cannot be run or does not finish in time.
std::string UnixOutput(const std::string& command, int seconds);
bool HaveUnixTool(const char* name);
// A file's whole content.
std::string ReadAll(const std::filesystem::path& p);

// Whether the prefix has a default printer.
bool HavePrinter();
// The folder the test printer writes into, as the Unix name and the Windows one; both empty
// when the printer is not the project's test printer.
std::pair<std::string, std::string> PdfFolder();
// The PDF files of that folder.
std::vector<std::filesystem::path> Pdfs(const std::string& dir);
// Waits (up to `seconds`) for a PDF that was not among `before` and is complete (its size has
// stopped changing); its text as pdftotext -layout gives it, soft hyphens as hyphens. "" when
// none came.
std::string NewPdfText(const std::vector<std::filesystem::path>& before, int seconds = 60);

}  // namespace bruvano::test
