/*
 * Runs Unix shell commands from a Windows test under Wine and reads back what they print. UnixPath
 * asks kernel32 for Wine's wine_get_unix_file_name and gives "" when that export is absent.
 * UnixQuote makes any text one shell word. UnixOutput writes a script into a scratch folder and
 * starts it through /bin/sh. It then polls for the finished output file, since the process handle
 * gives nothing to wait on.
 */
#include "support/win/unix.h"

#include <windows.h>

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

std::string UnixQuote(const std::string& s) {
    std::string q = "'";
    // Each single quote closes the quoted run, adds an escaped quote and reopens, so it's becomes
    // 'it'\''s'.
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

std::string UnixOutput(const std::string& command, int seconds) {
    // /bin/sh is looked for through the Z: drive; without it every command gives "-".
    if (GetFileAttributesW(L"Z:\\bin\\sh") == INVALID_FILE_ATTRIBUTES) return "-";
    ScratchFolder scratch("bruvano_unix");
    const fs::path& dir = scratch.Path();
    const std::string unixDir = UnixPath(dir);
    if (unixDir.empty()) return "-";
    // Output and errors go to out.part, and out appears only through the mv after the command
    // ends, so a file found by the poll is always complete.
    std::ofstream(dir / "run.sh", std::ios::binary)
        << "(" << command << ") > " << UnixQuote(unixDir + "/out.part") << " 2>&1\n"
        << "mv " << UnixQuote(unixDir + "/out.part") << " " << UnixQuote(unixDir + "/out") << "\n";
    std::wstring cmd = Widen("/bin/sh \"" + unixDir + "/run.sh\"");
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return "-";
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    // seconds * 10 checks 100 ms apart; 20 seconds allows up to 200 checks.
    for (int i = 0; i < seconds * 10 && !fs::exists(dir / "out"); ++i) Sleep(100);
    if (!fs::exists(dir / "out")) return "-";
    std::ifstream f(dir / "out", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

}  // namespace bruvano::test
