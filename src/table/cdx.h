#pragma once
// The structural compound index: a tag directory and one B-tree per tag in 512-byte pages,
// compact leaves with packed entries. Internal to the engine (the table files drive it under their
// locks). Pages are cached decoded until DropCache(), which the table calls when another
// instance may have written; changes stay in the cache (dirty) until WriteDirty(), which the
// table calls once at the end of its write section.
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "table/keyexpr.h"
#include "table/os.h"

namespace bruvano {

struct CdxEntry {
    std::string key;
    uint32_t rec = 0;
};

// The keys of a tag for a bulk build: the key of every record in record order (key i is
// record i + 1's), one after the other; compact, so that a tag of a million records fits in
// little memory.
struct CdxKeys {
    int keyLen = 0;
    std::string keys;
    size_t Count() const { return keyLen ? keys.size() / keyLen : 0; }
    const char* Key(size_t i) const { return keys.data() + i * keyLen; }
};

struct CdxTag {
    std::string name;        // trimmed, upper case
    uint32_t header = 0;     // offset of the tag header
    int keyLen = 0;
    bool collate = false;    // character keys: collation order; else byte order
    char fill = ' ';         // trailing byte cut from stored keys
    std::shared_ptr<KeyExpr> expr;  // null for the directory
};

// A position in a tag: the leaf page and index, with the entry itself so that a position
// can be found again after the pages changed (gen differs).
struct CdxPos {
    uint32_t page = 0;
    int idx = -1;
    std::string key;
    uint32_t rec = 0;
    uint64_t gen = 0;
    bool valid = false;
};

class CdxIndex {
public:
    // Writes an empty index (a directory without tags) into an open, empty file.
    static std::unique_ptr<CdxIndex> Create(OsFile* f, std::string path);
    // The record `ahead` entries away from p within its leaf, if that leaf is decoded; 0
    // otherwise. Never reads: a hint for walks.
    uint32_t RecAhead(const CdxPos& p, int ahead) const;
    // Reads the directory and compiles every tag's expression over these fields.
    static std::unique_ptr<CdxIndex> Open(OsFile* f, std::string path, const std::vector<FieldInfo>& fields);

    const std::string& Path() const { return path_; }
    OsFile* File() const { return f_; }
    int TagCount() const { return static_cast<int>(tags_.size()); }
    const CdxTag& Tag(int i) const { return tags_[i]; }  // 0-based, creation order
    int FindTag(std::string_view name) const;             // -1 when none

    uint32_t Counter();
    // Writes the change counter into the directory header at once.
    void SetCounter(uint32_t c);
    // Forgets every cached page (another instance may have written), changes not written too.
    void DropCache();
    // Writes the changed pages: nodes in file order, then headers and free pages.
    void WriteDirty();
    // Asked before every write: the rule of the table that owns the index for who may write.
    void CheckWrites(std::function<bool()> mayWrite) { mayWrite_ = std::move(mayWrite); }
    bool HasDirty() const { return !dirtyNodes_.empty() || !dirtyPages_.empty(); }
    uint64_t Gen() const { return gen_; }
    // Pages (and sizes) taken from the file so far: a reader that holds no lock checks
    // whether its move read anything that a writer could have been changing.
    uint64_t Reads() const { return reads_; }

    // Adds a tag built from keys in one go: `order` lists the keys' positions in the tag's
    // order (as SortKeys gives it).
    void AddTag(const std::string& name, std::shared_ptr<KeyExpr> expr, const CdxKeys& keys,
                const std::vector<uint32_t>& order);
    void Insert(int tag, std::string_view key, uint32_t rec);
    bool Remove(int tag, std::string_view key, uint32_t rec);

    // Ordering of (key, rec) in a tag; probe may be a prefix (rec 0 then means "first").
    int CompareKeys(const CdxTag& t, std::string_view a, std::string_view b) const;

    bool First(int tag, CdxPos& p);
    bool Last(int tag, CdxPos& p);
    // First entry >= (probe, rec); probe shorter than the key compares as a prefix.
    bool SeekGE(int tag, std::string_view probe, uint32_t rec, CdxPos& p);
    bool Next(int tag, CdxPos& p);
    bool Prev(int tag, CdxPos& p);

    // Structure, order and link checks of one tag; entries in order go to *out.
    void CheckTag(int tag, std::vector<std::string>& problems, std::vector<CdxEntry>* out);
    void CheckFreeList(std::vector<std::string>& problems);
    // A sum of the pages every key is reached from, as the file holds them: the directory's
    // header and root, each tag's header and root. With the file's length it tells the index
    // that was written from one cut short or one whose last writes never reached the disk.
    uint32_t RootsSum();

    // The positions of the keys in the order of a tag of this key type (collation order for
    // character keys, else byte order; equal keys by record number).
    static std::vector<uint32_t> SortKeys(bool collate, CdxKeys& keys);

private:
    // A page decoded: keys of the tag's key length one after the other (leaves hold them
    // whole, as they were before packing), with their records and, inside, their children.
    struct Node {
        bool leaf = true;
        bool root = false;
        uint32_t left = 0xFFFFFFFF, right = 0xFFFFFFFF;
        int L = 0;                    // key length
        std::string keys;
        std::vector<uint32_t> recs;
        std::vector<uint32_t> child;  // interior only
        // Leaf: how each key is packed after the one before it (bytes it shares with that
        // one, fill bytes at its end), kept as keys come and go so that writing the page
        // packs nothing again; `used` is the key bytes the page stores.
        std::vector<uint8_t> dup, trail;
        int used = 0;
        bool dirty = false;           // changed since written
        int tag = -1;                 // the tag it belongs to, -1 the directory
        uint64_t touched = 0;         // interior: when last loaded, trimming keeps the recent
        std::list<uint32_t>::iterator lru;  // leaf: its place in the leaves' use order

        size_t Count() const { return recs.size(); }
        const char* KeyPtr(size_t i) const { return keys.data() + i * L; }
        std::string_view Key(size_t i) const { return std::string_view(keys.data() + i * L, L); }
        bool Is(size_t i, std::string_view k, uint32_t r) const { return recs[i] == r && Key(i) == k; }
        void Set(size_t i, std::string_view k, uint32_t r);
        void InsertAt(size_t i, std::string_view k, uint32_t r);
        void EraseAt(size_t i);
    };
    struct PathStep {
        uint32_t page;
        int idx;
    };

    CdxIndex(OsFile* f, std::string path) : f_(f), path_(std::move(path)) {}
    [[noreturn]] void Damaged(const std::string& what) const;
    const uint8_t* Page(uint32_t off);
    const uint8_t* ReadPage(uint32_t off, bool run = false);
    uint32_t Word(uint32_t off) { return Le32At(Page(off - off % 512) + off % 512); }
    static uint32_t Le32At(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24); }
    void SetWord(uint32_t off, uint32_t v);  // in a cached raw page, written by WriteDirty
    void WritePage(uint32_t off, const uint8_t* data);
    void WriteBytes(uint32_t off, const void* data, size_t n);
    void WriteFile(uint32_t off, const void* data, size_t n);  // the only write to the file
    void Trim();                             // bounds the caches; only between operations
    Node& Mut(const CdxTag& t, uint32_t off);  // a node to change in place (marked dirty)
    Node& NewNode(const CdxTag& t, uint32_t off, bool leaf);
    Node& Keep(uint32_t off, Node&& n);
    Node& Place(uint32_t off, std::unique_ptr<Node> n);
    void Retire(std::unique_ptr<Node>& slot);  // empties the slot, keeping the node for reuse
    void Forget(uint32_t off);
    bool Fits(const CdxTag& t, const Node& n) const;
    void LeafInsert(const CdxTag& t, Node& n, size_t i, std::string_view key, uint32_t rec) const;
    void LeafErase(const CdxTag& t, Node& n, size_t i) const;
    void Pack(const CdxTag& t, Node& n) const;  // dup, trail and used of a leaf from its keys
    void Settle(const CdxTag& t, std::vector<PathStep>& path, size_t level, uint32_t off);
    size_t LowerBound(const CdxTag& t, const Node& n, std::string_view probe, uint32_t rec) const;
    uint32_t FileSize();
    uint32_t AllocPage(bool atEnd);
    void FreePage(uint32_t off);
    uint32_t Root(const CdxTag& t);
    void SetRoot(const CdxTag& t, uint32_t root);
    const Node& Load(const CdxTag& t, uint32_t off, bool run = false);
    bool Encode(const CdxTag& t, const Node& n, uint8_t* out) const;
    bool EncodeLeaf(const CdxTag& t, const Node& n, uint8_t* out) const;
    Node Decode(const CdxTag& t, uint32_t off, const uint8_t* p) const;
    void DecodeInto(const CdxTag& t, uint32_t off, const uint8_t* p, Node& n) const;
    bool Ge(const CdxTag& t, std::string_view key, uint32_t keyRec, std::string_view probe, uint32_t rec) const;
    uint32_t Descend(const CdxTag& t, std::string_view probe, uint32_t rec, std::vector<PathStep>* path);
    void SetMaxInParent(const CdxTag& t, std::vector<PathStep>& path, size_t level, std::string_view key, uint32_t rec);
    void RemoveFromParent(const CdxTag& t, std::vector<PathStep>& path, size_t level);
    bool Fix(int tag, CdxPos& p);
    void At(CdxPos& p, uint32_t page, int idx, const Node& n) const;
    void ReadTags(const std::vector<FieldInfo>& fields);
    std::string TagNameKey(std::string_view name) const;
    void WriteTagHeader(uint32_t off, int keyLen, uint8_t options, const std::string& expr, uint32_t root);

    OsFile* f_;
    std::function<bool()> mayWrite_;
    std::string path_;
    CdxTag dir_;
    std::vector<CdxTag> tags_;
    std::unordered_map<uint32_t, std::vector<uint8_t>> pages_;  // raw: headers, free pages
    // Decoded tree pages by page number (offset / 512): a look-up is one step, whatever
    // the number kept.
    std::vector<std::unique_ptr<Node>> nodes_;
    size_t nodeCount_ = 0;
    Node* Cached(uint32_t off) const {
        const size_t i = off / 512;
        return i < nodes_.size() ? nodes_[i].get() : nullptr;
    }
    std::list<uint32_t> leafLru_;                               // leaves, last used first
    // Leaves trimmed from the cache and their places in the use order, kept for the next
    // pages decoded: a leaf miss on every save would otherwise allocate and free each time.
    std::vector<std::unique_ptr<Node>> spare_;
    std::list<uint32_t> spareLru_;
    uint64_t clock_ = 0;                                        // node loads, for Trim
    std::vector<uint32_t> dirtyNodes_, dirtyPages_;
    // Pages read ahead when the tree is read in file order (a walk over leaves built one
    // after the other): a run of the file as it was read, dropped at every write.
    std::vector<uint8_t> ahead_, one_;
    uint32_t aheadAt_ = 0;
    std::vector<PathStep> steps_;  // of the change in progress
    uint32_t size_ = 0;  // cached file size, 0 when unknown
    uint64_t gen_ = 1;
    uint64_t reads_ = 0;
};

}  // namespace bruvano
