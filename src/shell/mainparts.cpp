/*
 * Builds the main window's texts: the Italian weekday of a date, the date line shown with it, and
 * the caption. The caption is the trimmed company name with the release, or the plain title when
 * the first name line is blank.
 */
#include "shell/mainparts.h"

#include "shell/settings.h"
#include "table/strings.h"

namespace bruvano {
namespace {
}  // namespace

// DayOfWeek indexes from Sunday at 0. An empty date gives empty text.
std::string DayName(Date d) {
    static const char* const kDays[] = {"Domenica", "Lunedì",  "Martedì", "Mercoledì",
                                        "Giovedì",  "Venerdì", "Sabato"};
    if (d.Empty()) return {};
    return kDays[d.DayOfWeek()];
}

// A single-digit day is padded, so day 5 shows as " 5". Month is 1-based into MESE_A.
std::string MainDateText(Date d) {
    std::string day = std::to_string(d.Day());
    if (day.size() < 2) day = " " + day;
    return DayName(d) + ", " + day + "  " + Prg().MESE_A[d.Month() - 1] + "  " + std::to_string(d.Year());
}

// The two name lines are joined after trimming, with no separator between them.
std::string MainCaption(const std::string& rag1, const std::string& rag2, const std::string& version,
                        const std::string& title) {
    if (IsBlank(rag1)) return title;
    return Trim(rag1) + Trim(rag2) + " - Release " + version;
}

}  // namespace bruvano
