#include "shell/win/notes_field.h"

#include "gui/units.h"

namespace bruvano {
using namespace gui;

std::shared_ptr<TMultiGet> NotesField(double row, double col, SetGet var, const WndPtr& page, int width, int height,
                                      const std::shared_ptr<TFont>& font, bool readOnly, bool readable) {
    if (readable) return TMultiGet::New(row, col, std::move(var), page, width, height, font, readOnly);
    constexpr int kWordHeight = 16;
    auto field = TMultiGet::New(row, col, std::move(var), page, width, height - kWordHeight - 2, font, readOnly);
    // In pixels: a label's rows and columns are other units than a field's.
    const TextUnit u = TextUnitOf(ControlKind::MultiLineEdit);
    const int top = static_cast<int>(row * u.rowSize) + height - kWordHeight;
    const int left = static_cast<int>(col * u.colSize);
    auto wordFont = TFont::New("Arial", 0, -11);
    TSay::New(top, left, kNotesUnreadableWord, page, width, kWordHeight, wordFont, true, RGB(128, 0, 0));
    wordFont->End();  // the label holds it while it lives
    return field;
}

}  // namespace bruvano
