// Win32 side of the OS table: overlapped-offset ReadFile/WriteFile and LockFileEx ranges.
// Files open with full sharing; the engine's own byte-range locks do the coordination.
#include <windows.h>

#include <string>

#include "table/os.h"
#include "table/strings.h"

namespace bruvano {

// Owns one Win32 handle. Open allocates it and Close frees it along with the handle, so it must
// not be used after Close.
struct OsFile {
    HANDLE h;
};

namespace {

// Paths are Windows-1252 bytes inside the program.
std::wstring Wide(const char* s) { return Widen(s); }

// Every read, write and lock passes its position in an OVERLAPPED, so no shared file pointer is
// moved. Offset 0x100000010 gives Offset 0x10 and OffsetHigh 1.
OVERLAPPED At(uint64_t off) {
    OVERLAPPED ov{};
    ov.Offset = static_cast<DWORD>(off & 0xFFFFFFFFu);
    ov.OffsetHigh = static_cast<DWORD>(off >> 32);
    return ov;
}

int Open(const char* path, bool create, OsFile** out) {
    // CREATE_ALWAYS empties an existing file of that name, and OPEN_EXISTING fails when the file
    // is missing.
    HANDLE h = CreateFileW(Wide(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           create ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    // Returns the Win32 error number, with zero meaning success; out is set only on success.
    if (h == INVALID_HANDLE_VALUE) return static_cast<int>(GetLastError());
    *out = new OsFile{h};
    return 0;
}

int Read(OsFile* f, uint64_t off, void* buf, size_t n, size_t* got) {
    size_t done = 0;
    while (done < n) {
        OVERLAPPED ov = At(off + done);
        DWORD r = 0;
        // Chunks of at most 0x10000000 bytes keep each count within a DWORD, so 600 MiB is read as
        // 256, 256 and 88 MiB.
        DWORD want = static_cast<DWORD>(n - done > 0x10000000 ? 0x10000000 : n - done);
        if (!ReadFile(f->h, static_cast<char*>(buf) + done, want, &r, &ov)) {
            DWORD e = GetLastError();
            // Reading at or past the end gives this error on a synchronous handle, and it ends the
            // loop as a short read rather than a failure.
            if (e == ERROR_HANDLE_EOF) break;
            *got = done;
            return static_cast<int>(e);
        }
        // A zero count also means end of file; without this break the loop would retry forever.
        if (r == 0) break;
        done += r;
    }
    *got = done;
    return 0;
}

int Write(OsFile* f, uint64_t off, const void* buf, size_t n) {
    size_t done = 0;
    while (done < n) {
        OVERLAPPED ov = At(off + done);
        DWORD w = 0;
        DWORD want = static_cast<DWORD>(n - done > 0x10000000 ? 0x10000000 : n - done);
        if (!WriteFile(f->h, static_cast<const char*>(buf) + done, want, &w, &ov))
            return static_cast<int>(GetLastError());
        // A call that succeeds but writes nothing is turned into the disk-full code, which
        // OsDiskFull recognises, instead of looping.
        if (w == 0) return ERROR_DISK_FULL;
        done += w;
    }
    return 0;
}

int Lock(OsFile* f, uint64_t off, uint64_t len, bool exclusive) {
    OVERLAPPED ov = At(off);
    // Never waits: a range already held elsewhere comes back at once as kOsBusy, and any retrying
    // is left to the caller.
    DWORD flags = LOCKFILE_FAIL_IMMEDIATELY | (exclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0);
    if (LockFileEx(f->h, flags, 0, static_cast<DWORD>(len & 0xFFFFFFFFu), static_cast<DWORD>(len >> 32), &ov))
        return 0;
    DWORD e = GetLastError();
    if (e == ERROR_LOCK_VIOLATION || e == ERROR_SHARING_VIOLATION || e == ERROR_IO_PENDING) return kOsBusy;
    return static_cast<int>(e);
}

int Unlock(OsFile* f, uint64_t off, uint64_t len) {
    OVERLAPPED ov = At(off);
    // The offset and length must match a range taken by Lock exactly; part of a locked range
    // cannot be unlocked.
    if (UnlockFileEx(f->h, 0, static_cast<DWORD>(len & 0xFFFFFFFFu), static_cast<DWORD>(len >> 32), &ov)) return 0;
    return static_cast<int>(GetLastError());
}

int Size(OsFile* f, uint64_t* out) {
    LARGE_INTEGER li;
    if (!GetFileSizeEx(f->h, &li)) return static_cast<int>(GetLastError());
    *out = static_cast<uint64_t>(li.QuadPart);
    return 0;
}

int Truncate(OsFile* f, uint64_t size) {
    FILE_END_OF_FILE_INFO info;
    info.EndOfFile.QuadPart = static_cast<LONGLONG>(size);
    // Sets the end of file to size, which cuts the file or lengthens it.
    if (SetFileInformationByHandle(f->h, FileEndOfFileInfo, &info, sizeof info)) return 0;
    return static_cast<int>(GetLastError());
}

int Sync(OsFile* f) { return FlushFileBuffers(f->h) ? 0 : static_cast<int>(GetLastError()); }

int Close(OsFile* f) {
    // The OsFile is freed even when CloseHandle fails, so the error can only be reported.
    int rc = CloseHandle(f->h) ? 0 : static_cast<int>(GetLastError());
    delete f;
    return rc;
}

int Remove(const char* path) { return DeleteFileW(Wide(path).c_str()) ? 0 : static_cast<int>(GetLastError()); }

// Written through: the new name is on the disk when the call returns.
int Rename(const char* from, const char* to) {
    if (MoveFileExW(Wide(from).c_str(), Wide(to).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return 0;
    return static_cast<int>(GetLastError());
}

// True for any name whose attributes can be read, folders included; a name that cannot be queried
// counts as absent.
bool Exists(const char* path) { return GetFileAttributesW(Wide(path).c_str()) != INVALID_FILE_ATTRIBUTES; }

std::string FullPath(const char* path) {
    wchar_t buf[MAX_PATH * 4];
    DWORD n = GetFullPathNameW(Wide(path).c_str(), MAX_PATH * 4, buf, nullptr);
    // A zero result means failure, and a result at or above the buffer size is the length needed.
    // In both cases the path comes back as given, not in capitals.
    if (n == 0 || n >= MAX_PATH * 4) return path;
    std::wstring w(buf, n);
    // One spelling for every process: Windows names are case-insensitive.
    CharUpperBuffW(w.data(), static_cast<DWORD>(w.size()));
    return Narrow(w);
}

void SleepMs(int ms) { Sleep(static_cast<DWORD>(ms)); }

// Milliseconds since the system started, for measuring waits, not a time of day.
uint64_t NowMs() { return GetTickCount64(); }

const OsApi kWin32 = {Open, Read, Write, Lock, Unlock, Size, Truncate, Sync, Close,
                      Remove, Exists, FullPath, SleepMs, NowMs, Rename};

}  // namespace

const OsApi& OsPlatform() { return kWin32; }

// Italian message for a code from this file, kOsBusy included; codes not listed show their number.
std::string OsErrorText(int code) {
    switch (code) {
        case ERROR_FILE_NOT_FOUND: case ERROR_PATH_NOT_FOUND: return "file inesistente";
        case ERROR_ACCESS_DENIED: return "accesso negato";
        case ERROR_SHARING_VIOLATION: case ERROR_LOCK_VIOLATION: case kOsBusy: return "file in uso da un altro utente";
        case ERROR_DISK_FULL: case ERROR_HANDLE_DISK_FULL: return "disco pieno";
        case ERROR_WRITE_PROTECT: return "disco protetto da scrittura";
        case ERROR_NOT_READY: return "unit\xE0 non pronta";
        case ERROR_BAD_NETPATH: case ERROR_NETNAME_DELETED: case ERROR_UNEXP_NET_ERR:
            return "percorso di rete non raggiungibile";
        case ERROR_TOO_MANY_OPEN_FILES: return "troppi file aperti";
        case ERROR_FILE_EXISTS: case ERROR_ALREADY_EXISTS: return "file gi\xE0 esistente";
        default: return "errore di sistema " + std::to_string(code);
    }
}

bool OsDiskFull(int code) { return code == ERROR_DISK_FULL || code == ERROR_HANDLE_DISK_FULL; }

std::string OsSystemText(int code) {
    if (code <= 0) return {};
    wchar_t* buf = nullptr;
    FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                   static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(&buf), 0, nullptr);
    // FormatMessageW allocates the buffer, which needs LocalFree. The text is trimmed because
    // system messages end in a line break.
    std::string out = buf ? Trim(Narrow(buf)) : std::string();
    if (buf) LocalFree(buf);
    return out;
}

}  // namespace bruvano
