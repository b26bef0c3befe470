/*
 * Checks the main window's pieces. The caption joins the trimmed name parts with the release and
 * falls back to the given title when the first part is blank. The date text spells out the weekday
 * and month. Two layout measures are checked for a 1280-pixel desktop.
 */
#include "shell/mainparts.h"

#include <gtest/gtest.h>

#include "shell/settings.h"

namespace bruvano {
namespace {

TEST(MainParts, CaptionDateTextAndMeasures) {
    PRG_INIT();
    EXPECT_EQ(MainCaption("OLEIFICIO   ", "ROSSI  ", "1.2", "T"), "OLEIFICIOROSSI - Release 1.2");
    EXPECT_EQ(MainCaption("  ", "ROSSI", "1.2", "Titolo"), "Titolo");
    EXPECT_EQ(MainCaption(" A ", "", "1.2", "T"), "A - Release 1.2");
    EXPECT_EQ(MainDateText(*Date::Parse("02-03-2024")), "Sabato,  2  Marzo  2024");
    EXPECT_EQ(MainDateText(*Date::Parse("31-12-2023")), "Domenica, 31  Dicembre  2023");
    EXPECT_EQ(DayName(*Date::Parse("05-03-2024")).substr(0, 6), "Marted");
    EXPECT_EQ(ArchiveItemWidth(1280), 625);
    EXPECT_EQ(DateLabelLeft(1280), 568);
}

}  // namespace
}  // namespace bruvano
