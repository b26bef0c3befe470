/*
 * Gathers facts about the computer, the system and the installation into a SystemFacts and shows
 * them as text in an information box, and builds the modal "about" dialog whose "&Sistema" button
 * opens that box. OsName and OwnAddress are helpers that CollectSystemFacts calls.
 * RegisterAboutBox binds the dialog to the task name PRG_INFO.
 */
#include "shell/win/prginfo.h"

#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <shellapi.h>

#include <algorithm>
#include <filesystem>

#include "gui/msgbox.h"
#include "gui/text.h"
#include "gui/win/bitmap.h"
#include "gui/win/dialog.h"
#include "gui/win/gdi.h"
#include "gui/win/kit.h"
#include "shell/errorsys.h"
#include "shell/registry.h"
#include "shell/settings.h"
#include "shell/win/errorsys_win.h"

namespace bruvano {
namespace {
using namespace gui;

// Builds the name from GetWindowsVersion. A major of 0 means the version is unknown, so only
// "Windows" is returned. Major 10, minor 0, build 19045 gives "Windows 10.0 (Build 19045)", and a
// non-empty service pack is added after a space.
std::string OsName() {
    const WindowsVersion v = GetWindowsVersion();
    if (v.major == 0) return "Windows";
    const std::string s = "Windows " + std::to_string(v.major) + "." + std::to_string(v.minor) + " (Build " +
                          std::to_string(v.build) + ")";
    return v.servicePack.empty() ? s : s + " " + v.servicePack;
}

// The address the computer's own host name resolves to; none when the network layer does
// not start.
std::optional<std::string> OwnAddress() {
    WSADATA wsa{};
    // If the socket layer fails to start, the result is nullopt. If only the name lookup fails,
    // the result is an empty string, so a caller can tell the two cases apart.
    if (WSAStartup(MAKEWORD(2, 2), &wsa) != 0) return std::nullopt;
    std::string out;
    char host[256] = {};
    if (gethostname(host, sizeof host) == 0) {
        addrinfo hints{};
        // Asks for IPv4 results only, so the first result can be read as a sockaddr_in. Only that
        // first address is used.
        hints.ai_family = AF_INET;
        addrinfo* res = nullptr;
        if (getaddrinfo(host, nullptr, &hints, &res) == 0 && res) {
            char text[64] = {};
            const auto* in = reinterpret_cast<const sockaddr_in*>(res->ai_addr);
            const unsigned char* b = reinterpret_cast<const unsigned char*>(&in->sin_addr);
            std::snprintf(text, sizeof text, "%u.%u.%u.%u", b[0], b[1], b[2], b[3]);
            out = text;
            // Frees the list only in the branch where getaddrinfo succeeded.
            freeaddrinfo(res);
        }
    }
    // Balances the successful WSAStartup on every path past it.
    WSACleanup();
    return out;
}

// Each field whose system call fails keeps its default value, so the box shows what could be read.
SystemFacts CollectSystemFacts() {
    SystemFacts f;
    f.maker = settings::kMaker;
    f.osName = OsName();
    f.cpu = GETCPU();
    MEMORYSTATUSEX ms{};
    ms.dwLength = sizeof ms;
    if (GlobalMemoryStatusEx(&ms)) {
        f.physicalBytes = ms.ullTotalPhys;
        // What the program may use: free memory, within its own address space (the 64-bit
        // space alone reads as a hundred terabytes).
        f.availableBytes = std::min(ms.ullAvailPhys, ms.ullAvailVirtual);
    }
    f.screenWidth = GetSystemMetrics(SM_CXSCREEN);
    f.screenHeight = GetSystemMetrics(SM_CYSCREEN);
    wchar_t buf[MAX_PATH] = {};
    GetWindowsDirectoryW(buf, MAX_PATH);
    f.windowsFolder = Narrow(buf);
    DWORD n = MAX_PATH;
    wchar_t user[MAX_PATH] = {};
    if (GetUserNameW(user, &n)) f.userName = Narrow(user);
    // n is in and out, since GetUserNameW writes back the length it used. It must be reset to the
    // buffer size before the next call.
    n = MAX_PATH;
    wchar_t computer[MAX_PATH] = {};
    if (GetComputerNameW(computer, &n)) f.computerName = Narrow(computer);
    f.ip = OwnAddress();
    wchar_t exe[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, exe, MAX_PATH);
    f.exePath = Narrow(exe);
    int argc = 0;
    // The argument array is allocated by the system and freed with LocalFree. Entry 0 is the
    // program itself and is skipped.
    if (LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc)) {
        for (int i = 1; i < argc; ++i) f.args.push_back(Narrow(argv[i]));
        LocalFree(argv);
    }
    f.archiveFolder = Prg().PRG_ARC;
    const std::wstring work = std::filesystem::current_path().wstring();
    // Drive and free space are set only for a working folder that starts with a letter and a
    // colon. A UNC path leaves both unset.
    if (work.size() >= 2 && work[1] == L':' && iswalpha(work[0])) {
        f.drive = static_cast<char>(towupper(work[0]));
        ULARGE_INTEGER freeBytes{};
        const std::wstring root = work.substr(0, 2) + L"\\";
        if (GetDiskFreeSpaceExW(root.c_str(), &freeBytes, nullptr, nullptr)) f.freeBytes = freeBytes.QuadPart;
    }
    return f;
}

}  // namespace

bool INFO_SYS() {
    MSGINFO(InfoSysText(CollectSystemFacts()), Prg().PRG_TIT);
    return true;
}

bool PRG_INFO() {
    auto font = TFont::New("Arial", 0, 18);
    auto icon = TIcon::New("XINFO_ICO");
    // As tall as the logo: the buttons stand beside it, and a taller box left an empty band
    // under it.
    auto dlg = TDialog::New({.nTop = 0, .nLeft = 0, .nBottom = 13.3, .nRight = 56.8,
                             .cTitle = "Informazioni sul programma", .oIcon = icon, .oFont = font});
    TBitmap::NewArgs logo;
    logo.nRow = 0;
    logo.nCol = 0;
    logo.nWidth = 300;
    logo.nHeight = 200;
    logo.cResName = "SYSLOGO";
    logo.lNoBorder = true;
    logo.oWnd = dlg;
    TBitmap::New(logo)->lTransparent = false;
    // The system box opens on top of the modal dialog, which stays open.
    TButton::New(3.2, 28, "&Sistema", dlg, [](TButton&) { INFO_SYS(); }, 42, 15);
    // The OK callback holds only a weak reference. When the dialog is already gone, the lock fails
    // and the click does nothing.
    std::weak_ptr<TDialog> self = dlg;
    TButton::New(4.6, 28, "&OK", dlg, [self](TButton&) {
        if (auto d = self.lock()) d->End();
    }, 42, 15);
    dlg->Activate({.lCentered = true});
    // The font is ended only after Activate returns, which is when the dialog has closed.
    font->End();
    return true;
}

void RegisterAboutBox() {
    RegisterTask("PRG_INFO", [] { PRG_INFO(); });
}

}  // namespace bruvano
