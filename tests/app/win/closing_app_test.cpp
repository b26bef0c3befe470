// Requests to close the main window while a dialog of the program is up, by every message
// that brings one: refused unasked, the dialog back in front, what was typed in it kept. While
// a window that is not modal is up (a preview) the close asks once, and Yes ends the program.
#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/gendbf.h"
#include "app/win/mainwin.h"
#include "app/win/program_run.h"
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
#include "table/date.h"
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

// The page pictures a preview keeps in the temporary folder.
std::vector<std::string> PageFiles(const std::filesystem::path& temp) {
    std::vector<std::string> v;
    for (const auto& e : std::filesystem::directory_iterator(temp))
        if (e.path().extension() == ".emf") v.push_back(e.path().filename().string());
    return v;
}

// How the clerk brings up a preview: F4 (the situation, whose key waits for the preview to
// close) or the privacy notice of the producers list's first producer (which nothing waits for).
void SituationPreview(test::Program& p, HWND main) { p.Keys(main, {VK_F4}); }
void PrivacyPreview(test::Program& p, HWND main) {
    p.Keys(main, {VK_F1});
    const HWND list = p.WaitChild(main, "ARCHIVIO PRODUTTORI");
    ASSERT_NE(list, nullptr) << "no producers list";
    HWND button = nullptr;
    for (HWND h : test::Descendants(list, "TBTNBMP"))
        if (TextOf(h).rfind("Privacy", 0) == 0) button = h;
    ASSERT_NE(button, nullptr) << "no Privacy button";
    p.Click(button);
}

// A preview up when the main window is asked to close, by the task bar's close command or a
// bare close request, the other asking again while the question is up: one "Fine Lavoro ?"
// all the same, and Yes ends the program, the preview closed first with its page files.
TEST_F(CloseRequests, UnderAPreviewOneQuestionAndYesEndsTheProgram) {
    if (!HavePrinter()) GTEST_SKIP() << "no test printer in this prefix";
    const std::filesystem::path work = std::filesystem::current_path();
    GEN_DBF();
    // Producer 1, whose six full bins wait for the mill.
    const std::vector<std::pair<const char*, std::vector<std::pair<const char*, Value>>>> rows = {
        {kProducersTable, {{"CODFOR", Value(1)}, {"DESFOR", Value("ROSSI MARIO")}}},
        {kMovementsTable,
         {{"CODFOR", Value(1)}, {"DESFOR", Value("ROSSI MARIO")}, {"DATAREG", Value(*Date::Parse("15-10-2024"))},
          {"RESI", Value(6)}, {"LOCAZIO", Value("C3")}}},
    };
    for (const auto& [table, fields] : rows) {
        Handle* h = OpenedTable(APRI_DB(table));
        ASSERT_NE(h, nullptr);
        ASSERT_TRUE(h->Append());
        for (const auto& [name, value] : fields) h->Put(name, value);
        h->Commit();
        h->Close();
    }
    Tables::CloseAll();
    const struct {
        const char* name;
        void (*open)(test::Program&, HWND);
        UINT first;
        WPARAM firstCode;
        UINT second;
        WPARAM secondCode;
    } cases[] = {
        {"F4: the task bar's close, then a close request", SituationPreview, WM_SYSCOMMAND, SC_CLOSE, WM_CLOSE, 0},
        {"F4: a close request, then the task bar's close", SituationPreview, WM_CLOSE, 0, WM_SYSCOMMAND, SC_CLOSE},
        {"privacy: a close request, then the task bar's close", PrivacyPreview, WM_CLOSE, 0, WM_SYSCOMMAND, SC_CLOSE},
    };
    auto isBox = [](HWND h) { return ClassOf(h) == "#32770" && GetDlgItem(h, IDYES) != nullptr; };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::ScratchFolder temp("bruvano_pages");
        test::Program p(test::RealProgram(), work, {{"TEMP", temp.Path().string()}, {"TMP", temp.Path().string()}});
        ASSERT_TRUE(p.Started());
        const HWND main = p.WaitWindow(L"OLEIFICIO");
        ASSERT_NE(main, nullptr) << "the main window never showed";
        c.open(p, main);
        ASSERT_NE(p.WaitWindow(L"Anteprima "), nullptr) << "no preview";
        ASSERT_TRUE(p.WaitUntil([&] { return !PageFiles(temp.Path()).empty(); })) << "no page file in the temporary folder";

        PostMessageW(main, c.first, c.firstCode, 0);
        const HWND box = p.WaitBox(L"Gestione Bruvano", IDYES);
        ASSERT_NE(box, nullptr) << "no question";
        std::string question;
        for (HWND t : test::Descendants(box, "Static")) question += TextOf(t);
        EXPECT_EQ(question, kEndQuestion);
        // The other request has its answer while the question is up, and no question of its own.
        DWORD_PTR answer = 0;
        EXPECT_TRUE(SendMessageTimeoutW(main, c.second, c.secondCode, 0, SMTO_NORMAL, testgui::kWatchdogMs, &answer))
            << "the second request waits on a second question";
        EXPECT_EQ(p.Windows(L"Gestione Bruvano", isBox), std::vector<HWND>{box});
        p.Click(GetDlgItem(box, IDYES));
        EXPECT_EQ(p.WaitExit(), std::optional<DWORD>(0)) << "the program did not end" << p.State(main);
        EXPECT_EQ(PageFiles(temp.Path()), std::vector<std::string>{});
    }
}

}  // namespace
}  // namespace bruvano
