// The milling dialog under Wine on the worked example: the rows it offers, marks by keys,
// the hot keys taking a date typed and not yet left, a producer with nothing waiting, a row
// held by another workstation, and F3 not opening a second dialog.
#include "bins/win/milling.h"

#include <gtest/gtest.h>

#include "bins/movements_fixture.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>

#include "bins/movements.h"
#include "bins/win/milling_register.h"
#include "gui/msgbox.h"
#include "gui/runonce.h"
#include "operators/levels.h"
#include "shell/registry.h"
#include "shell/settings.h"
#include "shell/tables.h"
#include "support/scratch.h"
#include "support/win/harness.h"


namespace bruvano {
namespace {
using namespace gui;
using namespace testgui;

struct Move {
    const char* date;
    int lent;
    int returned;
    const char* place;
    bool milled;
    int code;
};

class MillingDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::CreateMovementsTable();
        // The worked example: 42 lends 10, returns 6 at A3, lends 4 and returns 4 at B1
        // (milled), returns 2 at C2; 43 has bins waiting at C2 too.
        Add({{"05-10-2024", 10, 0, "", false, 42},
             {"12-10-2024", 0, 6, "A3", false, 42},
             {"20-10-2024", 4, 4, "B1", true, 42},
             {"20-10-2024", 0, 2, "C2", false, 42},
             {"01-09-2024", 0, 7, "C2", false, 43},
             {"01-10-2024", 5, 0, "", false, 50}});
    }
    void TearDown() override {
        try {
            Tables::CloseAll();
        } catch (...) {
        }
        Prg().PRG_LVOP = 9;
    }
    static void Add(const std::vector<Move>& moves) {
        test::AppendMovements(moves);
    }
    static std::string Milled(uint32_t recno) {
        Handle* h = OpenedTable(APRI_DB(kMovementsTable));
        if (!h) return "not open";
        h->Goto(recno);
        std::string s = std::string(h->Get("MOLE").Logical() ? "T " : "F ") + h->Get("DATAMOLE").AsDate().Format();
        h->Close();
        return s;
    }
    // Message boxes are recorded and answered from the queue (true when it is empty); on the
    // GUI thread.
    void HookBoxes() {
        OnGui([this] {
            SetMsgBoxHook([this](const MsgBoxRequest& r) {
                boxes.push_back(r);
                if (answers.empty()) return true;
                bool a = answers.front();
                answers.erase(answers.begin());
                return a;
            });
        });
    }
    // MOL_BRV from a posted message, as the bar button starts it; waits for the focus in the
    // location field.
    std::shared_ptr<MillingDialog> OpenDialog() {
        returned = false;
        PostGui([this] {
            MOL_BRV();
            returned = true;
        });
        std::shared_ptr<MillingDialog> m;
        WaitFor(
            [&] {
                m = OpenMilling();
                return m && m->oDlg && m->oDlg->hWnd && m->oLoca->hWnd && GetFocus() == m->oLoca->hWnd;
            },
            "milling dialog up, focus on the location");
        return m;
    }
    // Stands in for the producers picker: the typed code is taken when it is not 0.
    static void PickByCode(const std::shared_ptr<MillingDialog>& m) {
        OnGui([&] {
            m->picker = [](ProducerBuffers& b, TGet&, const ProducerLabels&) {
                const double code = std::atof(b.aSRCFOR.c_str());
                if (code == 0) return false;
                b.aCODFOR = code;
                FOR_DATI(b);
                return true;
            };
        });
    }
    // Chooses the producer by typing his code in the producer field and leaving it.
    void ChooseProducer(const std::shared_ptr<MillingDialog>& m, const std::string& code) {
        PickByCode(m);
        if (Focus() != H(m->oProd)) Key(VK_TAB);
        ASSERT_EQ(Focus(), H(m->oProd));
        Type(code);
        Key(VK_TAB);
    }
    // The cells the list shows for row n.
    static std::vector<std::string> Cells(const std::shared_ptr<MillingDialog>& m, int n) {
        return Read<std::vector<std::string>>([&] {
            // The row's line as the painter asks for it, the cursor left where it is.
            auto* src = static_cast<ArraySource*>(m->oBrw->Source());
            const long at = src->nAt;
            src->nAt = n;
            std::vector<std::string> v;
            for (const Value& c : m->oBrw->bLine(*m->oBrw)) v.push_back(RTrim(c.Text()));
            src->nAt = at;
            return v;
        });
    }
    static HWND H(const std::shared_ptr<TWindow>& w) {
        return Read<HWND>([&] { return w->hWnd; });
    }

    // The texts of the boxes shown so far.
    std::vector<std::string> Boxes() {
        return Read<std::vector<std::string>>([this] {
            std::vector<std::string> v;
            for (const auto& b : boxes) v.push_back(b.text);
            return v;
        });
    }

    std::vector<MsgBoxRequest> boxes;
    std::vector<bool> answers;
    bool returned = false;

private:
    test::ScratchWorkingFolder folder_{"bruvano_milling"};
};

TEST_F(MillingDialogTest, OffersTheWaitingRowsAndMillsOnATypedDateNotYetLeft) {
    RunGui([this] {
        HookBoxes();
        auto m = OpenDialog();
        ASSERT_TRUE(m);
        EXPECT_EQ(Read<std::string>([&] { return m->oDlg->GetText(); }), kMillingTitle);
        EXPECT_EQ(Read<std::vector<MillRow>>([&] { return m->rows; }), std::vector<MillRow>{EmptyMillRow()});
        // A location names the producer of its first waiting movement; only his field changes.
        Type("a3");
        Key(VK_TAB);
        EXPECT_EQ(Read<std::string>([&] { return m->prod.aSRCFOR; }), "    42");
        EXPECT_EQ(Focus(), H(m->oProd));
        // Leaving it chooses him: his waiting movements, unmarked, and the focus on the list.
        PickByCode(m);
        Key(VK_TAB);
        EXPECT_EQ(Read<double>([&] { return m->prod.aCODFOR; }), 42);
        EXPECT_EQ(Focus(), H(m->oBrw));
        EXPECT_EQ(Cells(m, 1), (std::vector<std::string>{"12-10-2024", "      6", "A3", "", ""}));
        EXPECT_EQ(Cells(m, 2), (std::vector<std::string>{"20-10-2024", "      2", "C2", "", ""}));
        EXPECT_EQ(Read<size_t>([&] { return m->rows.size(); }), 2u);
        // Enter on a row marks it, a second Enter unmarks it.
        EXPECT_EQ(Read<long>([&] { return m->CurrentRow(); }), 1);
        Key(VK_RETURN);
        EXPECT_EQ(Cells(m, 1)[4], " OK");
        Key(VK_RETURN);
        EXPECT_EQ(Cells(m, 1)[4], "");
        // A click marks the clicked row; one on the header marks nothing.
        const HWND list = H(m->oBrw);
        const int rowHeight = Read<int>([&] { return m->oBrw->nRowHeight(); });
        PostMessageW(list, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(20, rowHeight * 2 + 3));
        PostMessageW(list, WM_LBUTTONUP, 0, MAKELPARAM(20, rowHeight * 2 + 3));
        Idle();
        Click(list);
        EXPECT_EQ(Cells(m, 1)[4], "");
        EXPECT_EQ(Cells(m, 2)[4], " OK");
        // A date typed in its field and not left; F12 marks all and F9 mills from the field.
        Click(H(m->oDate));
        ASSERT_EQ(Focus(), H(m->oDate));
        Key(VK_HOME);
        Type("15112024");
        EXPECT_EQ(Read<std::string>([&] { return m->oDate->oGet.Buffer(); }), "15-11-2024");
        Key(VK_F12);
        EXPECT_EQ(Cells(m, 2)[4], " OK");
        Key(VK_F9);
        WaitFor([&] { return returned; }, "the dialog closed after the milling");
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].kind, MsgKind::Info);
        EXPECT_EQ(boxes[0].text, kMillingSaved);
        EXPECT_EQ(boxes[0].title, kMillingTitle);
        EXPECT_FALSE(Read<bool>([] { return static_cast<bool>(GETKEY(VK_F9)) || static_cast<bool>(GETKEY(VK_F12)); }));
    });
    EXPECT_EQ(Milled(2), "T 15-11-2024");
    EXPECT_EQ(Milled(4), "T 15-11-2024");
    EXPECT_EQ(Milled(5), "F   -  -    ");
}

// A row marked with a real Enter, then one real click: what was clicked acts at once. The
// cancel button closes the dialog with nothing milled; the milling button mills; a field
// takes the focus and keeps it.
TEST_F(MillingDialogTest, OneClickAfterEnterMarkedARowActsAtOnce) {
    enum class Then { Closed, Milled, FocusStays };
    struct Case {
        const char* what;
        std::function<std::shared_ptr<TWindow>(MillingDialog&)> target;
        Then then;
    } cases[] = {
        {"&ANNULLA", [](MillingDialog& m) { return m.oQuit; }, Then::Closed},
        {"F12 - SELEZIONA TUTTI", [](MillingDialog& m) { return m.oAll; }, Then::FocusStays},
        {"the date field", [](MillingDialog& m) { return m.oDate; }, Then::FocusStays},
        {"the location field", [](MillingDialog& m) { return m.oLoca; }, Then::FocusStays},
        {"F9 - MOLITURA", [](MillingDialog& m) { return m.oMill; }, Then::Milled},  // last: it mills
    };
    RunGui([&] {
        HookBoxes();
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            OnGui([this] { boxes.clear(); });
            auto m = OpenDialog();
            ASSERT_TRUE(m);
            ChooseProducer(m, "42");
            ASSERT_EQ(Focus(), H(m->oBrw));
            const HWND dlg = H(m->oDlg), mill = H(m->oMill);
            Front(dlg);
            PressKey(VK_RETURN);
            ASSERT_TRUE(WaitFor([&] { return m->rows[0].Chosen(); }, "the first row marked"));
            EXPECT_EQ(Cells(m, 1)[4], " OK");
            const HWND target = H(c.target(*m));
            MouseClick(target);
            switch (c.then) {
                case Then::Closed:
                    // Wrongly, the focus went on to the milling button and the dialog stayed.
                    ASSERT_TRUE(WaitFor([&] { return returned || GetFocus() == mill; }, "the click taken"));
                    EXPECT_TRUE(Read<bool>([&] { return returned; })) << "the dialog stayed open";
                    EXPECT_TRUE(Read<bool>([&] { return m->oDlg->nResult == 2; }));
                    if (!Read<bool>([&] { return returned; })) {
                        EndTopDialog();
                        ASSERT_TRUE(WaitFor([&] { return returned; }, "the dialog ended"));
                    }
                    break;
                case Then::Milled:
                    ASSERT_TRUE(WaitFor([&] { return returned; }, "the dialog closed after the milling"));
                    EXPECT_EQ(Boxes(), std::vector<std::string>{kMillingSaved});
                    break;
                case Then::FocusStays:
                    ASSERT_TRUE(WaitFocus([&](HWND f) { return f == target || f == mill; }, "the click taken"));
                    // The check of the list left has run by now: the focus is still there.
                    Idle();
                    EXPECT_EQ(Focus(), target);
                    if (c.target(*m) == m->oAll) {
                        EXPECT_EQ(Cells(m, 2)[4], " OK");
                    }
                    Key(VK_ESCAPE);
                    ASSERT_TRUE(WaitFor([&] { return returned; }, "Escape closed the dialog"));
                    break;
            }
            if (c.then != Then::Milled) {
                EXPECT_TRUE(Boxes().empty());
                // Nothing milled: both movements still wait.
                const std::optional<std::vector<MillRow>> waiting = Read<std::optional<std::vector<MillRow>>>(
                    [] { return WaitingMovements(42); });
                ASSERT_TRUE(waiting.has_value());
                EXPECT_EQ(waiting->size(), 2u);
            }
        }
    });
    EXPECT_EQ(Milled(2), "T " + Date::Today().Format());
}

TEST_F(MillingDialogTest, NothingWaitingClosesTheDialogAndAViewerIsRefused) {
    RunGui([this] {
        HookBoxes();
        auto m = OpenDialog();
        ASSERT_TRUE(m);
        ChooseProducer(m, "50");
        WaitFor([&] { return returned; }, "the dialog closed by itself");
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].kind, MsgKind::Alert);
        EXPECT_EQ(boxes[0].text, kNothingToMill);
        EXPECT_EQ(boxes[0].title, kMillingTitle);
        EXPECT_EQ(m->rows, std::vector<MillRow>{EmptyMillRow()});

        OnGui([] { Prg().PRG_LVOP = 0; });
        EXPECT_FALSE(Read<bool>([] { return MOL_BRV(); }));
        ASSERT_EQ(boxes.size(), 2u);
        EXPECT_EQ(boxes[1].text, kNoPermission);
        EXPECT_EQ(boxes[1].title, Prg().PRG_TIT);
    });
}

TEST_F(MillingDialogTest, RowHeldElsewhereIsReportedAndStaysMarked) {
    Handle* other = OpenedTable(APRI_DB(kMovementsTable));
    ASSERT_NE(other, nullptr);
    other->Goto(2);  // A3
    ASSERT_TRUE(other->Lock());
    RunGui([this, other] {
        HookBoxes();
        auto m = OpenDialog();
        ASSERT_TRUE(m);
        ChooseProducer(m, "42");
        ASSERT_EQ(Focus(), H(m->oBrw));
        OnGui([&] { answers = {false}; });  // Cancel on the busy record
        Key(VK_F12);
        Key(VK_F9);
        WaitFor([&] { return boxes.size() == 2; }, "the lock question and the report");
        EXPECT_EQ(boxes[0].kind, MsgKind::RetryCancel);
        EXPECT_EQ(boxes[1].kind, MsgKind::Alert);
        EXPECT_NE(boxes[1].text.find("SOLO IN PARTE"), std::string::npos);
        EXPECT_NE(boxes[1].text.find("12-10-2024  A3"), std::string::npos);
        // The dialog stays with the row that still waits, marked for another try.
        EXPECT_FALSE(Read<bool>([&] { return returned; }));
        EXPECT_EQ(Read<size_t>([&] { return m->rows.size(); }), 1u);
        EXPECT_EQ(Cells(m, 1)[2], "A3");
        EXPECT_EQ(Cells(m, 1)[4], " OK");
        OnGui([&] { other->Unlock(); });
        Key(VK_F9);
        WaitFor([&] { return returned; }, "the dialog closed after the second try");
        ASSERT_EQ(boxes.size(), 3u);
        EXPECT_EQ(boxes[2].text, kMillingSaved);
    });
    other->Close();
    const std::string today = Date::Today().Format();
    EXPECT_EQ(Milled(2), "T " + today);
    EXPECT_EQ(Milled(4), "T " + today);
}

TEST_F(MillingDialogTest, F3InsideTheDialogDoesNotOpenASecondOne) {
    RunGui([this] {
        HookBoxes();
        int started = 0;
        OnGui([&] {
            RegisterMilling();
            // As the start makes F3 program-wide.
            SETKEY(VK_F3, [](const std::string&, int, TWindow*) -> Answer {
                RunTask("MOL_BRV");
                return 0;
            });
        });
        // From the menu (no hot key running), then F3 inside it.
        returned = false;
        PostGui([&] {
            ++started;
            RunTask("MOL_BRV");
            returned = true;
        });
        std::shared_ptr<MillingDialog> m;
        WaitFor([&] { return (m = OpenMilling()) && m->oLoca->hWnd && GetFocus() == m->oLoca->hWnd; }, "dialog up");
        Key(VK_F3);
        Idle();
        EXPECT_EQ(Read<MillingDialog*>([] { return OpenMilling().get(); }), m.get());
        EXPECT_EQ(Focus(), H(m->oLoca));
        Key(VK_ESCAPE);
        WaitFor([&] { return returned; }, "dialog closed");
        EXPECT_FALSE(Read<bool>([] { return TaskRunning("MOL_BRV"); }));
        EXPECT_TRUE(boxes.empty());
    });
}

}  // namespace
}  // namespace bruvano
