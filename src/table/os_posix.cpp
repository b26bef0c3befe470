// POSIX side of the OS table: pread/pwrite and fcntl byte-range locks.
// fcntl locks belong to the process and vanish when any descriptor of the file is closed;
// the engine keeps one descriptor per file per process, so this side does nothing about it.
#ifndef _WIN32
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "table/os.h"

namespace bruvano {

// Wraps the descriptor that the table hands out; Close frees it.
struct OsFile {
    int fd;
};

namespace {

// The descriptor is not inherited across exec, and the 0666 mode is reduced by the process umask
// for a created file.
int Open(const char* path, bool create, OsFile** out) {
    int flags = O_RDWR | O_CLOEXEC;
    if (create) flags |= O_CREAT | O_TRUNC;
    int fd;
    do fd = ::open(path, flags, 0666);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) return errno;
    struct stat st;
    // A directory or device opened by name is closed and reported as EISDIR, which OsErrorText
    // shows as "non è un file".
    if (fstat(fd, &st) == 0 && !S_ISREG(st.st_mode)) {
        ::close(fd);
        return EISDIR;
    }
    *out = new OsFile{fd};
    return 0;
}

// Loops until n bytes or end of file, so a short count means only the end of the file. On an
// error, *got still says how much was read.
int Read(OsFile* f, uint64_t off, void* buf, size_t n, size_t* got) {
    size_t done = 0;
    while (done < n) {
        ssize_t r = ::pread(f->fd, static_cast<char*>(buf) + done, n - done, static_cast<off_t>(off + done));
        if (r < 0) {
            if (errno == EINTR) continue;
            *got = done;
            return errno;
        }
        if (r == 0) break;
        done += static_cast<size_t>(r);
    }
    *got = done;
    return 0;
}

int Write(OsFile* f, uint64_t off, const void* buf, size_t n) {
    size_t done = 0;
    while (done < n) {
        ssize_t r = ::pwrite(f->fd, static_cast<const char*>(buf) + done, n - done, static_cast<off_t>(off + done));
        if (r < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        // A write of 0 bytes is taken as a full disk, so the loop cannot spin and OsDiskFull
        // recognises it.
        if (r == 0) return ENOSPC;
        done += static_cast<size_t>(r);
    }
    return 0;
}

// F_SETLK never waits; EACCES and EAGAIN both report a conflicting lock. A length of 0 locks from
// off to any end of the file, as fcntl defines.
int Lock(OsFile* f, uint64_t off, uint64_t len, bool exclusive) {
    struct flock fl {};
    fl.l_type = exclusive ? F_WRLCK : F_RDLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = static_cast<off_t>(off);
    fl.l_len = static_cast<off_t>(len);
    for (;;) {
        if (fcntl(f->fd, F_SETLK, &fl) == 0) return 0;
        if (errno == EINTR) continue;
        if (errno == EACCES || errno == EAGAIN) return kOsBusy;
        return errno;
    }
}

int Unlock(OsFile* f, uint64_t off, uint64_t len) {
    struct flock fl {};
    fl.l_type = F_UNLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = static_cast<off_t>(off);
    fl.l_len = static_cast<off_t>(len);
    return fcntl(f->fd, F_SETLK, &fl) == 0 ? 0 : errno;
}

int Size(OsFile* f, uint64_t* out) {
    struct stat st;
    if (fstat(f->fd, &st) != 0) return errno;
    *out = static_cast<uint64_t>(st.st_size);
    return 0;
}

int Truncate(OsFile* f, uint64_t size) {
    return ftruncate(f->fd, static_cast<off_t>(size)) == 0 ? 0 : errno;
}

int Sync(OsFile* f) { return fsync(f->fd) == 0 ? 0 : errno; }

// The OsFile is freed even when close fails, so the pointer must not be used afterwards.
int Close(OsFile* f) {
    int rc = ::close(f->fd) == 0 ? 0 : errno;
    delete f;
    return rc;
}

// The folder's own entry list reaches the disk only with a sync of the folder: without it a
// power cut could bring back a file removed, or the file a rename replaced.
int SyncFolderOf(const char* path) {
    // The folder is the text before the last slash: "a/b/c" gives "a/b", "/x" gives "/", and a
    // bare name gives ".".
    std::string p(path);
    size_t slash = p.rfind('/');
    std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : p.substr(0, slash));
    int fd = ::open(dir.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno;
    int rc = fsync(fd) == 0 ? 0 : errno;
    ::close(fd);
    return rc;
}

int Remove(const char* path) {
    // If the unlink succeeds but the folder sync fails, the error is returned while the file is
    // already gone.
    if (::unlink(path) != 0) return errno;
    return SyncFolderOf(path);
}

int Rename(const char* from, const char* to) {
    if (::rename(from, to) != 0) return errno;
    // Only the folder of `to` is synced.
    return SyncFolderOf(to);
}

// Any successful stat counts, so a directory exists too; a stat refused for lack of permission
// reads as missing.
bool Exists(const char* path) {
    struct stat st;
    return ::stat(path, &st) == 0;
}

// realpath resolves symbolic links and ".." parts, so two spellings of one file give the same
// string, which the registry keys on.
std::string FullPath(const char* path) {
    char buf[PATH_MAX];
    if (realpath(path, buf)) return buf;
    // A file not made yet: its folder's real path and its own name.
    std::string p(path);
    size_t slash = p.rfind('/');
    std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : p.substr(0, slash));
    std::string name = slash == std::string::npos ? p : p.substr(slash + 1);
    if (realpath(dir.c_str(), buf)) return std::string(buf) + "/" + name;
    // When not even the folder resolves, the path is returned as given.
    return p;
}

void SleepMs(int ms) {
    // On EINTR nanosleep writes the remaining time back into ts, so the loop sleeps only what is
    // left.
    struct timespec ts { ms / 1000, (ms % 1000) * 1000000L };
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

// CLOCK_MONOTONIC is not moved by changes to the wall clock, so pacing is unaffected.
uint64_t NowMs() {
    struct timespec ts {};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000 + static_cast<uint64_t>(ts.tv_nsec) / 1000000;
}

// Aggregate order must follow the members of OsApi, with rename last.
const OsApi kPosix = {Open, Read, Write, Lock, Unlock, Size, Truncate, Sync, Close,
                      Remove, Exists, FullPath, SleepMs, NowMs, Rename};

}  // namespace

const OsApi& OsPlatform() { return kPosix; }

// kOsBusy is -1 and errno values are positive, so the cases cannot collide; an unknown code is
// shown by its number.
std::string OsErrorText(int code) {
    switch (code) {
        case ENOENT: return "file inesistente";
        case EACCES: case EPERM: return "accesso negato";
        case ENOSPC: return "disco pieno";
        case EISDIR: return "non è un file";
        case EIO: return "errore di lettura/scrittura";
        case kOsBusy: return "file in uso da un altro utente";
        case EROFS: return "cartella in sola lettura";
        case ENOTDIR: return "percorso inesistente";
        case EEXIST: return "file gi\xE0 esistente";
        case EMFILE: case ENFILE: return "troppi file aperti";
        case ENAMETOOLONG: return "nome del file troppo lungo";
        case EFBIG: return "file troppo grande";
        case EDQUOT: return "spazio su disco esaurito";
        default: return "errore di sistema " + std::to_string(code);
    }
}

// Zero and kOsBusy give empty text.
std::string OsSystemText(int code) { return code > 0 ? strerror(code) : std::string(); }

// Only ENOSPC counts; EDQUOT has its own message but is not reported as a full disk.
bool OsDiskFull(int code) { return code == ENOSPC; }

}  // namespace bruvano
#endif
