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
#include <sstream>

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
#include "reporting/win/emf_texts.h"
#include "reporting/win/preview.h"
#include "shell/listkit.h"
#include "shell/settings.h"
#include "shell/tables.h"
#include "shell/ui.h"
#include "shell/win/shellui.h"
#include "support/scratch.h"
#include "support/win/harness.h"
#include "table/date.h"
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

// The Unix name of an existing file or folder, "" when Wine cannot tell it.
std::string UnixPath(const fs::path& p) {
    using ToUnix = char*(CDECL*)(LPCWSTR);
    auto toUnix = reinterpret_cast<ToUnix>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32"), "wine_get_unix_file_name")));
    if (!toUnix) return "";
    char* u = toUnix(p.wstring().c_str());
    return u ? std::string(u) : "";
}

std::string Quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// What a Unix command line prints, or "-" when it cannot be run or does not finish in time.
// Wine starts Unix programs but hands back no handle to wait on, so the output comes back
// through a file that the script renames into place when done.
std::string UnixOutput(const std::string& command, int seconds) {
    if (GetFileAttributesW(L"Z:\\bin\\sh") == INVALID_FILE_ATTRIBUTES) return "-";
    test::ScratchFolder scratch("bruvano_unix");
    const fs::path& dir = scratch.Path();
    const std::string unixDir = UnixPath(dir);
    if (unixDir.empty()) return "-";
    std::ofstream(dir / "run.sh", std::ios::binary)
        << "(" << command << ") > " << Quote(unixDir + "/out.part") << " 2>&1\n"
        << "mv " << Quote(unixDir + "/out.part") << " " << Quote(unixDir + "/out") << "\n";
    std::wstring cmd = Widen("/bin/sh \"" + unixDir + "/run.sh\"");
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return "-";
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    for (int i = 0; i < seconds * 10 && !fs::exists(dir / "out"); ++i) Sleep(100);
    return fs::exists(dir / "out") ? ReadAll(dir / "out") : "-";
}

bool HaveUnixTool(const char* name) {
    return UnixOutput(std::string("command -v ") + name + " >/dev/null && echo yes", 20).rfind("yes", 0) == 0;
}

// The folder the test printer writes into: the last word of its spooler command, as the
// Unix name and the Windows one.
std::pair<std::string, std::string> PdfFolder() {
    wchar_t buf[1024] = {};
    DWORD size = sizeof buf - 2;
    if (RegGetValueW(HKEY_CURRENT_USER, L"Software\\Wine\\Printing\\Spooler", L"BRUVANOPDF:", RRF_RT_REG_SZ, nullptr,
                     buf, &size) != ERROR_SUCCESS)
        return {};
    std::string cmd = Narrow(buf);
    std::string unix = cmd.substr(cmd.rfind(' ') + 1);
    std::string win = unix;
    std::replace(win.begin(), win.end(), '/', '\\');
    return {unix, "Z:" + win};
}

std::vector<fs::path> Pdfs(const std::string& dir) {
    std::vector<fs::path> v;
    std::error_code ec;
    for (auto& e : fs::directory_iterator(dir, ec))
        if (e.path().extension() == ".pdf" && e.path().filename().string()[0] != '.') v.push_back(e.path());
    return v;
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
        OnGui([] {
            SetMsgBoxHook([](const MsgBoxRequest&) { return true; });
            if (auto w = MainParts().OMAINWIN; w && w->hWnd) w->SendMsg(WM_SYSCOMMAND, SC_CLOSE, 0);
        });
        Idle();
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
    }
    bool HavePrinter() {
        wchar_t buf[512] = {};
        GetProfileStringW(L"Windows", L"Device", L"", buf, 512);
        return buf[0] != 0;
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
        PostGui([this] {
            StartMainWindow();
            started = true;
        });
        ASSERT_TRUE(WaitFor([this] { return started; }, "the main window", 20000));
        Idle();
    }
    void Close() {
        OnGui([] {
            SetMsgBoxHook([](const MsgBoxRequest&) { return true; });
            if (auto w = MainParts().OMAINWIN; w && w->hWnd) w->SendMsg(WM_SYSCOMMAND, SC_CLOSE, 0);
        });
        Idle();
    }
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
    std::shared_ptr<TPreview> WaitPreview() {
        if (!WaitFor([] { return !OpenPreviews().empty(); }, "the preview opens", 20000)) return nullptr;
        return Read<std::shared_ptr<TPreview>>([] { return OpenPreviews().front(); });
    }
    void ClosePreview(const std::shared_ptr<TPreview>& p) {
        PostGui([p] { p->oWnd->End(); });
        WaitFor([] { return OpenPreviews().empty(); }, "the preview closes", 10000);
        Idle();
    }

    std::vector<std::string> boxes;
    bool started = false;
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
    const auto [unixPdfs, pdfs] = PdfFolder();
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
        fs::path pdf;
        WaitFor(
            [&] {
                for (auto& f : Pdfs(pdfs))
                    if (std::find(before.begin(), before.end(), f) == before.end()) pdf = f;
                return !pdf.empty();
            },
            "the test printer writes a PDF", 60000);
        ASSERT_FALSE(pdf.empty());
        EXPECT_TRUE(Read<bool>([] { return OpenPreviews().empty(); }));
        // The test printer writes under a hidden name and renames the file when it is whole:
        // a PDF seen under its own name is complete.
        text = UnixOutput("pdftotext -layout " + Quote(unixPdfs + "/" + pdf.filename().string()) + " -", 60);
        // pdftotext gives the hyphens of the text as soft hyphens.
        for (size_t at; (at = text.find("\xC2\xAD")) != std::string::npos;) text.replace(at, 2, "-");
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
    const std::string unixOut = UnixPath(out), unixXls = UnixPath(xls);
    ASSERT_FALSE(unixOut.empty() || unixXls.empty());
    const std::string log = UnixOutput(
        "timeout 170 soffice -env:UserInstallation=file://" + unixOut + "/profile --headless --norestore"
            " --convert-to 'csv:Text - txt - csv (StarCalc):44,34,76' --outdir " + Quote(unixOut) + " " +
            Quote(unixXls),
        180);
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
    // Each producer a row of his own, with his code and street in their cells.
    for (const auto& p : kProducers) {
        const std::string l = lineWith(p.name);
        EXPECT_NE(l.find(p.street), std::string::npos) << p.name << "\n" << csv;
        EXPECT_NE(l.find(std::to_string(p.code)), std::string::npos) << p.name << "\n" << csv;
    }
    EXPECT_LT(csv.find("BIANCHI LUCIA"), csv.find("ROSSI MARIO")) << csv;
}

// A real mouse click (SendInput) at the middle of a window, once the window is what lies
// there on screen (a window just opened may still be moving into place).
void MouseClick(HWND h) {
    RECT r{};
    POINT at{};
    WaitFor(
        [&] {
            GetWindowRect(h, &r);
            at = {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
            return WindowFromPoint(at) == h;
        },
        "the window to click is on screen");
    const int x = at.x, y = at.y;
    const int w = GetSystemMetrics(SM_CXSCREEN), ht = GetSystemMetrics(SM_CYSCREEN);
    // Every event carries the position, so none lands where the pointer was before.
    const DWORD flags[3] = {0, MOUSEEVENTF_LEFTDOWN, MOUSEEVENTF_LEFTUP};
    INPUT in[3] = {};
    for (int i = 0; i < 3; ++i) {
        in[i].type = INPUT_MOUSE;
        in[i].mi.dx = x * 65535 / (w - 1);
        in[i].mi.dy = y * 65535 / (ht - 1);
        in[i].mi.dwFlags = flags[i] | MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
    }
    SendInput(3, in, sizeof(INPUT));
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
        EXPECT_EQ(Read<uint32_t>([&] { return Tables::Find(brw->cAlias)->RecNo(); }), rec);
        EXPECT_TRUE(boxes.empty());
        Close();
    });
}

}  // namespace
}  // namespace bruvano
