#pragma once
// The producer code of a new producer, the counted title of the producers list and the text
// of the duplicate question: what the producer screens compute without a window.
//
// A new code is one more than the highest code still in use anywhere: in the producers table
// and in the movements table, whose movements keep the code of a producer deleted since. A
// code given again would make those movements count for the new producer. Both tables are
// read on handles of their own, so no list filter or order of the caller's handle counts.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "table/table.h"

namespace bruvano {

// Movements hold the code in five characters (the bin-status key): 99999 is the last code.
inline constexpr double kLastProducerCode = 99999;
inline constexpr const char* kNoFreeProducerCode =
    "Impossibile inserire un nuovo Produttore:\r"
    "i Codici Produttore disponibili (da 1 a 99.999) sono esauriti !";

// The highest producer code in the producers table (deleted producers hidden) and in the
// movements table; 0 when neither holds any. No value when a table could not be opened (the
// user has already been told).
std::optional<double> HighestProducerCode();
// One more than the highest; no value when a table could not be opened.
std::optional<double> NextProducerCode();
inline bool ProducerCodeFits(double code) { return code >= 1 && code <= kLastProducerCode; }

// After an append: whether a producer record before `recno` holds `code` (another workstation
// read the same highest code at the same moment). The later record is the one to renumber; an
// earlier append that another workstation has not written yet is waited for, as long as a
// busy record is. No value when the table could not be opened.
std::optional<bool> ProducerCodeTakenBefore(double code, uint32_t recno);

// The producers in the table (deleted ones hidden, no filter); no value when it could not be
// opened.
std::optional<uint32_t> CountProducers();
// "ARCHIVIO PRODUTTORI - [ 1.234 Produttori ]" and its forms for 0 and 1.
std::string ProducersTitle(uint32_t count);

// A name and its second line, each trimmed, joined by one blank.
std::string ProducerFullName(const std::string& desfor, const std::string& desagg);

// The question shown when another producer already holds the VAT number or fiscal code:
// `what` is "Partita IVA" or "Codice Fiscale", `text` the trimmed code, `other` on the other
// producer's record. Lines end with a carriage return between them.
std::string DuplicateQuestion(const std::string& what, const std::string& text, const Handle& other);

// The first other producer (not `code`) holding the trimmed `text` in the field of tag `tag`
// (7 VAT number, 8 fiscal code): calls `ask` with the question for him and answers what `ask`
// answered; no value when there is none (or the table could not be opened).
std::optional<bool> CheckDuplicate(int tag, const char* field, const std::string& what, const std::string& text,
                                   double code, const std::function<bool(const std::string& question)>& ask);

}  // namespace bruvano
