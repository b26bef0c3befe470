// The buttons of every record dialog, of the configuration and of the milling and summary
// dialogs, pressed from the keyboard as a clerk presses them in the running program: an
// access key (Alt+letter) acts as a click on its button does, the text of the focused field
// taken and its check run first; Enter presses the push button that has the focus; after a
// list took Enter, one click on a button acts at once; Esc on any control of a folder's pages
// leaves the dialog holding the folder. What the dialogs store is read back from the files.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>

#include "app/win/mainwin.h"
#include "app/win/program_state.h"
#include "bins/milling.h"
#include "bins/movement_entry.h"
#include "bins/movements.h"
#include "bins/summaries.h"
#include "bins/win/milling.h"
#include "config/config.h"
#include "gui/msgbox.h"
#include "gui/win/mdi.h"
#include "operators/optable.h"
#include "phonebook/phonebook.h"
#include "producers/fortable.h"
#include "producers/producer_record.h"
#include "reporting/report.h"
#include "shell/registry.h"
#include "shell/settings.h"
#include "shell/tables.h"
#include "support/scratch.h"
#include "support/win/harness.h"
#include "table/strings.h"
#include "taxcodes/comuni.h"
#include "taxcodes/win/municipalities.h"

namespace bruvano {
namespace {
using namespace gui;
using namespace testgui;
namespace fs = std::filesystem;

constexpr const char* kWrongVat = "12345678901";  // its check digit should be 3

class Keys : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(test::ReadyToStart()); }
    void TearDown() override {
        ReportHooks() = ReportUi{};
        test::EndProgram();
    }

    // The program up with two producers; producer 1 has 6 full bins waiting at A3. Every
    // message box is recorded and answered yes; a report's preview is counted, not shown.
    void Start() {
        OnGui([this] {
            SetMsgBoxHook([this](const MsgBoxRequest& r) {
                boxes.push_back(r.text);
                return true;
            });
            ReportHooks().preview = [this](std::shared_ptr<ReportDevice> d, TReport&) {
                ++previews;
                d->End();
            };
        });
        ASSERT_TRUE(test::StartProgram());
        OnGui([] {
            Handle* p = OpenedTable(APRI_DB(kProducersTable));
            for (auto [code, name] : {std::pair{1, "ROSSI MARIO"}, std::pair{2, "BIANCHI ANNA"}}) {
                p->Append();
                p->Put("CODFOR", Value(code));
                p->Put("DESFOR", Value(name));
                p->Unlock();
            }
            p->Close();
            Handle* m = OpenedTable(APRI_DB(kMovementsTable));
            m->Append();
            m->Put("DATAREG", Value(Date::Today()));
            m->Put("RESI", Value(6));
            m->Put("LOCAZIO", Value("A3"));
            m->Put("CODFOR", Value(1));
            m->Put("DESFOR", Value("ROSSI MARIO"));
            m->Commit();
            m->Close();
        });
    }
    static HWND Main() {
        return Read<HWND>([] { return MainParts().OMAINWIN->hWnd; });
    }
    // Runs `open` and waits for a dialog of the program that was not up before, in front,
    // painted and with the focus on one of its controls.
    static HWND NewDialog(const std::function<void()>& open, const std::string& what) {
        const HWND before = Read<HWND>([] { return GetActiveWindow(); });
        open();
        HWND dlg = nullptr;
        WaitFor(
            [&] {
                HWND d = GetActiveWindow();
                HWND f = GetFocus();
                if (!d || d == before || ClassOf(d) != "#32770" || !IsWindowVisible(d)) return false;
                if (GetUpdateRect(d, nullptr, FALSE) || !f || !IsChild(d, f)) return false;
                dlg = d;
                return true;
            },
            what);
        if (dlg) Front(dlg);
        return dlg;
    }
    // The list window's browse, F1 in it, and the dialog for a new record. The list is the
    // one the task opens: a list opened before may still hold the focus when the task is posted.
    static HWND NewFromList(const char* task, const std::string& what) {
        const HWND before = Read<HWND>([] {
            auto c = MainParts().OMAINWIN->oWndClient->GetActive();
            return c ? c->hWnd : nullptr;
        });
        PostGui([task] { RunTask(task); });
        HWND brw = nullptr;
        WaitFor(
            [&] {
                auto c = MainParts().OMAINWIN->oWndClient->GetActive();
                brw = c && c->hWnd != before && c->oClient ? c->oClient->hWnd : nullptr;
                return brw && GetFocus() == brw;
            },
            what + ": its list");
        return brw ? NewDialog([brw] { Key(VK_F1, brw); }, what) : nullptr;
    }
    // The first field after the label of that text, in the dialog's order of creation.
    static HWND FieldAfter(HWND dlg, const std::string& label) {
        bool seen = false;
        for (HWND h : Descendants(dlg)) {
            if (!seen && ClassOf(h) == "Static" && TextOf(h) == label) seen = true;
            if (seen && ClassOf(h) == "Edit") return h;
        }
        ADD_FAILURE() << "no field after " << label;
        return nullptr;
    }
    // A click in the field, then the text typed in it.
    static void TypeIn(HWND field, const std::string& text) {
        MouseClick(field);
        ASSERT_TRUE(WaitFocus([field](HWND f) { return f == field; }, "the focus on the field"));
        TypeText(text);
    }
    static void WaitFocusOn(HWND h, const std::string& what) {
        ASSERT_TRUE(WaitFocus([h](HWND f) { return f == h; }, what));
    }
    // Tab until the focus is on the button; each Tab must move it.
    static void TabTo(HWND button) {
        for (int i = 0; i < 30 && Focus() != button; ++i) {
            const HWND from = Focus();
            PressKey(VK_TAB);
            ASSERT_TRUE(WaitFocus([from](HWND f) { return f && f != from; }, "Tab moving on"));
            // The check of the field left runs after the focus has moved, and may move it again.
            Idle();
        }
        ASSERT_EQ(Focus(), button) << "Tab never reached " << TextOf(button);
    }
    static bool ShownAsDefault(HWND b) {
        return Read<bool>([b] { return (GetWindowLongPtrW(b, GWL_STYLE) & BS_TYPEMASK) == BS_DEFPUSHBUTTON; });
    }
    // Back to the main window: the phone book and the picker close with Escape.
    static void BackToMainWindow() {
        while (TopDialog()) {
            const HWND top = TopDialog();
            Key(VK_ESCAPE);
            WaitFor([top] { return !IsWindow(top); }, "the window under the dialog closed");
        }
    }
    std::vector<std::string> Boxes() { return Read<std::vector<std::string>>([this] { return boxes; }); }

    // A real click on the folder's tab `index` (0 the first); waits for its page shown.
    static void ShowPage(HWND dlg, int index) {
        const std::vector<HWND> tabs = Descendants(dlg, "SysTabControl32");
        ASSERT_EQ(tabs.size(), 1u);
        const HWND t = tabs[0];
        const RECT r = Read<RECT>([t, index] {
            RECT item{};
            SendMessageW(t, TCM_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item));
            return item;
        });
        ClickAt(t, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
        ASSERT_TRUE(WaitFor([t, index] { return SendMessageW(t, TCM_GETCURSEL, 0, 0) == index; }, "the page shown"));
    }
    // The dialog's multi-line field (the notes).
    static HWND Memo(HWND dlg) {
        for (HWND h : Descendants(dlg, "Edit"))
            if (Read<bool>([h] { return (GetWindowLongPtrW(h, GWL_STYLE) & ES_MULTILINE) != 0; })) return h;
        ADD_FAILURE() << "no multi-line field";
        return nullptr;
    }
    // A click on the control; waits for the focus on it.
    static HWND ClickOn(HWND h) {
        MouseClick(h);
        WaitFocusOn(h, "the focus on " + ClassOf(h) + " " + TextOf(h));
        return h;
    }
    // Tab until the focus is in the dialog's combo box (its edit part).
    static HWND TabToComboBox(HWND dlg) {
        const HWND combo = Descendants(dlg, "ComboBox").at(0);
        const HWND edit = Read<HWND>([combo] { return FindWindowExW(combo, nullptr, L"Edit", nullptr); });
        TabTo(edit);
        return edit;
    }
    // The bytes of every file of the working folder, by name.
    static std::map<std::string, std::string> Files() {
        std::map<std::string, std::string> files;
        for (const fs::directory_entry& e : fs::directory_iterator(fs::current_path())) {
            if (!e.is_regular_file()) continue;
            std::ifstream in(e.path(), std::ios::binary);
            files[e.path().filename().string()] = std::string(std::istreambuf_iterator<char>(in), {});
        }
        return files;
    }
    // The files added, removed or changed since `before`.
    static std::vector<std::string> ChangedFiles(const std::map<std::string, std::string>& before) {
        const std::map<std::string, std::string> after = Files();
        std::vector<std::string> changed;
        for (const auto& [name, bytes] : after)
            if (!before.count(name) || before.at(name) != bytes) changed.push_back(name);
        for (const auto& [name, bytes] : before)
            if (!after.count(name)) changed.push_back(name);
        return changed;
    }

    // The stored records, read on the GUI thread.
    static std::vector<std::string> Rows(const char* table, std::vector<const char*> fields) {
        return Read<std::vector<std::string>>([&] {
            std::vector<std::string> v;
            Handle* h = OpenedTable(APRI_DB(table));
            h->SetOrder(0);
            for (h->GoTop(); !h->Eof(); h->Skip(1)) {
                std::string row;
                for (const char* f : fields) {
                    const Value x = h->Get(f);
                    const std::string cell = x.IsText() ? Trim(x.Text())
                                             : x.IsLogical() ? std::string(x.Logical() ? "T" : "F")
                                                             : NumberText(x.Number());
                    row += (row.empty() ? "" : "|") + cell;
                }
                v.push_back(row);
            }
            h->Close();
            return v;
        });
    }

    std::vector<std::string> boxes;
    int previews = 0;
    test::ScratchWorkingFolder folder_{"bruvano_keys"};
};

// How each dialog is opened, filled and left: rows of the tables below.
struct Dialog {
    const char* name;
    std::function<HWND()> open;
    std::function<void(HWND dlg)> fill;  // leaves the focus in a field whose text is not yet taken
    const char* button;                  // the save button, whose letter after "&" is its key
    std::vector<std::string> boxes;      // what the dialog says, in order ("Errata" questions too)
    std::function<void()> stored;        // checks what the files hold afterwards
};

std::string FirstWords(const std::string& s) { return s.substr(0, s.find('\r')); }

// Alt+letter on the save button of every record dialog and the configuration: the text typed
// in the focused field is what is saved, and its check comes before the save.
TEST_F(Keys, AnAccessKeyActsAsAClickOnItsButton) {
    RunGui([&] {
        Start();
        const Dialog dialogs[] = {
            {"producer: the VAT number typed is checked, then saved",
             [] { return NewFromList("FOR_BRW", "Nuovo Produttore"); },
             [](HWND dlg) {
                 TypeText("VERDI LUCA");
                 TypeIn(FieldAfter(dlg, "PARTITA IVA"), kWrongVat);
             },
             "&SALVA",
             {std::string("Attenzione: Partita IVA ") + kWrongVat + " Errata !", kProducerSaved},
             [] {
                 EXPECT_EQ(Rows(kProducersTable, {"CODFOR", "DESFOR", "PIVA"}).back(),
                           std::string("3|VERDI LUCA|") + kWrongVat);
             }},
            {"movement: the producer typed over the chosen one is the one stored",
             [] { return NewDialog([] { Key(VK_F2, Main()); }, "the movement dialog"); },
             [](HWND dlg) {
                 const HWND producer = Focus();
                 TypeText("1");
                 PressKey(VK_TAB);
                 ASSERT_TRUE(WaitFocus([producer](HWND f) { return f && f != producer; }, "producer 1 chosen"));
                 TypeText("5");
                 PressKey(VK_TAB, true);
                 WaitFocusOn(producer, "back on the producer");
                 PressKey(VK_HOME);
                 for (int i = 0; i < 6; ++i) PressKey(VK_DELETE);
                 TypeText("2");
                 ASSERT_TRUE(WaitFor([producer] { return Trim(TextOf(producer)) == "2"; }, "2 typed"));
             },
             "&SALVA",
             {kMovementSaved},
             [] { EXPECT_EQ(Rows(kMovementsTable, {"CODFOR", "DATI"}).back(), "2|5"); }},
            {"configuration: the company's VAT number is checked, then saved",
             [] {
                 HWND pass = NewDialog([] { PostGui([] { RunTask("CFG_PRG"); }); }, "the configuration's password");
                 if (!pass) return pass;
                 TypeText("TRAQ");
                 return NewDialog([] { PressKey(VK_RETURN); }, "the configuration");
             },
             [](HWND dlg) { TypeIn(FieldAfter(dlg, "PARTITA IVA"), kWrongVat); },
             "&SALVA",
             {std::string("Attenzione: Partita IVA ") + kWrongVat + " Errata !", kConfigSaved},
             [] { EXPECT_EQ(LoadConfig(fs::current_path()).config.piva, kWrongVat); }},
            {"operator: the name typed is the name stored",
             [] { return NewFromList("OPE_BRW", "Nuovo Operatore"); },
             [](HWND dlg) {
                 TypeIn(FieldAfter(dlg, "CODICE"), "7");
                 TypeIn(FieldAfter(dlg, "OPERATORE"), "ANNA");
             },
             "&SALVA",
             {"Operatore Salvato !"},
             [] { EXPECT_EQ(Rows(kOperatorsTable, {"CODOPE", "DESOPE"}).back(), "7|ANNA"); }},
            {"phone book: the name typed is the name stored",
             [] {
                 HWND book = NewDialog([] { PostGui([] { RunTask("RUB_TEL"); }); }, "the phone book");
                 if (!book) return book;
                 return NewDialog([] { PressKey(VK_F1); }, "a new name");
             },
             [](HWND dlg) { TypeIn(FieldAfter(dlg, "NOMINATIVO"), "STUDIO NERI"); },
             "&SALVA",
             {kPhoneBookSaved},
             [] { EXPECT_EQ(Rows(kPhoneBookTable, {"NOME"}).back(), "STUDIO NERI"); }},
            {"municipality: the name typed is the name stored",
             [] {
                 HWND picker = NewDialog([] { PostGui([] { CIT_PICK(APRI_DB(kMunicipalitiesTable)); }); },
                                         "the municipalities");
                 if (!picker) return picker;
                 return NewDialog([] { PressKey(VK_F1); }, "a new municipality");
             },
             [](HWND dlg) { TypeIn(FieldAfter(dlg, "COMUNE"), "SIENA"); },
             "&SALVA",
             {"Comuni Salvato !"},
             [] { EXPECT_EQ(Rows(kMunicipalitiesTable, {"COMUNE"}).back(), "SIENA"); }},
            {"milling: the cancel button's key leaves without the producer's check",
             [] { return NewDialog([] { Key(VK_F3, Main()); }, "the milling"); },
             [](HWND dlg) { TypeIn(FieldAfter(dlg, "PRODUTTORE"), "99"); },
             "&ANNULLA",
             {},
             [] { EXPECT_EQ(Rows(kMovementsTable, {"MOLE"}).front(), "F"); }},
        };
        for (const Dialog& d : dialogs) {
            SCOPED_TRACE(d.name);
            OnGui([this] { boxes.clear(); });
            const HWND dlg = d.open();
            ASSERT_NE(dlg, nullptr);
            d.fill(dlg);
            PressKey(d.button[1], false, false, true);
            ASSERT_TRUE(WaitFor([dlg] { return !IsWindow(dlg); }, "the dialog closed by its save"));
            std::vector<std::string> said = Boxes();
            for (auto& s : said) s = FirstWords(s);
            EXPECT_EQ(said, d.boxes);
            d.stored();
            BackToMainWindow();
        }
        test::CloseProgram();
    });
}

// Enter on the push button that Tab has brought the focus to presses it, in every record
// dialog, the configuration, the summary by producer and the milling.
TEST_F(Keys, EnterPressesThePushButtonThatHasTheFocus) {
    RunGui([&] {
        Start();
        const Dialog dialogs[] = {
            {"producer", [] { return NewFromList("FOR_BRW", "Nuovo Produttore"); },
             [](HWND dlg) {
                 TypeText("VERDI LUCA");
                 TypeIn(FieldAfter(dlg, "SITO WEB"), "www.verdi.it");
             },
             "&SALVA", {kProducerSaved},
             [] { EXPECT_EQ(Rows(kProducersTable, {"DESFOR", "WEB"}).back(), "VERDI LUCA|www.verdi.it"); }},
            {"movement: 1 Tab 5 Tab Tab Tab Tab",
             [] { return NewDialog([] { Key(VK_F2, Main()); }, "the movement dialog"); },
             [](HWND dlg) {
                 TypeText("1");
                 PressKey(VK_TAB);
                 ASSERT_TRUE(WaitFor([] { return Trim(TextOf(GetFocus())) == "0"; }, "producer 1 chosen"));
                 TypeText("5");
                 for (int i = 0; i < 4; ++i) {
                     const HWND from = Focus();
                     PressKey(VK_TAB);
                     ASSERT_TRUE(WaitFocus([from](HWND f) { return f && f != from; }, "Tab moving on"));
                     Idle();
                 }
                 EXPECT_EQ(Focus(), ButtonOf(dlg, "&SALVA"));
             },
             "&SALVA", {kMovementSaved},
             [] { EXPECT_EQ(Rows(kMovementsTable, {"CODFOR", "DATI"}).back(), "1|5"); }},
            {"configuration",
             [] {
                 HWND pass = NewDialog([] { PostGui([] { RunTask("CFG_PRG"); }); }, "the configuration's password");
                 if (!pass) return pass;
                 TypeText("TRAQ");
                 return NewDialog([] { PressKey(VK_RETURN); }, "the configuration");
             },
             [](HWND dlg) { TypeIn(FieldAfter(dlg, "SITO WEB"), "www.oleificio.it"); },
             "&SALVA", {kConfigSaved},
             [] { EXPECT_EQ(LoadConfig(fs::current_path()).config.web.substr(0, 16), "www.oleificio.it"); }},
            {"operator", [] { return NewFromList("OPE_BRW", "Nuovo Operatore"); },
             [](HWND dlg) {
                 TypeIn(FieldAfter(dlg, "CODICE"), "7");
                 TypeIn(FieldAfter(dlg, "OPERATORE"), "ANNA");
             },
             "&SALVA", {"Operatore Salvato !"},
             [] { EXPECT_EQ(Rows(kOperatorsTable, {"CODOPE", "DESOPE"}).back(), "7|ANNA"); }},
            {"phone book",
             [] {
                 HWND book = NewDialog([] { PostGui([] { RunTask("RUB_TEL"); }); }, "the phone book");
                 if (!book) return book;
                 return NewDialog([] { PressKey(VK_F1); }, "a new name");
             },
             [](HWND dlg) { TypeIn(FieldAfter(dlg, "NOMINATIVO"), "STUDIO NERI"); },
             "&SALVA", {kPhoneBookSaved},
             [] { EXPECT_EQ(Rows(kPhoneBookTable, {"NOME"}).back(), "STUDIO NERI"); }},
            {"municipality",
             [] {
                 HWND picker = NewDialog([] { PostGui([] { CIT_PICK(APRI_DB(kMunicipalitiesTable)); }); },
                                         "the municipalities");
                 if (!picker) return picker;
                 return NewDialog([] { PressKey(VK_F1); }, "a new municipality");
             },
             [](HWND dlg) { TypeIn(FieldAfter(dlg, "COMUNE"), "SIENA"); },
             "&SALVA", {"Comuni Salvato !"},
             [] { EXPECT_EQ(Rows(kMunicipalitiesTable, {"COMUNE"}).back(), "SIENA"); }},
            {"summary by producer",
             [] { return NewDialog([] { PostGui([] { RunTask("RIEP_PRD"); }); }, "the summary by producer"); },
             [](HWND dlg) { TypeIn(Descendants(dlg, "Edit").at(0), "1"); },
             "&CONFERMA", {}, [this] { EXPECT_TRUE(WaitFor([this] { return previews == 1; }, "the summary's preview")); }},
            {"milling",
             [] { return NewDialog([] { Key(VK_F3, Main()); }, "the milling"); },
             [](HWND dlg) {
                 TypeIn(FieldAfter(dlg, "PRODUTTORE"), "1");
                 PressKey(VK_TAB);
                 ASSERT_TRUE(WaitFocus([](HWND f) { return ClassOf(f) == "TWBROWSE"; }, "his bins waiting"));
                 PressKey(VK_F12);
             },
             "F9 - MOLITURA", {kMillingSaved},
             [] { EXPECT_EQ(Rows(kMovementsTable, {"MOLE"}).front(), "T"); }},
        };
        for (const Dialog& d : dialogs) {
            SCOPED_TRACE(d.name);
            OnGui([this] { boxes.clear(); });
            const HWND dlg = d.open();
            ASSERT_NE(dlg, nullptr);
            d.fill(dlg);
            const HWND button = ButtonOf(dlg, d.button);
            TabTo(button);
            EXPECT_TRUE(ShownAsDefault(button)) << "the focused button is not drawn as the one Enter presses";
            PressKey(VK_RETURN);
            ASSERT_TRUE(WaitFor([dlg] { return !IsWindow(dlg); }, "the dialog closed by Enter"));
            std::vector<std::string> said = Boxes();
            EXPECT_EQ(said, d.boxes);
            d.stored();
            BackToMainWindow();
        }
        test::CloseProgram();
    });
}

// In every dialog whose list takes Enter, after that Enter one real click on a button acts at
// once: the milling's ANNULLA after a row was marked, and the dialogs under the pickers, whose
// lists choose with Enter, and the phone book, whose list opens a name with it.
TEST_F(Keys, OneClickAfterEnterInAListActsAtOnce) {
    RunGui([&] {
        Start();
        OnGui([] {
            Handle* c = OpenedTable(APRI_DB(kMunicipalitiesTable));
            ASSERT_NE(c, nullptr);
            c->Append();
            c->Put("COMUNE", Value("SIENA"));
            c->Put("PROV", Value("SI"));
            c->Put("CAP", Value("53100"));
            c->Unlock();
            c->Close();
            ASSERT_TRUE(RUB_DBF());  // made when the phone book first opens
            Handle* r = OpenedTable(APRI_DB(kPhoneBookTable));
            ASSERT_NE(r, nullptr);
            r->Append();
            r->Put("NOME", Value("STUDIO NERI"));
            r->Unlock();
            r->Close();
        });
        // Waits for the focus on a list.
        const auto onList = [](const std::string& what) {
            ASSERT_TRUE(WaitFocus([](HWND f) { return ClassOf(f) == "TWBROWSE"; }, what));
        };
        // Leaves the field with Tab: its check opens the picker, where Enter chooses.
        const auto pickWithEnter = [](const std::string& picker) {
            const HWND field = Focus();
            const HWND list = NewDialog([] { PressKey(VK_TAB); }, picker);
            ASSERT_NE(list, nullptr);
            PressKey(VK_RETURN);
            ASSERT_TRUE(WaitFor([list] { return !IsWindow(list); }, picker + " closed by Enter"));
            ASSERT_TRUE(WaitFocus([field](HWND f) { return f && f != field; }, "the focus moved on"));
            Idle();
        };
        struct Case {
            const char* name;
            std::function<HWND()> open;
            std::function<HWND(HWND dlg)> enter;  // answers the dialog whose button is clicked
            const char* button;
            std::function<void()> stored;
        } cases[] = {
            {"milling: a row marked with Enter, then ANNULLA",
             [] { return NewDialog([] { Key(VK_F3, Main()); }, "the milling"); },
             [&](HWND dlg) {
                 TypeIn(FieldAfter(dlg, "PRODUTTORE"), "1");
                 PressKey(VK_TAB);
                 onList("his bins waiting");
                 PressKey(VK_RETURN);
                 EXPECT_TRUE(
                     WaitFor([] { return OpenMilling() && OpenMilling()->rows.at(0).Chosen(); }, "the row marked"));
                 return dlg;
             },
             "&ANNULLA", [] { EXPECT_EQ(Rows(kMovementsTable, {"MOLE"}), std::vector<std::string>{"F"}); }},
            {"milling: the producer picked with Enter, then ANNULLA",
             [] { return NewDialog([] { Key(VK_F3, Main()); }, "the milling"); },
             [&](HWND dlg) {
                 TypeIn(FieldAfter(dlg, "PRODUTTORE"), "ROSSI");
                 pickWithEnter("the producers' picker");
                 onList("his bins waiting");
                 return dlg;
             },
             "&ANNULLA", [] { EXPECT_EQ(Rows(kMovementsTable, {"MOLE"}), std::vector<std::string>{"F"}); }},
            {"movement: the producer picked with Enter, then ESCI",
             [] { return NewDialog([] { Key(VK_F2, Main()); }, "the movement dialog"); },
             [&](HWND dlg) {
                 TypeText("BIANCHI");
                 pickWithEnter("the producers' picker");
                 return dlg;
             },
             "&ESCI", [] { EXPECT_EQ(Rows(kMovementsTable, {"CODFOR"}), std::vector<std::string>{"1"}); }},
            {"summary by producer: the producer picked with Enter, then ESCI",
             [] { return NewDialog([] { PostGui([] { RunTask("RIEP_PRD"); }); }, "the summary by producer"); },
             [&](HWND dlg) {
                 TypeIn(Descendants(dlg, "Edit").at(0), "ROSSI");
                 pickWithEnter("the producers' picker");
                 return dlg;
             },
             "&ESCI", [this] { EXPECT_EQ(previews, 0); }},
            {"producer: the municipality picked with Enter, then ESCI",
             [] { return NewFromList("FOR_BRW", "Nuovo Produttore"); },
             [&](HWND dlg) {
                 TypeText("VERDI LUCA");
                 TypeIn(FieldAfter(dlg, "COMUNE"), "SIE");
                 pickWithEnter("the municipalities");
                 EXPECT_EQ(Trim(TextOf(FieldAfter(dlg, "COMUNE"))), "SIENA");
                 return dlg;
             },
             "&ESCI", [] { EXPECT_EQ(Rows(kProducersTable, {"CODFOR"}).size(), 2u); }},
            {"phone book: a name opened with Enter, then its ESCI",
             [] { return NewDialog([] { PostGui([] { RunTask("RUB_TEL"); }); }, "the phone book"); },
             [&](HWND) { return NewDialog([] { PressKey(VK_RETURN); }, "the name opened"); },
             "&ESCI", [] { EXPECT_EQ(Rows(kPhoneBookTable, {"NOME"}), std::vector<std::string>{"STUDIO NERI"}); }},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            OnGui([this] { boxes.clear(); });
            const HWND dlg = c.open();
            ASSERT_NE(dlg, nullptr);
            const HWND target = c.enter(dlg);
            ASSERT_NE(target, nullptr);
            MouseClick(ButtonOf(target, c.button));
            // A failure ends the dialog and goes on with the next case.
            if (WaitFor([target] { return !IsWindow(target); }, "the dialog closed by one click")) {
                EXPECT_TRUE(Boxes().empty());
                c.stored();
            }
            BackToMainWindow();
        }
        test::CloseProgram();
    });
}

// Esc on any control of a folder's pages leaves the dialog that holds the folder as Esc on
// that dialog does: closed, no field's check run, nothing written (the milling marks no
// row, the configuration keeps CONFIG.MEM), whatever has the focus: a field, a hidden one,
// the notes, a check box, a combo box, a list. Only a combo box's open drop-down takes the
// first Esc for itself.
TEST_F(Keys, EscapeOnAFolderPageLeavesTheDialogHoldingTheFolder) {
    RunGui([&] {
        Start();
        const auto producer = [] { return NewFromList("FOR_BRW", "Nuovo Produttore"); };
        const auto movement = [] { return NewDialog([] { Key(VK_F2, Main()); }, "the movement dialog"); };
        const auto configuration = [] {
            HWND pass = NewDialog([] { PostGui([] { RunTask("CFG_PRG"); }); }, "the configuration's password");
            if (!pass) return pass;
            TypeText("TRAQ");
            return NewDialog([] { PressKey(VK_RETURN); }, "the configuration");
        };
        const auto operatorNew = [] { return NewFromList("OPE_BRW", "Nuovo Operatore"); };
        const auto phoneBook = [] { return NewDialog([] { PostGui([] { RunTask("RUB_TEL"); }); }, "the phone book"); };
        const auto phoneEntry = [&] { return phoneBook() ? NewDialog([] { PressKey(VK_F1); }, "a new name") : nullptr; };
        const auto municipality = [] {
            HWND picker = NewDialog([] { PostGui([] { CIT_PICK(APRI_DB(kMunicipalitiesTable)); }); },
                                    "the municipalities");
            return picker ? NewDialog([] { PressKey(VK_F1); }, "a new municipality") : nullptr;
        };
        const auto milling = [] { return NewDialog([] { Key(VK_F3, Main()); }, "the milling"); };
        // Text typed in the field that has the focus, or in the one after that label.
        const auto typed = [](const char* text) {
            return [text](HWND) {
                TypeText(text);
                return Focus();
            };
        };
        const auto typedIn = [](const char* label, const char* text) {
            return [label, text](HWND dlg) {
                TypeIn(FieldAfter(dlg, label), text);
                return Focus();
            };
        };
        // The notes on the folder's page `page`, something typed in them.
        const auto notes = [](int page) {
            return [page](HWND dlg) {
                ShowPage(dlg, page);
                const HWND memo = ClickOn(Memo(dlg));
                TypeText("nota");
                return memo;
            };
        };
        // Producer 1 chosen with Tab: the focus moves on.
        const auto producerOne = [] {
            const HWND field = Focus();
            TypeText("1");
            PressKey(VK_TAB);
            ASSERT_TRUE(WaitFocus([field](HWND f) { return f && f != field; }, "producer 1 chosen"));
            Idle();
        };
        const auto hisBins = [](HWND dlg) {
            TypeIn(FieldAfter(dlg, "PRODUTTORE"), "1");
            PressKey(VK_TAB);
            EXPECT_TRUE(WaitFocus([](HWND f) { return ClassOf(f) == "TWBROWSE"; }, "his bins waiting"));
            return Focus();
        };
        struct Case {
            const char* name;
            std::function<HWND()> open;
            std::function<HWND(HWND dlg)> reach;  // puts the focus on the control and answers it
            bool dropDown = false;                // the combo box's list open first
        } cases[] = {
            {"producer: the name typed", producer, typed("VERDI LUCA")},
            {"producer: the sex's combo box", producer,
             [](HWND dlg) {
                 TypeText("VERDI LUCA");
                 return TabToComboBox(dlg);
             }},
            {"producer: the sex's combo box, its list open", producer,
             [](HWND dlg) {
                 TypeText("VERDI LUCA");
                 return TabToComboBox(dlg);
             },
             true},
            {"producer: the notes", producer,
             [&](HWND dlg) {
                 TypeText("VERDI LUCA");
                 return notes(1)(dlg);
             }},
            {"producer: the folder's tabs", producer,
             [](HWND dlg) {
                 TypeText("VERDI LUCA");
                 ShowPage(dlg, 1);
                 return Descendants(dlg, "SysTabControl32").at(0);
             }},
            {"movement: the producer typed, not yet left", movement, typed("1")},
            {"movement: the notes", movement,
             [&](HWND dlg) {
                 producerOne();
                 return notes(1)(dlg);
             }},
            {"movement: the milled check box", movement,
             [&](HWND dlg) {
                 producerOne();
                 ShowPage(dlg, 2);
                 return ClickOn(ButtonOf(dlg, "MOLITURA BRUVANO PIENI EFFETTUATA"));
             }},
            {"configuration: a field typed", configuration, typedIn("SITO WEB", "www.oleificio.it")},
            {"configuration: a check box", configuration,
             [](HWND dlg) {
                 ShowPage(dlg, 1);
                 return ClickOn(ButtonOf(dlg, "ATTIVARE GESTIONE OPERATORI"));
             }},
            {"configuration: the start-up password typed", configuration,
             [](HWND dlg) {
                 ShowPage(dlg, 1);
                 ClickOn(ButtonOf(dlg, "ATTIVA PASSWORD AD INIZIO PROGRAMMA"));
                 TypeIn(Descendants(dlg, "Edit").back(), "ZETA");
                 return Focus();
             }},
            {"operator: the code typed", operatorNew, typedIn("CODICE", "7")},
            {"operator: the password typed", operatorNew,
             [](HWND dlg) {
                 TypeIn(FieldAfter(dlg, "CODICE"), "7");
                 TypeIn(FieldAfter(dlg, "PASSWORD"), "ZETA");
                 return Focus();
             }},
            {"phone book entry: the name typed", phoneEntry, typedIn("NOMINATIVO", "STUDIO NERI")},
            {"phone book entry: the notes", phoneEntry,
             [&](HWND dlg) {
                 TypeIn(FieldAfter(dlg, "NOMINATIVO"), "STUDIO NERI");
                 return notes(2)(dlg);
             }},
            {"phone book: the notes shown, read-only", phoneBook,
             [](HWND dlg) {
                 ShowPage(dlg, 2);
                 return ClickOn(Memo(dlg));
             }},
            {"municipality: the name typed", municipality, typed("SIENA")},
            {"municipality: a code on the second page", municipality,
             [](HWND dlg) {
                 TypeText("SIENA");
                 ShowPage(dlg, 1);
                 TypeIn(FieldAfter(dlg, "Codice REGIONE"), "09");
                 return Focus();
             }},
            {"milling: the location typed, not yet left", milling, typed("A3")},
            {"milling: his bins' list", milling, hisBins},
            {"milling: his bins' list, a row marked", milling,
             [&](HWND dlg) {
                 const HWND list = hisBins(dlg);
                 PressKey(VK_RETURN);
                 EXPECT_TRUE(
                     WaitFor([] { return OpenMilling() && OpenMilling()->rows.at(0).Chosen(); }, "the row marked"));
                 return list;
             }},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            OnGui([this] { boxes.clear(); });
            const HWND dlg = c.open();
            ASSERT_NE(dlg, nullptr);
            const HWND control = c.reach(dlg);
            ASSERT_NE(control, nullptr);
            ASSERT_EQ(Focus(), control) << ClassOf(Focus()) << " " << TextOf(Focus());
            const std::map<std::string, std::string> before = Files();
            if (c.dropDown) {
                const HWND combo = GetParent(control);
                const auto open = [combo] { return SendMessageW(combo, CB_GETDROPPEDSTATE, 0, 0) != 0; };
                PressKey(VK_DOWN, false, false, true);
                ASSERT_TRUE(WaitFor(open, "the list dropped down"));
                PressKey(VK_ESCAPE);
                ASSERT_TRUE(WaitFor([&] { return !open(); }, "Esc closing the list"));
                Idle();
                EXPECT_TRUE(IsWindow(dlg)) << "Esc closed the dialog under the open list";
                EXPECT_EQ(Focus(), control);
            }
            PressKey(VK_ESCAPE);
            // A failure ends the dialog and goes on with the next case.
            if (WaitFor([dlg] { return !IsWindow(dlg); }, "Esc closing the dialog")) {
                EXPECT_EQ(Boxes(), std::vector<std::string>{});
                EXPECT_EQ(ChangedFiles(before), std::vector<std::string>{});
            }
            BackToMainWindow();
        }
        test::CloseProgram();
    });
}

}  // namespace
}  // namespace bruvano
