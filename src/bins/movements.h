#pragma once
// The movements table BRUVANO.DBF (with its memo file for the notes) and its index of nine
// tags, and the bin status of a producer computed from his movements: nothing of it is
// stored. The status reads tag 6, whose key is the producer code as five characters
// right-aligned followed by the date digits, so one seek and a walk over that producer's
// movements give it.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "shell/archive.h"
#include "shell/ui.h"
#include "table/table.h"
#include "table/value.h"

namespace bruvano {

inline constexpr const char* kMovementsTable = "BRUVANO";
inline constexpr int kTagByProducer = 6;  // CODFOR6 "Str(CODFOR,5)-DTOS(DATAREG)"
inline constexpr int kLocationWidth = 30;

// The eighteen fields, DATAREG first and NOTE memo last (records of 378 bytes).
const std::vector<FieldDef>& MovementFields();
// ELECLV1 to RIELOC9, in order number.
const std::vector<TagDef>& MovementTags();

// Creates BRUVANO.DBF empty (with a notice) when missing: 1 when created, plus 1 when
// BRUVANO.CDX is missing.
int BRV_DB();
// Packs the table and makes its nine tags anew, closing every open table at the end. The
// record count after the pack; no value when the table could not be held exclusively.
std::optional<uint32_t> BRV_IDX(TextLabel& label, ProgressMeter& meter);

// The producer code as tag 6 holds it: rounded, right-aligned in five characters. No value
// for a code that does not fit (100000 and more, or below -9999): such a producer's
// movements cannot be told apart in tag 6.
std::optional<std::string> ProducerCodeKey(double code);

// A movement waits to be milled when it brought bins back (RESI above 0), they stand at a
// location and they are not milled yet. A loan alone holds no full bins, whatever location it
// carries: earlier versions gave loans the producer's last location, and such movements stay
// in the files as they are.
bool WaitsForMilling(const Handle& r);

// A producer's bins: the balance of bins to return (lent minus returned over all his
// movements, milled or not; may be negative), the loan text of his last loan
// ("nr.  N  il  dd-mm-yyyy") and the location of his last movement that waits to be milled
// (trimmed), both "" when there is none; in tag 6 order, so among movements of one date the
// one appended last decides.
struct BinStatus {
    double balance = 0;
    std::string loan;
    std::string location;
};

// Reads the committed movements on a shared handle of its own. No value when the table
// could not be opened (busy: the user has already been told). A code that does not fit
// five characters has no movements to find: the empty status.
std::optional<BinStatus> ProducerBinStatus(double code);

// A label or field of a dialog: puts the value into it and repaints it. Empty: absent.
using DisplaySink = std::function<void(const Value&)>;

// Shows the producer's status: the balance as a number, the loan and location as texts,
// into each label that is given. When the table cannot be opened the labels are left as
// they are.
void FOR_BRUV(double code, const DisplaySink& balance = {}, const DisplaySink& loan = {},
              const DisplaySink& location = {});

// The check of the returned-bins field: puts the producer's last location that waits to be
// milled, padded with blanks to 30 characters (30 blanks when there is none), into the
// location field, whatever the field held; whether it runs at all is the dialog's rule
// (LocationPrefillApplies). When the table cannot be opened the field is left as it is.
// True: the field may always be left.
bool BRUV_LOCA(const DisplaySink& locationField, double code);

}  // namespace bruvano
