// The whole program under Wine, from an empty working folder: the first-run configuration,
// the start-up password, the operator login, the level rule and a new operator.
#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

#include "app/win/program.h"
#include "config/config.h"
#include "config/password.h"
#include "gui/msgbox.h"
#include "gui/picture.h"
#include "gui/text.h"
#include "support/scratch.h"
#include "support/win/harness.h"
#include "table/strings.h"

#include <commctrl.h>
#include "app/gendbf.h"
#include "app/win/mainwin.h"
#include "app/win/program_state.h"
#include "gui/win/mdi.h"
#include "operators/cipher.h"
#include "operators/levels.h"
#include "operators/login.h"
#include "operators/opdialog.h"
#include "operators/optable.h"
#include "operators/settings.h"
#include "operators/shipped_settings.h"
#include "shell/listkit.h"
#include "shell/settings.h"
#include "shell/tables.h"
#include "shell/ui.h"
#include "shell/win/shellui.h"


namespace bruvano {
namespace {
using namespace gui;
using namespace testgui;

// The first descendant of `parent` of the window class whose text is `text` (any text when
// empty), in creation order.
struct ChildQuery {
    const wchar_t* cls;
    std::wstring text;
    int skip;
    HWND found;
};

BOOL CALLBACK MatchChild(HWND h, LPARAM p) {
    auto* f = reinterpret_cast<ChildQuery*>(p);
    wchar_t c[64] = {}, t[256] = {};
    GetClassNameW(h, c, 64);
    GetWindowTextW(h, t, 256);
    if (lstrcmpiW(c, f->cls) != 0 || (!f->text.empty() && f->text != t)) return TRUE;
    if (f->skip-- > 0) return TRUE;
    f->found = h;
    return FALSE;
}

HWND Child(HWND parent, const wchar_t* cls, const std::string& text = {}, int skip = 0) {
    ChildQuery f{cls, Widen(text), skip, nullptr};
    EnumChildWindows(parent, MatchChild, reinterpret_cast<LPARAM>(&f));
    return f.found;
}

class Gates : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterProgram();
        SetQuitHook([this] { ++quits; });
    }
    void TearDown() override { test::EndProgram(); }
    void HookBoxes() {
        SetMsgBoxHook([this](const MsgBoxRequest& r) {
            boxes.push_back(r);
            return true;
        });
    }
    std::vector<std::string> BoxTexts() {
        return Read<std::vector<std::string>>([this] {
            std::vector<std::string> v;
            for (const auto& b : boxes) v.push_back(b.text);
            return v;
        });
    }
    // The start runs its gates inside the frame's initialisation: posted, since they are modal.
    void Start() {
        PostGui([this] {
            StartMainWindow();
            started = true;
        });
    }
    // The dialog in front and ready for the keyboard: the focus is where its start put it.
    bool WaitDialog(const std::string& title) { return WaitDialogReady(title); }
    void Close() { test::CloseProgram(); }
    // Another start within the same test: nothing counted or shown yet, no main window.
    void NextRun() {
        quits = 0;
        started = false;
        boxes.clear();
        MainParts() = MainWindowParts{};
    }
    // Tables of a fresh folder, with operators (code, name, level, password).
    void Operators(const std::vector<std::tuple<int, std::string, int, std::string>>& ops) {
        OnGui([&] {
            PRG_INIT();
            InstallWindowedShell();
            GEN_DBF();
            Handle* h = OpenedTable(APRI_DB(kOperatorsTable));
            for (const auto& [code, name, level, password] : ops) {
                ASSERT_TRUE(h->Append());
                OperatorBuffers b = NewOperatorBuffers();
                b.aCODOPE = code;
                b.aDESOPE = name;
                b.aDESOPE.resize(50, ' ');
                b.aLIVOPE = level;
                b.aPASSWORD = password;
                b.aPASSWORD.resize(10, ' ');
                OPE_REPL(*h, b);
                h->Commit();
            }
            h->Close();
        });
    }
    void Config(bool pswd, const std::string& pass, bool oper) {
        CompanyConfig c;
        c.pswd = pswd;
        c.pass = pass;
        c.oper = oper;
        std::string err;
        ASSERT_TRUE(SaveConfig(std::filesystem::current_path(), c, &err)) << err;
    }
    // Logs in through the login dialog: code, Tab, password, "&CONFERMA".
    void Login(const std::string& code, const std::string& password) {
        ASSERT_TRUE(WaitDialog("OPERATORE"));
        HWND dlg = TopDialog();
        HWND codeField = Read<HWND>([] { return GetFocus(); });
        Type(code, codeField);
        Key(VK_TAB, codeField);
        ASSERT_TRUE(WaitFocus([codeField, dlg](HWND f) { return f != codeField && IsChild(dlg, f) && ClassOf(f) == "Edit"; },
                              "the code accepted"));
        HWND passField = Focus();
        Type(password, passField);
        Click(Child(dlg, L"Button", "&CONFERMA"));
        Idle();
    }
    // Tables with these operators, the start through the login as `code` to its end.
    void StartLoggedIn(const std::vector<std::tuple<int, std::string, int, std::string>>& ops, const std::string& code,
                       const std::string& password) {
        Operators(ops);
        HookBoxes();
        Start();
        Login(code, password);
        ASSERT_TRUE(WaitFor([&] { return started; }, "the start to finish"));
    }
    // "Tabella Operatori" opened by its task; its list, none when the window did not come.
    HWND OperatorsList() {
        PostGui([] { RunTask("OPE_BRW"); });
        if (!WaitFor([] { return MainParts().OMAINWIN->oWndClient->GetActive() != nullptr; }, "the list")) return nullptr;
        return Read<HWND>([] { return MainParts().OMAINWIN->oWndClient->GetActive()->oClient->hWnd; });
    }
    // With a configuration that asks for the login: operators 1 (level 0) and 2 (level 5), the
    // start up to the login, code 3 typed and left by Tab; the operator picker opens at the
    // nearest. The login dialog and its code field.
    struct LoginFields {
        HWND dlg = nullptr, code = nullptr;
    };
    // Two operators, the login up with the focus on its code.
    void ToTheLogin(LoginFields& login) {
        Operators({{1, "PIPPO", 0, "P1"}, {2, "PLUTO", 5, "P2"}});
        HookBoxes();
        Start();
        ASSERT_TRUE(WaitDialog("OPERATORE"));
        login.dlg = TopDialog();
        login.code = Focus();
    }
    void ToThePickerFromAnUnknownCode(LoginFields& login) {
        ASSERT_NO_FATAL_FAILURE(ToTheLogin(login));
        Type("3", login.code);
        Key(VK_TAB, login.code);
        ASSERT_TRUE(WaitDialog("Seleziona Operatore"));
    }
    // The login cancelled without a word, which ends the run.
    void ExpectTheLoginCancelled() {
        ASSERT_TRUE(WaitFor([&] { return started; }, "the start to finish"));
        EXPECT_EQ(quits, 1);
        EXPECT_TRUE(BoxTexts().empty());
        Close();
    }
    std::string MessageBarOperator() {
        return Read<std::string>([] {
            for (const auto& i : MainParts().OMAINMSG->aItem)
                if (i->cMsg.rfind("OP. ", 0) == 0) return i->cMsg;
            return std::string();
        });
    }

    std::vector<MsgBoxRequest> boxes;
    bool retryAnswer = false;
    int quits = 0;
    bool started = false;
    test::ScratchWorkingFolder folder_{"bruvano_gates"};
};

TEST_F(Gates, FirstStartRunsTheConfigurationAndItsSaveWritesTheFile) {
    RunGui([&] {
        HookBoxes();
        Start();
        ASSERT_TRUE(WaitDialog(kConfigTitle));
        EXPECT_FALSE(started);  // the main window waits for it
        EXPECT_FALSE(std::filesystem::exists(kConfigFileName));
        HWND dlg = TopDialog();
        HWND rag1 = Child(dlg, L"Edit");
        ASSERT_NE(rag1, nullptr);
        OnGui([rag1] { SetFocus(rag1); });
        Type("OLEIFICIO", rag1);
        // Operator management on: the menu gains "Tabella Operatori" as soon as it is saved.
        OnGui([dlg] { TabCtrl_SetCurFocus(Child(dlg, L"SysTabControl32"), 1); });
        Idle();
        Click(Child(dlg, L"Button", "ATTIVARE GESTIONE OPERATORI"));
        Click(Child(dlg, L"Button", "&SALVA"));
        ASSERT_TRUE(WaitFor([&] { return started; }, "the main window"));
        EXPECT_EQ(BoxTexts(), std::vector<std::string>{kConfigSaved});
        ConfigLoad cfg = LoadConfig(std::filesystem::current_path());
        EXPECT_TRUE(cfg.exists);
        EXPECT_EQ(cfg.config.rag1.substr(0, 10), "OLEIFICIO ");
        EXPECT_FALSE(cfg.config.pswd);
        EXPECT_TRUE(cfg.config.oper);
        EXPECT_EQ(Read<int>([] { return GetMenuItemCount(GetSubMenu(MainParts().OMAINWIN->oMenu->Handle(), 0)); }),
                  3);
        EXPECT_EQ(Read<std::string>([] { return MainParts().OMAINWIN->GetText(); }),
                  "OLEIFICIO - Release " + Prg().PRG_VER);
        EXPECT_EQ(quits, 0);
        // From the menu it asks the service password first; a wrong one opens nothing.
        boxes.clear();
        PostGui([] { RunTask("CFG_PRG"); });
        ASSERT_TRUE(WaitDialog("PASSWORD"));
        Type("NO", Focus());
        Click(Child(TopDialog(), L"Button", "&CONFERMA"));
        ASSERT_TRUE(WaitFor([] { return TopDialog() == MainParts().OMAINWIN->hWnd || !TopDialog() ||
                                        TextOf(TopDialog()) != "PASSWORD"; },
                            "the prompt to close"));
        Idle();
        EXPECT_NE(TextOf(TopDialog()), kConfigTitle);
        PostGui([] { RunTask("CFG_PRG"); });
        ASSERT_TRUE(WaitDialog("PASSWORD"));
        Type(test::ShippedSettings().servicePassword, Focus());
        Click(Child(TopDialog(), L"Button", "&CONFERMA"));
        ASSERT_TRUE(WaitDialog(kConfigTitle));
        Click(Child(TopDialog(), L"Button", "&ESCI"));
        Idle();
        EXPECT_TRUE(BoxTexts().empty());
        Close();
    });
}

TEST_F(Gates, StartupPasswordWrongEndsTheRunRightGoesOn) {
    Config(true, MakePasswordVerifier("segreto"), false);
    for (const char* typed : {"SEGRET", "segreto"}) {
        NextRun();
        RunGui([&] {
            HookBoxes();
            Start();
            ASSERT_TRUE(WaitDialog("PASSWORD"));
            Type(typed, Focus());
            Click(Child(TopDialog(), L"Button", "&CONFERMA"));
            ASSERT_TRUE(WaitFor([&] { return started; }, "the start to finish"));
            EXPECT_TRUE(BoxTexts().empty());  // no message either way
            Close();
        });
        EXPECT_EQ(quits, std::string(typed) == "SEGRET" ? 1 : 0) << typed;
    }
}

TEST_F(Gates, LevelZeroOperatorIsRefusedTheConfiguration) {
    std::vector<std::tuple<int, std::string, int, std::string>> ops = {{1, "PIPPO", 0, "P1"}, {2, "PLUTO", 9, "P2"}};
    Config(false, "", true);
    RunGui([&] {
        ASSERT_NO_FATAL_FAILURE(StartLoggedIn(ops, "1", "p1"));
        EXPECT_EQ(quits, 0);
        EXPECT_EQ(Read<int>([] { return Prg().PRG_LVOP; }), 0);
        EXPECT_EQ(MessageBarOperator(), "OP. 1 - PIPPO - Visualizzatore");
        PostGui([] { RunTask("CFG_PRG"); });
        ASSERT_TRUE(WaitFor([&] { return !BoxTexts().empty(); }, "the refusal"));
        EXPECT_EQ(BoxTexts(), std::vector<std::string>{kNoPermission});
        // The operator dialog opens in view, titled with the requested action.
        const HWND list = OperatorsList();
        ASSERT_NE(list, nullptr);
        Key(VK_F1, list);
        ASSERT_TRUE(WaitDialog("Nuovo Operatore"));
        HWND dlg = TopDialog();
        EXPECT_EQ(Child(dlg, L"Button", "&SALVA"), nullptr);
        EXPECT_FALSE(Read<bool>([dlg] { return IsWindowEnabled(Child(dlg, L"Edit", {}, 2)); }));  // the name
        Click(Child(dlg, L"Button", "&ESCI"));
        Idle();
        Close();
    });
}

TEST_F(Gates, WrongOperatorPasswordEndsTheRun) {
    std::vector<std::tuple<int, std::string, int, std::string>> ops = {{1, "PIPPO", 0, "P1"}};
    Config(false, "", true);
    RunGui([&] {
        ASSERT_NO_FATAL_FAILURE(StartLoggedIn(ops, "1", "P2"));
        EXPECT_EQ(BoxTexts(), std::vector<std::string>{kWrongPassword});
        EXPECT_EQ(quits, 1);
        EXPECT_EQ(Read<int>([] { return Prg().PRG_CDOP; }), 0);
        Close();
    });
}

// A password typed around a switch to another program is the password typed: "ze", then the
// e-mail program or the task bar takes the focus, the clerk clicks back into the field and
// types "ta". The start-up password, the login and the start-up password set in the
// configuration (a field on a folder page) alike, with real keys and clicks.
TEST_F(Gates, APasswordTypedAroundASwitchToAnotherProgramIsTypedWhole) {
    auto hidden = [](HWND dlg) {
        for (HWND e : Descendants(dlg, "Edit"))
            if (Read<bool>([e] { return (GetWindowLongW(e, GWL_STYLE) & ES_PASSWORD) != 0; })) return e;
        return HWND{};
    };
    struct Prompt {
        const char* title;
        std::function<void()> folder;          // the working folder it opens on
        std::function<void(HWND dlg)> reach;   // up to the focus in the hidden field
        const char* confirm;
        std::function<void()> then;  // after the confirmation, up to the end of the start
        std::vector<std::string> boxes;
        int op;  // the operator logged in
    };
    const Prompt prompts[] = {
        {"PASSWORD", [&] { Config(true, MakePasswordVerifier("zeta"), false); }, [](HWND) {}, "&CONFERMA", [] {},
         {}, 0},
        {"OPERATORE",
         [&] {
             Config(false, "", true);
             Operators({{1, "PIPPO", 0, "ZETA"}});
         },
         [](HWND dlg) {
             const HWND code = Focus();
             TypeText("1");
             PressKey(VK_TAB);
             ASSERT_TRUE(WaitFocus([&](HWND f) { return f != code && IsChild(dlg, f) && ClassOf(f) == "Edit"; },
                                   "the code accepted"));
         },
         "&CONFERMA", [] {}, {}, 1},
        {kConfigTitle, [] { std::filesystem::remove(kConfigFileName); },
         [&](HWND dlg) {
             const HWND tabs = Child(dlg, L"SysTabControl32");
             const RECT second = Read<RECT>([tabs] {
                 RECT r{};
                 TabCtrl_GetItemRect(tabs, 1, &r);
                 return r;
             });
             ClickAt(tabs, (second.left + second.right) / 2, (second.top + second.bottom) / 2);
             const HWND pass = hidden(dlg);
             const HWND on = Child(dlg, L"Button", "ATTIVA PASSWORD AD INIZIO PROGRAMMA");
             ASSERT_TRUE(WaitFor([on] { return IsWindowVisible(on) != FALSE; }, "the options page"));
             MouseClick(on);
             ASSERT_TRUE(WaitFor([pass] { return IsWindowEnabled(pass) != FALSE; }, "the password field enabled"));
             MouseClick(pass);
             ASSERT_TRUE(WaitFocus([pass](HWND f) { return f == pass; }, "the click into the field"));
         },
         "&SALVA",
         [] {
             // The start goes on to the password just set.
             ASSERT_TRUE(WaitDialogReady("PASSWORD"));
             const CompanyConfig c = LoadConfig(std::filesystem::current_path()).config;
             EXPECT_TRUE(c.pswd);
             EXPECT_TRUE(StartupPasswordMatches(c.pass, "ZETA"));
             const HWND prompt = TopDialog();
             Front(prompt);
             TypeText("zeta");
             MouseClick(ButtonOf(prompt, "&CONFERMA"));
         },
         {kConfigSaved}, 0},
    };
    for (const Prompt& p : prompts) {
        NextRun();
        RunGui([&] {
            SCOPED_TRACE(p.title);
            p.folder();
            HookBoxes();
            Start();
            ASSERT_TRUE(WaitDialog(p.title));
            const HWND dlg = TopDialog();
            Front(dlg);
            ASSERT_NO_FATAL_FAILURE(p.reach(dlg));
            const HWND pass = hidden(dlg);
            ASSERT_EQ(Focus(), pass);
            TypeText("ze");
            ASSERT_TRUE(WaitFor([pass] { return GetWindowTextLengthW(pass) == 2; }, "ze typed"));
            OtherProgram other;
            ASSERT_TRUE(other.TakeFront());
            // The click that brings the prompt back lands in the field, away from where a click
            // entered it (the two would make a double click, which selects the whole text).
            const POINT at = Read<POINT>([pass] {
                RECT r;
                GetClientRect(pass, &r);
                POINT c{r.right * 3 / 4, r.bottom / 2};
                ClientToScreen(pass, &c);
                return c;
            });
            ASSERT_EQ(Read<HWND>([at] { return WindowFromPoint(at); }), pass);
            ClickAtScreen(at);
            ASSERT_TRUE(WaitFor([dlg, pass] { return GetForegroundWindow() == dlg && GetFocus() == pass; },
                                "the prompt back in front"));
            TypeText("ta");
            MouseClick(ButtonOf(dlg, p.confirm));
            ASSERT_NO_FATAL_FAILURE(p.then());
            ASSERT_TRUE(WaitFor([&] { return started; }, "the start to finish"));
            EXPECT_EQ(quits, 0);
            EXPECT_EQ(BoxTexts(), p.boxes);
            EXPECT_EQ(Read<int>([] { return Prg().PRG_CDOP; }), p.op);
            Close();
        });
    }
}

TEST_F(Gates, SuperOperatorAddsAnOperatorStoredEnciphered) {
    std::vector<std::tuple<int, std::string, int, std::string>> ops = {{9, "CAPO", 9, ""}};  // saved without a password: an empty field logs in
    Config(false, "", true);
    RunGui([&] {
        ASSERT_NO_FATAL_FAILURE(StartLoggedIn(ops, "9", ""));
        ASSERT_EQ(quits, 0);
        EXPECT_EQ(MessageBarOperator(), "OP. 9 - CAPO - Operatore SUPER");
        const HWND brw = OperatorsList();
        ASSERT_NE(brw, nullptr);
        EXPECT_EQ(Read<std::string>([] { return MainParts().OMAINWIN->oWndClient->GetActive()->GetText(); }),
                  "TABELLA OPERATORI - [ 1 Operatore ]");
        // The column filter offers every column but the password.
        const HWND filter = Child(GetParent(brw), L"TBTNBMP", "Filtro   ");
        ASSERT_NE(filter, nullptr);
        Click(filter);
        ASSERT_TRUE(WaitDialog("Filtro Operatore"));
        const HWND combo = Child(TopDialog(), L"ComboBox");
        EXPECT_EQ(Read<std::vector<std::string>>([combo] {
                      std::vector<std::string> items;
                      const int n = static_cast<int>(SendMessageW(combo, CB_GETCOUNT, 0, 0));
                      for (int i = 0; i < n; ++i) {
                          wchar_t t[64] = {};
                          SendMessageW(combo, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(t));
                          items.push_back(Narrow(t));
                      }
                      return items;
                  }),
                  (std::vector<std::string>{"CODOPE", "DESOPE", "LIVOPE"}));
        Click(Child(TopDialog(), L"Button", "ANNULLA"));
        ASSERT_TRUE(WaitFor([] { return TextOf(TopDialog()) != "Filtro Operatore"; }, "the filter to close"));
        Key(VK_F1, brw);
        ASSERT_TRUE(WaitDialog("Nuovo Operatore"));
        HWND dlg = TopDialog();
        HWND code = Child(dlg, L"Edit", {}, 0), name = Child(dlg, L"Edit", {}, 2), pass = Child(dlg, L"Edit", {}, 3);
        OnGui([code] { SetFocus(code); });
        Type("9", code);  // taken: the focus stays
        Key(VK_TAB, code);
        Idle();
        EXPECT_EQ(Focus(), code);
        Key(VK_HOME, code);
        for (int i = 0; i < 3; ++i) Key(VK_DELETE, code);
        Type("4", code);
        Key(VK_TAB, code);
        Idle();
        EXPECT_NE(Focus(), code);
        OnGui([name] { SetFocus(name); });
        Type("nuovo", name);
        OnGui([pass] { SetFocus(pass); });
        Type("abc", pass);
        Click(Child(dlg, L"Button", "&SALVA"));
        ASSERT_TRUE(WaitFor([&] { return !BoxTexts().empty(); }, "the save"));
        EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Operatore Salvato !"});
        Close();
    });
    Handle* h = OpenedTable(APRI_DB(kOperatorsTable));
    ASSERT_NE(h, nullptr);
    h->SetOrder(1);
    std::string codes;
    for (h->GoTop(); !h->Eof(); h->Skip()) codes += std::to_string(static_cast<int>(h->Get("CODOPE").Number())) + " ";
    EXPECT_EQ(codes, "4 9 ");
    ASSERT_TRUE(h->Seek(Value(4)));
    EXPECT_EQ(h->Get("DESOPE").Text().substr(0, 6), "NUOVO ");
    EXPECT_EQ(h->Get("LIVOPE").Number(), 5);
    const std::string raw = h->GetRaw("PASSWORD");
    EXPECT_EQ(raw.size(), 10u);
    EXPECT_EQ(raw, ENCRYPT("ABC       ", test::ShippedSettings().operatorKey));
    EXPECT_EQ(DECRYPT(raw, test::ShippedSettings().operatorKey), "ABC       ");
    h->Close();
}

TEST_F(Gates, UnknownCodeOpensThePickerAtTheNearestOperator) {
    Config(false, "", true);
    RunGui([&] {
        LoginFields login;
        ASSERT_NO_FATAL_FAILURE(ToThePickerFromAnUnknownCode(login));
        const HWND code = login.code;
        Key(VK_RETURN, Focus());
        ASSERT_TRUE(WaitDialog("OPERATORE"));
        // The picked code comes back into its field and the focus moves on to the password:
        // the dialog is active again before either.
        const HWND dlg = TopDialog();
        ASSERT_TRUE(WaitFocus([&](HWND f) { return f && f != code && IsChild(dlg, f) && ClassOf(f) == "Edit"; },
                              "the focus on the password"));
        HWND pass = Focus();
        EXPECT_TRUE(WaitFor([&] { return TextOf(code).find('2') != std::string::npos; }, "the picked code"))
            << TextOf(code);
        Type("p2", pass);
        Click(Child(TopDialog(), L"Button", "&CONFERMA"));
        ASSERT_TRUE(WaitFor([&] { return started; }, "the start to finish"));
        EXPECT_EQ(quits, 0);
        EXPECT_EQ(MessageBarOperator(), "OP. 2 - PLUTO - Tutte le operazioni");
        Close();
    });
}

// The operator chosen with a real Enter in the picker, then one real click on "&ANNULLA":
// the login is refused at once, which ends the run.
TEST_F(Gates, AnnullaAfterTheOperatorPickedWithEnterActsAtOnce) {
    Config(false, "", true);
    RunGui([&] {
        LoginFields login;
        ASSERT_NO_FATAL_FAILURE(ToThePickerFromAnUnknownCode(login));
        const HWND dlg = login.dlg, code = login.code;
        const HWND picker = TopDialog();
        Front(picker);
        PressKey(VK_RETURN);
        ASSERT_TRUE(WaitFor([&] { return !IsWindow(picker); }, "the picker closed by Enter"));
        ASSERT_TRUE(WaitFocus([&](HWND f) { return f && f != code && IsChild(dlg, f) && ClassOf(f) == "Edit"; },
                              "the focus on the password"));
        MouseClick(Child(dlg, L"Button", "&ANNULLA"));
        ExpectTheLoginCancelled();
    });
}

// A code no operator has, typed with real keys and not yet checked, then "&ANNULLA" at once
// (a real click, or its access key): the login is cancelled, which ends the run, and no
// picker comes between: the code's check does not stand before a cancel.
TEST_F(Gates, AnnullaWithAnUnknownCodeTypedCancelsWithoutAPicker) {
    for (const bool click : {true, false}) {
        SCOPED_TRACE(click ? "a click" : "Alt+A");
        NextRun();
        Config(false, "", true);
        RunGui([&] {
            LoginFields login;
            ASSERT_NO_FATAL_FAILURE(ToTheLogin(login));
            Front(login.dlg);
            TypeText("3");
            ASSERT_TRUE(WaitFor([&] { return TextOf(login.code).find('3') != std::string::npos; }, "3 typed"));
            if (click)
                MouseClick(Child(login.dlg, L"Button", "&ANNULLA"));
            else
                PressKey('A', false, false, true);
            ExpectTheLoginCancelled();
        });
    }
}

// A real Esc in the picker closes it without a pick: the login stays, on the code typed.
TEST_F(Gates, EscapeInTheOperatorPickerClosesItWithoutAPick) {
    Config(false, "", true);
    RunGui([&] {
        LoginFields login;
        ASSERT_NO_FATAL_FAILURE(ToThePickerFromAnUnknownCode(login));
        const HWND dlg = login.dlg, code = login.code;
        const HWND picker = TopDialog();
        Front(picker);
        PressKey(VK_ESCAPE);
        // A failure ends the picker and goes on.
        if (WaitFor([&] { return !IsWindow(picker); }, "the picker closed by Esc")) {
            EXPECT_TRUE(WaitFocus([&](HWND f) { return f == code; }, "the focus back on the code"));
            Idle();
            EXPECT_EQ(Focus(), code);
            EXPECT_EQ(Trim(TextOf(code)), "3");
            EXPECT_FALSE(Read<bool>([&] { return started; }));
        }
        // Esc again leaves the login, which ends the run.
        Front(dlg);
        PressKey(VK_ESCAPE);
        ExpectTheLoginCancelled();
    });
}

TEST_F(Gates, OldPasswordGuardsChangeAndDeleteAndABlankOneIsLeftEmpty) {
    std::vector<std::tuple<int, std::string, int, std::string>> ops = {
        {9, "CAPO", 9, "C9"}, {5, "MARIO", 2, "M5"}, {6, "VUOTO", 1, ""}};
    Config(false, "", true);
    RunGui([&] {
        ASSERT_NO_FATAL_FAILURE(StartLoggedIn(ops, "9", "c9"));
        const HWND brw = OperatorsList();
        ASSERT_NE(brw, nullptr);
        Key(VK_DOWN, brw);  // by name: CAPO, MARIO, VUOTO
        Key(VK_F2, brw);
        ASSERT_TRUE(WaitDialog("Modifica Operatore"));
        HWND dlg = TopDialog();
        HWND chk = Child(dlg, L"Edit", {}, 2), name = Child(dlg, L"Edit", {}, 3), pass = Child(dlg, L"Edit", {}, 4);
        HWND update = Child(dlg, L"Button", "&AGGIORNA");
        auto enabled = [](HWND h) { return Read<bool>([h] { return IsWindowEnabled(h) != FALSE; }); };
        // Both password fields are password edits, and what another program can read of them
        // is masks: before the old password is typed, as many as for any password.
        auto masksOnly = [](HWND h) {
            const std::string t = TextOf(h);
            return t.size() == kPasswordMaskCount && t.find_first_not_of(t.substr(0, 1)) == std::string::npos &&
                   Read<bool>([h] { return (GetWindowLongW(h, GWL_STYLE) & ES_PASSWORD) != 0; });
        };
        EXPECT_TRUE(masksOnly(pass)) << TextOf(pass);
        EXPECT_EQ(TextOf(chk), "");
        EXPECT_FALSE(enabled(name));
        EXPECT_FALSE(enabled(pass));
        EXPECT_FALSE(enabled(update));
        EXPECT_FALSE(enabled(Child(dlg, L"Edit", {}, 1)));  // the level never changes
        // Nothing of a password field goes to the clipboard.
        OnGui([] {
            OpenClipboard(nullptr);
            EmptyClipboard();
            CloseClipboard();
        });
        OnGui([chk] { SetFocus(chk); });
        Key(VK_TAB, chk);  // empty while a password is stored: refused
        Idle();
        EXPECT_EQ(Focus(), chk);
        Type("m5", chk);
        OnGui([chk] { SendMessageW(chk, EM_SETSEL, 0, -1); });
        KeyHeld(VK_CONTROL, chk);
        OnGui([chk] {
            // Ctrl+C and Ctrl+X as a user would press them, and the messages themselves.
            BYTE ks[256] = {};
            GetKeyboardState(ks);
            ks[VK_CONTROL] = 0x80;
            SetKeyboardState(ks);
            SendMessageW(chk, WM_KEYDOWN, 'C', 0);
            SendMessageW(chk, WM_KEYDOWN, 'X', 0);
            SendMessageW(chk, WM_COPY, 0, 0);
            ks[VK_CONTROL] = 0;
            SetKeyboardState(ks);
        });
        EXPECT_FALSE(Read<bool>([] { return IsClipboardFormatAvailable(CF_UNICODETEXT) != FALSE; }));
        Key(VK_TAB, chk);
        Idle();
        EXPECT_TRUE(enabled(name));
        EXPECT_TRUE(enabled(pass));
        EXPECT_TRUE(enabled(update));
        EXPECT_TRUE(masksOnly(chk)) << TextOf(chk);  // the typed old password, left
        EXPECT_TRUE(masksOnly(pass)) << TextOf(pass);
        OnGui([pass] { SetFocus(pass); });
        Key(VK_HOME, pass);
        for (int i = 0; i < 10; ++i) Key(VK_DELETE, pass);
        Type("nuova", pass);
        Click(update);
        ASSERT_TRUE(WaitFor([&] { return !BoxTexts().empty(); }, "the change"));
        EXPECT_EQ(BoxTexts(), std::vector<std::string>{kChangesSaved});
        // The operator saved without a password: delete at once, the empty field may be left.
        OnGui([this] { boxes.clear(); });
        Key(VK_DOWN, brw);
        Key(VK_F3, brw);
        ASSERT_TRUE(WaitDialog("Cancella Operatore"));
        dlg = TopDialog();
        chk = Child(dlg, L"Edit", {}, 2);
        HWND del = Child(dlg, L"Button", "&CANCELLA");
        EXPECT_TRUE(enabled(del));
        OnGui([chk] { SetFocus(chk); });
        Key(VK_TAB, chk);
        Idle();
        EXPECT_NE(Focus(), chk);
        Click(del);
        ASSERT_TRUE(WaitFor([&] { return !BoxTexts().empty(); }, "the delete"));
        EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Operatore Cancellato !"});
        Close();
    });
    Handle* h = OpenedTable(APRI_DB(kOperatorsTable));
    ASSERT_NE(h, nullptr);
    h->SetOrder(1);
    EXPECT_FALSE(h->Seek(Value(6)));
    ASSERT_TRUE(h->Seek(Value(5)));
    EXPECT_EQ(h->GetRaw("PASSWORD"), ENCRYPT("NUOVA     ", test::ShippedSettings().operatorKey));
    h->Close();
}

// A changed password is what the clerk types into its field after entering it, since the
// field shows the old one only as masks: reached by Tab or by clicks, typed, left and entered
// again, emptied by Backspace or pasted into, it holds the new password alone; entered and
// left untouched, it keeps the old one. A switch to another program and back through the task
// bar changes none of that, before the typing or in its middle. Real keys and clicks, as the
// clerk gives them.
TEST_F(Gates, ANewPasswordTypedIntoItsFieldReplacesTheOldOneWhole) {
    std::vector<std::tuple<int, std::string, int, std::string>> ops = {{9, "CAPO", 9, "C9"}, {5, "MARIO", 2, "ALFABETO"}};
    Config(false, "", true);
    auto stored = [] {
        return Read<std::string>([] {
            Handle* h = OpenedTable(APRI_DB(kOperatorsTable));
            h->SetOrder(1);
            const std::string p =
                h->Seek(Value(5)) ? DECRYPT(h->GetRaw("PASSWORD"), test::ShippedSettings().operatorKey) : "none";
            h->Close();
            return p;
        });
    };
    // Tab from the focused field until the focus rests on `to`: the check of the field left
    // may move it once more.
    auto tabTo = [](HWND to, bool back = false) {
        PressKey(VK_TAB, back);
        ASSERT_TRUE(WaitFocus([to](HWND f) { return f == to; }, "Tab onto the field"));
        Idle();
        ASSERT_EQ(Focus(), to);
    };
    // Another program takes the focus, then the clerk brings the dialog back from the task bar.
    auto awayAndBack = [](HWND pass) {
        const HWND dlg = Read<HWND>([pass] { return GetAncestor(pass, GA_ROOT); });
        OtherProgram other;
        ASSERT_TRUE(other.TakeFront());
        Front(dlg);
        ASSERT_TRUE(WaitFor([dlg, pass] { return GetForegroundWindow() == dlg && GetFocus() == pass; },
                            "the dialog back in front"));
    };
    // Typed, and taken: as many masks, and the caret after them (the old password's masks were
    // all selected).
    auto typed = [](HWND pass, const std::string& text) {
        TypeText(text);
        ASSERT_TRUE(WaitFor(
            [pass, n = static_cast<DWORD>(text.size())] {
                DWORD from = 0, to = 0;
                SendMessageW(pass, EM_GETSEL, reinterpret_cast<WPARAM>(&from), reinterpret_cast<LPARAM>(&to));
                return static_cast<DWORD>(GetWindowTextLengthW(pass)) == n && from == n && to == n;
            },
            text + " typed"));
    };
    struct Way {
        const char* what;
        std::function<void(HWND name, HWND pass)> type;  // from the name field, reached by Tab
        std::string stored;
    };
    const Way ways[] = {
        {"Tab, typed", [&](HWND, HWND pass) { tabTo(pass); TypeText("beta"); }, "BETA"},
        {"two clicks, typed",
         [](HWND, HWND pass) {
             MouseClick(pass);
             ASSERT_TRUE(WaitFocus([pass](HWND f) { return f == pass; }, "the click into the field"));
             MouseClick(pass);  // beside the first: the caret in the middle of the masks
             TypeText("nuova");
         },
         "NUOVA"},
        {"Tab, untouched", [&](HWND, HWND pass) { tabTo(pass); }, "NUOVA"},
        {"typed, left, entered again, typed",
         [&](HWND name, HWND pass) {
             tabTo(pass);
             TypeText("ab");
             tabTo(name, true);
             tabTo(pass);
             TypeText("cd");
         },
         "CD"},
        {"Backspace first", [&](HWND, HWND pass) { tabTo(pass); PressKey(VK_BACK); TypeText("x"); }, "X"},
        {"pasted: its first line",
         [&](HWND, HWND pass) {
             OnGui([] {
                 const std::wstring w = L"incolla\r\nseconda riga";
                 ASSERT_TRUE(OpenClipboard(nullptr));
                 EmptyClipboard();
                 HGLOBAL g = GlobalAlloc(GMEM_MOVEABLE, (w.size() + 1) * sizeof(wchar_t));
                 std::copy(w.c_str(), w.c_str() + w.size() + 1, static_cast<wchar_t*>(GlobalLock(g)));
                 GlobalUnlock(g);
                 SetClipboardData(CF_UNICODETEXT, g);
                 CloseClipboard();
             });
             tabTo(pass);
             PressKey('V', false, true);
         },
         "INCOLLA"},
        {"typed, another program, typed",
         [&](HWND, HWND pass) {
             tabTo(pass);
             typed(pass, "alfa");
             awayAndBack(pass);
             TypeText("beto");
         },
         "ALFABETO"},
        {"another program, typed", [&](HWND, HWND pass) { tabTo(pass); awayAndBack(pass); TypeText("beta"); }, "BETA"},
        {"typed, another program, left and entered again, typed",
         [&](HWND name, HWND pass) {
             tabTo(pass);
             typed(pass, "ab");
             awayAndBack(pass);
             tabTo(name, true);
             tabTo(pass);
             TypeText("cd");
         },
         "CD"},
    };
    RunGui([&] {
        ASSERT_NO_FATAL_FAILURE(StartLoggedIn(ops, "9", "c9"));
        const HWND brw = OperatorsList();
        ASSERT_NE(brw, nullptr);
        Key(VK_DOWN, brw);  // by name: CAPO, MARIO
        for (const Way& way : ways) {
            SCOPED_TRACE(way.what);
            const std::string old = Trim(stored());  // what the case before left, right or wrong
            OnGui([this] { boxes.clear(); });
            Key(VK_F2, brw);
            ASSERT_TRUE(WaitDialog("Modifica Operatore"));
            const HWND dlg = TopDialog();
            const HWND chk = Child(dlg, L"Edit", {}, 2), name = Child(dlg, L"Edit", {}, 3),
                       pass = Child(dlg, L"Edit", {}, 4);
            Front(dlg);
            MouseClick(chk);
            ASSERT_TRUE(WaitFocus([chk](HWND f) { return f == chk; }, "the old password's field"));
            TypeText(old);
            tabTo(name);
            way.type(name, pass);
            MouseClick(ButtonOf(dlg, "&AGGIORNA"));
            ASSERT_TRUE(WaitFor([dlg] { return !IsWindow(dlg); }, "the change saved"));
            EXPECT_EQ(BoxTexts(), std::vector<std::string>{kChangesSaved});
            std::string expected = way.stored;
            expected.resize(10, ' ');
            EXPECT_EQ(stored(), expected);
        }
        Close();
    });
}

TEST_F(Gates, AClearStartupPasswordBecomesAVerifierAtTheNextSave) {
    Config(true, "ABC", false);
    RunGui([&] {
        HookBoxes();
        Start();
        ASSERT_TRUE(WaitDialog("PASSWORD"));
        Type("abc", Focus());
        Click(Child(TopDialog(), L"Button", "&CONFERMA"));
        ASSERT_TRUE(WaitFor([&] { return started; }, "the start to finish"));
        EXPECT_EQ(quits, 0);
        PostGui([] { RunTask("CFG_PRG"); });
        ASSERT_TRUE(WaitDialog("PASSWORD"));
        Type(test::ShippedSettings().servicePassword, Focus());
        Click(Child(TopDialog(), L"Button", "&CONFERMA"));
        ASSERT_TRUE(WaitDialog(kConfigTitle));
        Click(Child(TopDialog(), L"Button", "&SALVA"));
        ASSERT_TRUE(WaitFor([&] { return !BoxTexts().empty(); }, "the save"));
        Close();
    });
    std::ifstream f(kConfigFileName, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(f)), {});
    EXPECT_EQ(bytes.find("ABC"), std::string::npos);
    const std::string pass = LoadConfig(std::filesystem::current_path()).config.pass;
    EXPECT_EQ(ClassifyStoredPassword(pass), StoredPassword::Verifier);
    EXPECT_TRUE(StartupPasswordMatches(pass, "ABC"));
}

std::string FileBytes(const std::string& name) {
    std::ifstream f(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}
void WriteBytes(const std::string& name, const std::string& bytes) {
    std::ofstream(name, std::ios::binary | std::ios::trunc) << bytes;
}

// 600 random bytes where the settings were: the switches of the gates cannot be read. Only
// the service password passes, and only into the configuration; left unsaved, the run ends.
// Saved, the gates it sets stand at once (the start-up password must then be given too).
TEST_F(Gates, DamagedConfigurationLetsOnlyTheServicePasswordRepairIt) {
    std::vector<std::tuple<int, std::string, int, std::string>> ops = {{1, "PIPPO", 9, "P1"}};
    Config(true, MakePasswordVerifier("segreto"), true);
    std::string damaged(600, '\0');
    std::mt19937 rng(16);
    for (char& c : damaged) c = static_cast<char>(rng());
    damaged[0] = 'X';
    WriteBytes(kConfigFileName, damaged);
    const std::string error = LoadConfig(std::filesystem::current_path()).error;
    ASSERT_FALSE(error.empty());
    const std::string service = test::ShippedSettings().servicePassword;
    enum Way { WrongPassword, LeftUnsaved, Repaired };
    for (Way way : {WrongPassword, LeftUnsaved, Repaired}) {
        SCOPED_TRACE(way);
        NextRun();
        RunGui([&] {
            if (way == WrongPassword) Operators(ops);
            HookBoxes();
            Start();
            ASSERT_TRUE(WaitDialog("PASSWORD"));
            EXPECT_EQ(BoxTexts(), std::vector<std::string>{DamagedConfigAtStart(error)});
            Type(way == WrongPassword ? "SEGRETO" : service, Focus());
            Click(Child(TopDialog(), L"Button", "&CONFERMA"));
            if (way != WrongPassword) {
                ASSERT_TRUE(WaitDialog(kConfigTitle));
                HWND dlg = TopDialog();
                if (way == LeftUnsaved) {
                    Click(Child(dlg, L"Button", "&ESCI"));
                } else {
                    OnGui([dlg] { TabCtrl_SetCurFocus(Child(dlg, L"SysTabControl32"), 1); });
                    Idle();
                    // The start-up password switched on with none typed is refused.
                    Click(Child(dlg, L"Button", "ATTIVA PASSWORD AD INIZIO PROGRAMMA"));
                    Click(Child(dlg, L"Button", "&SALVA"));
                    ASSERT_TRUE(WaitFor([&] { return BoxTexts().size() == 2; }, "the refusal"));
                    EXPECT_EQ(BoxTexts().back(), kNoStartupPassword);
                    EXPECT_EQ(TopDialog(), dlg);
                    EXPECT_EQ(FileBytes(kConfigFileName), damaged);
                    HWND pass = Focus();
                    ASSERT_TRUE(pass && Read<bool>([dlg, pass] { return IsChild(dlg, pass) != FALSE; }));
                    Type("nuova", pass);
                    Click(Child(dlg, L"Button", "ATTIVARE GESTIONE OPERATORI"));
                    Click(Child(dlg, L"Button", "&SALVA"));
                    ASSERT_TRUE(WaitDialog("PASSWORD"));
                    EXPECT_EQ(BoxTexts().back(), kConfigSaved);
                    Type("nuova", Focus());
                    Click(Child(TopDialog(), L"Button", "&CONFERMA"));
                    Login("1", "p1");
                }
            }
            ASSERT_TRUE(WaitFor([&] { return started; }, "the start to finish"));
            Close();
        });
        EXPECT_EQ(quits, way == Repaired ? 0 : 1);
        if (way != Repaired) {
            EXPECT_EQ(FileBytes(kConfigFileName), damaged);
        }
    }
    ConfigLoad cfg = LoadConfig(std::filesystem::current_path());
    EXPECT_EQ(cfg.error, "");
    EXPECT_TRUE(cfg.config.pswd);
    EXPECT_TRUE(cfg.config.oper);
    EXPECT_TRUE(StartupPasswordMatches(cfg.config.pass, "NUOVA"));
}

// After the start-up password the operators table cannot be opened: the message names the
// file and the archive check, which the service password runs. A table beyond its reach
// ends the run with the check's own word; a table or an index it mends lets the login be asked.
TEST_F(Gates, DamagedOperatorsTableIsNamedAndTheServicePasswordRunsTheCheck) {
    std::vector<std::tuple<int, std::string, int, std::string>> ops = {{1, "PIPPO", 9, "P1"}};
    Config(true, MakePasswordVerifier("segreto"), true);
    struct Damage {
        const char* file;  // named first
        std::function<void()> harm;
        bool mended;
    };
    const Damage damages[] = {
        {"OPERATOR.DBF", [] { std::filesystem::resize_file("OPERATOR.DBF", 20); }, false},
        // The header counts a record more than the file holds, as after a power cut.
        {"OPERATOR.DBF", [] { std::string s = FileBytes("OPERATOR.DBF"); ++s[4]; WriteBytes("OPERATOR.DBF", s); }, true},
        // The change counter of the table no longer the index's, as after an interrupted write.
        {"OPERATOR.CDX", [] { std::string s = FileBytes("OPERATOR.DBF"); s[16] ^= 0x55; WriteBytes("OPERATOR.DBF", s); },
         true},
    };
    for (const Damage& damage : damages) {
        SCOPED_TRACE(damage.file);
        NextRun();
        std::filesystem::remove("OPERATOR.DBF");
        std::filesystem::remove("OPERATOR.CDX");
        RunGui([&] {
            Operators(ops);
            damage.harm();
            HookBoxes();
            Start();
            ASSERT_TRUE(WaitDialog("PASSWORD"));
            Type("segreto", Focus());
            Click(Child(TopDialog(), L"Button", "&CONFERMA"));
            ASSERT_TRUE(WaitFor([&] { return !BoxTexts().empty(); }, "the damage told"));
            ASSERT_TRUE(WaitDialog("PASSWORD"));  // the service password's
            const std::string told = BoxTexts()[0];
            EXPECT_EQ(told.rfind(std::string("Il file ") + damage.file + " ", 0), 0u) << told;
            EXPECT_NE(told.find("Verifica Archivi"), std::string::npos) << told;
            Type(test::ShippedSettings().servicePassword, Focus());
            Click(Child(TopDialog(), L"Button", "&CONFERMA"));
            if (damage.mended) Login("1", "p1");
            ASSERT_TRUE(WaitFor([&] { return started; }, "the start to finish"));
            const auto texts = BoxTexts();
            ASSERT_EQ(texts.size(), 3u);
            EXPECT_EQ(texts[1], kArchiveCheckQuestion);
            if (damage.mended) {
                EXPECT_EQ(texts[2].rfind("Verifica Archivi e Ricostruzioni Indici completata", 0), 0u) << texts[2];
            } else {
                EXPECT_NE(texts[2].find("OPERATOR.DBF"), std::string::npos) << texts[2];
            }
            EXPECT_EQ(Read<int>([] { return Prg().PRG_CDOP; }), damage.mended ? 1 : 0);
            Close();
        });
        EXPECT_EQ(quits, damage.mended ? 0 : 1);
    }
}

constexpr const char* kHolderFolder = "BRUVANO_GATES_HOLDER";
constexpr const char* kHolderEvents = "BRUVANO_GATES_EVENTS";

// Another workstation keeps the operators table exclusively (its archive check, say): the
// login cannot look at it and lets nobody in, whether or not the user waits.
TEST_F(Gates, OperatorsTableHeldExclusivelyElsewhereLetsNobodyIn) {
    std::vector<std::tuple<int, std::string, int, std::string>> ops = {{1, "PIPPO", 9, "P1"}};
    Config(false, "", true);
    const std::wstring tag = std::to_wstring(GetCurrentProcessId());
    HANDLE held = CreateEventW(nullptr, TRUE, FALSE, (L"BruvanoGatesHeld" + tag).c_str());
    HANDLE release = CreateEventW(nullptr, TRUE, FALSE, (L"BruvanoGatesRelease" + tag).c_str());
    ASSERT_TRUE(held && release);
    PROCESS_INFORMATION pi{};
    RunGui([&] {
        Operators(ops);
        wchar_t exe[MAX_PATH] = {};
        GetModuleFileNameW(nullptr, exe, MAX_PATH);
        SetEnvironmentVariableW(Widen(kHolderFolder).c_str(), std::filesystem::current_path().wstring().c_str());
        SetEnvironmentVariableW(Widen(kHolderEvents).c_str(), tag.c_str());
        std::wstring cmd = L"\"" + std::wstring(exe) + L"\" --gtest_filter=GatesHolder.KeepsTheOperatorsTable";
        STARTUPINFOW si{};
        si.cb = sizeof si;
        const BOOL ok = CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi);
        SetEnvironmentVariableW(Widen(kHolderFolder).c_str(), nullptr);
        SetEnvironmentVariableW(Widen(kHolderEvents).c_str(), nullptr);
        ASSERT_TRUE(ok) << GetLastError();
        ASSERT_EQ(WaitForSingleObject(held, 60000), WAIT_OBJECT_0) << "the other workstation never held the table";
        for (bool retry : {false, true}) {
            quits = 0;
            started = false;
            OnGui([&] {
                boxes.clear();
                MainParts() = MainWindowParts{};
                SetMsgBoxHook([this](const MsgBoxRequest& r) {
                    boxes.push_back(r);
                    return r.kind == MsgKind::RetryCancel ? retryAnswer : true;
                });
                retryAnswer = retry;
            });
            Start();
            ASSERT_TRUE(WaitFor([&] { return started; }, "the start to finish", 20000));
            EXPECT_EQ(BoxTexts(), std::vector<std::string>{OpenBusyText(kOperatorsTable)});
            EXPECT_EQ(quits, 1);
            EXPECT_EQ(Read<int>([] { return Prg().PRG_CDOP; }), 0);
            Close();
        }
    });
    SetEvent(release);
    if (pi.hProcess) {
        EXPECT_EQ(WaitForSingleObject(pi.hProcess, 30000), WAIT_OBJECT_0);
        DWORD code = 1;
        GetExitCodeProcess(pi.hProcess, &code);
        EXPECT_EQ(code, 0u);
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
    }
    CloseHandle(held);
    CloseHandle(release);
}

// The other workstation of the test above: holds OPERATOR.DBF exclusively until told.
TEST(GatesHolder, KeepsTheOperatorsTable) {
    const char* dir = std::getenv(kHolderFolder);
    const char* tag = std::getenv(kHolderEvents);
    if (!dir || !tag) GTEST_SKIP() << "started by OperatorsTableHeldExclusivelyElsewhereLetsNobodyIn";
    std::filesystem::current_path(dir);
    HANDLE held = OpenEventW(EVENT_MODIFY_STATE, FALSE, (L"BruvanoGatesHeld" + Widen(tag)).c_str());
    HANDLE release = OpenEventW(SYNCHRONIZE, FALSE, (L"BruvanoGatesRelease" + Widen(tag)).c_str());
    ASSERT_TRUE(held && release);
    Handle* h = Tables::Open(kOperatorsTable, "OPE_HOLD", true);
    ASSERT_NE(h, nullptr);
    SetEvent(held);
    EXPECT_EQ(WaitForSingleObject(release, 120000), WAIT_OBJECT_0);
    h->Close();
    CloseHandle(held);
    CloseHandle(release);
}

}  // namespace
}  // namespace bruvano
