// The test build of the program: the shipped program with one difference, for the error
// handler's tests only. When BRUVANO_TEST_FAULT names a fault, F1 (the producers list)
// provokes it inside the window action: "av" an access violation, "stack" a stack overflow,
// "throw" an exception nobody expects. The shipped program has no such way to crash.
// Two faults come from the disk instead, through the tables' system calls: "full:A,B" (the
// files named A and B find the disk full), and "killcheck" (the process is ended as a task
// killer ends it at its first change to the files after a pack's commit).
#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>

#include "app/win/program.h"
#include "shell/registry.h"
#include "table/os.h"

namespace {

struct DiskFaults {
    std::set<std::string> full;
    bool killAfterCommit = false;
    bool committed = false;
    std::map<bruvano::OsFile*, std::string> names;
} g_disk;

std::string NameOf(const char* path) { return std::filesystem::path(path).filename().string(); }
// A change to the files once a table's header carries the pack's commit mark.
void DieIfCommitted() {
    if (g_disk.committed) TerminateProcess(GetCurrentProcess(), 9);
}
int FaultOpen(const char* path, bool create, bruvano::OsFile** out) {
    DieIfCommitted();
    const int rc = bruvano::OsPlatform().open(path, create, out);
    if (!rc) g_disk.names[*out] = NameOf(path);
    return rc;
}
int FaultWrite(bruvano::OsFile* f, uint64_t off, const void* buf, size_t n) {
    DieIfCommitted();
    const std::string& name = g_disk.names[f];
    if (g_disk.full.count(name)) return ERROR_DISK_FULL;
    const int rc = bruvano::OsPlatform().write(f, off, buf, n);
    // The commit: the table's header written with "PACK" in its bytes 20-23.
    if (!rc && g_disk.killAfterCommit && off == 0 && n >= 24 && name.size() > 4 &&
        name.compare(name.size() - 4, 4, ".DBF") == 0 && memcmp(static_cast<const char*>(buf) + 20, "PACK", 4) == 0)
        g_disk.committed = true;
    return rc;
}
int FaultTruncate(bruvano::OsFile* f, uint64_t size) {
    DieIfCommitted();
    return bruvano::OsPlatform().truncate(f, size);
}
int FaultRemove(const char* path) {
    DieIfCommitted();
    return bruvano::OsPlatform().remove(path);
}
int FaultRename(const char* from, const char* to) {
    DieIfCommitted();
    return bruvano::OsPlatform().rename(from, to);
}

// The disk's faults installed before any table opens; false when the fault is not one of them.
bool InstallDiskFault(const std::string& fault) {
    if (fault == "killcheck") {
        g_disk.killAfterCommit = true;
    } else if (fault.rfind("full:", 0) == 0) {
        std::stringstream names(fault.substr(5));
        for (std::string n; std::getline(names, n, ',');) g_disk.full.insert(n);
    } else {
        return false;
    }
    static bruvano::OsApi api = [] {
        bruvano::OsApi a = bruvano::OsPlatform();
        a.open = FaultOpen;
        a.write = FaultWrite;
        a.truncate = FaultTruncate;
        a.remove = FaultRemove;
        a.rename = FaultRename;
        return a;
    }();
    bruvano::OsInstall(&api);
    return true;
}

volatile int g_depth = 1 << 30;  // never reached: the stack runs out first

int Deeper(int n) {
    volatile char room[2048];
    room[0] = static_cast<char>(n);
    if (n > g_depth) return 0;
    return Deeper(n + 1) + room[0];
}

void Provoke(const std::string& fault) {
    if (fault == "av") *static_cast<volatile int*>(nullptr) = 1;
    if (fault == "stack") Deeper(1);
    if (fault == "throw") throw std::runtime_error("prova di un'eccezione non attesa");
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    return bruvano::RunProgram([] {
        const char* fault = std::getenv("BRUVANO_TEST_FAULT");
        if (!fault) return;
        std::string f = fault;
        if (InstallDiskFault(f)) return;
        bruvano::RegisterTask("FOR_BRW", [f] { Provoke(f); });
    });
}
