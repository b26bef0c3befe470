// A list on a folder's page with the buttons on the dialog holding the folder, as the milling
// has them: a key the list took before (Enter marking a row, an arrow moving its rows) is not
// taken later for the key that moved the focus. One real click acts at once: a cancel button
// whatever the list's check says, any other button unless that check fails or opens a window.
// Esc in the list leaves the dialog. Driven with real keys and clicks through the input queue.
#include <gtest/gtest.h>

#include "gui/msgbox.h"
#include "gui/win/browse.h"
#include "gui/win/dialog.h"
#include "gui/win/get.h"
#include "gui/win/kit.h"
#include "support/win/harness.h"
#include "support/win/logged_dialog.h"

using namespace bruvano;
using namespace bruvano::gui;
using namespace bruvano::testgui;

namespace {
enum class Check { Pass, Fail, AskInABox };

// A field and a list of three rows on the page; "&SALVA", "&STAMPA" and "&ESCI" (the cancel
// button) on the dialog, in this order. The list's check is the case's; Enter in the list
// marks its row. What acts is logged in order.
struct Form : LoggedDialog {
    std::shared_ptr<TFolder> fld;
    std::shared_ptr<TGet> code;
    std::shared_ptr<TWBrowse> list;
    std::shared_ptr<ArraySource> rows;
    std::shared_ptr<TButton> save, print, quit;
    std::string aCODE = std::string(6, ' ');
    Check check = Check::Pass;

    void Open() {
        PostGui([this] {
            dlg = TDialog::New(TDialog::NewArgs{.nBottom = 16, .nRight = 50, .cTitle = "Molitura"});
            fld = TFolder::New(0.2, 0.5, {" Righe "}, dlg, 180, 90);
            WndPtr page = fld->aDialogs[0];
            code = TGet::New(TGet::NewArgs{.nRow = 4, .nCol = 4, .bSetGet = BindVar(aCODE), .oWnd = page,
                                           .nWidth = 60, .nHeight = 12, .lPixel = true});
            TWBrowse::NewArgs a;
            a.nRow = 20;
            a.nCol = 4;
            a.lPixel = true;
            a.nWidth = 160;
            a.nHeight = 50;
            a.bLine = [this](BrowseNav&) { return std::vector<Value>{Value("riga " + std::to_string(rows->nAt))}; };
            a.aHeaders = {"Riga"};
            a.aColSizes = {120};
            a.oWnd = page;
            a.cAlias = "ARRAY";
            a.bValid = [this](TWindow&) {
                log.push_back("check");
                switch (check) {
                    case Check::Pass: return true;
                    case Check::Fail: return false;
                    case Check::AskInABox: return MSGYESNO("Confermi ?");
                }
                return false;
            };
            list = TWBrowse::New(a);
            rows = list->SetArray([] { return 3L; });
            list->bKeyDown = [this](int nKey, int, TWindow&) -> Answer {
                if (nKey != VK_RETURN) return std::nullopt;
                log.push_back("mark " + std::to_string(rows->nAt));
                return 0;
            };
            auto logged = [this](const char* what) {
                return [this, what](TButton&) { log.push_back(what); };
            };
            save = TButton::New(100, 10, "&SALVA", dlg, logged("save"), 50, 14, false, true);
            print = TButton::New(100, 70, "&STAMPA", dlg, logged("print"), 50, 14, false, true);
            quit = TButton::New(100, 130, "&ESCI", dlg, [this](TButton&) {
                log.push_back("quit");
                dlg->End(2);
            }, 50, 14, false, true, true);
            dlg->Activate(TDialog::ActivateArgs{.lCentered = true, .bInit = [this](TWindow&) -> Answer {
                                                    list->SetFocus();
                                                    return 0;
                                                }});
            returned = true;
        });
        ASSERT_TRUE(WaitFor(
            [this] { return dlg && dlg->hWnd && IsWindowVisible(dlg->hWnd) && GetFocus() == list->hWnd; },
            "the form up, the focus on the list"));
        Front(H(dlg));
    }
};

// After the press of a click was handled: its release too, which is when a button acts.
void WaitReleased() {
    WaitFor([] { return !(GetKeyState(VK_LBUTTON) & 0x8000); }, "the click's release handled");
}
}  // namespace

TEST(ListOnAPage, AClickAfterAKeyTheListTookActsAtOnce) {
    enum class Then { ClickExit, ClickPrint, ExitKey };
    struct Case {
        const char* what;
        int key;  // pressed in the list first
        Check check;
        Then then;
        std::vector<std::string> log;
        bool closed;
    };
    const Case cases[] = {
        {"Enter, then the exit", VK_RETURN, Check::Pass, Then::ClickExit, {"mark 1", "quit"}, true},
        {"Enter, then the exit while the list's check fails", VK_RETURN, Check::Fail, Then::ClickExit,
         {"mark 1", "quit"}, true},
        {"Enter, then the exit's access key", VK_RETURN, Check::Pass, Then::ExitKey, {"mark 1", "quit"}, true},
        {"Down, then the exit", VK_DOWN, Check::Pass, Then::ClickExit, {"quit"}, true},
        {"Enter, then another button", VK_RETURN, Check::Pass, Then::ClickPrint, {"mark 1", "check", "print"}, false},
        {"Down, then another button", VK_DOWN, Check::Pass, Then::ClickPrint, {"check", "print"}, false},
        {"Enter, then another button while the list's check fails", VK_RETURN, Check::Fail, Then::ClickPrint,
         {"mark 1", "check"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RunGui([&] {
            Form f;
            f.check = c.check;
            f.Open();
            const HWND list = f.H(f.list), save = f.H(f.save), print = f.H(f.print);
            PressKey(c.key);
            if (c.key == VK_RETURN)
                ASSERT_TRUE(WaitFor([&] { return !f.log.empty(); }, "the row marked"));
            else
                ASSERT_TRUE(WaitFor([&] { return f.rows->nAt == 2; }, "the list on its second row"));
            if (c.then == Then::ExitKey)
                PressKey('E', false, false, true);
            else
                MouseClick(c.then == Then::ClickExit ? f.H(f.quit) : print);
            // Wrongly, the list's check took the key for the one that moved the focus and sent
            // the focus on to the first button, away from the one clicked.
            ASSERT_TRUE(WaitFor([&] { return f.log.size() >= c.log.size() || GetFocus() == save; }, "the click taken"));
            if (c.then != Then::ExitKey) WaitReleased();
            Idle();
            EXPECT_EQ(f.Log(), c.log);
            EXPECT_EQ(f.Closed(), c.closed);
            if (!c.closed) {
                EXPECT_EQ(Focus(), c.check == Check::Fail ? list : print);
            }
            f.Close();
        });
    }
}

// A check that asks in a box takes the focus away from the clicked button, which then does
// not act, whatever the answer.
TEST(ListOnAPage, AClickWhoseCheckOpensAWindowDoesNotAct) {
    RunGui([] {
        Form f;
        f.check = Check::AskInABox;
        f.Open();
        PressKey(VK_RETURN);
        ASSERT_TRUE(WaitFor([&] { return !f.log.empty(); }, "the row marked"));
        MouseClick(f.H(f.print));
        ASSERT_TRUE(WaitFor([&] { return GetActiveWindow() && GetActiveWindow() != f.dlg->hWnd; }, "the check's box"));
        const HWND box = TopDialog();
        PressKey(VK_RETURN);  // Yes
        ASSERT_TRUE(WaitFor([&] { return !IsWindow(box); }, "the box answered"));
        WaitReleased();
        Idle();
        EXPECT_EQ(f.Log(), (std::vector<std::string>{"mark 1", "check"}));
        EXPECT_FALSE(f.Closed());
        f.Close();
    });
}

// Shift+Tab after the list took Enter goes back to the field before it: the character that
// follows a key is not recorded as a key of its own (Tab's would turn Shift+Tab into Tab).
TEST(ListOnAPage, ShiftTabAfterEnterGoesBack) {
    RunGui([] {
        Form f;
        f.Open();
        const HWND list = f.H(f.list), code = f.H(f.code);
        PressKey(VK_RETURN);
        ASSERT_TRUE(WaitFor([&] { return !f.log.empty(); }, "the row marked"));
        PressKey(VK_TAB, true);
        ASSERT_TRUE(WaitFocus([list](HWND h) { return h != list; }, "Shift+Tab leaving the list"));
        // The check of the list left runs after the focus has moved, and may move it again.
        Idle();
        EXPECT_EQ(Focus(), code);
        EXPECT_EQ(f.Log(), (std::vector<std::string>{"mark 1", "check"}));
        f.Close();
    });
}

// Esc in the list, which takes every key and has a key handler of its own, ends the dialog
// holding the folder as Esc on that dialog does: result 2, and the list's check not run.
TEST(ListOnAPage, EscapeEndsTheDialogHoldingTheFolder) {
    for (const int first : {0, VK_RETURN, VK_DOWN}) {
        SCOPED_TRACE(first == 0 ? "Esc at once" : first == VK_RETURN ? "Enter, then Esc" : "Down, then Esc");
        RunGui([&] {
            Form f;
            f.check = Check::Fail;
            f.Open();
            if (first) {
                PressKey(first);
                WaitFor([&] { return !f.log.empty() || f.rows->nAt == 2; }, "the key taken");
            }
            PressKey(VK_ESCAPE);
            if (WaitFor([&] { return f.returned; }, "Esc ending the dialog")) {
                EXPECT_EQ(Read<int>([&] { return f.dlg->nResult.value_or(-1); }), 2);
                EXPECT_EQ(f.Log(), first == VK_RETURN ? std::vector<std::string>{"mark 1"} : std::vector<std::string>{});
            }
            f.Close();
        });
    }
}
