#pragma once
// The table engine reaches the operating system only through this table of functions.
// The POSIX and Win32 sides fill it; tests install a wrapped copy to inject faults
// (short reads, a full disk, a refused lock, a write cut in half).
//
// Every function returns 0 on success, kOsBusy when a lock is held by someone else, or the
// system's error number (errno, GetLastError) otherwise. Paths are Windows-1252 bytes.
#include <cstddef>
#include <cstdint>
#include <string>

namespace bruvano {

struct OsFile;  // an open file of the platform side

constexpr int kOsBusy = -1;

struct OsApi {
    // Opens read/write; create makes the file when missing and empties it when present.
    int (*open)(const char* path, bool create, OsFile** out);
    // Reads up to n bytes at off; *got is less than n only at the end of the file.
    int (*read)(OsFile* f, uint64_t off, void* buf, size_t n, size_t* got);
    int (*write)(OsFile* f, uint64_t off, const void* buf, size_t n);
    // Byte-range lock, never waiting: kOsBusy when another process holds a conflicting lock.
    int (*lock)(OsFile* f, uint64_t off, uint64_t len, bool exclusive);
    int (*unlock)(OsFile* f, uint64_t off, uint64_t len);
    int (*size)(OsFile* f, uint64_t* out);
    int (*truncate)(OsFile* f, uint64_t size);
    int (*sync)(OsFile* f);
    int (*close)(OsFile* f);
    // File-system helpers: remove a file, tell whether one exists, give a canonical full
    // path that names one file the same way in every process, and sleep. A rename puts `from`
    // in the place of `to` (any file there replaced) at once for every reader, and is on the
    // disk when it returns; so is a remove where the system can say so (the folder synced on
    // POSIX; on Windows a remove may reach the disk later, which the pack tolerates).
    int (*remove)(const char* path);
    bool (*exists)(const char* path);
    std::string (*fullpath)(const char* path);
    void (*sleep_ms)(int ms);
    // A steady clock in milliseconds, for the pacing of long walks: what a walk does in a
    // stretch then depends on a clock a test can hold still, not on how busy the machine is.
    uint64_t (*now_ms)();
    int (*rename)(const char* from, const char* to);
};

// The table in use (the platform's own unless a test installed another).
const OsApi& Os();
// The platform's own table, for wrappers to call through.
const OsApi& OsPlatform();
// Installs a table (nullptr restores the platform's). Only while no table is open.
void OsInstall(const OsApi* api);

// Italian text of a system error number, for error messages: never the system's own words.
std::string OsErrorText(int code);
// The system's own text of an error number (its language), for the error log only.
std::string OsSystemText(int code);
// Whether an error number says the disk is full.
bool OsDiskFull(int code);

}  // namespace bruvano
