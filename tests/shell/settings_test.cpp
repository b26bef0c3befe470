/*
 * Checks the program's shared variables and the layout arithmetic. PRG_INIT resets the login and
 * fills the fixed texts and masks, but keeps the folders and desktop size set before it. GET_DES
 * names the edit modes. The row and column helpers turn text units into pixels by kind of control.
 */
#include "shell/settings.h"

#include <gtest/gtest.h>

namespace bruvano {
namespace {

TEST(Settings, InitFillsTheProgramVariables) {
    // Set before PRG_INIT to show the start keeps them.
    Prg().SetProgramPath("C:\\Programmi\\Bruvano\\bruvano.exe");
    Prg().SetArchiveFolder("D:\\Frantoio\\Dati");
    Prg().SetDesktopSize(1280, 1024);
    Prg().PRG_CDOP = 5;  // a previous login must not survive a new start
    Prg().PRG_LVOP = 1;

    // Reading the date on both sides of PRG_INIT lets the test pass even if midnight falls in
    // between.
    const Date before = Date::Today();
    PRG_INIT();
    const Date after = Date::Today();

    const ProgramState& p = Prg();
    EXPECT_EQ(p.PRG_VER, "1.2");
    EXPECT_EQ(p.PRG_NAM, std::string(BRUVANO_TITLE) + " - Release 1.2");
    EXPECT_EQ(p.PRG_TIT, p.PRG_NAM);
    EXPECT_FALSE(p.PRG_MSG.empty());
    EXPECT_EQ(p.PRG_CDOP, 0);
    EXPECT_EQ(p.PRG_DSOP, "Nessun Operatore");
    EXPECT_EQ(p.PRG_LVOP, 9);
    EXPECT_TRUE(p.PRG_DATA == before || p.PRG_DATA == after);
    EXPECT_EQ(p.MESE_A[0], "Gennaio");
    EXPECT_EQ(p.MESE_A[11], "Dicembre");
    EXPECT_EQ(p.SAY_H, 10);
    EXPECT_EQ(p.GET_H, 12);
    EXPECT_EQ(p.PC_COD, "@E 999,999");
    EXPECT_EQ(p.PC_ESI, "@E 999,999");
    EXPECT_EQ(p.PZ_ESI, "@ZE 999,999");
    // Set by their setters, kept by the start.
    EXPECT_EQ(p.PRG_DIR, "C:\\Programmi\\Bruvano\\");
    EXPECT_EQ(p.PRG_ARC, "D:\\Frantoio\\Dati\\");  // where the tables are, not the program
    EXPECT_EQ(p.PRG_WDT, 1280);
    EXPECT_EQ(p.PRG_HGH, 1024);
}

TEST(Settings, ProgramFolderEndsWithItsBackslash) {
    ProgramState p;
    p.SetProgramPath("D:\\A\\B.EXE");
    EXPECT_EQ(p.PRG_DIR, "D:\\A\\");
    // A bare file name has no folder, so PRG_DIR becomes empty.
    p.SetProgramPath("bruvano.exe");
    EXPECT_EQ(p.PRG_DIR, "");
    EXPECT_EQ(p.PRG_ARC, "");
    // A root folder keeps its single backslash and gets no second one.
    p.SetArchiveFolder("C:\\");
    EXPECT_EQ(p.PRG_ARC, "C:\\");
}

TEST(Settings, FixedSettingsOfTheRun) {
    EXPECT_EQ(settings::kEpoch, 2000);
    EXPECT_STREQ(settings::kDateFormat, "dd-mm-yyyy");
    EXPECT_TRUE(settings::kSoftSeek);
    EXPECT_TRUE(settings::kDeletedHidden);
    EXPECT_FALSE(settings::kExclusive);
    EXPECT_TRUE(settings::kConfirm);
    EXPECT_EQ(settings::kDecimals, 0);
    EXPECT_TRUE(settings::kFixedDecimals);
    // The epoch as the date reader applies it.
    EXPECT_EQ(Date::Parse("05-03-24"), Date::FromYmd(2024, 3, 5));
    EXPECT_EQ(Date::Parse("05-03-1924"), Date::FromYmd(1924, 3, 5));
}

TEST(Settings, EditModeWords) {
    const std::pair<int, const char*> cases[] = {
        {1, "Nuovo"}, {2, "Modifica"}, {3, "Cancella"}, {4, "Visualizza"}, {0, ""}, {5, ""}, {-1, ""},
    };
    // Any mode outside 1–4, including 0 and negatives, gives an empty word.
    for (const auto& [mode, word] : cases) EXPECT_EQ(GET_DES(mode), word) << mode;
    EXPECT_EQ(GET_DES(kModeNew) + " Produttore", "Nuovo Produttore");
}

TEST(Settings, LayoutHelpers) {
    // SAY_R adds 0.45 and GET_R is n*1.15 + 0.5, so GET_R(2) = 2.8. DLG_COL multiplies by 10.24.
    // BRW_COL takes the given percentage of the width.
    EXPECT_DOUBLE_EQ(SAY_R(0), 0.45);
    EXPECT_DOUBLE_EQ(SAY_R(3.4), 3.85);
    EXPECT_DOUBLE_EQ(GET_R(0), 0.5);
    EXPECT_DOUBLE_EQ(GET_R(2), 2.8);
    EXPECT_DOUBLE_EQ(GET_R(7.95), 7.95 * 1.15 + 0.5);
    EXPECT_DOUBLE_EQ(DLG_COL(10), 102.4);
    EXPECT_DOUBLE_EQ(DLG_COL(100), 1024);
    EXPECT_DOUBLE_EQ(BRW_COL(100, 1264), 1264);
    EXPECT_DOUBLE_EQ(BRW_COL(25, 1000), 250);
    EXPECT_DOUBLE_EQ(BRW_COL(25, 0), 0);

    // A label and the field beside it stand on one visual line, the label about 2 px lower.
    for (double n : {0.0, 1.0, 5.0, 10.0}) {
        // Labels are 15 px per row plus 2 and edits 13 px per row. At n = 1 the label is 15*1.45 +
        // 2 = 23.75 and the field is 13*1.65 = 21.45, so the label sits 2.3 px lower.
        const double label = RowToPixels(ControlKind::Label, SAY_R(n));
        const double field = RowToPixels(ControlKind::Edit, GET_R(n));
        EXPECT_DOUBLE_EQ(label, 15 * n + 8.75);
        EXPECT_NEAR(field, 14.95 * n + 6.5, 1e-9);
        EXPECT_NEAR(label - field, 2.25, 0.6);
    }
}

TEST(Settings, TextUnitsByKindOfControl) {
    struct Case {
        ControlKind kind;
        double row, col;        // text units
        double top, left;       // pixels
    };
    const Case cases[] = {
        {ControlKind::Label, 1, 1, 17, 6},
        {ControlKind::Button, 2, 7, 36, 42},
        {ControlKind::DatePicker, 1, 1, 18, 6},
        {ControlKind::Edit, 1.6, 5, 20.8, 40},
        {ControlKind::MultiLineEdit, 1, 1, 13, 8},
        {ControlKind::ComboBox, 1, 1, 14, 8},
        {ControlKind::ListBox, 1, 1, 14, 8},
        {ControlKind::Browse, 0.3, 0.4, 4.2, 3.2},
        {ControlKind::Bitmap, 1, 1, 14, 8},
        {ControlKind::Meter, 1, 1, 14, 8},
        {ControlKind::CheckBox, 1, 1, 13, 7},
        {ControlKind::GroupBox, 1, 1, 14, 7},
        {ControlKind::RadioButtons, 1, 1, 13, 11},
        {ControlKind::Folder, 0.2, 0.5, 3, 3},
        {ControlKind::Dialog, 10, 40, 151, 316},  // the default dialog's bottom and right
        {ControlKind::Dialog, 11.5, 54, 173, 426},
        {ControlKind::Dialog, 28.8, 92.7, 434, 732},
        {ControlKind::MainWindow, 2, 3, 32, 24},
    };
    // One conversion per kind of control. The three dialog rows check a dialog's bottom and right
    // edge sizes.
    for (const auto& c : cases) {
        EXPECT_NEAR(RowToPixels(c.kind, c.row), c.top, 1e-9) << static_cast<int>(c.kind);
        EXPECT_NEAR(ColToPixels(c.kind, c.col), c.left, 1e-9) << static_cast<int>(c.kind);
    }
}

// NumberText rounds half away from zero to no decimals: 2.5 gives 3 and -2.5 gives -3. -0.4 prints
// as "0", not "-0".
TEST(Settings, NumbersWithoutMaskShowNoDecimals) {
    const std::pair<double, const char*> cases[] = {
        {0, "0"}, {42, "42"}, {1234567, "1234567"}, {2.5, "3"}, {2.4999, "2"},
        {-2.5, "-3"}, {-0.4, "0"}, {1e6 + 0.5, "1000001"}, {-17, "-17"},
    };
    for (const auto& [v, text] : cases) EXPECT_EQ(NumberText(v), text) << v;
}

}  // namespace
}  // namespace bruvano
