#include "operators/opdialog.h"

#include "gui/picture.h"
#include "operators/cipher.h"
#include "operators/levels.h"
#include "operators/optable.h"
#include "shell/settings.h"
#include "shell/tables.h"
#include "table/strings.h"

namespace bruvano {
namespace {

std::string Fit(std::string s, size_t width) {
    s.resize(width, ' ');
    return s;
}

// "@E 999,999,999" without the leading blanks: thousands separated by dots.
std::string Grouped(uint64_t n) { return Trim(Transform(Value(static_cast<double>(n)), "@E 999,999,999")); }

}  // namespace

OperatorBuffers NewOperatorBuffers() {
    OperatorBuffers b;
    b.nINFO = LevelListText();
    return b;
}

void ReadOperator(const Handle& h, OperatorBuffers& b) {
    b.aCODOPE = h.Get("CODOPE").Number();
    b.aDESOPE = Fit(h.Get("DESOPE").Text(), 50);
    b.aLIVOPE = h.Get("LIVOPE").Number();
    b.aPASSWORD = DecipherPasswordField(h.GetRaw("PASSWORD"));
    b.aOLDPASS = b.aPASSWORD;
    b.aCHKPASS = std::string(kPasswordWidth, ' ');
}

void OPE_REPL(Handle& h, const OperatorBuffers& b) {
    h.Put("CODOPE", Value(b.aCODOPE));
    h.Put("DESOPE", Value(b.aDESOPE));
    h.PutRaw("PASSWORD", EncipherPasswordField(b.aPASSWORD));
    h.Put("LIVOPE", Value(b.aLIVOPE));
}

bool OldPasswordMatches(const OperatorBuffers& b) {
    return Fit(b.aOLDPASS, kPasswordWidth) == Fit(b.aCHKPASS, kPasswordWidth);
}

bool OldPasswordFieldAccepts(const OperatorBuffers& b) { return !IsBlank(b.aCHKPASS) || IsBlank(b.aOLDPASS); }

OperatorFieldRules OperatorRules(int mode, const OperatorBuffers& b) {
    OperatorFieldRules r;
    switch (mode) {
        case kModeNew:
            r.codeEditable = r.levelEditable = r.nameEditable = r.passwordEditable = true;
            r.action = "&SALVA";
            r.actionEnabled = true;
            break;
        case kModeChange:
            r.oldPasswordShown = true;
            r.nameEditable = r.passwordEditable = r.actionEnabled = OldPasswordMatches(b);
            r.action = "&AGGIORNA";
            break;
        case kModeDelete:
            r.oldPasswordShown = true;
            r.actionEnabled = OldPasswordMatches(b);
            r.action = "&CANCELLA";
            break;
        default: break;
    }
    return r;
}

bool OperatorCodeFree(int code) {
    if (code == 0) return false;
    OwnHandle h(kOperatorsTable, OwnHandle::Failing::Any);
    if (!h) return false;  // cannot tell: a code that may be taken is not accepted
    h->SetOrder(1);
    h->GoTop();
    h->Seek(Value(code));
    return h->Eof() || static_cast<int>(h->Get("CODOPE").Number()) != code;
}

std::string OperatorWindowTitle(uint64_t count) {
    std::string t = "TABELLA OPERATORI";
    if (count == 0) return t + " - [ nessun Operatore ]";
    return t + " - [ " + Grouped(count) + (count == 1 ? " Operatore ]" : " Operatori ]");
}

uint64_t CountOperators() {
    OwnHandle h(kOperatorsTable);
    if (!h) return 0;
    h->SetOrder(0);
    uint64_t n = 0;
    for (h->GoTop(); !h->Eof(); h->Skip()) ++n;
    return n;
}

}  // namespace bruvano
