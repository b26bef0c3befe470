// Buttons reached from the keyboard act as a click on them does: an access key (Alt+letter)
// takes the focused field's text and runs its check first, and Enter or the space bar press
// the push button that has the focus. Driven with real keys through the input queue.
#include <gtest/gtest.h>

#include "gui/msgbox.h"
#include "gui/win/dialog.h"
#include "gui/win/get.h"
#include "gui/win/kit.h"
#include "support/win/harness.h"
#include "support/win/logged_dialog.h"
#include "table/strings.h"

using namespace bruvano;
using namespace bruvano::gui;
using namespace bruvano::testgui;

namespace {
enum class Check { Pass, Fail, AskInABox, OpenAPicker };

// A record dialog in miniature: a code whose check the case decides, a note without one, a
// save button, an exit button with the cancel flag. Everything that acts is logged in order,
// with the code as its variable holds it.
struct Form : LoggedDialog {
    std::shared_ptr<TGet> code, note;
    std::shared_ptr<TButton> save, quit;
    std::string aCODE = std::string(6, ' '), aNOTE = std::string(10, ' ');
    Check check = Check::Pass;
    bool saveEnds = false;      // the save ends the dialog after its message
    bool defaultSave = false;   // the save is the dialog's default button

    void Open() {
        PostGui([this] {
            dlg = TDialog::New(TDialog::NewArgs{.nBottom = 12, .nRight = 40, .cTitle = "Nuovo Prestito"});
            code = TGet::New(TGet::NewArgs{.nRow = 10, .nCol = 10, .bSetGet = BindVar(aCODE), .oWnd = dlg,
                                           .nWidth = 60, .nHeight = 12, .cPict = "@!",
                                           .bValid = [this](TWindow&) { return Checked(); }, .lPixel = true});
            note = TGet::New(TGet::NewArgs{.nRow = 30, .nCol = 10, .bSetGet = BindVar(aNOTE), .oWnd = dlg,
                                           .nWidth = 80, .nHeight = 12, .lPixel = true});
            save = TButton::New(50, 10, "&SALVA", dlg, [this](TButton&) {
                log.push_back("save " + Trim(aCODE));
                if (!saveEnds) return;
                MSGINFO("Salvato !");
                dlg->End(1);
            }, 50, 14, defaultSave, true);
            quit = TButton::New(50, 80, "&ESCI", dlg, [this](TButton&) {
                log.push_back("quit");
                dlg->End(2);
            }, 50, 14, false, true, true);
            dlg->Activate(TDialog::ActivateArgs{.lCentered = true});
            returned = true;
        });
        ASSERT_TRUE(WaitFor([this] { return dlg && dlg->hWnd && IsWindowVisible(dlg->hWnd) && GetFocus() == code->hWnd; },
                            "the form up, the focus on the code"));
        Front(H(dlg));
    }
    bool Checked() {
        log.push_back("check " + Trim(aCODE));
        switch (check) {
            case Check::Pass: return true;
            case Check::Fail: return false;
            case Check::AskInABox: return MSGYESNO("Codice Errato !\r\nConfermi ugualmente ?");
            case Check::OpenAPicker: {
                // No letter of its button is the form's save key.
                auto picker = TDialog::New(TDialog::NewArgs{.nBottom = 8, .nRight = 30, .cTitle = "Seleziona"});
                TButton::New(10, 10, "&Conferma", picker, [picker](TButton&) { picker->End(1); }, 60, 14, false,
                             true);
                picker->Activate(TDialog::ActivateArgs{.lCentered = true});
                return picker->nResult.value_or(2) == 1;
            }
        }
        return false;
    }
};

bool ShownAsDefault(HWND b) {
    return Read<bool>([b] { return (GetWindowLongPtrW(b, GWL_STYLE) & BS_TYPEMASK) == BS_DEFPUSHBUTTON; });
}
}  // namespace

TEST(AccessKeys, ActAsAClickOnTheirButton) {
    struct Case {
        const char* what;
        Check check;
        char key;
        std::vector<std::string> log;
        bool closed;
    };
    const Case cases[] = {
        {"the check passing: the code typed is the code saved", Check::Pass, 'S', {"check 2", "save 2"}, false},
        {"the check failing: the button does not act", Check::Fail, 'S', {"check 2"}, false},
        {"the cancel button: no check, the dialog closes", Check::Fail, 'E', {"quit"}, true},
    };
    for (const Case& c : cases) {
        RunGui([&] {
            Form f;
            f.check = c.check;
            f.Open();
            const HWND code = f.H(f.code);
            TypeText("2");
            ASSERT_TRUE(WaitFor([code] { return Trim(TextOf(code)) == "2"; }, "2 typed")) << c.what;
            PressKey(c.key, false, false, true);
            ASSERT_TRUE(WaitFor([&] { return f.log.size() >= c.log.size(); }, c.what));
            Idle();
            EXPECT_EQ(f.Log(), c.log) << c.what;
            EXPECT_EQ(f.Closed(), c.closed) << c.what;
            if (!c.closed) {
                EXPECT_EQ(Focus(), c.check == Check::Fail ? code : f.H(f.save)) << c.what;
            }
            f.Close();
        });
    }
}

// A check that shows a message or opens a picker takes the focus away from the button, which
// then does not act, whatever the answer: the clerk presses again, as after a click.
TEST(AccessKeys, ACheckThatOpensAWindowStopsThePress) {
    for (Check check : {Check::AskInABox, Check::OpenAPicker}) {
        RunGui([&] {
            Form f;
            f.check = check;
            f.Open();
            TypeText("2");
            PressKey('S', false, false, true);
            ASSERT_TRUE(WaitFor([&] { return GetActiveWindow() && GetActiveWindow() != f.dlg->hWnd; }, "the check's window"));
            const HWND window = TopDialog();
            // Alt+S again while the check's window is up: the form under it does not save.
            PressKey('S', false, false, true);
            Idle();
            EXPECT_EQ(f.Log(), std::vector<std::string>{"check 2"});
            // Yes in the box, the choice in the picker.
            PressKey(check == Check::AskInABox ? VK_RETURN : VK_SPACE);
            ASSERT_TRUE(WaitFor([&] { return !IsWindow(window); }, "the check's window gone"));
            Idle();
            EXPECT_EQ(f.Log(), std::vector<std::string>{"check 2"});
            EXPECT_FALSE(f.Closed());
            // The check passed: the next press saves what it passed.
            Front(f.H(f.dlg));
            PressKey('S', false, false, true);
            ASSERT_TRUE(WaitFor([&] { return f.log.size() >= 2; }, "the second press"));
            EXPECT_EQ(f.Log().back(), "save 2");
            f.Close();
        });
    }
}

// The save's message box is up: a second Alt+S reaches the box, not the form, and the
// movement is saved once.
TEST(AccessKeys, ASecondPressWhileTheSavesMessageIsUpSavesOnce) {
    RunGui([] {
        Form f;
        f.saveEnds = true;
        f.Open();
        TypeText("7");
        PressKey('S', false, false, true);
        ASSERT_TRUE(WaitFor([&] { return GetActiveWindow() && GetActiveWindow() != f.dlg->hWnd; }, "the save's message"));
        PressKey('S', false, false, true);
        PressKey(VK_RETURN);
        ASSERT_TRUE(WaitFor([&] { return f.returned; }, "the form closed after the message"));
        EXPECT_EQ(f.Log(), (std::vector<std::string>{"check 7", "save 7"}));
    });
}

TEST(PushButtons, EnterAndSpaceOnTheFocusedButtonPressIt) {
    for (int key : {VK_RETURN, VK_SPACE}) {
        RunGui([&] {
            Form f;
            f.Open();
            const HWND save = f.H(f.save), note = f.H(f.note);
            TypeText("3");
            // Enter in a field moves on and presses nothing, also onto a button.
            PressKey(VK_RETURN);
            ASSERT_TRUE(WaitFocus([note](HWND h) { return h == note; }, "Enter moved to the note"));
            EXPECT_FALSE(ShownAsDefault(save));
            PressKey(VK_RETURN);
            ASSERT_TRUE(WaitFocus([save](HWND h) { return h == save; }, "Enter moved onto the save"));
            Idle();
            EXPECT_EQ(f.Log(), std::vector<std::string>{"check 3"});
            // The focused push button is drawn as the one Enter presses, and is pressed.
            EXPECT_TRUE(ShownAsDefault(save));
            PressKey(key);
            ASSERT_TRUE(WaitFor([&] { return f.log.size() == 2; }, "the press"));
            EXPECT_EQ(f.Log().back(), "save 3");
            // The focus on the exit button: that one is the default, the save no longer.
            PressKey(VK_TAB);
            ASSERT_TRUE(WaitFocus([&](HWND h) { return h == f.quit->hWnd; }, "Tab onto the exit"));
            EXPECT_FALSE(ShownAsDefault(save));
            EXPECT_TRUE(ShownAsDefault(f.H(f.quit)));
            PressKey(key);
            ASSERT_TRUE(WaitFor([&] { return f.returned; }, "the exit pressed"));
            EXPECT_EQ(f.Log().back(), "quit");
        });
    }
}

// A dialog's own default button gives the look to a focused push button and takes it back
// when the focus goes to a field, where Enter presses it again after the check.
TEST(PushButtons, TheDialogsDefaultButtonComesBackWhenAFieldHasTheFocus) {
    RunGui([] {
        Form f;
        f.defaultSave = true;
        f.Open();
        const HWND save = f.H(f.save), quit = f.H(f.quit), code = f.H(f.code);
        EXPECT_TRUE(ShownAsDefault(save));
        OnGui([&] { ::SetFocus(quit); });
        EXPECT_TRUE(ShownAsDefault(quit));
        EXPECT_FALSE(ShownAsDefault(save));
        OnGui([&] { ::SetFocus(code); });
        Idle();
        EXPECT_FALSE(ShownAsDefault(quit));
        EXPECT_TRUE(ShownAsDefault(save));
        TypeText("4");
        PressKey(VK_RETURN);
        ASSERT_TRUE(WaitFor([&] { return f.log.size() == 2; }, "Enter in the code pressed the default"));
        EXPECT_EQ(f.Log(), (std::vector<std::string>{"check 4", "save 4"}));
        f.Close();
    });
}
