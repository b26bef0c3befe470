// Printing under Wine: a report previewed into page pictures read back record by record,
// the preview's navigation, a page range printed on the test printer ("Bruvano PDF", whose
// port turns each job into a PDF file), mail and spreadsheet export, and the faults: no
// printer, a refused job, the temp folder, the user's default printer left alone.
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

#include <gtest/gtest.h>

#include "../report_fixture.h"
#include "gui/msgbox.h"
#include "gui/text.h"
#include "reporting/filexls.h"
#include "reporting/win/emf_texts.h"
#include "reporting/win/preview.h"
#include "reporting/win/printer.h"
#include "reporting/win/printing.h"
#include "support/win/harness.h"

namespace bruvano::test {
namespace {

namespace fs = std::filesystem;
using namespace bruvano::testgui;

using test::EmfText;
using test::EmfTexts;

const EmfText* Find(const std::vector<EmfText>& v, const std::string& s) {
    for (auto& t : v)
        if (t.text.find(s) != std::string::npos) return &t;
    return nullptr;
}

int PdfPageCount(const fs::path& p) {
    std::string b = ReadFile(p.string());
    int n = 0;
    for (size_t at = b.find("/Type /Page"); at != std::string::npos; at = b.find("/Type /Page", at + 1))
        if (at + 11 < b.size() && b[at + 11] != 's') ++n;
    for (size_t at = b.find("/Type/Page"); at != std::string::npos; at = b.find("/Type/Page", at + 1))
        if (at + 10 < b.size() && b[at + 10] != 's') ++n;
    return n;
}

// The cells of the first sheet as read by python3-xlrd, "|"-separated, in Windows-1252;
// "-" when the reader cannot be run.
std::string XlrdCells(const std::string& file) {
    // With the reader's defaults; a file it refuses gives "ERRORE" and the reason.
    const std::string script =
        "import sys\n"
        "try:\n"
        "    import xlrd\n"
        "    b=xlrd.open_workbook(sys.argv[1])\n"
        "    s=b.sheet_by_index(0)\n"
        "    t='|'.join(['']+[str(s.cell_value(r,c)) for r in range(s.nrows) for c in range(s.ncols)]+[''])\n"
        "except ImportError:\n"
        "    t='-'\n"
        "except Exception as e:\n"
        "    t='ERRORE '+type(e).__name__+' '+str(e)\n"
        "sys.stdout.buffer.write(t.encode('cp1252','replace'))\n";
    const std::string in = UnixPath(file);
    if (in.empty()) return "-";
    // Debian's python, the one with python3-xlrd.
    auto out = UnixOutput({"/usr/bin/python3", "-c", script, in});
    return out && !out->empty() ? *out : "-";
}

// The PDF the test printer writes next: the first file of its folder not in `before`
// (waited for on the GUI harness).
fs::path NextPdf(const std::string& dir, const std::vector<fs::path>& before) {
    fs::path pdf;
    WaitFor(
        [&] {
            for (auto& f : Pdfs(dir))
                if (std::find(before.begin(), before.end(), f) == before.end()) pdf = f;
            return !pdf.empty();
        },
        "the test printer writes a PDF", 30000);
    return pdf;
}

std::string Env(const wchar_t* name) {
    wchar_t buf[1024] = {};
    DWORD n = GetEnvironmentVariableW(name, buf, 1024);
    return n ? gui::Narrow(std::wstring(buf, n)) : "";
}

TPrinter::Args Doc(const std::string& doc, const std::string& model = "") {
    TPrinter::Args a;
    a.cDocument = doc;
    a.cModel = model;
    return a;
}

// Profile entries put aside for a test and put back afterwards.
struct ProfileBackup {
    std::vector<std::pair<std::string, std::string>> devices;
    std::string device;
    ProfileBackup() {
        for (auto& n : AGETPRINTERS()) {
            wchar_t buf[512] = {};
            GetProfileStringW(L"Devices", gui::Widen(n).c_str(), L"", buf, 512);
            devices.emplace_back(n, gui::Narrow(buf));
        }
        wchar_t buf[512] = {};
        GetProfileStringW(L"Windows", L"Device", L"", buf, 512);
        device = gui::Narrow(buf);
    }
    void RemovePrinters() {
        for (auto& [n, v] : devices) WriteProfileStringW(L"Devices", gui::Widen(n).c_str(), nullptr);
        WriteProfileStringW(L"Windows", L"Device", nullptr);
    }
    ~ProfileBackup() {
        for (auto& [n, v] : devices) WriteProfileStringW(L"Devices", gui::Widen(n).c_str(), gui::Widen(v).c_str());
        WriteProfileStringW(L"Windows", L"Device", device.empty() ? nullptr : gui::Widen(device).c_str());
    }
};

class Printing : public ::testing::Test {
protected:
    std::vector<gui::MsgBoxRequest> boxes;
    gui::MsgBoxHook oldHook;
    void SetUp() override {
        ReportHooks() = ReportUi{};
        PreviewHooks() = PreviewServices{};
        InstallPrinting();
        oldHook = gui::SetMsgBoxHook([this](const gui::MsgBoxRequest& r) {
            boxes.push_back(r);
            return true;
        });
    }
    void TearDown() override {
        gui::SetMsgBoxHook(oldHook);
        ReportHooks() = ReportUi{};
        PreviewHooks() = PreviewServices{};
    }
    bool HavePrinter() { return !AGETPRINTERS().empty(); }

    // A producers list of n rows, previewed: its title, column titles, rows and page footer.
    VectorTable table{0};
    std::vector<std::string> names;
    std::shared_ptr<TXReport> rep;
    void MakeReport(size_t rows, bool printer = false) {
        names.clear();
        for (size_t i = 0; i < rows; ++i) names.push_back("PRODUTTORE " + std::to_string(i + 1));
        table = VectorTable(rows);
        rep = RPTBEGIN({Text("OLEIFICIO SAN ROCCO"), Text("ARCHIVIO PRODUTTORI")}, {Text("Data: 14-12-2026")},
                       {[this] { return "Pag. " + std::to_string(rep->nPage); }}, {}, {}, false, "", "", printer, !printer,
                       "", nullptr, "ARCHIVIO PRODUTTORI", "", "LEFT", "RIGHT");
        auto name = [this] { return Value(table.pos < names.size() ? names[table.pos] : ""); };
        auto code = [this] { return Value(static_cast<double>(table.pos + 1)); };
        RPTADDCOLUMN({Text("Codice")}, 0, {code}, 6, {"@E 999,999"}, {}, false, {}, "RIGHT");
        RPTADDCOLUMN({Text("Produttore")}, 0, {name}, 30);
        RPTEND();
        rep->oTable = &table;
    }
    // Runs the report on the GUI thread; its preview stays open until the test closes it.
    // Once every page is made, unless the test looks while they are being made.
    std::shared_ptr<TPreview> OpenPreview(bool* done, bool allPages = true) {
        PostGui([this, done] {
            rep->Activate();
            *done = true;
        });
        if (!WaitFor([] { return !OpenPreviews().empty(); }, "the preview opens", 20000)) return nullptr;
        auto p = Read<std::shared_ptr<TPreview>>([] { return OpenPreviews().front(); });
        if (allPages && !WaitFor([p] { return !p->Making(); }, "the preview makes every page", 60000)) return nullptr;
        return p;
    }
    // Idle work makes no page while held: what the preview does then is what the user asked.
    void HoldPages(bool hold) {
        OnGui([this, hold] {
            held = hold;
            PreviewHooks().makeWhenIdle = [this] { return !held; };
        });
    }
    bool held = false;
    // Page files the temp folder holds.
    static std::vector<fs::path> TempPages() {
        std::vector<fs::path> out;
        std::error_code ec;
        for (auto& e : fs::directory_iterator(Env(L"TEMP"), ec))
            if (e.path().extension() == ".emf") out.push_back(e.path());
        std::sort(out.begin(), out.end());
        return out;
    }
    void ClosePreview(const std::shared_ptr<TPreview>& p, bool* done) {
        PostGui([p] { p->oWnd->End(); });
        WaitFor([done] { return *done; }, "the report returns when its preview closes", 10000);
    }
};

TEST_F(Printing, PreviewRecordsPagePicturesAndDeletesThemOnClose) {
    if (!HavePrinter()) GTEST_SKIP() << "no test printer in this prefix";
    RunGui([&] {
        MakeReport(150);  // more than one page
        bool done = false;
        auto p = OpenPreview(&done);
        ASSERT_TRUE(p);
        auto files = Read<std::vector<std::string>>([&] { return p->oDevice->aMeta; });
        ASSERT_GE(files.size(), 2u);
        // No spreadsheet or word processor is registered in a Wine prefix: neither is offered.
        EXPECT_FALSE(Read<bool>([&] { return p->lEXCEL || p->lWORD; }));
        // Page files lie in the user's temp folder.
        std::string temp = Env(L"TEMP");
        while (!temp.empty() && temp.back() == '\\') temp.pop_back();
        for (auto& f : files) {
            EXPECT_EQ(fs::path(f).parent_path().string(), temp) << f;
            EXPECT_EQ(fs::path(f).extension(), ".emf");
            EXPECT_TRUE(fs::exists(f));
        }
        int vres = Read<int>([&] { return p->oDevice->nVertRes(); });
        auto t1 = EmfTexts(files[0]);
        auto title = Find(t1, "OLEIFICIO SAN ROCCO");
        auto head = Find(t1, "Produttore");
        auto row1 = Find(t1, "PRODUTTORE 1");
        auto row2 = Find(t1, "PRODUTTORE 2");
        auto foot = Find(t1, "Pag. 1");
        ASSERT_TRUE(title && head && row1 && row2 && foot);
        EXPECT_LT(title->y, head->y);
        EXPECT_LT(head->y, row1->y);
        EXPECT_LT(row1->y, row2->y);
        EXPECT_EQ(row1->x, row2->x);
        EXPECT_GT(foot->y, vres * 3 / 4);
        EXPECT_TRUE(Find(EmfTexts(files[1]), "Pag. 2"));
        EXPECT_FALSE(Find(EmfTexts(files[1]), "Pag. 1"));

        // Navigation and the page label.
        int n = static_cast<int>(files.size());
        EXPECT_EQ(Read<std::string>([&] { return p->PageLabel(); }), "PAGINA  1 / " + std::to_string(n));
        OnGui([&] { p->NextPage(); });
        EXPECT_EQ(Read<int>([&] { return p->nPage; }), 2);
        OnGui([&] { p->BottomPage(); });
        EXPECT_EQ(Read<int>([&] { return p->nPage; }), n);
        OnGui([&] { p->NextPage(); });  // beyond the last page: a beep, nothing else
        EXPECT_EQ(Read<int>([&] { return p->nPage; }), n);
        OnGui([&] { p->TwoPages(); });  // on the last page: the last two pages show
        EXPECT_TRUE(Read<bool>([&] { return p->lTwoPages; }));
        EXPECT_EQ(Read<int>([&] { return p->nPage; }), n - 1);
        EXPECT_EQ(Read<std::string>([&] { return p->oMeta2->cFile; }), files[static_cast<size_t>(n - 1)]);
        OnGui([&] { p->SetOrg2(); });  // the right page, zoomed
        EXPECT_EQ(Read<int>([&] { return p->nPage; }), n);
        EXPECT_TRUE(Read<bool>([&] { return p->lZoom && !p->lTwoPages; }));
        OnGui([&] { p->Zoom(); });
        OnGui([&] { p->aFactor[4]->bAction(*p->aFactor[4]); });  // factor 5 from the menu
        EXPECT_TRUE(Read<bool>([&] { return p->lZoom; }));
        int lo = 0, hi = 0;
        OnGui([&] { GetScrollRange(p->oWnd->hWnd, SB_HORZ, &lo, &hi); });
        EXPECT_EQ(hi, 100);
        OnGui([&] { p->Zoom(); });
        EXPECT_EQ(Read<int>([&] { return p->nZFactor; }), 1);
        EXPECT_TRUE(Read<bool>([&] { return p->aFactor[0]->lChecked && !p->aFactor[4]->lChecked; }));

        ClosePreview(p, &done);
        for (auto& f : files) EXPECT_FALSE(fs::exists(f)) << f;
    });
}

// The progress dialog makes the first page only: its button, pressed while that page is
// made, stops the report there and the preview shows that page alone.
TEST_F(Printing, TheProgressButtonStopsTheReportBeforeItsFirstPage) {
    if (!HavePrinter()) GTEST_SKIP() << "no test printer in this prefix";
    RunGui([&] {
        MakeReport(0);
        table = VectorTable(2000000);
        // The rows wait for the button once the dialog shows (no page ends before it), and
        // stop by the clock, before the wait below gives up, should it never come.
        bool ranOut = false;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        rep->bFor = [&] {
            ranOut = std::chrono::steady_clock::now() >= deadline;
            return ranOut;
        };
        rep->bWhile = [&] { return !ranOut; };
        bool done = false;
        PostGui([&] {
            rep->Activate();
            done = true;
        });
        HWND button = nullptr;
        ASSERT_TRUE(WaitFor(
            [&] {
                button = TopDialog() ? ButtonOf(TopDialog(), "ANTEPRIMA") : nullptr;
                return button != nullptr;
            },
            "the progress dialog shows while the rows run", 20000));
        MouseClick(button);
        ASSERT_TRUE(WaitFor([] { return !OpenPreviews().empty(); }, "the preview opens after the click", 20000));
        auto p = Read<std::shared_ptr<TPreview>>([] { return OpenPreviews().front(); });
        EXPECT_TRUE(Read<bool>([&] { return rep->lBreak && !ranOut && !rep->Playing(); }));
        EXPECT_EQ(Read<int>([&] { return p->nPages(); }), 1);
        EXPECT_EQ(Read<std::string>([&] { return p->PageLabel(); }), "PAGINA  1");
        ClosePreview(p, &done);
    });
}

// The preview opens on the first page while the others are still to be made, and the user
// looks as he pleases meanwhile: the next page is made when he asks for it, zoom and two
// pages work, the last page waits for them all; the pages are those of the whole report.
TEST_F(Printing, APreviewOpensOnItsFirstPageAndMakesTheOthersAsTheUserLooks) {
    if (!HavePrinter()) GTEST_SKIP() << "no test printer in this prefix";
    RunGui([&] {
        HoldPages(true);
        MakeReport(600);
        bool done = false;
        auto p = OpenPreview(&done, false);
        ASSERT_TRUE(p);
        EXPECT_TRUE(Read<bool>([&] { return p->Making() && p->nPages() == 1; }));
        EXPECT_EQ(Read<std::string>([&] { return p->PageLabel(); }),
                  "PAGINA  1 / 1 - altre pagine in preparazione");
        const HWND view = Read<HWND>([&] { return p->oMeta1->hWnd; });
        Key(VK_NEXT, view);  // the next page: made for it
        ASSERT_TRUE(WaitFor([&] { return p->nPage == 2; }, "page 2 shows"));
        EXPECT_TRUE(Read<bool>([&] { return p->Making() && p->nPages() == 2; }));
        EXPECT_TRUE(Find(EmfTexts(Read<std::string>([&] { return p->oMeta1->cFile; })), "Pag. 2"));
        OnGui([&] { p->Zoom(); });
        EXPECT_TRUE(Read<bool>([&] { return p->lZoom; }));
        OnGui([&] { p->Zoom(); });
        OnGui([&] { p->TwoPages(); });  // needs page 3
        EXPECT_TRUE(Read<bool>([&] { return p->lTwoPages && p->nPages() >= 3; }));
        EXPECT_TRUE(Find(EmfTexts(Read<std::string>([&] { return p->oMeta2->cFile; })), "Pag. 3"));
        OnGui([&] { p->TwoPages(); });
        Key(VK_END, view);  // the last page: every page first
        ASSERT_TRUE(WaitFor([&] { return !p->Making(); }, "the last page", 60000));
        const auto files = Read<std::vector<std::string>>([&] { return p->oDevice->aMeta; });
        const int n = static_cast<int>(files.size());
        ASSERT_GT(n, 5);
        EXPECT_EQ(Read<int>([&] { return p->nPage; }), n);
        EXPECT_EQ(Read<std::string>([&] { return p->PageLabel(); }), "PAGINA  " + std::to_string(n) + " / " +
                                                                       std::to_string(n));
        const auto last = EmfTexts(files.back());
        EXPECT_TRUE(Find(last, "PRODUTTORE 600") && Find(last, "Pag. " + std::to_string(n)));
        ClosePreview(p, &done);
        EXPECT_TRUE(boxes.empty());
    });
}

// Left alone, the preview makes the rest of its pages and says how many there are as they
// come; the pages are those the same report makes before its preview in one go.
TEST_F(Printing, LeftAloneThePreviewMakesEveryPage) {
    if (!HavePrinter()) GTEST_SKIP() << "no test printer in this prefix";
    RunGui([&] {
        HoldPages(true);
        MakeReport(600);
        bool done = false;
        auto p = OpenPreview(&done, false);
        ASSERT_TRUE(p);
        HoldPages(false);
        PostGui([] {});  // wakes the preview's wait
        ASSERT_TRUE(WaitFor([&] { return !p->Making(); }, "every page", 60000));
        const int n = Read<int>([&] { return p->nPages(); });
        EXPECT_EQ(Read<std::string>([&] { return p->PageLabel(); }), "PAGINA  1 / " + std::to_string(n));
        std::vector<std::string> pageFoot;
        for (const auto& f : Read<std::vector<std::string>>([&] { return p->oDevice->aMeta; })) {
            const auto texts = EmfTexts(f);
            const EmfText* foot = Find(texts, "Pag. ");
            pageFoot.push_back(foot ? foot->text : "");
        }
        ClosePreview(p, &done);

        // The same report made whole before its preview.
        OnGui([] { ReportHooks().previewWhilePlaying = false; });
        MakeReport(600);
        done = false;
        p = OpenPreview(&done);
        ASSERT_TRUE(p);
        EXPECT_EQ(Read<int>([&] { return p->nPages(); }), n);
        std::vector<std::string> onceFoot;
        for (const auto& f : Read<std::vector<std::string>>([&] { return p->oDevice->aMeta; })) {
            const auto texts = EmfTexts(f);
            const EmfText* foot = Find(texts, "Pag. ");
            onceFoot.push_back(foot ? foot->text : "");
        }
        EXPECT_EQ(pageFoot, onceFoot);
        ClosePreview(p, &done);
    });
}

// Printing, mailing and exporting while pages are still being made wait for the pages they
// need: a range past the pages made, all pages by mail, the spreadsheet file of every row.
TEST_F(Printing, PrintMailAndExportWaitForThePagesTheyNeed) {
    if (!HavePrinter()) GTEST_SKIP() << "no test printer in this prefix";
    ScratchWorkingFolder folder("bruvano_preview_wait");
    std::vector<std::string> sent;
    PreviewHooks().mail = [&](const std::string&, const std::vector<std::string>& files) {
        sent = files;
        return true;
    };
    PreviewHooks().registered = [](const std::string&) { return false; };
    XlsShellOpen oldOpen = SetXlsShellOpen([](const std::string&, const std::string&, void*, int) { return 42L; });
    const std::string pdfs = PdfFolder();
    RunGui([&] {
        HoldPages(true);
        if (!pdfs.empty()) {
            MakeReport(600);
            bool done = false;
            auto p = OpenPreview(&done, false);
            ASSERT_TRUE(p);
            auto before = Pdfs(pdfs);
            EXPECT_TRUE(Read<bool>([&] { return p->PrintPrv(nullptr, 3, 2, 5); }));
            const fs::path pdf = NextPdf(pdfs, before);
            ASSERT_FALSE(pdf.empty());
            EXPECT_EQ(PdfPageCount(pdf), 4);
            EXPECT_TRUE(Read<bool>([&] { return p->Making() && p->nPages() == 5; }));
            ClosePreview(p, &done);
        }
        MakeReport(600);
        bool done = false;
        auto p = OpenPreview(&done, false);
        ASSERT_TRUE(p);
        OnGui([&] { p->EmailPrv(nullptr, 1, 0, 0); });
        EXPECT_FALSE(Read<bool>([&] { return p->Making(); }));
        const auto files = Read<std::vector<std::string>>([&] { return p->oDevice->aMeta; });
        EXPECT_GT(files.size(), 5u);
        EXPECT_EQ(sent, files);
        ClosePreview(p, &done);

        MakeReport(600);
        done = false;
        p = OpenPreview(&done, false);
        ASSERT_TRUE(p);
        OnGui([&] { p->ExpEXCEL(); });
        EXPECT_FALSE(Read<bool>([&] { return p->Making(); }));
        ClosePreview(p, &done);
    });
    SetXlsShellOpen(oldOpen);
    const std::string xls = ReadFile((folder.Path() / "ARCHIVIO_PRODUTTORI.XLS").string());
    EXPECT_NE(xls.find("PRODUTTORE 1"), std::string::npos);
    EXPECT_NE(xls.find("PRODUTTORE 600"), std::string::npos);
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes.back().text, "Report salvato in\rARCHIVIO_PRODUTTORI.XLS");
}

// A long report's preview closed while its pages are still being made: the report stops
// there and returns, and no page file is left in the temp folder.
TEST_F(Printing, ClosingThePreviewStopsItsPagesAndLeavesNoFile) {
    if (!HavePrinter()) GTEST_SKIP() << "no test printer in this prefix";
    const auto before = TempPages();
    RunGui([&] {
        MakeReport(0);
        table = VectorTable(2000000);  // some forty thousand pages
        bool done = false;
        auto p = OpenPreview(&done, false);
        ASSERT_TRUE(p);
        ASSERT_TRUE(WaitFor([&] { return p->nPages() >= 3; }, "pages made while nobody asks", 20000));
        EXPECT_TRUE(Read<bool>([&] { return p->Making(); }));
        // The close box, as the user closes it.
        PostGui([p] { p->oWnd->SendMsg(WM_SYSCOMMAND, SC_CLOSE, 0); });
        ASSERT_TRUE(WaitFor([&] { return done; }, "the report returns", 20000));
        EXPECT_FALSE(Read<bool>([&] { return rep->Playing(); }));
        EXPECT_LT(Read<size_t>([&] { return table.pos; }), size_t{2000000});
    });
    EXPECT_EQ(TempPages(), before);
}

// Checks every text of a page picture against the same text in the same font recorded by the
// system itself, with no advances given; answers how many it checked.
int ExpectSystemAdvances(const std::string& file, HDC ref) {
    const auto texts = EmfTexts(file);
    EXPECT_FALSE(texts.empty()) << file;
    for (const EmfText& run : texts) {
        RECT frame{0, 0, 21000, 29700};
        HDC e = CreateEnhMetaFileW(ref, nullptr, &frame, nullptr);
        HFONT f = CreateFontIndirectW(&run.font);
        HGDIOBJ old = SelectObject(e, f);
        ExtTextOutW(e, 0, 0, 0, nullptr, run.wide.c_str(), static_cast<UINT>(run.wide.size()), nullptr);
        SelectObject(e, old);
        HENHMETAFILE mine = CloseEnhMetaFile(e);
        DeleteObject(f);
        auto expected = EmfTexts(mine);
        DeleteEnhMetaFile(mine);
        EXPECT_EQ(expected.size(), 1u);
        if (expected.size() == 1) {
            EXPECT_EQ(run.dx, expected[0].dx) << run.text;
        }
    }
    return static_cast<int>(texts.size());
}

// Page pictures record each text with the advances the system gives it in its font on the
// printer: in a previewed report, and when the same text comes again in another font or on
// another page.
TEST_F(Printing, PagePicturesRecordEachTextWithTheAdvancesOfItsFont) {
    if (!HavePrinter()) GTEST_SKIP() << "no test printer in this prefix";
    RunGui([&] {
        MakeReport(150);
        for (size_t i = 0; i < names.size(); ++i) names[i] = "PRODUTTORE " + std::to_string(i % 7) + " perch\xE9 \x80";
        bool done = false;
        auto p = OpenPreview(&done);
        ASSERT_TRUE(p);
        auto files = Read<std::vector<std::string>>([&] { return p->oDevice->aMeta; });
        HDC ref = Read<HDC>([&] { return p->oDevice->hDC; });
        ASSERT_GE(files.size(), 2u);
        EXPECT_GT(ExpectSystemAdvances(files[0], ref) + ExpectSystemAdvances(files[1], ref), 100);
        ClosePreview(p, &done);
    });
    TPrinter::Args a;
    a.lMeta = true;
    TPrinter p(a);
    ASSERT_TRUE(p.HasDC());
    DeviceFont big, narrow;
    big.nHeight = -83;
    narrow.nHeight = -60;
    narrow.nWidth = 20;
    narrow.lBold = true;
    const FontId fonts[] = {p.CreateFont(big), p.CreateFont(narrow)};
    for (int page = 0; page < 2; ++page) {
        p.StartPage();
        for (int i = 0; i < 4; ++i)
            p.Say(100 + 200 * i, 100, "OLEIFICIO SAN ROCCO", fonts[i % 2], 3000, std::nullopt, kTransparent,
                  i < 2 ? kSayLeft : kSayRight);
        p.EndPage();
    }
    ASSERT_EQ(p.aMeta.size(), 2u);
    EXPECT_EQ(ExpectSystemAdvances(p.aMeta[0], p.hDC) + ExpectSystemAdvances(p.aMeta[1], p.hDC), 8);
    p.End();
}

TEST_F(Printing, PageRangeFromThePreviewReachesThePrinterAsPdf) {
    if (!HavePrinter()) GTEST_SKIP() << "no test printer in this prefix";
    std::string dir = PdfFolder();
    if (dir.empty()) GTEST_SKIP() << "the printer is not the project's test printer";
    RunGui([&] {
        MakeReport(250);
        bool done = false;
        auto p = OpenPreview(&done);
        ASSERT_TRUE(p);
        int n = Read<int>([&] { return p->nPages(); });
        ASSERT_GE(n, 3);
        auto before = Pdfs(dir);
        EXPECT_TRUE(Read<bool>([&] { return p->PrintPrv(nullptr, 3, 2, 3); }));
        const fs::path pdf = NextPdf(dir, before);
        ASSERT_FALSE(pdf.empty());
        EXPECT_EQ(PdfPageCount(pdf), 2);
        // The current page alone.
        OnGui([&] { p->NextPage(); });
        EXPECT_EQ(Read<std::vector<std::string>>([&] { return p->Pages(2, 0, 0); }),
                  std::vector<std::string>{p->oDevice->aMeta[1]});
        ClosePreview(p, &done);
        EXPECT_TRUE(boxes.empty());
    });
}

struct ChildQuery {
    std::string cls, text;
    int nth;
    HWND found;
};

BOOL CALLBACK MatchChild(HWND h, LPARAM l) {
    auto* q = reinterpret_cast<ChildQuery*>(l);
    if (_stricmp(ClassOf(h).c_str(), q->cls.c_str()) == 0 && (q->text.empty() || TextOf(h) == q->text) &&
        --q->nth == 0) {
        q->found = h;
        return FALSE;
    }
    return TRUE;
}

// The nth child of a class (and a text, when given).
HWND Child(HWND parent, const std::string& cls, const std::string& text = "", int nth = 1) {
    ChildQuery q{cls, text, nth, nullptr};
    EnumChildWindows(parent, MatchChild, reinterpret_cast<LPARAM>(&q));
    return q.found;
}

// The page-range dialog: "Pagine:" enables the two fields, a first page above the last is
// refused and keeps the focus, "STAMPA" prints the range and closes the dialog.
TEST_F(Printing, PageRangeDialogPrintsTheChosenPages) {
    if (!HavePrinter()) GTEST_SKIP() << "no test printer in this prefix";
    std::string dir = PdfFolder();
    if (dir.empty()) GTEST_SKIP() << "the printer is not the project's test printer";
    RunGui([&] {
        MakeReport(250);
        bool done = false;
        auto p = OpenPreview(&done);
        ASSERT_TRUE(p);
        ASSERT_GE(Read<int>([&] { return p->nPages(); }), 3);
        PostGui([p] { p->PrintPage(); });
        ASSERT_TRUE(WaitFor([] { return TextOf(TopDialog()) == "Stampa"; }, "the page-range dialog opens"));
        HWND dlg = TopDialog();
        HWND first = Child(dlg, "EDIT", "", 1), last = Child(dlg, "EDIT", "", 2);
        if (!first || !last) {
            ADD_FAILURE() << "the page fields";
            EndTopDialog();
            ClosePreview(p, &done);
            return;
        }
        EXPECT_FALSE(IsWindowEnabled(first));
        Click(Child(dlg, "BUTTON", "Pagine:"));
        ASSERT_TRUE(WaitFor([&] { return IsWindowEnabled(first) && IsWindowEnabled(last); }, "the page fields"));
        OnGui([&] { ::SetFocus(last); });
        Idle();
        Type("2");
        Key(VK_TAB);  // to the STAMPA button
        OnGui([&] { ::SetFocus(first); });
        Idle();
        Type("3");
        Key(VK_TAB);
        EXPECT_EQ(Focus(), first) << "3 is above the last page 2";
        Type("2");
        Key(VK_TAB);
        EXPECT_NE(Focus(), first);
        auto before = Pdfs(dir);
        Click(Child(dlg, "BUTTON", "STAMPA"));
        ASSERT_TRUE(WaitFor([&] { return !IsWindow(dlg); }, "the dialog closes after printing", 20000));
        const fs::path pdf = NextPdf(dir, before);
        ASSERT_FALSE(pdf.empty());
        EXPECT_EQ(PdfPageCount(pdf), 1);
        ClosePreview(p, &done);
    });
}

// A print straight to paper: one job, every page in it, handed to the spooler at the end.
TEST_F(Printing, APrintedReportIsOneJobOfAllItsPages) {
    if (!HavePrinter()) GTEST_SKIP() << "no test printer in this prefix";
    std::string dir = PdfFolder();
    if (dir.empty()) GTEST_SKIP() << "the printer is not the project's test printer";
    auto before = Pdfs(dir);
    int pages = 0;
    RunGui([&] {
        MakeReport(150, true);
        bool done = false;
        PostGui([&] {
            rep->Activate();
            pages = rep->nPage;
            done = true;
        });
        WaitFor([&] { return done; }, "the report prints", 20000);
        EXPECT_TRUE(OpenPreviews().empty());
    });
    ASSERT_GE(pages, 2);
    fs::path pdf;
    for (int i = 0; i < 300 && pdf.empty(); ++i) {
        for (auto& f : Pdfs(dir))
            if (std::find(before.begin(), before.end(), f) == before.end()) pdf = f;
        if (pdf.empty()) Sleep(100);
    }
    ASSERT_FALSE(pdf.empty());
    EXPECT_EQ(PdfPageCount(pdf), pages);
    EXPECT_TRUE(boxes.empty());
}

// What the page says is what the paper shows: on the test printer, straight and from the
// preview's page pictures, every right-aligned cell ends on its column's right edge and is
// whole (the code column's title "Codice" and its numbers), the left-aligned names start on
// their column's edge, the footer ends on the report's right edge and the title is centred
// on the report. Positions from the report's layout, in points of the PDF page.
TEST_F(Printing, CellsPrintWholeWhereTheLayoutPutThem) {
    if (!HavePrinter()) GTEST_SKIP() << "no test printer in this prefix";
    const std::string dir = PdfFolder();
    if (dir.empty()) GTEST_SKIP() << "the printer is not the project's test printer";
    // Each way on its own: a failed check ends only its own way.
    auto print = [&](bool straight) {
        SCOPED_TRACE(straight ? "straight to the printer" : "from the preview");
        const auto before = Pdfs(dir);
        double scale = 0, offset = 0;
        int codeLeft = 0, codeRight = 0, nameLeft = 0, nameRight = 0, rptLeft = 0, rptRight = 0;
        fs::path pdf;
        RunGui([&] {
            MakeReport(3, straight);
            bool done = false;
            std::shared_ptr<TPreview> p;
            if (straight) {
                PostGui([&] {
                    rep->Activate();
                    done = true;
                });
                ASSERT_TRUE(WaitFor([&] { return done; }, "the report prints", 20000));
            } else {
                p = OpenPreview(&done);
                ASSERT_TRUE(p);
                EXPECT_TRUE(Read<bool>([&] { return p->PrintPrv(nullptr, 1, 0, 0); }));
            }
            OnGui([&] {
                auto* prn = dynamic_cast<TPrinter*>(rep->oDevice.get());
                ASSERT_TRUE(prn);
                scale = 72.0 / rep->nLogPixX;
                offset = prn->nXOffset;
                codeLeft = rep->aColumns[0]->nCalCol;
                codeRight = codeLeft + rep->aColumns[0]->nWidth;
                nameLeft = rep->aColumns[1]->nCalCol;
                nameRight = nameLeft + rep->aColumns[1]->nWidth;
                rptLeft = rep->nMargin;
                rptRight = rep->nMargin + rep->nRptWidth;
            });
            if (p) ClosePreview(p, &done);
            pdf = NextPdf(dir, before);
        });
        ASSERT_FALSE(pdf.empty());
        const auto read = PdfWords(pdf);
        if (!read) GTEST_SKIP() << "pdftotext could not be run from Wine";
        const std::vector<PdfWord>& words = *read;
        auto pt = [&](int px) { return (px + offset) * scale; };
        // A glyph box may differ from the layout's measure by a rounding of each letter.
        const double tol = 0.6;
        std::string all;
        for (auto& w : words) all += w.text + " ";
        auto find = [&](const std::string& text) -> std::vector<PdfWord> {
            std::vector<PdfWord> v;
            for (auto& w : words)
                if (w.text == text) v.push_back(w);
            return v;
        };

        auto title = find("Codice");
        ASSERT_EQ(title.size(), 1u) << all;
        EXPECT_NEAR(title[0].x1, pt(codeRight), tol);
        EXPECT_GE(title[0].x0, pt(codeLeft) - tol);
        // The codes: the leftmost of their digits below the column titles (the names and the
        // page number hold the same digits).
        for (const char* code : {"1", "2", "3"}) {
            auto cells = find(code);
            std::erase_if(cells, [&](auto& w) { return w.y0 < title[0].y1; });
            auto it = std::min_element(cells.begin(), cells.end(), [](auto& a, auto& b) { return a.x0 < b.x0; });
            ASSERT_NE(it, cells.end()) << code << ": " << all;
            EXPECT_NEAR(it->x1, pt(codeRight), tol) << code;
            EXPECT_GE(it->x0, pt(codeLeft) - tol) << code;
        }
        auto names = find("PRODUTTORE");
        ASSERT_EQ(names.size(), 3u) << all;
        for (auto& n : names) EXPECT_NEAR(n.x0, pt(nameLeft), tol);
        // "PRODUTTORE 3" whole inside its column.
        for (auto& w : words)
            if (std::abs(w.y0 - names[2].y0) < 0.5 && w.x0 > names[2].x1) {
                EXPECT_LE(w.x1, pt(nameRight) + tol);
            }

        auto page = find("Pag.");
        ASSERT_EQ(page.size(), 1u) << all;
        double footEnd = page[0].x1;
        for (auto& w : words)
            if (std::abs(w.y0 - page[0].y0) < 0.5) footEnd = std::max(footEnd, w.x1);
        EXPECT_NEAR(footEnd, pt(rptRight), tol);
        auto company = find("OLEIFICIO"), rocco = find("ROCCO");
        ASSERT_TRUE(company.size() == 1 && rocco.size() == 1) << all;
        EXPECT_NEAR((company[0].x0 + rocco[0].x1) / 2, (pt(rptLeft) + pt(rptRight)) / 2, tol);
    };
    print(true);
    print(false);
    EXPECT_TRUE(boxes.empty());
}

TEST_F(Printing, MailAttachesTheChosenPageFiles) {
    if (!HavePrinter()) GTEST_SKIP() << "no test printer in this prefix";
    std::string subject;
    std::vector<std::string> sent;
    PreviewHooks().mail = [&](const std::string& s, const std::vector<std::string>& files) {
        subject = s;
        sent = files;
        for (auto& f : files) EXPECT_TRUE(fs::exists(f)) << "still on disk while the mail client reads it";
        return true;
    };
    RunGui([&] {
        MakeReport(250);
        bool done = false;
        auto p = OpenPreview(&done);
        ASSERT_TRUE(p);
        auto files = Read<std::vector<std::string>>([&] { return p->oDevice->aMeta; });
        ASSERT_GE(files.size(), 3u);
        OnGui([&] { p->EmailPrv(nullptr, 3, 2, 3); });
        EXPECT_EQ(subject, "ARCHIVIO PRODUTTORI");
        EXPECT_EQ(sent, (std::vector<std::string>{files[1], files[2]}));
        OnGui([&] { p->EmailPrv(nullptr, 1, 0, 0); });
        EXPECT_EQ(sent, files);
        ClosePreview(p, &done);
    });
}

// Without the spreadsheet application in the registry a report that writes its own file
// still offers "Export Excel", on the bar and in the menu. The export writes the file, has
// the shell open it minimized and says where it is; xlrd reads it, accents included.
TEST_F(Printing, ExcelExportWithoutExcelWritesTheReportAndOpensIt) {
    if (!HavePrinter()) GTEST_SKIP() << "no test printer in this prefix";
    ScratchWorkingFolder folder("bruvano_preview_xls");
    const fs::path& dir = folder.Path();
    struct Open {
        std::string verb, file;
        int show;
    };
    std::vector<Open> opened;
    XlsShellOpen oldOpen = SetXlsShellOpen([&](const std::string& v, const std::string& f, void*, int show) {
        opened.push_back({v, f, show});
        return 42L;
    });
    PreviewHooks().registered = [](const std::string&) { return false; };
    RunGui([&] {
        MakeReport(3);
        names[1] = "Citt\xE0 di Castello";
        bool done = false;
        auto p = OpenPreview(&done);
        ASSERT_TRUE(p);
        EXPECT_TRUE(Read<bool>([&] { return !p->lEXCEL && !p->lWORD && p->lREPXLS; }));
        EXPECT_TRUE(Read<bool>([&] {
            for (auto& b : p->oBar->Buttons())
                if (b->cToolTip == "Export Excel") return true;
            return false;
        }));
        EXPECT_TRUE(Read<bool>([&] {
            HMENU printer = GetSubMenu(GetMenu(p->oWnd->hWnd), 0);
            for (int i = 0; i < GetMenuItemCount(printer); ++i) {
                wchar_t text[64] = {};
                GetMenuStringW(printer, static_cast<UINT>(i), text, 64, MF_BYPOSITION);
                if (gui::Narrow(text) == "Export Excel") return true;
            }
            return false;
        }));
        OnGui([&] { p->ExpEXCEL(); });
        ClosePreview(p, &done);
    });
    SetXlsShellOpen(oldOpen);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].verb, "Open");
    EXPECT_EQ(opened[0].file, "ARCHIVIO_PRODUTTORI.XLS");
    EXPECT_EQ(opened[0].show, 2);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Report salvato in\rARCHIVIO_PRODUTTORI.XLS");
    std::string xls = ReadFile((dir / "ARCHIVIO_PRODUTTORI.XLS").string());
    ASSERT_GT(xls.size(), 8u);
    EXPECT_EQ(static_cast<uint8_t>(xls[0]), 0x09);  // BIFF2 BOF
    // The independent reader: Debian's python3-xlrd.
    std::string cells = XlrdCells((dir / "ARCHIVIO_PRODUTTORI.XLS").string());
    if (cells == "-") GTEST_SKIP() << "python3-xlrd is not reachable from Wine";
    EXPECT_NE(cells.find("|Produttore|"), std::string::npos) << cells;
    EXPECT_NE(cells.find("|PRODUTTORE 3|"), std::string::npos) << cells;
    EXPECT_NE(cells.find("|Citt\xE0 di Castello|"), std::string::npos) << cells;
    EXPECT_NE(cells.find("|3.0|"), std::string::npos) << cells;
}

TEST_F(Printing, NoPrinterInstalledIsSaidOnceAndNothingIsPreviewed) {
    ProfileBackup backup;
    backup.RemovePrinters();
    {
        TPrinter p(Doc("X"));
        EXPECT_FALSE(p.HasDC());
        EXPECT_FALSE(p.nOrient.has_value());
    }
    boxes.clear();
    RunGui([&] {
        MakeReport(3);
        OnGui([&] { rep->Activate(); });
        EXPECT_TRUE(OpenPreviews().empty());
    });
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].kind, gui::MsgKind::Stop);
    EXPECT_EQ(boxes[0].text, "Nessuna Stampante installata !\rChiudere il programma ed installare una stampante.");
}

TEST_F(Printing, ARefusedJobIsReportedNotPrinted) {
    if (!HavePrinter()) GTEST_SKIP() << "no test printer in this prefix";
    TPrinter p(Doc("Prova"));
    ASSERT_TRUE(p.HasDC());
    // A context that is no printer's: the spooler refuses the job at its start.
    HDC printer = p.hDC;
    p.hDC = CreateCompatibleDC(nullptr);
    EXPECT_FALSE(p.PrintPages({"nessuna.emf"}));
    EXPECT_TRUE(p.lFailed());
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].kind, gui::MsgKind::Alert);
    EXPECT_NE(boxes[0].text.find("non riuscita"), std::string::npos);
    DeleteDC(p.hDC);
    p.hDC = printer;
}

TEST_F(Printing, PrinterObjectsLeaveTheDefaultPrinterAndTheirSettingsAlone) {
    if (!HavePrinter()) GTEST_SKIP() << "no test printer in this prefix";
    ProfileBackup backup;
    std::string name = AGETPRINTERS()[0];
    auto [driver, port] = PrinterDriverPort(name);
    // The user's entry as he wrote it, with a field Windows adds itself.
    std::string mine = name + "," + driver + "," + port + ",extra";
    WriteProfileStringW(L"Windows", L"Device", gui::Widen(mine).c_str());
    {
        TPrinter p(Doc("A", name + "," + driver + "," + port));
        ASSERT_TRUE(p.HasDC());
        EXPECT_EQ(p.GetOrientation(), 1);
        p.SetLandscape();  // a report too wide for portrait
        EXPECT_EQ(p.GetOrientation(), 2);
        EXPECT_GT(p.nHorzRes(), p.nVertRes());
        p.SetPage(DMPAPER_LETTER);
        EXPECT_NEAR(p.GetPhySize().first, 279.4, 1.0);  // landscape letter: 11 inches across
        p.End();
        EXPECT_EQ(SharedPrinterSettings().Orientation(), 1);
    }
    TPrinter q(Doc("B"));
    EXPECT_TRUE(q.HasDC());
    EXPECT_EQ(q.cModel, name + "," + driver + "," + port);
    wchar_t buf[512] = {};
    GetProfileStringW(L"Windows", L"Device", L"", buf, 512);
    EXPECT_EQ(gui::Narrow(buf), mine);
}

TEST_F(Printing, PageFilesGoToTheUsersTempFolderOnly) {
    std::string temp = Env(L"TEMP"), tmp = Env(L"TMP");
    ScratchFolder mine("bruvano_pages");
    std::string dir = mine.Path().string();
    while (!dir.empty() && (dir.back() == '\\' || dir.back() == '/')) dir.pop_back();
    wchar_t win[MAX_PATH] = {};
    GetWindowsDirectoryW(win, MAX_PATH);
    struct Case { std::string temp, tmp, want; };
    for (const Case& c : {Case{dir + "\\", "", dir}, Case{"", dir, dir}, Case{"C:\\non\\esiste", dir, dir},
                          Case{gui::Narrow(win), dir, dir}}) {
        SetEnvironmentVariableW(L"TEMP", c.temp.empty() ? nullptr : gui::Widen(c.temp).c_str());
        SetEnvironmentVariableW(L"TMP", c.tmp.empty() ? nullptr : gui::Widen(c.tmp).c_str());
        EXPECT_EQ(TPrinter::TempFolder(), c.want) << c.temp << " | " << c.tmp;
    }
    SetEnvironmentVariableW(L"TEMP", gui::Widen(temp).c_str());
    SetEnvironmentVariableW(L"TMP", gui::Widen(tmp).c_str());
    // Two names asked within one millisecond differ, and both files are reserved.
    std::string a = TPrinter::NewPageFile(dir), b = TPrinter::NewPageFile(dir);
    EXPECT_NE(a, b);
    EXPECT_EQ(fs::path(a).parent_path().string(), dir);
    EXPECT_TRUE(fs::exists(a) && fs::exists(b));
    fs::remove(a);
    fs::remove(b);
}

TEST_F(Printing, PrintBeginChoosesThePrinterByNumberOrName) {
    if (!HavePrinter()) GTEST_SKIP() << "no test printer in this prefix";
    std::string name = AGETPRINTERS()[0];
    auto p = PRINTBEGIN("Doc", false, true, std::optional<std::string>("bruvano"));
    EXPECT_EQ(CurrentPrinter(), p);
    ASSERT_TRUE(p->HasDC());
    EXPECT_EQ(p->GetModel(), name);
    PAGEBEGIN();
    p->Say(100, 100, "Privacy", 0, 0, std::nullopt, kTransparent, kSayLeft);
    PAGEEND();
    ASSERT_EQ(p->aMeta.size(), 1u);
    std::string page = p->aMeta[0];
    EXPECT_TRUE(Find(EmfTexts(page), "Privacy"));
    bool previewed = false;
    SetDevicePreview([&](std::shared_ptr<TPrinter> d) {
        previewed = true;
        d->End();
    });
    PRINTEND();
    EXPECT_TRUE(previewed);
    EXPECT_FALSE(CurrentPrinter());
    EXPECT_FALSE(fs::exists(page));
    // A page-file device without pages ends without a preview.
    previewed = false;
    PRINTBEGIN("Doc", false, true, 1);
    PRINTEND();
    EXPECT_FALSE(previewed);
    InstallPrinting();
}

}  // namespace
}  // namespace bruvano::test
