#pragma once
// What every archive's creation and index-rebuild routines share.
//
// The index rebuild: the table held exclusively without reading its index, packed, and its
// index made anew beside the old one and put in its place whole (the archive's own tags),
// together with the packed records.
// While another user has the table open, the table and its index stay exactly as they are
// (Held() is false). The table is held without reading its index, so an index that is damaged
// or no longer matches its table does not stand in the way.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "table/table.h"

namespace bruvano {

// One tag of an archive's index: name and key expression, listed in order number.
struct TagDef {
    const char* name;
    const char* key;
};

// Packs the table and makes its index anew with these tags, the index coming in with the
// packed records (Handle::Pack); `made` as for Handle::MakeIndex. The record count after the
// pack.
uint32_t PackArchive(Handle& h, const std::vector<TagDef>& tags, const std::function<void(size_t)>& made = {});

// Whether the table's index file is in the working folder.
bool IndexExists(std::string_view file);
// Whether the table's index lacks one of these tags in its place (an index an earlier version
// left half made). An index that cannot be read, or a table busy elsewhere, lacks none here.
bool IndexLacksTags(std::string_view file, const std::vector<TagDef>& tags);

// What the exclusive opens of the rebuilds mended since the list was last taken (a header
// counting records the file does not hold, ...), one Italian line each, for the check's message.
std::vector<std::string> TakeArchiveRepairs();

// The creation step of an archive: when the table file is missing, the table is made empty
// with its fields while a notice (program title and the given line) shows. 1 when it made
// the table, plus 1 when the index file is missing.
int CreateTableIfMissing(std::string_view file, const std::vector<FieldDef>& fields, const std::string& noticeLine);

class IndexRebuild {
public:
    // Opens the table exclusively, its index unread (Retry/Cancel when it is busy).
    explicit IndexRebuild(std::string_view file);
    // Closes every open table, as a rebuild always ends.
    ~IndexRebuild();
    IndexRebuild(const IndexRebuild&) = delete;
    IndexRebuild& operator=(const IndexRebuild&) = delete;

    bool Held() const { return h_ != nullptr; }
    // Removes the deleted records and makes the index anew with these tags; `made` hears the
    // number of tags made before each tag and, with their number, once the index is in place
    // (for the progress meter). The record count after the pack.
    uint32_t PackAndIndex(const std::vector<TagDef>& tags, const std::function<void(size_t)>& made);
    // Closes every open table (flushed, unlocked).
    void Close();

private:
    Handle* h_ = nullptr;
};

}  // namespace bruvano
