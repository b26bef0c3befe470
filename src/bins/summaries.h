#pragma once
// The summaries of the movements and the situation of the full bins to mill. Each one reads
// the movements table on a shared handle of its own and lays out an export-capable report:
// the two grouping summaries read the whole table once and close the handle before the
// report, the others walk the table while the report plays (and while its preview is open)
// and close it when the report has ended. Nothing here writes a record.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "reporting/device.h"
#include "table/date.h"
#include "table/table.h"

namespace bruvano {

inline constexpr const char* kRestTitle = "Riepilogo Bruvano da Restituire";
inline constexpr const char* kLentTitle = "Riepiloghi Bruvano Prestati ai Produttori";
inline constexpr const char* kByProducerTitle = "Riepilogo Movimenti Prestito/Restituzione x Produttore";
inline constexpr const char* kByLocationTitle = "Riepilogo Movimenti Prestito/Restituzione x Locazione";
inline constexpr const char* kSituationTitle = "Situazione Bruvano Pieni da Molire";

// Where a report goes. Nothing given: the page preview, as every summary of the program
// does (the engine asks ReportHooks().printer for page pictures and hands them to
// ReportHooks().preview). A device: that device. A file name: the text-file device.
struct ReportTarget {
    std::shared_ptr<ReportDevice> device;
    std::string file;
};

// One producer of a grouping summary: his data as stored in his earliest movement (tag 1
// order) and his sums over all his movements; the difference may be negative.
struct ProducerSums {
    double code = 0;
    std::string name, street, town;
    double lent = 0, returned = 0, difference = 0;
    std::string phone;
};

class ProgressMeter;

// Groups the movements by producer, sorted by name (Italian order; equal names in the order
// of their first movement). The meter, when given, goes to 200/3 after the read. No value
// when the table could not be opened (the user has already been told).
std::optional<std::vector<ProducerSums>> SumsByProducer(ProgressMeter* meter = nullptr);

// The buffers of the period dialogs, read by the movement summaries.
struct PeriodChoice {
    int nPER = 1;  // 1 whole history ("Complessivo"), 2 the period from aINIZ to aFINE
    Date aINIZ, aFINE;
    double aCODFOR = 0;   // the chosen producer (0: none); per-producer summary only
    std::string aDESFOR;  // his name
};
// Whole history, with the previous calendar year ready as the period.
PeriodChoice DefaultPeriod(Date today);

// "Riepilogo Bruvano da Restituire": producers whose difference is not 0. Shows the progress
// dialog while reading. False (after the information box "Nessun ...") when there is no
// movement at all, or when the table could not be opened; true otherwise.
bool RIEP_REST(const ReportTarget& target = {});
// "Riepiloghi Bruvano Prestati ai Produttori": every producer with lent, returned and the
// difference. Same results as RIEP_REST.
bool RIEP_BRV(const ReportTarget& target = {});
// One producer's movements, whole history or the period, in date order, with the closing
// line "Bruvano da Restituire: " (lent minus returned over the printed rows). Its document
// is named by its title, as the location's is by its own: the document name is the
// spreadsheet's file name, and one name for both made the second export replace the first.
// False only when the table could not be opened.
bool RIEP2_PRD(const PeriodChoice& p, const ReportTarget& target = {});
// Every movement by location, then date, whole history or the period; the same closing line.
bool RIEP2_LOC(const PeriodChoice& p, const ReportTarget& target = {});
// The movements waiting to be milled (WaitsForMilling), in date order.
bool SIT_MOL(const ReportTarget& target = {});

}  // namespace bruvano
