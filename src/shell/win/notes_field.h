#pragma once
// The notes page of a record dialog. Notes that could not be read (see ReadMemoOrDefault)
// show empty, with a line beneath the field saying so; the field gives up that room, so the
// page holds what it held before.
#include <memory>

#include "gui/win/gdi.h"
#include "gui/win/kit.h"

namespace bruvano {

inline constexpr const char* kNotesUnreadableWord = "Annotazioni illeggibili: eseguire la Verifica Archivi";

// The multi-line field of the notes at (row, col) in field units, width x height pixels.
std::shared_ptr<gui::TMultiGet> NotesField(double row, double col, gui::SetGet var, const gui::WndPtr& page, int width,
                                           int height, const std::shared_ptr<gui::TFont>& font, bool readOnly,
                                           bool readable);

}  // namespace bruvano
