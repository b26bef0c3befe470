#pragma once
// Reads back the texts a page picture (EMF page file) holds, as the preview draws them.
#include <windows.h>

#include <map>
#include <string>
#include <vector>

#include "gui/text.h"

namespace bruvano::test {

struct EmfText {
    std::string text;
    int x = 0, y = 0;
    int right = 0;         // right edge of the drawn text (the record's bounds)
    std::wstring wide;     // the text as recorded
    LOGFONTW font{};       // the font selected when it was drawn
    std::vector<INT> dx;   // the advances recorded with it
    UINT options = 0;      // ETO_CLIPPED ...
    RECT clip{};           // the box it was clipped to, with ETO_CLIPPED
    UINT align = 0;        // the text alignment in force (TA_RIGHT ...)
};

// The texts of a page picture with their reference points, in record order.
inline std::vector<EmfText> EmfTexts(HENHMETAFILE h) {
    std::vector<EmfText> out;
    UINT size = GetEnhMetaFileBits(h, 0, nullptr);
    std::vector<BYTE> bits(size);
    GetEnhMetaFileBits(h, size, bits.data());
    std::map<DWORD, LOGFONTW> fonts;
    LOGFONTW current{};
    UINT align = 0;
    for (size_t at = 0; at + 8 <= bits.size();) {
        auto* rec = reinterpret_cast<const ENHMETARECORD*>(bits.data() + at);
        if (rec->iType == EMR_EXTCREATEFONTINDIRECTW) {
            auto* f = reinterpret_cast<const EMREXTCREATEFONTINDIRECTW*>(rec);
            fonts[f->ihFont] = f->elfw.elfLogFont;
        } else if (rec->iType == EMR_SELECTOBJECT) {
            auto it = fonts.find(reinterpret_cast<const EMRSELECTOBJECT*>(rec)->ihObject);
            if (it != fonts.end()) current = it->second;
        } else if (rec->iType == EMR_SETTEXTALIGN) {
            align = reinterpret_cast<const EMRSETTEXTALIGN*>(rec)->iMode;
        } else if (rec->iType == EMR_EXTTEXTOUTW) {
            auto* t = reinterpret_cast<const EMREXTTEXTOUTW*>(rec);
            auto* chars = reinterpret_cast<const wchar_t*>(bits.data() + at + t->emrtext.offString);
            auto* dx = reinterpret_cast<const INT*>(bits.data() + at + t->emrtext.offDx);
            std::wstring wide(chars, t->emrtext.nChars);
            out.push_back({gui::Narrow(wide), static_cast<int>(t->emrtext.ptlReference.x),
                           static_cast<int>(t->emrtext.ptlReference.y), static_cast<int>(t->rclBounds.right), wide,
                           current, std::vector<INT>(dx, dx + (t->emrtext.offDx ? t->emrtext.nChars : 0)),
                           t->emrtext.fOptions,
                           RECT{t->emrtext.rcl.left, t->emrtext.rcl.top, t->emrtext.rcl.right, t->emrtext.rcl.bottom},
                           align});
        }
        if (rec->nSize == 0) break;
        at += rec->nSize;
    }
    return out;
}

inline std::vector<EmfText> EmfTexts(const std::string& file) {
    HENHMETAFILE h = GetEnhMetaFileW(gui::Widen(file).c_str());
    if (!h) return {};
    auto out = EmfTexts(h);
    DeleteEnhMetaFile(h);
    return out;
}

}  // namespace bruvano::test
