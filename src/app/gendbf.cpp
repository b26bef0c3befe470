/*
 * Checks the application's four archives, rebuilds their indexes and reports the result. GEN_DBF
 * runs each table's creation step and sums the results; it calls GEN_CDX when that sum is positive
 * or when an index is missing or lacks some of its tags. GEN_CDX rebuilds the four tables in a
 * fixed order under one progress dialog, recording for each one either a count or the reason there
 * is none, and it stops at a full disk. IND_DBF is the interactive path: it checks permission,
 * asks for confirmation and waits for no table to be open, then runs GEN_CDX and shows the message
 * built by ArchiveCheckMessage.
 */
#include "app/gendbf.h"

#include <algorithm>
#include <cstdio>

#include "bins/movements.h"
#include "gui/msgbox.h"
#include "gui/picture.h"
#include "operators/levels.h"
#include "operators/optable.h"
#include "producers/fortable.h"
#include "shell/archive.h"
#include "shell/ui.h"
#include "table/os.h"
#include "table/table.h"
#include "taxcodes/comuni.h"

namespace bruvano {

// A positive sum from the four creation calls is enough on its own to force a rebuild.
int GEN_DBF() {
    int sum = CIT_DB();
    sum += FOR_DB();
    sum += OPE_DB();
    sum += BRV_DB();
    // An index that an earlier version's check left with only some of its tags counts as missing.
    const std::pair<const char*, const std::vector<TagDef>*> archives[] = {
        {kMunicipalitiesTable, &MunicipalityTags()},
        {kProducersTable, &ProducerTags()},
        {kOperatorsTable, &OperatorTags()},
        {kMovementsTable, &MovementTags()}};
    bool indexMissing = false;
    // The scan stops at the first missing index. The tag check is made only when the sum is 0.
    for (const auto& [table, tags] : archives)
        indexMissing = indexMissing || !IndexExists(table) || (sum == 0 && IndexLacksTags(table, *tags));
    if (sum > 0 || indexMissing) {
        const ArchiveCounts c = GEN_CDX();
        // A full disk is raised again as the exception that GEN_CDX captured, instead of being
        // reported.
        if (c.fullDisk) std::rethrow_exception(c.fullDisk->error);
    }
    return sum;
}

ArchiveCounts GEN_CDX() {
    auto dlg = Ui().OpenProgress(kArchiveCheckTitle);
    TextLabel& label = dlg->Label();
    ProgressMeter& meter = dlg->Meter();
    ArchiveCounts c;
    // Repairs left from earlier are taken and discarded, so the later TakeArchiveRepairs call
    // returns only the repairs made during these rebuilds.
    TakeArchiveRepairs();
    // A rebuild that did not hold its table: busy when the open ended on the network-error
    // flag, unreadable otherwise. A full disk stops the check there: the table is as it was,
    // and the next ones would only find the disk full again.
    auto rebuild = [&](std::optional<uint32_t> (*run)(TextLabel&, ProgressMeter&),
                       const char* table) -> std::optional<uint32_t> {
        // Once a full disk has been met, every later table is skipped and gets no count.
        if (c.fullDisk) return std::nullopt;
        try {
            const std::optional<uint32_t> n = run(label, meter);
            // A missing count is marked busy when the network-error flag is set, and unreadable
            // otherwise.
            if (!n && !Tables::NetErr()) c.unreadable.push_back(table);
            return n;
        } catch (const TableError& e) {
            // Only errors that the OS code marks as a full disk are kept here; every other
            // TableError propagates to the caller.
            if (!OsDiskFull(e.OsCode())) throw;
            c.fullDisk = ArchiveCounts::FullDisk{table, std::current_exception(), e.what()};
            return std::nullopt;
        }
    };
    c.municipalities = rebuild(CIT_IDX, kMunicipalitiesTable);
    c.producers = rebuild(FOR_IDX, kProducersTable);
    c.operators = rebuild(OPE_IDX, kOperatorsTable);
    c.movements = rebuild(BRV_IDX, kMovementsTable);
    c.repairs = TakeArchiveRepairs();
    return c;
}

// The number goes through the picture and is trimmed of its padding.
std::string CountText(uint32_t n) { return Trim(Transform(Value(static_cast<double>(n)), "@E 999,999,999")); }

std::string ElapsedText(int startSeconds, int endSeconds) {
    int d = endSeconds - startSeconds;
    // Crossing midnight: a start of 86390 and an end of 10 give -86380 + 86400 = 20, printed as
    // 00:00:20.
    if (d < 0) d += 86400;
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", d / 3600 % 100, d / 60 % 60, d % 60);
    return buf;
}

std::string ArchiveCheckMessage(const ArchiveCounts& counts, const std::string& elapsed) {
    std::string m = counts.fullDisk
                        ? "Verifica Archivi e Ricostruzioni Indici interrotta per disco pieno dopo " + elapsed + " !\r\n"
                        : "Verifica Archivi e Ricostruzioni Indici completata in " + elapsed + " !\r\n";
    m += "In Archivio ci sono:\r";
    // Only tables with a count get a line, in the singular when the count is exactly one;
    // municipalities get no count line.
    auto line = [&](const std::optional<uint32_t>& n, const char* one, const char* many) {
        if (n) m += CountText(*n) + " " + (*n == 1 ? one : many) + "\r";
    };
    line(counts.producers, "FORNITORE", "FORNITORI");
    line(counts.operators, "OPERATORE", "OPERATORI");
    line(counts.movements, "MOVIMENTO BRUVANE", "MOVIMENTI BRUVANO");
    bool stopped = false;  // at or past the archive the full disk stopped the check at
    // For a table without a count: the full-disk table gives its reason, every table after it says
    // the check was interrupted, and any other table is reported as unreadable or busy. The four
    // calls below must follow the rebuild order.
    auto skipped = [&](const std::optional<uint32_t>& n, const char* table) {
        if (n) return;
        if (counts.fullDisk && counts.fullDisk->table == table) {
            stopped = true;
            m += std::string("Archivio ") + table + " lasciato com'era: " + counts.fullDisk->reason + " !\r";
            return;
        }
        if (stopped) {
            m += std::string("Archivio ") + table + " non verificato: verifica interrotta !\r";
            return;
        }
        const bool unreadable =
            std::find(counts.unreadable.begin(), counts.unreadable.end(), table) != counts.unreadable.end();
        m += std::string("Archivio ") + table + " non verificato: " +
             (unreadable ? "archivio danneggiato o illeggibile !\r" : "occupato da un altro utente !\r");
    };
    skipped(counts.municipalities, kMunicipalitiesTable);
    skipped(counts.producers, kProducersTable);
    skipped(counts.operators, kOperatorsTable);
    skipped(counts.movements, kMovementsTable);
    // Each repair made during the rebuilds is added on a line of its own.
    for (const std::string& r : counts.repairs) m += r + " !\r";
    if (counts.fullDisk) m += "Liberare spazio sul disco e ripetere la Verifica Archivi !\r";
    return m;
}

// Returns false when the check is refused, because of missing permission or a table that is still
// open, and true otherwise, including when the user declines.
bool IND_DBF(const std::function<void()>& closeChildWindows) {
    const int start = Ui().SecondsOfDay();
    // When OPE_LIVE, asked for kModeNew, answers kModeView, the check is refused.
    if (OPE_LIVE(kModeNew) == kModeView) {
        gui::MSGALERT(kNoPermission);
        return false;
    }
    if (!gui::MSGYESNO(kArchiveCheckQuestion, std::string(kArchiveCheckTitle))) return true;
    if (closeChildWindows) closeChildWindows();
    // Any table still open in slots 1 to 255 after the child windows close stops the check with a
    // message asking to wait.
    for (int slot = 1; slot <= 255; ++slot)
        if (Tables::AtSlot(slot)) {
            gui::MSGALERT(kArchiveCheckWaiting, std::string(kArchiveCheckTitle));
            return false;
        }
    const ArchiveCounts counts = GEN_CDX();
    const std::string message = ArchiveCheckMessage(counts, ElapsedText(start, Ui().SecondsOfDay()));
    // A full disk is shown as an alert, and a completed check as information.
    if (counts.fullDisk)
        gui::MSGALERT(message, std::string(kArchiveCheckTitle));
    else
        gui::MSGINFO(message, std::string(kArchiveCheckTitle));
    return true;
}

}  // namespace bruvano
