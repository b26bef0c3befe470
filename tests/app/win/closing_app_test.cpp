// Requests to close the main window while a dialog of the program is up, by every message
// that brings one: refused unasked, the dialog back in front, what was typed in it kept.
#include <gtest/gtest.h>

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "app/win/mainwin.h"
#include "app/win/program_state.h"
#include "bins/movement_entry.h"
#include "bins/movements.h"
#include "gui/msgbox.h"
#include "gui/win/mdi.h"
#include "producers/fortable.h"
#include "shell/mainparts.h"
#include "shell/settings.h"
#include "shell/tables.h"
#include "support/scratch.h"
#include "support/win/harness.h"
#include "table/strings.h"

namespace bruvano {
namespace {
using namespace gui;
using namespace testgui;

constexpr const char* kNewMovement = "Nuovo Prestito/Restituzione Bruvano";

class CloseRequests : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(test::ReadyToStart()); }
    void TearDown() override {
        test::EndProgram();
    }
    std::vector<std::string> Boxes() { return Read<std::vector<std::string>>([this] { return boxes; }); }

    std::vector<std::string> boxes;
    test::ScratchWorkingFolder folder_{"bruvano_closing"};
};

// F2 open with a movement half typed (a producer chosen, the bins lent typed and not yet left)
// and another window in front: the close command a task bar's "Chiudi finestra" sends, a
// close request and the end of the session (asked of the dialog and of the main window, as
// Windows asks every window) are each refused without "Fine Lavoro ?", the dialog comes to the
// front and the movement is saved whole afterwards. With no dialog up, a close asks again.
TEST_F(CloseRequests, AreRefusedWhileADialogIsUpAndNothingTypedIsLost) {
    RunGui([&] {
        // "Fine Lavoro ?" answered No: a close that asks leaves the program running to be seen.
        OnGui([this] {
            SetMsgBoxHook([this](const MsgBoxRequest& r) {
                boxes.push_back(r.text);
                return false;
            });
        });
        ASSERT_TRUE(test::StartProgram());
        OnGui([] {
            Handle* p = OpenedTable(APRI_DB(kProducersTable));
            p->Append();
            p->Put("CODFOR", Value(1));
            p->Put("DESFOR", Value("ROSSI MARIO"));
            p->Commit();
            p->Close();
        });
        const HWND main = Read<HWND>([] { return MainParts().OMAINWIN->hWnd; });
        Front(main);
        PressKey(VK_F2);
        ASSERT_TRUE(WaitDialogReady(kNewMovement));
        const HWND dlg = TopDialog();
        const HWND producer = Focus();
        TypeText("1");
        PressKey(VK_TAB);
        ASSERT_TRUE(WaitFor([producer] { const HWND f = GetFocus(); return f && f != producer && Trim(TextOf(f)) == "0"; },
                            "producer 1 chosen"));
        const HWND lent = Focus();
        TypeText("5");
        ASSERT_TRUE(WaitFor([lent] { return Trim(TextOf(lent)) == "5"; }, "the bins lent typed"));

        // Another program's window in front, as when the clerk turns to the task bar.
        const HWND other = Read<HWND>([] {
            return CreateWindowExW(0, L"STATIC", L"Altro programma", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 50, 50, 300, 200,
                                   nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
        });
        ASSERT_NE(other, nullptr);
        auto endSession = [main, dlg] {
            return Read<bool>([main, dlg] {
                // Windows asks the window on top first; a yes from any lets the session end.
                const LRESULT fromDialog = SendMessageW(dlg, WM_QUERYENDSESSION, 0, 0);
                const LRESULT fromMain = IsWindow(main) ? SendMessageW(main, WM_QUERYENDSESSION, 0, 0) : TRUE;
                return fromDialog == FALSE && fromMain == FALSE;
            });
        };
        const std::pair<const char*, std::function<void()>> requests[] = {
            {"the task bar's close", [main] { PostMessageW(main, WM_SYSCOMMAND, SC_CLOSE, 0); }},
            {"a close request", [main] { PostMessageW(main, WM_CLOSE, 0, 0); }},
            {"the end of the session", [endSession] { EXPECT_TRUE(endSession()) << "the session may end"; }},
        };
        for (const auto& [what, request] : requests) {
            SCOPED_TRACE(what);
            OnGui([other] { SetForegroundWindow(other); });
            ASSERT_TRUE(WaitFor([other] { return GetForegroundWindow() == other; }, "the other window in front"));
            request();
            Idle();
            EXPECT_EQ(Boxes(), std::vector<std::string>{});
            ASSERT_TRUE(Read<bool>([main, dlg] { return IsWindow(main) && IsWindow(dlg); })) << "closed";
            EXPECT_TRUE(WaitFor([dlg] { return GetForegroundWindow() == dlg; }, "the dialog in front"));
            EXPECT_EQ(Trim(TextOf(lent)), "5");
        }
        OnGui([other] { DestroyWindow(other); });

        Front(dlg);
        MouseClick(ButtonOf(dlg, "&SALVA"));
        ASSERT_TRUE(WaitFor([dlg] { return !IsWindow(dlg); }, "the movement saved"));
        EXPECT_EQ(Boxes(), std::vector<std::string>{kMovementSaved});
        EXPECT_EQ(Read<std::string>([] {
                      Handle* m = OpenedTable(APRI_DB(kMovementsTable));
                      m->GoTop();
                      const std::string row = m->Eof() ? "none"
                                                       : NumberText(m->Get("CODFOR").Number()) + "|" +
                                                             NumberText(m->Get("DATI").Number());
                      m->Close();
                      return row;
                  }),
                  "1|5");
        // No dialog up: the close asks, and No keeps the program.
        OnGui([this] { boxes.clear(); });
        PostMessageW(main, WM_SYSCOMMAND, SC_CLOSE, 0);
        ASSERT_TRUE(WaitFor([this] { return !boxes.empty(); }, "the question"));
        EXPECT_EQ(Boxes(), std::vector<std::string>{kEndQuestion});
        EXPECT_TRUE(Read<bool>([main] { return IsWindow(main) != FALSE; }));
        test::CloseProgram();
    });
}

}  // namespace
}  // namespace bruvano
