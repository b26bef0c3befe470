#include "gui/win/shared.h"

namespace bruvano::gui {

std::shared_ptr<TFont> OBARFNT, OBTNFNT, OBRWFNT, OELEFNT, OSAYFNT, OGETFNT;

void CreateSharedFonts() {
    OBARFNT = TFont::New("Arial", 0, 16, true);
    OBTNFNT = TFont::New("Arial", 0, 16, true);  // the pool hands back OBARFNT with two users
    OBRWFNT = TFont::New("Arial", 0, 18);
    OELEFNT = TFont::New("Arial", 0, 24);
    OSAYFNT = TFont::New("Arial", 0, 18, true);
    OGETFNT = TFont::New("Lucida Console", 0, 18);
}

}  // namespace bruvano::gui
