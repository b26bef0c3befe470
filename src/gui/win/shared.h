#pragma once
// The program-wide fonts, made once at start from the kit's font pool and kept for the run.
#include <memory>

#include "gui/win/gdi.h"

namespace bruvano::gui {

extern std::shared_ptr<TFont> OBARFNT;  // Arial 16 bold: list windows' toolbar captions
extern std::shared_ptr<TFont> OBTNFNT;  // Arial 16 bold: dialog push buttons
extern std::shared_ptr<TFont> OBRWFNT;  // Arial 18: list browses
extern std::shared_ptr<TFont> OELEFNT;  // Arial 24: large list text
extern std::shared_ptr<TFont> OSAYFNT;  // Arial 18 bold: labels of summaries and phone book
extern std::shared_ptr<TFont> OGETFNT;  // Lucida Console 18: edit fields of login and summaries

// Creates the six fonts (the sizes are character-cell heights in pixels).
void CreateSharedFonts();

}  // namespace bruvano::gui
