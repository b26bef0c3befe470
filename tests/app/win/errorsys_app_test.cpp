// The run-time error handler in the real program under Wine: the program started as a user
// starts it, in a working folder prepared here, driven with real key strokes and mouse
// clicks; its dialogs, its log and its exit code read from outside. The faults that the
// shipped program has no way to provoke come from the test build (bruvano_faults.exe).
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <map>
#include <optional>

#include "app/gendbf.h"
#include "app/win/program_run.h"
#include "app/win/program_state.h"
#include "bins/movements.h"
#include "config/config.h"
#include "producers/fortable.h"
#include "gui/text.h"
#include "shell/errorsys.h"
#include "shell/tables.h"
#include "support/scratch.h"
#include "support/win/harness.h"
#include "table/strings.h"
#include "table/table.h"

namespace bruvano {
namespace {
namespace fs = std::filesystem;
using test::ButtonOf;
using test::Descendants;
using test::Program;
using test::TestFolder;
using test::Visit;
using test::Visitor;
using testgui::ClassOf;
using testgui::TextOf;

std::string ReadFile(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

void WriteAt(const fs::path& p, std::streamoff at, const std::string& bytes) {
    std::fstream f(p, std::ios::binary | std::ios::in | std::ios::out);
    f.seekp(at);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::string> Captions(HWND dlg) {
    std::vector<std::string> v;
    for (HWND b : Descendants(dlg, "Button")) v.push_back(TextOf(b));
    std::sort(v.begin(), v.end());
    return v;
}

// What a message box says: the texts of its labels.
std::string BoxText(HWND box) {
    std::string t;
    for (HWND s : Descendants(box, "Static")) t += TextOf(s);
    return t;
}

// The dialog's error line is whole on screen: its label, in the system font the dialog uses,
// holds every wrapped line of it (a cut last line hides what to do about the error).
void ExpectErrorLineWhole(HWND dlg) {
    const std::vector<HWND> labels = Descendants(dlg, "Static");
    ASSERT_FALSE(labels.empty());
    HWND label = labels.front();
    ASSERT_EQ(SendMessageW(label, WM_GETFONT, 0, 0), 0) << "the label has a font of its own";
    wchar_t text[1024] = {};
    GetWindowTextW(label, text, 1024);
    RECT box{}, need{};
    GetClientRect(label, &box);
    need.right = box.right;
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ before = SelectObject(dc, GetStockObject(SYSTEM_FONT));
    DrawTextW(dc, text, -1, &need, DT_CALCRECT | DT_WORDBREAK | DT_EXPANDTABS | DT_NOPREFIX);
    SelectObject(dc, before);
    DeleteDC(dc);
    EXPECT_LE(need.bottom, box.bottom) << "the error line is cut: " << TextOf(label);
}

// A copy of a folder on a read-only mount: a data folder the user may read but not write.
// Not made (Path() empty) where this machine cannot mount.
class ReadOnlyCopy {
public:
    explicit ReadOnlyCopy(const fs::path& from) {
        const std::string src = testgui::UnixPath(from.string());
        if (src.empty()) return;
        const std::optional<std::string> out = testgui::UnixOutput(
            {"/bin/sh", "-c",
             "d=$(mktemp -d /tmp/bruvano_ro.XXXXXX) || exit 0\n"
             "cp -p \"$0\"/* \"$d\"/\n"
             "if mount --bind \"$d\" \"$d\" 2>/dev/null; then\n"
             "  if mount -o remount,bind,ro \"$d\" 2>/dev/null; then echo \"ok $d\"; exit 0; fi\n"
             "  umount \"$d\"\n"
             "fi\n"
             "rm -rf \"$d\"",
             src});
        if (out && out->rfind("ok /", 0) == 0) unix_ = out->substr(3, out->find('\n') - 3);
    }
    ~ReadOnlyCopy() {
        if (!unix_.empty()) testgui::UnixOutput({"/bin/sh", "-c", "umount -l \"$0\"; rm -rf \"$0\"", unix_});
    }
    fs::path Path() const {
        if (unix_.empty()) return {};
        std::string w = "Z:" + unix_;
        std::replace(w.begin(), w.end(), '/', '\\');
        return fs::path(w);
    }

private:
    std::string unix_;
};

class ErrorHandlerApp : public ::testing::Test {
protected:
    void SetUp() override { Fresh(); }
    // The tables and a configuration without password or login, as after a first start, in
    // a folder emptied first.
    void Fresh() {
        test::EndProgram();
        for (const auto& e : fs::directory_iterator(folder_.Path())) fs::remove_all(e.path());
        GEN_DBF();
        Tables::CloseAll();
        ASSERT_TRUE(SaveConfig(folder_.Path(), CompanyConfig{}, nullptr));
    }
    void TearDown() override { test::EndProgram(); }
    static fs::path RealProgram() { return test::RealProgram(); }
    static fs::path TestBuild() { return TestFolder() / "bruvano_faults.exe"; }
    std::string Log() { return ReadFile(folder_.Path() / kErrorLogName); }
    // The working folder of a case: this folder, or a read-only copy of it kept in `ro`; none
    // where this machine cannot mount one (the case is then passed over).
    std::optional<fs::path> WorkFolder(bool readOnly, std::optional<ReadOnlyCopy>& ro) {
        if (!readOnly) return folder_.Path();
        ro.emplace(folder_.Path());
        if (!ro->Path().empty()) return ro->Path();
        std::cout << "skipped: this machine cannot mount a read-only folder\n";
        return std::nullopt;
    }
    // No copy of the log or of the settings is left halfway.
    void ExpectNoTemporaryFiles(const fs::path& folder) {
        for (const auto& e : fs::directory_iterator(folder)) EXPECT_NE(e.path().extension(), ".tmp") << e.path();
    }

    test::ScratchWorkingFolder folder_{"bruvano_errorsys"};
};

const std::wstring kMain = L"Gestione Bruvano";
const std::wstring kReport = L"Report Errore";
const std::string kMovementsList = "PRESTITO/RESTITUZIONE BRUVANO";
const std::wstring kArchiveCheck = L"Verifica Archivi";
const std::vector<std::string> kAllThree = {"&CONTINUA", "&RIPROVA", "&TERMINA", "Mostra errore.log"};

// The line of the report that names the error.
std::string ErrorLine(const std::string& log) {
    const size_t at = log.find("   ERRORE: ");
    return at == std::string::npos ? std::string() : log.substr(at, log.find('\r', at) - at);
}

// How a user meets each error from outside: a damaged file, then the key or menu item that
// reads it; the error record the dialog offers, the file its ERRORE line names, and what the
// program shows when it goes on.
struct OutsideError {
    const char* name;
    std::function<void(const fs::path&)> damage;
    std::function<void(Program&, HWND)> meet;
    std::vector<std::string> buttons;
    const char* file;
    std::function<void(Program&, HWND)> goesOn;
};

void PressF1(Program& p, HWND main) { p.Keys(main, {VK_F1}); }
void OpenMovementsList(Program& p, HWND main) { p.Menu(main, 1, 1); }
// A key of a list's own, the list opened first.
void InList(Program& p, HWND main, const std::string& title, void (*open)(Program&, HWND), WORD key) {
    HWND list = p.WaitChild(main, title, 0);
    if (!list) {
        open(p, main);
        list = p.WaitChild(main, title);
    }
    ASSERT_NE(list, nullptr) << "the list " << title << " did not open";
    p.Keys(main, {key});
}
// The movement under the list's cursor shown (the list's own F4).
void ShowMovement(Program& p, HWND main) { InList(p, main, kMovementsList, OpenMovementsList, VK_F4); }
void RunArchiveCheck(Program& p, HWND main) {
    p.Menu(main, 4, 1);
    HWND question = p.WaitBox(kArchiveCheck, IDYES);
    ASSERT_NE(question, nullptr) << "no question before the archive check";
    p.Keys(question, {VK_RETURN});
}

// A movement whose note points past the end of the memo file.
void WildMemoBlock(const fs::path& folder) {
    Handle* h = Tables::Open(kMovementsTable, "BRV_1", false);
    ASSERT_NE(h, nullptr);
    ASSERT_TRUE(h->Append());
    h->Put("CODFOR", Value(1));
    h->Put("DATI", Value(3));
    h->Put("NOTE", Value(std::string("consegnati al piazzale")));
    h->Commit();
    const std::streamoff at = [&] {
        const std::string dbf = ReadFile(folder / "BRUVANO.DBF");
        const auto le16 = [&](size_t i) { return static_cast<uint8_t>(dbf[i]) | static_cast<uint8_t>(dbf[i + 1]) << 8; };
        return static_cast<std::streamoff>(le16(8) + (h->RecNo() - 1) * le16(10) + h->Field(h->FieldPos("NOTE")).offset);
    }();
    h->Close();
    WriteAt(folder / "BRUVANO.DBF", at, "    999999");
}

// A note of 300 letters, then its memo file cut inside it: the cut the archive check mends.
void CutNote(const fs::path& folder, const char* table, const char* field) {
    Handle* h = Tables::Open(table, "CUT_1", false);
    ASSERT_NE(h, nullptr);
    h->GoTop();
    ASSERT_FALSE(h->Eof());
    ASSERT_TRUE(h->Lock());
    h->Put(field, Value(std::string(300, 'n')));
    h->Commit();
    h->Close();
    const fs::path fpt = folder / (std::string(table) + ".FPT");
    fs::resize_file(fpt, fs::file_size(fpt) - 200);
}

void AddProducer(int code, const char* name) {
    Handle* f = Tables::Open(kProducersTable, "FOR_1", false);
    ASSERT_NE(f, nullptr);
    ASSERT_TRUE(f->Append());
    f->Put("CODFOR", Value(code));
    f->Put("DESFOR", Value(name));
    f->Commit();
    f->Close();
}
void AddProducerOne() { AddProducer(1, "ROSSI MARIO"); }

// The loan's stored reference to its notes, read as another workstation reads it.
std::string LoanNoteReference() {
    Handle* h = Tables::Open(kMovementsTable, "CHK_1", false);
    if (!h) return "not open";
    h->GoTop();
    const std::string raw = h->Eof() ? "no loan" : h->GetRaw("NOTE");
    h->Close();
    return raw;
}
std::string g_loanNote;  // as stored before the run

// A loan of producer 1 whose notes are cut.
void CutLoanNote(const fs::path& folder) {
    AddProducerOne();
    Handle* h = Tables::Open(kMovementsTable, "BRV_1", false);
    ASSERT_NE(h, nullptr);
    ASSERT_TRUE(h->Append());
    h->Put("CODFOR", Value(1));
    h->Put("DESFOR", Value("ROSSI MARIO"));
    h->Put("DATI", Value(10));
    h->Commit();
    h->Close();
    CutNote(folder, kMovementsTable, "NOTE");
    g_loanNote = LoanNoteReference();
}

// Whether the dialog holds a label of that text, on any of its pages.
bool HasLabel(HWND dlg, const std::string& text) {
    bool found = false;
    Visitor v = [&](HWND h) {
        found = found || (_stricmp(ClassOf(h).c_str(), "Static") == 0 && TextOf(h) == text);
        return true;
    };
    EnumChildWindows(dlg, Visit, reinterpret_cast<LPARAM>(&v));
    return found;
}

// The list's F2 on the loan.
void ChangeMovement(Program& p, HWND main) { InList(p, main, kMovementsList, OpenMovementsList, VK_F2); }
// The list's F4 on the producer.
void ShowProducer(Program& p, HWND main) { InList(p, main, "ARCHIVIO PRODUTTORI", PressF1, VK_F4); }

// A record dialog that opened after CONTINUA with its notes unreadable: the word on the notes
// page, then Esc.
void NotesSayUnreadableThenEsc(Program& p, const std::wstring& title) {
    HWND dlg = p.WaitWindow(title);
    ASSERT_NE(dlg, nullptr) << "CONTINUA opened no dialog";
    EXPECT_TRUE(HasLabel(dlg, "Annotazioni illeggibili: eseguire la Verifica Archivi"));
    p.Keys(dlg, {VK_ESCAPE});
    EXPECT_TRUE(p.WaitGone(dlg));
}

const OutsideError kOutsideErrors[] = {
    {"a damaged FORNITO.CDX on F1",
     [](const fs::path& f) { std::ofstream(f / "FORNITO.CDX", std::ios::binary | std::ios::trunc) << std::string(100, '\x7F'); },
     PressF1, kAllThree, "FORNITO.CDX", {}},
    {"a FORNITO.DBF changed by another program on F1",
     [](const fs::path& f) {
         // The change counter moved on, the index was left behind.
         const std::string dbf = ReadFile(f / "FORNITO.DBF");
         WriteAt(f / "FORNITO.DBF", 16, std::string(1, static_cast<char>(dbf[16] + 2)));
     },
     PressF1, kAllThree, "FORNITO.CDX", {}},
    {"a garbage FORNITO.DBF header on F1", [](const fs::path& f) { WriteAt(f / "FORNITO.DBF", 0, std::string(32, '\xA5')); },
     PressF1, kAllThree, "FORNITO.DBF", {}},
    {"a truncated BRUVANO.CDX when the movements list opens",
     [](const fs::path& f) { fs::resize_file(f / "BRUVANO.CDX", 700); }, OpenMovementsList, kAllThree, "BRUVANO.CDX",
     [](Program& p, HWND main) { EXPECT_EQ(p.WaitChild(main, kMovementsList, 0), nullptr) << "a list on no table"; }},
    {"a wild memo block when a movement is shown", WildMemoBlock, ShowMovement, kAllThree, "BRUVANO.FPT",
     [](Program& p, HWND main) {
         NotesSayUnreadableThenEsc(p, L"Visualizza Prestito/Restituzione Bruvano");
         EXPECT_NE(p.WaitChild(main, kMovementsList, 0), nullptr) << "the list went away";
     }},
    {"a loan's note cut in BRUVANO.FPT, changed from the list", CutLoanNote, ChangeMovement, kAllThree,
     "BRUVANO.FPT",
     [](Program& p, HWND) {
         // Saved without touching the notes: saved, and the notes stored as they were.
         HWND dlg = p.WaitWindow(L"Modifica Prestito/Restituzione Bruvano");
         ASSERT_NE(dlg, nullptr) << "CONTINUA opened no dialog";
         EXPECT_TRUE(HasLabel(dlg, "Annotazioni illeggibili: eseguire la Verifica Archivi"));
         p.Click(ButtonOf(dlg, "&AGGIORNA"));
         HWND saved = p.WaitWindow(kMain, 30000, [](HWND h) {
             return ClassOf(h) == "#32770" && BoxText(h).find("Modifiche Salvate !") != std::string::npos;
         });
         ASSERT_NE(saved, nullptr) << "no save";
         p.Keys(saved, {VK_RETURN});
         EXPECT_TRUE(p.WaitGone(dlg));
         EXPECT_EQ(LoanNoteReference(), g_loanNote);
     }},
    {"a producer's note cut in FORNITO.FPT, shown from the list",
     [](const fs::path& f) {
         AddProducerOne();
         CutNote(f, kProducersTable, "NOTEFOR");
     },
     ShowProducer, kAllThree, "FORNITO.FPT",
     [](Program& p, HWND main) {
         NotesSayUnreadableThenEsc(p, L"Visualizza Produttore");
         EXPECT_NE(p.WaitChild(main, "ARCHIVIO PRODUTTORI", 0), nullptr) << "the list went away";
     }},
    {"a zero-length OPERATOR.DBF during the archive check",
     [](const fs::path& f) { fs::resize_file(f / "OPERATOR.DBF", 0); }, RunArchiveCheck, kAllThree, "OPERATOR.DBF",
     [](Program& p, HWND) {
         // The check goes on with the other archives and names the one it could not read.
         HWND done = p.WaitWindow(kArchiveCheck, 30000,
                                  [](HWND h) { return BoxText(h).find("completata") != std::string::npos; });
         ASSERT_NE(done, nullptr) << "the check did not end";
         EXPECT_NE(BoxText(done).find("Archivio OPERATOR non verificato: archivio danneggiato o illeggibile !"),
                   std::string::npos)
             << BoxText(done);
         p.Keys(done, {VK_RETURN});
         EXPECT_TRUE(p.WaitGone(done)) << p.State(done);
     }},
};

// What an edit field of the program holds (asked of the field itself: another process's
// fields keep no window text of their own).
std::string EditText(HWND field) {
    wchar_t text[256] = {};
    SendMessageW(field, WM_GETTEXT, 256, reinterpret_cast<LPARAM>(text));
    return gui::Narrow(text);
}

// The texts a dialog shows outside its fields and buttons, trimmed.
std::vector<std::string> Labels(HWND dlg) {
    std::vector<std::string> v;
    for (HWND h : Descendants(dlg, "Static"))
        if (!Trim(TextOf(h)).empty()) v.push_back(Trim(TextOf(h)));
    return v;
}

// The program closed as the user closes it (Alt+F4, the end question answered yes): it ends
// with exit code 0. An error, however late, would stand before the question.
void EndAsTheUserEndsIt(Program& p, HWND main) {
    p.AltF4(main);
    HWND end = p.WaitBox(kMain, IDYES);
    ASSERT_NE(end, nullptr) << "no end question" << p.State(main);
    p.Keys(end, {VK_RETURN});
    EXPECT_EQ(p.WaitExit(), std::optional<DWORD>(0));
}

// A movement of a producer, deleted or not, with a note now and then.
void AddMovement(Handle* h, int code, const char* name, int lent, int returned, bool deleted) {
    ASSERT_TRUE(h->Append());
    h->Put("DATAREG", Value(Date::FromYmd(2024, 10, 1 + static_cast<int>(h->RecNo() % 28))));
    h->Put("CODFOR", Value(code));
    h->Put("DESFOR", Value(name));
    h->Put("DATI", Value(lent));
    h->Put("RESI", Value(returned));
    if (h->RecNo() % 3 == 0) h->Put("NOTE", Value("consegna " + std::to_string(h->RecNo())));
    if (deleted) h->Delete();
    h->Commit();
}

// ROSSI MARIO (1) owes 106 bins over many movements, VERDI LUCA (2) 7; the first movements
// were deleted, so that a pack moves every other one.
void ProducersOweBins() {
    AddProducerOne();
    AddProducer(2, "VERDI LUCA");
    Handle* h = Tables::Open(kMovementsTable, "BRV_1", false);
    ASSERT_NE(h, nullptr);
    for (int i = 0; i < 3; ++i) AddMovement(h, 1, "ROSSI MARIO", 50, 0, true);
    for (int i = 0; i < 11; ++i) AddMovement(h, 1, "ROSSI MARIO", 10, 0, false);
    AddMovement(h, 1, "ROSSI MARIO", 0, 4, false);
    AddMovement(h, 2, "VERDI LUCA", 7, 0, false);
    h->Close();
}

// Another workstation's archive check, ended by the task killer right after the commit of its
// pack of the movements, while this workstation runs: this workstation's F2 (whose open
// finishes the pack) shows the producer's true balance, its movements list finds a producer
// by name in its order and shows his movement with his balance, and no error is met at all.
TEST_F(ErrorHandlerApp, AWorkstationGoesOnRightThroughAnotherOnesKilledCheck) {
    ProducersOweBins();
    Program p(RealProgram(), folder_.Path());
    ASSERT_TRUE(p.Started());
    HWND main = p.WaitWindow(kMain);
    ASSERT_NE(main, nullptr);
    {
        Program other(TestBuild(), folder_.Path(), "killcheck");
        ASSERT_TRUE(other.Started());
        HWND otherMain = other.WaitWindow(kMain);
        ASSERT_NE(otherMain, nullptr);
        RunArchiveCheck(other, otherMain);
        ASSERT_EQ(other.WaitExit(), std::optional<DWORD>(9)) << "the check was not ended after its commit";
    }
    ASSERT_EQ(ReadFile(folder_.Path() / "BRUVANO.DBF").substr(20, 4), "PACK") << "the check ended before its commit";

    // F2, producer 1: his balance.
    p.Keys(main, {VK_F2});
    HWND dlg = p.WaitWindow(L"Nuovo Prestito/Restituzione Bruvano");
    ASSERT_NE(dlg, nullptr) << "F2 opened no dialog";
    const std::vector<HWND> edits = Descendants(dlg, "Edit");
    ASSERT_GE(edits.size(), 2u);
    ASSERT_TRUE(p.WaitUntil([&] { return Program::FocusOf(dlg) == edits[1]; })) << "not on the producer field" << p.State(dlg);
    p.Keys(dlg, {'1', VK_TAB});
    auto shows = [](HWND d, const std::string& text) {
        const std::vector<std::string> l = Labels(d);
        return std::find(l.begin(), l.end(), text) != l.end();
    };
    ASSERT_TRUE(p.WaitUntil([&] { return shows(dlg, "106") || p.WaitWindow(kReport, 0); }))
        << "no balance of 106: " << ::testing::PrintToString(Labels(dlg)) << p.State(dlg);
    ASSERT_EQ(p.WaitWindow(kReport, 0), nullptr) << ErrorLine(Log());
    EXPECT_TRUE(shows(dlg, "ROSSI MARIO")) << ::testing::PrintToString(Labels(dlg));
    p.Click(ButtonOf(dlg, "&ESCI"));
    ASSERT_TRUE(p.WaitGone(dlg)) << p.State(dlg);

    // The list: VERDI sought by name, his movement shown with his balance.
    OpenMovementsList(p, main);
    ASSERT_NE(p.WaitChild(main, kMovementsList), nullptr) << "the movements list did not open";
    p.Keys(main, {'V'});
    HWND search = p.WaitWindow(L"Ricerca Prestito/Restituzione Bruvano");
    ASSERT_NE(search, nullptr) << "no search" << p.State(main);
    // The letter typed in the list seeds the field, and the rest goes on after it once the
    // prompt is in front (bringing it there again would select the field's text).
    HWND field = nullptr;
    ASSERT_TRUE(p.WaitUntil([&] {
        field = Program::FocusOf(search);
        return GetForegroundWindow() == search && field && ClassOf(field) == "Edit" &&
               SendMessageW(field, EM_GETSEL, 0, 0) == MAKELRESULT(1, 1);
    })) << "the search field never stood after its letter" << p.State(search);
    p.Keys(search, {'E', 'R', 'D', 'I'});
    ASSERT_TRUE(p.WaitUntil([&] { return Trim(EditText(field)) == "VERDI"; })) << EditText(field);
    p.Keys(search, {VK_RETURN});
    // Gone for good, not only hidden: the prompt has returned and the seek is done.
    ASSERT_TRUE(p.WaitUntil([&] { return !IsWindow(search); })) << p.State(search);
    p.Keys(main, {VK_F4});
    HWND shown = nullptr;
    ASSERT_TRUE(p.WaitUntil([&] {
        shown = p.WaitWindow(L"Visualizza Prestito/Restituzione Bruvano", 0);
        return (shown && shows(shown, "VERDI LUCA") && shows(shown, "7")) || p.WaitWindow(kReport, 0);
    })) << "VERDI's movement with a balance of 7 never showed: " << (shown ? ::testing::PrintToString(Labels(shown)) : "")
        << p.State(main);
    ASSERT_EQ(p.WaitWindow(kReport, 0), nullptr) << ErrorLine(Log());
    p.Keys(shown, {VK_ESCAPE});
    ASSERT_TRUE(p.WaitGone(shown)) << p.State(shown);

    EndAsTheUserEndsIt(p, main);
    EXPECT_FALSE(fs::exists(folder_.Path() / kErrorLogName)) << ErrorLine(Log());
    Handle* h = Tables::Open(kMovementsTable, "CHK_1", false);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->RecCount(), 13u);
    EXPECT_EQ(h->TagCount(), 9);
    EXPECT_TRUE(h->CheckIntegrity().ok);
    h->Close();
}

// A full disk during the archive check, met by the producers' pack or by the municipalities'
// new index: the check ends with its own message (the archives it did not reach named, the
// one it left as it was with the reason), never through "Report Errore"; the program goes
// on, the archive and its index stay byte for byte, and no new index is left behind.
TEST_F(ErrorHandlerApp, AFullDiskEndsTheArchiveCheckWithItsOwnMessage) {
    const struct {
        const char* fault;
        const char* table;
        const char* says;
    } cases[] = {
        {"full:FORNITO.PAK,FORNITO.PAM,FORNITO.CDN", "FORNITO",
         "Archivio FORNITO lasciato com'era: Spazio su disco insufficiente per compattare FORNITO.DBF"},
        {"full:COMUNI.CDN", "COMUNI", "Archivio COMUNI lasciato com'era: Errore di scrittura dell'indice COMUNI.CDN: disco pieno"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        Fresh();
        ProducersOweBins();
        {
            // A producer deleted: the producers' pack has work to do.
            Handle* f = Tables::Open(kProducersTable, "FOR_1", false);
            ASSERT_NE(f, nullptr);
            f->GoTop();
            ASSERT_TRUE(f->Lock());
            f->Delete();
            f->Close();
        }
        auto files = [&] {
            std::map<std::string, std::string> m;
            for (const char* ext : {".DBF", ".FPT", ".CDX", ".CDN", ".PAK", ".PAM"})
                if (fs::exists(folder_.Path() / (std::string(c.table) + ext)))
                    m[ext] = ReadFile(folder_.Path() / (std::string(c.table) + ext));
            return m;
        };
        const auto before = files();
        Program p(TestBuild(), folder_.Path(), c.fault);
        ASSERT_TRUE(p.Started());
        HWND main = p.WaitWindow(kMain);
        ASSERT_NE(main, nullptr);
        RunArchiveCheck(p, main);
        HWND done = nullptr;
        ASSERT_TRUE(p.WaitUntil([&] {
            done = p.WaitWindow(kArchiveCheck, 0, [](HWND h) { return BoxText(h).find("interrotta") != std::string::npos; });
            return done || p.WaitWindow(kReport, 0);
        })) << "the check did not end" << p.State(main);
        ASSERT_EQ(p.WaitWindow(kReport, 0), nullptr) << ErrorLine(Log());
        const std::string text = BoxText(done);
        EXPECT_NE(text.find(c.says), std::string::npos) << text;
        EXPECT_NE(text.find("Archivio BRUVANO non verificato: verifica interrotta !"), std::string::npos) << text;
        EXPECT_NE(text.find("Liberare spazio sul disco e ripetere la Verifica Archivi !"), std::string::npos) << text;
        p.Keys(done, {VK_RETURN});
        ASSERT_TRUE(p.WaitGone(done)) << p.State(done);
        EXPECT_EQ(files(), before);
        EXPECT_FALSE(p.Ended());
        EndAsTheUserEndsIt(p, main);
        EXPECT_FALSE(fs::exists(folder_.Path() / kErrorLogName)) << ErrorLine(Log());
    }
}

// Each error reaches "Report Errore" with the choices it allows and the report in errore.log;
// "&CONTINUA" lets the program go on, and the same error met again and ended with
// "&TERMINA" ends the run with exit code 1.
TEST_F(ErrorHandlerApp, ErrorsFromOutsideReachTheDialogContinueGoesOnEndExitsWithOne) {
    for (const OutsideError& c : kOutsideErrors) {
        SCOPED_TRACE(c.name);
        Fresh();
        c.damage(folder_.Path());
        Program p(RealProgram(), folder_.Path());
        ASSERT_TRUE(p.Started());
        HWND main = p.WaitWindow(kMain);
        ASSERT_NE(main, nullptr) << "the main window never showed";

        c.meet(p, main);
        HWND dlg = p.WaitWindow(kReport);
        ASSERT_NE(dlg, nullptr) << "no error dialog; exit code " << p.WaitExit(0).value_or(259) << "\n" << Log();
        EXPECT_EQ(Captions(dlg), c.buttons);
        ExpectErrorLineWhole(dlg);
        const std::string first = Log();
        EXPECT_NE(ErrorLine(first).find("   ERRORE: Error DBF/CDX/"), std::string::npos) << ErrorLine(first);
        EXPECT_NE(ErrorLine(first).find(c.file), std::string::npos) << ErrorLine(first);
        ASSERT_FALSE(first.empty());
        EXPECT_EQ(first.back(), '\x1A');

        p.Click(ButtonOf(dlg, "&CONTINUA"));
        ASSERT_TRUE(p.WaitGone(dlg)) << "CONTINUA left the dialog open" << p.State(dlg);
        if (c.goesOn) c.goesOn(p, main);
        EXPECT_FALSE(p.Ended()) << "CONTINUA ended the program";

        c.meet(p, main);
        dlg = p.WaitWindow(kReport);
        ASSERT_NE(dlg, nullptr) << "no error dialog the second time";
        p.Click(ButtonOf(dlg, "&TERMINA"));
        EXPECT_EQ(p.WaitExit(), std::optional<DWORD>(1));
        const std::string log = Log();
        for (const char* part :
             {"Application\r\n===========\r\n", "\r\nStack Calls\r\n===========\r\n   Called from: ", "\r\nSystem\r\n",
              "\r\nVariables in use\r\n", "\r\nLinked table drivers\r\n====================\r\n   DBF/CDX\r\n",
              "\r\nDataBases in use\r\n", "\r\nClasses in use:\r\n", "\r\nMemory Analysis\r\n"})
            EXPECT_NE(log.find(part), std::string::npos) << part << "\n" << log;
        EXPECT_EQ(log.find("KLAVMIRT2096"), std::string::npos) << "the operators' key in the log";
        EXPECT_EQ(log.find("TRAQ"), std::string::npos) << "the service password in the log";
        ExpectNoTemporaryFiles(folder_.Path());
    }
}

// A table the program may not open: held exclusively by another process, or in a data
// folder the user may only read (the system refuses the open as access denied, which the
// handler takes as the table services' sharing conflict). Only the Retry/Cancel question
// shows, nothing is logged; after Cancel the program goes on, and ends cleanly when closed.
TEST_F(ErrorHandlerApp, ATableThatCannotBeOpenedAsksOnlyRetryCancelAndTheProgramGoesOn) {
    const struct {
        const char* name;
        bool readOnly;
        void (*meet)(Program&, HWND);
        const char* table;
    } cases[] = {
        {"the producers held exclusively elsewhere, F1", false, PressF1, "FORNITO"},
        {"a read-only data folder, the movements list", true, OpenMovementsList, "BRUVANO"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fresh();
        std::optional<ReadOnlyCopy> ro;
        const std::optional<fs::path> work = WorkFolder(c.readOnly, ro);
        if (!work) continue;
        Handle* held = nullptr;
        if (!c.readOnly) {
            held = Tables::Open(folder_.File(c.table), "HELD", true);
            ASSERT_NE(held, nullptr);
        }
        Program p(RealProgram(), *work);
        ASSERT_TRUE(p.Started());
        HWND main = p.WaitWindow(kMain);
        ASSERT_NE(main, nullptr);
        c.meet(p, main);
        HWND box = p.WaitBox(L"Apertura Archivio", IDCANCEL);
        ASSERT_NE(box, nullptr) << "no Retry/Cancel question; exit code " << p.WaitExit(0).value_or(259);
        EXPECT_NE(BoxText(box).find(std::string("L'Archivio ") + c.table), std::string::npos) << BoxText(box);
        EXPECT_EQ(p.WaitWindow(kReport, 0), nullptr);
        p.Click(GetDlgItem(box, IDCANCEL));
        ASSERT_TRUE(p.WaitGone(box)) << "Cancel left the question open" << p.State(box);
        EXPECT_EQ(p.WaitWindow(kReport, 0), nullptr) << "an error dialog after Cancel";
        EXPECT_EQ(p.WaitChild(main, kMovementsList, 0), nullptr) << "a list on no table";
        EXPECT_FALSE(p.Ended());
        EXPECT_FALSE(fs::exists(*work / kErrorLogName));

        // An error after Cancel, however late, would stand before the end question or leave its log.
        EndAsTheUserEndsIt(p, main);
        EXPECT_FALSE(fs::exists(*work / kErrorLogName));
        if (held) held->Close();
    }
}

// An error while the first-run configuration is open at the start ends the run with exit
// code 1 whatever is chosen, and leaves no CONFIG.MEM: a damaged municipalities index met by
// the city field's check, and a save that the folder refuses.
TEST_F(ErrorHandlerApp, AnErrorInTheFirstRunConfigurationEndsTheRunWithOneAndWritesNoSettings) {
    fs::remove(folder_.Path() / kConfigFileName);
    const struct {
        const char* name;
        bool readOnly;
        std::vector<std::string> buttons;
        const char* choice;
    } cases[] = {
        {"a damaged COMUNI.CDX in the city field's check", false, kAllThree, "&CONTINUA"},
        {"a save in a read-only folder", true, {"&RIPROVA", "&TERMINA", "Mostra errore.log"}, "&RIPROVA"},
    };
    std::ofstream(folder_.Path() / "COMUNI.CDX", std::ios::binary | std::ios::trunc) << std::string(600, '\0');
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<ReadOnlyCopy> ro;
        const std::optional<fs::path> work = WorkFolder(c.readOnly, ro);
        if (!work) continue;
        Program p(RealProgram(), *work);
        ASSERT_TRUE(p.Started());
        HWND cfg = p.WaitWindow(L"Configurazione");
        ASSERT_NE(cfg, nullptr) << "the first-run configuration did not open";
        if (c.readOnly) {
            p.Click(ButtonOf(cfg, "&SALVA"));
        } else {
            // The city typed, then the company name clicked: leaving the city runs its check.
            const std::vector<HWND> edits = Descendants(cfg, "Edit");
            ASSERT_GE(edits.size(), 4u);
            p.Click(edits[3]);
            p.Keys(cfg, {'R', 'O', 'M', 'A'});
            p.Click(edits[0]);
        }
        HWND dlg = p.WaitWindow(kReport);
        ASSERT_NE(dlg, nullptr) << "no error dialog; exit code " << p.WaitExit(0).value_or(259);
        EXPECT_EQ(Captions(dlg), c.buttons);
        p.Click(ButtonOf(dlg, c.choice));
        ASSERT_TRUE(p.WaitGone(dlg)) << c.choice << " left the dialog open" << p.State(dlg);
        EXPECT_EQ(p.WaitExit(), std::optional<DWORD>(1));
        EXPECT_FALSE(fs::exists(*work / kConfigFileName));
        ExpectNoTemporaryFiles(*work);
        if (!c.readOnly) {
            EXPECT_NE(ErrorLine(Log()).find("COMUNI.CDX"), std::string::npos) << ErrorLine(Log());
        }
    }
}

// The test build's faults: each in the action of F1, each logged and shown with TERMINA
// alone, each ending the run with exit code 1. The stack names the routine that faulted,
// read only now that an error is reported: also when the stack has run out.
TEST_F(ErrorHandlerApp, FaultsInAWindowActionAreLoggedAndEndTheRunWithOne) {
    const struct {
        const char* fault;
        const char* logged;
        const char* routine;
    } cases[] = {
        {"av", "Accesso non valido alla memoria", "RunTask"},
        {"stack", "Spazio dello stack esaurito", "Deeper"},
        {"throw", "Eccezione non gestita", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        fs::remove(folder_.Path() / kErrorLogName);
        Program p(TestBuild(), folder_.Path(), c.fault);
        ASSERT_TRUE(p.Started());
        HWND main = p.WaitWindow(kMain);
        ASSERT_NE(main, nullptr);
        PressF1(p, main);
        HWND dlg = p.WaitWindow(kReport);
        ASSERT_NE(dlg, nullptr) << "no error dialog";
        EXPECT_EQ(Captions(dlg), (std::vector<std::string>{"&TERMINA", "Mostra errore.log"}));
        p.Click(ButtonOf(dlg, "&TERMINA"));
        EXPECT_EQ(p.WaitExit(), std::optional<DWORD>(1));
        const std::string log = Log();
        EXPECT_NE(log.find(c.logged), std::string::npos) << log;
        EXPECT_NE(log.find("   Called from: "), std::string::npos) << log;
        if (c.routine) {
            EXPECT_NE(log.find(std::string("::") + c.routine + "("), std::string::npos) << log;
        }
    }
}

}  // namespace
}  // namespace bruvano
