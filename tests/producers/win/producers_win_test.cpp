// The producers list window and the producer dialog on real windows: add, the duplicate
// fiscal-code warning, change and delete with their messages, the search by name, the
// operator level that lowers the dialog to view; the privacy notice and the list of chosen
// fields from the window's bar, printed on the test printer and read back.
#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <filesystem>

#include "bins/movements.h"
#include "config/config.h"
#include "config/win/privacy.h"
#include "config/win/register.h"
#include "gui/msgbox.h"
#include "gui/win/mdi.h"
#include "gui/win/shared.h"
#include "producers/forcodes.h"
#include "producers/fortable.h"
#include "producers/win/chosen_list.h"
#include "producers/win/producer_dialog.h"
#include "producers/win/producers_list.h"
#include "producers/win/register.h"
#include "reporting/report.h"
#include "reporting/win/emf_texts.h"
#include "reporting/win/preview.h"
#include "reporting/win/printer.h"
#include "reporting/win/printing.h"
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
        const char* tel = "";
        const char* piva = "";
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
            h->Put("TELEFONO", Value(p.tel));
            h->Put("PIVA", Value(p.piva));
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
    // The name the list stands on; call it on the GUI thread.
    std::string OnName() { return Trim(list.d->Table()->Get("DESFOR").Text()); }
    std::string Title() { return Read<std::string>([this] { return TextOf(list.child->hWnd); }); }
    std::vector<MsgBoxRequest> Boxes() { return Read<std::vector<MsgBoxRequest>>([this] { return boxes; }); }
    // Opens the dialog with a key of the list and waits for it.
    bool DialogFromKey(int vk, const std::string& title) {
        Key(vk, Browse());
        return WaitDialogReady(title);
    }
    static bool DialogGone(const std::string& title) {
        // Gone, not merely inactive: the ending dialog lets go of the activation while its handler
        // still runs.
        return WaitFor([title] { return OwnWindowTitled(title) == nullptr; }, "the dialog to close");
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
        // The seek follows the dialog's close; a slow machine may still be on the way there.
        EXPECT_TRUE(WaitFor([this] { return OnName() == "VERDONE"; }, "the list on VERDONE"));
        // A number seeks the code.
        Key('3', Browse());
        ASSERT_TRUE(WaitDialogReady("Ricerca Produttore"));
        Key(VK_RETURN, Focus());
        ASSERT_TRUE(DialogGone("Ricerca Produttore"));
        EXPECT_TRUE(WaitFor([this] { return OnName() == "VERDI"; }, "the list on VERDI"));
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

// ---- printed from the bar: the privacy notice and the list of chosen fields ----

// Answers the column filter with a field and a text, as the user would in its dialog.
struct FilterAnswer : ListKitUi {
    std::string field, text;
    bool SearchPrompt(const std::string&, const std::string&, std::string&, const std::string&) override {
        return false;
    }
    std::optional<FilterChoice> FilterPrompt(const std::string&, const std::vector<FieldInfo>& fields,
                                             const std::string&, const std::string&) override {
        for (size_t i = 0; i < fields.size(); ++i)
            if (fields[i].name == field) return FilterChoice{static_cast<int>(i + 1), text};
        return std::nullopt;
    }
    std::optional<int> Popup(const ListDescriptor&, int, int, const std::vector<PopupItem>&) override {
        return std::nullopt;
    }
};

class ProducersPrint : public ProducersWin {
protected:
    void SetUp() override {
        ProducersWin::SetUp();
        RegisterConfiguration();
        ReportHooks() = ReportUi{};
        PreviewHooks() = PreviewServices{};
        InstallPrinting();
        date_ = Prg().PRG_DATA;
    }
    void TearDown() override {
        ProducersWin::TearDown();
        ReportHooks() = ReportUi{};
        PreviewHooks() = PreviewServices{};
        Prg().PRG_DATA = date_;
    }
    static void Company(const std::string& rag1, const std::string& rag2) {
        CompanyConfig c;
        c.rag1 = rag1;
        c.rag2 = rag2;
        c.via = "VIA DEL FRANTOIO 4";
        c.cap = "58100";
        c.citta = "GROSSETO";
        c.prov = "GR";
        c.piva = c.cf = "01234567897";
        c.tel = "0564 123456";
        ASSERT_TRUE(SaveConfig(std::filesystem::current_path(), c, nullptr));
    }
    // A button of the list window's bar, by its caption.
    HWND BarButton(const std::string& caption) {
        return Read<HWND>([this, caption]() -> HWND {
            for (auto& c : list.child->oBar->aControls)
                if (c->cCaption == caption) return c->hWnd;
            return nullptr;
        });
    }
    static void ClickMiddle(HWND h) {
        RECT r = Read<RECT>([h] {
            RECT x{};
            GetClientRect(h, &x);
            return x;
        });
        ClickAt(h, r.right / 2, r.bottom / 2);
    }
    std::string Current() {
        return Read<std::string>([this] { return Trim(list.d->Table()->Get("DESFOR").Text()); });
    }
    Date date_;
};

// The notice of the producer under the cursor, from the "Privacy" button into the preview
// (which does not keep the list waiting): the page file holds the title, the addressee with
// his accented letters as stored, the legal texts and the date the program started, each at
// its row of the 60-row grid.
TEST_F(ProducersPrint, PrivacyNoticeOfTheCurrentProducerInThePreview) {
    if (AGETPRINTERS().empty()) GTEST_SKIP() << "no test printer in this prefix";
    Company("OLEIFICIO SAN ROCCO", "");
    AddProducers({{1, "ALFA"},
                  {2, "NICCOLÒ PERÒ", "PRRNCC70A01I504X", "VIA DELLA LIBERTÀ 3", "SCANSANO", "", "01234567897"}});
    Prg().PRG_DATA = Date::FromYmd(2025, 10, 30);
    RunGui([&] {
        Open();
        Key(VK_DOWN, Browse());
        ASSERT_TRUE(WaitFor([this] { return Trim(list.d->Table()->Get("DESFOR").Text()) == "NICCOLÒ PERÒ"; },
                            "the cursor on the second producer"));
        ClickMiddle(BarButton("Privacy  "));
        ASSERT_TRUE(WaitFor([] { return !OpenPreviews().empty(); }, "the preview opens", 20000));
        auto p = Read<std::shared_ptr<TPreview>>([] { return OpenPreviews().front(); });
        std::string file;
        int vert = 0, horz = 0;
        OnGui([&] {
            ASSERT_EQ(p->oDevice->aMeta.size(), 1u);
            file = p->oDevice->aMeta[0];
            vert = p->oDevice->nVertRes();
            horz = p->oDevice->nHorzRes();
            EXPECT_EQ(p->oDevice->cDocument(), "Privacy");
        });
        auto texts = test::EmfTexts(file);
        auto find = [&](const std::string& s) -> const test::EmfText* {
            for (auto& t : texts)
                if (t.text == s) return &t;
            return nullptr;
        };
        auto row = [&](double r) { return static_cast<int>(r * (vert / 60.0)); };
        const int col76 = static_cast<int>(76 * (horz / 80.0));
        // Company rows 1 to 5 (name, street, town, tax line, telephone); two rows later the title.
        const test::EmfText* company = find("OLEIFICIO SAN ROCCO ");
        ASSERT_TRUE(company);
        EXPECT_EQ(company->y, row(1));
        EXPECT_EQ(company->x, static_cast<int>(3 * (horz / 80.0)));
        ASSERT_TRUE(find("Partita IVA e Codice Fiscale: 01234567897"));
        EXPECT_EQ(find("Tel. 0564 123456")->y, row(5));
        const test::EmfText* title = find("INFORMATIVA SULLA PRIVACY - EX ART. 13 D.Lgs. 196/2003");
        ASSERT_TRUE(title);
        EXPECT_EQ(title->y, row(7));
        // The addressee from row 9, right-aligned on column 76.
        const std::vector<std::string> addressee = {"Spett.le", "NICCOLÒ PERÒ", "VIA DELLA LIBERTÀ 3",
                                                    "58100  SCANSANO  GR", "Partita IVA: 01234567897",
                                                    "Codice Fiscale: PRRNCC70A01I504X"};
        for (size_t i = 0; i < addressee.size(); ++i) {
            const test::EmfText* t = find(addressee[i]);
            ASSERT_TRUE(t) << addressee[i];
            EXPECT_EQ(t->y, row(9 + static_cast<double>(i))) << addressee[i];
            EXPECT_NEAR(t->right, col76, 2) << addressee[i];
        }
        // One row free, then the legal text 0.8 rows a line; the last line of article 7 and
        // the place with the start date close the page.
        const test::EmfText* hello = find("Gentile fornitore,");
        ASSERT_TRUE(hello);
        EXPECT_EQ(hello->y, row(16));
        const double last = 16 + 15 * 0.8 + 0.6 + 0.8 + 0.5 + 1 + 18 * 0.8;
        const test::EmfText* end = find("       ricerche di mercato o di comunicazione commerciale.");
        ASSERT_TRUE(end);
        EXPECT_NEAR(end->y, row(last), 1);  // fractional rows: a pixel either way
        const test::EmfText* place = find("GROSSETO, li 30-10-2025");
        ASSERT_TRUE(place);
        EXPECT_NEAR(place->y, row(last + 0.8 + 0.5 + 5), 1);
        // The widest legal line whole on an A4 page; accented letters as stored.
        EXPECT_TRUE(find("desideriamo informarLa che il  D.Lgs. n. 196 del 30 giugno 2003,  \"Codice in materia di "
                         "protezione dei dati personali\",  prevede  la tutela"));
        EXPECT_TRUE(find("    D.Lgs. n. 196/2003, che per Sua comodità riproduciamo integralmente:"));
        EXPECT_TRUE(find("FIRMA LEGGIBILE _____________________________"));
        EXPECT_TRUE(Boxes().empty());
        // The list stays usable beside the preview; closing it deletes the page.
        EXPECT_EQ(Current(), "NICCOLÒ PERÒ");
        PostGui([p] { p->oWnd->End(); });
        ASSERT_TRUE(WaitFor([] { return OpenPreviews().empty(); }, "the preview closes"));
        EXPECT_FALSE(std::filesystem::exists(file));
    });
}

// A company name or an addressee too long for the page is cut at its edge, not drawn over it.
TEST_F(ProducersPrint, PrivacyNoticeCutsTextsAtThePageEdge) {
    if (AGETPRINTERS().empty()) GTEST_SKIP() << "no test printer in this prefix";
    const std::string wide(50, 'W');
    Company(wide, wide);
    AddProducers({{1, wide.c_str(), "", (wide + "VIA").c_str()}});
    RunGui([&] {
        Open();
        OnGui([this] { EXPECT_TRUE(STA_PRVCY(*list.d->Table(), true, "FOR")); });
        ASSERT_TRUE(WaitFor([] { return !OpenPreviews().empty(); }, "the preview opens", 20000));
        auto p = Read<std::shared_ptr<TPreview>>([] { return OpenPreviews().front(); });
        auto texts = test::EmfTexts(Read<std::string>([p] { return p->oDevice->aMeta[0]; }));
        const int horz = Read<int>([p] { return p->oDevice->nHorzRes(); });
        ASSERT_FALSE(texts.empty());
        // The company line: a beginning of the two names, shorter than both together.
        const std::string full = wide + " " + wide;
        ASSERT_EQ(texts[0].text, full.substr(0, texts[0].text.size()));
        EXPECT_LT(texts[0].text.size(), full.size());
        EXPECT_GT(texts[0].text.size(), 20u);
        // Every text inside the page; the addressee's name ends on column 76 (the bounds of a
        // drawn text may take in a pixel of its last letter's ink).
        for (auto& t : texts) {
            EXPECT_GE(t.x, 0) << t.text;
            EXPECT_LE(t.right, horz) << t.text;
        }
        const test::EmfText* name = nullptr;
        for (auto& t : texts)
            if (t.text == wide) name = &t;
        ASSERT_TRUE(name);
        EXPECT_NEAR(name->right, static_cast<int>(76 * horz / 80.0), 2);
        PostGui([p] { p->oWnd->End(); });
        ASSERT_TRUE(WaitFor([] { return OpenPreviews().empty(); }, "the preview closes"));
    });
}

// An empty list has no producer to address: nothing is printed and nothing is said.
TEST_F(ProducersPrint, PrivacyNoticeWithoutACurrentProducerPrintsNothing) {
    RunGui([&] {
        Open();
        EXPECT_FALSE(Read<bool>([this] { return STA_PRVCY(*list.d->Table(), true, "FOR"); }));
        EXPECT_TRUE(Read<bool>([] { return OpenPreviews().empty(); }));
        EXPECT_TRUE(Boxes().empty());
    });
}

// "Elenco": the fields picked by clicks on their rows, Telefono, Nominativo and Codice (the
// code picked first, then unpicked and picked again, goes behind the others), printed on the test printer with a
// column filter on the list: three columns in that order, only the producers the filter
// shows; the list back on its producer.
TEST_F(ProducersPrint, ChosenFieldsPrintedInPickOrderWithTheListsFilter) {
    if (AGETPRINTERS().empty()) GTEST_SKIP() << "no test printer in this prefix";
    const std::string dir = PdfFolder();
    if (dir.empty()) GTEST_SKIP() << "the printer is not the project's test printer";
    Company("OLEIFICIO SAN ROCCO", "");
    AddProducers({{1, "BIANCHI", "", "", "SCANSANO", "0564 111111"},
                  {2, "ROSSI", "", "", "GROSSETO", "0564 222222"},
                  {3, "VERDI", "", "", "SCANSANO", "0564 333333"}});
    FilterAnswer filter;
    filter.field = "CITTA";
    filter.text = "SCANSANO";
    const auto before = Pdfs(dir);
    RunGui([&] {
        Open();
        OnGui([&] {
            SetListUi(&filter);
            BRW_FILTRO(*list.d);
        });
        Key(VK_DOWN, Browse());
        ASSERT_TRUE(WaitFor([this] { return Trim(list.d->Table()->Get("DESFOR").Text()) == "VERDI"; }, "VERDI"));
        ClickMiddle(BarButton("Elenco   "));
        ASSERT_TRUE(WaitFor([] { return TopDialog() && TextOf(TopDialog()) == "Seleziona Campi da stampare"; },
                            "the chooser"));
        auto c = Read<std::shared_ptr<ChosenListDialog>>([] { return OpenChosenList(); });
        ASSERT_TRUE(c);
        const HWND brw = Read<HWND>([c] { return c->oBrw->hWnd; });
        const int h = Read<int>([c] { return c->oBrw->nRowHeight(); });
        auto pick = [&](int row, int number) {
            ClickAt(brw, 100, row * h + h / 2);
            ASSERT_TRUE(WaitFor([c, row, number] { return c->fields.rows[static_cast<size_t>(row - 1)].nPick == number; },
                                "the pick of row " + std::to_string(row)));
        };
        pick(1, 1);  // Codice
        pick(9, 2);  // Telefono
        pick(1, 0);  // Codice back
        pick(2, 3);  // Nominativo
        // Two quick clicks on one row (the second arrives as a double click): picked as 4 and
        // taken back.
        ClickAt(brw, 100, 5 * h + h / 2);
        ClickAt(brw, 100, 5 * h + h / 2);
        pick(1, 5);  // Codice again, behind the others
        EXPECT_EQ(Read<int>([c] { return c->fields.rows[4].nPick; }), 0);
        EXPECT_EQ(Read<std::string>([c] { return c->oBrw->bLine(*c->oBrw)[0].Text(); }), "  5");
        // Picked rows in green.
        EXPECT_EQ(Read<Rgb>([c] { return c->oBrw->nClrForeFocus(); }), MakeRgb(0, 128, 0));
        ClickMiddle(Button("&STAMPA"));
        ASSERT_TRUE(DialogGone("Seleziona Campi da stampare"));
        std::filesystem::path pdf;
        ASSERT_TRUE(WaitFor(
            [&] {
                for (auto& f : Pdfs(dir))
                    if (std::find(before.begin(), before.end(), f) == before.end()) pdf = f;
                return !pdf.empty();
            },
            "the test printer writes a PDF", 30000));
        EXPECT_EQ(Current(), "VERDI");
        auto text = UnixOutput({"/usr/bin/pdftotext", "-layout", UnixPath(pdf.string()), "-"});
        if (!text) GTEST_SKIP() << "pdftotext could not be run from Wine";
        std::vector<std::string> lines;
        for (size_t at = 0; at < text->size();) {
            size_t nl = text->find('\n', at);
            if (nl == std::string::npos) nl = text->size();
            lines.push_back(text->substr(at, nl - at));
            at = nl + 1;
        }
        auto line = [&](const std::string& s) -> std::string {
            for (auto& l : lines)
                if (l.find(s) != std::string::npos) return l;
            return "";
        };
        auto inOrder = [](const std::string& l, std::vector<std::string> words) {
            size_t at = 0;
            for (auto& w : words) {
                at = l.find(w, at);
                if (at == std::string::npos) return false;
                at += w.size();
            }
            return true;
        };
        EXPECT_TRUE(inOrder(line("Telefono"), {"Telefono", "Nominativo", "Codice"})) << *text;
        EXPECT_TRUE(inOrder(line("BIANCHI"), {"0564 111111", "BIANCHI", "1"})) << *text;
        EXPECT_TRUE(inOrder(line("VERDI"), {"0564 333333", "VERDI", "3"})) << *text;
        EXPECT_EQ(line("ROSSI"), "") << *text;
        EXPECT_EQ(line("Cellulare"), "") << *text;
        EXPECT_NE(line("OLEIFICIO SAN ROCCO"), "") << *text;
        // Date and page together in the header (the PostScript font's hyphens read back as
        // soft hyphens, so the date is not compared).
        EXPECT_TRUE(inOrder(line("Data:"), {"Data:", "Pag.", "1"})) << *text;
        // The code column reads whole on the page: its title and each row's code end on one
        // right edge.
        auto words = PdfWords(pdf);
        ASSERT_TRUE(words);
        auto word = [&](const std::string& text, double y) -> const PdfWord* {
            for (auto& w : *words)
                if (w.text == text && (y < 0 || std::abs(w.y0 - y) < 0.5)) return &w;
            return nullptr;
        };
        const PdfWord* title = word("Codice", -1);
        ASSERT_TRUE(title) << *text;
        for (auto [name, code] : {std::pair{"BIANCHI", "1"}, std::pair{"VERDI", "3"}}) {
            const PdfWord* row = word(name, -1);
            ASSERT_TRUE(row) << name;
            const PdfWord* cell = word(code, row->y0);
            ASSERT_TRUE(cell) << name;
            EXPECT_NEAR(cell->x1, title->x1, 0.6) << name;
        }
    });
}

// No field picked: "&ANTEPRIMA" prints nothing and the chooser closes.
TEST_F(ProducersPrint, ChosenFieldsWithoutAFieldPrintNothing) {
    AddProducers({{1, "ALFA"}});
    RunGui([&] {
        Open();
        ClickMiddle(BarButton("Elenco   "));
        ASSERT_TRUE(WaitFor([] { return TopDialog() && TextOf(TopDialog()) == "Seleziona Campi da stampare"; },
                            "the chooser"));
        ClickMiddle(Button("&ANTEPRIMA"));
        ASSERT_TRUE(DialogGone("Seleziona Campi da stampare"));
        EXPECT_TRUE(Read<bool>([] { return OpenPreviews().empty(); }));
        EXPECT_TRUE(Boxes().empty());
    });
}

}  // namespace
}  // namespace bruvano
