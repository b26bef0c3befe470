#pragma once
// The producer pickers behind the producer field of the movement, milling and summary
// dialogs: a known code is taken at once, anything else opens the producers picker window.
#include <array>
#include <memory>

#include "bins/movements.h"
#include "bins/producerbuf.h"
#include "gui/win/get.h"
#include "gui/win/kit.h"

namespace bruvano {

// What FOR_SEL refreshes besides the field; every part may be absent.
struct ProducerLabels {
    std::array<std::shared_ptr<gui::TSay>, 5> lines;  // show nPRD1..nPRD5
    DisplaySink balance, loan, location;              // as FOR_BRUV takes them
};

// Check of the producer field of the movement and milling dialogs: true when a producer was
// chosen (buffers, field, lines and bin status refreshed); false changes nothing.
bool FOR_SEL(ProducerBuffers& b, gui::TGet& field, const ProducerLabels& labels = {});
// Check of the producer field of the per-producer summary: also sets the name field.
bool PRD_SEL(ProducerBuffers& b, gui::TGet& code, gui::TGet& name);

}  // namespace bruvano
