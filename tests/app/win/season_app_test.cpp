// A season of the whole program under Wine, as a new user drives it from an empty working
// folder: configuration, producers, loans and returns, milling, the list; and two copies of
// the program lending at once in one folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <map>
#include <optional>
#include <thread>

#include "app/win/mainwin.h"
#include "app/win/program.h"
#include "app/win/program_state.h"
#include "bins/milling.h"
#include "bins/movements.h"
#include "bins/win/milling.h"
#include "config/config.h"
#include "gui/msgbox.h"
#include "gui/text.h"
#include "gui/win/browse.h"
#include "gui/win/mdi.h"
#include "shell/listkit.h"
#include "shell/settings.h"
#include "shell/tables.h"
#include "shell/ui.h"
#include "support/scratch.h"
#include "support/win/harness.h"
#include "table/strings.h"
#include "table/table.h"

namespace bruvano {
namespace {
using namespace gui;
using namespace testgui;
namespace fs = std::filesystem;

constexpr const char* kNewMovement = "Nuovo Prestito/Restituzione Bruvano";
constexpr const char* kMovementSaved = "Prestiti/Restituzioni Bruvano Salvato !";
// The second copy of the program reads its folder and producer from these.
constexpr const char* kChildFolder = "BRUVANO_SEASON_DIR";
constexpr const char* kChildProducer = "BRUVANO_SEASON_PRODUCER";

// The program started the way the executable starts it, in a working folder.
class Season : public ::testing::Test {
protected:
    void SetUp() override {
        old_ = fs::current_path();
        if (const char* dir = std::getenv(kChildFolder)) {
            dir_ = dir;
            child_ = true;
        } else {
            own_.emplace("bruvano_season");
            dir_ = own_->Path();
        }
        fs::current_path(dir_);
        RegisterProgram();
        SetQuitHook([this] { ++quits; });
    }
    void TearDown() override {
        test::EndProgram();
        fs::current_path(old_);
    }

    void HookBoxes() {
        OnGui([this] {
            SetMsgBoxHook([this](const MsgBoxRequest& r) {
                boxes.push_back(r.text);
                return true;
            });
        });
    }
    std::vector<std::string> Boxes() { return Read<std::vector<std::string>>([this] { return boxes; }); }
    void ClearBoxes() { OnGui([this] { boxes.clear(); }); }
    // The start runs its gates inside the frame's initialisation: posted, since they are modal.
    void Start() {
        PostGui([this] {
            StartMainWindow();
            started = true;
        });
    }
    bool WaitStarted() { return WaitFor([this] { return started; }, "the main window", 20000); }
    static HWND Main() {
        return Read<HWND>([] { return MainParts().OMAINWIN ? MainParts().OMAINWIN->hWnd : HWND{}; });
    }
    static bool WaitDialog(const std::string& title, int ms = 5000) {
        return WaitFor([title] { return OwnWindowTitled(title) != nullptr; }, "the dialog " + title, ms);
    }
    static bool WaitGone(const std::string& title, int ms = 5000) {
        return WaitFor([title] { return OwnWindowTitled(title) == nullptr; }, "the dialog " + title + " to close", ms);
    }
    void Close() { test::CloseProgram(); }

    // The first start in an empty folder: the configuration dialog, a company name, save.
    void Configure() {
        Start();
        ASSERT_TRUE(WaitDialog(kConfigTitle, 20000));
        HWND dlg = OwnWindowTitled(kConfigTitle);
        HWND rag1 = Descendants(dlg, "Edit").at(0);
        OnGui([rag1] { SetFocus(rag1); });
        Type("OLEIFICIO STAGIONE", rag1);
        Click(ButtonOf(dlg, "&SALVA"));
        ASSERT_TRUE(WaitStarted());
        EXPECT_EQ(Boxes(), std::vector<std::string>{kConfigSaved});
        ClearBoxes();
    }

    // F1 from the main window opens the producers' list; F1 in it the new producer's dialog.
    void AddProducers(const std::vector<std::string>& names) {
        Key(VK_F1, Main());
        ASSERT_TRUE(WaitFor([] { return MainParts().OMAINWIN->oWndClient->GetActive() != nullptr; },
                            "the producers' list"));
        HWND brw = Read<HWND>([] { return MainParts().OMAINWIN->oWndClient->GetActive()->oClient->hWnd; });
        for (const auto& name : names) {
            Key(VK_F1, brw);
            ASSERT_TRUE(WaitDialog("Nuovo Produttore"));
            HWND dlg = OwnWindowTitled("Nuovo Produttore");
            ASSERT_TRUE(WaitFocus([dlg](HWND f) { return f && IsChild(dlg, f) && ClassOf(f) == "Edit"; },
                                  "the name field"));
            Type(name);
            Click(ButtonOf(dlg, "&SALVA"));
            ASSERT_TRUE(WaitGone("Nuovo Produttore"));
        }
        EXPECT_EQ(Boxes(), std::vector<std::string>(names.size(), "Produttore Salvato !"));
        ClearBoxes();
        EXPECT_EQ(Read<std::string>([] { return MainParts().OMAINWIN->oWndClient->GetActive()->GetText(); }),
                  "ARCHIVIO PRODUTTORI - [ " + std::to_string(names.size()) + " Produttori ]");
    }

    // F2: the movement dialog, focus on the producer field.
    HWND OpenMovement() {
        Key(VK_F2, Main());
        if (!WaitDialog(kNewMovement)) return nullptr;
        HWND dlg = OwnWindowTitled(kNewMovement);
        if (!WaitFocus([dlg](HWND f) { return f && IsChild(dlg, f) && ClassOf(f) == "Edit"; }, "the producer field"))
            return nullptr;
        return dlg;
    }
    // Types the producer's code and leaves the field: his balance and last loan show.
    void ChooseProducer(HWND dlg, const std::string& code) {
        HWND producer = Focus();
        ASSERT_EQ(producer, Descendants(dlg, "Edit").at(1));
        Type(code, producer);
        Key(VK_TAB, producer);
        ASSERT_TRUE(WaitFocus([producer](HWND f) { return f && f != producer && ClassOf(f) == "Edit"; },
                              "the bins lent field after producer " + code));
    }
    // Fills a movement in the open dialog (focus on the bins lent field): bins lent and
    // returned, a location typed over the pre-filled one, then the date typed last.
    void FillMovement(HWND dlg, const std::string& date, int lent, int returned, const std::string& place) {
        const std::vector<HWND> edits = Descendants(dlg, "Edit");
        HWND dati = edits.at(2), resi = edits.at(3), loca = edits.at(4), when = edits.at(0);
        ASSERT_EQ(Focus(), dati);
        if (lent) Type(std::to_string(lent), dati);
        Key(VK_TAB, dati);
        ASSERT_TRUE(WaitFocus([resi](HWND f) { return f == resi; }, "the bins returned field"));
        if (returned) Type(std::to_string(returned), resi);
        Key(VK_TAB, resi);
        ASSERT_TRUE(WaitFocus([loca](HWND f) { return f == loca; }, "the location field"));
        if (!place.empty()) Type(place, loca);
        Click(when);
        ASSERT_EQ(Focus(), when);
        Key(VK_HOME, when);
        Type(date, when);
        EXPECT_EQ(TextOf(when), date.substr(0, 2) + "-" + date.substr(2, 2) + "-" + date.substr(4));
    }
    void SaveMovement(HWND dlg) {
        Click(ButtonOf(dlg, "&SALVA"));
        ASSERT_TRUE(WaitFor([dlg] { return !IsWindow(dlg); }, "the movement dialog to close"));
    }
    // A whole movement of a producer through F2.
    void Movement(const std::string& code, const std::string& date, int lent, int returned,
                  const std::string& place) {
        HWND dlg = OpenMovement();
        ASSERT_NE(dlg, nullptr);
        ChooseProducer(dlg, code);
        FillMovement(dlg, date, lent, returned, place);
        SaveMovement(dlg);
        EXPECT_EQ(Boxes(), std::vector<std::string>{kMovementSaved});
        ClearBoxes();
    }
    // The texts the dialog shows outside its fields and buttons.
    static std::vector<std::string> Labels(HWND dlg) {
        std::vector<std::string> v;
        for (HWND h : Descendants(dlg)) {
            const std::string cls = ClassOf(h);
            if (cls != "Edit" && cls != "Button" && !TextOf(h).empty()) v.push_back(TextOf(h));
        }
        return v;
    }
    static bool Shows(HWND dlg, const std::string& text) {
        for (const auto& l : Labels(dlg))
            if (l == text) return true;
        return false;
    }
    // The balance the movement dialog shows for a producer; the dialog is left unsaved.
    std::string BalanceShown(const std::string& code, std::string* loan = nullptr) {
        HWND dlg = OpenMovement();
        if (!dlg) return "no dialog";
        ChooseProducer(dlg, code);
        std::string balance = "not shown";
        for (const auto& l : Labels(dlg))
            if (!Trim(l).empty() && Trim(l).find_first_not_of("-0123456789") == std::string::npos) balance = Trim(l);
        if (loan)
            for (const auto& l : Labels(dlg))
                if (l.rfind("nr.", 0) == 0) *loan = l;
        Click(ButtonOf(dlg, "&ESCI"));
        WaitFor([dlg] { return !IsWindow(dlg); }, "the movement dialog to close");
        return balance;
    }

    // F3: the milling dialog, focus on its location field.
    std::shared_ptr<MillingDialog> OpenMillingDialog() {
        Key(VK_F3, Main());
        std::shared_ptr<MillingDialog> m;
        WaitFor(
            [&] {
                m = OpenMilling();
                return m && m->oDlg && m->oDlg->hWnd && m->oLoca->hWnd && GetFocus() == m->oLoca->hWnd;
            },
            "the milling dialog, focus on the location");
        return m;
    }
    static HWND H(const std::shared_ptr<TWindow>& w) {
        return Read<HWND>([&] { return w->hWnd; });
    }
    // Where the focus is and what the milling dialog holds, for a wait on it that failed.
    static std::string MillState(const std::shared_ptr<MillingDialog>& m) {
        return Read<std::string>([&] {
            HWND f = GetFocus();
            return " focus " + ClassOf(f) + " '" + TextOf(f) + "' (rows " + std::to_string(f == m->oBrw->hWnd) +
                   "), code field '" + TextOf(m->oProd->hWnd) + "', producer " + std::to_string(m->prod.aCODFOR) +
                   ", rows " + std::to_string(m->rows.size()) + ", active '" + TextOf(GetActiveWindow()) + "'";
        });
    }
    // Date, location and mark of every row the milling list offers.
    static std::vector<std::string> MillRows(const std::shared_ptr<MillingDialog>& m) {
        return Read<std::vector<std::string>>([&] {
            auto* src = static_cast<ArraySource*>(m->oBrw->Source());
            const long at = src->nAt;
            std::vector<std::string> v;
            for (long n = 1; n <= static_cast<long>(m->rows.size()); ++n) {
                src->nAt = n;
                auto line = m->oBrw->bLine(*m->oBrw);
                v.push_back(Trim(line[0].Text()) + " " + Trim(line[1].Text()) + " " + Trim(line[2].Text()) + " " +
                            Trim(line[4].Text()));
            }
            src->nAt = at;
            return v;
        });
    }
    // Types the milling date in its field and presses F9; the dialog closes after the save.
    void MillOn(const std::shared_ptr<MillingDialog>& m, const std::string& date) {
        Click(H(m->oDate));
        ASSERT_EQ(Focus(), H(m->oDate));
        Key(VK_HOME);
        Type(date);
        HWND dlg = H(m->oDlg);
        Key(VK_F9);
        ASSERT_TRUE(WaitFor([dlg] { return !IsWindow(dlg); }, "the milling dialog to close after F9"))
            << ::testing::PrintToString(Boxes());
        EXPECT_EQ(Boxes(), std::vector<std::string>{kMillingSaved});
        ClearBoxes();
    }

    // The movements list (BRV_BRW from the menu): its rows in the order it shows them.
    std::vector<std::string> ListRows() {
        PostGui([] { RunTask("BRV_BRW"); });
        if (!WaitFor([] {
                auto a = MainParts().OMAINWIN->oWndClient->GetActive();
                return a && a->GetText().rfind("PRESTITO/RESTITUZIONE BRUVANO", 0) == 0;
            },
                     "the movements list"))
            return {};
        auto rows = Read<std::vector<std::string>>([] {
            auto child = MainParts().OMAINWIN->oWndClient->GetActive();
            auto brw = std::dynamic_pointer_cast<TWBrowse>(child->oClient);
            Handle* h = brw->Table();
            std::vector<std::string> v{child->GetText()};
            const uint32_t at = h->RecNo();
            for (h->GoTop(); !h->Eof(); h->Skip(1)) {
                std::string row;
                for (const Value& c : brw->bLine(*brw)) row += Trim(c.Text()) + "|";
                v.push_back(row);
            }
            h->Goto(at);
            return v;
        });
        // Gone before anything else opens: a list still closing takes the activation back from
        // a dialog opened meanwhile.
        HWND list = Read<HWND>([] { return MainParts().OMAINWIN->oWndClient->GetActive()->hWnd; });
        OnGui([] { MainParts().OMAINWIN->oWndClient->GetActive()->End(); });
        WaitFor([list] { return !IsWindow(list); }, "the movements list to close");
        Idle();
        return rows;
    }

    std::vector<std::string> boxes;
    int quits = 0;
    bool started = false;
    bool child_ = false;
    fs::path old_, dir_;
    std::optional<test::ScratchFolder> own_;  // the parent's folder; a child works in the parent's
};

// Every field of every record of BRUVANO.DBF, as stored.
std::vector<std::vector<std::string>> StoredMovements() {
    std::vector<std::vector<std::string>> v;
    Handle* h = Tables::Open("BRUVANO.DBF", "SEASON_CHECK", false);
    EXPECT_NE(h, nullptr);
    if (!h) return v;
    h->SetOrder(0);
    for (h->GoTop(); !h->Eof(); h->Skip(1)) {
        std::vector<std::string> rec;
        for (int i = 1; i <= h->FieldCount(); ++i)
            rec.push_back(h->Field(i).type == 'M' ? h->Get(i).Text() : h->GetRaw(i));
        v.push_back(rec);
    }
    h->Close();
    return v;
}

std::string Pad(const std::string& s, size_t n) { return (s + std::string(n, ' ')).substr(0, n); }
std::string Num(int n, size_t w) {
    const std::string s = std::to_string(n);
    return std::string(w - s.size(), ' ') + s;
}
// The stored record of a movement of a producer known by name only.
std::vector<std::string> Record(const std::string& date, int lent, int returned, const std::string& place,
                                bool milled, const std::string& milledOn, int code, const std::string& name) {
    return {date, Num(lent, 5), Num(returned, 5), Pad(place, 30), Pad("", 40), milled ? "T" : "F",
            milledOn.empty() ? std::string(8, ' ') : milledOn, Num(code, 6), Pad(name, 50), Pad("", 50),
            Pad("", 50), Pad("", 30), Pad("", 2), Pad("", 5), Pad("", 11), Pad("", 16), Pad("", 50), ""};
}

TEST_F(Season, ASeasonFromAnEmptyFolder) {
    if (child_) GTEST_SKIP() << "the parent's test";
    RunGui([&] {
        HookBoxes();
        Configure();
        AddProducers({"rossi mario", "verdi luca"});
        Movement("1", "05102024", 10, 0, "");
        Movement("1", "12102024", 0, 6, "A3");
        Movement("1", "20102024", 4, 4, "B1");

        // B1 names its producer; of his two waiting rows only B1 is marked.
        auto m = OpenMillingDialog();
        ASSERT_TRUE(m);
        Type("b1");
        Key(VK_TAB);
        ASSERT_EQ(Focus(), H(m->oProd));
        EXPECT_EQ(Trim(TextOf(H(m->oProd))), "1");
        Key(VK_TAB);
        // The focus reaches the rows before the producer's check, which runs once it has left
        // the field: wait for the dialog to hold the producer's rows.
        ASSERT_TRUE(WaitFor([&] { return GetFocus() == m->oBrw->hWnd && m->prod.aCODFOR == 1 && m->rows.at(0).recno != 0; },
                            "the rows of producer 1"))
            << ::testing::PrintToString(Boxes()) << MillState(m);
        EXPECT_EQ(MillRows(m), (std::vector<std::string>{"12-10-2024 6 A3 ", "20-10-2024 4 B1 "}));
        Key(VK_DOWN);
        Key(VK_RETURN);
        EXPECT_EQ(MillRows(m), (std::vector<std::string>{"12-10-2024 6 A3 ", "20-10-2024 4 B1 OK"}));
        MillOn(m, "25102024");
        m.reset();

        Movement("1", "20102024", 0, 2, "C2");

        // The balance and last loan of the producer, the location pre-filled from his last
        // unmilled return once bins come back.
        {
            HWND dlg = OpenMovement();
            ASSERT_NE(dlg, nullptr);
            ChooseProducer(dlg, "1");
            const std::vector<std::string> labels = Labels(dlg);
            EXPECT_TRUE(Shows(dlg, "    2")) << ::testing::PrintToString(labels);
            EXPECT_TRUE(Shows(dlg, "nr.  4  il  20-10-2024")) << ::testing::PrintToString(labels);
            EXPECT_TRUE(Shows(dlg, "C2")) << ::testing::PrintToString(labels);
            EXPECT_TRUE(Shows(dlg, "ROSSI MARIO")) << ::testing::PrintToString(labels);
            HWND resi = Descendants(dlg, "Edit").at(3);
            Key(VK_TAB, Focus());
            ASSERT_EQ(Focus(), resi);
            Type("3", resi);
            Key(VK_TAB, resi);
            ASSERT_EQ(Focus(), Descendants(dlg, "Edit").at(4));
            EXPECT_EQ(TextOf(Focus()), Pad("C2", 30));
            Click(ButtonOf(dlg, "&ESCI"));
            ASSERT_TRUE(WaitFor([dlg] { return !IsWindow(dlg); }, "the movement dialog to close"));
            EXPECT_TRUE(Boxes().empty());
        }
        // The second producer has nothing.
        std::string loan = "none";
        EXPECT_EQ(BalanceShown("2", &loan), "0");
        EXPECT_EQ(loan, "none");

        // The list in date order, then name; equal keys in the order they were saved.
        EXPECT_EQ(ListRows(), (std::vector<std::string>{
                                  "PRESTITO/RESTITUZIONE BRUVANO - [ 4 Prestiti/Restituzioni Bruvano ]",
                                  "05-10-2024|ROSSI MARIO|10|0||||",
                                  "12-10-2024|ROSSI MARIO|0|6|A3|||",
                                  "20-10-2024|ROSSI MARIO|4|4|B1||25-10-2024|",
                                  "20-10-2024|ROSSI MARIO|0|2|C2|||",
                              }));

        // The producer's code typed in the milling: A3 and C2 wait; both milled on a date.
        m = OpenMillingDialog();
        ASSERT_TRUE(m);
        Key(VK_TAB);
        ASSERT_EQ(Focus(), H(m->oProd));
        Type("1");
        Key(VK_TAB);
        // The focus reaches the rows before the producer's check, which runs once it has left
        // the field: wait for the dialog to hold the producer's rows.
        ASSERT_TRUE(WaitFor([&] { return GetFocus() == m->oBrw->hWnd && m->prod.aCODFOR == 1 && m->rows.at(0).recno != 0; },
                            "the rows of producer 1"))
            << ::testing::PrintToString(Boxes()) << MillState(m);
        // Which producer the dialog holds tells a check that never ran (0) from one whose rows
        // did not come.
        EXPECT_EQ(MillRows(m), (std::vector<std::string>{"12-10-2024 6 A3 ", "20-10-2024 2 C2 "}))
            << ::testing::PrintToString(Boxes()) << " producer "
            << Read<double>([&] { return m->prod.aCODFOR; });
        Key(VK_F12);
        EXPECT_EQ(MillRows(m), (std::vector<std::string>{"12-10-2024 6 A3 OK", "20-10-2024 2 C2 OK"}));
        MillOn(m, "15112024");
        m.reset();
        EXPECT_EQ(BalanceShown("1"), "2");
        Close();
    });
    EXPECT_EQ(quits, 0);
    const std::string rossi = "ROSSI MARIO";
    EXPECT_EQ(StoredMovements(), (std::vector<std::vector<std::string>>{
                                     Record("20241005", 10, 0, "", false, "", 1, rossi),
                                     Record("20241012", 0, 6, "A3", true, "20241115", 1, rossi),
                                     Record("20241020", 4, 4, "B1", true, "20241025", 1, rossi),
                                     Record("20241020", 0, 2, "C2", true, "20241115", 1, rossi),
                                 }));
}

// F2 keeps a location as typed, F3 types it in capitals: bins returned at "b2" are found by
// their location all the same, and the location stays as it was typed.
TEST_F(Season, ALocationTypedInSmallLettersIsFoundWhenMilling) {
    if (child_) GTEST_SKIP() << "the parent's test";
    RunGui([&] {
        HookBoxes();
        Configure();
        AddProducers({"rossi mario", "verdi luca"});
        Movement("2", "12102024", 0, 5, "b2");

        auto m = OpenMillingDialog();
        ASSERT_TRUE(m);
        Type("b2");
        EXPECT_EQ(Trim(TextOf(H(m->oLoca))), "B2");
        Key(VK_TAB);
        ASSERT_EQ(Focus(), H(m->oProd));
        ASSERT_EQ(Trim(TextOf(H(m->oProd))), "2") << "the producer of the bins at b2 not found";
        Key(VK_TAB);
        ASSERT_TRUE(WaitFor([&] { return GetFocus() == m->oBrw->hWnd && m->prod.aCODFOR == 2 && m->rows.at(0).recno != 0; },
                            "the rows of producer 2"))
            << ::testing::PrintToString(Boxes()) << MillState(m);
        EXPECT_EQ(MillRows(m), std::vector<std::string>{"12-10-2024 5 b2 "});
        Key(VK_RETURN);
        MillOn(m, "15112024");
        m.reset();
        Close();
    });
    EXPECT_EQ(quits, 0);
    EXPECT_EQ(StoredMovements(), (std::vector<std::vector<std::string>>{
                                     Record("20241012", 0, 5, "b2", true, "20241115", 2, "VERDI LUCA"),
                                 }));
}

// --- Two copies of the program lending at once -------------------------------------------
// The copies meet through files in the working folder: each writes one when it reaches a
// step and waits for the other's.

void Mark(const std::string& name, const std::string& text = "1") {
    // Written whole under another name first: the other copy must never read half of it.
    std::ofstream(name + ".tmp") << text;
    fs::rename(name + ".tmp", name);
}
bool Marked(const std::string& name) { return fs::exists(name); }
// `gui`: whether this copy's windows are running and must be served meanwhile.
bool WaitMark(const std::string& name, int ms, bool gui = true) {
    // A deadline, not a pause: at least the harness's, like every other wait.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(ms, kWatchdogMs));
    while (!Marked(name)) {
        if (std::chrono::steady_clock::now() > end) return false;
        if (gui) Idle();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// One moment for both copies: an event named after the folder both work in, which the first
// sets and the other waits for. Each copy keeps its handle to the end, so an event set before
// the other opened it stays set.
HANDLE GoEvent() {
    static std::map<std::wstring, HANDLE> open;
    const std::wstring name = L"Local\\BruvanoSeasonGo_" + fs::current_path().filename().wstring();
    HANDLE& ev = open[name];
    if (!ev) ev = CreateEventW(nullptr, TRUE, FALSE, name.c_str());
    return ev;
}
void GoAt(const std::string&) { SetEvent(GoEvent()); }
bool WaitGo(const std::string&, bool = true) { return WaitForSingleObject(GoEvent(), 60000) == WAIT_OBJECT_0; }

// The locks somebody holds on the movements now, and this thread's windows: what a copy
// whose save did not end was waiting for.
std::string LockState() {
    std::string out;
    HANDLE f = CreateFileW(L"BRUVANO.DBF", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    if (f == INVALID_HANDLE_VALUE) return "BRUVANO.DBF not opened\n";
    uint8_t h[32] = {};
    DWORD got = 0;
    ReadFile(f, h, 32, &got, nullptr);
    const uint32_t count = h[4] | (h[5] << 8) | (h[6] << 16) | (uint32_t(h[7]) << 24);
    out += "records " + std::to_string(count) + ", counter " + std::to_string(h[16] | (h[17] << 8)) + "\n";
    auto busy = [f](uint64_t at) {
        OVERLAPPED ov{};
        ov.Offset = static_cast<DWORD>(at);
        if (LockFileEx(f, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &ov)) {
            UnlockFileEx(f, 0, 1, 0, &ov);
            return false;
        }
        return true;
    };
    // The table engine's lock bytes: one for writes, one per record above the base.
    if (busy(0x7FFFFFFD)) out += "write lock held\n";
    for (uint32_t r = 1; r <= count + 2; ++r)
        if (busy(0x40000000ull + r)) out += "record lock held on " + std::to_string(r) + "\n";
    CloseHandle(f);
    return out;
}
std::string WindowState() {
    return Read<std::string>([] {
        std::string out;
        for (HWND w : {GetActiveWindow(), GetFocus(), GetCapture()})
            out += ClassOf(w) + " '" + (w ? TextOf(w) : std::string()) + "'\n";
        return out;
    });
}

class SeasonTwo : public Season {
protected:
    // One side: its movement dialog open and filled while the other's is open too, both saved
    // at one moment, then the balance, which counts both loans.
    void LendAtOnce(HWND main, const std::string& me, const std::string& other, const std::string& code,
                    int lent, const std::string& date, std::string* balance) {
        OnGui([main] { SetForegroundWindow(main); });
        HWND dlg = nullptr;
        Key(VK_F2, main);
        ASSERT_TRUE(WaitFor([&] { return (dlg = OwnWindowTitled(kNewMovement)) != nullptr; }, me + ": the dialog"));
        ASSERT_TRUE(WaitFor([dlg] { return GetFocus() && IsChild(dlg, GetFocus()); }, me + ": the producer field"));
        HWND producer = Read<HWND>([] { return GetFocus(); });
        Type(code, producer);
        Key(VK_TAB, producer);
        ASSERT_TRUE(WaitFor([producer] { return GetFocus() && GetFocus() != producer; }, me + ": the bins field"));
        HWND dati = Read<HWND>([] { return GetFocus(); });
        Type(std::to_string(lent), dati);
        Key(VK_TAB, dati);
        HWND when = Descendants(dlg, "Edit").at(0);
        Click(when);
        Key(VK_HOME, when);
        Type(date, when);
        Mark(me + ".ready");
        ASSERT_TRUE(WaitMark(other + ".ready", 60000)) << me << ": the other copy never filled its dialog";
        // Both press at one moment. The press goes to the button's own window procedure, as
        // a click does, but does not depend on which copy's window is in front.
        HWND save = ButtonOf(dlg, "&SALVA");
        ASSERT_NE(save, nullptr);
        if (me == "parent")
            GoAt(me);
        else
            ASSERT_TRUE(WaitGo(other)) << me << ": the other copy never went";
        PostMessageW(save, BM_CLICK, 0, 0);
        const bool closed = WaitFor([dlg] { return !IsWindow(dlg); }, me + ": the dialog to close after the save", 30000);
        if (!closed) std::cout << me << " stuck:\n" << WindowState() << LockState() << std::flush;
        ASSERT_TRUE(closed);
        Mark(me + ".saved");
        ASSERT_TRUE(WaitMark(other + ".saved", 40000)) << me << ": the other copy never saved";
        // One at a time again: the balance is read through the keyboard of the window in front.
        if (me == "parent") {
            ASSERT_TRUE(WaitMark(other + ".checked", 30000)) << me << ": the other copy never showed its balance";
        }
        OnGui([main] { SetForegroundWindow(main); });
        *balance = BalanceShown(code);
        Mark(me + ".checked");
    }
};

TEST_F(SeasonTwo, TwoCopiesLendingAtOnceBothLand) {
    if (child_) GTEST_SKIP() << "the parent's test";
    std::string balance;
    PROCESS_INFORMATION pi{};
    RunGui([&] {
        HookBoxes();
        Configure();
        AddProducers({"rossi mario", "verdi luca"});
        // The second copy: this very test program, running only the child's test.
        wchar_t exe[MAX_PATH] = {};
        GetModuleFileNameW(nullptr, exe, MAX_PATH);
        SetEnvironmentVariableW(Widen(kChildFolder).c_str(), dir_.wstring().c_str());
        SetEnvironmentVariableW(Widen(kChildProducer).c_str(), L"1");
        std::wstring cmd = L"\"" + std::wstring(exe) + L"\" --gtest_filter=SeasonTwo.SecondCopy";
        SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
        HANDLE out = CreateFileW((dir_ / "child.log").wstring().c_str(), GENERIC_WRITE, FILE_SHARE_READ, &sa,
                                 CREATE_ALWAYS, 0, nullptr);
        STARTUPINFOW si{};
        si.cb = sizeof si;
        si.dwFlags = STARTF_USESTDHANDLES;
        si.hStdOutput = si.hStdError = out;
        si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
        const BOOL ok = CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi);
        CloseHandle(out);
        SetEnvironmentVariableW(Widen(kChildFolder).c_str(), nullptr);
        SetEnvironmentVariableW(Widen(kChildProducer).c_str(), nullptr);
        ASSERT_TRUE(ok) << "the second copy did not start: " << GetLastError();
        // The child fills its dialog first, then this side; both save on one signal.
        ASSERT_TRUE(WaitMark("child.ready", 60000)) << "the second copy never filled its dialog";
        LendAtOnce(Main(), "parent", "child", "1", 3, "01112024", &balance);
        Close();
    });
    if (pi.hProcess) {
        const DWORD waited = WaitForSingleObject(pi.hProcess, 60000);
        DWORD rc = 1;
        if (waited != WAIT_OBJECT_0) TerminateProcess(pi.hProcess, 9);
        GetExitCodeProcess(pi.hProcess, &rc);
        std::ifstream f(dir_ / "child.log");
        const std::string log((std::istreambuf_iterator<char>(f)), {});
        EXPECT_EQ(waited, WAIT_OBJECT_0) << "the second copy did not end\n" << log;
        EXPECT_EQ(rc, 0u) << log;
        CloseHandle(pi.hProcess);
        CloseHandle(pi.hThread);
    }
    for (const auto& b : boxes) std::cout << "message: " << b << "\n";
    EXPECT_EQ(balance, "8");
    const std::string rossi = "ROSSI MARIO";
    auto stored = StoredMovements();
    std::sort(stored.begin(), stored.end());
    EXPECT_EQ(stored, (std::vector<std::vector<std::string>>{Record("20241101", 3, 0, "", false, "", 1, rossi),
                                                             Record("20241102", 5, 0, "", false, "", 1, rossi)}));
    if (fs::exists(dir_ / "child.balance")) {
        std::ifstream f(dir_ / "child.balance");
        std::string b;
        f >> b;
        EXPECT_EQ(b, "8") << "the balance the second copy showed";
    } else {
        ADD_FAILURE() << "the second copy showed no balance";
    }
}

// The second copy's side, run only when the first starts it.
TEST_F(SeasonTwo, SecondCopy) {
    if (!child_) GTEST_SKIP() << "started by TwoCopiesLendingAtOnceBothLand";
    const char* producer = std::getenv(kChildProducer);
    ASSERT_NE(producer, nullptr);
    std::string balance;
    RunGui([&] {
        HookBoxes();
        Start();
        ASSERT_TRUE(WaitStarted());
        EXPECT_EQ(quits, 0);
        LendAtOnce(Main(), "child", "parent", producer, 5, "02112024", &balance);
        Close();
    });
    for (const auto& b : boxes) std::cout << "message: " << b << "\n";
    std::ofstream("child.balance") << balance;
    EXPECT_EQ(balance, "8");
}

// --- Two copies adding movements at one moment, without windows ---------------------------

constexpr int kAppends = 200;

// Movements added one by one the way a save adds one: append, fill, write, release.
void AppendMany(const std::string& me) {
    const std::string name = APRI_DB(kMovementsTable);
    Handle* h = OpenedTable(name);
    ASSERT_NE(h, nullptr);
    for (int i = 0; i < kAppends; ++i) {
        ASSERT_TRUE(h->Append()) << me << ": append " << i;
        h->Put("LOCAZIO", Value(me + std::to_string(i)));
        h->Put("DATI", Value(i));
        h->Commit();
        h->Unlock();
        // A user's pace, short: the other copy gets its turns between ours.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    h->Close();
}

TEST_F(SeasonTwo, TwoCopiesAppendingAtOnceLoseNothing) {
    if (child_) GTEST_SKIP() << "the parent's test";
    RunGui([&] {
        HookBoxes();
        Configure();
        Close();
    });
    // Any retry question is answered "annulla": a wait would show as a failed append.
    gui::SetMsgBoxHook([this](const MsgBoxRequest& r) {
        boxes.push_back(r.text);
        return false;
    });
    wchar_t exe[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, exe, MAX_PATH);
    SetEnvironmentVariableW(Widen(kChildFolder).c_str(), dir_.wstring().c_str());
    std::wstring cmd = L"\"" + std::wstring(exe) + L"\" --gtest_filter=SeasonTwo.AppendingCopy";
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    HANDLE out = CreateFileW((dir_ / "child.log").wstring().c_str(), GENERIC_WRITE, FILE_SHARE_READ, &sa,
                             CREATE_ALWAYS, 0, nullptr);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdOutput = si.hStdError = out;
    si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    PROCESS_INFORMATION pi{};
    const BOOL ok = CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi);
    CloseHandle(out);
    SetEnvironmentVariableW(Widen(kChildFolder).c_str(), nullptr);
    ASSERT_TRUE(ok) << "the second copy did not start: " << GetLastError();
    ASSERT_TRUE(WaitMark("child.ready", 60000, false)) << "the second copy never got ready";
    GoAt("parent");
    AppendMany("P");
    const DWORD waited = WaitForSingleObject(pi.hProcess, 120000);
    DWORD rc = 1;
    if (waited != WAIT_OBJECT_0) {
        std::cout << "parent sees:\n" << LockState();
        TerminateProcess(pi.hProcess, 9);
    }
    GetExitCodeProcess(pi.hProcess, &rc);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    std::ifstream f(dir_ / "child.log");
    const std::string log((std::istreambuf_iterator<char>(f)), {});
    EXPECT_EQ(waited, WAIT_OBJECT_0) << "the second copy did not end\n" << log;
    EXPECT_EQ(rc, 0u) << log;
    EXPECT_TRUE(boxes.empty()) << boxes.front();
    std::vector<std::string> places;
    for (const auto& r : StoredMovements()) places.push_back(Trim(r[3]));
    std::vector<std::string> want;
    for (const char* who : {"C", "P"})
        for (int i = 0; i < kAppends; ++i) want.push_back(who + std::to_string(i));
    std::sort(places.begin(), places.end());
    std::sort(want.begin(), want.end());
    EXPECT_EQ(places, want);
}

TEST_F(SeasonTwo, AppendingCopy) {
    if (!child_) GTEST_SKIP() << "started by TwoCopiesAppendingAtOnceLoseNothing";
    gui::SetMsgBoxHook([](const MsgBoxRequest& r) {
        std::cout << "message: " << r.text << std::endl;
        return false;
    });
    Mark("child.ready");
    ASSERT_TRUE(WaitGo("parent", false));
    AppendMany("C");
    gui::SetMsgBoxHook(nullptr);
}

}  // namespace
}  // namespace bruvano
