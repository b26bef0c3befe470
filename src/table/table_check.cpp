// The integrity walk of the archive check: every tag against the table, under the write
// lock so that no other instance changes what it compares.
//
// Invariants kept here: the walk changes nothing in the files, and reads the records past
// the record cache (it meets each once); a tag whose pages are damaged is reported without
// its keys being compared.
#include <algorithm>
#include <string>
#include <vector>

#include "table/shared_table.h"

namespace bruvano {

IntegrityReport Handle::CheckIntegrity() {
    Flush();
    IntegrityReport rep;
    auto say = [&](const std::string& s) {
        if (rep.problems.size() < 100) rep.problems.push_back(s);
    };
    try {
        WriteGuard g(t_.get(), kWriteWaitMs);  // refused with the reason when a writer died half way
        if (!g.ok) {
            say("Archivio " + t_->path + " bloccato da un altro utente: verifica non eseguita");
        } else {
            try {
                uint64_t size = 0;
                Os().size(t_->dbf, &size);
                if (size < t_->RecordOffset(t_->count + 1)) say("Archivio " + t_->path + " troncato");
                if (t_->fpt) {
                    std::string problem = t_->MemoHeaderProblem();
                    if (!problem.empty()) say("Il file memo " + t_->fptPath + " è danneggiato (" + problem + ")");
                }
                if (t_->cdx) {
                    if (t_->cdx->Counter() != t_->counter) say("L'indice " + t_->cdxPath + " non corrisponde all'archivio (contatore)");
                    for (int i = 0; i < t_->cdx->TagCount(); ++i) {
                        std::vector<CdxEntry> entries;
                        size_t before = rep.problems.size();
                        t_->cdx->CheckTag(i, rep.problems, &entries);
                        if (rep.problems.size() != before) continue;
                        const CdxTag& tag = t_->cdx->Tag(i);
                        if (entries.size() != t_->count)
                            say("Tag " + tag.name + ": " + std::to_string(entries.size()) + " chiavi per " +
                                std::to_string(t_->count) + " record");
                        std::sort(entries.begin(), entries.end(), [](const CdxEntry& a, const CdxEntry& b) { return a.rec < b.rec; });
                        std::string rec(t_->recLen, ' ');
                        t_->lastRead = 0;
                        uint32_t prev = 0;
                        for (const auto& e : entries) {
                            if (e.rec < 1 || e.rec > t_->count) {
                                say("Tag " + tag.name + ": record " + std::to_string(e.rec) + " inesistente");
                                continue;
                            }
                            if (e.rec == prev) say("Tag " + tag.name + ": record " + std::to_string(e.rec) + " presente due volte");
                            prev = e.rec;
                            t_->ReadRecord(e.rec, rec.data(), false);
                            if (tag.expr->Evaluate(rec) != e.key)
                                say("Tag " + tag.name + ": chiave errata per il record " + std::to_string(e.rec));
                        }
                    }
                    t_->cdx->CheckFreeList(rep.problems);
                }
            } catch (const TableError& e) {
                say(e.what());
            }
        }
    } catch (const TableError& e) {
        say(e.what());
    }
    rep.ok = rep.problems.empty();
    return rep;
}

}  // namespace bruvano
