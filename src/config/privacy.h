#pragma once
// The producers' privacy notice as a page of texts: what stands where, on a grid of 60 rows
// by 80 columns over the printable area, before any device is involved. Rows may be
// fractions; the drawing (config/win/privacy.h) turns them into device pixels.
//
// Texts are drawn as stored: the tables and CONFIG.MEM hold Windows-1252, as every text of
// the program does.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/config.h"
#include "table/date.h"

namespace bruvano {

class Handle;

inline constexpr int kPrivacyRows = 60;
inline constexpr int kPrivacyColumns = 80;
// The addressee block is right-aligned on this column.
inline constexpr double kPrivacyAddresseeEnd = 76;

// The four fonts of the page, Arial in printer points.
enum class PrivacyFont { Title, Block, Legal, LegalHeading };
struct PrivacyArial {
    int points;
    bool bold;
};
PrivacyArial PrivacyArialOf(PrivacyFont f);

struct PrivacyText {
    double row = 0;
    double col = 0;
    PrivacyFont font = PrivacyFont::Legal;
    bool right = false;  // ends at col instead of starting there
    std::string text;
};

// The addressee's fields, as the record holds them.
struct PrivacyAddressee {
    std::string name, desagg, via, citta, prov, cap, piva, codfisc;
};

// A kind of addressee: which field holds the name and how the letter greets him.
struct PrivacyKind {
    const char* kind;
    const char* nameField;
    const char* salutation;
};
// The producers' kind is "FOR"; none for a kind the program does not know.
const PrivacyKind* FindPrivacyKind(std::string_view kind);
PrivacyAddressee ReadAddressee(const Handle& h, const PrivacyKind& kind);

// The whole page, in drawing order. Blank texts keep their place (a missing street still
// takes its row) and the drawing skips them.
std::vector<PrivacyText> PrivacyPage(const CompanyConfig& company, const PrivacyAddressee& to,
                                     std::string_view salutation, const Date& day);

// The longest beginning of the text whose width fits, whole characters only: a name too long
// for its place is cut where the page ends instead of running into the other block.
std::string FitText(std::string_view text, int maxWidth, const std::function<int(std::string_view)>& width);

}  // namespace bruvano
