// The producer pickers: a typed code that exists is taken at once; anything else opens the
// producers picker at the nearest code or name. Each call opens a handle of its own and
// closes it before returning; when nobody is chosen nothing of the caller changes.
#include "bins/win/pickers.h"

#include <cstdio>

#include "producers/fortable.h"
#include "producers/win/picker_window.h"
#include "shell/listkit.h"
#include "shell/tables.h"
#include "table/strings.h"

namespace bruvano {
namespace {

// The lookup shared by both pickers: true when a producer was chosen, and then the buffers
// hold him and the field shows his code right-aligned in six characters.
bool ChooseProducer(ProducerBuffers& b, gui::TGet& field) {
    const std::string text = Trim(field.cText());
    OwnHandle h(kProducersTable);
    if (!h) return false;
    bool chosen = false;
    const double code = ReadLeadingNumber(text);
    if (code != 0) {
        h->SetOrder(1);
        h->GoTop();
        h->Seek(Value(code), true);
        chosen = h->Found() && !h->Eof() && h->Get("CODFOR").Number() == code;
    } else {
        h->SetOrder(2);
        h->GoTop();
        h->Seek(Value(Upper(text)), true);
    }
    if (h->Eof()) h->GoBottom();
    if (!chosen) chosen = FOR_PICK(h.Alias());
    // An empty list has nobody to choose: no producer 0 may reach the calling dialog.
    if (chosen && h->Eof()) chosen = false;
    if (chosen) {
        CopyProducer(*h, b);
        b.aSRCFOR = Transform(Value(b.aCODFOR), "999999");
        field.cText(Value(b.aSRCFOR));
    }
    return chosen;
}

}  // namespace

bool FOR_SEL(ProducerBuffers& b, gui::TGet& field, const ProducerLabels& labels) {
    if (!ChooseProducer(b, field)) return false;
    FOR_DATI(b);
    const std::string* lines[5] = {&b.nPRD1, &b.nPRD2, &b.nPRD3, &b.nPRD4, &b.nPRD5};
    for (size_t i = 0; i < labels.lines.size(); ++i) {
        const auto& say = labels.lines[i];
        if (!say) continue;
        if (say->bGet)
            say->Update();
        else
            say->SetText(*lines[i]);
    }
    FOR_BRUV(b.aCODFOR, labels.balance, labels.loan, labels.location);
    return true;
}

bool PRD_SEL(ProducerBuffers& b, gui::TGet& code, gui::TGet& name) {
    if (!ChooseProducer(b, code)) return false;
    name.cText(Value(b.aDESFOR));
    return true;
}

}  // namespace bruvano
