#pragma once
// The save of a record dialog, one for every archive: mode 1 appends a record and writes the
// dialog's buffers into it, 2 writes them into the current record, 3 deletes it; then the
// record is committed and unlocked, the list's browse is set back on the current record and
// the user is told. The buffers go into a record only while this workstation holds it: just
// appended, or locked (with the busy question and its retries). A refused lock or append
// writes nothing and tells no success, and on an empty list there is nothing to change or
// delete. A record that another workstation deleted before the lock is neither changed nor
// deleted again: the user is told that it no longer exists.
#include <functional>
#include <string>
#include <utility>

#include "shell/listkit.h"

namespace bruvano {

inline constexpr const char* kRecordGone = "Il record non esiste pi\xF9: \xE8 stato cancellato da un altro utente !";

struct RecordSave {
    RecordSave(std::function<void(Handle& h)> write, std::string savedText, std::string deletedText)
        : write(std::move(write)), savedText(std::move(savedText)), deletedText(std::move(deletedText)) {}

    std::function<void(Handle& h)> write;  // the buffers into the record held
    // Mode 1, before the append: false saves nothing (it has told the user why, if need be).
    std::function<bool()> mayAppend;
    // Mode 1, once the new record is written and committed, still held.
    std::function<void(Handle& h)> appended;
    std::string savedText;    // mode 1's message; mode 2 says kChangesSaved
    std::string deletedText;  // mode 3's message
    std::string goneText = kRecordGone;  // modes 2 and 3 on a record deleted meanwhile
};

// True when a record was appended, changed or deleted.
bool SaveRecord(int mode, ListDescriptor& d, const RecordSave& s);

}  // namespace bruvano
