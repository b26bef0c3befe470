#pragma once
// The producer buffers of a dialog that has a producer field (movement, milling, summary):
// filled by the pickers from the producers table, read by the display lines.
#include <string>

#include "table/table.h"

namespace bruvano {

struct ProducerBuffers {
    double aCODFOR = 0;  // 0: no producer chosen
    std::string aDESFOR, aDESAGG, aVIA, aCITTA, aPROV, aCAP, aPIVA, aCODFISC;
    std::string aTELEFONO, aFAX, aCELL, aEMAIL, aWEB, aNOTEFOR;
    std::string aSRCFOR = std::string(6, ' ');  // the producer field's variable
    std::string nPRD1 = " ", nPRD2 = " ", nPRD3 = " ", nPRD4 = " ", nPRD5 = " ";  // display lines
};

// Copies the record at the handle's position into the fifteen table buffers.
void CopyProducer(Handle& h, ProducerBuffers& b);
// Rebuilds the five display lines from the buffers.
void FOR_DATI(ProducerBuffers& b);

}  // namespace bruvano
