#pragma once
// The milling of full bins without its window: which movements of a producer wait to be
// milled (WaitsForMilling: bins returned to a location and not milled yet), which producer
// has waiting bins at a typed location, and the writing of the milled mark and date on the
// chosen rows. Each row is written only while this workstation holds its record lock; a row
// whose lock stays refused is handed back, never counted as written.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "table/date.h"

namespace bruvano {

inline constexpr const char* kMillingTitle = "Molitura Bruvano Pieni";
inline constexpr const char* kMillingSaved = "MOLITURA BRUVANO MEMORIZZATA !";
inline constexpr const char* kNothingToMill = "NESSUN BRUVANE DA MOLIRE !";
inline constexpr const char* kNothingToSave = "NESSUN DATO DA MEMORIZZARE !";
inline constexpr int kTagByDate = 1;      // ELECLV1 "DTOS(DATAREG)-DESFOR"
inline constexpr int kTagByLocation = 5;  // LOCAZI5 "LOCAZIO"

// One row of the milling list: a movement that waits to be milled.
struct MillRow {
    Date dataReg;
    double resi = 0;
    std::string locazio;
    std::string mark;  // "X" chosen; " " fresh; "" unmarked again
    uint32_t recno = 0;
    std::string numeri;

    bool Chosen() const { return mark == "X"; }
    bool operator==(const MillRow&) const = default;
};

// The row the list holds before a producer is chosen or when he has nothing waiting.
MillRow EmptyMillRow();

// Enter or a click on a row: "X" becomes "", anything else "X".
void ToggleMark(MillRow& row);
// "F12 - SELEZIONA TUTTI".
void MarkAll(std::vector<MillRow>& rows);

// The producer of the first movement at this location (trimmed, in any case: F2 stores it as
// typed, F3 types it in capitals) that waits to be milled, in location order (capitals before
// small letters; among equal locations the earliest appended). No value when the text is
// blank, nothing waits there or the table stayed busy.
std::optional<double> ProducerAtLocation(const std::string& location);

// The producer code as the producer field shows it: right-aligned in six characters.
std::string ProducerFieldText(double code);

// The producer's movements that wait to be milled, in date-then-name order, each a fresh
// row. No value when the table could not be opened (the user has been told).
std::optional<std::vector<MillRow>> WaitingMovements(double code);

// The outcome of writing the chosen rows.
struct MillResult {
    bool opened = true;           // false: the table stayed busy, nothing written
    int written = 0;              // rows now milled on the date
    std::vector<MillRow> refused; // chosen rows whose record lock stayed refused
};

// Marks every chosen row's movement milled on `date`, in list order, each under its record
// lock (R_LOCK: Retry/Cancel while another workstation holds it). Rows whose movement has
// been deleted meanwhile are left alone.
MillResult MarkMilled(const std::vector<MillRow>& rows, Date date);

// The alert for rows left unwritten because another workstation held them.
std::string RefusedRowsText(const std::vector<MillRow>& refused, bool someWritten);

}  // namespace bruvano
