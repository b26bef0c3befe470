#pragma once
// Opening a table with retries, locking a record with retries, and the notice window.
// Another instance using the same data folder is the only reason a table or a record is
// busy: the user is asked Retry/Cancel, and on Retry the program tries again every 0.1 s
// for up to 5 s of elapsed time (so midnight does not matter), through Ui() for the waits.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/ui.h"
#include "table/table.h"

namespace bruvano {

inline constexpr const char* kOpenBusyTitle = "Apertura Archivio";
inline constexpr const char* kLockBusyTitle = "Modifica Record";
inline constexpr const char* kLockBusyText = "Il Record \xE8 occupato da un altro utente !";
// "L'Archivio " + file + " è occupato da un altro utente !"
std::string OpenBusyText(std::string_view file);

inline constexpr int kModeExclusive = 1;

// The handle name a table gets in a slot: the first three characters of its file name
// (after the last folder separator), "_" and the slot number (FORNITO in slot 3: FOR_3).
std::string HandleName(std::string_view file, int slot);

// Opens a table (name without extension, in the working folder) with its index, in the
// lowest free slot: exclusively for mode 1, shared otherwise. Returns the handle name also
// when the open failed (the user cancelled or the table stayed busy): then
// Tables::Find(name) is nullptr. A failure other than a busy table goes to the run-time
// error handler, whose retry opens again and whose default leaves the table closed; with no
// handler installed it throws TableError.
std::string APRI_DB(std::string_view file, int mode = 0);

// APRI_DB in mode 1 that leaves the index file unread and untouched (see Tables::Open), for
// the index rebuild: a damaged index or one that no longer matches its table does not stop
// the table from being held, and nothing is erased before it is.
std::string OpenForIndexRebuild(std::string_view file);

// The open table of a handle name from APRI_DB, nullptr when the open failed.
inline Handle* OpenedTable(const std::string& name) { return Tables::Find(name); }

// A shared handle of its own for one look-up (APRI_DB), closed however the caller leaves, so
// no list filter or order of the caller's handles counts; closing it gives the caller back the
// table that was current. Check it before use: nullptr when the open failed (the user has
// been told). While an error is on its way out, a failure to close is dropped for it.
class OwnHandle {
public:
    // Which failures to open leave the guard empty: a busy table only (others throw
    // TableError), or any.
    enum class Failing { Busy, Any };
    explicit OwnHandle(std::string_view file, Failing unopened = Failing::Busy);
    ~OwnHandle() noexcept(false);
    OwnHandle(const OwnHandle&) = delete;
    OwnHandle& operator=(const OwnHandle&) = delete;

    Handle* get() const { return h_; }
    Handle* operator->() const { return h_; }
    Handle& operator*() const { return *h_; }
    explicit operator bool() const { return h_ != nullptr; }
    // The handle name, for a picker on the same handle.
    const std::string& Alias() const { return alias_; }

private:
    Handle* before_;
    std::string beforeAlias_;
    std::string alias_;
    Handle* h_;
    int unwinding_;
};

// Tries `attempt` every 0.1 s, through Ui()'s clock, until it succeeds (true) or more than
// 5 s have passed (false): the wait for another workstation to finish with a table.
bool RetryFor5Seconds(const std::function<bool()>& attempt);

// After this workstation appended record `recno` of `file` with a new code: whether a record
// before it, not deleted, holds `code` in the number field `field`. A record appended before
// it by another workstation and not yet written (a deleted blank record whose lock is held)
// is waited for (RetryFor5Seconds), so of two new records saved at once with one code the
// later one always knows. Read in record order on a handle of its own (no order or filter of
// the caller counts); no value when the table could not be opened (the user has been told).
std::optional<bool> CodeTakenBefore(std::string_view file, std::string_view field, double code, uint32_t recno);

// Locks the current record of the handle; false when another user keeps it (after the
// question and the retries), and then the record must stay unchanged.
bool R_LOCK(Handle& h);

// A memo field of the current record, read for a record dialog. A memo that cannot be read (a
// damaged memo file) goes to the run-time error handler: its retry reads again, its default
// gives no value, and the dialog then opens with the notes empty, says they are unreadable and
// leaves them stored as they are. With no handler installed, no value at once.
std::optional<std::string> ReadMemoOrDefault(const Handle& h, std::string_view field);

// Opens a notice window (title and one to four lines) and returns it at once; it closes
// when the caller drops it.
std::unique_ptr<NoticeWindow> BOXMSG(const std::string& title, const std::string& line1,
                                     const std::string& line2 = {}, const std::string& line3 = {},
                                     const std::string& line4 = {});

}  // namespace bruvano
