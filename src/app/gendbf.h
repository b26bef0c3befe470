#pragma once
// The four archives looked after together: municipalities (COMUNI), producers (FORNITO),
// operators (OPERATOR) and movements (BRUVANO), always in this order. At start GEN_DBF
// creates the missing tables and rebuilds the four indexes when a table or an index file was
// missing; the archive check IND_DBF packs the four tables and rebuilds their indexes at the
// user's request. The phone book looks after its own table.
//
// A table that another user keeps open cannot be held exclusively: its rebuild is skipped,
// the table and its index stay as they are, and the others go on.
#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace bruvano {

inline constexpr const char* kArchiveCheckTitle = "Verifica Archivi";
inline constexpr const char* kArchiveCheckQuestion = "Confermi Verifica Archivi e Ricostruzione Indici ?";
inline constexpr const char* kArchiveCheckWaiting =
    "Verifica Archivi non eseguita:\r"
    "chiudere prima le anteprime di stampa aperte e riprovare !";

// Record counts after the pack; no value for an archive whose rebuild was skipped.
struct ArchiveCounts {
    std::optional<uint32_t> municipalities;
    std::optional<uint32_t> producers;
    std::optional<uint32_t> operators;
    std::optional<uint32_t> movements;
    // The skipped archives whose table could not be read (damaged, unreadable: the error
    // went to the run-time error handler); any other was skipped because it was busy.
    std::vector<std::string> unreadable;
    // What the rebuilds mended on the way (a table cut short, ...), one line each.
    std::vector<std::string> repairs;
    // The archive at which a full disk stopped the check, left as it was (its pack and its
    // index refuse before they change anything), with the error; the archives after it were
    // not reached.
    struct FullDisk {
        std::string table;
        std::exception_ptr error;
        std::string reason;
    };
    std::optional<FullDisk> fullDisk;
};

// Runs the four creation routines; when any returned more than 0 or any of the four index
// files is missing (or lacks one of its archive's tags), rebuilds the four indexes. The sum of
// the creation counts. A full disk there is the start's error, as any other: the program
// cannot go on without the index it lacks.
int GEN_DBF();

// The four index rebuilds under the progress dialog "Verifica Archivi". No table is open
// afterwards. A full disk ends them where they are (ArchiveCounts::fullDisk); any other error
// goes on to the caller.
ArchiveCounts GEN_CDX();

// The menu item "Verifica Archivi": refused (alert, false) for an operator who may only view;
// after the Yes/No question, closes the child windows (each closing its table) through the
// given callback, runs GEN_CDX and tells the duration and the counts. True unless refused.
// Tables still open once the windows are closed belong to an operation that waits in a
// nested loop (a print whose preview is open): the rebuild, which closes every table, would
// close them under it, so the check is refused then too (kArchiveCheckWaiting, false).
bool IND_DBF(const std::function<void()>& closeChildWindows);

// The text of the final information box: duration, then the counts of producers, operators
// and movements, each on its line ending with CR; an archive that was skipped is named on a
// line of its own at the end in place of its count, as busy or as unreadable; then what was
// mended, a line each. A check that a full disk stopped says so in its first line, names the
// archive it left as it was with the reason and those it did not reach, and asks for room.
std::string ArchiveCheckMessage(const ArchiveCounts& counts, const std::string& elapsed);

// hh:mm:ss between two times of day (seconds since midnight); past midnight a day is added.
std::string ElapsedText(int startSeconds, int endSeconds);

// A count as the mask "@E 999,999,999" shows it, trimmed: 1234 is "1.234".
std::string CountText(uint32_t n);

}  // namespace bruvano
