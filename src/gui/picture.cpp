/*
 * Formats values through picture strings ("@functions mask") and keeps the buffer and caret of a
 * field being edited. Picture::Parse separates the function letters from the mask, and Transform
 * chooses FormatNumber, FormatText or FormatLogical by the value's type. EditState stores the
 * picture text with SetPicture, and Activate parses it and builds the buffer plus an edit mask per
 * position, with '\0' marking fixed characters. The caret, input and delete methods then work on
 * that buffer with 1-based positions, and Unformatted reads the value back. The free helpers round
 * numbers, read shown numbers and dates back, and step a number or date under the caret.
 */
#include "gui/picture.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string_view>

namespace bruvano {

namespace {

// Without a mask a number gets ten whole digit places and no decimals.
constexpr int kDefaultNumberWidth = 10;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool IsLetter(char c) {
    auto u = static_cast<unsigned char>(c);
    if ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z')) return true;
    // Windows-1252 letters: Š Œ Ž š œ ž Ÿ and the accented block but × and ÷.
    if (u == 0x8A || u == 0x8C || u == 0x8E || u == 0x9A || u == 0x9C || u == 0x9E || u == 0x9F) return true;
    return u >= 0xC0 && u != 0xD7 && u != 0xF7;
}

// These mask characters take a character of the value; every other mask character is a literal.
bool IsTextTemplate(char m) {
    switch (m) {
        case '9': case '#': case 'A': case 'N': case 'X': case '!': case 'L': case 'Y':
        case 'a': case 'n': case 'x': case 'l': case 'y':
            return true;
        default:
            return false;
    }
}

bool IsDigitPlace(char m) { return m == '9' || m == '#'; }

std::string Blanks(size_t n) { return std::string(n, ' '); }

// The digits of |v| rounded to `decimals` places, without sign or point: "123450" for 1234.5
// with two. Halves go away from zero on the value as it is written in decimal (the shortest
// text that reads back as the same number), so 2.675 gives 2.68 and 1234.5 gives 1235, as a
// spreadsheet shows them. Empty when v is not finite.
std::string RoundedDigits(double v, int decimals) {
    // The sign is dropped here, and callers add the minus themselves.
    v = std::fabs(v);
    if (!std::isfinite(v)) return {};
    // Whole numbers are most of what the program shows, in every report row: no conversion.
    char buf[400];
    // Below 1e15 the integer is held exactly, and its at most 16 digits are written backwards from
    // buf + 20. For example, 42 with 2 decimals gives "4200".
    if (v < 1e15 && v == std::floor(v)) {
        auto n = static_cast<unsigned long long>(v);
        char* p = buf + 20;
        do *--p = static_cast<char>('0' + n % 10); while (n /= 10);
        std::string d(p, static_cast<size_t>(buf + 20 - p));
        d.append(static_cast<size_t>(decimals), '0');
        return d;
    }
    // Fixed format without a precision gives the shortest text that reads back as v. Even about
    // 1e308 fits in the 400 bytes.
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
    if (r.ec != std::errc()) return {};
    const std::string_view text(buf, static_cast<size_t>(r.ptr - buf));
    const size_t point = text.find('.');
    std::string d(text.substr(0, point));
    const std::string_view frac = point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
    const auto places = static_cast<size_t>(decimals);
    d += frac.substr(0, places);
    // The fraction is cut or padded to the wanted places: 2.5 with 2 decimals gives "250".
    d.append(places - std::min(places, frac.size()), '0');
    // Rounding follows the first dropped digit, with carries through nines. For example, 9.996
    // with 2 decimals turns "999" into "000" and then "1000", which is 10.00.
    if (frac.size() > places && frac[places] >= '5') {
        size_t i = d.size();
        while (i > 0 && d[i - 1] == '9') d[--i] = '0';
        if (i == 0) d.insert(d.begin(), '1');
        else ++d[i - 1];
    }
    return d;
}

// The whole part laid into the mask's places left of the point (out holds the mask there):
// digits from the right, a separator only with a digit on its left, the sign just before
// the first digit. False when something does not fit.
bool LayWhole(char* out, const char* mask, size_t wholeEnd, std::string_view whole, bool negative, bool euro) {
    // The mask's places after the last digit place (" KB") are literals and stay.
    int i = static_cast<int>(wholeEnd) - 1;
    while (i >= 0 && !IsDigitPlace(mask[i])) --i;
    int w = static_cast<int>(whole.size()) - 1;
    bool signDone = !negative;
    for (; i >= 0; --i) {
        const char m = mask[i];
        // Literals inside the whole part keep their place, and a comma is filled only while digits
        // remain on its left.
        if (!IsDigitPlace(m) && m != ',') continue;
        if (w >= 0)
            out[i] = IsDigitPlace(m) ? whole[static_cast<size_t>(w--)] : euro ? '.' : ',';
        else if (!signDone)
            out[i] = '-', signDone = true;
        else
            out[i] = ' ';
    }
    // This fails when digits remain unplaced or when no place was left for the minus.
    return w < 0 && signDone;
}

// A number through a mask; stars fill the mask when it does not fit. A whole part of 0 shows
// its "0" before the point, unless the mask has no place left for it (".99", or "9.9" with
// the sign of -0.5): then the point leads.
std::string FormatNumber(double v, const Picture& p) {
    bool euro = false, zeroBlank = false, left = false;
    for (char f : p.func) {
        euro |= f == 'E';
        zeroBlank |= f == 'Z';
        left |= f == 'B';
    }
    static const std::string kWholeNumber(kDefaultNumberWidth, '9');
    const std::string& mask = p.mask.empty() ? kWholeNumber : p.mask;
    // With @Z a zero shows as blanks the width of the mask.
    if (zeroBlank && v == 0) return Blanks(mask.size());

    const size_t point = mask.find('.');
    const size_t wholeEnd = point == std::string::npos ? mask.size() : point;
    int decimals = 0;
    for (size_t i = wholeEnd + 1; i < mask.size(); ++i)
        if (IsDigitPlace(mask[i])) ++decimals;

    std::string digits = RoundedDigits(v, decimals);
    if (digits.empty()) return std::string(mask.size(), '*');
    // The value counts as negative only when its rounded digits are not all zero.
    const bool negative = v < 0 && digits.find_first_not_of('0') != std::string::npos;  // -0.001 shows 0.00
    std::string_view whole(digits.data(), digits.size() - static_cast<size_t>(decimals));
    while (whole.size() > 1 && whole[0] == '0') whole.remove_prefix(1);
    if (whole.empty()) whole = "0";

    std::string out = mask;
    // The second try lays no whole digits. With mask ".99", 0.5 gives ".50", and with "9.9", -0.5
    // gives "-.5".
    if (!LayWhole(out.data(), mask.data(), wholeEnd, whole, negative, euro) &&
        !(whole == "0" && decimals > 0 && LayWhole(out.data(), mask.data(), wholeEnd, {}, negative, euro)))
        return std::string(mask.size(), '*');
    if (point != std::string::npos) {
        out[point] = euro ? ',' : '.';
        // k starts at the first decimal digit in digits.
        size_t k = digits.size() - static_cast<size_t>(decimals);
        for (size_t i = point + 1; i < mask.size(); ++i)
            if (IsDigitPlace(mask[i])) out[i] = digits[k++];
    }
    if (left) {
        size_t first = out.find_first_not_of(' ');
        // With @B the leading blanks move to the end, so the width stays the same.
        if (first != std::string::npos && first > 0) out = out.substr(first) + Blanks(first);
    }
    return out;
}

}  // namespace

// Gives a plain number: -1234.567 with 2 decimals gives "-1234.57". For 0.004 with 2, the digits
// are "000" and the result is "0.00" without a minus.
std::string RoundedNumber(double v, int decimals) {
    const std::string digits = RoundedDigits(v, decimals);
    if (digits.empty()) return "*";  // not a finite number
    const size_t wholeLen = digits.size() - static_cast<size_t>(decimals);
    // The start is capped at the last whole digit, so at least one whole digit is shown.
    const size_t first = std::min(digits.find_first_not_of('0'), wholeLen - 1);
    std::string out = v < 0 && digits.find_first_not_of('0') != std::string::npos ? "-" : "";
    out.append(digits, first, wholeLen - first);
    if (decimals > 0) out += '.' + digits.substr(wholeLen);
    return out;
}

namespace {

// With no mask the text is returned whole, upper-cased under @!. With a mask, each template place
// takes the next character (a blank past the end) and literals are copied. Without @R a literal
// also uses up a character, so "999-999" on "123456" gives "123-56 ", while with @R it gives
// "123-456".
std::string FormatText(const std::string& s, const Picture& p) {
    const bool upper = p.Has('!');
    if (p.mask.empty()) {
        if (!upper) return s;
        std::string out = s;
        for (char& c : out) c = UpperChar(c);
        return out;
    }
    const bool insertLiterals = p.Has('R');
    std::string out;
    out.reserve(p.mask.size());
    size_t k = 0;
    for (char m : p.mask) {
        if (IsTextTemplate(m)) {
            char c = k < s.size() ? s[k] : ' ';
            ++k;
            if (upper || m == '!') c = UpperChar(c);
            out += c;
        } else {
            out += m;
            if (!insertLiterals) ++k;
        }
    }
    return out;
}

// Gives Y/N when the mask holds Y or y, otherwise T/F, then pads with blanks to the mask's length.
std::string FormatLogical(bool b, const Picture& p) {
    bool yesNo = p.mask.find_first_of("Yy") != std::string::npos;
    std::string s(1, yesNo ? (b ? 'Y' : 'N') : (b ? 'T' : 'F'));
    if (p.mask.size() > 1) s += Blanks(p.mask.size() - 1);
    return s;
}

}  // namespace

// For example, "@!R 999" gives func "!R" and mask "999", and "@!" with no blank gives func only.
// Everything after the first blank is the mask, and any further blanks in it are kept.
Picture Picture::Parse(std::string_view text) {
    Picture p;
    if (!text.empty() && text[0] == '@') {
        size_t blank = text.find(' ');
        p.func = Upper(text.substr(1, blank == std::string_view::npos ? std::string_view::npos : blank - 1));
        if (blank != std::string_view::npos) p.mask = text.substr(blank + 1);
    } else {
        p.mask = std::string(text);
    }
    return p;
}

std::string Picture::Text() const {
    if (func.empty()) return mask;
    return mask.empty() ? "@" + func : "@" + func + " " + mask;
}

std::string Transform(const Value& value, std::string_view picture) {
    // A report formats every row through the same few masks: the last one parsed is kept.
    thread_local std::string lastText;
    thread_local Picture last;
    if (picture != lastText) {
        last = Picture::Parse(picture);
        lastText = picture;
    }
    const Picture& p = last;
    switch (value.type()) {
        case Value::Type::Number: return FormatNumber(value.Number(), p);
        case Value::Type::Text: return FormatText(value.Text(), p);
        case Value::Type::Date: return value.AsDate().Format();
        case Value::Type::Logical: return FormatLogical(value.Logical(), p);
        // Other kinds of value give blanks the width of the mask; with no mask that is an empty
        // string.
        default: return Blanks(p.mask.size());
    }
}

// Grouping separators are dropped and the decimal mark becomes '.', and any other character
// rejects the text. The parsed value must then format back to the same trimmed text. With
// "999.99", "12.5" parses as 12.5 but formats as "12.50", so it is rejected.
std::optional<double> NumberShownBy(std::string_view shown, std::string_view picture) {
    const std::string text = Trim(shown);
    if (text.empty()) return std::nullopt;
    const bool euro = Picture::Parse(picture).Has('E');
    std::string plain;
    for (char c : text) {
        if (c == (euro ? '.' : ',')) continue;
        if (c == (euro ? ',' : '.'))
            plain += '.';
        else if (IsDigit(c) || c == '-')
            plain += c;
        else
            return std::nullopt;
    }
    double v = 0;
    const auto [end, ec] = std::from_chars(plain.data(), plain.data() + plain.size(), v);
    if (ec != std::errc() || end != plain.data() + plain.size()) return std::nullopt;
    // Separators where the picture puts none, or digits it would round away, are no number
    // of this picture.
    if (Trim(Transform(Value(v), picture)) != text) return std::nullopt;
    return v;
}

// Reads day, month and year, with up to 4 digits a part, separated by - / or .; blanks are
// ignored. A blank text gives the empty Date. A year of one or two digits gets 2000 added, so
// "5-3-24" is 5 March 2024 and "5-3" is 5 March 2000.
std::optional<Date> ReadEditDate(std::string_view text) {
    int v[3] = {0, 0, 0};
    int digits[3] = {0, 0, 0};
    int part = 0;
    for (char c : text) {
        if (IsDigit(c)) {
            if (digits[part] >= 4) return std::nullopt;
            v[part] = v[part] * 10 + (c - '0');
            ++digits[part];
        } else if (c == '-' || c == '/' || c == '.') {
            if (++part > 2) return std::nullopt;
        } else if (c != ' ') {
            return std::nullopt;
        }
    }
    if (digits[0] + digits[1] + digits[2] == 0) return Date();
    if (digits[0] == 0 || digits[1] == 0) return std::nullopt;
    int year = v[2];
    if (digits[2] <= 2) year += 2000;
    Date d = Date::FromYmd(year, v[1], v[0]);
    // Impossible dates such as 31-02-2024 come back empty from FromYmd and are rejected.
    if (d.Empty()) return std::nullopt;
    return d;
}

// Steps forward one day at a time until the month changes; an empty date gives 0.
int LastDay(Date d) {
    if (d.Empty()) return 0;
    int month = d.Month();
    Date x = d;
    while ((x + 1).Month() == month) x = x + 1;
    return x.Day();
}

// ---- EditState ---------------------------------------------------------------------------

void EditState::SetPicture(std::string_view picture) { picture_ = std::string(picture); }

std::string EditState::BuildBuffer(const Value& v) const {
    switch (type_) {
        case 'N': return FormatNumber(v.Number(), pic_);
        case 'D': return v.AsDate().Format();
        case 'L': return FormatLogical(v.Logical(), pic_);
        default: return FormatText(v.Text(), pic_);
    }
}

void EditState::Activate(const Value& value) {
    original_ = value;
    switch (value.type()) {
        case Value::Type::Number: type_ = 'N'; break;
        case Value::Type::Date: type_ = 'D'; break;
        case Value::Type::Logical: type_ = 'L'; break;
        default: type_ = 'C'; break;
    }
    // The picture is parsed on each activation, so a SetPicture call takes effect at the next
    // Activate.
    pic_ = Picture::Parse(picture_);
    if (type_ == 'N') {
        // While editing a number its thousands separators are left out.
        std::string m;
        for (char c : pic_.mask) if (c != ',') m += c;
        // A mask made only of commas falls back to the default ten digit places.
        pic_.mask = m.empty() ? std::string(kDefaultNumberWidth, '9') : m;
    }
    buffer_ = BuildBuffer(value);

    // Which positions take input, and by which rule.
    editMask_.assign(buffer_.size(), 'X');
    // decPos_ is the 1-based position of the point, or Len() + 1 when there is none. For numbers,
    // the point and every non-digit mask place are fixed.
    decPos_ = Len() + 1;
    if (type_ == 'N') {
        for (int i = 0; i < Len(); ++i) {
            char m = pic_.mask[i];
            if (m == '.') {
                decPos_ = i + 1;
                editMask_[i] = '\0';
            } else {
                editMask_[i] = IsDigitPlace(m) ? '9' : '\0';
            }
        }
    } else if (type_ == 'D') {
        // dd-mm-yyyy: the dashes stay fixed.
        editMask_ = std::string("99") + '\0' + "99" + '\0' + "9999";
    } else if (type_ == 'L') {
        editMask_.assign(buffer_.size(), '\0');
        // A logical field takes input only at its first place.
        if (!editMask_.empty()) editMask_[0] = 'L';
    } else if (!pic_.mask.empty()) {
        for (int i = 0; i < Len(); ++i) {
            char m = pic_.mask[i];
            // Template letters are stored upper-case, so 'a' acts as 'A'. A text with no mask
            // keeps 'X' everywhere, which accepts any character.
            editMask_[i] = IsTextTemplate(m) ? UpperChar(m) : '\0';
        }
    }

    active_ = true;
    changed_ = false;
    rejected_ = false;
    typeOut_ = false;
    badDate_ = type_ == 'D' && !ReadEditDate(buffer_).has_value();
    pos_ = FirstEditable();
    // With @K, or for any number, the first accepted key at the first editable place blanks the
    // field before it is written (see Input).
    clear_ = pic_.Has('K') || type_ == 'N';
}

void EditState::Deactivate() {
    active_ = false;
    buffer_.clear();
    editMask_.clear();
}

bool EditState::IsEditable(int pos) const {
    // Positions are 1-based, and anything outside 1..Len() is not editable.
    return pos >= 1 && pos <= Len() && editMask_[pos - 1] != '\0';
}

int EditState::FirstEditable() const {
    for (int p = 1; p <= Len(); ++p)
        if (IsEditable(p)) return p;
    // Returns Len() + 1 when no place takes input, as LastEditable does.
    return Len() + 1;
}

int EditState::LastEditable() const {
    for (int p = Len(); p >= 1; --p)
        if (IsEditable(p)) return p;
    return Len() + 1;
}

void EditState::MoveTo(int pos) {
    // Any caret move cancels a pending clear and resets typeOut_.
    clear_ = false;
    typeOut_ = false;
    if (pos < 1) pos = 1;
    if (pos > Len() + 1) pos = Len() + 1;
    pos_ = pos;
}

void EditState::SetPos(int pos) {
    MoveTo(pos);
    // A fixed character of the mask hands the caret to the next place that takes input.
    while (pos_ <= Len() && !IsEditable(pos_)) ++pos_;
}

void EditState::ClickAt(int pos, bool tookFocus) {
    const std::string shown = Trim(buffer_);
    // For numbers, a click that brings focus or lands on an empty or zero field puts the caret at
    // the start and arms the clear.
    if (type_ == 'N' && (tookFocus || shown.empty() || shown == "0")) {
        MoveTo(FirstEditable());
        clear_ = true;
        return;
    }
    SetPos(pos);
}

void EditState::Home() { MoveTo(FirstEditable()); }

// Goes to the first editable place after the last non-blank, capped at the last editable place. A
// second press from there goes to the last editable place.
void EditState::End() {
    int last = Len();
    while (last >= 1 && buffer_[last - 1] == ' ') --last;
    int target = last + 1;
    while (target <= Len() && !IsEditable(target)) ++target;
    if (target > LastEditable()) target = LastEditable();
    if (target == pos_) target = LastEditable();
    MoveTo(target);
}

void EditState::Left() {
    int p = pos_ - 1;
    while (p >= 1 && !IsEditable(p)) --p;
    // At the first editable place the caret stays where it is and typeOut_ is set.
    if (p < 1) {
        MoveTo(pos_);
        typeOut_ = true;
        return;
    }
    MoveTo(p);
}

void EditState::Right() {
    if (pos_ > Len()) {
        MoveTo(pos_);
        typeOut_ = true;
        return;
    }
    int p = pos_ + 1;
    while (p <= Len() && !IsEditable(p)) ++p;
    MoveTo(p);
}

// Skips blanks leftward, then moves back to the start of the word, but never before the first
// editable place.
void EditState::WordLeft() {
    int p = pos_ - 1;
    while (p >= 1 && buffer_[p - 1] == ' ') --p;
    while (p > 1 && buffer_[p - 2] != ' ') --p;
    if (p < FirstEditable()) p = FirstEditable();
    MoveTo(p);
}

void EditState::WordRight() {
    int p = pos_;
    while (p <= Len() && buffer_[p - 1] != ' ') ++p;
    while (p <= Len() && buffer_[p - 1] == ' ') ++p;
    // Past the end, the caret settles on the last editable place.
    if (p > Len()) p = LastEditable();
    MoveTo(p);
}

// Control characters are refused. The method may rewrite c: it upper-cases under @!, '!', 'L' and
// 'Y', and in a logical field it turns Y into T and N into F. Numbers accept digits and '-' at any
// editable place, and dates accept digits only.
bool EditState::Accepts(int pos, char& c) const {
    auto u = static_cast<unsigned char>(c);
    if (u < 32) return false;
    char rule = editMask_[pos - 1];
    if (type_ == 'N') return IsDigit(c) || c == '-';
    if (type_ == 'D') return IsDigit(c);
    if (pic_.Has('!')) c = UpperChar(c);
    switch (rule) {
        case '9': return IsDigit(c);
        case '#': return IsDigit(c) || c == ' ' || c == '+' || c == '-';
        case 'A': return IsLetter(c);
        case 'N': return IsLetter(c) || IsDigit(c);
        case '!': c = UpperChar(c); return true;
        case 'L':
            c = UpperChar(c);
            if (type_ == 'L' && (c == 'Y' || c == 'N')) c = c == 'Y' ? 'T' : 'F';
            return c == 'T' || c == 'F' || c == 'Y' || c == 'N';
        case 'Y': c = UpperChar(c); return c == 'Y' || c == 'N';
        default: return true;
    }
}

// Returns the last position of the run of consecutive editable places that starts at pos.
int EditState::RunEnd(int pos) const {
    int e = pos;
    while (e < Len() && IsEditable(e + 1)) ++e;
    return e;
}

void EditState::Edited() {
    changed_ = true;
    if (type_ == 'D') badDate_ = !ReadEditDate(buffer_).has_value();
}

void EditState::Input(char c, bool insertMode) {
    rejected_ = false;
    if (!active_) return;
    if (pos_ > Len()) {
        typeOut_ = true;
        rejected_ = true;
        return;
    }
    // A fixed place under the caret hands the caret on to the next place that takes input.
    if (!IsEditable(pos_)) SetPos(pos_);
    if (pos_ > Len()) {
        rejected_ = true;
        return;
    }
    if (!Accepts(pos_, c)) {
        rejected_ = true;
        return;
    }
    // The armed clear blanks the field only when typing starts at the first editable place.
    if (clear_ && pos_ == FirstEditable()) DeleteAll();
    clear_ = false;
    if (insertMode) {
        int end = RunEnd(pos_);
        // A full run would push its last character out: refuse rather than lose it.
        if (buffer_[end - 1] != ' ' && end > pos_) {
            rejected_ = true;
            return;
        }
        // Shifts the run one place right within itself, so fixed characters never move.
        for (int p = end; p > pos_; --p) buffer_[p - 1] = buffer_[p - 2];
    }
    buffer_[pos_ - 1] = c;
    Edited();
    int next = pos_ + 1;
    while (next <= Len() && !IsEditable(next)) ++next;
    pos_ = next;
    typeOut_ = false;
}

void EditState::Delete() {
    if (!active_ || !IsEditable(pos_)) return;
    clear_ = false;
    int end = RunEnd(pos_);
    // Shifts the rest of the run left and blanks its last place.
    for (int p = pos_; p < end; ++p) buffer_[p - 1] = buffer_[p];
    buffer_[end - 1] = ' ';
    Edited();
}

void EditState::Backspace() {
    if (!active_) return;
    // Moves to the previous editable place and deletes there; at the start it only sets typeOut_.
    int p = pos_ - 1;
    while (p >= 1 && !IsEditable(p)) --p;
    if (p < 1) {
        clear_ = false;
        typeOut_ = true;
        return;
    }
    pos_ = p;
    Delete();
}

// from and to are 0-based offsets of a half-open range. On "abcdef" with no literals, (1, 3) gives
// "adef  " with the caret at 2.
void EditState::DeleteRange(int from, int to) {
    if (!active_) return;
    if (from > to) std::swap(from, to);
    from = std::max(from, 0);
    to = std::min(to, Len());
    if (from >= to) return;
    bool literals = false;
    for (int p = 1; p <= Len(); ++p)
        if (!IsEditable(p)) literals = true;
    if (literals) {
        // Fixed characters keep their places: only the places in the range are emptied.
        for (int i = from; i < to; ++i)
            if (IsEditable(i + 1)) buffer_[i] = ' ';
    } else {
        buffer_.erase(from, to - from);
        buffer_.append(to - from, ' ');
    }
    Edited();
    clear_ = false;
    pos_ = from + 1;
    // If a number has no digits left, the caret returns to its first editable place.
    if (type_ == 'N' && buffer_.find_first_of("0123456789") == std::string::npos) pos_ = FirstEditable();
}

void EditState::DeleteAll() {
    for (int p = 1; p <= Len(); ++p)
        if (IsEditable(p)) buffer_[p - 1] = ' ';
    Edited();
}

void EditState::ToDecPos() {
    if (!active_ || type_ != 'N') return;
    Value v = Unformatted();
    buffer_ = BuildBuffer(v);
    changed_ = true;
    clear_ = false;
    typeOut_ = false;
    // Reformats the typed number, then puts the caret on the first decimal place: with "999.99",
    // decPos_ is 4 and the caret goes to 5.
    pos_ = decPos_ <= Len() ? decPos_ + 1 : Len() + 1;
}

void EditState::SetBuffer(std::string_view text) {
    // The text is cut or padded so the buffer keeps its length.
    std::string s(text.substr(0, std::min<size_t>(text.size(), buffer_.size())));
    s.append(buffer_.size() - s.size(), ' ');
    buffer_ = s;
    Edited();
}

Value EditState::Unformatted() const {
    switch (type_) {
        case 'N': {
            // Digits before decPos_ build the whole part and later ones the fraction, and a '-'
            // anywhere makes the value negative. For example, " 12.50" with decPos_ 4 gives 12.5.
            double whole = 0, frac = 0, unit = 1;
            bool negative = false;
            for (int p = 1; p <= Len(); ++p) {
                char c = buffer_[p - 1];
                if (c == '-') negative = true;
                if (!IsDigit(c) || !IsEditable(p)) continue;
                if (p < decPos_) {
                    whole = whole * 10 + (c - '0');
                } else {
                    unit /= 10;
                    frac += (c - '0') * unit;
                }
            }
            double v = whole + frac;
            return negative ? -v : v;
        }
        case 'D': return ReadEditDate(buffer_).value_or(Date());
        case 'L': return !buffer_.empty() && (buffer_[0] == 'T' || buffer_[0] == 'Y');
        default:
            // With @R only the editable places are returned, without the inserted literals.
            if (!pic_.mask.empty() && pic_.Has('R')) {
                std::string s;
                for (int p = 1; p <= Len(); ++p)
                    if (IsEditable(p)) s += buffer_[p - 1];
                return s;
            }
            return buffer_;
    }
}

// ---- Helpers of the field ---------------------------------------------------------------

std::string PasswordText(std::string_view text, char maskChar) { return std::string(RTrim(text).size(), maskChar); }

std::string HiddenPasswordText(std::string_view text, char maskChar) {
    // The count is fixed whatever the text's length, so the length is not shown; a blank text
    // shows nothing.
    return IsBlank(text) ? std::string() : std::string(kPasswordMaskCount, maskChar);
}

// The trimmed text is inserted at pos (clamped to the field) and the result is cut back to the
// shown length: "ab   " with "xyz" at 3 gives "abxyz".
std::string PasteInto(std::string_view shown, int pos, std::string_view text) {
    const std::string t = Trim(text);
    size_t at = static_cast<size_t>(std::clamp(pos, 1, static_cast<int>(shown.size()) + 1) - 1);
    std::string out(shown.substr(0, at));
    out += t;
    out += shown.substr(at);
    out.resize(shown.size(), ' ');
    return out;
}

int CaretAfterClick(std::string_view shown, int clicked) {
    // A leading '(' puts the caret at 2. An empty field, a zero, or an empty date pattern puts it
    // at 1.
    if (!shown.empty() && shown[0] == '(') return 2;
    const std::string trimmed = Trim(shown), right = RTrim(shown);
    if (trimmed.empty() || trimmed == "0" || right == "  /  /" || right == "   -  -") return 1;
    return clicked;
}

double StepNumber(double value, int pos, int decPos, int len, bool up) {
    double unit = 1;
    // The step is 1 up to the point and 10 to the power of -(pos - decPos - 1) after it: with
    // decPos 4, position 5 steps 0.1 and position 6 steps 0.01.
    if (decPos <= len && pos > decPos) unit = std::pow(10.0, -std::max(1, pos - decPos - 1));
    double r = up ? value + unit : value - unit;
    if (decPos > len) return r;
    // Keep the picture's decimals free of binary dust.
    double scale = std::pow(10.0, len - decPos);
    return std::round(r * scale) / scale;
}

Date StepDate(Date d, int pos, bool up) {
    if (d.Empty()) return d;
    int delta = up ? 1 : -1;
    // dd-mm-yyyy: positions 1-3 day (the dash with it), 4-6 month, 7 on year.
    if (pos <= 3) return d + delta;
    int y = d.Year(), m = d.Month(), day = d.Day();
    if (pos <= 6) {
        m += delta;
        if (m > 12) { m = 1; ++y; }
        if (m < 1) { m = 12; --y; }
    } else {
        y += delta;
    }
    // Month and year steps keep the day but cap it at the month's end: 31-01-2024 stepped by a
    // month gives 29-02-2024, and 29-02-2024 stepped by a year gives 28-02-2025.
    Date first = Date::FromYmd(y, m, 1);
    if (first.Empty()) return d;
    return Date::FromYmd(y, m, std::min(day, LastDay(first)));
}

}  // namespace bruvano
