// The real start under Wine: the main window in a fresh working folder, the tables it
// creates, the archive check from its menu task, the window's caption, bar and close
// question, the notice and progress windows, and a busy table taken once the other lets go.
#include "app/win/mainwin.h"

#include <gtest/gtest.h>
#include <commctrl.h>

#include <chrono>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>

#include "app/gendbf.h"
#include "app/win/program_state.h"
#include "bins/movements.h"
#include "config/config.h"
#include "gui/msgbox.h"
#include "gui/text.h"
#include "gui/win/dialog.h"
#include "operators/optable.h"
#include "producers/fortable.h"
#include "shell/archive.h"
#include "shell/listkit.h"
#include "shell/mainparts.h"
#include "shell/registry.h"
#include "shell/settings.h"
#include "shell/tables.h"
#include "shell/ui.h"
#include "support/scratch.h"
#include "support/win/harness.h"
#include "taxcodes/comuni.h"


namespace bruvano {
namespace {
using namespace gui;
using namespace testgui;

// Reads the whole file as bytes; a file that cannot be opened yields an empty string, because the
// stream's buffer reports end of input at once.
std::string ReadFile(const std::string& name) {
    std::ifstream f(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

// Each test runs in its own scratch working folder (folder_) with the registry cleared first.
// answers, boxes and onBox are filled by the message-box hook on the GUI thread and reach the test
// through OnGui or Read.
class MainStart : public ::testing::Test {
protected:
    void SetUp() override {
        ClearRegistry();  // the start without any archive's steps
    }
    void TearDown() override { test::EndProgram(); }
    // Message boxes answer from the queue (true when it is empty) and are recorded; runs on
    // the GUI thread, read through OnGui.
    void HookBoxes() {
        // onBox runs before an answer is taken, so a test can react the moment a box appears, for
        // example by arming a timer that frees a busy table while the box is still waiting.
        SetMsgBoxHook([this](const MsgBoxRequest& r) {
            boxes.push_back(r);
            if (onBox) onBox(r);
            if (answers.empty()) return true;
            // Answers are used first in, first out: {false, true} says No to the first box and Yes
            // to the second.
            bool a = answers.front();
            answers.pop_front();
            return a;
        });
    }
    void Start() {
        // After the window is created, Idle lets its queued start-up messages run, so the checks
        // that follow see a finished window.
        OnGui([] { StartMainWindow(); });
        Idle();
    }
    void Close(bool yes) {
        // The answer is queued before the close is posted, so the "Fine Lavoro ?" box it triggers
        // takes this answer rather than the default Yes.
        OnGui([&] { answers = {yes}; });
        PostGui([] {
            // If the main window is already gone, nothing is sent, so a second Close after a Yes
            // does nothing.
            if (auto w = MainParts().OMAINWIN; w && w->hWnd) w->SendMsg(WM_SYSCOMMAND, SC_CLOSE, 0);
        });
        Idle();
    }
    std::vector<std::string> BoxTexts() {
        // Copies the texts on the GUI thread so that boxes is never read while the hook appends to
        // it.
        return Read<std::vector<std::string>>([this] {
            std::vector<std::string> v;
            for (const auto& b : boxes) v.push_back(b.text);
            return v;
        });
    }
    // Field list and tag list of a table as text.
    static std::string Layout(const char* table) {
        // Tables are opened through APRI_DB, and their fields and tags are numbered from 1. The
        // handle is closed before returning so that no table stays open, which the FreeSlot checks
        // depend on.
        Handle* h = OpenedTable(APRI_DB(table));
        if (!h) return "not open";
        std::string s;
        for (int i = 1; i <= h->FieldCount(); ++i) {
            const FieldInfo& f = h->Field(i);
            // A field named X of type T, width 6 and no decimals gives "X:T6.0 ", with the
            // trailing space as a separator.
            s += f.name + ":" + f.type + std::to_string(f.width) + "." + std::to_string(f.decimals) + " ";
        }
        for (int n = 1; n <= h->TagCount(); ++n) s += h->TagName(n) + "=" + h->TagKey(n) + " ";
        h->Close();
        return s;
    }
    // Builds the same text as Layout from the definitions. Equal strings therefore mean the same
    // fields and tags, in the same order, with the same widths and keys.
    static std::string Expected(const std::vector<FieldDef>& fields, const std::vector<TagDef>& tags) {
        std::string s;
        for (const auto& f : fields)
            s += f.name + ":" + f.type + std::to_string(f.width) + "." + std::to_string(f.decimals) + " ";
        for (const auto& t : tags) {
            std::string key = t.key;
            s += std::string(t.name) + "=" + key + " ";
        }
        return s;
    }

    std::deque<bool> answers;
    std::vector<MsgBoxRequest> boxes;
    std::function<void(const MsgBoxRequest&)> onBox;
    test::ScratchWorkingFolder folder_{"bruvano_main"};
};

// The first start must create all four tables with their indexes and ask nothing. A second start
// over those files must leave the snapshotted files byte for byte the same and keep BRUVANO.CDX's
// write time.
TEST_F(MainStart, FirstStartCreatesTheArchivesAndASecondCreatesNothing) {
    RunGui([&] {
        HookBoxes();
        Start();
        for (const char* f : {"COMUNI", "FORNITO", "OPERATOR", "BRUVANO"}) {
            EXPECT_TRUE(std::filesystem::exists(std::string(f) + ".DBF")) << f;
            EXPECT_TRUE(std::filesystem::exists(std::string(f) + ".CDX")) << f;
        }
        OnGui([] {
            EXPECT_EQ(Layout("COMUNI"), Expected(MunicipalityFields(), MunicipalityTags()));
            EXPECT_EQ(Layout("FORNITO"), Expected(ProducerFields(), ProducerTags()));
            EXPECT_EQ(Layout("OPERATOR"), Expected(OperatorFields(), OperatorTags()));
            EXPECT_EQ(Layout("BRUVANO"), Expected(MovementFields(), MovementTags()));
        });
        EXPECT_TRUE(BoxTexts().empty());  // no CONFIG.MEM: the defaults, no question
        EXPECT_EQ(Read<int>([] { return Tables::FreeSlot(); }), 1);  // no table left open
        Close(true);
        // Yes to the end question destroys the main window, which leaves hWnd null.
        EXPECT_EQ(Read<HWND>([] { return MainParts().OMAINWIN->hWnd; }), nullptr);
    });
    // The snapshot is taken only after the first program has ended, so no open handle can still be
    // writing to these files.
    std::vector<std::string> before;
    for (const char* f : {"COMUNI.DBF", "COMUNI.CDX", "FORNITO.CDX", "OPERATOR.CDX", "BRUVANO.CDX"})
        before.push_back(ReadFile(f));
    const auto stamp = std::filesystem::last_write_time("BRUVANO.CDX");
    // Resets the shared parts so the second start builds its window from scratch instead of
    // reusing the closed one.
    MainParts() = MainWindowParts{};
    RunGui([&] {
        HookBoxes();
        // GEN_DBF returns 0 because every table and index already exists. The next test gets 1
        // once an index has been removed.
        OnGui([] { EXPECT_EQ(GEN_DBF(), 0); });
        Start();
        Close(true);
    });
    std::vector<std::string> after;
    for (const char* f : {"COMUNI.DBF", "COMUNI.CDX", "FORNITO.CDX", "OPERATOR.CDX", "BRUVANO.CDX"})
        after.push_back(ReadFile(f));
    EXPECT_EQ(after, before);
    EXPECT_EQ(std::filesystem::last_write_time("BRUVANO.CDX"), stamp);
}

TEST_F(MainStart, AMissingIndexAloneIsRebuiltAndTheCheckPacks) {
    RunGui([&] {
        HookBoxes();
        Start();
        // Two producers, one of them deleted; one movement deleted.
        OnGui([] {
            Handle* h = OpenedTable(APRI_DB("FORNITO"));
            // Producer 1 is kept and producer 2 is marked deleted, giving the pack something to
            // remove.
            for (int code : {1, 2}) {
                ASSERT_TRUE(h->Append());
                h->Put("CODFOR", Value(code));
                if (code == 2) h->Delete();
                h->Commit();
            }
            h->Close();
            Handle* m = OpenedTable(APRI_DB("BRUVANO"));
            ASSERT_TRUE(m->Append());
            m->Delete();
            m->Close();
        });
        // Only one index goes missing; its table and every other file stay in place.
        std::filesystem::remove("OPERATOR.CDX");
        // The start-up check rebuilds every index (no pack happens at start... but the
        // rebuild packs: the deleted records go).
        OnGui([] { EXPECT_EQ(GEN_DBF(), 1); });
        // The rebuilt index must have the defined tags, not just exist on disk.
        EXPECT_TRUE(std::filesystem::exists("OPERATOR.CDX"));
        OnGui([] { EXPECT_EQ(Layout("OPERATOR"), Expected(OperatorFields(), OperatorTags())); });
        // The archive check from the menu: yes, then the counts.
        OnGui([&] {
            Handle* h = OpenedTable(APRI_DB("FORNITO"));
            ASSERT_TRUE(h->Append());
            h->Put("CODFOR", Value(3));
            h->Delete();
            h->Close();
            boxes.clear();
            answers = {true, true};
        });
        // The task is posted, not run directly, so that its boxes appear while the test thread
        // waits for them.
        PostGui([] { RunTask("IND_DBF"); });
        ASSERT_TRUE(WaitFor([&] { return boxes.size() >= 2; }, "the archive check's message"));
        Idle();
        auto texts = BoxTexts();
        EXPECT_EQ(texts[0], kArchiveCheckQuestion);
        // With producers 2 and 3 deleted and packed, one producer remains. The deleted movement is
        // gone and no operator was ever added, so both counts are zero. Lines are separated by
        // "\r".
        EXPECT_NE(texts[1].find("In Archivio ci sono:\r1 FORNITORE\r0 OPERATORI\r0 MOVIMENTI BRUVANO\r"),
                  std::string::npos)
            << texts[1];
        OnGui([] {
            Handle* h = OpenedTable(APRI_DB("FORNITO"));
            // A record count of 1 shows the deleted records were physically removed. The integrity
            // check shows the rebuilt index matches the packed table.
            EXPECT_EQ(h->RecCount(), 1u);
            EXPECT_TRUE(h->CheckIntegrity().ok);
            h->Close();
        });
        Close(true);
    });
}

TEST_F(MainStart, CaptionBarCloseQuestionAndHotKeys) {
    // The company names are saved into the working folder before the start. The caption joins them
    // with no space: "OLEIFICIOROSSI - Release " plus the version.
    CompanyConfig c;
    c.rag1 = "OLEIFICIO";
    c.rag2 = "ROSSI";
    std::string err;
    ASSERT_TRUE(SaveConfig(std::filesystem::current_path(), c, &err)) << err;
    RunGui([&] {
        HookBoxes();
        Start();
        EXPECT_EQ(Read<std::string>([] { return MainParts().OMAINWIN->GetText(); }),
                  "OLEIFICIOROSSI - Release " + Prg().PRG_VER);
        EXPECT_EQ(Read<std::string>([] { return Prg().PRG_TIT; }), Prg().PRG_NAM);
        auto bar = Read<std::vector<std::string>>([] {
            // Each button is written as caption|tooltip|width, with "|group" added when the button
            // starts a group.
            std::vector<std::string> v;
            for (const auto& b : MainParts().OMAINBAR->Buttons())
                v.push_back(b->cCaption + "|" + b->cToolTip.value_or("") + "|" + std::to_string(b->nWidth()) +
                            (b->lGroup ? "|group" : ""));
            return v;
        });
        EXPECT_EQ(Read<int>([] { return MainParts().OMAINBAR->nBtnHeight; }), 70);
        EXPECT_EQ(bar, (std::vector<std::string>{"Produttori|F1 - Archivio Produttori|75|group",
                                                  "Bruvano|F2 - Prestito/Restituzione Bruvano|75|group",
                                                  "Molitura|F3 - Molitura Bruvano Pieni|75|group",
                                                  "Situazione|F4 - Situazione Bruvano Pieni|75|group"}));
        // The menu: the operators' item only with operator management on.
        EXPECT_EQ(Read<int>([] { return GetMenuItemCount(MainParts().OMAINWIN->oMenu->Handle()); }), 7);
        EXPECT_EQ(Read<int>([] { return GetMenuItemCount(GetSubMenu(MainParts().OMAINWIN->oMenu->Handle(), 0)); }),
                  1);
        // The message bar: folder and banner first, then keyboard, date and clock.
        auto items = Read<std::vector<std::string>>([] {
            std::vector<std::string> v;
            // Only the first 8 characters of each item are compared, because the later ones change
            // with folder, date and time.
            for (const auto& i : MainParts().OMAINMSG->aItem) v.push_back(i->cMsg.substr(0, 8));
            return v;
        });
        ASSERT_EQ(items.size(), 7u);
        EXPECT_EQ(items[0], "Archivi:");
        // The folder named is the one the tables are opened in: the working folder.
        const std::string folder = Read<std::string>([] { return MainParts().OMAINMSG->aItem[0]->cMsg; });
        wchar_t cwd[MAX_PATH] = {};
        GetCurrentDirectoryW(MAX_PATH, cwd);
        EXPECT_EQ(folder, "Archivi: " + Narrow(cwd) + "\\");
        // substr(9) drops "Archivi: " (8 characters plus a space), leaving the folder with its
        // trailing backslash. FORNITO.DBF is then looked up in that folder.
        EXPECT_TRUE(std::filesystem::exists(Widen(folder.substr(9)) + L"FORNITO.DBF")) << folder;
        // Items 2, 3 and 4 are the keyboard indicators "Num", "Caps" and "Ins".
        EXPECT_EQ(items[2] + items[3] + items[4], "NumCapsIns");
        // The date label ends inside the bar, maximised and restored alike: placed for the
        // desktop's width alone, the restored window cut its year.
        auto label = [] {
            // Converts the label's screen rectangle into the bar's client coordinates;
            // MapWindowPoints treats the RECT as two points.
            RECT bar{}, r{};
            GetClientRect(MainParts().OMAINBAR->hWnd, &bar);
            GetWindowRect(MainParts().OMAINDATA->hWnd, &r);
            MapWindowPoints(nullptr, MainParts().OMAINBAR->hWnd, reinterpret_cast<POINT*>(&r), 2);
            return std::pair<RECT, RECT>{bar, r};
        };
        auto [bar0, at0] = Read<std::pair<RECT, RECT>>(label);
        EXPECT_EQ(at0.left, DateLabelLeft(Prg().PRG_WDT));
        EXPECT_LE(at0.right, bar0.right);
        OnGui([] { ShowWindow(MainParts().OMAINWIN->hWnd, SW_RESTORE); });
        Idle();
        auto [bar1, at1] = Read<std::pair<RECT, RECT>>(label);
        EXPECT_LT(bar1.right, bar0.right) << "the window was not restored";
        EXPECT_LE(at1.right, bar1.right);
        // The gap between the label's right edge and the bar's right edge stays the same after the
        // bar narrows, so the label follows the right edge.
        EXPECT_EQ(bar1.right - at1.right, bar0.right - at0.right);
        // A hot key with no task behind it yet says so; one with a task runs it.
        int runs = 0;
        OnGui([&] { RegisterTask("BRV_NEW", [&] { ++runs; }); });
        Key(VK_F2, Read<HWND>([] { return MainParts().OMAINWIN->oWndClient->hWnd; }));
        Key(VK_F1, Read<HWND>([] { return MainParts().OMAINWIN->oWndClient->hWnd; }));
        Idle();
        EXPECT_EQ(runs, 1);
        EXPECT_EQ(BoxTexts(), std::vector<std::string>{kNotAvailable});
        OnGui([&] { RegisterTask("BRV_NEW", nullptr); boxes.clear(); });
        // "Fine Lavoro ?": No keeps everything, Yes closes.
        Close(false);
        EXPECT_NE(Read<HWND>([] { return MainParts().OMAINWIN->hWnd; }), nullptr);
        Close(true);
        auto kinds = Read<std::vector<std::string>>([&] {
            std::vector<std::string> v;
            for (const auto& b : boxes) v.push_back(b.text + "|" + b.title + (b.kind == MsgKind::YesNo ? "|yesno" : ""));
            return v;
        });
        const std::string q = std::string(kEndQuestion) + "|" + Prg().PRG_TIT + "|yesno";
        EXPECT_EQ(kinds, (std::vector<std::string>{q, q}));
        EXPECT_EQ(Read<HWND>([] { return MainParts().OMAINWIN->hWnd; }), nullptr);
    });
}

// The close box, Alt+F4 and a close request from another program (what a task manager's "end
// task" sends) all ask "Fine Lavoro ?"; No keeps the window. A close request while a modal
// window of the program is up leaves everything as it is, unasked.
TEST_F(MainStart, EveryWayOfClosingTheMainWindowAsks) {
    RunGui([&] {
        HookBoxes();
        Start();
        const HWND main = Read<HWND>([] { return MainParts().OMAINWIN->hWnd; });
        // Scans the top 60 rows and the right-most 120 columns of the window, working leftwards,
        // for the point that hit-tests as the close button. It returns {-1,-1} when no such point
        // is found.
        auto closeBox = [main] {
            return Read<POINT>([main] {
                RECT r{};
                GetWindowRect(main, &r);
                for (int y = r.top; y < r.top + 60; ++y)
                    for (int x = r.right - 1; x > r.right - 120; --x)
                        if (SendMessageW(main, WM_NCHITTEST, 0, MAKELPARAM(x, y)) == HTCLOSE) return POINT{x, y};
                return POINT{-1, -1};
            });
        };
        // A posted WM_CLOSE, a real Alt+F4 keystroke and a click on the caption's close button are
        // all answered No in turn.
        const std::pair<const char*, std::function<void()>> ways[] = {
            {"a close request", [main] { PostMessageW(main, WM_CLOSE, 0, 0); }},
            {"Alt+F4",
             [main] {
                 Front(main);
                 PressKey(VK_F4, false, false, true);
             }},
            {"the close box",
             [main, closeBox] {
                 Front(main);
                 const POINT at = closeBox();
                 ASSERT_GE(at.x, 0) << "no close box on the caption";
                 OnGui([at] { ClickAtScreen(at); });
             }},
        };
        int asked = 0;
        for (const auto& [what, close] : ways) {
            OnGui([&] { answers = {false}; });
            close();
            // asked holds the number of boxes seen so far, so each way must add exactly one new
            // question.
            EXPECT_TRUE(WaitFor([&] { return static_cast<int>(boxes.size()) > asked; }, std::string(what) + " asked"));
            Idle();
            asked = static_cast<int>(BoxTexts().size());
            EXPECT_EQ(BoxTexts().back(), kEndQuestion) << what;
            EXPECT_TRUE(Read<bool>([main] { return IsWindow(main) != 0; })) << what << ": No closed the window";
        }
        EXPECT_EQ(asked, 3);
        // A modal window up: the request is refused without a question.
        bool modalDone = false;
        // Activate is modal and does not return until the dialog ends, so it runs from a posted
        // call. modalDone only becomes true after the dialog closes.
        PostGui([&] {
            auto dlg = TDialog::New(TDialog::NewArgs{.nBottom = 8, .nRight = 30, .cTitle = "Prova"});
            dlg->Activate(TDialog::ActivateArgs{.lCentered = true});
            modalDone = true;
        });
        ASSERT_TRUE(WaitFor([] { return OwnWindowTitled("Prova") != nullptr; }, "the modal window"));
        PostMessageW(main, WM_CLOSE, 0, 0);
        Idle();
        // The box count is unchanged, meaning the close request raised no question while the modal
        // window was up.
        EXPECT_EQ(static_cast<int>(BoxTexts().size()), asked);
        EXPECT_TRUE(Read<bool>([main] { return IsWindow(main) != 0; }));
        EndTopDialog();
        // Waiting for modalDone makes sure the modal loop has returned before the final close is
        // sent.
        ASSERT_TRUE(WaitFor([&] { return modalDone; }, "the modal window closed"));
        // Yes to the close request ends the program.
        OnGui([&] { answers = {true}; });
        PostMessageW(main, WM_CLOSE, 0, 0);
        EXPECT_TRUE(WaitFor([main] { return !IsWindow(main); }, "the main window closed"));
        EXPECT_EQ(BoxTexts().back(), kEndQuestion);
    });
}

TEST_F(MainStart, NoticeAndProgressWindows) {
    RunGui([&] {
        HookBoxes();
        Start();
        OnGui([] {
            auto notice = BOXMSG(Prg().PRG_TIT, "Generazione Archivio Produttori in corso ...", "seconda riga");
            // The notice is the client area's only child. Its caption is the program title, and it
            // has no system menu to close it from.
            auto kids = MainParts().OMAINWIN->oWndClient->aWnd;
            ASSERT_EQ(kids.size(), 1u);
            HWND h = kids[0]->hWnd;
            RECT r{};
            GetWindowRect(h, &r);
            EXPECT_EQ(r.right - r.left, 640);
            EXPECT_EQ(r.bottom - r.top, 92);  // 64 + 28.8
            EXPECT_EQ(GetWindowLongW(h, GWL_STYLE) & WS_SYSMENU, 0);
            EXPECT_EQ(kids[0]->GetText(), Prg().PRG_TIT);
            // Releasing the notice destroys its window and removes it from the client's child
            // list.
            notice.reset();
            EXPECT_TRUE(MainParts().OMAINWIN->oWndClient->aWnd.empty());
        });
        OnGui([] {
            // The progress window is found by its title, and its meter and label by their window
            // classes.
            auto p = Ui().OpenProgress(kArchiveCheckTitle);
            HWND dlg = FindWindowW(nullptr, Widen(kArchiveCheckTitle).c_str());
            ASSERT_NE(dlg, nullptr);
            HWND meter = FindWindowExW(dlg, nullptr, L"msctls_progress32", nullptr);
            ASSERT_NE(meter, nullptr);
            EXPECT_EQ(SendMessageW(meter, PBM_GETRANGE, FALSE, 0) > 0, true);
            p->Label().SetText("Ricostruzione Indice PRODUTTORI in corso ...");
            p->Meter().Set(50);
            HWND label = FindWindowExW(dlg, nullptr, L"STATIC", nullptr);
            EXPECT_EQ(TextOf(label), "Ricostruzione Indice PRODUTTORI in corso ...");
            p.reset();
            // SysRefresh lets the destruction started by p.reset() be processed before IsWindow is
            // checked.
            SysRefresh();
            EXPECT_FALSE(IsWindow(dlg));
        });
        Close(true);
    });
}

// Set only by LetGo. It is read right after APRI_DB returns to show that the open succeeded after
// the other handle had closed.
bool g_letGo = false;
void CALLBACK LetGo(HWND, UINT, UINT_PTR id, DWORD) {
    // A thread timer with no window fires from whatever message loop is running, including the one
    // behind the retry box. Killing it at once makes it fire only one time.
    KillTimer(nullptr, id);
    if (Handle* o = Tables::Find("OTHER")) o->Close();
    g_letGo = true;
}

// Another handle holds the producers exclusively; Retry keeps trying while the windows go on,
// and the open succeeds once the other lets go.
TEST_F(MainStart, ABusyTableIsTakenOnceTheOtherLetsGo) {
    RunGui([&] {
        HookBoxes();
        Start();
        std::string name;
        OnGui([&] {
            // The "OTHER" handle opens the producers exclusively (true), so the later APRI_DB
            // finds the table busy.
            ASSERT_NE(Tables::Open("FORNITO", "OTHER", true, 200), nullptr);
            answers = {true};
            // The other lets go a little later, while the retries wait.
            onBox = [](const MsgBoxRequest&) {
                // Each box arms a 700 ms timer; the single queued Retry answer leaves later
                // attempts waiting on that release.
                SetTimer(nullptr, 0, 700, LetGo);
            };
        });
        g_letGo = false;
        bool openedAfter = false;
        OnGui([&] {
            name = APRI_DB("FORNITO");
            openedAfter = g_letGo;
        });
        auto texts = BoxTexts();
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_EQ(texts[0], OpenBusyText("FORNITO"));
        EXPECT_EQ(Read<std::string>([&] { return boxes[0].title; }), kOpenBusyTitle);
        EXPECT_EQ(Read<bool>([&] { return boxes[0].kind == MsgKind::RetryCancel; }), true);
        // FOR_1 is the name APRI_DB is expected to give to the producers' table.
        EXPECT_EQ(name, "FOR_1");
        EXPECT_NE(Read<Handle*>([&] { return OpenedTable(name); }), nullptr);
        EXPECT_TRUE(openedAfter);  // taken by a retry once the other had let go
        OnGui([&] { onBox = nullptr; });
        Close(true);
    });
}

// ---- another instance: this test program started again as the holder of a table ----

std::string g_release;
// Creates or empties a file to use as a flag between the two processes. A failure to create it is
// ignored, and the waiting side simply times out.
void Touch(const std::string& p) {
    HANDLE h = CreateFileA(p.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
}
void CALLBACK Release(HWND, UINT, UINT_PTR id, DWORD) {
    // Fires once and raises the release flag that the holder process is polling for.
    KillTimer(nullptr, id);
    Touch(g_release);
}

// Holds the producers exclusively until told to let go.
TEST(ShellChild, Holder) {
    // The variable is set only around the parent's CreateProcess call, so a normal run of the
    // suite skips this test.
    const char* dir = std::getenv("BRUVANO_SHELL_CHILD");
    if (!dir) GTEST_SKIP() << "started by the two-instance test only";
    Handle* h = Tables::Open(std::string(dir) + "\\FORNITO", "FOR_1", true);
    ASSERT_NE(h, nullptr);
    Touch(std::string(dir) + "\\held");
    // Polls every 10 ms, at most 3000 times (about 30 s), for the release flag. It then closes the
    // table and exits, whether or not the flag appeared.
    for (int i = 0; i < 3000 && !std::filesystem::exists(std::string(dir) + "\\release"); ++i) Sleep(10);
    h->Close();
}

// Another process, started from this same test program, holds the producers. The busy box's timer
// raises the release flag, and a retry then opens the table.
TEST_F(MainStart, AnotherInstanceHoldingATableLetsGoDuringTheRetries) {
    RunGui([&] {
        HookBoxes();
        Start();
        EXPECT_EQ(Read<int>([] { return Tables::FreeSlot(); }), 1);
        const std::string dir = std::filesystem::current_path().string();
        g_release = dir + "\\release";
        char exe[MAX_PATH] = {};
        GetModuleFileNameA(nullptr, exe, MAX_PATH);
        std::string cmd = std::string("\"") + exe + "\" --gtest_filter=ShellChild.Holder --gtest_brief=1";
        // The child inherits the environment when it is created. Clearing the variable right after
        // keeps Holder skipped in this process.
        SetEnvironmentVariableA("BRUVANO_SHELL_CHILD", dir.c_str());
        STARTUPINFOA si{};
        si.cb = sizeof si;
        PROCESS_INFORMATION pi{};
        const BOOL started = CreateProcessA(exe, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi);
        SetEnvironmentVariableA("BRUVANO_SHELL_CHILD", nullptr);
        ASSERT_TRUE(started);
        // Waits up to about 30 s for the child to report that it holds the table before opening it
        // here.
        for (int i = 0; i < 3000 && !std::filesystem::exists(dir + "\\held"); ++i) Sleep(10);
        ASSERT_TRUE(std::filesystem::exists(dir + "\\held"));
        std::string name;
        OnGui([&] {
            answers = {true};
            // The 500 ms timer raises the release flag while the retry box is up. The child sees
            // it within one 10 ms poll and closes its handle, so the retry succeeds.
            onBox = [](const MsgBoxRequest&) { SetTimer(nullptr, 0, 500, Release); };
            name = APRI_DB("FORNITO");
            onBox = nullptr;
        });
        auto texts = BoxTexts();
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_EQ(texts[0], OpenBusyText("FORNITO"));
        EXPECT_NE(Read<Handle*>([&] { return OpenedTable(name); }), nullptr);
        // An exit code of 0 means the child's Holder test passed, including its exclusive open.
        EXPECT_EQ(WaitForSingleObject(pi.hProcess, 20000), WAIT_OBJECT_0);
        DWORD code = 1;
        GetExitCodeProcess(pi.hProcess, &code);
        EXPECT_EQ(code, 0u);
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
        Close(true);
    });
}

}  // namespace
}  // namespace bruvano
