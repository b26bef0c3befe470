/*
 * Carries the archive helpers: the tag check, the creation step and the index rebuild with its
 * list of repairs. An IndexRebuild takes its handle from an exclusive open and adds what that open
 * mended to a shared list, which TakeArchiveRepairs hands over and empties. Its calls go in the
 * order: construct, check Held, PackAndIndex, Close. PackAndIndex turns the TagDef list into name
 * and key pairs for Handle::Pack. If Close is never reached, the destructor closes every open
 * table and swallows any fault of its own.
 */
#include "shell/archive.h"

#include <utility>

#include "shell/settings.h"
#include "shell/tables.h"
#include "table/os.h"

namespace bruvano {

namespace {
std::vector<std::string>& Repairs() {
    static std::vector<std::string> r;
    return r;
}
}  // namespace

bool IndexExists(std::string_view file) { return Os().exists(Tables::IndexFileOf(file).c_str()); }

bool IndexLacksTags(std::string_view file, const std::vector<TagDef>& tags) {
    // A free slot, and an alias carrying that slot's number, give the check an open of its own.
    const int slot = Tables::FreeSlot();
    Handle* h = nullptr;
    try {
        h = Tables::Open(file, "TAGCHECK_" + std::to_string(slot), false, slot);
    } catch (const TableError&) {
        return false;  // the table's own open says what is wrong, naming the remedy
    }
    if (!h) return false;
    bool lacks = false;
    // Tags are compared by position, tags[k] against tag k+1 of the index; after the first
    // mismatch TagName is not called again.
    for (size_t k = 0; k < tags.size(); ++k) lacks = lacks || h->TagName(static_cast<int>(k) + 1) != tags[k].name;
    h->Close();
    return lacks;
}

std::vector<std::string> TakeArchiveRepairs() { return std::exchange(Repairs(), {}); }

int CreateTableIfMissing(std::string_view file, const std::vector<FieldDef>& fields, const std::string& noticeLine) {
    int n = 0;
    if (!Tables::Exists(file)) {
        auto notice = BOXMSG(Prg().PRG_TIT, noticeLine);
        Tables::Create(file, fields);
        ++n;
    }
    // The index is only counted here, not made, so the result runs from 0 to 2.
    if (!IndexExists(file)) ++n;
    return n;
}

IndexRebuild::IndexRebuild(std::string_view file) {
    h_ = Tables::Find(OpenForIndexRebuild(file));
    // The repairs of this open are added to those of earlier rebuilds until TakeArchiveRepairs
    // empties the list.
    if (h_) Repairs().insert(Repairs().end(), h_->Repairs().begin(), h_->Repairs().end());
}

IndexRebuild::~IndexRebuild() {
    // Only an error on the way ends here with tables open; that error is the one to report.
    if (h_) {
        try {
            Tables::CloseAll();
        } catch (...) {
        }
    }
}

namespace {
std::vector<std::pair<std::string, std::string>> EngineTags(const std::vector<TagDef>& tags) {
    std::vector<std::pair<std::string, std::string>> defs;
    for (const TagDef& t : tags) defs.push_back({t.name, t.key});
    return defs;
}
}  // namespace

uint32_t PackArchive(Handle& h, const std::vector<TagDef>& tags, const std::function<void(size_t)>& made) {
    return h.Pack(EngineTags(tags), made);
}

uint32_t IndexRebuild::PackAndIndex(const std::vector<TagDef>& tags, const std::function<void(size_t)>& made) {
    return PackArchive(*h_, tags, made);
}

void IndexRebuild::Close() {
    // h_ is cleared first, so even when CloseAll throws, the destructor does not try to close the
    // tables again.
    h_ = nullptr;
    Tables::CloseAll();
}

}  // namespace bruvano
