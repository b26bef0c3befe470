// The tax-code and municipality field checks on real windows: the questions of a wrong VAT
// number, the fiscal code computed into its field, and the municipality picker with its dialog.
#include "taxcodes/win/taxfields.h"

#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <filesystem>

#include "gui/msgbox.h"
#include "gui/win/dialog.h"
#include "gui/win/kit.h"
#include "shell/settings.h"
#include "shell/tables.h"
#include "shell/win/shellui.h"
#include "support/scratch.h"
#include "support/win/harness.h"
#include "taxcodes/comuni.h"
#include "taxcodes/win/municipalities.h"
#include "taxcodes/win/register.h"

#include "table/strings.h"

namespace bruvano {
namespace {
using namespace gui;
using namespace testgui;

// Each test builds the municipalities table afresh in its own scratch working folder and drives a
// three-field form on the GUI thread. Every message box is recorded here instead of being shown.
class TaxFields : public ::testing::Test {
protected:
    void SetUp() override {
        PRG_INIT();
        InstallWindowedShell();
        RegisterMunicipalities();
        Tables::Create(kMunicipalitiesTable, MunicipalityFields());
        // The table is opened in exclusive mode only long enough to add its tags, then closed, so
        // no handle is left open when a test starts.
        Handle* h = OpenedTable(APRI_DB(kMunicipalitiesTable, kModeExclusive));
        for (const auto& t : MunicipalityTags()) h->CreateTag(t.name, t.key);
        h->Close();
        // The hook logs each request and answers with the next queued answer. When the queue is
        // empty it answers true, so a test that queues nothing gets yes to every question.
        SetMsgBoxHook([this](const MsgBoxRequest& r) {
            boxes.push_back(r);
            if (answers.empty()) return true;
            bool a = answers.front();
            answers.pop_front();
            return a;
        });
    }
    void TearDown() override {
        // The hook captures this fixture, so it is cleared first, before the fixture and its
        // vectors go away.
        SetMsgBoxHook(nullptr);
        Tables::CloseAll();
        ClearRegistry();
        SetUi(nullptr);
        SetListUi(nullptr);
        // ViewOnlyOperatorCannotChangeMunicipalities sets PRG_LVOP to 0. Putting 9 back keeps that
        // from carrying into the next test.
        Prg().PRG_LVOP = 9;
    }
    // ASSERT_ inside a void helper returns only from the helper. A failed open or append therefore
    // stops the insert but not the calling test.
    void AddMunicipality(const char* code, const char* name, const char* prov, const char* cap) {
        Handle* h = OpenedTable(APRI_DB(kMunicipalitiesTable));
        ASSERT_NE(h, nullptr);
        ASSERT_TRUE(h->Append());
        h->Put("CODICE", Value(code));
        h->Put("COMUNE", Value(name));
        h->Put("PROV", Value(prov));
        h->Put("CAP", Value(cap));
        h->Close();
    }
    std::vector<std::string> MunicipalityNames() {
        std::vector<std::string> v;
        Handle* h = OpenedTable(APRI_DB(kMunicipalitiesTable));
        // Names come back in the table's order 2, trimmed, so tests can compare them against plain
        // strings.
        h->SetOrder(2);
        for (h->GoTop(); !h->Eof(); h->Skip()) v.push_back(Trim(h->Get("COMUNE").Text()));
        h->Close();
        return v;
    }
    static void Escape(HWND to) { Key(VK_ESCAPE, to); }
    // A form with three fields: the first checked by `check`, the others free.
    void OpenForm(std::function<bool(TGet&)> check) {
        // Activate returns only when the form ends, so closed turns true after dlg->End(2).
        // CloseForm waits on exactly that.
        PostGui([this, check] {
            dlg = TDialog::New(TDialog::NewArgs{.nBottom = 12, .nRight = 40, .cTitle = "Modulo"});
            first = TGet::New({.nRow = 1, .nCol = 2, .bSetGet = BindVar(aFIRST), .oWnd = dlg, .nWidth = 200,
                               .nHeight = 14, .bValid = [check](TWindow& w) { return check(static_cast<TGet&>(w)); }});
            prov = TGet::New({.nRow = 3, .nCol = 2, .bSetGet = BindVar(aPROV), .oWnd = dlg, .nWidth = 40, .nHeight = 14});
            cap = TGet::New({.nRow = 5, .nCol = 2, .bSetGet = BindVar(aCAP), .oWnd = dlg, .nWidth = 60, .nHeight = 14});
            dlg->Activate(TDialog::ActivateArgs{.lCentered = true});
            closed = true;
        });
        // Keys typed next go to the focused window, so the test waits until focus is in the first
        // field.
        ASSERT_TRUE(WaitFor([this] { return dlg && first && first->hWnd && Focus() == first->hWnd; }, "the form"));
    }
    HWND Hwnd(const std::shared_ptr<TGet>& g) { return Read<HWND>([&] { return g->hWnd; }); }
    std::string Field(const std::shared_ptr<TGet>& g) { return Read<std::string>([&] { return g->cText(); }); }
    // The check has ended: its handle is closed and the form is on top again.
    bool CheckDone(const std::string& what) {
        // A check is over when no table handle is left open and the form is the top dialog again.
        // The failure message reads the top title once, when CheckDone is called, not when the
        // wait times out.
        return WaitFor([this] { return Tables::FreeSlot() == 1 && TopDialog() == dlg->hWnd; },
                       what + " (on top: " + TextOf(TopDialog()) + ")");
    }
    void CloseForm() {
        // End runs on the GUI thread. The result of the wait is ignored, so a form that never
        // closes does not fail the test here.
        PostGui([this] { dlg->End(2); });
        WaitFor([this] { return closed; }, "the form to close");
    }
    struct ChildQuery {
        const wchar_t* cls;
        const wchar_t* text;
        // found stays nullptr when no child matches.
        HWND found;
    };
    // A named function: a lambda does not convert to the 32-bit build's stdcall callback.
    static BOOL CALLBACK MatchChild(HWND h, LPARAM l) {
        // Class names are compared ignoring case and texts exactly, so a button label must include
        // its '&'. Returning FALSE stops the walk at the first match.
        auto* c = reinterpret_cast<ChildQuery*>(l);
        // Longer class names or texts are cut to these sizes and then no longer match.
        wchar_t cls[64], text[128];
        GetClassNameW(h, cls, 64);
        GetWindowTextW(h, text, 128);
        if (_wcsicmp(cls, c->cls) == 0 && wcscmp(text, c->text) == 0) {
            c->found = h;
            return FALSE;
        }
        return TRUE;
    }
    static HWND Child(HWND parent, const wchar_t* cls, const wchar_t* text) {
        ChildQuery q{cls, text, nullptr};
        // EnumChildWindows visits every descendant, so a button nested inside a group still
        // counts.
        EnumChildWindows(parent, MatchChild, reinterpret_cast<LPARAM>(&q));
        return q.found;
    }

    std::shared_ptr<TDialog> dlg;
    std::shared_ptr<TGet> first, prov, cap;
    // The bound variables start as blanks of each field's width: 30, 2 and 5. Tests compare aPROV
    // and aCAP untrimmed, so a filled value must occupy the whole width.
    std::string aFIRST = std::string(30, ' '), aPROV = "  ", aCAP = "     ";
    bool closed = false;
    std::vector<MsgBoxRequest> boxes;
    std::deque<bool> answers;
    test::ScratchWorkingFolder folder_{"bruvano_taxfields"};
};

TEST_F(TaxFields, WrongVatNumberAsksAndNoKeepsTheFocus) {
    RunGui([&] {
        OpenForm([](TGet& f) { return PIVA_CHK(f); });
        Type("12345678901");
        // The answer is queued before Tab, because the question is asked while focus is leaving
        // the field.
        answers = {false};
        Key(VK_TAB, Hwnd(first));
        Idle();
        ASSERT_EQ(Read<size_t>([&] { return boxes.size(); }), 1u);
        EXPECT_EQ(boxes[0].kind, MsgKind::NoYes);
        EXPECT_EQ(boxes[0].title, "Controllo Partita IVA");
        EXPECT_EQ(boxes[0].text, "Attenzione: Partita IVA 12345678901 Errata !\rConfermi ugualmente ?");
        // Answering no fails the validation, so focus stays in the first field.
        EXPECT_EQ(Focus(), Hwnd(first));
        answers = {true};
        Key(VK_TAB, Hwnd(first));
        ASSERT_TRUE(CheckDone("Yes to move on"));
        EXPECT_EQ(Trim(Read<std::string>([&] { return aFIRST; })), "12345678901");
        // A right number asks nothing.
        OnGui([&] { boxes.clear(); });
        // The check is called directly on the GUI thread. No box is expected for either value.
        EXPECT_TRUE(Read<bool>([&] {
            first->cText(Value("12345678903"));
            return PIVA_CHK(*first);
        }));
        EXPECT_TRUE(Read<bool>([&] {
            first->cText(Value("1234567890"));
            return PIVA_CHK(*first);
        }));
        EXPECT_TRUE(boxes.empty());
        CloseForm();
    });
}

TEST_F(TaxFields, WrongFiscalCodeAsks) {
    RunGui([&] {
        OpenForm([](TGet& f) { return CF_CHK(f); });
        // The same wrong code is checked twice: the first call takes the queued no and returns
        // false, the second takes yes and returns true.
        answers = {false, true};
        EXPECT_FALSE(Read<bool>([&] {
            first->cText(Value("RSSMRA80A01H501X"));
            return CF_CHK(*first);
        }));
        EXPECT_TRUE(Read<bool>([&] { return CF_CHK(*first); }));
        ASSERT_EQ(boxes.size(), 2u);
        EXPECT_EQ(boxes[0].title, "Controllo Codice Fiscale");
        EXPECT_EQ(boxes[0].text, "Attenzione: Codice Fiscale RSSMRA80A01H501X Errato !\rConfermi ugualmente ?");
        EXPECT_TRUE(Read<bool>([&] {
            first->cText(Value("RSSMRA80A01H501U"));
            return CF_CHK(*first);
        }));
        // The count stays at 2 because a correct code raises no question.
        EXPECT_EQ(boxes.size(), 2u);
        CloseForm();
    });
}

TEST_F(TaxFields, FiscalCodeComputedIntoTheField) {
    // The row must be in the table before the form opens, since CF_MAKE looks up the place by
    // name.
    AddMunicipality("H501", "ROMA", "RM", "00100");
    RunGui([&] {
        OpenForm([](TGet&) { return true; });
        OnGui([&] { CF_MAKE(*first, "ROSSI MARIO", "M", Date::FromYmd(1980, 1, 1), "ROMA"); });
        EXPECT_EQ(Trim(Field(first)), "RSSMRA80A01H501U");
        EXPECT_EQ(Trim(aFIRST), "RSSMRA80A01H501U");
        // A name whose last byte is not ASCII must still give the same six leading letters.
        OnGui([&] { CF_MAKE(*first, "ROSSI NICOL\xD2", "M", Date::FromYmd(1980, 1, 1), "ROMA"); });
        EXPECT_EQ(Trim(Field(first)).substr(0, 6), "RSSNCL");
        // A missing input empties the field.
        OnGui([&] { CF_MAKE(*first, "ROSSI MARIO", "", Date::FromYmd(1980, 1, 1), "ROMA"); });
        EXPECT_EQ(Trim(aFIRST), "");
        EXPECT_EQ(Tables::FreeSlot(), 1);  // the municipalities were closed again
        CloseForm();
    });
}

TEST_F(TaxFields, ExactMunicipalityFillsProvinceAndPostcode) {
    AddMunicipality("H501", "ROMA", "RM", "00100");
    // ROMANO also begins with ROMA, yet an exact name opens no picker.
    AddMunicipality("H502", "ROMANO", "BG", "24058");
    RunGui([&] {
        OpenForm([&](TGet& f) { return COMUNE(f, prov.get(), cap.get()); });
        Type("ROMA");
        Key(VK_TAB, Hwnd(first));
        ASSERT_TRUE(CheckDone("no picker for an exact name"));
        EXPECT_EQ(Trim(aFIRST), "ROMA");
        EXPECT_EQ(aPROV, "RM");
        EXPECT_EQ(aCAP, "00100");
        EXPECT_EQ(Tables::FreeSlot(), 1);
        CloseForm();
    });
}

TEST_F(TaxFields, OtherNamesOpenThePickerAndEnterChooses) {
    AddMunicipality("H501", "ROMA", "RM", "00100");
    AddMunicipality("H502", "ROMANO", "BG", "24058");
    RunGui([&] {
        OpenForm([&](TGet& f) { return COMUNE(f, prov.get(), cap.get()); });
        // ROMAN is no full name, so the picker opens. Enter takes the row under focus, here
        // ROMANO, and fills province and postcode.
        Type("ROMAN");
        Key(VK_TAB, Hwnd(first));
        ASSERT_TRUE(WaitFor([] { return TextOf(TopDialog()) == kMunicipalitiesPickerTitle; }, "the picker"));
        EXPECT_EQ(ClassOf(Focus()), "TWBROWSE");
        Key(VK_RETURN, Focus());
        ASSERT_TRUE(CheckDone("the choice"));
        EXPECT_EQ(Trim(aFIRST), "ROMANO");
        EXPECT_EQ(aPROV, "BG");
        EXPECT_EQ(aCAP, "24058");
        // Esc chooses nothing: the fields stay as typed.
        OnGui([&] { first->cText(Value("ZZZ")); first->SetFocus(); });
        Key(VK_TAB, Hwnd(first));
        ASSERT_TRUE(WaitFor([] { return TextOf(TopDialog()) == kMunicipalitiesPickerTitle; }, "the picker again"));
        Escape(Focus());
        ASSERT_TRUE(CheckDone("the picker to close"));
        EXPECT_EQ(Trim(aFIRST), "ZZZ");
        EXPECT_EQ(aPROV, "BG");
        EXPECT_EQ(Tables::FreeSlot(), 1);
        CloseForm();
    });
}

TEST_F(TaxFields, MunicipalityAddedInThePickerIsChosen) {
    RunGui([&] {
        OpenForm([&](TGet& f) { return COMUNE(f, prov.get(), cap.get()); });
        Key(VK_TAB, Hwnd(first));  // an empty field: the (empty) picker
        ASSERT_TRUE(WaitFor([] { return TextOf(TopDialog()) == kMunicipalitiesPickerTitle; }, "the picker"));
        HWND list = Focus();
        // Enter on an empty list keeps the picker open.
        Key(VK_RETURN, list);  // an empty list has no row to choose
        Idle();
        EXPECT_EQ(TextOf(TopDialog()), kMunicipalitiesPickerTitle);
        Key(VK_F1, list);
        ASSERT_TRUE(WaitFor([] { return TextOf(TopDialog()) == "Nuovo Comuni"; }, "the municipality dialog"));
        Type("NAPOLI");
        // Tab moves from the name field to the province field before NA is typed.
        Key(VK_TAB, Focus());
        Type("NA");
        HWND top = TopDialog();
        // The button is searched on the GUI thread through Read.
        HWND save = Read<HWND>([&] { return Child(top, L"Button", L"&SALVA"); });
        ASSERT_NE(save, nullptr);
        Click(save);
        ASSERT_TRUE(WaitFor([] { return TextOf(TopDialog()) == kMunicipalitiesPickerTitle; }, "back in the picker"));
        EXPECT_EQ(MunicipalityNames(), std::vector<std::string>{"NAPOLI"});
        ASSERT_FALSE(boxes.empty());
        EXPECT_EQ(boxes.back().text, "Comuni Salvato !");
        // The newly saved row is now the one Enter chooses.
        Key(VK_RETURN, Focus());
        ASSERT_TRUE(CheckDone("the choice"));
        EXPECT_EQ(Trim(aFIRST), "NAPOLI");
        EXPECT_EQ(aPROV, "NA");
        CloseForm();
    });
}

TEST_F(TaxFields, ViewOnlyOperatorCannotChangeMunicipalities) {
    AddMunicipality("H501", "ROMA", "RM", "00100");
    // Set before RunGui so the picker and its dialogs see it from the start.
    Prg().PRG_LVOP = 0;
    RunGui([&] {
        OpenForm([&](TGet& f) { return COMUNE(f, prov.get(), cap.get()); });
        Type("R");
        Key(VK_TAB, Hwnd(first));
        ASSERT_TRUE(WaitFor([] { return TextOf(TopDialog()) == kMunicipalitiesPickerTitle; }, "the picker"));
        HWND list = Focus();
        for (int key : {VK_F1, VK_F2, VK_F3}) {
            Key(key, list);
            // All three dialogs share the " Comuni" suffix, so one wait serves F1, F2 and F3.
            ASSERT_TRUE(WaitFor([] { return TextOf(TopDialog()).find(" Comuni") != std::string::npos; },
                                "the municipality dialog"));
            HWND top = TopDialog();
            // The title keeps the requested action; only "&ESCI" is offered.
            EXPECT_EQ(TextOf(top), GET_DES(key - VK_F1 + 1) + " Comuni");
            EXPECT_EQ(Read<HWND>([&] { return Child(top, L"Button", L"&SALVA"); }), nullptr);
            EXPECT_EQ(Read<HWND>([&] { return Child(top, L"Button", L"&AGGIORNA"); }), nullptr);
            EXPECT_EQ(Read<HWND>([&] { return Child(top, L"Button", L"&CANCELLA"); }), nullptr);
            EXPECT_NE(Read<HWND>([&] { return Child(top, L"Button", L"&ESCI"); }), nullptr);
            Key(VK_ESCAPE, Focus());
            ASSERT_TRUE(WaitFor([] { return TextOf(TopDialog()) == kMunicipalitiesPickerTitle; }, "back"));
        }
        Escape(list);
        ASSERT_TRUE(CheckDone("the picker to close"));
        // The table still holds only ROMA, so no key changed anything.
        EXPECT_EQ(MunicipalityNames(), std::vector<std::string>{"ROMA"});
        CloseForm();
    });
}

}  // namespace
}  // namespace bruvano
