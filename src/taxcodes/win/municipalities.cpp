// The municipality field's check, the municipalities picker and the municipality dialog.
// The dialog's buffers live with the running dialog; CIT_REPL, run by name from the generic
// save with only the handle and the descriptor, finds them through the descriptor.
#include "taxcodes/win/municipalities.h"

#include <map>

#include "gui/win/browse.h"
#include "gui/win/dialog.h"
#include "gui/win/gdi.h"
#include "gui/win/kit.h"
#include "gui/win/shared.h"
#include "operators/optable.h"
#include "shell/settings.h"
#include "shell/tables.h"
#include "shell/win/listkit_win.h"
#include "taxcodes/citlookup.h"
#include "taxcodes/comuni.h"
#include "taxcodes/win/taxfields.h"
#include "table/strings.h"

namespace bruvano {
namespace {
using namespace gui;

// The buffers of each municipality dialog running, by the descriptor it was opened with.
std::map<const ListDescriptor*, const MunicipalityBuffers*>& RunningDialogs() {
    // Function-local, so the map exists before the first dialog registers in it.
    static std::map<const ListDescriptor*, const MunicipalityBuffers*> m;
    return m;
}

// Registers the buffers of one CIT_GET for its lifetime and puts back any buffers the same
// descriptor had before. A dialog opened inside another with that descriptor therefore leaves the
// outer one's buffers in place when it ends.
struct RunningDialog {
    RunningDialog(const ListDescriptor& d, const MunicipalityBuffers& b) : d_(&d) {
        auto& m = RunningDialogs();
        auto it = m.find(d_);
        previous_ = it == m.end() ? nullptr : it->second;
        m[d_] = &b;
    }
    ~RunningDialog() {
        if (previous_)
            RunningDialogs()[d_] = previous_;
        else
            RunningDialogs().erase(d_);
    }
    const ListDescriptor* d_;
    const MunicipalityBuffers* previous_;
};

// Pads with blanks or cuts to width, so each buffer starts at the table's own field width, for
// example COMUNE at 30 characters.
std::string FieldText(Handle& h, const char* name, size_t width) {
    std::string s = h.Get(name).Text();
    s.resize(width, ' ');
    return s;
}

}  // namespace

ListDescriptor MunicipalitiesDescriptor() {
    return MakeListDescriptor(ListKind::Picker, "CIT_", "CIT_STA", "CIT_SRC", "Comune", "Comuni");
}

// The browse runs on the caller's alias, so the row picked is where that handle stands after the
// dialog. The result is the descriptor's selection flag once Activate returns.
bool CIT_PICK(const std::string& alias) {
    auto d = std::make_shared<ListDescriptor>(MunicipalitiesDescriptor());
    d->cAlias = alias;
    Handle* h = d->Table();
    // Without an open table no dialog is shown and nothing counts as picked.
    if (!h) return false;
    auto font = TFont::New("Arial", 0, 20);
    auto dlg = TDialog::New({.cTitle = kMunicipalitiesPickerTitle, .oFont = font, .nWidth = 500, .nHeight = 298});
    // Clicking a header switches order: name 2, province 3, CAP 4, code 1, which are the positions
    // of those tags in MunicipalityTags.
    auto brw = TWBrowse::New({.nRow = 0.3,
                              .nCol = 0.4,
                              .nWidth = 244,
                              .nHeight = 142,
                              .bLine = [h](BrowseNav&) {
                                  return std::vector<Value>{h->Get("COMUNE"), h->Get("PROV"), h->Get("CAP"),
                                                            h->Get("CODICE")};
                              },
                              .aHeaders = {"Comune", "Prov.", "CAP", "Codice"},
                              .aColSizes = {300, 50, 55, 50},
                              .oWnd = dlg,
                              .oFont = font,
                              .cAlias = alias,
                              .aActions = {OrderOnClick(2), OrderOnClick(3), OrderOnClick(4), OrderOnClick(1)}});
    brw->nLineStyle = 6;
    AttachList(d, brw, dlg, ListKind::Picker);
    dlg->Activate({.lCentered = true});
    font->End();
    return d->lSelected;
}

// A field check that never rejects. An exact name fills the fields at once; otherwise the picker
// opens where the seek left the handle. A table that cannot be opened leaves everything as typed.
bool COMUNE(TGet& city, TGet* prov, TGet* cap) {
    OwnHandle h(kMunicipalitiesTable);
    if (!h) return true;
    // The picker runs only when the seek finds no exact match, and it moves this same handle.
    const bool chosen = SeekMunicipality(*h, city.cText()) || CIT_PICK(h.Alias());
    // An empty list offers no row to choose: the fields stay as they were.
    if (chosen && !h->Eof()) {
        city.cText(h->Get("COMUNE"));
        if (prov) prov->cText(h->Get("PROV"));
        if (cap) cap->cText(h->Get("CAP"));
    }
    return true;
}

// Copies all seven buffers into the current record's fields; the caller chooses which record is
// written.
void CIT_REPL(Handle& h, const MunicipalityBuffers& b) {
    h.Put("CODICE", Value(b.aCODICE));
    h.Put("COMUNE", Value(b.aCOMUNE));
    h.Put("PROV", Value(b.aPROV));
    h.Put("CAP", Value(b.aCAP));
    h.Put("CODREG", Value(b.aCODREG));
    h.Put("CODPRV", Value(b.aCODPRV));
    h.Put("CODCOM", Value(b.aCODCOM));
}

// A descriptor with no dialog running writes nothing.
void CIT_REPL(Handle& h, ListDescriptor& d) {
    auto it = RunningDialogs().find(&d);
    if (it != RunningDialogs().end()) CIT_REPL(h, *it->second);
}

void CIT_SRC(ListDescriptor& d, std::optional<int> key) { BRW_SRC(d, key); }

// Record dialog for the mode the operator's level allows. A new record starts from empty buffers;
// any other mode loads the current record and gives up when there is none.
bool CIT_GET(int requested, ListDescriptor& d) {
    const std::string title = GET_DES(requested) + " " + d.cNoun1;
    // Like every record dialog, the municipalities follow the logged operator's level.
    const int mode = OPE_LIVE(requested);
    Handle* h = d.Table();
    if (!h) return false;
    MunicipalityBuffers b;
    if (mode != kModeNew) {
        if (h->Eof()) return false;
        b.aCODICE = FieldText(*h, "CODICE", 4);
        b.aCOMUNE = FieldText(*h, "COMUNE", 30);
        b.aPROV = FieldText(*h, "PROV", 2);
        b.aCAP = FieldText(*h, "CAP", 5);
        b.aCODREG = FieldText(*h, "CODREG", 2);
        b.aCODPRV = FieldText(*h, "CODPRV", 3);
        b.aCODCOM = FieldText(*h, "CODCOM", 3);
    }
    // Registered before the dialog opens and dropped when this function returns, so the save below
    // can reach b through d.
    RunningDialog running(d, b);

    auto font = TFont::New("Arial", 0, 18, true);
    auto getFont = TFont::New("Lucida Console", 0, 18);
    auto dlg = TDialog::New({.nBottom = 16.7, .nRight = 62.5, .cTitle = title, .oFont = font});
    auto fld = TFolder::New(0.2, 0.5, {" Comune ", " Codici "}, dlg, 240, 94);
    // Only new and change modes let the fields be edited; delete and view show them read-only.
    const LogicCb editable = [mode](TWindow&) { return mode == kModeNew || mode == kModeChange; };
    const double sayH = Prg().SAY_H, getH = Prg().GET_H;
    auto label = [&](const WndPtr& page, double line, const std::string& text, int width) {
        TSay::New(SAY_R(line), 0, text, page, width, static_cast<int>(sayH), nullptr, false, {}, {}, false, true);
    };
    auto field = [&](const WndPtr& page, double line, double col, std::string& var, int width, const char* pict,
                     LogicCb valid = nullptr) {
        return TGet::New({.nRow = GET_R(line), .nCol = col, .bSetGet = BindVar(var), .oWnd = page, .nWidth = width,
                          .nHeight = static_cast<int>(getH), .cPict = pict, .bValid = std::move(valid),
                          .oFont = getFont, .bWhen = editable});
    };
    // The controls' callbacks hold the dialog weakly, since the dialog owns those controls and a
    // strong pointer would keep it alive.
    std::weak_ptr<TDialog> weakDlg = dlg;
    const WndPtr page1 = fld->aDialogs[0], page2 = fld->aDialogs[1];
    label(page1, 0.2, "COMUNE", 50);
    // Ending with 2 is the same as the exit button, so a blank name closes the dialog without
    // going through the save.
    field(page1, 0.3, 7, b.aCOMUNE, 172, "", [&b, weakDlg](TWindow&) {
        // No name, no municipality: the dialog closes without saving.
        if (IsBlank(b.aCOMUNE))
            if (auto dl = weakDlg.lock()) dl->End(2);
        return true;
    });
    label(page1, 1.3, "PROVINCIA", 50);
    field(page1, 1.4, 7, b.aPROV, 17, "@!");
    label(page1, 2.45, "C.A.P.", 50);
    field(page1, 2.55, 7, b.aCAP, 33, "@!");
    label(page1, 3.6, "CODICE", 50);
    field(page1, 3.7, 7, b.aCODICE, 28, "@!");
    label(page2, 0.2, "Codice REGIONE", 75);
    field(page2, 0.3, 10, b.aCODREG, 17, "@!");
    label(page2, 1.3, "Codice PROVINCIA", 75);
    field(page2, 1.4, 10, b.aCODPRV, 22, "@!");
    label(page2, 2.45, "Codice COMUNE", 75);
    field(page2, 2.55, 10, b.aCODCOM, 22, "");

    auto button = [&](double col, const std::string& caption, std::function<void()> act) {
        TButton::New(5.7, col, caption, dlg, [act = std::move(act)](TButton&) { act(); }, 52, 18, false, false, false,
                     OBTNFNT);
    };
    // Runs the generic save for this mode, which reaches CIT_REPL through d, then closes with 1.
    auto save = [&d, mode, weakDlg] {
        BRW_REG(mode, d);
        if (auto dl = weakDlg.lock()) dl->End(1);
    };
    auto quit = [weakDlg] {
        if (auto dl = weakDlg.lock()) dl->End(2);
    };
    switch (mode) {
        case kModeNew: button(1.5, "&SALVA", save); break;
        case kModeChange: button(1.5, "&AGGIORNA", save); break;
        case kModeDelete: button(1.5, "&CANCELLA", save); break;
        default: break;
    }
    // In view mode there is no action button, so exit takes the first position.
    button(mode == kModeView ? 1.5 : 12, "&ESCI", quit);
    dlg->Activate({.lCentered = true});
    // Fonts are released once Activate has returned.
    font->End();
    getFont->End();
    return true;
}

}  // namespace bruvano
