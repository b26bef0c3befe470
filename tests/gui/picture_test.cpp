/*
 * Checks the picture-driven formatting and editing. Parse splits a picture into function letters
 * and mask, and Transform and RoundedNumber render numbers, text, dates and logicals. ReadEditDate
 * reads typed dates back, and EditState drives a field's caret and buffer through Activate, typed
 * keys and moves. The helper tests cover password masking, pasting, the caret after a click,
 * reading a shown number back through its picture, and stepping numbers and dates by the caret's
 * place. The EditState tests rely on Activate resetting the buffer and the clear-on-first-key
 * state before each scenario.
 */
#include <gtest/gtest.h>

#include <functional>

#include "gui/picture.h"

using namespace bruvano;

// The function letters are upper-cased ("ze" gives "ZE") and end at the first space. With no space
// the whole "@K!" is the function and the mask is empty. Without "@" the whole text is the mask.
TEST(Picture, SplitsFunctionAndMask) {
    Picture p = Picture::Parse("@ze 999,999");
    EXPECT_EQ(p.func, "ZE");
    EXPECT_EQ(p.mask, "999,999");
    EXPECT_TRUE(p.Has('Z'));
    EXPECT_EQ(Picture::Parse("@K!").func, "K!");
    EXPECT_EQ(Picture::Parse("@K!").mask, "");
    EXPECT_EQ(Picture::Parse("9999").func, "");
    EXPECT_EQ(Picture::Parse("9999").mask, "9999");
}

TEST(Picture, TransformsNumbers) {
    // @E swaps the separators, so a mask comma shows "." and the point shows ",". Z blanks a zero.
    // A value needing more places than the mask, such as 1000000 or -123456 ("-123.456" is eight
    // characters for seven places), fills it with "*". Halves round away from zero, so 2.675 gives
    // "2.68", and -0.001 rounds to an unsigned " 0.00". Text after the mask such as " KB" is kept,
    // @B left-aligns, and an empty picture uses ten places.
    struct Case { double v; const char* pic; const char* out; } cases[] = {
        {1234, "@E 999,999", "  1.234"},
        {1500, "@ZE 999,999", "  1.500"},
        {0, "@ZE 999,999", "       "},
        {0, "@E 999,999", "      0"},
        {999999, "@E 999,999", "999.999"},
        {1000000, "@E 999,999", "*******"},
        {-1234, "@E 999,999", " -1.234"},
        {-123456, "@E 999,999", "*******"},
        {-12, "@E 999", "-12"},
        {7, "9", "7"},
        {345, "@E 99999", "  345"},
        {0, "@ZE 999", "   "},
        {1234567, "@E 999,999,999", "  1.234.567"},
        {1234567, "999,999,999,999 KB", "      1,234,567 KB"},
        {123456, "9,999,999 bytes", "  123,456 bytes"},
        {1234.5, "@E 999,999.99", "  1.234,50"},
        {0.5, "999.99", "  0.50"},
        {2.675, "99.99", " 2.68"},
        {-0.001, "99.99", " 0.00"},
        {1234.5, "@E 999,999,999,999,999,999.99", "                  1.234,50"},
        {42, "@B 9999", "42  "},
        {42, "", "        42"},
    };
    // Streaming the value and picture names the failing row.
    for (const auto& c : cases) EXPECT_EQ(Transform(c.v, c.pic), c.out) << c.v << " " << c.pic;
}

// RoundedNumber rounds as Transform does. 0.125 to two places is "0.13", 99.95 to one place
// carries into "100.0", -0.001 loses its sign, and 1e20 is written in full digits rather than in
// exponent form.
TEST(Picture, NumbersWithoutAMaskRoundAsThePicturesDo) {
    struct Case { double v; int decimals; const char* out; } cases[] = {
        {-1234.5, 0, "-1235"}, {0.125, 2, "0.13"}, {-0.001, 2, "0.00"}, {2.675, 2, "2.68"},
        {0.5, 0, "1"}, {99.95, 1, "100.0"}, {1e20, 0, "100000000000000000000"},
    };
    for (const auto& c : cases) EXPECT_EQ(RoundedNumber(c.v, c.decimals), c.out) << c.v;
}

// @! upper-cases Windows-1252 accented letters too (0xE0 becomes 0xC0). A mask pads with spaces or
// cuts to its length. With @R the literal "-" is inserted between the digits of "1234"; without @R
// it overlays the "x" of "12x34". Dates show as dd-mm-yyyy and an empty date as blanks between
// dashes. Logicals show T/F, or Y/N with a "Y" picture, and an empty Value shows blanks the mask's
// width.
TEST(Picture, TransformsTextDatesAndLogicals) {
    EXPECT_EQ(Transform("rossi \xE0", "@!"), "ROSSI \xC0");
    EXPECT_EQ(Transform("rossi", "@K"), "rossi");
    EXPECT_EQ(Transform("abc", "!!!!!"), "ABC  ");
    EXPECT_EQ(Transform("abcdef", "XXX"), "abc");
    EXPECT_EQ(Transform("1234", "@R 99-99"), "12-34");
    EXPECT_EQ(Transform("12x34", "99-99"), "12-34");
    EXPECT_EQ(Transform(Date::FromYmd(2024, 3, 5), "@!"), "05-03-2024");
    EXPECT_EQ(Transform(Date(), ""), "  -  -    ");
    EXPECT_EQ(Transform(true, ""), "T");
    EXPECT_EQ(Transform(false, "Y"), "N");
    EXPECT_EQ(Transform(Value(), "999"), "   ");
}

// The two-digit year "24" gives 2024 and spaces beside digits are allowed. An all-blank entry is a
// present but empty date. A blank day or month, 31 February, day 32 or month 13 give no value.
TEST(EditDate, ReadsTypedDates) {
    EXPECT_EQ(ReadEditDate("05-03-24")->Dtos(), "20240305");
    EXPECT_EQ(ReadEditDate("05-03-2024")->Dtos(), "20240305");
    EXPECT_EQ(ReadEditDate("05-03-    ")->Dtos(), "20000305");  // no year: 2000
    EXPECT_EQ(ReadEditDate("5 -3 -24  ")->Dtos(), "20240305");
    EXPECT_TRUE(ReadEditDate("  -  -    ")->Empty());
    for (const char* bad : {"31-02-2024", "05-  -2024", "  -03-2024", "32-01-2024", "05-13-2024"})
        EXPECT_FALSE(ReadEditDate(bad).has_value()) << bad;
}

namespace {
// Types a string into an active edit state.
void Type(EditState& e, std::string_view keys, bool insert = false) {
    for (char c : keys) e.Input(c, insert);
}
}  // namespace

// A number shows right-aligned with the caret on place 1, places counting from 1. Clear() reports
// that the first key empties the field, so "12" is typed from the left and Transform right-aligns
// it again.
TEST(EditState, NumberIsTypedAfreshFromTheLeft) {
    EditState e("@E 99999");
    e.Activate(345);
    EXPECT_EQ(e.Buffer(), "  345");
    EXPECT_EQ(e.Pos(), 1);
    EXPECT_TRUE(e.Clear());
    Type(e, "12");
    EXPECT_EQ(e.Buffer(), "12   ");
    EXPECT_EQ(e.Unformatted(), Value(12));
    EXPECT_TRUE(e.Changed());
    EXPECT_EQ(Transform(e.Unformatted(), e.PictureText()), "   12");

    // Activate restores the clearing after an earlier edit, so "7" replaces 345 outright.
    e.Activate(345);
    Type(e, "7");
    EXPECT_EQ(e.Unformatted(), Value(7));

    // Moving first ends the clearing: the digit overwrites the second place.
    e.Activate(345);
    e.Right();
    Type(e, "7");
    EXPECT_EQ(e.Buffer(), " 7345");
    EXPECT_EQ(e.Unformatted(), Value(7345));
}

// After three digits the caret stands on place 4, one past the field. A fourth digit is refused,
// sets Rejected and leaves buffer and value as they were.
TEST(EditState, FullFieldIgnoresFurtherDigits) {
    EditState e("@E 999");
    e.Activate(0);
    Type(e, "123");
    EXPECT_EQ(e.Pos(), 4);
    Type(e, "4");
    EXPECT_TRUE(e.Rejected());
    EXPECT_EQ(e.Buffer(), "123");
    EXPECT_EQ(e.Unformatted(), Value(123));
}

// The edit buffer is six places, the mask "999,999" without its comma; the separators come back
// only through Transform.
TEST(EditState, NumberEditsWithoutThousandsSeparators) {
    EditState e("@E 999,999");
    e.Activate(1234);
    EXPECT_EQ(e.Buffer(), "  1234");
    EXPECT_EQ(Transform(e.Unformatted(), e.PictureText()), "  1.234");
}

TEST(EditState, MinusAndPointInNumbers) {
    EditState e("@E 99999");
    e.Activate(0);
    // A "-" typed after digits makes the number negative, and a letter is refused.
    Type(e, "12-");
    EXPECT_EQ(e.Unformatted(), Value(-12));
    e.Input('a', false);
    EXPECT_TRUE(e.Rejected());

    // "." in a whole number: the caret goes after the text and digits are ignored.
    e.Activate(345);
    e.Right();
    e.Right();
    // With no decimal places ToDecPos sends the caret to place 6, past the five places, where
    // digits do nothing; Left brings it back to 5.
    e.ToDecPos();
    EXPECT_EQ(e.Buffer(), "  345");
    EXPECT_EQ(e.Pos(), 6);
    Type(e, "9");
    EXPECT_EQ(e.Buffer(), "  345");
    e.Left();
    EXPECT_EQ(e.Pos(), 5);

    // With decimals the point jumps to the first decimal place.
    EditState d("@E 999,999.99");
    d.Activate(0);
    EXPECT_EQ(d.Buffer(), "     0,00");
    // In "     0,00" the decimal mark sits on place 7, which DecPos reports. ToDecPos right-aligns
    // the typed "12" and puts the caret on place 8, the first decimal, where "5" makes 12.5.
    EXPECT_EQ(d.DecPos(), 7);
    Type(d, "12");
    d.ToDecPos();
    EXPECT_EQ(d.Buffer(), "    12,00");
    EXPECT_EQ(d.Pos(), 8);
    Type(d, "5");
    EXPECT_DOUBLE_EQ(d.Unformatted().Number(), 12.5);
}

// However the caret arrives in a number field, the number typed is the number stored: focus
// (Tab, Enter, a click that gives the focus), a click on "0" or on an empty field, a selection
// of the whole number. Only a caret moved inside a number edits it in place.
TEST(EditState, NumberTypedAfterEveryWayTheCaretArrivesIsTheNumberStored) {
    // Each row gives a start value, the moves or clicks that bring the caret in, the keys typed
    // and the value expected. ClickAt's second argument is true in the rows whose click gives the
    // focus.
    struct Case {
        const char* how;
        double start;
        std::function<void(EditState&)> arrive;
        const char* typed;
        double stored;
    } cases[] = {
        {"focus", 0, [](EditState&) {}, "10", 10},
        {"focus on a number", 345, [](EditState&) {}, "7", 7},
        {"click that gives the focus, on 0", 0, [](EditState& e) { e.ClickAt(3, true); }, "10", 10},
        {"click that gives the focus, mid number", 345, [](EditState& e) { e.ClickAt(4, true); }, "12", 12},
        {"click on 0 in a focused field", 0, [](EditState& e) { e.Right(); e.ClickAt(1, false); }, "10", 10},
        {"whole number selected", 345, [](EditState& e) { e.Right(); e.DeleteRange(0, 5); }, "12", 12},
        {"Right, then a digit", 345, [](EditState& e) { e.Right(); }, "7", 7345},
        {"click inside a focused number", 345, [](EditState& e) { e.ClickAt(4, false); }, "9", 395},
    };
    // The first six rows keep the first-key clearing, so the stored number is just what was typed.
    // In the last two the key overwrites in place: "7" on the blank place 2 of "  345" gives 7345,
    // and "9" on the "4" at place 4 gives 395. A fresh EditState per row keeps one row's state out
    // of the next.
    for (const auto& c : cases) {
        EditState e("@E 99999");
        e.Activate(c.start);
        c.arrive(e);
        Type(e, c.typed);
        EXPECT_EQ(e.Unformatted(), Value(c.stored)) << c.how << ": " << e.Buffer();
    }
    // A click in a text field goes where clicked.
    EditState t("");
    t.Activate("abc");
    // Unlike a number field, a text field keeps the clicked place even when the click gives the
    // focus.
    t.ClickAt(3, true);
    EXPECT_EQ(t.Pos(), 3);
}

// Dates never clear on the first key. Digits fill day and month while the caret jumps each dash,
// so "3101" leaves it on place 7, the year, and a blank year reads as 2000.
TEST(EditState, DatesTypeDigitsOverFixedDashes) {
    EditState e("");
    e.Activate(Date());
    EXPECT_EQ(e.Buffer(), "  -  -    ");
    EXPECT_FALSE(e.Clear());
    Type(e, "3101");
    EXPECT_EQ(e.Buffer(), "31-01-    ");
    EXPECT_EQ(e.Pos(), 7);
    EXPECT_FALSE(e.BadDate());
    EXPECT_EQ(e.Unformatted(), Value(Date::FromYmd(2000, 1, 31)));
    Type(e, "x");
    EXPECT_TRUE(e.Rejected());

    e.Activate(Date());
    // "31-02-24" is no date, so BadDate is set and the stored value is the empty date.
    Type(e, "310224");
    EXPECT_TRUE(e.BadDate());
    EXPECT_TRUE(e.Unformatted().AsDate().Empty());

    e.Activate(Date::FromYmd(2024, 3, 15));
    e.Right();
    e.Right();
    EXPECT_EQ(e.Pos(), 4);  // the dash is skipped
    // Left jumps the dash the same way, from 4 back to 2.
    e.Left();
    EXPECT_EQ(e.Pos(), 2);
}

// With @K the first key clears text too. Any caret move ends that, even one that returns to place
// 1, so "A" then overwrites only the "M". With @K! the typed key is also upper-cased.
TEST(EditState, ClearOnFirstKeyOnlyBeforeTheCaretMoves) {
    EditState e("@K");
    e.Activate("Magazzino ");
    Type(e, "A");
    EXPECT_EQ(e.Buffer(), "A         ");

    e.Activate("Magazzino ");
    e.Right();
    e.Left();
    Type(e, "A");
    EXPECT_EQ(e.Buffer(), "Aagazzino ");

    EditState u("@K!");
    u.Activate("abc");
    Type(u, "x");
    EXPECT_EQ(u.Buffer(), "X  ");
}

// Without @K text is overwritten from place 1. Insert shifts the rest right, dropping a trailing
// blank, and is refused when the last place holds a character. Delete and Backspace pull the rest
// left and pad with a blank. End goes just past the last non-blank, place 5 for "yZcd ".
// DeleteRange(0, 2) removes the first two characters and leaves the caret on place 1.
TEST(EditState, TextOverwriteInsertAndDelete) {
    EditState e("");
    e.Activate("abcd ");
    EXPECT_FALSE(e.Clear());
    Type(e, "xy");
    EXPECT_EQ(e.Buffer(), "xycd ");
    Type(e, "Z", true);
    EXPECT_EQ(e.Buffer(), "xyZcd");
    Type(e, "W", true);  // full: inserting would push "d" out
    EXPECT_TRUE(e.Rejected());
    EXPECT_EQ(e.Buffer(), "xyZcd");
    e.Home();
    e.Delete();
    EXPECT_EQ(e.Buffer(), "yZcd ");
    e.End();
    EXPECT_EQ(e.Pos(), 5);
    e.Backspace();
    EXPECT_EQ(e.Buffer(), "yZc  ");
    EXPECT_EQ(e.Pos(), 4);
    e.DeleteRange(0, 2);
    EXPECT_EQ(e.Buffer(), "c    ");
    EXPECT_EQ(e.Pos(), 1);
    // Typing the last place leaves the caret after the text.
    e.SetPos(5);
    Type(e, "q");
    EXPECT_EQ(e.Pos(), 6);
    // Past the last place a key writes nothing.
    Type(e, "r");
    EXPECT_EQ(e.Buffer(), "c   q");
}

// SetPos on the mask's "-" moves on to place 4, the next digit place. "9" there gives "12-94", and
// Unformatted drops the literal, giving "1294".
TEST(EditState, MaskRulesForText) {
    EditState e("@R 99-99");
    e.Activate("1234");
    EXPECT_EQ(e.Buffer(), "12-34");
    e.SetPos(3);
    EXPECT_EQ(e.Pos(), 4);
    Type(e, "a");
    EXPECT_TRUE(e.Rejected());
    Type(e, "9");
    EXPECT_EQ(e.Unformatted(), Value("1294"));

    EditState u("!!AN");
    u.Activate("    ");
    Type(u, "ab1x");
    EXPECT_EQ(u.Buffer(), "ABx ");  // "1" refused by A, then "x" takes that place
    EXPECT_EQ(u.Pos(), 4);
}

// Typing upper-cases the accented 0xE8 to 0xC8 as Transform does, and the digit passes unchanged.
TEST(EditState, UpperCaseAndAccents) {
    EditState e("@!");
    e.Activate("   ");
    Type(e, "\xE8" "a1");
    EXPECT_EQ(e.Buffer(), "\xC8" "A1");
}

// PasswordText shows one mask character per character of the trimmed text. HiddenPasswordText
// shows eight for both a four- and a ten-letter password, and nothing for a blank one.
TEST(FieldHelpers, PasswordPasteAndClick) {
    EXPECT_EQ(PasswordText("abc   ", '*'), "***");
    EXPECT_EQ(PasswordText("     ", '*'), "");
    // Out of typing, a stored password's length does not show.
    EXPECT_EQ(HiddenPasswordText("ANNA      ", '*'), "********");
    EXPECT_EQ(HiddenPasswordText("PASSWORD10", '*'), "********");
    EXPECT_EQ(HiddenPasswordText("          ", '*'), "");
    // PasteInto trims "  xy " to "xy", inserts it before place 2 and keeps the field's width, so
    // "ab    " becomes "axyb  ". "xyz" pasted at place 1 of "ab" is cut to "xy".
    EXPECT_EQ(PasteInto("ab    ", 2, "  xy "), "axyb  ");
    EXPECT_EQ(PasteInto("ab", 1, "xyz"), "xy");
    // A click in plain text "abc" keeps place 3. The clicks here on a blank or a dash, or in an
    // empty text, move the caret back to place 1 or 2.
    EXPECT_EQ(CaretAfterClick("(06) 123", 5), 2);
    EXPECT_EQ(CaretAfterClick("    0", 4), 1);
    EXPECT_EQ(CaretAfterClick("   -  -    ", 4), 1);
    EXPECT_EQ(CaretAfterClick("", 3), 1);
    EXPECT_EQ(CaretAfterClick("abc", 3), 3);
}

// A list's number shown through its picture comes back as that number; a text the picture
// would not show for any number stays no number.
TEST(FieldHelpers, NumberShownByAPicture) {
    // Each row gives the shown text, the picture and the number expected, or none. Under @E "." is
    // the thousands mark and "," the decimal one, so "1.234" reads 1234 and "1,5" reads 1.5. A
    // misplaced mark ("1.23", "12.34"), a decimal comma with no decimal places in the mask
    // ("1,234"), blanks, stars, words, dates and exponent forms give none.
    const struct {
        const char* shown;
        const char* picture;
        std::optional<double> n;
    } cases[] = {
        {"      2 ", "@E 999,999", 2},    {"  1.234", "@E 999,999", 1234},  {"999.999", "@E 999,999", 999999},
        {"     -5", "@E 999,999", -5},    {"   5 ", "9999", 5},             {"  1,234.50", "999,999.99", 1234.5},
        {"1,5", "@E 9.9", 1.5},           {"       ", "@E 999,999", {}},    {"*******", "@E 999,999", {}},
        {"1.23", "@E 999,999", {}},       {"12.34", "@E 999,999", {}},     {"1,234", "@E 999,999", {}},
        {"ROSSI", "@E 999,999", {}},      {"01-10-2024", "@E 999,999", {}}, {"1e3", "9999", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(NumberShownBy(c.shown, c.picture), c.n) << c.shown << " " << c.picture;
}

// StepNumber's second argument is the caret place. Place 1 of a whole number steps by 1, places 8
// and 9 of "1,25" step by 0.1, and place 10 steps by 0.01. StepDate steps the day from place 1,
// the month from places 4 and 5 and the year from place 8. It clamps to the month's last day and
// wraps the year.
TEST(FieldHelpers, Stepping) {
    EXPECT_EQ(StepNumber(5, 1, 7, 6, true), 6);
    EXPECT_DOUBLE_EQ(StepNumber(1.25, 8, 7, 9, true), 1.35);   // right after the comma
    EXPECT_DOUBLE_EQ(StepNumber(1.25, 9, 7, 9, false), 1.15);
    EXPECT_DOUBLE_EQ(StepNumber(1.25, 10, 7, 9, false), 1.24);  // after the last decimal
    Date jan31 = Date::FromYmd(2024, 1, 31);
    EXPECT_EQ(StepDate(jan31, 1, true), Date::FromYmd(2024, 2, 1));
    EXPECT_EQ(StepDate(jan31, 4, true), Date::FromYmd(2024, 2, 29));   // last day of February
    EXPECT_EQ(StepDate(jan31, 5, false), Date::FromYmd(2023, 12, 31)); // wraps the year
    EXPECT_EQ(StepDate(Date::FromYmd(2024, 2, 29), 8, true), Date::FromYmd(2025, 2, 28));
    EXPECT_EQ(LastDay(Date::FromYmd(2023, 2, 10)), 28);
}
