// The period dialogs under Wine: the period's dates follow the choice, "&CONFERMA" ends the
// dialog and runs the summary into the engine's preview (a recording device through the
// report hooks), and the per-producer dialog stays without a chosen producer.
#include <gtest/gtest.h>

#include "bins/movements_fixture.h"
#include <windows.h>

#include <algorithm>

#include "bins/movements.h"
#include "bins/summaries.h"
#include "bins/win/register_summaries.h"
#include "bins/win/summaries_win.h"
#include "gui/win/dialog.h"
#include "reporting/recdevice.h"
#include "reporting/report.h"
#include "shell/registry.h"
#include "shell/settings.h"
#include "shell/shell_fixture.h"
#include "shell/tables.h"
#include "support/win/harness.h"


namespace bruvano {
namespace {
using namespace testgui;

// ShellTest plus a movements table with three movements for producer 42, and report hooks that
// record pages into a RecordingDevice instead of printing.
class SummaryDialogs : public test::ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        test::CreateMovementsTable();
        // Two movements in last year (the dialogs' period) and one the year before.
        const int year = Date::Today().Year();
        Handle* h = OpenedTable(APRI_DB(kMovementsTable));
        ASSERT_NE(h, nullptr);
        struct M {
            Date d;
            int lent, returned;
            const char* place;
        };
        // Lent 7 two years ago at A1, then lent 5 and returned 3 last year at B2: the whole
        // history leaves 7 + 5 - 3 = 9 to return, last year alone 5 - 3 = 2, the figures the
        // location tests expect.
        for (const M& m : {M{Date::FromYmd(year - 2, 6, 1), 7, 0, "A1"}, M{Date::FromYmd(year - 1, 3, 1), 5, 0, "B2"},
                           M{Date::FromYmd(year - 1, 9, 1), 0, 3, "B2"}}) {
            ASSERT_TRUE(h->Append());
            h->Put("DATAREG", Value(m.d));
            h->Put("DATI", Value(m.lent));
            h->Put("RESI", Value(m.returned));
            h->Put("LOCAZIO", Value(m.place));
            h->Put("CODFOR", Value(42));
            h->Put("DESFOR", Value("ROSSI MARIO"));
            h->Commit();
        }
        h->Close();
        // The hooks are reset first; printer hands out a fresh device kept in pages, and preview
        // records how many dialog activations are in progress, counts the call and ends the
        // device.
        ReportHooks() = ReportUi{};
        ReportHooks().printer = [this](const std::string& doc, bool) -> std::shared_ptr<ReportDevice> {
            pages = std::make_shared<RecordingDevice>(4800, 6900, 600, 600, true, doc);
            return pages;
        };
        ReportHooks().preview = [this](std::shared_ptr<ReportDevice> d, TReport&) {
            dialogsWhilePreview = gui::TDialog::ActivationsInProgress();
            ++previews;
            d->End();
        };
    }
    void TearDown() override {
        // The hooks capture this, so they are cleared before the fixture goes away.
        ReportHooks() = ReportUi{};
        ShellTest::TearDown();
    }
    // True when any recorded text contains the given text; false when no report has run and pages
    // is still null.
    bool Shown(const std::string& text) const {
        const auto t = pages ? pages->Texts() : std::vector<std::string>{};
        return std::any_of(t.begin(), t.end(), [&](const std::string& s) { return s.find(text) != std::string::npos; });
    }
    // The button or radio button of the dialog with this caption.
    static HWND Control(HWND dlg, const wchar_t* caption) { return FindWindowExW(dlg, nullptr, nullptr, caption); }
    // Returns the nth date picker child (1-based) by searching on from the previous match; null
    // when there are fewer than n, or when n is 0.
    static HWND DatePicker(HWND dlg, int n) {
        HWND h = nullptr;
        for (int i = 0; i < n; ++i) h = FindWindowExW(dlg, h, L"SysDateTimePick32", nullptr);
        return h;
    }
    // Runs the task on the GUI thread and sets returned when it comes back; gives the top dialog's
    // handle once its title matches, or null on timeout. Callers reset returned before opening
    // another.
    HWND OpenDialog(std::function<void()> run, const std::string& title) {
        PostGui([this, run] {
            run();
            returned = true;
        });
        if (!WaitFor([&] { return TopDialog() && TextOf(TopDialog()) == title; }, "dialog " + title)) return nullptr;
        return Read<HWND>([] { return TopDialog(); });
    }

    std::shared_ptr<RecordingDevice> pages;
    int previews = 0;
    int dialogsWhilePreview = -1;
    bool returned = false;
};

// Choosing "Periodo dal" enables both date pickers; CONFERMA then runs the summary for last year
// only.
TEST_F(SummaryDialogs, LocationPeriodRunsTheSummaryAfterTheDialogEnds) {
    RunGui([&] {
        HWND dlg = OpenDialog([] { RIEP_LOC(); }, kByLocationTitle);
        ASSERT_NE(dlg, nullptr);
        // Whole history at first: the dates wait disabled.
        EXPECT_FALSE(Read<bool>([&] { return IsWindowEnabled(DatePicker(dlg, 1)) != 0; }));
        EXPECT_FALSE(Read<bool>([&] { return IsWindowEnabled(DatePicker(dlg, 2)) != 0; }));
        Click(Read<HWND>([&] { return Control(dlg, L"Periodo dal"); }));
        EXPECT_TRUE(WaitFor([&] { return IsWindowEnabled(DatePicker(dlg, 1)) && IsWindowEnabled(DatePicker(dlg, 2)); },
                            "dates enabled"));
        Click(Read<HWND>([&] { return Control(dlg, L"&CONFERMA"); }));
        ASSERT_TRUE(WaitFor([&] { return returned; }, "summary ended"));
        EXPECT_EQ(previews, 1);
        EXPECT_EQ(dialogsWhilePreview, 0);  // the dialog was gone before the report ran
        const int last = Date::Today().Year() - 1;
        EXPECT_TRUE(Shown(std::string(kByLocationTitle) + " dal 01-01-" + std::to_string(last) + " al 31-12-" +
                          std::to_string(last)));
        EXPECT_TRUE(Shown("Bruvano da Restituire:       2"));  // the movement of two years ago is left out
        // Slot 1 is free again once the summary has run.
        EXPECT_EQ(Tables::FreeSlot(), 1);
    });
}

// Without touching the period choice the summary covers everything ("Complessivo", 9 to return);
// ESCI then leaves a second dialog with no further preview.
TEST_F(SummaryDialogs, LocationWholeHistoryAndLeavingWithoutReport) {
    RunGui([&] {
        HWND dlg = OpenDialog([] { RIEP_LOC(); }, kByLocationTitle);
        ASSERT_NE(dlg, nullptr);
        Click(Read<HWND>([&] { return Control(dlg, L"&CONFERMA"); }));
        ASSERT_TRUE(WaitFor([&] { return returned; }, "summary ended"));
        EXPECT_TRUE(Shown(std::string(kByLocationTitle) + " - Complessivo"));
        EXPECT_TRUE(Shown("Bruvano da Restituire:       9"));

        returned = false;
        dlg = OpenDialog([] { RIEP_LOC(); }, kByLocationTitle);
        ASSERT_NE(dlg, nullptr);
        Click(Read<HWND>([&] { return Control(dlg, L"&ESCI"); }));
        ASSERT_TRUE(WaitFor([&] { return returned; }, "dialog left"));
        EXPECT_EQ(previews, 1);
    });
}

TEST_F(SummaryDialogs, ProducerDialogStaysWithoutAChosenProducer) {
    RunGui([&] {
        // One answer is queued for the alert the dialog raises when no producer is chosen.
        answers.push_back(true);
        HWND dlg = OpenDialog([] { RIEP_PRD(); }, kByProducerTitle);
        ASSERT_NE(dlg, nullptr);
        Click(Read<HWND>([&] { return Control(dlg, L"&CONFERMA"); }));
        ASSERT_TRUE(WaitFor([&] { return !boxes.empty(); }, "alert"));
        OnGui([&] {
            EXPECT_EQ(boxes[0].kind, gui::MsgKind::Alert);
            EXPECT_EQ(boxes[0].text, "ATTENZIONE: PRODUTTORE NON SELEZIONATO !");
            EXPECT_EQ(boxes[0].title, Prg().PRG_TIT);
        });
        // After the alert the task must not have returned and the dialog must still exist.
        Idle();
        EXPECT_FALSE(returned);
        EXPECT_TRUE(Read<bool>([&] { return IsWindow(dlg) != 0; }));
        Click(Read<HWND>([&] { return Control(dlg, L"&ESCI"); }));
        ASSERT_TRUE(WaitFor([&] { return returned; }, "dialog left"));
        EXPECT_EQ(previews, 0);
    });
}

// The tasks are reached by the names the menu, the bar and F4 use.
TEST_F(SummaryDialogs, TasksByName) {
    RunGui([&] {
        // Registers the tasks, then runs three report tasks back to back in one posted call; the
        // test expects each to reach preview once, three in all.
        OnGui([] { RegisterSummaries(); });
        PostGui([this] {
            RunTask("SIT_MOL");
            RunTask("RIEP_BRV");
            RunTask("RIEP_REST");
            returned = true;
        });
        ASSERT_TRUE(WaitFor([&] { return returned; }, "tasks ran"));
        EXPECT_EQ(previews, 3);
        // printer replaces pages on every run, so Shown sees only the pages of the last report,
        // RIEP_REST.
        EXPECT_TRUE(Shown(kRestTitle));
        returned = false;
        HWND dlg = OpenDialog([] { RunTask("RIEP_PRD"); }, kByProducerTitle);
        ASSERT_NE(dlg, nullptr);
        // The producer dialog is ended without confirming, so its task returns.
        EndTopDialog();
        ASSERT_TRUE(WaitFor([&] { return returned; }, "producer dialog closed"));
        returned = false;
        dlg = OpenDialog([] { RunTask("RIEP_LOC"); }, kByLocationTitle);
        ASSERT_NE(dlg, nullptr);
        EndTopDialog();
        ASSERT_TRUE(WaitFor([&] { return returned; }, "location dialog closed"));
    });
}

}  // namespace
}  // namespace bruvano
