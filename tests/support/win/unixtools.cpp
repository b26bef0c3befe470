/*
 * Gives a Wine test its Unix side: running shell commands, checking for Unix tools and a default
 * printer, and reading the PDFs the test printer writes. UnixOutput is the one path to Unix. It
 * writes a script in a scratch folder that sends output to out.part and renames it to out, then
 * polls for out. HaveUnixTool and NewPdfText build on it. PdfFolder takes the printer's output
 * folder from Wine's spooler registry value. NewPdfText lists that folder with Pdfs and waits for
 * a file missing from the caller's earlier list. Once its size settles, it hands the file to
 * pdftotext.
 */
#include "support/win/unixtools.h"

#include <windows.h>

#include <algorithm>
#include <fstream>
#include <iterator>

#include "gui/text.h"
#include "support/scratch.h"

namespace bruvano::test {
namespace fs = std::filesystem;

std::string UnixPath(const fs::path& p) {
    using ToUnix = char*(CDECL*)(LPCWSTR);
    auto toUnix = reinterpret_cast<ToUnix>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32"), "wine_get_unix_file_name")));
    if (!toUnix) return "";
    char* u = toUnix(p.wstring().c_str());
    return u ? std::string(u) : "";
}

std::string Quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

std::string ReadAll(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    // The extra parentheses keep the first iterator from being read as a parameter declaration.
    return std::string((std::istreambuf_iterator<char>(f)), {});
}

// Wine starts Unix programs but hands back no handle to wait on, so the output comes back
// through a file that the script renames into place when done.
std::string UnixOutput(const std::string& command, int seconds) {
    // Without /bin/sh on the Z: drive, or when Wine cannot name the scratch folder, the result is
    // "-".
    if (GetFileAttributesW(L"Z:\\bin\\sh") == INVALID_FILE_ATTRIBUTES) return "-";
    ScratchFolder scratch("bruvano_unix");
    const fs::path& dir = scratch.Path();
    const std::string unixDir = UnixPath(dir);
    if (unixDir.empty()) return "-";
    std::ofstream(dir / "run.sh", std::ios::binary)
        << "(" << command << ") > " << Quote(unixDir + "/out.part") << " 2>&1\n"
        << "mv " << Quote(unixDir + "/out.part") << " " << Quote(unixDir + "/out") << "\n";
    std::wstring cmd = gui::Widen("/bin/sh \"" + unixDir + "/run.sh\"");
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return "-";
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    for (int i = 0; i < seconds * 10 && !fs::exists(dir / "out"); ++i) Sleep(100);
    // The rename in the script means out exists only once the command has finished writing.
    return fs::exists(dir / "out") ? ReadAll(dir / "out") : "-";
}

bool HaveUnixTool(const char* name) {
    // Only output beginning with "yes" counts. A missing tool prints nothing, and a failed run
    // gives "-", so both give false.
    return UnixOutput(std::string("command -v ") + name + " >/dev/null && echo yes", 20).rfind("yes", 0) == 0;
}

bool HavePrinter() {
    wchar_t buf[512] = {};
    // The default "" leaves the buffer empty when win.ini's Windows section has no Device entry.
    GetProfileStringW(L"Windows", L"Device", L"", buf, 512);
    return buf[0] != 0;
}

// The last word of the test printer's spooler command.
std::pair<std::string, std::string> PdfFolder() {
    wchar_t buf[1024] = {};
    // The size is in bytes. Asking for two fewer keeps the last wide character of the zeroed
    // buffer untouched.
    DWORD size = sizeof buf - 2;
    if (RegGetValueW(HKEY_CURRENT_USER, L"Software\\Wine\\Printing\\Spooler", L"BRUVANOPDF:", RRF_RT_REG_SZ, nullptr,
                     buf, &size) != ERROR_SUCCESS)
        return {};
    std::string cmd = gui::Narrow(buf);
    // With no space, rfind gives npos, and npos + 1 wraps to 0, so the whole value is kept. For
    // "... /tmp/out" this gives "/tmp/out" and "Z:\tmp\out".
    std::string unix = cmd.substr(cmd.rfind(' ') + 1);
    std::string win = unix;
    std::replace(win.begin(), win.end(), '/', '\\');
    return {unix, "Z:" + win};
}

std::vector<fs::path> Pdfs(const std::string& dir) {
    std::vector<fs::path> v;
    std::error_code ec;
    for (auto& e : fs::directory_iterator(dir, ec))
        if (e.path().extension() == ".pdf" && e.path().filename().string()[0] != '.') v.push_back(e.path());
    return v;
}

std::string NewPdfText(const std::vector<fs::path>& before, int seconds) {
    const auto [unixPdfs, pdfs] = PdfFolder();
    if (pdfs.empty()) return "";
    fs::path pdf;
    // Up to seconds * 10 rounds 100 ms apart. If several new files appear in one round, the last
    // one listed is taken.
    for (int i = 0; i < seconds * 10 && pdf.empty(); ++i) {
        for (auto& f : Pdfs(pdfs))
            if (std::find(before.begin(), before.end(), f) == before.end()) pdf = f;
        if (pdf.empty()) Sleep(100);
    }
    if (pdf.empty()) return "";
    // The file is complete once its size stops changing.
    uintmax_t size = 0;
    // At most 50 readings 200 ms apart, about 10 s. It stops at two equal nonzero sizes, and
    // otherwise goes on after the last reading.
    for (int i = 0; i < 50; ++i) {
        Sleep(200);
        const uintmax_t now = fs::file_size(pdf);
        if (now == size && now > 0) break;
        size = now;
    }
    // The "-" output name makes pdftotext print to standard output, which UnixOutput captures; a
    // failed run yields "-".
    std::string text = UnixOutput("pdftotext -layout " + Quote(unixPdfs + "/" + pdf.filename().string()) + " -", 60);
    // pdftotext gives the hyphens of the text as soft hyphens.
    for (size_t at; (at = text.find("\xC2\xAD")) != std::string::npos;) text.replace(at, 2, "-");
    return text;
}

}  // namespace bruvano::test
