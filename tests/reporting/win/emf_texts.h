#pragma once
// Reads back the texts a page picture (EMF page file) holds, as the preview draws them.
#include <windows.h>

#include <string>
#include <vector>

#include "gui/text.h"

namespace bruvano::test {

struct EmfText {
    std::string text;
    int x = 0, y = 0;
    int right = 0;  // right edge of the drawn text (the record's bounds)
};

// The texts of a page picture with their reference points, in record order.
inline std::vector<EmfText> EmfTexts(const std::string& file) {
    std::vector<EmfText> out;
    HENHMETAFILE h = GetEnhMetaFileW(gui::Widen(file).c_str());
    if (!h) return out;
    UINT size = GetEnhMetaFileBits(h, 0, nullptr);
    std::vector<BYTE> bits(size);
    GetEnhMetaFileBits(h, size, bits.data());
    DeleteEnhMetaFile(h);
    for (size_t at = 0; at + 8 <= bits.size();) {
        auto* rec = reinterpret_cast<const ENHMETARECORD*>(bits.data() + at);
        if (rec->iType == EMR_EXTTEXTOUTW) {
            auto* t = reinterpret_cast<const EMREXTTEXTOUTW*>(rec);
            auto* chars = reinterpret_cast<const wchar_t*>(bits.data() + at + t->emrtext.offString);
            out.push_back({gui::Narrow(std::wstring(chars, t->emrtext.nChars)),
                           static_cast<int>(t->emrtext.ptlReference.x), static_cast<int>(t->emrtext.ptlReference.y),
                           static_cast<int>(t->rclBounds.right)});
        }
        if (rec->nSize == 0) break;
        at += rec->nSize;
    }
    return out;
}

}  // namespace bruvano::test
