// A record dialog in full, driven as the user drives it: edit fields, the sex combo box and
// tab pages; Enter and the default button; numbers typed and corrected after a failed check;
// hot keys in fields with a nested dialog; a message box inside a nested modal dialog; the
// font counts a modal dialog gives back.
#include <gtest/gtest.h>

#include <deque>

#include "gui/msgbox.h"
#include "gui/runonce.h"
#include "gui/win/combobox.h"
#include "gui/win/dialog.h"
#include "gui/win/gdi.h"
#include "gui/win/get.h"
#include "gui/win/kit.h"
#include "support/win/harness.h"
#include "table/strings.h"

using namespace bruvano;
using namespace bruvano::gui;
using namespace bruvano::testgui;

namespace {

// The producer dialog in miniature: name (checked, upper case), sex combo with an edit part
// mapping its word to a letter, town on page 1; notes on page 2; save and exit buttons.
struct Producer {
    // Each control is kept in a shared pointer so the test thread can reach its hWnd and members
    // through Read after the GUI thread has built it.
    std::shared_ptr<TDialog> dlg;
    std::shared_ptr<TFolder> fld;
    std::shared_ptr<TGet> name, town;
    std::shared_ptr<TComboBox> sex;
    std::shared_ptr<TMultiGet> notes;
    std::shared_ptr<TButton> save, quit;
    // The bound variables are padded with spaces, so the tests compare them with RTrim or substr:
    // twenty for the name and town, ten for the sex word, one for the sex letter. The notes start
    // empty, so they can be compared exactly.
    std::string aDESFOR = std::string(20, ' '), aCITTA = std::string(20, ' ');
    std::string aSESSO = " ", aSESSODES = std::string(10, ' '), aNOTEFOR;
    // The counters are bumped on the GUI thread and read from the test thread through Read. The
    // name's check bumps checks, the save button bumps saves, and the combo's bChange bumps
    // changes.
    int checks = 0, saves = 0, changes = 0;
    // This is set on the GUI thread only after Activate returns. Tests wait on it as the sign that
    // the dialog has ended.
    bool returned = false;

    // The dialog is built and activated inside PostGui, because Activate does not return until the
    // dialog ends. Open then waits from the test thread for the window to show, and puts the focus
    // on the name itself so every test starts from there.
    void Open() {
        PostGui([this] {
            dlg = TDialog::New(TDialog::NewArgs{.nBottom = 33.7, .nRight = 95, .cTitle = "Nuovo Produttore"});
            // The folder has two pages. aDialogs[0] is the first page and holds name, sex and
            // town; aDialogs[1] holds the notes.
            fld = TFolder::New(0.2, 0.5, {" Dati Produttore ", " Annotazioni "}, dlg, 400, 220);
            auto page = fld->aDialogs[0];
            // The "@!" picture is what turns the typed "rossi" into "ROSSI" in the end-to-end
            // test.
            name = TGet::New(TGet::NewArgs{.nRow = 1, .nCol = 10, .bSetGet = BindVar(aDESFOR), .oWnd = page,
                                           .nWidth = 200, .nHeight = 20, .cPict = "@!",
                                           .bValid = [this](TWindow&) {
                                               ++checks;
                                               // An all-space name trims to empty and is refused,
                                               // so the name as first opened never passes.
                                               return !RTrim(aDESFOR).empty();
                                           }});
            // The combo is bound to the ten-character word. Its bChange maps the whole trimmed
            // word to a one-letter code; any other text sets nothing, so the letter keeps its last
            // value.
            sex = TComboBox::New(TComboBox::NewArgs{
                .nRow = 3, .nCol = 10, .bSetGet = BindVar(aSESSODES), .aItems = {"MASCHIO", "FEMMINA"},
                .nWidth = 100, .nHeight = 80, .oWnd = page,
                .bChange = [this](TComboBox&, const std::string& t) {
                    ++changes;
                    if (RTrim(t) == "MASCHIO") aSESSO = "M";
                    if (RTrim(t) == "FEMMINA") aSESSO = "F";
                },
                .nStyle = 2});
            // The town's picture also upper-cases: "bari" typed is stored as "BARI".
            town = TGet::New(TGet::NewArgs{.nRow = 5, .nCol = 10, .bSetGet = BindVar(aCITTA), .oWnd = page,
                                           .nWidth = 200, .nHeight = 20, .cPict = "@K!"});
            // The notes go on the second page, and the end-to-end test reaches them only after
            // SetOption(2).
            notes = TMultiGet::New(1, 1, BindVar(aNOTEFOR), fld->aDialogs[1], 300, 120);
            // Save ends the dialog with 1 and quit ends it with 2. The tests read these back
            // through nResult to tell which button closed it.
            save = TButton::New(12.8, 1.5, "&SALVA", dlg, [this](TButton&) {
                ++saves;
                dlg->End(1);
            }, 52, 18);
            // Quit is built with one more true argument than save. The cancel test expects it to
            // leave without running the name's check.
            quit = TButton::New(12.8, 12, "&ESCI", dlg, [this](TButton&) { dlg->End(2); }, 52, 18, false, false,
                                true);
            dlg->Activate(TDialog::ActivateArgs{.lCentered = true});
            returned = true;
        });
        // The wait is only for visibility. The focus is set by the next two lines, not assumed
        // from the dialog's own start.
        WaitFor([this] { return dlg && dlg->hWnd && IsWindowVisible(dlg->hWnd); }, "producer dialog up");
        OnGui([this] { name->SetFocus(); });
        WaitFor([this] { return GetFocus() == name->hWnd; }, "focus on the name");
    }
    // Reads the handle on the GUI thread, where the control was built.
    HWND H(const std::shared_ptr<TWindow>& w) const {
        return Read<HWND>([&] { return w->hWnd; });
    }
    HWND SexEdit() const {
        // This gives null while the combo has no edit part, so a comparison with Focus() fails
        // instead of dereferencing nothing.
        return Read<HWND>([&] { return sex->oGet ? sex->oGet->hWnd : nullptr; });
    }
    // A choice from the dropped list, as the list reports it.
    void Pick(int item) {
        OnGui([&] {
            // CB_SETCURSEL takes a zero-based index, so Pick(1) selects MASCHIO and Pick(2)
            // selects FEMMINA.
            SendMessageW(sex->hWnd, CB_SETCURSEL, item - 1, 0);
            // A selection made by message sends no CBN_SELCHANGE of its own. The notification is
            // sent to the parent by hand, as a real pick from the list would send it.
            SendMessageW(GetParent(sex->hWnd), WM_COMMAND, MAKEWPARAM(sex->nId, CBN_SELCHANGE),
                         reinterpret_cast<LPARAM>(sex->hWnd));
        });
        // Lets the GUI thread finish what the notification set off before the caller reads aSESSO.
        Idle();
    }
};

}  // namespace

TEST(RecordDialog, TypedValuesChecksComboAndPagesEndToEnd) {
    RunGui([] {
        Producer p;
        p.Open();
        // Tab out of the empty name: the check refuses and the focus comes back.
        Key(VK_TAB);
        EXPECT_EQ(Focus(), p.H(p.name));
        // One Tab runs the check exactly once, and the refusal keeps the focus on the name.
        EXPECT_EQ(Read<int>([&] { return p.checks; }), 1);
        // A click on the save button does not act while the check fails.
        Click(p.H(p.save));
        EXPECT_EQ(Read<int>([&] { return p.saves; }), 0);
        EXPECT_EQ(Focus(), p.H(p.name));
        // Typed in lower case, kept in upper case; Tab reaches the combo box's edit part.
        Type("rossi");
        Key(VK_TAB);
        ASSERT_EQ(Focus(), p.SexEdit());
        // By the time the combo's edit part has the focus, the name has already been written to
        // its variable in upper case.
        EXPECT_EQ(RTrim(Read<std::string>([&] { return p.aDESFOR; })), "ROSSI");
        // Typing F and leaving chooses FEMMINA: the letter reaches the sex variable.
        Type("F");
        Key(VK_TAB);
        EXPECT_EQ(Focus(), p.H(p.town));
        // The letter comes from the word FEMMINA reaching bChange, even though the bound word
        // still holds only the typed "F". nAt 2 is the second item, counted from one as Pick
        // counts.
        EXPECT_EQ(Read<std::string>([&] { return p.aSESSO; }), "F");
        EXPECT_EQ(RTrim(Read<std::string>([&] { return p.aSESSODES; })), "F");
        EXPECT_EQ(Read<int>([&] { return p.sex->nAt; }), 2);
        // Passing through again without typing is no new choice.
        int changes = Read<int>([&] { return p.changes; });
        // ::SetFocus is the Win32 call on the edit part's handle, not the control's own SetFocus.
        OnGui([&] { ::SetFocus(p.sex->oGet->hWnd); });
        Idle();
        ASSERT_EQ(Focus(), p.SexEdit());
        Key(VK_TAB);
        EXPECT_EQ(Focus(), p.H(p.town));
        // An unchanged count shows that leaving without typing calls bChange no more.
        EXPECT_EQ(Read<int>([&] { return p.changes; }), changes);
        // Picking from the list: MASCHIO, then FEMMINA, each stores its letter.
        OnGui([&] { ::SetFocus(p.sex->oGet->hWnd); });
        Idle();
        // Each pick goes through bChange: M after the first and F after the second. The bound word
        // then holds the full item text.
        p.Pick(1);
        EXPECT_EQ(Read<std::string>([&] { return p.aSESSO; }), "M");
        p.Pick(2);
        EXPECT_EQ(Read<std::string>([&] { return p.aSESSO; }), "F");
        EXPECT_EQ(RTrim(Read<std::string>([&] { return p.aSESSODES; })), "FEMMINA");
        // Text naming no item leaves the letter as it was.
        Type("X");
        Key(VK_TAB);
        EXPECT_EQ(Read<std::string>([&] { return p.aSESSO; }), "F");
        ASSERT_EQ(Focus(), p.H(p.town));
        Type("bari");
        // The second page: the notes field takes its text.
        OnGui([&] {
            // The town is left by this move of the focus, which is what writes "bari" into aCITTA.
            // Only the first four of its twenty characters are compared.
            p.fld->SetOption(2);
            p.notes->SetFocus();
        });
        Idle();
        EXPECT_EQ(Read<std::string>([&] { return p.aCITTA.substr(0, 4); }), "BARI");
        // The text is set straight on the window, not typed. The save click then takes the focus
        // away, and the test expects aNOTEFOR to hold that text unpadded.
        OnGui([&] { SetWindowTextW(p.notes->hWnd, L"Olive taggiasche"); });
        Click(p.H(p.save));
        WaitFor([&] { return p.returned; }, "save ended the dialog");
        // 1 is the code the save button passes to End.
        EXPECT_EQ(Read<int>([&] { return p.dlg->nResult.value_or(-1); }), 1);
        EXPECT_EQ(Read<int>([&] { return p.saves; }), 1);
        // The dialog's loop has ended by now, so the variables are read without Read.
        EXPECT_EQ(RTrim(p.aDESFOR), "ROSSI");
        EXPECT_EQ(RTrim(p.aCITTA), "BARI");
        EXPECT_EQ(p.aSESSO, "F");
        EXPECT_EQ(p.aNOTEFOR, "Olive taggiasche");
    });
}

TEST(RecordDialog, CancelButtonAndEscapeLeaveWithoutTheCheck) {
    // Each way gets its own RunGui and its own fresh Producer, so the counters start at zero in
    // both runs.
    for (bool viaEscape : {false, true}) {
        RunGui([viaEscape] {
            Producer p;
            p.Open();
            if (viaEscape)
                Key(VK_ESCAPE);
            else
                Click(p.H(p.quit));
            WaitFor([&] { return p.returned; }, "dialog left");
            // The streamed flag tells in a failure report which of the two ways was running.
            EXPECT_EQ(Read<int>([&] { return p.checks; }), 0) << viaEscape;
            EXPECT_EQ(Read<int>([&] { return p.dlg->nResult.value_or(-1); }), 2);
            EXPECT_EQ(Read<int>([&] { return p.saves; }), 0);
        });
    }
}

// This dialog has a single button, built with a true flag that the test relies on for Enter to
// press it. The code field's check is driven by ok.
TEST(RecordDialog, EnterPressesTheDefaultButtonOnlyWhenTheCheckPasses) {
    RunGui([] {
        std::shared_ptr<TDialog> dlg;
        std::shared_ptr<TGet> code, desc;
        std::string aCode = std::string(5, ' '), aDesc = std::string(10, ' ');
        int presses = 0;
        // ok starts false, so the first Enter meets a refusing check.
        bool ok = false;
        bool returned = false;
        PostGui([&] {
            dlg = TDialog::New(TDialog::NewArgs{.nBottom = 10, .nRight = 40, .cTitle = "Codice"});
            code = TGet::New(TGet::NewArgs{.nRow = 1, .nCol = 2, .bSetGet = BindVar(aCode), .oWnd = dlg, .nWidth = 80,
                                           .nHeight = 20, .bValid = [&](TWindow&) { return ok; }});
            desc = TGet::New(TGet::NewArgs{.nRow = 3, .nCol = 2, .bSetGet = BindVar(aDesc), .oWnd = dlg,
                                           .nWidth = 80, .nHeight = 20});
            TButton::New(6, 2, "&OK", dlg, [&](TButton&) {
                ++presses;
                dlg->End(1);
            }, 52, 18, true);
            dlg->Activate();
            returned = true;
        });
        WaitFor([&] { return dlg && dlg->hWnd && code->hWnd && GetFocus() == code->hWnd; }, "focus on the code");
        Type("3");
        // With the check refusing, Enter neither presses the button nor moves on. The dialog stays
        // open and the focus stays on the code.
        Key(VK_RETURN);
        EXPECT_EQ(Read<int>([&] { return presses; }), 0);
        EXPECT_EQ(Focus(), Read<HWND>([&] { return code->hWnd; }));
        EXPECT_FALSE(Read<bool>([&] { return returned; }));
        OnGui([&] { ok = true; });
        // Once ok is true, the same key presses the button, which ends the dialog with 1.
        Key(VK_RETURN);
        WaitFor([&] { return returned; }, "Enter pressed the default button");
        // After returned, presses and aCode are read directly, since the dialog's loop is over.
        EXPECT_EQ(presses, 1);
        EXPECT_EQ(RTrim(aCode), "3");
    });
}

// Every number picture of the program's screens, reached with the real mouse and keyboard in
// every way the focus and the caret arrive: the number typed is the number stored.
TEST(NumberFields, TheNumberTypedIsStoredHoweverTheCaretArrives) {
    const char* pictures[] = {"@E 999", "@E 99999", "9", "@K 99999", "@E 999,999"};
    // Each Way is one route by which the focus, and with it the caret, reaches a number field
    // before the digits are typed.
    enum Way { kClick, kClickHome, kTab, kEnter, kClickAgain, kRefresh };
    const std::pair<Way, const char*> ways[] = {{kClick, "a click"}, {kClickHome, "a click and Home"},
                                                {kTab, "Tab"}, {kEnter, "Enter"},
                                                {kClickAgain, "a second click"}, {kRefresh, "a picker's Refresh"}};
    RunGui([&] {
        std::shared_ptr<TDialog> dlg;
        std::shared_ptr<TGet> text;
        std::vector<std::shared_ptr<TGet>> numbers;
        std::string aText = std::string(10, ' ');
        // The vector is sized before any BindVar, and it is never resized, so each field stays
        // bound to its own element; numbers[i] is bound to values[i].
        std::vector<double> values(std::size(pictures), 0);
        bool returned = false;
        PostGui([&] {
            dlg = TDialog::New(TDialog::NewArgs{.nBottom = 20, .nRight = 40, .cTitle = "Numeri"});
            text = TGet::New(TGet::NewArgs{.nRow = 1, .nCol = 2, .bSetGet = BindVar(aText), .oWnd = dlg,
                                           .nWidth = 80, .nHeight = 12});
            for (size_t i = 0; i < std::size(pictures); ++i)
                numbers.push_back(TGet::New(TGet::NewArgs{.nRow = 3.0 + 2 * i, .nCol = 2,
                                                          .bSetGet = BindVar(values[i]), .oWnd = dlg, .nWidth = 80,
                                                          .nHeight = 12, .cPict = pictures[i]}));
            dlg->Activate();
            returned = true;
        });
        ASSERT_TRUE(WaitFor([&] { return dlg && dlg->hWnd && GetFocus() == text->hWnd; }, "the dialog"));
        const HWND hDlg = Read<HWND>([&] { return dlg->hWnd; }), hText = Read<HWND>([&] { return text->hWnd; });
        Front(hDlg);
        for (size_t i = 0; i < std::size(pictures); ++i) {
            const HWND field = Read<HWND>([&] { return numbers[i]->hWnd; });
            // The picture "9" leaves room for a single digit, so 7 is typed there. Every other
            // picture gets 10, which stod reads back as 10.0.
            const std::string typed = std::string(pictures[i]) == "9" ? "7" : "10";
            for (auto [way, how] : ways) {
                const std::string what = std::string(pictures[i]) + " after " + how;
                OnGui([&] {
                    // Each round starts from zero shown in the field. The focus goes either to the
                    // control before the field in tab order, GetNextDlgTabItem with TRUE, so that
                    // Tab or Enter moves into it, or to the text field, so that a click arrives
                    // from outside.
                    values[i] = 0;
                    numbers[i]->Refresh();
                    ::SetFocus(way == kTab || way == kEnter ? GetNextDlgTabItem(hDlg, field, TRUE) : hText);
                });
                switch (way) {
                    case kClick: MouseClick(field); break;
                    case kClickHome:
                        MouseClick(field);
                        PressKey(VK_HOME);
                        break;
                    case kTab: PressKey(VK_TAB); break;
                    case kEnter: PressKey(VK_RETURN); break;
                    case kClickAgain:
                        MouseClick(field);
                        // The focus is awaited after the first click, so the second click lands on
                        // a field that already has the focus.
                        ASSERT_TRUE(WaitFocus([field](HWND f) { return f == field; }, what));
                        MouseClick(field);
                        break;
                    // The field is focused with 5 typed into it, then reset to zero from code as a
                    // picker would. The 10 typed next must replace that, not follow the 5.
                    case kRefresh:
                        MouseClick(field);
                        TypeText("5");
                        ASSERT_TRUE(WaitFor([field] { return Trim(TextOf(field)) == "5"; }, what + ": 5 typed"));
                        OnGui([&] {
                            numbers[i]->VarPut(0);
                            numbers[i]->Refresh();
                        });
                        break;
                }
                ASSERT_TRUE(WaitFocus([field](HWND f) { return f == field; }, what));
                TypeText(typed);
                ASSERT_TRUE(WaitFor([&] { return Trim(TextOf(field)) == typed; }, what + ": " + typed + " shown"))
                    << TextOf(field);
                // The click on the text field takes the focus away, which is what writes the typed
                // value to values[i].
                MouseClick(hText);  // leaving writes the variable
                ASSERT_TRUE(WaitFocus([hText](HWND f) { return f == hText; }, what + ": left"));
                EXPECT_EQ(Read<double>([&] { return values[i]; }), std::stod(typed)) << what;
            }
        }
        // End is posted, not called from the test thread, so it runs inside the dialog's loop on
        // the GUI thread.
        PostGui([&] { dlg->End(2); });  // from the dialog's own loop, which then ends
        WaitFor([&] { return returned; }, "the dialog closed");
    });
}

// A label is no button: a click on it runs no field's check, and where its box reaches over a
// field (as "PROV." and "C.A.P." do in the producer dialog) the click goes to the field. A
// press of a button judges the value the field shows, corrected after a failed check.
TEST(FieldCheck, AClickOnALabelChecksNothingAndAPressJudgesTheValueShown) {
    RunGui([] {
        std::shared_ptr<TDialog> dlg;
        std::shared_ptr<TSay> label;
        std::shared_ptr<TGet> name, count;
        std::shared_ptr<TButton> save;
        std::string aNAME = std::string(10, ' ');
        double aRESI = 0, saved = -1;
        int refusals = 0;
        bool returned = false;
        PostGui([&] {
            dlg = TDialog::New(TDialog::NewArgs{.nBottom = 12, .nRight = 40, .cTitle = "Nuovo Prestito"});
            name = TGet::New(TGet::NewArgs{.nRow = 10, .nCol = 112, .bSetGet = BindVar(aNAME), .oWnd = dlg,
                                           .nWidth = 60, .nHeight = 12, .lPixel = true});
            // The label is 200 wide at column 8, and the count is at column 112 on the same row.
            // The assertion below makes sure the label's box covers the count's centre.
            label = TSay::New(30, 8, "BRUVANO RESI", dlg, 200, 12, nullptr, true);
            count = TGet::New(TGet::NewArgs{.nRow = 30, .nCol = 112, .bSetGet = BindVar(aRESI), .oWnd = dlg,
                                            .nWidth = 60, .nHeight = 12, .cPict = "@K 99999",
                                            .bValid = [&](TWindow&) {
                                                // Only a negative count is refused, and each refusal
                                                // is counted. So -3 is refused once and 2 passes.
                                                if (aRESI >= 0) return true;
                                                ++refusals;
                                                return false;
                                            },
                                            .lPixel = true});
            // saved starts at -1, so saved >= 0 is the sign that the button was pressed.
            save = TButton::New(50, 2, "&SALVA", dlg, [&](TButton&) { saved = aRESI; }, 50, 14, false, true);
            dlg->Activate();
            returned = true;
        });
        ASSERT_TRUE(WaitFor([&] { return dlg && dlg->hWnd && GetFocus() == name->hWnd; }, "the dialog"));
        const HWND field = Read<HWND>([&] { return count->hWnd; }), hLabel = Read<HWND>([&] { return label->hWnd; });
        // The check is run on the GUI thread: is the midpoint of the count's screen rectangle
        // inside the label's rectangle?
        ASSERT_TRUE(Read<bool>([&] {
            RECT l{}, f{};
            GetWindowRect(hLabel, &l);
            GetWindowRect(field, &f);
            return PtInRect(&l, POINT{(f.left + f.right) / 2, (f.top + f.bottom) / 2}) != 0;
        })) << "the label's box should reach over the count";
        Front(Read<HWND>([&] { return dlg->hWnd; }));
        MouseClick(field);
        ASSERT_TRUE(WaitFocus([field](HWND f) { return f == field; }, "a click on the count, under the label's box"));
        TypeText("-3");
        PressKey(VK_TAB);
        // Tab after -3 runs the check, which refuses once and sends the focus back to the count.
        ASSERT_TRUE(WaitFor([&] { return refusals == 1; }, "the check refusing -3"));
        ASSERT_TRUE(WaitFocus([field](HWND f) { return f == field; }, "the focus back on the count"));
        // These keys clear the refused text before 2 is typed. The wait below confirms that the
        // field then shows just "2".
        PressKey('A', false, true);
        PressKey(VK_BACK);
        TypeText("2");
        ASSERT_TRUE(WaitFor([field] { return Trim(TextOf(field)) == "2"; }, "2 shown")) << TextOf(field);
        // On the label's text, left of the count: the system's click lands there, under no control.
        const POINT onLabel = Read<POINT>([hLabel] {
            // The point (5,5) in the label's client area lies on its text, left of the count. It
            // is turned into screen coordinates for the click.
            POINT p{5, 5};
            ClientToScreen(hLabel, &p);
            return p;
        });
        OnGui([onLabel] { ClickAtScreen(onLabel); });
        Idle();
        // The click on the label must not run the count's check or move the focus off the count.
        EXPECT_EQ(Read<int>([&] { return refusals; }), 1) << "a click on the label ran the check";
        EXPECT_EQ(Focus(), field);
        MouseClick(Read<HWND>([&] { return save->hWnd; }));
        ASSERT_TRUE(WaitFor([&] { return saved >= 0; }, "the save"));
        // The press judges the corrected 2 now shown, which passes, so saved is 2 and refusals
        // stay at 1.
        EXPECT_EQ(Read<double>([&] { return saved; }), 2);
        EXPECT_EQ(Read<int>([&] { return refusals; }), 1);
        PostGui([&] { dlg->End(2); });
        WaitFor([&] { return returned; }, "the dialog closed");
    });
}

TEST(HotKeys, HeldKeyAndNestedTaskDoNotStartTheTaskAgain) {
    RunGui([] {
        std::shared_ptr<TDialog> dlg, inner;
        std::shared_ptr<TGet> field, innerField;
        std::string a = std::string(10, ' '), b = std::string(10, ' ');
        int fired = 0, counted = 0;
        TWindow* firedOn = nullptr;
        bool returned = false;
        OnGui([&] {
            // The F3 handler only counts, so auto-repeat can be told apart from the first press.
            SETKEY(VK_F3, [&](const std::string&, int, TWindow*) -> Answer {
                ++counted;
                return 0;
            });
            // F2 opens a list in a nested modal dialog, as the start-up's hot keys do.
            SETKEY(VK_F2, [&](const std::string&, int, TWindow* w) -> Answer {
                ++fired;
                firedOn = w;
                inner = TDialog::New(TDialog::NewArgs{.nBottom = 8, .nRight = 30, .cTitle = "Produttori"});
                innerField = TGet::New(TGet::NewArgs{.nRow = 1, .nCol = 2, .bSetGet = BindVar(b), .oWnd = inner,
                                                     .nWidth = 80, .nHeight = 20});
                inner->Activate();
                return 0;
            });
        });
        PostGui([&] {
            dlg = TDialog::New(TDialog::NewArgs{.nBottom = 10, .nRight = 40, .cTitle = "Movimento"});
            field = TGet::New(TGet::NewArgs{.nRow = 1, .nCol = 2, .bSetGet = BindVar(a), .oWnd = dlg, .nWidth = 80,
                                            .nHeight = 20});
            dlg->Activate();
            returned = true;
        });
        WaitFor([&] { return dlg && dlg->hWnd && field->hWnd && GetFocus() == field->hWnd; }, "field focused");
        // Held down: the first press fires, the auto-repeated one does not.
        KeyHeld(VK_F3);
        // Holding F3 fires the handler once: the repeated key-down is not served again.
        EXPECT_EQ(Read<int>([&] { return counted; }), 1);
        KeyHeld(VK_F2);
        WaitFor([&] { return inner && inner->hWnd && GetFocus() == innerField->hWnd; }, "nested dialog up");
        EXPECT_EQ(Read<int>([&] { return fired; }), 1);
        // The handler receives the control that had the focus, here the outer field.
        EXPECT_EQ(Read<TWindow*>([&] { return firedOn; }), Read<TWindow*>([&] { return field.get(); }));
        // Pressed again inside the task's own dialog: the task is running, it does not nest.
        Key(VK_F2);
        // F2 inside the nested dialog starts nothing new while its own task is still running.
        EXPECT_EQ(Read<int>([&] { return fired; }), 1);
        EXPECT_TRUE(Read<bool>([&] { return TaskRunning(HotKeyTask(VK_F2)); }));
        Key(VK_ESCAPE);
        WaitFor([&] { return !inner->hWnd; }, "nested dialog closed");
        // Once the nested dialog is gone, the focus goes back to the outer field, and Idle lets
        // the handler's return be processed before the task is checked again.
        OnGui([&] { field->SetFocus(); });
        Idle();
        EXPECT_FALSE(Read<bool>([&] { return TaskRunning(HotKeyTask(VK_F2)); }));
        // Finished: the key starts it again.
        Key(VK_F2);
        WaitFor([&] { return inner && inner->hWnd; }, "nested dialog up again");
        // With the task finished, F2 runs the handler a second time.
        EXPECT_EQ(Read<int>([&] { return fired; }), 2);
        Key(VK_ESCAPE);
        WaitFor([&] { return !inner->hWnd; }, "nested dialog closed again");
        OnGui([&] { field->SetFocus(); });
        Idle();
        Key(VK_ESCAPE);
        WaitFor([&] { return returned; }, "dialog closed");
    });
}

TEST(NestedModal, MessageBoxInsideAnsweredByTheHookAndFontCountsGivenBack) {
    RunGui([] {
        // The hook answers in turn from this queue: No to the first box and Yes to the second.
        std::deque<bool> answers = {false, true};
        std::vector<MsgBoxRequest> seen;
        std::shared_ptr<TDialog> outer, inner;
        std::shared_ptr<TFont> font;
        int before = 0, during = 0, outerOpen = 0;
        bool confirmed = false, innerDone = false, returned = false;
        OnGui([&] {
            SetMsgBoxHook([&](const MsgBoxRequest& r) {
                seen.push_back(r);
                bool a = answers.front();
                answers.pop_front();
                return a;
            });
            font = TFont::New("Arial", 0, -18, true);
            // before is the font's count before any dialog or button uses it. Later readings are
            // measured against it.
            before = font->nCount;
        });
        PostGui([&] {
            outer = TDialog::New(TDialog::NewArgs{.nBottom = 12, .nRight = 40, .cTitle = "Elenco", .oFont = font});
            TButton::New(2, 2, "&APRI", outer, [&](TButton&) {
                inner = TDialog::New(TDialog::NewArgs{.nBottom = 8, .nRight = 30, .cTitle = "Cancella", .oFont = font});
                TButton::New(2, 2, "&CANCELLA", inner, [&](TButton&) {
                    // The first answer is No: the dialog stays; the second Yes ends it.
                    if (MSGNOYES("Confermi la cancellazione ?", "Attenzione")) {
                        confirmed = true;
                        inner->End(1);
                    }
                }, 60, 18, false, false, false, font);
                inner->Activate();
                // This is read after the inner dialog has ended. It must equal the count with only
                // the outer dialog open.
                during = font->nCount;
                innerDone = true;
            }, 60, 18, false, false, false, font);
            outer->Activate();
            returned = true;
        });
        WaitFor([&] { return outer && outer->hWnd && outer->aControls.size() == 1 && outer->aControls[0]->hWnd; },
                "outer dialog up");
        outerOpen = Read<int>([&] { return font->nCount; });
        // The outer dialog and its button raise the count above before.
        EXPECT_GT(outerOpen, before);
        Click(Read<HWND>([&] { return outer->aControls[0]->hWnd; }));
        WaitFor([&] { return inner && inner->hWnd && !inner->aControls.empty() && inner->aControls[0]->hWnd; },
                "inner dialog up");
        // The inner dialog and its button raise it further.
        EXPECT_GT(Read<int>([&] { return font->nCount; }), outerOpen);
        HWND del = Read<HWND>([&] { return inner->aControls[0]->hWnd; });
        Click(del);
        // The first click gets No from the hook, so the inner dialog stays open and innerDone
        // stays false.
        EXPECT_FALSE(Read<bool>([&] { return innerDone; }));
        // The second click gets Yes, which sets confirmed and ends the inner dialog with 1.
        Click(del);
        WaitFor([&] { return innerDone; }, "inner dialog ended by Yes");
        EXPECT_TRUE(Read<bool>([&] { return confirmed; }));
        ASSERT_EQ(Read<size_t>([&] { return seen.size(); }), 2u);
        EXPECT_EQ(seen[0].kind, MsgKind::NoYes);
        EXPECT_EQ(seen[0].title, "Attenzione");
        EXPECT_EQ(seen[0].text, "Confermi la cancellazione ?");
        // The ended modal dialog and its button gave their counts back.
        EXPECT_EQ(Read<int>([&] { return during; }), outerOpen);
        // Escape is sent to the outer dialog, which has been the top window since the inner one
        // ended.
        Key(VK_ESCAPE, Read<HWND>([&] { return outer->hWnd; }));
        WaitFor([&] { return returned; }, "outer dialog closed");
        OnGui([&] {
            // With both dialogs ended, the count is back at before, and the outer dialog no longer
            // holds a font, brush or icon.
            EXPECT_EQ(font->nCount, before);
            EXPECT_EQ(outer->oFont, nullptr);
            EXPECT_EQ(outer->oBrush, nullptr);
            EXPECT_EQ(outer->oIcon, nullptr);
            // This releases the font the test created itself.
            font->End();
        });
    });
}
