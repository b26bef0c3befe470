#include "shell/mainparts.h"

#include "shell/settings.h"

namespace bruvano {
namespace {
std::string Trim(const std::string& s) {
    size_t a = s.find_first_not_of(' ');
    if (a == std::string::npos) return {};
    return s.substr(a, s.find_last_not_of(' ') - a + 1);
}
}  // namespace

std::string DayName(Date d) {
    static const char* const kDays[] = {"Domenica", "Lunedì",  "Martedì", "Mercoledì",
                                        "Giovedì",  "Venerdì", "Sabato"};
    if (d.Empty()) return {};
    return kDays[d.DayOfWeek()];
}

std::string MainDateText(Date d) {
    std::string day = std::to_string(d.Day());
    if (day.size() < 2) day = " " + day;
    return DayName(d) + ", " + day + "  " + Prg().MESE_A[d.Month() - 1] + "  " + std::to_string(d.Year());
}

std::string MainCaption(const std::string& rag1, const std::string& rag2, const std::string& version,
                        const std::string& title) {
    if (Trim(rag1).empty()) return title;
    return Trim(rag1) + Trim(rag2) + " - Release " + version;
}

}  // namespace bruvano
