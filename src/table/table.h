#pragma once
// The table engine: dBASE tables (.dbf) with their structural compound index (.cdx, tags on
// key expressions) and memo file (.fpt), shared by several handles of one process and by
// several program instances on one folder.
//
// A handle names one open table with its own record pointer, order, filter and record locks.
// Handles live in one process-wide registry of slots (1-255) under their alias (FOR_3).
// Deleted records are hidden from every move, seek and filter walk (Goto excepted, which goes
// where it is told); RecCount() still counts them until Pack().
//
// Failures: a sharing conflict on open (or an append lock that stays held) is no error: it
// sets NetErr(). Anything else that goes wrong (missing, unreadable, foreign or damaged files,
// a full disk, an index that no longer matches its table, misuse such as writing an unlocked
// record) throws TableError, with an Italian message naming the file.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "table/keyexpr.h"
#include "table/value.h"

namespace bruvano {

// One field of a table to create. Types C, N, D, L, M; D is 8 wide, L 1, M 10.
struct FieldDef {
    std::string name;
    char type = 'C';
    int width = 0;
    int decimals = 0;
};

// Error codes, as the run-time error handler counts them.
enum TableErrorCode {
    kErrCreate = 20,
    kErrOpen = 21,
    kErrRead = 23,
    kErrWrite = 24,
    kErrCorrupt = 32,   // damaged or foreign file, index not matching its table
    kErrDataType = 33,  // a value that the field cannot hold
    kErrNoField = 14,
    kErrNoOrder = 36,
    kErrShared = 37,    // needs the table held exclusively
    kErrUnlocked = 38,  // a change to a record that the handle has not locked
    kErrAppendLock = 40,
    kErrLock = 41,
    kErrArgument = 1,
};

// Texts of the damage the archive check mends. They name no file: the error carries it, and
// the error dialog adds it, in two lines that must hold the remedy whole.
inline constexpr const char* kIndexNotMatching = "L'indice non corrisponde all'archivio";
inline constexpr const char* kRunArchiveCheck = "eseguire la Verifica Archivi";

class TableError : public std::runtime_error {
public:
    TableError(int code, int osCode, std::string file, std::string operation, const std::string& text)
        : std::runtime_error(text), code_(code), os_code_(osCode), file_(std::move(file)),
          operation_(std::move(operation)) {}
    int Code() const { return code_; }
    int OsCode() const { return os_code_; }
    const std::string& File() const { return file_; }
    const std::string& Operation() const { return operation_; }

private:
    int code_;
    int os_code_;
    std::string file_;
    std::string operation_;
};

class Handle;

// A list filter held as data: a record passes when
//  N: the field equals the value (a text value is read as a number: leading digits, '.'),
//  D: the field equals the date (a text is read as dd-mm-yyyy; no date reads as empty),
//  C, M: the field's text starts with the value's text exactly (case counts),
//  L: the field equals the logical (a text T, S, Y or .T. reads as true).
struct FieldFilter {
    std::string field;
    Value value;
};

using RecordPredicate = std::function<bool(const Handle&)>;

struct IntegrityReport {
    bool ok = true;
    std::vector<std::string> problems;  // Italian, one line each
};

class SharedTable;
struct CdxPos;

class Handle {
public:
    ~Handle();
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;

    const std::string& Alias() const { return alias_; }
    int Slot() const { return slot_; }
    const std::string& FileName() const;  // the .dbf path as opened
    bool Exclusive() const { return exclusive_; }

    // Structure. Positions are 1-based as in the table's field list; 0 is no field.
    int FieldCount() const;
    const FieldInfo& Field(int pos) const;
    int FieldPos(std::string_view name) const;  // case-insensitive

    // Moves. Each returns false only when it ends on the phantom record (EOF).
    bool GoTop();
    bool GoBottom();
    bool Skip(long n = 1);
    bool Goto(uint32_t recno);   // past the end: the phantom record RecCount()+1 with EOF
    // Seek in the current order: a text shorter than the key matches as a prefix; numbers,
    // dates and logicals are encoded as their keys. Soft: a miss stops on the next greater
    // key (or EOF); not soft: a miss goes to EOF. Found() tells an exact hit.
    bool Seek(const Value& key, bool soft = true);
    bool SeekRaw(std::string_view keyBytes, bool soft = true);
    bool Bof() const { return bof_; }
    bool Eof() const { return eof_; }
    bool Found() const { return found_; }
    uint32_t RecNo() const { return recno_; }
    uint32_t RecCount();   // deleted records included; other instances' appends included
    bool Deleted() const;

    // Orders: tag numbers in creation order, 0 = record order.
    int TagCount() const;
    std::string TagName(int n) const;
    std::string TagKey(int n) const;      // the key expression's text
    int TagNumber(std::string_view name) const;  // 0 when no such tag
    bool SetOrder(int n);                 // false (order unchanged) when no such tag
    int Order() const { return order_; }
    // Adds a tag to the structural index (made when missing), built from every record.
    // Needs exclusive use. A tag of the same name is rebuilt on the new expression.
    void CreateTag(std::string_view name, std::string_view keyExpr);
    // Erases the structural index file. Needs exclusive use.
    void DropIndex();
    // Writes the structural index anew with these tags (name, key expression), in this order,
    // beside the old one, and puts it in the old one's place only once it is whole: stopped
    // anywhere, the table keeps its old index (or none), never part of the new one. Needs
    // exclusive use. `made`, when given, hears how many tags are made before each tag and
    // once more, with their number, when the index is in place.
    void MakeIndex(const std::vector<std::pair<std::string, std::string>>& tags,
                   const std::function<void(size_t)>& made = {});

    // Fields. Get gives a Value of the field's type (C: the text with its blanks, N: number,
    // D: date, L: logical, M: the memo text); on the phantom record the blank value.
    Value Get(int pos) const;
    Value Get(std::string_view name) const;
    // The field's bytes exactly as stored (for M the 10-byte block number).
    std::string GetRaw(int pos) const;
    std::string GetRaw(std::string_view name) const;
    // The same bytes without a copy, for a filter that looks at every record: valid until
    // the handle moves or changes the record.
    std::string_view GetView(std::string_view name) const;
    // Put changes the record buffer; Commit (or moving, unlocking, closing) writes it.
    // The record must be locked by this handle (or just appended, or the table exclusive).
    // C: padded with blanks or cut to the width, bytes kept as given; N: right-aligned with
    // the field's decimals, "*" when it does not fit; D, L as stored; M any length.
    void Put(int pos, const Value& v);
    void Put(std::string_view name, const Value& v);
    // Exactly these bytes (padded with blanks or cut to the width); not for M fields.
    void PutRaw(int pos, std::string_view bytes);
    void PutRaw(std::string_view name, std::string_view bytes);

    // Changes and locks.
    // Adds a blank record, makes it current and locks it (other locks of the handle are
    // released). Waits while another instance appends; false with NetErr() when that lasts.
    // The record reaches the file whole at the commit; until then the file holds a deleted
    // blank in its place, so that a crash leaves no empty record.
    bool Append();
    // Locks the current record; fails at once when another handle or instance holds it.
    // Locks of other records of this handle are released first.
    bool Lock();
    bool IsLocked(uint32_t recno) const;
    void Unlock();    // writes pending changes, releases every record lock of the handle
    void Commit();    // writes pending changes; others see them from their next move
    void Delete();    // marks the current record deleted (locked as for Put)
    void Recall();
    // Removes deleted records for good, writes the memo file anew (the kept records' memos
    // in record order from its start, references that lead nowhere cleared) and makes an
    // open index anew. A table with nothing to remove or move is left as it is. Needs
    // exclusive use. Killed anywhere, every record is there once afterwards (the next open
    // finishes the pack, its index in place); without room on the disk for its side files it
    // changes nothing and says the disk is full. Returns the record count after the pack.
    uint32_t Pack();
    // The same, with the index made anew with these tags (as MakeIndex), whether records move
    // or not: the new index comes in with the packed records, so that stopped anywhere the
    // table has its old index or, once the next open has finished the pack, the new one.
    uint32_t Pack(const std::vector<std::pair<std::string, std::string>>& tags,
                  const std::function<void(size_t)>& made = {});
    // What the exclusive open of this table mended (a header counting records the file does
    // not hold, a pack of an earlier version left half done), one Italian line each.
    const std::vector<std::string>& Repairs() const;

    // Filters: only passing records are seen by moves and seeks.
    void SetFilter(const FieldFilter& f);
    void SetFilter(RecordPredicate p);
    void ClearFilter();
    bool HasFilter() const { return static_cast<bool>(filter_); }

    // Walks every tag: order, count and keys against the table; page links and free list.
    IntegrityReport CheckIntegrity();

    // Writes pending changes, releases locks and closes this handle; the pointer dies.
    void Close();

    // A walk that no other instance's write section can cut into: while one is open, moves
    // of this table's handles in this process skip the per-move check of the header. Waits
    // while another instance writes (as long as the write wait; then TableError), and holds
    // other instances' appends and commits until it ends, so keep it around a walk only.
    // Handles of this process may still write meanwhile; the walk sees their changes as it
    // would outside a section. Sections nest.
    class ReadSection {
    public:
        explicit ReadSection(Handle& h);
        ~ReadSection();
        ReadSection(const ReadSection&) = delete;
        ReadSection& operator=(const ReadSection&) = delete;

    private:
        std::shared_ptr<SharedTable> t_;
    };

    // A read section taken in stretches, for a walk that does other work between its moves
    // (a report laying out its pages): Before() ahead of each move holds a section, ended
    // and taken anew once it has lasted `ms` milliseconds or served `moves` moves (a cap
    // only: each stretch costs lock calls, round trips under Wine); between stretches, at
    // most every `ms`, it stays out while another instance's writer waits, so that other
    // instances' writes wait no longer than a stretch or so. Release() lets it go until the
    // next Before(). The header is read once a stretch instead of once a move.
    class PacedReadSection {
    public:
        explicit PacedReadSection(Handle& h, int moves = 16384, int ms = 25);
        void Before();
        void Release() { section_.reset(); }

    private:
        Handle& h_;
        std::optional<ReadSection> section_;
        int moves_, ms_, left_ = 0;
        uint64_t until_ = 0, nextYield_ = 0;  // on the OS table's clock
    };

private:
    friend class Tables;
    friend class SharedTable;
    Handle() = default;

    uint32_t PackWith(const std::vector<std::pair<std::string, std::shared_ptr<KeyExpr>>>& defs,
                      const std::function<void(size_t)>& made, bool indexAnew);
    bool Move(long n);              // Skip's walk, run as a read
    bool SeekIn(std::string_view keyBytes, bool soft);
    void Flush();
    void WriteChanges();
    void DropChanges() noexcept;
    void LoadRecord(uint32_t recno);
    void View(uint32_t recno, const char* bytes);  // the current record seen in the table's memory
    void SetPhantom();
    bool Visible() const;
    bool Step(bool forward);        // one visible step in the current order
    bool PositionFirst(bool last);  // first or last visible record
    void KeepPosition(const CdxPos& p);
    CdxPos& Scratch();
    std::string_view Rec() const;   // the current record's bytes
    void Own();                     // the current record copied into rec_, to change it
    void SyncCursor();              // cursor in the current order on the current record
    std::string KeyFor(int tag) const;
    void NeedWritable(const char* op) const;
    void NeedExclusive(const char* op) const;
    std::string SeekKeyFor(const Value& v) const;
    void ReleaseLocks();
    const FieldInfo& FieldByName(std::string_view name) const;
    void PutBytes(const FieldInfo& f, std::string_view bytes);

    std::shared_ptr<SharedTable> t_;
    std::string alias_;
    int slot_ = 0;
    bool exclusive_ = false;

    int order_ = 0;
    struct Cursor {
        uint32_t page = 0;
        int idx = -1;
        std::string key;
        uint32_t rec = 0;
        uint64_t gen = 0;
        bool valid = false;
    } cur_;
    uint32_t recno_ = 0;
    // The current record: recp_ points into rec_, the buffer the handle owns (changes go
    // there), or, while the handle only reads, straight into the table's cached block
    // (viewing_), so that a walk copies no record; the table hands every viewer its own copy
    // before the block changes or goes.
    std::string rec_;
    const char* recp_ = nullptr;
    bool viewing_ = false;
    bool viewer_ = false;      // known to the table as one that may view its blocks
    std::string savedRec_, savedKey_;  // where a move started, should it have to run again
    std::unique_ptr<CdxPos> pos_;
    uint32_t singles_ = 0;     // records its index walks read a call each, since the last window
    bool bof_ = false, eof_ = true, found_ = false;
    bool dirty_ = false;
    bool appended_ = false;    // appended record whose keys are not in the index yet
    std::vector<std::pair<int, std::string>> memos_;  // memo texts put, written at commit
    std::vector<uint32_t> locks_;
    RecordPredicate filter_;
};

// The process-wide registry of open handles.
class Tables {
public:
    // Makes a table (replacing any file of that name) with no index; the memo file only
    // when a memo field exists. The name gets ".DBF" when it has no extension.
    static void Create(std::string_view file, const std::vector<FieldDef>& fields);
    // Opens a table under an alias in a slot (0: the lowest free one). The structural index
    // opens with it. Sharing conflict: nullptr and NetErr(). Other failures throw.
    // withoutIndex (exclusive only): the index file is left unread and untouched, so that a
    // table whose index is damaged or no longer matches it can still be held, to pack the
    // table and make the index anew (Pack, MakeIndex). No orders until then. Such an open also
    // mends a table whose header counts more records than the file holds (Repairs()).
    static Handle* Open(std::string_view file, std::string_view alias, bool exclusive, int slot = 0,
                        bool withoutIndex = false);
    static bool NetErr();
    // Set by the run-time error handler when it takes a sharing conflict as the flag.
    static void SetNetErr(bool on);
    static int FreeSlot();               // lowest free slot, 0 when all are taken
    static Handle* Find(std::string_view alias);  // nullptr when it names no open table
    static Handle* AtSlot(int slot);
    static Handle* Current();            // the handle opened or selected last
    static void Select(Handle* h);
    static void CloseAll();
    // The open handles for the error log, slot by slot: alias, driver, record number and
    // count, BOF/EOF, tags with their key expressions and the current order.
    static std::string Dump();
    static const char* DriverName() { return "DBF/CDX"; }
    // How long an append, commit or index change waits for another instance's write
    // (20 s unless set).
    static void SetWriteWait(int ms);
    // How large a table's records may be for the process to keep them in memory, read in
    // blocks while no other instance writes (128 MB unless set).
    static void SetRecordCache(uint64_t bytes);
    // Whether a table file exists (with ".DBF" added when it has no extension).
    static bool Exists(std::string_view file);
    // The index file of a table (same base name, extension .cdx in the case of the .dbf's).
    static std::string IndexFileOf(std::string_view file);
};

}  // namespace bruvano
