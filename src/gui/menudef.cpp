/*
 * Builds the portable parts of menus: prompt strings are split at their tab into text and
 * right-aligned hint, and the "&" access marks are either removed or read to find the access
 * letter, with "&&" standing for a plain "&". FindAccess uses AccessLetter to pick the first
 * prompt with a given letter. The remaining functions give the width of a window-drawn entry and
 * the fixed entries of the window menu and the "?" menu.
 */
#include "gui/menudef.h"

#include "table/strings.h"

namespace bruvano::gui::menudef {

Prompt SplitPrompt(const std::string& cPrompt) {
    // Only the first tab splits. For example, "&Prossima finestra\tCTRL+F6" gives the text
    // "&Prossima finestra" and the hint "CTRL+F6"; a prompt with no tab is all text with an empty
    // hint.
    size_t tab = cPrompt.find('\t');
    if (tab == std::string::npos) return Prompt{cPrompt, ""};
    return Prompt{cPrompt.substr(0, tab), cPrompt.substr(tab + 1)};
}

std::string StripAccess(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // A lone "&" is dropped, a trailing "&" too, and "&&" yields one "&". For example, "A&&B
        // &Ok" becomes "A&B Ok".
        if (text[i] == '&') {
            if (i + 1 < text.size() && text[i + 1] == '&') {
                out += '&';
                ++i;
            }
            continue;
        }
        out += text[i];
    }
    return out;
}

char AccessLetter(const std::string& cPrompt) {
    std::string text = SplitPrompt(cPrompt).text;
    // Only the text before the tab is searched. The loop stops one short of the end, so a trailing
    // "&" gives no letter, and each "&&" pair is skipped whole.
    for (size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != '&') continue;
        if (text[i + 1] == '&') {
            ++i;
            continue;
        }
        return UpperChar(text[i + 1]);
    }
    return 0;
}

int FindAccess(const std::vector<std::string>& prompts, char c) {
    char want = UpperChar(c);
    for (size_t i = 0; i < prompts.size(); ++i)
        if (want && AccessLetter(prompts[i]) == want) return static_cast<int>(i);
    return -1;
}

// The scaled width is truncated toward zero: a 200-wide prompt gives 180, or 280 in a pop-up.
int EntryWidth(int promptWidth, bool lPopup) { return static_cast<int>(promptWidth * 0.9) + (lPopup ? 100 : 0); }

const std::vector<StdEntry>& WindowMenu() {
    // Built once and shared. The separator needs no children and is always enabled; "Next window"
    // needs two.
    static const std::vector<StdEntry> entries{
        {"Affianca &Orizzontalmente", "XWORZ_MEN", WindowAction::TileHorizontal, 1},
        {"Affianca &Verticalmente", "XWVRT_MEN", WindowAction::TileVertical, 1},
        {"&Sovrapponi finestre", "XWSOV_MEN", WindowAction::Cascade, 1},
        {"&Prossima finestra\tCTRL+F6", "XWPRO_MEN", WindowAction::Next, 2},
        {"", "", WindowAction::None, 0},
        {"&Disponi le finestre iconizzate", "XWDIS_MEN", WindowAction::ArrangeIcons, 1},
        {"&Riduci tutte le finestre a icona", "XWRID_MEN", WindowAction::IconizeAll, 1},
        {"&Chiudi tutte le finestre", "XWCHI_MEN", WindowAction::CloseAll, 1},
    };
    return entries;
}

std::vector<InfoEntry> InfoMenu(bool lHelpFile) {
    std::vector<InfoEntry> out{{"&Informazioni", "XINFO_MEN", InfoAction::About}};
    if (lHelpFile) {
        out.push_back({"", "", InfoAction::None});
        out.push_back({"&Guida in Linea", "XHELP_MEN", InfoAction::Help});
    }
    return out;
}

}  // namespace bruvano::gui::menudef
