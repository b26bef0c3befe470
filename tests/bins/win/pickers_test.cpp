// The producer pickers on real windows: a typed code chooses at once, a name opens the picker
// in name order, Enter chooses, and an empty picker chooses nobody.
#include "bins/win/pickers.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "bins/movements.h"
#include "gui/msgbox.h"
#include "gui/win/dialog.h"
#include "gui/win/kit.h"
#include "producers/fortable.h"
#include "producers/win/picker_window.h"
#include "shell/settings.h"
#include "shell/tables.h"
#include "shell/win/shellui.h"
#include "support/scratch.h"
#include "support/win/harness.h"


namespace bruvano {
namespace {
using namespace gui;
using namespace testgui;

// Creates the producer and movement tables with their tags, then each test appends producers,
// opens the movement form on the GUI thread through OpenForm, drives it with keys and reads its
// state back through Read and OnGui.
class Pickers : public ::testing::Test {
protected:
    void SetUp() override {
        PRG_INIT();
        InstallWindowedShell();
        // The hook returns true for every message box request, so no box waits for a click while
        // the tests drive the windows.
        SetMsgBoxHook([](const MsgBoxRequest&) { return true; });
        Tables::Create(kProducersTable, ProducerFields());
        // Each table is opened exclusively only to create its tags, then closed, so a test starts
        // with no handle held.
        Handle* h = OpenedTable(APRI_DB(kProducersTable, kModeExclusive));
        for (const auto& t : ProducerTags()) h->CreateTag(t.name, t.key);
        h->Close();
        // The bin status shown after a choice reads the movements.
        Tables::Create(kMovementsTable, MovementFields());
        h = OpenedTable(APRI_DB(kMovementsTable, kModeExclusive));
        for (const auto& t : MovementTags()) h->CreateTag(t.name, t.key);
        h->Close();
    }
    // Removes the message box hook, closes the tables, clears the registry and drops both UI
    // pointers, so one test's windowed shell does not carry into the next.
    void TearDown() override {
        SetMsgBoxHook(nullptr);
        Tables::CloseAll();
        ClearRegistry();
        SetUi(nullptr);
        SetListUi(nullptr);
    }
    // Appends one producer with a fixed street; tel defaults to empty, while the known-code test
    // passes "06 1234" to see it reach nPRD5.
    void AddProducer(int code, const char* name, const char* tel = "") {
        Handle* h = OpenedTable(APRI_DB(kProducersTable));
        // An ASSERT in this void helper returns only from the helper, not from the test that
        // called it.
        ASSERT_NE(h, nullptr);
        ASSERT_TRUE(h->Append());
        h->Put("CODFOR", Value(code));
        h->Put("DESFOR", Value(name));
        h->Put("VIA", Value("VIA ROMA 1"));
        h->Put("TELEFONO", Value(tel));
        h->Close();
    }
    // The movement dialog's producer field with the five lines, checked by FOR_SEL (or PRD_SEL
    // when `summary`), and a second field to move to.
    void OpenForm(bool summary = false) {
        // The dialog is built and activated on the GUI thread; closed is set only once Activate
        // returns, which CloseForm waits for.
        PostGui([this, summary] {
            dlg = TDialog::New(TDialog::NewArgs{.nBottom = 14, .nRight = 50, .cTitle = "Modulo"});
            field = TGet::New({.nRow = 1, .nCol = 2, .bSetGet = BindVar(b.aSRCFOR), .oWnd = dlg, .nWidth = 80,
                               .nHeight = 14, .cPict = "@!", .bValid = [this, summary](TWindow&) {
                                   // checks counts every run of the valid block so Leave can wait
                                   // for the next one; chosen keeps the latest result, which is
                                   // also what the block returns.
                                   ++checks;
                                   chosen = summary ? PRD_SEL(b, *field, *name) : FOR_SEL(b, *field, labels);
                                   return chosen;
                               }});
            name = TGet::New({.nRow = 3, .nCol = 2, .bSetGet = BindVar(aNAME), .oWnd = dlg, .nWidth = 200, .nHeight = 14});
            // Five one-space labels; the summary test expects nPRD1 to stay " ", and balances
            // counts calls of the balance callback.
            for (int i = 0; i < 5; ++i) labels.lines[i] = TSay::New(5 + i, 2, " ", dlg, 200, 12);
            labels.balance = [this](const Value&) { ++balances; };
            dlg->Activate(TDialog::ActivateArgs{.lCentered = true});
            closed = true;
        });
        // Waits until the producer field holds keyboard focus, so typed keys reach it.
        ASSERT_TRUE(WaitFor([this] { return field && field->hWnd && Focus() == field->hWnd; }, "the form"));
    }
    // A check is done when FreeSlot() is 1 again and the form's dialog is back on top, so no
    // picker remains; the timeout message names whatever window was on top when the wait began.
    bool CheckDone(const std::string& what) {
        return WaitFor([this] { return Tables::FreeSlot() == 1 && TopDialog() == dlg->hWnd; },
                       what + " (on top: " + TextOf(TopDialog()) + ")");
    }
    void Leave() {
        // The count is read before Tab so the wait is for the check this Tab triggers, not an
        // earlier one.
        int before = Read<int>([this] { return checks; });
        Key(VK_TAB, Read<HWND>([this] { return field->hWnd; }));
        WaitFor([this, before] { return checks > before; }, "the check to run");
    }
    void CloseForm() {
        // End(2) is called on the GUI thread; the wait is for OpenForm's lambda to get past
        // Activate.
        PostGui([this] { dlg->End(2); });
        WaitFor([this] { return closed; }, "the form to close");
    }

    ProducerBuffers b;
    ProducerLabels labels;
    // Fifty blanks bound to the name field; the summary test reads back its first ten characters.
    std::string aNAME = std::string(50, ' ');
    std::shared_ptr<TDialog> dlg;
    std::shared_ptr<TGet> field, name;
    int checks = 0, balances = 0;
    bool chosen = false, closed = false;
    test::ScratchWorkingFolder folder_{"bruvano_pickers"};
};

// A code that matches a producer is filled in without a picker: aSRCFOR is right-aligned in six
// characters ("42" becomes "    42"), nPRD5 is "Tel. " plus the phone, padded to 55 characters (12
// + 43), and the balance callback runs once.
TEST_F(Pickers, ExistingCodeChosenAtOnce) {
    AddProducer(42, "ROSSI MARIO", "06 1234");
    AddProducer(7, "BIANCHI LUCA");
    RunGui([&] {
        OpenForm();
        Type("42");
        Leave();
        ASSERT_TRUE(CheckDone("no picker for a known code"));
        EXPECT_TRUE(chosen);
        EXPECT_EQ(b.aSRCFOR, "    42");
        EXPECT_EQ(Read<std::string>([&] { return field->cText(); }), "    42");
        EXPECT_EQ(b.aCODFOR, 42);
        EXPECT_EQ(b.nPRD1, "ROSSI MARIO");
        EXPECT_EQ(b.nPRD5, "Tel. 06 1234" + std::string(43, ' '));
        EXPECT_EQ(TextOf(Read<HWND>([&] { return labels.lines[0]->hWnd; })), "ROSSI MARIO");
        EXPECT_EQ(balances, 1);
        // Leaving again chooses him again at once.
        OnGui([&] { field->SetFocus(); });
        Leave();
        ASSERT_TRUE(CheckDone("again"));
        EXPECT_EQ(b.aCODFOR, 42);
        CloseForm();
    });
}

// Three names, two of them starting with "ROS", so the picker can be checked to open at the first
// match in name order.
TEST_F(Pickers, NameOpensThePickerInNameOrderAndEnterChooses) {
    AddProducer(1, "VERDI ANNA");
    AddProducer(2, "ROSSI MARIO");
    AddProducer(3, "ROSA LUIGI");
    RunGui([&] {
        OpenForm();
        Type("ros");
        Leave();
        ASSERT_TRUE(WaitFor([] { return TextOf(TopDialog()) == kProducersPickerTitle; }, "the picker"));
        HWND list = Focus();
        EXPECT_EQ(ClassOf(list), "TWBROWSE");
        // While the picker is open its table sits in slot 1; its order and current record are read
        // on the GUI thread.
        Handle* h = Read<Handle*>([] { return Tables::AtSlot(1); });
        EXPECT_EQ(Read<int>([&] { return h->Order(); }), 2);
        EXPECT_EQ(Read<double>([&] { return h->Get("CODFOR").Number(); }), 3);  // ROSA, the first at or after ROS
        // Down moves from ROSA LUIGI to ROSSI MARIO, so Enter chooses code 2, shown in the field
        // as "     2".
        Key(VK_DOWN, list);
        Key(VK_RETURN, list);
        ASSERT_TRUE(CheckDone("the choice"));
        EXPECT_TRUE(chosen);
        EXPECT_EQ(b.aCODFOR, 2);
        EXPECT_EQ(b.aSRCFOR, "     2");
        // A code nobody has opens the picker in code order; Esc chooses nobody.
        OnGui([&] { field->cText(Value("99")); field->SetFocus(); });
        Leave();
        ASSERT_TRUE(WaitFor([] { return TextOf(TopDialog()) == kProducersPickerTitle; }, "the picker again"));
        EXPECT_EQ(Read<int>([&] { return Tables::AtSlot(1)->Order(); }), 1);
        Key(VK_ESCAPE, Focus());
        ASSERT_TRUE(CheckDone("the picker to close"));
        EXPECT_FALSE(chosen);
        EXPECT_EQ(b.aCODFOR, 2);  // the previous producer stays
        EXPECT_EQ(b.nPRD1, "ROSSI MARIO");
        CloseForm();
    });
}

// With no producers, leaving the blank field still opens the picker; Enter leaves it open, Esc
// closes it, and nothing that was set before is touched.
TEST_F(Pickers, EmptyPickerChoosesNobody) {
    RunGui([&] {
        OpenForm();
        // A marker is put in nPRD1 on the GUI thread to see that the empty picker leaves it
        // unchanged.
        OnGui([&] { b.nPRD1 = "prima"; });
        Leave();
        ASSERT_TRUE(WaitFor([] { return TextOf(TopDialog()) == kProducersPickerTitle; }, "the empty picker"));
        HWND list = Focus();
        Key(VK_RETURN, list);
        Idle();
        EXPECT_EQ(TextOf(TopDialog()), kProducersPickerTitle);  // nothing to choose
        Key(VK_ESCAPE, list);
        ASSERT_TRUE(CheckDone("the picker to close"));
        EXPECT_FALSE(chosen);
        EXPECT_EQ(b.aCODFOR, 0);
        EXPECT_EQ(b.nPRD1, "prima");
        EXPECT_EQ(balances, 0);
        CloseForm();
    });
}

// With summary set, the valid block calls PRD_SEL with the name field: code 5 is chosen without a
// picker and its name lands in aNAME.
TEST_F(Pickers, SummaryPickerFillsTheNameField) {
    AddProducer(5, "NERI PAOLO");
    RunGui([&] {
        OpenForm(true);
        Type("5");
        Leave();
        ASSERT_TRUE(CheckDone("no picker"));
        EXPECT_TRUE(chosen);
        EXPECT_EQ(b.aSRCFOR, "     5");
        EXPECT_EQ(Read<std::string>([&] { return aNAME; }).substr(0, 10), "NERI PAOLO");
        EXPECT_EQ(b.nPRD1, " ");  // the display lines and the bin status are left alone
        EXPECT_EQ(balances, 0);
        CloseForm();
    });
}

}  // namespace
}  // namespace bruvano
