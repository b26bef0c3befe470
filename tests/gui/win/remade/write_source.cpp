// Writes the program cGenPrg makes of the sample form, and the form's description:
// form_source PROGRAM.cpp DESCRIPTION.txt
#include <cstdio>

#include "describe.h"
#include "gui/persist.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "uso: form_source PROGRAMMA.cpp DESCRIZIONE.txt\n");
        return 2;
    }
    auto w = bruvano::remade::SampleForm();
    bool ok = !w->cGenPrg(argv[1]).empty() && bruvano::gui::WriteWholeFile(argv[2], bruvano::remade::Describe(*w));
    DestroyWindow(w->hWnd);
    return ok ? 0 : 1;
}
