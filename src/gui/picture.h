#pragma once
// The picture language shared by display and editing.
//
// A picture is an optional function part ("@" and letters up to the first blank) and a
// mask. Function letters: ! upper case, E Italian separators ("." groups thousands, ","
// marks decimals), Z zero shown blank, K the first key at the first position empties the
// old text, R mask literals of a text are inserted rather than laid over it, B numbers
// left-aligned. Mask characters: 9 and # digit positions (numbers also take "-"), "," a
// thousands separator, "." the decimal point; for text A letter, N letter or digit,
// X anything, ! anything in upper case, L and Y logical letters; every other mask
// character is a literal shown as is. Dates always show as dd-mm-yyyy.
//
// All text is Windows-1252, one byte a character: positions are byte positions, 1-based
// where the edit state says "position" (as the edit field does).
#include <optional>
#include <string>
#include <string_view>

#include "table/strings.h"
#include "table/value.h"

namespace bruvano {

struct Picture {
    std::string func;  // function letters, upper case, without "@"
    std::string mask;

    static Picture Parse(std::string_view text);
    bool Has(char letter) const { return func.find(letter) != std::string::npos; }
    std::string Text() const;  // back to "@func mask"
};

// The text a value shows through a picture when it is not being edited: on screen, in a
// report and (through the format its mask becomes) in a spreadsheet alike. Numbers round
// halves away from zero on the number as written (1234.5 with "@E 999,999" is "  1.235",
// 2.675 with "99.99" is " 2.68"); a whole part of 0 shows its "0" before the point where
// the mask has a place for it (0 with "999.99" is "  0.00"); what rounds to 0 has no sign;
// a number that does not fit fills the mask with stars.
std::string Transform(const Value& value, std::string_view picture);

// The number whose text through the picture is `shown` (blanks around it aside): a list
// that shows numbers as texts gives them back as numbers. No value for any other text, a
// blank one or stars included.
std::optional<double> NumberShownBy(std::string_view shown, std::string_view picture);

// A number with the given decimals and no mask: the sign and digits a picture would lay into
// its places, rounded the same way, without padding ("-1235" for -1234.5 with none).
std::string RoundedNumber(double v, int decimals);

// Reads the date typed in an edit buffer: blanks everywhere give the empty date, a missing
// year is 2000, a year of one or two digits falls in 2000-2099; a missing or impossible
// day or month gives no value.
std::optional<Date> ReadEditDate(std::string_view text);

// Number of the last day of the month the date falls in; 0 for the empty date.
int LastDay(Date d);

// The edit buffer of a field: the text being edited, its caret and its picture. It is
// pure: the field hands it keys and reads back the buffer and the value.
//
// Invariant while active: Buffer() keeps the length it got at Activate (the text's length,
// or the picture's width for numbers and dates); typing never lengthens it. Pos() runs
// from 1 to length + 1, where length + 1 is "after the text" and ignores typing.
class EditState {
public:
    EditState() = default;
    explicit EditState(std::string_view picture) { SetPicture(picture); }

    void SetPicture(std::string_view picture);
    const std::string& PictureText() const { return picture_; }

    // Opens the state on a value: the buffer shows it (numbers through the picture
    // without thousands separators), the caret goes to the first editable position, and
    // Clear is set for "@K" pictures and for every number.
    void Activate(const Value& value);
    void Deactivate();
    bool HasFocus() const { return active_; }

    const std::string& Buffer() const { return buffer_; }
    int Pos() const { return pos_; }
    char Type() const { return type_; }  // 'C', 'N', 'D', 'L'
    const Value& Original() const { return original_; }
    int DecPos() const { return decPos_; }
    bool Changed() const { return changed_; }
    bool Clear() const { return clear_; }
    bool BadDate() const { return badDate_; }
    bool Rejected() const { return rejected_; }
    bool TypeOut() const { return typeOut_; }
    void SetClear(bool on) { clear_ = on; }

    bool IsEditable(int pos) const;
    int FirstEditable() const;
    int LastEditable() const;

    // Caret moves; each ends a pending Clear.
    void SetPos(int pos);
    // A mouse click settled the caret at pos. A number that the click brought the focus to,
    // or whose text is empty or "0", is typed afresh from its first position as after Tab:
    // the first digit empties it. Anything else takes the caret where clicked.
    void ClickAt(int pos, bool tookFocus);
    void Home();
    void End();
    void Left();
    void Right();
    void WordLeft();
    void WordRight();

    // One typed character at the caret, inserted or laid over. A character the picture
    // refuses leaves the buffer as it was and sets Rejected.
    void Input(char c, bool insertMode);
    void Delete();     // the character at the caret; the rest of its run moves left
    void Backspace();  // the character before the caret
    // Deletes the characters between two 0-based positions (a selection) and puts the
    // caret at the first of them; a number left without digits starts again at its first
    // position, so that what is typed over a whole number is the number stored.
    void DeleteRange(int from, int to);
    void DeleteAll();
    // "." or "," in a number: reads the number shown as the whole part, shows it again
    // and puts the caret at the first decimal (after the text without decimals).
    void ToDecPos();

    // Takes a text shown by the native control (paste, cut): cut or padded to the length.
    void SetBuffer(std::string_view text);
    // The value the buffer holds, of the state's type. A bad date gives the empty date.
    Value Unformatted() const;

private:
    int Len() const { return static_cast<int>(buffer_.size()); }
    bool Accepts(int pos, char& c) const;
    int RunEnd(int pos) const;  // last position of the editable run holding pos
    void MoveTo(int pos);
    void Edited();
    std::string BuildBuffer(const Value& v) const;

    std::string picture_;
    Picture pic_;       // picture in use while editing (numbers lose their ",")
    std::string editMask_;  // one character per buffer position; '\0' marks a literal
    std::string buffer_;
    Value original_;
    char type_ = 'C';
    int pos_ = 1;
    int decPos_ = 1;
    bool active_ = false;
    bool changed_ = false;
    bool clear_ = false;
    bool badDate_ = false;
    bool rejected_ = false;
    bool typeOut_ = false;
};

// The text a password field shows while it is typed in: one mask character for each
// character of the text without trailing blanks.
std::string PasswordText(std::string_view text, char maskChar);
// The text a password field shows otherwise: nothing for a blank one, else a fixed count of
// mask characters, which tells nothing of the stored password's length.
inline constexpr size_t kPasswordMaskCount = 8;
std::string HiddenPasswordText(std::string_view text, char maskChar);

// Paste: the trimmed text goes into the shown text at the 1-based position; the result is
// cut or padded with blanks to the shown text's length.
std::string PasteInto(std::string_view shown, int pos, std::string_view text);

// Where the caret settles when the mouse button is released over a field (1-based):
// position 2 for a text starting with "(", 1 for an empty, zero or blank-date text,
// otherwise where it was clicked.
int CaretAfterClick(std::string_view shown, int clicked);

// Spinner stepping. A number steps by 1, or, with the caret in the decimals, by the unit
// of the digit left of the caret (0.1 right at the separator). A date steps by a day, a
// month or a year as the caret stands in the day, month or year (a separator counts with
// the part before it); a month or year step landing on a missing day gives the month's
// last day.
double StepNumber(double value, int pos, int decPos, int len, bool up);
Date StepDate(Date d, int pos, bool up);

}  // namespace bruvano
