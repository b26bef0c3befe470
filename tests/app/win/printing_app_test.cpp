// The program's prints under Wine, from a working folder with a few producers and movements:
// the situation of the full bins (F4) read back from its page pictures, the producers' list
// on the test printer read back from its PDF, a list's spreadsheet export opened by
// LibreOffice, and the movements list printed in its browse's order and filter.
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <tuple>

#include <gtest/gtest.h>

#include "app/gendbf.h"
#include "app/win/mainwin.h"
#include "app/win/program.h"
#include "app/win/program_state.h"
#include "bins/movements.h"
#include "config/config.h"
#include "gui/msgbox.h"
#include "gui/text.h"
#include "gui/win/bar.h"
#include "gui/win/browse.h"
#include "gui/win/mdi.h"
#include "producers/fortable.h"
#include "reporting/filexls.h"
#include "reporting/report.h"
#include "reporting/win/emf_texts.h"
#include "reporting/win/preview.h"
#include "shell/listkit.h"
#include "shell/mainparts.h"
#include "shell/settings.h"
#include "shell/tables.h"
#include "shell/ui.h"
#include "shell/win/shellui.h"
#include "support/header_reads.h"
#include "support/scratch.h"
#include "support/win/harness.h"
#include "table/date.h"
#include "table/os.h"
#include "table/strings.h"

namespace bruvano {
namespace {

namespace fs = std::filesystem;
using namespace gui;
using namespace testgui;

constexpr const char* kCompany = "OLEIFICIO SAN ROCCO";

using test::EmfText;
using test::EmfTexts;

std::string Dump(const std::vector<EmfText>& v) {
    std::string out;
    for (auto& t : v) out += std::to_string(t.x) + "," + std::to_string(t.y) + " [" + t.text + "]\n";
    return out;
}

// The page as lines from top to bottom, each its trimmed texts from left to right.
std::vector<std::vector<std::string>> PageRows(const std::vector<EmfText>& texts) {
    std::map<int, std::vector<std::pair<int, std::string>>> byRow;
    for (const auto& t : texts)
        if (!Trim(t.text).empty()) byRow[t.y].push_back({t.x, Trim(t.text)});
    std::vector<std::vector<std::string>> rows;
    for (auto& [y, cells] : byRow) {
        std::stable_sort(cells.begin(), cells.end(), [](auto& l, auto& r) { return l.first < r.first; });
        std::vector<std::string> row;
        for (auto& c : cells) row.push_back(c.second);
        rows.push_back(row);
    }
    return rows;
}

const EmfText* FindText(const std::vector<EmfText>& v, const std::string& s) {
    for (auto& t : v)
        if (t.text.find(s) != std::string::npos) return &t;
    return nullptr;
}

std::string ReadAll(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(f)), {});
}

struct Producer {
    int code;
    const char* name;
    const char* street;
    const char* phone;
};

const std::vector<Producer> kProducers = {
    {42, "ROSSI MARIO", "VIA ROMA 1", "080-111"},
    {7, "BIANCHI LUCIA", "VIA MILANO 2", "080-222"},
    {15, "VERDI ANNA", "PIAZZA DUOMO 3", "080-333"},
};

struct Move {
    const char* date;
    int lent, returned;
    const char* place;
    bool milled;
    int producer;  // index into kProducers
    const char* numbers;
};

// Waiting to be milled (a location, not milled): ROSSI 12-10 (6, C3), BIANCHI 15-10 (10, A3),
// VERDI 16-10 (3, D4), ROSSI 22-10 (2, A2); 21 full bins in all.
const std::vector<Move> kMoves = {
    {"05-10-2024", 10, 0, "", false, 0, "R1"},  {"12-10-2024", 0, 6, "C3", false, 0, "R2"},
    {"20-10-2024", 0, 4, "B1", true, 0, "R3"},  {"22-10-2024", 0, 2, "A2", false, 0, "R4"},
    {"01-10-2024", 10, 0, "", false, 1, "B1"},  {"15-10-2024", 0, 10, "A3", false, 1, "B2"},
    {"03-10-2024", 3, 0, "", false, 2, "V1"},   {"16-10-2024", 0, 3, "D4", false, 2, "V2"},
};

// Closes what a failed test body left open: the previews, then the main window.
struct LeftOpen {
    ~LeftOpen() {
        PostGui([] {
            for (auto& p : OpenPreviews())
                if (p->oWnd) p->oWnd->End();
        });
        WaitFor([] { return OpenPreviews().empty(); }, "the previews close", 10000);
        test::CloseProgram();
    }
};

class ProgramPrints : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterProgram();
        SetQuitHook([] {});
        CompanyConfig c;
        c.rag1 = kCompany;
        std::string err;
        ASSERT_TRUE(SaveConfig(fs::current_path(), c, &err)) << err;
    }
    void TearDown() override {
        test::EndProgram();
        SetXlsShellOpen(nullptr);
        PreviewHooks().registered = nullptr;
        PreviewHooks().makeWhenIdle = nullptr;
    }
    // The tables of the folder with the producers and the movements above.
    void Fill() {
        OnGui([] {
            PRG_INIT();
            InstallWindowedShell();
            GEN_DBF();
            Handle* f = OpenedTable(APRI_DB(kProducersTable));
            ASSERT_NE(f, nullptr);
            for (const auto& p : kProducers) {
                ASSERT_TRUE(f->Append());
                f->Put("CODFOR", Value(p.code));
                f->Put("DESFOR", Value(p.name));
                f->Put("VIA", Value(p.street));
                f->Put("CITTA", Value("ANDRIA"));
                f->Put("TELEFONO", Value(p.phone));
                f->Commit();
            }
            f->Close();
            Handle* h = OpenedTable(APRI_DB(kMovementsTable));
            ASSERT_NE(h, nullptr);
            for (const auto& m : kMoves) {
                const Producer& p = kProducers[static_cast<size_t>(m.producer)];
                ASSERT_TRUE(h->Append());
                h->Put("DATAREG", Value(*Date::Parse(m.date)));
                h->Put("DATI", Value(m.lent));
                h->Put("RESI", Value(m.returned));
                h->Put("LOCAZIO", Value(m.place));
                h->Put("NUMERI", Value(m.numbers));
                h->Put("MOLE", Value(m.milled));
                if (m.milled) h->Put("DATAMOLE", Value(*Date::Parse(m.date)));
                h->Put("CODFOR", Value(p.code));
                h->Put("DESFOR", Value(p.name));
                h->Put("VIA", Value(p.street));
                h->Put("CITTA", Value("ANDRIA"));
                h->Put("TELEFONO", Value(p.phone));
                h->Commit();
            }
            h->Close();
        });
    }
    void HookBoxes() {
        SetMsgBoxHook([this](const MsgBoxRequest& r) {
            boxes.push_back(r.text);
            return true;
        });
    }
    void Start() {
        Fill();
        HookBoxes();
        ASSERT_TRUE(test::StartProgram());
    }
    void Close() { test::CloseProgram(); }
    HWND MainHwnd() { return Read<HWND>([] { return MainParts().OMAINWIN->hWnd; }); }
    // Opens a list window by its task; the window's browse.
    std::shared_ptr<TWBrowse> OpenList(const std::string& task) {
        PostGui([task] { RunTask(task); });
        if (!WaitFor([] { return MainParts().OMAINWIN->oWndClient->GetActive() != nullptr; }, "the list " + task))
            return nullptr;
        Idle();
        return Read<std::shared_ptr<TWBrowse>>([] {
            return std::dynamic_pointer_cast<TWBrowse>(MainParts().OMAINWIN->oWndClient->GetActive()->oClient);
        });
    }
    std::string ActiveTitle() {
        return Read<std::string>([] { return MainParts().OMAINWIN->oWndClient->GetActive()->GetText(); });
    }
    // The preview, once it has made every page unless told otherwise.
    std::shared_ptr<TPreview> WaitPreview(bool allPages = true) {
        if (!WaitFor([] { return !OpenPreviews().empty(); }, "the preview opens", 20000)) return nullptr;
        auto p = Read<std::shared_ptr<TPreview>>([] { return OpenPreviews().front(); });
        if (allPages && !WaitFor([p] { return !p->Making(); }, "the preview makes every page", 60000)) return nullptr;
        return p;
    }
    void ClosePreview(const std::shared_ptr<TPreview>& p) {
        PostGui([p] { p->oWnd->End(); });
        WaitFor([] { return OpenPreviews().empty(); }, "the preview closes", 10000);
        Idle();
    }

    std::vector<std::string> boxes;
    test::ScratchWorkingFolder folder_{"bruvano_prints"};
    const std::filesystem::path dir_ = folder_.Path();
};

// F4 on the main window: the situation of the full bins, previewed. Its page picture holds
// the company and the title above the column titles, the waiting movements in date order
// one a line, the total of the bins under them and "Pag. 1" at the foot; closing the
// preview deletes the page files.
TEST_F(ProgramPrints, SituationReportPreviewShowsTheWaitingBinsAndTheirTotal) {
    if (!HavePrinter()) GTEST_SKIP() << "no test printer in this prefix";
    RunGui([&] {
        LeftOpen guard;
        Start();
        Key(VK_F4, MainHwnd());
        auto p = WaitPreview();
        ASSERT_TRUE(p);
        auto files = Read<std::vector<std::string>>([&] { return p->oDevice->aMeta; });
        ASSERT_EQ(files.size(), 1u);
        for (auto& f : files) EXPECT_TRUE(fs::exists(f)) << f;
        const int vres = Read<int>([&] { return p->oDevice->nVertRes(); });
        const auto texts = EmfTexts(files[0]);
        const EmfText* company = FindText(texts, kCompany);
        const EmfText* title = FindText(texts, "Situazione Bruvano Pieni da Molire");
        const EmfText* head = FindText(texts, "Produttore");
        const EmfText* foot = FindText(texts, "Pag.");
        ASSERT_TRUE(company && title && head && foot) << Dump(texts);
        EXPECT_LT(company->y, title->y);
        EXPECT_LT(title->y, head->y);
        EXPECT_GT(foot->y, vres * 3 / 4);
        EXPECT_EQ(Trim(foot->text.substr(foot->text.find("Pag.") + 4)), "1") << foot->text;

        // Every title and cell stands whole in the box it is clipped to ("N.Bruvano" too).
        for (const EmfText& t : texts) {
            if (!(t.options & ETO_CLIPPED) || t.dx.empty()) continue;
            int width = 0;
            for (INT d : t.dx) width += d;
            const int left = (t.align & TA_CENTER) == TA_CENTER ? t.x - width / 2
                             : (t.align & TA_RIGHT)              ? t.x - width
                                                                 : t.x;
            EXPECT_TRUE(left >= t.clip.left && left + width <= t.clip.right)
                << "\"" << t.text << "\" needs " << left << ".." << left + width << ", its box " << t.clip.left
                << ".." << t.clip.right;
        }

        // The data lines: those with a date in the first cell.
        const auto rows = PageRows(texts);
        std::vector<std::vector<std::string>> data;
        size_t last = 0;
        for (size_t i = 0; i < rows.size(); ++i)
            if (!rows[i].empty() && rows[i][0].size() == 10 && rows[i][0][2] == '-' && rows[i][0][5] == '-') {
                data.push_back(rows[i]);
                last = i;
            }
        const std::vector<std::vector<std::string>> want = {
            {"12-10-2024", "ROSSI MARIO", "080-111", "6", "C3", "R2"},
            {"15-10-2024", "BIANCHI LUCIA", "080-222", "10", "A3", "B2"},
            {"16-10-2024", "VERDI ANNA", "080-333", "3", "D4", "V2"},
            {"22-10-2024", "ROSSI MARIO", "080-111", "2", "A2", "R4"},
        };
        EXPECT_EQ(data, want);
        // The columns line up: every row's producer starts where the column title does.
        for (const char* name : {"ROSSI MARIO", "BIANCHI LUCIA", "VERDI ANNA"}) {
            const EmfText* t = FindText(texts, name);
            ASSERT_TRUE(t);
            EXPECT_EQ(t->x, head->x) << name;
            EXPECT_GT(t->y, head->y) << name;
        }
        // The total of the bins, below the last row and above the foot.
        bool total = false;
        for (size_t i = last + 1; i < rows.size(); ++i)
            if (std::find(rows[i].begin(), rows[i].end(), "21") != rows[i].end()) total = true;
        EXPECT_TRUE(total) << "no total 21 below the rows";
        EXPECT_LT(FindText(texts, "22-10-2024")->y, foot->y);

        ClosePreview(p);
        for (auto& f : files) EXPECT_FALSE(fs::exists(f)) << f;
        EXPECT_TRUE(boxes.empty());
        Close();
    });
}

// The producers' list, F6: straight to the test printer, whose PDF holds every producer.
TEST_F(ProgramPrints, ProducersListPrintedReachesThePrinterAsPdf) {
    if (!HavePrinter()) GTEST_SKIP() << "no test printer in this prefix";
    const std::string pdfs = PdfFolder();
    if (pdfs.empty()) GTEST_SKIP() << "the printer is not the project's test printer";
    if (!HaveUnixTool("pdftotext")) GTEST_SKIP() << "pdftotext (poppler-utils) is not reachable from Wine";
    const auto before = Pdfs(pdfs);
    std::string text;
    RunGui([&] {
        LeftOpen guard;
        Start();
        auto brw = OpenList("FOR_BRW");
        ASSERT_TRUE(brw);
        const std::string title = ActiveTitle();
        Key(VK_F6, Read<HWND>([&] { return brw->hWnd; }));
        text = NewPdfText(before);
        ASSERT_FALSE(text.empty()) << "the test printer wrote no PDF";
        EXPECT_TRUE(Read<bool>([] { return OpenPreviews().empty(); }));
        EXPECT_NE(text.find(title), std::string::npos) << title << "\n" << text;
        EXPECT_TRUE(boxes.empty());
        Close();
    });
    EXPECT_NE(text.find(kCompany), std::string::npos) << text;
    // In the browse's order, by name.
    const size_t b = text.find("BIANCHI LUCIA"), r = text.find("ROSSI MARIO"), v = text.find("VERDI ANNA");
    ASSERT_NE(b, std::string::npos) << text;
    ASSERT_NE(r, std::string::npos) << text;
    ASSERT_NE(v, std::string::npos) << text;
    EXPECT_LT(b, r);
    EXPECT_LT(r, v);
    EXPECT_NE(text.find("VIA MILANO 2"), std::string::npos) << text;
    EXPECT_NE(text.find("Pag."), std::string::npos) << text;
}

// The producers' list previewed (F5), exported to the spreadsheet from the preview:
// LibreOffice opens the file and finds the column titles and the producers' rows.
TEST_F(ProgramPrints, ListExportFromThePreviewOpensInLibreOffice) {
    if (!HavePrinter()) GTEST_SKIP() << "no test printer in this prefix";
    if (!HaveUnixTool("soffice")) GTEST_SKIP() << "LibreOffice (soffice) is not reachable from Wine";
    std::string opened;
    RunGui([&] {
        LeftOpen guard;
        Start();
        PreviewHooks().registered = [](const std::string& id) { return id == "Excel.Application"; };
        SetXlsShellOpen([&](const std::string&, const std::string& f, void*, int) {
            opened = f;
            return 42L;
        });
        auto brw = OpenList("FOR_BRW");
        ASSERT_TRUE(brw);
        Key(VK_F5, Read<HWND>([&] { return brw->hWnd; }));
        auto p = WaitPreview();
        ASSERT_TRUE(p);
        EXPECT_TRUE(Read<bool>([&] { return p->lEXCEL && p->lREPXLS; }));
        OnGui([&] { p->ExpEXCEL(); });
        ClosePreview(p);
        EXPECT_EQ(boxes, std::vector<std::string>{"Report salvato in\r" + opened});
        Close();
    });
    ASSERT_FALSE(opened.empty());
    const fs::path xls = fs::absolute(dir_ / opened);
    ASSERT_TRUE(fs::exists(xls)) << xls;
    const fs::path out = dir_ / "calc";
    fs::create_directories(out);
    const std::string unixOut = UnixPath(out.string()), unixXls = UnixPath(xls.string());
    ASSERT_FALSE(unixOut.empty() || unixXls.empty());
    const std::string log = UnixOutput({"timeout", "170", "soffice", "-env:UserInstallation=file://" + unixOut + "/profile",
                                        "--headless", "--norestore", "--convert-to",
                                        "csv:Text - txt - csv (StarCalc):44,34,76", "--outdir", unixOut, unixXls},
                                       180000)
                                .value_or("-");
    const std::string csv = ReadAll(out / (xls.stem().string() + ".csv"));
    ASSERT_FALSE(csv.empty()) << log;
    std::vector<std::string> lines;
    std::stringstream in(csv);
    for (std::string l; std::getline(in, l);) {
        if (!l.empty() && l.back() == '\r') l.pop_back();
        lines.push_back(l);
    }
    auto lineWith = [&](const std::string& s) -> std::string {
        for (auto& l : lines)
            if (l.find(s) != std::string::npos) return l;
        return "";
    };
    EXPECT_NE(lineWith("Nominativo").find("Indirizzo"), std::string::npos) << csv;
    // Each producer a row of his own: his name, code, street and phone in their cells, without
    // the blanks that pad them in the list.
    for (const auto& p : kProducers) {
        const std::string row = std::string(p.name) + "," + std::to_string(p.code) + "," + p.street + "," + p.phone + ",";
        EXPECT_NE(std::find(lines.begin(), lines.end(), row), lines.end()) << row << "\n" << csv;
    }
    EXPECT_LT(csv.find("BIANCHI LUCIA"), csv.find("ROSSI MARIO")) << csv;
    // xlrd: the codes are numbers, the names texts as they are typed.
    const std::string kinds =
        UnixOutput({"/usr/bin/python3", "-c",
                    "import sys\n"
                    "try:\n"
                    "    import xlrd\n"
                    "except ImportError:\n"
                    "    print('-'); sys.exit()\n"
                    "s = xlrd.open_workbook(sys.argv[1]).sheet_by_index(0)\n"
                    "print(' '.join('%d:%s' % (s.cell(r, 1).ctype, s.cell(r, 1).value) for r in range(s.nrows)\n"
                    "               if s.cell(r, 0).value in sys.argv[2:]))\n",
                    unixXls, "ROSSI MARIO", "BIANCHI LUCIA", "VERDI ANNA"})
            .value_or("");
    if (kinds.rfind("-", 0) != 0) {
        EXPECT_EQ(kinds.substr(0, kinds.find_last_not_of("\r\n") + 1), "2:7.0 2:42.0 2:15.0") << kinds;
    }
}

// F4's preview without the spreadsheet application: the situation writes its own file, so
// the bar offers "Export Excel". A real click writes SITUAZIONE_BRUVANO_PIENI_DA_MOLIRE.XLS,
// has the shell open it, and the confirmation stays on screen, over the preview, until the
// user clicks its OK.
TEST_F(ProgramPrints, SituationExportWithoutExcelConfirmsTheFile) {
    if (!HavePrinter()) GTEST_SKIP() << "no test printer in this prefix";
    const std::string file = "SITUAZIONE_BRUVANO_PIENI_DA_MOLIRE.XLS";
    std::string opened;
    std::vector<std::string> shown;
    HWND owner = nullptr;
    bool answered = false;
    RunGui([&] {
        LeftOpen guard;
        Start();
        PreviewHooks().registered = [](const std::string&) { return false; };
        SetXlsShellOpen([&](const std::string&, const std::string& f, void*, int) {
            opened = f;
            return 42L;
        });
        Key(VK_F4, MainHwnd());
        auto p = WaitPreview();
        ASSERT_TRUE(p);
        const HWND btn = Read<HWND>([&] {
            for (auto& b : p->oBar->Buttons())
                if (b->cToolTip == "Export Excel") return b->hWnd;
            return HWND{};
        });
        ASSERT_NE(btn, nullptr);
        // The native box, recorded with the window that owns it.
        OnGui([&] {
            SetMsgBoxHook([&](const MsgBoxRequest& r) {
                shown.push_back(r.text);
                owner = GetActiveWindow();
                NativeMsgBox(r);
                answered = true;
                return true;
            });
        });
        MouseClick(btn);
        // A message box: a dialog with the static text of the message (not the busy box).
        HWND box = nullptr;
        ASSERT_TRUE(WaitFor(
            [&] {
                const HWND a = GetActiveWindow();
                box = a && ClassOf(a) == "#32770" && GetDlgItem(a, 0xFFFF) && GetDlgItem(a, IDOK) ? a : nullptr;
                return box != nullptr;
            },
            "the export's message", 20000));
        EXPECT_EQ(TextOf(Read<HWND>([&] { return GetDlgItem(box, 0xFFFF); })), "Report salvato in\r" + file);
        MouseClick(Read<HWND>([&] { return GetDlgItem(box, IDOK); }));
        ASSERT_TRUE(WaitFor([&] { return answered; }, "the message closes"));
        EXPECT_EQ(shown, std::vector<std::string>{"Report salvato in\r" + file});
        EXPECT_TRUE(Read<bool>([&] { return IsWindow(owner) && IsWindowVisible(owner); }));
        ClosePreview(p);
        Close();
    });
    EXPECT_EQ(opened, file);
    const std::string xls = ReadAll(dir_ / file);
    EXPECT_NE(xls.find("BIANCHI LUCIA"), std::string::npos);
}

// The movements list filtered on one producer and sorted by location (its column title's
// action) previews exactly his movements in location order, under the company line and the
// window's title; the browse stays on its record afterwards.
TEST_F(ProgramPrints, MovementsListPrintsInTheBrowsesOrderAndFilter) {
    if (!HavePrinter()) GTEST_SKIP() << "no test printer in this prefix";
    RunGui([&] {
        LeftOpen guard;
        Start();
        auto brw = OpenList("BRV_BRW");
        ASSERT_TRUE(brw);
        const HWND hBrw = Read<HWND>([&] { return brw->hWnd; });
        const std::string title = ActiveTitle();
        ASSERT_FALSE(title.empty());

        // The filter button, as the user: column DESFOR, text "ROSSI".
        const HWND filter = Read<HWND>([] {
            auto bar = std::dynamic_pointer_cast<TBar>(MainParts().OMAINWIN->oWndClient->GetActive()->oBar);
            for (auto& b : bar ? bar->Buttons() : std::vector<std::shared_ptr<TBarBtn>>{})
                if (Trim(b->GetText()) == "Filtro") return b->hWnd;
            return HWND{};
        });
        ASSERT_NE(filter, nullptr);
        Click(filter);
        ASSERT_TRUE(WaitFor([] { return TopDialog() && TextOf(TopDialog()).rfind("Filtro", 0) == 0; }, "the filter"));
        const HWND dlg = TopDialog();
        HWND combo = nullptr, edit = nullptr, ok = nullptr;
        OnGui([&] {
            for (HWND c = GetWindow(dlg, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
                const std::string cls = ClassOf(c);
                if (_stricmp(cls.c_str(), "ComboBox") == 0 && !combo) combo = c;
                if (_stricmp(cls.c_str(), "Edit") == 0 && !edit) edit = c;
                if (_stricmp(cls.c_str(), "Button") == 0 && TextOf(c) == "ATTIVA FILTRO") ok = c;
            }
        });
        ASSERT_TRUE(combo && edit && ok);
        OnGui([&] {
            const LRESULT at = SendMessageW(combo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                            reinterpret_cast<LPARAM>(L"DESFOR"));
            ASSERT_NE(at, CB_ERR);
            SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(at), 0);
            SendMessageW(dlg, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(combo), CBN_SELCHANGE),
                         reinterpret_cast<LPARAM>(combo));
            SetFocus(edit);
        });
        Type("ROSSI", edit);
        Click(ok);
        ASSERT_TRUE(WaitFor([dlg] { return !IsWindow(dlg); }, "the filter closes"));
        Idle();
        // Sorted by location: the title action of the column "Locazione".
        OnGui([&] { brw->aActions[4](*brw, 0, 0); });
        Key(VK_DOWN, hBrw);
        const uint32_t rec = Read<uint32_t>([&] { return Tables::Find(brw->cAlias)->RecNo(); });

        Key(VK_F5, hBrw);
        auto p = WaitPreview();
        ASSERT_TRUE(p);
        auto files = Read<std::vector<std::string>>([&] { return p->oDevice->aMeta; });
        ASSERT_EQ(files.size(), 1u);
        const auto texts = EmfTexts(files[0]);
        const EmfText* company = FindText(texts, kCompany);
        const EmfText* wtitle = FindText(texts, title);
        ASSERT_TRUE(company && wtitle) << title;
        EXPECT_LT(company->y, wtitle->y);
        std::vector<std::string> dates;
        for (const auto& r : PageRows(texts))
            if (!r.empty() && r[0].size() == 10 && r[0][2] == '-' && r[0][5] == '-' && r.size() > 1 &&
                r[1].find("MARIO") != std::string::npos)
                dates.push_back(r[0]);
        // No location first, then A2, B1, C3.
        EXPECT_EQ(dates, (std::vector<std::string>{"05-10-2024", "22-10-2024", "20-10-2024", "12-10-2024"}));
        EXPECT_FALSE(FindText(texts, "BIANCHI"));
        EXPECT_FALSE(FindText(texts, "VERDI"));
        ClosePreview(p);
        // The print puts the list back on its record once its preview's loop has ended, which
        // comes after the preview is gone.
        EXPECT_TRUE(WaitFor([&] { return Tables::Find(brw->cAlias)->RecNo() == rec; }, "the list back on its record"))
            << Read<uint32_t>([&] { return Tables::Find(brw->cAlias)->RecNo(); }) << " instead of " << rec;
        EXPECT_TRUE(boxes.empty());
        Close();
    });
}

// The engine's files behind the OS layer, each one's closing kept in mind: a file the engine
// has closed is gone for good (its name is never given to another file), and every use of it
// afterwards is counted and answered as Windows answers a closed handle.
class ClosedFileWatch {
public:
    ClosedFileWatch() {
        api_ = OsPlatform();
        api_.open = [](const char* path, bool create, OsFile** out) {
            OsFile* real = nullptr;
            const int rc = OsPlatform().open(path, create, &real);
            if (rc == 0) {
                Self()->files_.push_back(std::make_unique<Watched>(Watched{real, false}));
                *out = reinterpret_cast<OsFile*>(Self()->files_.back().get());
            }
            return rc;
        };
        api_.read = [](OsFile* f, uint64_t off, void* b, size_t n, size_t* got) {
            OsFile* r = Real(f);
            return r ? OsPlatform().read(r, off, b, n, got) : kClosed;
        };
        api_.write = [](OsFile* f, uint64_t off, const void* b, size_t n) {
            OsFile* r = Real(f);
            return r ? OsPlatform().write(r, off, b, n) : kClosed;
        };
        api_.lock = [](OsFile* f, uint64_t off, uint64_t len, bool ex) {
            OsFile* r = Real(f);
            return r ? OsPlatform().lock(r, off, len, ex) : kClosed;
        };
        api_.unlock = [](OsFile* f, uint64_t off, uint64_t len) {
            OsFile* r = Real(f);
            return r ? OsPlatform().unlock(r, off, len) : kClosed;
        };
        api_.size = [](OsFile* f, uint64_t* out) {
            OsFile* r = Real(f);
            return r ? OsPlatform().size(r, out) : kClosed;
        };
        api_.truncate = [](OsFile* f, uint64_t size) {
            OsFile* r = Real(f);
            return r ? OsPlatform().truncate(r, size) : kClosed;
        };
        api_.sync = [](OsFile* f) {
            OsFile* r = Real(f);
            return r ? OsPlatform().sync(r) : kClosed;
        };
        api_.close = [](OsFile* f) {
            OsFile* r = Real(f);
            if (!r) return kClosed;
            reinterpret_cast<Watched*>(f)->closed = true;
            return OsPlatform().close(r);
        };
        Self() = this;
        OsInstall(&api_);
    }
    ~ClosedFileWatch() {
        try {
            Tables::CloseAll();  // through the watch: its files must not outlive it
        } catch (...) {
        }
        OsInstall(nullptr);
        Self() = nullptr;
    }
    // Uses of files after their close.
    int Uses() const { return uses_; }

private:
    struct Watched {
        OsFile* real;
        bool closed;
    };
    static constexpr int kClosed = ERROR_INVALID_HANDLE;
    static ClosedFileWatch*& Self() {
        static ClosedFileWatch* w = nullptr;
        return w;
    }
    static OsFile* Real(OsFile* f) {
        auto* w = reinterpret_cast<Watched*>(f);
        if (!w->closed) return w->real;
        ++Self()->uses_;
        return nullptr;
    }
    OsApi api_;
    std::vector<std::unique_ptr<Watched>> files_;
    int uses_ = 0;
};

// The tables' header reads (on a held clock) and shared locks, counted (installed before any
// table opens, and taken away after every table has closed).
class TableCalls {
public:
    TableCalls() {
        api_ = test::CountingHeaderReads();
        api_.lock = [](OsFile* f, uint64_t off, uint64_t len, bool ex) {
            const int rc = OsPlatform().lock(f, off, len, ex);
            if (rc == 0 && !ex) shared().insert({f, off, len});
            return rc;
        };
        api_.unlock = [](OsFile* f, uint64_t off, uint64_t len) {
            shared().erase({f, off, len});
            return OsPlatform().unlock(f, off, len);
        };
        OsInstall(&api_);
    }
    ~TableCalls() {
        try {
            Tables::CloseAll();
        } catch (...) {
        }
        OsInstall(nullptr);
        shared().clear();
    }
    static std::set<std::tuple<OsFile*, uint64_t, uint64_t>>& shared() {
        static std::set<std::tuple<OsFile*, uint64_t, uint64_t>> held;
        return held;
    }

private:
    OsApi api_;
};

// The print of a long list reads the table in stretches of read sections, the header once a
// stretch and not once a row (under Wine a read is a round trip), and holds no section while
// its preview shows, nor between the pages the preview makes: the other workstations' saves
// would wait on it.
TEST_F(ProgramPrints, AListPrintReadsTheHeaderOnceAStretchAndHoldsNothingWhileItsPreviewShows) {
    if (!HavePrinter()) GTEST_SKIP() << "no test printer in this prefix";
    TableCalls calls;
    RunGui([&] {
        LeftOpen guard;
        Start();
        OnGui([] {
            Handle* h = OpenedTable(APRI_DB(kMovementsTable));
            ASSERT_NE(h, nullptr);
            for (int i = 0; i < 400; ++i) {
                ASSERT_TRUE(h->Append());
                h->Put("DATAREG", Value(Date::FromYmd(2024, 11, 1) + i % 30));
                h->Put("DATI", Value(1));
                h->Put("CODFOR", Value(kProducers[0].code));
                h->Put("DESFOR", Value(kProducers[0].name));
                h->Commit();
            }
            h->Close();
        });
        auto brw = OpenList("BRV_BRW");
        ASSERT_TRUE(brw);
        const size_t heldBefore = Read<size_t>([] {
            test::g_headerReads = 0;
            return TableCalls::shared().size();
        });
        OnGui([] { PreviewHooks().makeWhenIdle = [] { return false; }; });
        Key(VK_F5, Read<HWND>([&] { return brw->hWnd; }));
        auto p = WaitPreview(false);
        ASSERT_TRUE(p);
        EXPECT_TRUE(Read<bool>([&] { return p->Making(); }));
        EXPECT_EQ(Read<size_t>([] { return TableCalls::shared().size(); }), heldBefore);
        OnGui([&] { p->NextPage(); });
        EXPECT_EQ(Read<size_t>([] { return TableCalls::shared().size(); }), heldBefore);
        // The user moves the list between the preview's steps: the print goes on where it was.
        OnGui([&] { brw->GoTop(); });
        OnGui([] { PreviewHooks().makeWhenIdle = nullptr; });
        PostGui([] {});
        ASSERT_TRUE(WaitFor([&] { return !p->Making(); }, "every page", 60000));
        EXPECT_EQ(Read<size_t>([] { return TableCalls::shared().size(); }), heldBefore);
        // Every movement once: the dates of the first column.
        std::map<int, size_t> datesAt;
        for (const auto& f : Read<std::vector<std::string>>([&] { return p->oDevice->aMeta; }))
            for (const auto& t : EmfTexts(f)) {
                const std::string d = Trim(t.text);
                if (d.size() == 10 && d[2] == '-' && d[5] == '-') ++datesAt[t.x];
            }
        ASSERT_FALSE(datesAt.empty());
        EXPECT_EQ(datesAt.begin()->second, 400 + kMoves.size());
        const int reads = Read<int>([] { return test::g_headerReads; });
        EXPECT_LT(reads, 200);  // 400 rows: two a row before
        EXPECT_GT(Read<size_t>([&] { return p->oDevice->aMeta.size(); }), 5u);
        ClosePreview(p);
        // Stopped on its second page, as the progress dialog's button stops it.
        OnGui([] { ReportHooks().pageStarted = [](TReport& r) { r.lBreak = r.lBreak || r.nPage == 2; }; });
        Key(VK_F5, Read<HWND>([&] { return brw->hWnd; }));
        p = WaitPreview();
        ASSERT_TRUE(p);
        EXPECT_EQ(Read<size_t>([] { return TableCalls::shared().size(); }), heldBefore);
        EXPECT_LE(Read<size_t>([&] { return p->oDevice->aMeta.size(); }), 2u);
        ClosePreview(p);
        OnGui([] { ReportHooks().pageStarted = nullptr; });
        Close();
    });
}

// A list closed while its preview waits (the other windows stay usable): the preview's export
// and its close then touch no file of the closed table, the export has no rows to give, and
// nothing fails. Producers and movements, each list's print over its own browse.
TEST_F(ProgramPrints, AListClosedUnderItsPreviewLeavesItsTableAlone) {
    if (!HavePrinter()) GTEST_SKIP() << "no test printer in this prefix";
    ClosedFileWatch watch;
    std::vector<std::string> opened;
    RunGui([&] {
        LeftOpen guard;
        Start();
        PreviewHooks().registered = [](const std::string&) { return false; };
        SetXlsShellOpen([&](const std::string&, const std::string& f, void*, int) {
            opened.push_back(f);
            return 42L;
        });
        for (const char* task : {"FOR_BRW", "BRV_BRW"}) {
            SCOPED_TRACE(task);
            auto brw = OpenList(task);
            ASSERT_TRUE(brw);
            auto child =
                Read<std::shared_ptr<TMdiChild>>([] { return MainParts().OMAINWIN->oWndClient->GetActive(); });
            const std::string alias = Read<std::string>([&] { return brw->cAlias; });
            Key(VK_F5, Read<HWND>([&] { return brw->hWnd; }));
            auto p = WaitPreview();
            ASSERT_TRUE(p);
            OnGui([&] { child->End(); });
            ASSERT_TRUE(WaitFor([&] { return !child->hWnd; }, "the list closes"));
            EXPECT_EQ(Read<Handle*>([&] { return Tables::Find(alias); }), nullptr);
            OnGui([&] { p->ExpEXCEL(); });
            ClosePreview(p);
        }
        // Both prints have returned: the main window goes on, only the exports spoke.
        EXPECT_TRUE(Read<bool>([] { return MainParts().OMAINWIN && MainParts().OMAINWIN->hWnd; }));
        ASSERT_EQ(opened.size(), 2u);
        EXPECT_EQ(boxes, (std::vector<std::string>{"Report salvato in\r" + opened[0],
                                                   "Report salvato in\r" + opened[1]}));
        Close();
    });
    EXPECT_EQ(watch.Uses(), 0);
    for (const auto& f : opened) {
        const std::string xls = ReadAll(dir_ / f);
        EXPECT_FALSE(xls.empty()) << f;
        for (const auto& p : kProducers) EXPECT_EQ(xls.find(p.name), std::string::npos) << f << " " << p.name;
    }
}

// The preview ends and the main window is closed before the preview's wait has returned (as
// a quick user, or a test that closes the program at once, can do): the list window and its
// table close inside that wait, and the print that returns afterwards leaves them alone.
TEST_F(ProgramPrints, TheProgramClosedAsThePreviewEndsLeavesTheListsTableAlone) {
    if (!HavePrinter()) GTEST_SKIP() << "no test printer in this prefix";
    ClosedFileWatch watch;
    RunGui([&] {
        Start();
        auto brw = OpenList("FOR_BRW");
        ASSERT_TRUE(brw);
        Key(VK_F5, Read<HWND>([&] { return brw->hWnd; }));
        auto p = WaitPreview();
        ASSERT_TRUE(p);
        // Both run inside the preview's wait, one after the other.
        PostGui([p] {
            p->oWnd->End();
            PostGui([] {
                SetMsgBoxHook([](const MsgBoxRequest&) { return true; });
                if (auto w = MainParts().OMAINWIN; w && w->hWnd) w->SendMsg(WM_SYSCOMMAND, SC_CLOSE, 0);
            });
        });
        WaitFor([] { return !MainParts().OMAINWIN || !MainParts().OMAINWIN->hWnd; }, "the program closes");
        EXPECT_TRUE(Read<bool>([] { return OpenPreviews().empty(); }));
    });
    EXPECT_EQ(watch.Uses(), 0);
    EXPECT_TRUE(boxes.empty());
}

// The program closed while the situation's preview waits, a list opened beside it: the
// preview closes first and deletes its pages, the situation's print returns from its wait and
// lets its table go, the list closes its own; the run's end finds no table left open.
TEST_F(ProgramPrints, TheProgramClosedUnderTheSituationsPreviewClosesItAndEveryTable) {
    if (!HavePrinter()) GTEST_SKIP() << "no test printer in this prefix";
    RunGui([&] {
        LeftOpen guard;
        Start();
        Key(VK_F4, MainHwnd());
        auto p = WaitPreview();
        ASSERT_TRUE(p);
        const auto files = Read<std::vector<std::string>>([&] { return p->oDevice->aMeta; });
        ASSERT_FALSE(files.empty());
        ASSERT_TRUE(OpenList("FOR_BRW"));
        PostGui([] { MainParts().OMAINWIN->SendMsg(WM_SYSCOMMAND, SC_CLOSE, 0); });
        ASSERT_TRUE(WaitFor([] { return !MainParts().OMAINWIN->hWnd; }, "the program closes"));
        EXPECT_EQ(boxes, std::vector<std::string>{kEndQuestion});
        EXPECT_TRUE(Read<bool>([&] { return p->lExit && !p->oWnd->hWnd; })) << "the preview is still open";
        for (const auto& f : files) EXPECT_FALSE(fs::exists(f)) << f;
        // The print returns once the close request's handler has, and the preview's wait with it.
        EXPECT_TRUE(WaitFor([] { return Tables::Dump().empty(); }, "every table closed"))
            << Read<std::string>([] { return Tables::Dump(); });
    });
}

// The archive check asked for while the situation's preview waits: the situation still holds
// its table, so the check is refused instead of closing that table under it; a list opened
// afterwards keeps its own table when the preview closes and the situation lets go of its.
TEST_F(ProgramPrints, TheArchiveCheckLeavesTheTablesOfAWaitingPrintAlone) {
    if (!HavePrinter()) GTEST_SKIP() << "no test printer in this prefix";
    ClosedFileWatch watch;
    RunGui([&] {
        LeftOpen guard;
        Start();
        Key(VK_F4, MainHwnd());
        auto p = WaitPreview();
        ASSERT_TRUE(p);
        PostGui([] { RunTask("IND_DBF"); });
        ASSERT_TRUE(WaitFor([&] { return boxes.size() == 2; }, "the archive check answers"));
        EXPECT_EQ(boxes, (std::vector<std::string>{kArchiveCheckQuestion, kArchiveCheckWaiting}));
        auto brw = OpenList("FOR_BRW");
        ASSERT_TRUE(brw);
        ClosePreview(p);
        EXPECT_TRUE(Read<bool>([&] { return brw->Table() && Tables::Find(brw->cAlias) == brw->Table(); }));
        OnGui([&] { brw->GoTop(); brw->Refresh(); });
        EXPECT_EQ(Trim(Read<std::string>([&] { return brw->bLine(*brw)[0].Text(); })), "BIANCHI LUCIA");
        Close();
    });
    EXPECT_EQ(watch.Uses(), 0);
}

// Every way of closing a list window closes its table, a bare close request too (another
// program's, say): the archive check then runs, instead of refusing as if a print held it.
TEST_F(ProgramPrints, AListClosedByABareCloseRequestClosesItsTable) {
    RunGui([&] {
        LeftOpen guard;
        Start();
        for (const char* task : {"FOR_BRW", "BRV_BRW"}) {
            SCOPED_TRACE(task);
            auto brw = OpenList(task);
            ASSERT_TRUE(brw);
            auto child =
                Read<std::shared_ptr<TMdiChild>>([] { return MainParts().OMAINWIN->oWndClient->GetActive(); });
            const std::string alias = Read<std::string>([&] { return brw->cAlias; });
            PostMessageW(Read<HWND>([&] { return child->hWnd; }), WM_CLOSE, 0, 0);
            ASSERT_TRUE(WaitFor([&] { return !child->hWnd; }, "the list closes"));
            EXPECT_EQ(Read<Handle*>([&] { return Tables::Find(alias); }), nullptr);
        }
        PostGui([] { RunTask("IND_DBF"); });
        ASSERT_TRUE(WaitFor([&] { return boxes.size() == 2; }, "the archive check answers", 30000));
        EXPECT_EQ(boxes[0], kArchiveCheckQuestion);
        EXPECT_EQ(boxes[1].rfind("Verifica Archivi e Ricostruzioni Indici completata", 0), 0u) << boxes[1];
        Close();
    });
}

}  // namespace
}  // namespace bruvano
