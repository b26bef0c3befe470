#include "config/win/privacy.h"

#include <windows.h>

#include <array>
#include <cmath>
#include <filesystem>

#include "config/privacy.h"
#include "reporting/win/printer.h"
#include "shell/settings.h"
#include "table/strings.h"
#include "table/table.h"

namespace bruvano {
namespace {

// The notice's sizes are the height of the font's lines, as its hand-set legal lines were
// measured for: "Arial 10" is an Arial whose line is 10 points high. Asked as the letters'
// height instead, the longest legal lines would be wider than an A4 page and the 0.8-row
// lines would touch. The device takes letter heights: this one's for a line height.
int LetterHeight(HDC dc, int lineHeight, bool bold) {
    LOGFONTW lf{};
    lf.lfHeight = lineHeight;
    lf.lfWeight = bold ? FW_BOLD : FW_NORMAL;
    wcscpy(lf.lfFaceName, L"Arial");
    HFONT f = CreateFontIndirectW(&lf);
    if (!f) return lineHeight;
    HGDIOBJ old = SelectObject(dc, f);
    TEXTMETRICW tm{};
    const bool ok = GetTextMetricsW(dc, &tm) && tm.tmHeight > tm.tmInternalLeading;
    SelectObject(dc, old);
    DeleteObject(f);
    return ok ? static_cast<int>(tm.tmHeight - tm.tmInternalLeading) : lineHeight;
}

}  // namespace

bool STA_PRVCY(Handle& h, bool preview, const std::string& kind) {
    const CompanyConfig company = LoadConfig(std::filesystem::current_path()).config;
    const PrivacyKind* k = FindPrivacyKind(kind);
    if (h.Eof() || !k) return false;
    const std::vector<PrivacyText> page = PrivacyPage(company, ReadAddressee(h, *k), k->salutation, Prg().PRG_DATA);

    auto prn = PRINTBEGIN("Privacy", false, preview);
    if (!prn->HasDC()) {
        PRINTEND();
        return false;
    }
    std::array<FontId, 4> fonts{};
    for (PrivacyFont f : {PrivacyFont::Title, PrivacyFont::Block, PrivacyFont::Legal, PrivacyFont::LegalHeading}) {
        const PrivacyArial arial = PrivacyArialOf(f);
        DeviceFont d;
        d.cFaceName = "Arial";
        d.nHeight = LetterHeight(prn->hDC, static_cast<int>(std::lround(arial.points * prn->nLogPixelY() / 72.0)),
                                 arial.bold);
        d.lBold = arial.bold;
        fonts[static_cast<size_t>(f)] = prn->CreateFont(d);
    }
    const int width = prn->nHorzRes();
    const double rowHeight = prn->nVertRes() / static_cast<double>(kPrivacyRows);
    const double colWidth = width / static_cast<double>(kPrivacyColumns);

    PAGEBEGIN();
    for (const PrivacyText& t : page) {
        if (IsBlank(t.text)) continue;
        const FontId font = fonts[static_cast<size_t>(t.font)];
        const int row = static_cast<int>(t.row * rowHeight);
        const int col = static_cast<int>(t.col * colWidth);
        // A right-aligned text has the page from its left edge, a left-aligned one to its
        // right edge; what does not fit is cut there.
        const int room = t.right ? col : width - col;
        const std::string text =
            FitText(t.text, room, [&](std::string_view s) { return prn->GetTextWidth(s, font); });
        prn->Say(row, col, text, font, 0, std::nullopt, kTransparent, t.right ? kSayRight : kSayLeft);
    }
    PAGEEND();
    PRINTEND();
    for (FontId f : fonts) prn->ReleaseFont(f);
    return true;
}

}  // namespace bruvano
