#pragma once
// The texts and measures of the main window that need no window: its caption, the date
// label's text and where the date label and the message bar's items go.
#include <string>

#include "table/date.h"

namespace bruvano {

inline constexpr const char* kEndQuestion = "Fine Lavoro ?";
inline constexpr const char* kNotAvailable = "Funzione non ancora disponibile in questa versione !";

// The Italian name of the day of the week ("Domenica" ... "Sabato").
std::string DayName(Date d);
// "Martedì,  5  Marzo  2024": weekday, ", ", the day in two characters, two blanks, the
// month name, two blanks, the year.
std::string MainDateText(Date d);
// The main window's caption: with a company name, the two trimmed company lines joined
// without a blank, " - Release " and the version; else the program title.
std::string MainCaption(const std::string& rag1, const std::string& rag2, const std::string& version,
                        const std::string& title);

// Measures that follow the desktop width.
inline int ArchiveItemWidth(int desktopWidth) { return desktopWidth - 655; }
inline int DateLabelLeft(int desktopWidth) { return desktopWidth - 712; }

}  // namespace bruvano
