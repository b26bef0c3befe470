// The field-check rules, program-wide hot keys and message boxes inside running dialogs, and a
// hidden field the focus comes back to.
#include <gtest/gtest.h>

#include <cctype>

#include "gui/msgbox.h"
#include "gui/win/dialog.h"
#include "gui/win/get.h"
#include "gui/win/kit.h"
#include "gui/win/testctl.h"
#include "support/win/harness.h"
#include "gui/text.h"
#include "table/date.h"
#include "table/strings.h"

using namespace bruvano;
using namespace bruvano::gui;
using namespace bruvano::testgui;

namespace {
// A record dialog in miniature: a checked field, a plain field, a save and a cancel button.
struct Form {
    std::shared_ptr<TDialog> dlg;
    std::shared_ptr<TTestEdit> name, city;
    std::shared_ptr<TButton> save, cancel;
    bool nameOk = false;
    int checks = 0, saves = 0, cancels = 0;
    bool returned = false;

    void Open() {
        PostGui([this] {
            dlg = TDialog::New(TDialog::NewArgs{.nBottom = 12, .nRight = 40, .cTitle = "Modifica Produttore"});
            name = TTestEdit::New(10, 10, 80, 12, dlg, [this](TWindow&) {
                ++checks;
                return nameOk;
            });
            city = TTestEdit::New(30, 10, 80, 12, dlg);
            save = TButton::New(50, 10, "&SALVA", dlg, [this](TButton&) { ++saves; }, 50, 14, false, true);
            cancel = TButton::New(50, 80, "&ANNULLA", dlg, [this](TButton& b) {
                ++cancels;
                dlg->End(2);
            }, 50, 14, false, true, true);
            dlg->Activate(TDialog::ActivateArgs{.lCentered = true});
            returned = true;
        });
        // Shown too: a field of a form not yet visible checks nothing when it loses the focus.
        WaitFor([this] { return dlg && dlg->hWnd && IsWindowVisible(dlg->hWnd) && GetFocus() == name->hWnd; },
                "form up, focus on the name");
    }
    HWND H(const std::shared_ptr<TTestEdit>& c) const {
        return Read<HWND>([&] { return c->hWnd; });
    }
    HWND H(const std::shared_ptr<TButton>& c) const {
        return Read<HWND>([&] { return c->hWnd; });
    }
};
}  // namespace

TEST(FieldCheck, FailedCheckTakesTheFocusBackAndPassedCheckLetsItGo) {
    RunGui([] {
        Form f;
        f.Open();
        Key(VK_TAB);
        EXPECT_EQ(Focus(), f.H(f.name));
        EXPECT_EQ(Read<int>([&] { return f.checks; }), 1);
        OnGui([&] { f.nameOk = true; });
        Key(VK_TAB);
        EXPECT_EQ(Focus(), f.H(f.city));
        EXPECT_EQ(Read<int>([&] { return f.checks; }), 2);
        // Enter without a default button moves on, it does not end the dialog.
        Key(VK_RETURN);
        EXPECT_NE(Focus(), f.H(f.city));
        EXPECT_TRUE(Read<bool>([&] { return f.dlg->hWnd != nullptr; }));
        EndTopDialog();
        WaitFor([&] { return f.returned; }, "dialog closed");
    });
}

TEST(FieldCheck, ClickOnButtonWhileCheckFailsDoesNotActButCancelDoes) {
    RunGui([] {
        Form f;
        f.Open();
        Click(f.H(f.save));
        EXPECT_EQ(Read<int>([&] { return f.saves; }), 0);
        EXPECT_EQ(Focus(), f.H(f.name));
        EXPECT_GE(Read<int>([&] { return f.checks; }), 1);
        // The check passes: the press goes through.
        OnGui([&] { f.nameOk = true; });
        Click(f.H(f.save));
        EXPECT_EQ(Read<int>([&] { return f.saves; }), 1);
        // A cancel button acts without the check, even while it fails.
        OnGui([&] {
            f.nameOk = false;
            f.name->SetFocus();
        });
        Idle();
        int before = Read<int>([&] { return f.checks; });
        Click(f.H(f.cancel));
        WaitFor([&] { return f.returned; }, "cancel ended the dialog");
        EXPECT_EQ(Read<int>([&] { return f.cancels; }), 1);
        EXPECT_EQ(Read<int>([&] { return f.checks; }), before);
        EXPECT_EQ(Read<int>([&] { return f.dlg->nResult.value_or(-1); }), 2);
    });
}

TEST(FieldCheck, EscapeEndsTheDialogWithoutTheCheck) {
    RunGui([] {
        Form f;
        f.Open();
        Key(VK_ESCAPE);
        WaitFor([&] { return f.returned; }, "Escape ended the dialog");
        EXPECT_EQ(Read<int>([&] { return f.checks; }), 0);
        EXPECT_EQ(Read<int>([&] { return f.dlg->nResult.value_or(-1); }), 2);
    });
}

TEST(HotKeys, ServedBeforeTheWindowsOwnKeysExceptListF1ToF4) {
    RunGui([] {
        Form f;
        int fired = 0, listKeys = 0;
        TWindow* firedOn = nullptr;
        OnGui([&] {
            SETKEY(VK_F2, [&](const std::string&, int, TWindow* w) -> Answer {
                ++fired;
                firedOn = w;
                return 0;
            });
        });
        f.Open();
        OnGui([&] {
            f.name->bKeyDown = [&](int, int, TWindow&) -> Answer { return 0; };
            f.city->lListKeys = true;
            f.city->bKeyDown = [&](int k, int, TWindow&) -> Answer {
                ++listKeys;
                return 0;
            };
        });
        Key(VK_F2);
        EXPECT_EQ(Read<int>([&] { return fired; }), 1);
        EXPECT_EQ(Read<TWindow*>([&] { return firedOn; }), Read<TWindow*>([&] { return f.name.get(); }));
        OnGui([&] { f.nameOk = true; });
        Key(VK_TAB);
        ASSERT_EQ(Focus(), f.H(f.city));
        Key(VK_F2);
        EXPECT_EQ(Read<int>([&] { return fired; }), 1);
        EXPECT_EQ(Read<int>([&] { return listKeys; }), 1);
        OnGui([&] { SETKEY(VK_F2, nullptr); });
        Key(VK_F2);
        EXPECT_EQ(Read<int>([&] { return listKeys; }), 2);
        EndTopDialog();
        WaitFor([&] { return f.returned; }, "dialog closed");
    });
}

TEST(MsgBox, HookAnswersAndRecordsTitleTextKind) {
    std::vector<MsgBoxRequest> seen;
    SetMsgBoxHook([&](const MsgBoxRequest& r) {
        seen.push_back(r);
        return r.kind == MsgKind::RetryCancel;
    });
    SetMsgTitle("Gestione Bruvano - Release 1.2");
    EXPECT_FALSE(MSGYESNO("Fine Lavoro ?"));
    EXPECT_TRUE(MSGRETRYCANCEL("Archivio in uso", "Attenzione"));
    MSGALERT("Nessun dato");
    SetMsgBoxHook(nullptr);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].kind, MsgKind::YesNo);
    EXPECT_EQ(seen[0].title, "Gestione Bruvano - Release 1.2");
    EXPECT_EQ(seen[0].text, "Fine Lavoro ?");
    EXPECT_EQ(seen[1].title, "Attenzione");
    EXPECT_EQ(seen[2].kind, MsgKind::Alert);
}

TEST(MsgBox, NativeBoxIsOwnedByTheActiveDialog) {
    RunGui([] {
        Form f;
        f.Open();
        bool answered = true;
        bool done = false;
        PostGui([&] {
            answered = MSGNOYES("Confermi ugualmente ?");
            done = true;
        });
        WaitFor([&] { HWND t = GetActiveWindow(); return t && t != f.dlg->hWnd; }, "message box up");
        HWND box = TopDialog();
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(TextOf(box), Read<std::string>([] { return MsgTitle(); }));
        EXPECT_EQ(Read<HWND>([&] { return GetWindow(box, GW_OWNER); }), f.H(f.name) ? Read<HWND>([&] { return f.dlg->hWnd; }) : nullptr);
        Key(VK_RETURN, box);  // No is the default
        WaitFor([&] { return done; }, "message box answered");
        EXPECT_FALSE(Read<bool>([&] { return answered; }));
        EndTopDialog();
        WaitFor([&] { return f.returned; }, "dialog closed");
    });
}

// A hidden field goes on as it was when the focus merely comes back to it, after a message box
// shown over it: what the clerk types next is added to what he had typed, or replaces the old
// text when he had typed nothing yet. Entered from within its form, the program's own move
// after a failed check included, it is typed afresh. Real keys and clicks.
TEST(HiddenField, AMessageBoxOverItLeavesItAsItWas) {
    struct Case {
        const char* what;
        std::string before;  // typed before the box or the check
        bool checkFails;     // Tab and a failed check, in place of the box
        std::string stored;
    };
    const Case cases[] = {
        {"typed, a message box, typed", "ab", false, "ABCD"},
        {"a message box, typed", "", false, "CD"},
        {"typed, a failed check, typed", "ab", true, "CD"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RunGui([&] {
            std::shared_ptr<TDialog> dlg;
            std::shared_ptr<TGet> pass, note;
            std::string aPASS = "VECCHIA   ", aNOTE(10, ' ');
            bool passOk = true, returned = false;
            int checks = 0;
            PostGui([&] {
                dlg = TDialog::New(TDialog::NewArgs{.nBottom = 12, .nRight = 40, .cTitle = "Password"});
                pass = TGet::New(TGet::NewArgs{.nRow = 10, .nCol = 10, .bSetGet = BindVar(aPASS), .oWnd = dlg,
                                               .nWidth = 60, .nHeight = 12, .cPict = "@!",
                                               .bValid =
                                                   [&](TWindow&) {
                                                       ++checks;
                                                       return passOk;
                                                   },
                                               .lPixel = true, .lPassword = true});
                note = TGet::New(TGet::NewArgs{.nRow = 30, .nCol = 10, .bSetGet = BindVar(aNOTE), .oWnd = dlg,
                                               .nWidth = 80, .nHeight = 12, .lPixel = true});
                dlg->Activate(TDialog::ActivateArgs{.lCentered = true});
                returned = true;
            });
            ASSERT_TRUE(WaitFor(
                [&] { return dlg && dlg->hWnd && IsWindowVisible(dlg->hWnd) && GetFocus() == pass->hWnd; },
                "the form up, the focus on the hidden field"));
            const HWND d = Read<HWND>([&] { return dlg->hWnd; }), p = Read<HWND>([&] { return pass->hWnd; }),
                       n = Read<HWND>([&] { return note->hWnd; });
            Front(d);
            if (!c.before.empty()) {
                TypeText(c.before);
                ASSERT_TRUE(WaitFor([&] { return GetWindowTextLengthW(p) == static_cast<int>(c.before.size()); },
                                    c.before + " typed"));
            }
            if (c.checkFails) {
                OnGui([&] { passOk = false; });
                PressKey(VK_TAB);
                ASSERT_TRUE(WaitFor([&] { return checks == 1 && GetFocus() == p; }, "the focus back after the check"));
                OnGui([&] { passOk = true; });
            } else {
                PostGui([] { MSGALERT("Archivio in uso"); });
                ASSERT_TRUE(WaitFor([d] { return GetActiveWindow() && GetActiveWindow() != d; }, "the box up"));
                const HWND box = TopDialog();
                const std::vector<HWND> buttons = Descendants(box, "Button");
                ASSERT_EQ(buttons.size(), 1u);
                MouseClick(buttons[0]);
                ASSERT_TRUE(WaitFor([d, p] { return GetActiveWindow() == d && GetFocus() == p; }, "the box gone"));
            }
            TypeText("cd");
            PressKey(VK_TAB);
            ASSERT_TRUE(WaitFor([n] { return GetFocus() == n; }, "the field left"));
            EXPECT_EQ(Read<std::string>([&] { return Trim(aPASS); }), c.stored);
            PostGui([&] { dlg->End(2); });
            WaitFor([&] { return returned; }, "the form closed");
        });
    }
}

// Another program takes the focus in the middle of a field (a message of the e-mail program,
// the task bar), and the clerk brings the form back from the task bar: the field goes on from
// where it was. A number, a text and a date half typed take the rest after them; a number
// entered and not yet typed is still emptied by its first digit. Real keys.
TEST(AnyField, AnotherProgramInTheMiddleOfItLeavesItAsItWas) {
    struct Case {
        const char* what;
        Value start;
        const char* pict;
        std::string before, after;  // typed before the switch, and after it
        std::string stored;  // the variable afterwards, as Shown gives it
    };
    const Case cases[] = {
        {"a number half typed", Value(0.0), "9999", "12", "3", "123"},
        {"a number not yet typed", Value(45.0), "9999", "", "7", "7"},
        {"a text half typed", Value(std::string(10, ' ')), "@!", "ab", "cd", "ABCD      "},
        {"a date half typed", Value(Date()), "", "1502", "2026", "20260215"},
    };
    auto shown = [](const Value& v) {
        return v.IsNumber() ? std::to_string(static_cast<long>(v.Number())) : v.IsDate() ? v.AsDate().Dtos() : v.Text();
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RunGui([&] {
            std::shared_ptr<TDialog> dlg;
            std::shared_ptr<TGet> field, note;
            Value var = c.start;
            std::string aNOTE(10, ' ');
            bool returned = false;
            PostGui([&] {
                dlg = TDialog::New(TDialog::NewArgs{.nBottom = 12, .nRight = 40, .cTitle = "Movimento"});
                field = TGet::New(TGet::NewArgs{.nRow = 10, .nCol = 10, .bSetGet = BindVar(var), .oWnd = dlg,
                                                .nWidth = 80, .nHeight = 12, .cPict = c.pict, .lPixel = true});
                note = TGet::New(TGet::NewArgs{.nRow = 30, .nCol = 10, .bSetGet = BindVar(aNOTE), .oWnd = dlg,
                                               .nWidth = 80, .nHeight = 12, .lPixel = true});
                dlg->Activate(TDialog::ActivateArgs{.lCentered = true});
                returned = true;
            });
            ASSERT_TRUE(WaitFor(
                [&] { return dlg && dlg->hWnd && IsWindowVisible(dlg->hWnd) && GetFocus() == field->hWnd; },
                "the form up, the focus on the field"));
            // Closed whatever failed below: the form's fields are bound to this frame.
            [&] {
                const HWND d = Read<HWND>([&] { return dlg->hWnd; }), n = Read<HWND>([&] { return note->hWnd; });
                Front(d);
                TypeText(c.before);
                // Shown: its letters and digits, separators aside, begin with what was typed.
                ASSERT_TRUE(WaitFor(
                    [&] {
                        std::string typed;
                        wchar_t buf[64] = {};
                        GetWindowTextW(field->hWnd, buf, 64);
                        for (char ch : Narrow(buf))
                            if (isalnum(static_cast<unsigned char>(ch))) typed += ch;
                        return typed.rfind(Upper(c.before), 0) == 0;
                    },
                    "typed before the switch"));
                {
                    OtherProgram other;
                    ASSERT_TRUE(other.TakeFront());
                    Front(d);
                    ASSERT_TRUE(WaitFor([&] { return GetForegroundWindow() == d && GetFocus() == field->hWnd; },
                                        "the form back in front"));
                }
                TypeText(c.after);
                PressKey(VK_TAB);
                EXPECT_TRUE(WaitFor([n] { return GetFocus() == n; }, "the field left"));
                EXPECT_EQ(Read<std::string>([&] { return shown(var); }), c.stored);
            }();
            PostGui([&] { dlg->End(2); });
            EXPECT_TRUE(WaitFor([&] { return returned; }, "the form closed"));
        });
    }
}
