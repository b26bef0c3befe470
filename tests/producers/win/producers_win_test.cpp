// The producers list window and the producer dialog on real windows: add, the duplicate
// fiscal-code warning, change and delete with their messages, the search by name, and the
// operator level that lowers the dialog to view.
#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <filesystem>

#include "bins/movements.h"
#include "gui/msgbox.h"
#include "gui/win/mdi.h"
#include "gui/win/shared.h"
#include "producers/forcodes.h"
#include "producers/fortable.h"
#include "producers/win/producer_dialog.h"
#include "producers/win/producers_list.h"
#include "producers/win/register.h"
#include "shell/registry.h"
#include "shell/settings.h"
#include "shell/tables.h"
#include "shell/win/shellui.h"
#include "support/scratch.h"
#include "support/win/harness.h"
#include "table/strings.h"


namespace bruvano {
namespace {
using namespace gui;
using namespace testgui;

struct NoLabel : TextLabel, ProgressMeter {
    void SetText(const std::string&) override {}
    void Set(double) override {}
};

class ProducersWin : public ::testing::Test {
protected:
    void SetUp() override {
        PRG_INIT();
        Prg().PRG_TIT = "Gestione Bruvano";
        FOR_DB();
        BRV_DB();
        NoLabel n;
        FOR_IDX(n, n);
        BRV_IDX(n, n);
        InstallWindowedShell();
        if (!OBRWFNT) CreateSharedFonts();
        RegisterProducers();
    }
    void TearDown() override {
        Tables::CloseAll();
        ClearRegistry();
        SetUi(nullptr);
        SetListUi(nullptr);
        Prg().PRG_LVOP = 9;
    }
    struct P {
        int code;
        const char* name;
        const char* cf = "";
        const char* via = "";
        const char* citta = "";
    };
    static void AddProducers(const std::vector<P>& ps) {
        Handle* h = OpenedTable(APRI_DB(kProducersTable));
        for (const auto& p : ps) {
            h->Append();
            h->Put("CODFOR", Value(p.code));
            h->Put("DESFOR", Value(p.name));
            h->Put("CODFISC", Value(p.cf));
            h->Put("VIA", Value(p.via));
            h->Put("CITTA", Value(p.citta));
            h->Put("CAP", Value("58100"));
            h->Put("PROV", Value("GR"));
            h->Unlock();
        }
        h->Close();
    }
    // The table as "code name" lines in code order, deleted producers hidden.
    static std::vector<std::string> Producers() {
        std::vector<std::string> v;
        Handle* h = OpenedTable(APRI_DB(kProducersTable));
        h->SetOrder(1);
        for (h->GoTop(); !h->Eof(); h->Skip())
            v.push_back(NumberText(h->Get("CODFOR").Number()) + " " + Trim(h->Get("DESFOR").Text()));
        h->Close();
        return v;
    }
    // The main window, the message boxes answered from a queue (Yes when empty), and the list
    // window opened by its task, as F1 does.
    void Open() {
        OnGui([this] {
            frame = TMdiFrame::New({.nBottom = 700, .nRight = 1000, .cTitle = "Gestione Bruvano", .lPixel = true});
            frame->Activate();
            SetMainWindow(frame);
            SetMsgBoxHook([this](const MsgBoxRequest& r) {
                boxes.push_back(r);
                if (answers.empty()) return true;
                bool a = answers.front();
                answers.pop_front();
                return a;
            });
            RunTask("FOR_BRW");
            list = LastProducersList();
        });
        Idle();
    }
    HWND Browse() { return Read<HWND>([this] { return list.brw->hWnd; }); }
    std::string Title() { return Read<std::string>([this] { return TextOf(list.child->hWnd); }); }
    std::vector<MsgBoxRequest> Boxes() { return Read<std::vector<MsgBoxRequest>>([this] { return boxes; }); }
    // Opens the dialog with a key of the list and waits for it.
    bool DialogFromKey(int vk, const std::string& title) {
        Key(vk, Browse());
        return WaitDialogReady(title);
    }
    static bool DialogGone(const std::string& title) {
        return WaitFor([title] { return !TopDialog() || TextOf(TopDialog()) != title; }, "the dialog to close");
    }
    // Windows of a class under the top dialog, in creation order (the pages' included).
    static std::vector<HWND> Children(const char* cls) {
        return Read<std::vector<HWND>>([cls] {
            std::vector<HWND> v;
            std::function<void(HWND)> walk = [&](HWND p) {
                for (HWND c = GetWindow(p, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
                    if (ClassOf(c) == cls) v.push_back(c);
                    if (ClassOf(c) != "ComboBox") walk(c);
                }
            };
            walk(TopDialog());
            return v;
        });
    }
    static HWND Button(const std::string& caption) {
        for (HWND b : Children("Button"))
            if (TextOf(b) == caption) return b;
        return nullptr;
    }
    // The first page's edit fields: 0 name, 11 fiscal code, 17 code.
    static HWND Edit(int n) {
        auto v = Children("Edit");
        return n < static_cast<int>(v.size()) ? v[static_cast<size_t>(n)] : nullptr;
    }

    std::shared_ptr<TMdiFrame> frame;
    ProducersListWindow list;
    std::deque<bool> answers;
    std::vector<MsgBoxRequest> boxes;
    test::ScratchWorkingFolder folder_{"bruvano_prodwin"};
};

TEST_F(ProducersWin, AddAProducerFromAnEmptyList) {
    RunGui([&] {
        Open();
        EXPECT_EQ(Title(), "ARCHIVIO PRODUTTORI - [ nessun Produttore ]");
        ASSERT_TRUE(DialogFromKey(VK_F1, "Nuovo Produttore"));
        EXPECT_EQ(TextOf(Edit(17)), "      1");  // the code shown, never editable
        EXPECT_FALSE(Read<bool>([] { return IsWindowEnabled(Edit(17)) != 0; }));
        ASSERT_EQ(Focus(), Edit(0));
        Type("rossi mario");
        Click(Button("&SALVA"));
        ASSERT_TRUE(DialogGone("Nuovo Produttore"));
        Idle();
        auto b = Boxes();
        ASSERT_EQ(b.size(), 1u);
        EXPECT_EQ(b[0].text, "Produttore Salvato !");
        EXPECT_EQ(b[0].title, "Gestione Bruvano");
        EXPECT_EQ(Title(), "ARCHIVIO PRODUTTORI - [ 1 Produttore ]");
        EXPECT_EQ(Read<std::vector<std::string>>([] { return Producers(); }), (std::vector<std::string>{"1 ROSSI MARIO"}));
    });
}

TEST_F(ProducersWin, NoNewProducerOnceTheCodesRunOut) {
    AddProducers({{99999, "ALFA"}});
    RunGui([&] {
        Open();
        Key(VK_F1, Browse());
        ASSERT_TRUE(WaitFor([this] { return !boxes.empty(); }, "the refusal"));
        auto b = Boxes();
        EXPECT_EQ(b[0].kind, MsgKind::Alert);
        EXPECT_EQ(b[0].text, kNoFreeProducerCode);
        Idle();
        EXPECT_EQ(Boxes().size(), 1u);
        EXPECT_EQ(Read<HWND>([] { return FindWindowW(nullptr, L"Nuovo Produttore"); }), nullptr);
    });
}

TEST_F(ProducersWin, DuplicateFiscalCodeNamesTheOtherProducer) {
    AddProducers({{7, "BIANCHI", "BNCGNN80A01E202N", "VIA ROMA 1", "GROSSETO"}});
    RunGui([&] {
        Open();
        ASSERT_TRUE(DialogFromKey(VK_F1, "Nuovo Produttore"));
        Type("VERDI");
        HWND cf = Edit(11);
        OnGui([cf] { SetFocus(cf); });
        Type("BNCGNN80A01E202N");
        OnGui([this] { answers = {false}; });
        Key(VK_TAB, cf);
        Idle();
        auto b = Boxes();
        ASSERT_EQ(b.size(), 1u);
        EXPECT_EQ(b[0].kind, MsgKind::NoYes);
        EXPECT_EQ(b[0].title, "Controllo Codice Fiscale");
        EXPECT_EQ(b[0].text,
                  "Attenzione: Codice Fiscale BNCGNN80A01E202N gi\xE0 presente in archivio !\r"
                  "Codice Produttore: 7\rBIANCHI \rVIA ROMA 1\r58100  GROSSETO  GR\rConfermi ugualmente ?");
        EXPECT_EQ(Focus(), cf);  // No keeps the focus in the field
        Key(VK_TAB, cf);         // asked again, Yes lets it go
        Idle();
        EXPECT_EQ(Boxes().size(), 2u);
        EXPECT_NE(Focus(), cf);
        Key(VK_ESCAPE, Focus());
        ASSERT_TRUE(DialogGone("Nuovo Produttore"));
        EXPECT_EQ(Read<std::vector<std::string>>([] { return Producers(); }), (std::vector<std::string>{"7 BIANCHI"}));
    });
}

TEST_F(ProducersWin, ChangeAndDeleteWithTheirMessages) {
    AddProducers({{1, "ALFA"}, {2, "BETA"}});
    RunGui([&] {
        Open();
        EXPECT_EQ(Title(), "ARCHIVIO PRODUTTORI - [ 2 Produttori ]");
        ASSERT_TRUE(DialogFromKey(VK_F2, "Modifica Produttore"));  // the list stands on ALFA
        ASSERT_EQ(Focus(), Edit(0));
        Type("Z");
        Click(Button("&AGGIORNA"));
        ASSERT_TRUE(DialogGone("Modifica Produttore"));
        Idle();
        EXPECT_EQ(Read<std::vector<std::string>>([] { return Producers(); }),
                  (std::vector<std::string>{"1 ZLFA", "2 BETA"}));
        ASSERT_TRUE(DialogFromKey(VK_F3, "Cancella Produttore"));  // still on ZLFA, now after BETA
        Click(Button("&CANCELLA"));
        ASSERT_TRUE(DialogGone("Cancella Produttore"));
        Idle();
        auto b = Boxes();
        ASSERT_EQ(b.size(), 2u);
        EXPECT_EQ(b[0].text, "Modifiche Salvate !");
        EXPECT_EQ(b[1].text, "Produttore Cancellato !");
        EXPECT_EQ(Title(), "ARCHIVIO PRODUTTORI - [ 1 Produttore ]");
        EXPECT_EQ(Read<std::vector<std::string>>([] { return Producers(); }), (std::vector<std::string>{"2 BETA"}));
    });
}

TEST_F(ProducersWin, SearchByNameFromTheList) {
    AddProducers({{1, "ALFA"}, {2, "ROSSI"}, {3, "VERDI"}, {4, "VERDONE"}});
    RunGui([&] {
        Open();
        Key('V', Browse());
        // The letter seeds the field, which takes the rest of the name once it has the focus.
        ASSERT_TRUE(WaitDialogReady("Ricerca Produttore"));
        HWND field = Focus();
        Type("ERDO", field);
        ASSERT_TRUE(WaitFor([field] { return Trim(TextOf(field)) == "VERDO"; }, "the name typed")) << TextOf(field);
        Key(VK_RETURN, field);
        ASSERT_TRUE(DialogGone("Ricerca Produttore"));
        Idle();
        EXPECT_EQ(Read<std::string>([this] { return Trim(list.d->Table()->Get("DESFOR").Text()); }), "VERDONE");
        // A number seeks the code.
        Key('3', Browse());
        ASSERT_TRUE(WaitDialogReady("Ricerca Produttore"));
        Key(VK_RETURN, Focus());
        ASSERT_TRUE(DialogGone("Ricerca Produttore"));
        Idle();
        EXPECT_EQ(Read<std::string>([this] { return Trim(list.d->Table()->Get("DESFOR").Text()); }), "VERDI");
    });
}

TEST_F(ProducersWin, TheOperatorsLevelLowersTheModeToView) {
    AddProducers({{1, "ALFA"}});
    Prg().PRG_LVOP = 1;
    RunGui([&] {
        Open();
        for (auto [vk, title] : {std::pair{VK_F2, "Modifica Produttore"}, std::pair{VK_F3, "Cancella Produttore"}}) {
            ASSERT_TRUE(DialogFromKey(vk, title));  // titled with the mode asked for
            EXPECT_EQ(Button("&AGGIORNA"), nullptr);
            EXPECT_EQ(Button("&CANCELLA"), nullptr);
            EXPECT_NE(Button("&ESCI"), nullptr);
            EXPECT_FALSE(Read<bool>([] { return IsWindowEnabled(Edit(0)) != 0; }));
            Click(Button("&ESCI"));
            ASSERT_TRUE(DialogGone(title));
        }
        // New records are allowed at level 1.
        ASSERT_TRUE(DialogFromKey(VK_F1, "Nuovo Produttore"));
        EXPECT_NE(Button("&SALVA"), nullptr);
        Key(VK_ESCAPE, Focus());
        ASSERT_TRUE(DialogGone("Nuovo Produttore"));
        // A view-only operator asking for a new producer sees the current one.
        OnGui([] { Prg().PRG_LVOP = 0; });
        ASSERT_TRUE(DialogFromKey(VK_F1, "Nuovo Produttore"));
        EXPECT_EQ(Button("&SALVA"), nullptr);
        EXPECT_EQ(TextOf(Edit(0)).substr(0, 4), "ALFA");
        Click(Button("&ESCI"));
        ASSERT_TRUE(DialogGone("Nuovo Produttore"));
        EXPECT_TRUE(Boxes().empty());
        EXPECT_EQ(Read<std::vector<std::string>>([] { return Producers(); }), (std::vector<std::string>{"1 ALFA"}));
    });
}

}  // namespace
}  // namespace bruvano
