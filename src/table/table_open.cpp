// Opening a table in this process: the header and the field list read and checked, an
// interrupted pack finished or a table cut short mended before anything else reads it, the
// memo file and the index opened, the index's counter compared with the table's.
//
// Invariants kept here:
// - a SharedTable holds one descriptor per file for the process (POSIX locks die with any
//   close of the file), and the use byte, shared or exclusive, for as long as it lives;
// - an index is taken only when its copy of the change counter equals the table's, read while
//   no instance writes;
// - a table whose header counts more records than the file holds is refused by every open but
//   an exclusive one without its index, which mends it;
// - the files are synced on the last close when this process wrote them.
#include <cstring>
#include <string>

#include "table/shared_table.h"

namespace bruvano {

SharedTable::~SharedTable() {
    if (changed) {
        if (dbf) Os().sync(dbf);
        if (fpt) Os().sync(fpt);
        if (cdxFile) Os().sync(cdxFile);
    }
    for (auto& k : blocks) LetGo(std::move(k));
    for (auto& k : win.blocks) LetGo(std::move(k));
    cdx.reset();
    if (cdxFile) Os().close(cdxFile);
    if (fpt) Os().close(fpt);
    if (dbf) Os().close(dbf);  // drops the process's locks on the table
    auto& reg = SharedRegistry();
    auto it = reg.find(canon);
    if (it != reg.end() && it->second.expired()) reg.erase(it);
}

std::shared_ptr<SharedTable> SharedTable::Open(const std::string& path, const std::string& canon, bool exclusive,
                                               bool withoutIndex) {
    auto t = std::make_shared<SharedTable>();
    t->path = path;
    t->canon = canon;
    int rc = Os().open(path.c_str(), false, &t->dbf);
    if (rc) {
        t->dbf = nullptr;
        throw TableError(kErrOpen, rc, path, "open", "Impossibile aprire l'archivio " + path + ": " + OsErrorText(rc));
    }
    rc = Os().lock(t->dbf, kUseByte, 1, exclusive);
    if (rc == kOsBusy) return nullptr;
    if (rc) t->IoError(kErrOpen, rc, path, "open");
    t->exclusive = exclusive;

    uint64_t size = 0;
    rc = Os().size(t->dbf, &size);
    if (rc) t->IoError(kErrRead, rc, path, "open");
    if (size < 33) t->Damaged(path, "file troppo corto");
    t->ReadAt(t->dbf, path, 0, t->hdr, 32);
    uint8_t ver = t->hdr[0];
    if (ver != 0x03 && ver != 0xF5 && ver != 0x83 && ver != 0x30) t->Damaged(path, "versione non riconosciuta");
    if (ver == 0x83 || ver == 0x30) t->Damaged(path, "formato non gestito");
    t->headerLen = Le16(t->hdr + 8);
    t->recLen = Le16(t->hdr + 10);
    t->count = Le32(t->hdr + 4);
    t->counter = Le32(t->hdr + 16);
    // The field list ends at its 0x0D; other tools may leave room after it (FoxPro keeps 263
    // bytes there), so the records start at the header length, and those bytes are never
    // written here.
    if (t->headerLen < 65 || t->headerLen > size || t->recLen < 2) t->Damaged(path, "intestazione");
    std::string fd(t->headerLen - 32, '\0');
    t->ReadAt(t->dbf, path, 32, fd.data(), fd.size());
    int offset = 1;
    bool memo = false;
    size_t i = 0;
    for (; i + 32 <= fd.size() && fd[i] != 0x0D; i += 32) {
        const uint8_t* d = reinterpret_cast<const uint8_t*>(fd.data() + i);
        FieldInfo f;
        f.name.assign(reinterpret_cast<const char*>(d), strnlen(reinterpret_cast<const char*>(d), 11));
        f.type = static_cast<char>(d[11]);
        f.width = d[16];
        f.decimals = d[17];
        f.offset = offset;
        if (f.name.empty() || !strchr("CNDLMF", f.type) || f.type == 0 || f.width == 0) t->Damaged(path, "campi");
        if (f.type == 'F') f.type = 'N';
        if (f.type == 'M') memo = true;
        offset += f.width;
        t->fields.push_back(f);
    }
    if (i >= fd.size() || fd[i] != 0x0D) t->Damaged(path, "intestazione");
    if (t->fields.empty() || offset != t->recLen) t->Damaged(path, "lunghezza del record");
    t->cdxPath = Sibling(path, "CDX");
    // A pack that died after its commit is finished, its index put in place, before anything
    // else reads the table.
    if (exclusive) {
        t->RecoverPack();
    } else if (t->PackMarked() && !t->FinishPackShared()) {
        return nullptr;
    }
    rc = Os().size(t->dbf, &size);
    if (rc) t->IoError(kErrRead, rc, path, "open");
    // The size was taken before the header: records other instances appended in between (the
    // record is written before the count) are no truncation. A count is checked against a
    // size taken after it was read, and a shortfall must hold on a second look.
    for (int look = 0; size < t->headerLen + uint64_t(t->count) * t->recLen; ++look) {
        if (look == 2) {
            if (!exclusive || !withoutIndex)
                throw TableError(kErrCorrupt, 0, path, "DBF",
                                 std::string("Archivio danneggiato (file troncato): ") + kRunArchiveCheck);
            t->MendShortTable(size);
            break;
        }
        uint8_t c[4];
        t->ReadAt(t->dbf, path, 4, c, 4);
        t->count = Le32(c);
        rc = Os().size(t->dbf, &size);
        if (rc) t->IoError(kErrRead, rc, path, "open");
    }
    if (uint64_t(t->count) * t->recLen + t->headerLen > kRecordBase) t->Damaged(path, "numero di record");

    if (memo) {
        t->fptPath = Sibling(path, "FPT");
        rc = Os().open(t->fptPath.c_str(), false, &t->fpt);
        if (rc) {
            t->fpt = nullptr;
            throw TableError(kErrOpen, rc, t->fptPath, "open",
                             "Impossibile aprire il file memo " + t->fptPath + ": " + OsErrorText(rc));
        }
        uint8_t h[8];
        t->ReadAt(t->fpt, t->fptPath, 0, h, 8);
        t->memoBlock = (h[6] << 8) | h[7];
        if (t->memoBlock == 0) t->Damaged(t->fptPath, "dimensione del blocco memo");
    }

    if (!withoutIndex && Os().exists(t->cdxPath.c_str())) {
        t->OpenIndex();
        // Compare the counters while no instance is writing: read sections (shared) need not
        // end first.
        try {
            t->BeginRead();
        } catch (const TableError& e) {
            if (e.Code() != kErrLock) throw;
            throw TableError(kErrOpen, kOsBusy, path, "open", "Archivio " + path + " bloccato da un altro utente");
        }
        uint32_t indexCounter = 0;
        try {
            indexCounter = t->cdx->Counter();
        } catch (...) {
            t->EndRead();
            throw;
        }
        t->EndRead();
        if (indexCounter != t->counter)
            throw TableError(kErrCorrupt, 0, t->cdxPath, "open",
                             std::string(kIndexNotMatching) + ": " + kRunArchiveCheck);
    }
    return t;
}

void SharedTable::OpenIndex() {
    int rc = Os().open(cdxPath.c_str(), false, &cdxFile);
    if (rc) IoError(kErrOpen, rc, cdxPath, "open");
    UseIndex(CdxIndex::Open(cdxFile, cdxPath, fields));
}

void SharedTable::CloseIndex() {
    cdx.reset();
    if (cdxFile) Os().close(cdxFile);
    cdxFile = nullptr;
}

}  // namespace bruvano
