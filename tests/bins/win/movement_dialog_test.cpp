// The movement dialog and the movements list on real windows, driven as the user drives
// them; what they store is read back from BRUVANO.DBF.
#include "bins/win/movement_dialog.h"

#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>

#include "bins/movements_fixture.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>

#include "bins/movements.h"
#include "bins/win/movements_list.h"
#include "bins/win/register.h"
#include "gui/error.h"
#include "gui/msgbox.h"
#include "gui/text.h"
#include "gui/win/browse.h"
#include "gui/win/mdi.h"
#include "operators/levels.h"
#include "shell/registry.h"
#include "shell/settings.h"
#include "shell/tables.h"
#include "shell/win/listkit_win.h"
#include "shell/win/notes_field.h"
#include "shell/win/shellui.h"
#include "support/scratch.h"
#include "support/win/harness.h"
#include "table/os.h"
#include "table/strings.h"

namespace bruvano {
namespace {
using namespace gui;
using namespace testgui;

// One movement as handed to test::AppendMovements: the date as dd-mm-yyyy text, the bins lent and
// returned, the location, the milled flag, the producer's code and the name stored with the
// movement.
struct Move {
    const char* date;
    int lent, returned;
    const char* place;
    bool milled;
    int code;
    const char* name;
};

// Every test builds fresh program state in a scratch folder: the movements table and its indexes,
// the windowed shell, the movements tasks, and a producer check that accepts only code 42. The GUI
// is then driven through the testgui harness, and what was saved is read back on a separate
// handle.
class MovementWin : public ::testing::Test {
protected:
    void SetUp() override {
        // PRG_INIT runs first so that the operator level set on the next line is not lost; the
        // level and tables are then ready before the shell and the tasks are installed.
        PRG_INIT();
        Prg().PRG_LVOP = 9;
        // The test stops at once unless BRV_DB answers 2 and BRV_IDX gives back a value. The label
        // and meter passed to BRV_IDX throw away its progress.
        ASSERT_EQ(BRV_DB(), 2);
        ASSERT_TRUE(BRV_IDX(label_, meter_).has_value());
        InstallWindowedShell();
        RegisterMovements();
        // Producer 42 is known; any other text is refused, as the picker keeps the field.
        SetProducerCheck([](ProducerBuffers& b, TGet& field, const ProducerLabels& labels) {
            field.Assign();
            if (Trim(b.aSRCFOR) != "42") return false;
            b.aCODFOR = 42;
            b.aDESFOR = "ROSSI MARIO";
            b.aCITTA = "BARI";
            b.aSRCFOR = "    42";
            FOR_DATI(b);
            for (auto& l : labels.lines)
                if (l) l->Refresh();
            FOR_BRUV(42, labels.balance, labels.loan, labels.location);
            return true;
        });
    }
    // Reverses SetUp. The producer check is removed first so that no later test inherits it, then
    // the tables are closed, the registry is cleared and both UI hooks are reset.
    void TearDown() override {
        SetProducerCheck(nullptr);
        Tables::CloseAll();
        ClearRegistry();
        SetUi(nullptr);
        SetListUi(nullptr);
    }
    void Add(const std::vector<Move>& moves) {
        test::AppendMovements(moves);
    }
    // The stored movements in record order, read on a handle of their own (after RunGui).
    struct Stored {
        double code, lent, returned;
        std::string place, name, date;
    };
    // Order 0 walks the table in record order from the top, so v[i] is the i-th movement appended.
    // For example, in the first test v[0] is the movement from Add and v[1] to v[3] are the three
    // saves.
    std::vector<Stored> StoredMoves() {
        std::vector<Stored> v;
        {
            Handle* h = OpenedTable(APRI_DB(kMovementsTable));
            h->SetOrder(0);
            for (h->GoTop(); !h->Eof(); h->Skip(1))
                v.push_back({h->Get("CODFOR").Number(), h->Get("DATI").Number(), h->Get("RESI").Number(),
                             Trim(h->Get("LOCAZIO").Text()), Trim(h->Get("DESFOR").Text()),
                             h->Get("DATAREG").AsDate().Format()});
            h->Close();
        }
        return v;
    }
    // Keeps only each box's text and answers false to every box, whatever it asks.
    void HookBoxes() {
        OnGui([&] {
            SetMsgBoxHook([this](const MsgBoxRequest& r) {
                boxes.push_back(r.text);
                return false;
            });
        });
    }
    std::vector<std::string> Boxes() {
        return testgui::Read<std::vector<std::string>>([&] { return boxes; });
    }
    // FindWindowExW searches only the direct children of the top dialog, matching the Button class
    // and the exact caption including the ampersand. The result is null when there is no such
    // button, and the read-only test relies on that.
    static HWND Button(const wchar_t* caption) {
        return testgui::Read<HWND>([&] { return FindWindowExW(TopDialog(), nullptr, L"Button", caption); });
    }
    // False when the top dialog never takes that exact title before WaitFor gives up.
    static bool DialogTitled(const std::string& title) {
        return WaitFor([&] { return TopDialog() && TextOf(TopDialog()) == title; }, "the dialog " + title);
    }
    // Opens the dialog of a mode on a descriptor; `done` turns true when it has closed.
    void Open(int mode, bool& done) {
        // Cleared before posting so that a true left over from an earlier case is not taken as
        // this dialog closing. It turns true only when BRV_GET has returned.
        done = false;
        PostGui([this, mode, &done] {
            BRV_GET(mode, d);
            done = true;
        });
    }
    std::string FocusText() { return TextOf(Focus()); }
    // A new movement for producer 42 started by `start`, with the focus on the bins lent
    // field; false when a step did not come.
    bool NewMovementFor42(std::function<void()> start) {
        // The start may be RunTask("BRV_NEW") or a direct BRV_NEW(). After "42" and Tab the
        // producer check accepts him, and the focus moves to the bins lent field, which shows 0.
        PostGui(std::move(start));
        if (!DialogTitled("Nuovo Prestito/Restituzione Bruvano")) return false;
        Type("42");
        Key(VK_TAB);
        return WaitFor([&] { return Trim(FocusText()) == "0"; }, "the bins lent field");
    }

    // Passed to BRV_GET by Open. Tests that open a change fill it with MovementDescriptor and put
    // its table on a record first.
    ListDescriptor d;
    std::vector<std::string> boxes;
    struct : TextLabel {
        void SetText(const std::string&) override {}
    } label_;
    struct : ProgressMeter {
        void Set(double) override {}
    } meter_;
    // The tests reach BRUVANO.FPT by a relative path, as resize_file does below.
    test::ScratchWorkingFolder folder_{"bruvano_movwin"};
};

// Leaving "BRUVANO RESI" puts the producer's last location of waiting full bins into
// "LOCAZIONE" only when bins come back: a loan is stored without a location.
TEST_F(MovementWin, NewMovementTakesTheLastLocationOnlyWhenBinsComeBack) {
    // The earlier return of 6 at A3 is the waiting movement whose location a new return should
    // take.
    Add({{"01-10-2024", 0, 6, "A3", false, 42, "ROSSI MARIO"}});
    const struct {
        const char* lent;
        const char* returned;
        const char* place;
    } cases[] = {{"5", "", ""}, {"", "4", "A3"}, {"3", "2", "A3"}};
    RunGui([&] {
        HookBoxes();
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.lent) + "/" + c.returned);
            ASSERT_TRUE(NewMovementFor42([] { RunTask("BRV_NEW"); }));
            // The focus is on the bins lent field after NewMovementFor42. It is kept so the test
            // can see Tab move past it.
            HWND dlg = TopDialog(), lent = Focus();
            Front(dlg);
            // An empty text leaves the field at its 0, so "" is stored as 0.
            TypeText(c.lent);
            PressKey(VK_TAB);
            ASSERT_TRUE(WaitFocus([lent](HWND f) { return f != lent; }, "the returned bins field"));
            TypeText(c.returned);
            PressKey(VK_TAB);
            // The location field is the one whose text is 30 characters long. The other fields
            // show shorter texts.
            ASSERT_TRUE(WaitFor([&] { return FocusText().size() == 30; }, "the location field")) << FocusText();
            // The check of the field left, which fills the location, is queued behind the focus.
            Idle();
            EXPECT_EQ(Trim(FocusText()), c.place);
            MouseClick(Button(L"&SALVA"));
            ASSERT_TRUE(WaitFor([&] { return !TopDialog(); }, "the dialog to close"));
            // The task closes its handle once the dialog has gone.
            ASSERT_TRUE(WaitFor([] { return Tables::Find("BRU_1") == nullptr; }, "the task's handle to close"));
        }
        EXPECT_EQ(Boxes(), (std::vector<std::string>(3, "Prestiti/Restituzioni Bruvano Salvato !")));
    });
    // One movement from Add plus the three saves makes four. The saves sit at i + 1.
    auto v = StoredMoves();
    ASSERT_EQ(v.size(), 4u);
    // The stored lent and returned counts for each case, with the empty texts stored as 0.
    const double stored[3][2] = {{5, 0}, {0, 4}, {3, 2}};
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(v[i + 1].code, 42);
        EXPECT_EQ(v[i + 1].lent, stored[i][0]);
        EXPECT_EQ(v[i + 1].returned, stored[i][1]);
        EXPECT_EQ(v[i + 1].place, cases[i].place);
        EXPECT_EQ(v[i + 1].name, "ROSSI MARIO");
        EXPECT_EQ(v[i + 1].date, Date::Today().Format());
    }
}

// The counts reached with the real mouse and typed on the keyboard are the counts stored: a
// click on "BRUVANO RESI" showing 0, Home and 7; a click on "BRUVANO DATI" showing 0 and 10.
TEST_F(MovementWin, CountsTypedAfterAClickAreStoredAsTyped) {
    RunGui([&] {
        HookBoxes();
        ASSERT_TRUE(NewMovementFor42([] { RunTask("BRV_NEW"); }));
        HWND dlg = TopDialog();
        HWND dati = Focus();
        // With FALSE, GetNextDlgTabItem gives the next tab stop after bins lent, which is the
        // returned bins field. The call is read on the GUI thread.
        HWND resi = testgui::Read<HWND>([dlg, dati] { return GetNextDlgTabItem(dlg, dati, FALSE); });
        ASSERT_EQ(Trim(TextOf(resi)), "0");
        Front(dlg);
        // A real mouse click and then Home. The wait below requires the field to read exactly 7,
        // not 7 joined to the 0 it showed.
        MouseClick(resi);
        PressKey(VK_HOME);
        TypeText("7");
        ASSERT_TRUE(WaitFor([resi] { return Trim(TextOf(resi)) == "7"; }, "7 typed")) << TextOf(resi);
        MouseClick(dati);
        // Typing starts only once the click has given the focus to bins lent. Otherwise "10" could
        // go into the returned field.
        ASSERT_TRUE(WaitFocus([dati](HWND f) { return f == dati; }, "the bins lent clicked"));
        TypeText("10");
        ASSERT_TRUE(WaitFor([dati] { return Trim(TextOf(dati)) == "10"; }, "10 typed")) << TextOf(dati);
        MouseClick(Button(L"&SALVA"));
        ASSERT_TRUE(WaitFor([&] { return !TopDialog(); }, "the dialog to close"));
        EXPECT_EQ(Boxes(), (std::vector<std::string>{"Prestiti/Restituzioni Bruvano Salvato !"}));
    });
    auto v = StoredMoves();
    ASSERT_EQ(v.size(), 1u);
    EXPECT_EQ(v[0].lent, 10);
    EXPECT_EQ(v[0].returned, 7);
}

TEST_F(MovementWin, NoBinsGivenOrReturnedStoresNothing) {
    RunGui([&] {
        HookBoxes();
        // Called directly, not as a task. With both counts left at 0, saving closes the dialog
        // with no box shown and no record.
        ASSERT_TRUE(NewMovementFor42([] { BRV_NEW(); }));
        Click(Button(L"&SALVA"));
        ASSERT_TRUE(WaitFor([&] { return !TopDialog(); }, "the dialog to close"));
        EXPECT_TRUE(Boxes().empty());
    });
    EXPECT_TRUE(StoredMoves().empty());
}

TEST_F(MovementWin, ViewOnlyOperatorIsRefused) {
    RunGui([&] {
        HookBoxes();
        // At level 0 BRV_NEW refuses with kNoPermission and returns false. Level 9 is put back
        // before the test ends.
        Prg().PRG_LVOP = 0;
        bool result = true;
        OnGui([&] { result = BRV_NEW(); });
        EXPECT_FALSE(result);
        EXPECT_EQ(Boxes(), (std::vector<std::string>{kNoPermission}));
        Prg().PRG_LVOP = 9;
    });
}

// An operator who may only view gets the movement read-only under the requested title.
TEST_F(MovementWin, ViewOnlyOperatorSeesTheChangeReadOnly) {
    Add({{"01-10-2024", 3, 0, "A3", false, 42, "ROSSI MARIO"}});
    RunGui([&] {
        bool done = false;
        OnGui([&] {
            // The descriptor is put on the single movement, and the level is lowered in the same
            // GUI call, so the change dialog opens for a view-only operator.
            d = MovementDescriptor();
            d.cAlias = APRI_DB(kMovementsTable);
            d.Table()->GoTop();
            Prg().PRG_LVOP = 0;
        });
        Open(kModeChange, done);
        ASSERT_TRUE(DialogTitled("Modifica Prestito/Restituzione Bruvano"));
        // The missing &AGGIORNA and the present &ESCI show that the dialog cannot save.
        EXPECT_EQ(Button(L"&AGGIORNA"), nullptr);
        ASSERT_NE(Button(L"&ESCI"), nullptr);
        Click(Button(L"&ESCI"));
        ASSERT_TRUE(WaitFor([&] { return done; }, "the dialog to close"));
        OnGui([] { Prg().PRG_LVOP = 9; });
    });
}

TEST_F(MovementWin, NegativeCountIsRefused) {
    RunGui([&] {
        HookBoxes();
        ASSERT_TRUE(NewMovementFor42([] { BRV_NEW(); }));
        HWND lent = Focus();
        // A typed "-3" followed by Tab draws the kNegativeBins box, and the focus stays in the
        // field.
        Type("-3");
        Key(VK_TAB);
        ASSERT_TRUE(WaitFor([&] { return !Boxes().empty(); }, "the refusal"));
        EXPECT_EQ(Boxes(), (std::vector<std::string>{kNegativeBins}));
        Idle();
        EXPECT_EQ(Focus(), lent);
        // Closing without a save leaves the table empty.
        EndTopDialog();
    });
    EXPECT_TRUE(StoredMoves().empty());
}

// A hot key pressed while typing acts on the typed count.
TEST_F(MovementWin, HotKeyTakesTheTypedText) {
    RunGui([&] {
        double seen = -1;
        OnGui([&] {
            // The handler reads the variable of whatever field has the focus. If LinkedObject's
            // object is not a TGet, seen stays at -1 and the wait below fails.
            SETKEY(VK_F9, [&](const std::string&, int, TWindow*) -> Answer {
                // The bins field's variable, as the hot key's routine would read it.
                if (auto* field = dynamic_cast<TGet*>(LinkedObject(GetFocus()).get()))
                    seen = field->VarGet().Number();
                return 0;
            });
        });
        ASSERT_TRUE(NewMovementFor42([] { BRV_NEW(); }));
        Type("7");
        Key(VK_F9);
        ASSERT_TRUE(WaitFor([&] { return seen >= 0; }, "the hot key"));
        // The focus never left the field, yet the handler sees 7: the typed text reached the
        // variable before the hot key ran.
        EXPECT_EQ(seen, 7);
        EndTopDialog();
    });
}

// A disk that fills up under the memo files: writes to them fail while `full` holds.
class FullDisk {
public:
    FullDisk() {
        api_ = OsPlatform();
        api_.open = [](const char* path, bool create, OsFile** out) {
            const int rc = OsPlatform().open(path, create, out);
            const std::string p(path);
            // The comparison ignores case and looks only at the last four characters. Paths of
            // four characters or fewer are never recorded, and neither are failed opens (rc not
            // 0).
            if (!rc && p.size() > 4 && _stricmp(p.c_str() + p.size() - 4, ".FPT") == 0) memos().push_back(*out);
            return rc;
        };
        api_.write = [](OsFile* f, uint64_t off, const void* buf, size_t n) {
            if (full && std::find(memos().begin(), memos().end(), f) != memos().end()) return 112;  // ERROR_DISK_FULL
            return OsPlatform().write(f, off, buf, n);
        };
        // api_ is a member, so the installed table lives until the destructor uninstalls it.
        OsInstall(&api_);
    }
    ~FullDisk() {
        try {
            // Tables are closed while the wrapper is still installed, and exceptions are swallowed
            // because a destructor must not throw.
            Tables::CloseAll();
        } catch (...) {
        }
        OsInstall(nullptr);
        memos().clear();
        full = false;
    }
    // Static so that the capture-free write lambda can read it. The test sets it around the first
    // save.
    static inline bool full = false;

private:
    static std::vector<OsFile*>& memos() {
        static std::vector<OsFile*> v;
        return v;
    }
    OsApi api_;
};

// A save the full disk refused, let go on from the error handler, then saved again once the
// disk has room, stores the movement once: the refused one is not written on the way.
TEST_F(MovementWin, ASaveTheFullDiskRefusedIsStoredOnceWhenSavedAgain) {
    FullDisk disk;
    std::vector<std::string> errors;
    RunGui([&] {
        HookBoxes();
        ExceptionSink before;
        OnGui([&] {
            // The previous sink is kept and put back at the end. Each exception's message is
            // recorded, and returning false lets the program go on.
            before = SetExceptionSink([&](std::exception_ptr p) {
                try {
                    std::rethrow_exception(p);
                } catch (const std::exception& e) {
                    errors.push_back(e.what());
                }
                return false;  // "CONTINUA"
            });
        });
        ASSERT_TRUE(NewMovementFor42([] { RunTask("BRV_NEW"); }));
        HWND dlg = TopDialog();
        Type("4");
        // A note, so that the save writes to the memo file.
        const HWND tab = Descendants(dlg, "SysTabControl32").at(0);
        RECT r{};
        OnGui([&] { SendMessageW(tab, TCM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&r)); });
        ClickAt(tab, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
        HWND note = nullptr;
        ASSERT_TRUE(WaitFor(
            [&] {
                // The visible multiline edit control is the notes field.
                for (HWND e : Descendants(dlg, "Edit"))
                    if ((GetWindowLongW(e, GWL_STYLE) & ES_MULTILINE) && IsWindowVisible(e)) note = e;
                return note != nullptr;
            },
            "the notes page"));
        MouseClick(note);
        TypeText("consegnati al piazzale");
        // Set just before the first save, so only that save's memo writes fail.
        FullDisk::full = true;
        MouseClick(Button(L"&SALVA"));
        ASSERT_TRUE(WaitFor([&] { return testgui::Read<bool>([&] { return !errors.empty(); }); },
                            "the error of the full disk"));
        FullDisk::full = false;
        // After the refused save the dialog must still be up, holding what was typed.
        ASSERT_EQ(TopDialog(), dlg) << "the dialog went away with what was typed";
        MouseClick(Button(L"&SALVA"));
        ASSERT_TRUE(WaitFor([&] { return !TopDialog(); }, "the dialog to close"));
        EXPECT_EQ(Boxes(), (std::vector<std::string>{"Prestiti/Restituzioni Bruvano Salvato !"}));
        OnGui([&] { SetExceptionSink(before); });
    });
    // Exactly one error, naming the full disk, and exactly one stored movement with 4 lent. The
    // refused save left no record behind.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("disco pieno"), std::string::npos) << errors[0];
    auto v = StoredMoves();
    ASSERT_EQ(v.size(), 1u);
    EXPECT_EQ(v[0].lent, 4);
}

// Alt+S saves what the bins field shows, though the focus never left it.
TEST_F(MovementWin, AltLetterSavesTheTypedCount) {
    RunGui([&] {
        HookBoxes();
        ASSERT_TRUE(NewMovementFor42([] { BRV_NEW(); }));
        Type("5");
        HWND field = Focus();
        // Alt+S sent as raw messages. Bit 29 of lParam marks Alt as held, and the key-up also sets
        // bits 30 and 31 (key was down, key is being released).
        PostMessageW(field, WM_SYSKEYDOWN, 'S', LPARAM(1) << 29);
        PostMessageW(field, WM_SYSCHAR, 's', LPARAM(1) << 29);
        PostMessageW(field, WM_SYSKEYUP, 'S', (LPARAM(1) << 29) | (LPARAM(3) << 30));
        ASSERT_TRUE(WaitFor([&] { return !TopDialog(); }, "the dialog to close"));
        EXPECT_EQ(Boxes(), (std::vector<std::string>{"Prestiti/Restituzioni Bruvano Salvato !"}));
    });
    auto v = StoredMoves();
    ASSERT_EQ(v.size(), 1u);
    EXPECT_EQ(v[0].lent, 5);
}

// Changing a movement keeps its stored location when the returned-bins field is left; a
// return without one is pre-filled, a loan without one stays so.
TEST_F(MovementWin, ChangeKeepsTheStoredLocation) {
    // Two returns at A3 and B7, a return with no location, and a loan with no location.
    Add({{"01-10-2024", 0, 6, "A3", false, 42, "ROSSI MARIO"},
         {"02-10-2024", 0, 2, "B7", false, 42, "ROSSI MARIO"},
         {"03-10-2024", 0, 3, "", false, 42, "ROSSI MARIO"},
         {"04-10-2024", 4, 0, "", false, 42, "ROSSI MARIO"}});
    const struct {
        uint32_t recno;
        const char* lent;
        const char* place;
    } cases[] = {{1, "0", "A3"}, {2, "0", "B7"}, {3, "0", "B7"}, {4, "4", ""}};
    RunGui([&] {
        HookBoxes();
        bool done = false;
        OnGui([&] {
            d = MovementDescriptor();
            d.cAlias = APRI_DB(kMovementsTable);
        });
        for (const auto& c : cases) {
            SCOPED_TRACE(c.recno);
            // The descriptor's table is moved to the record before each change dialog opens.
            OnGui([&] { d.Table()->Goto(c.recno); });
            Open(kModeChange, done);
            ASSERT_TRUE(DialogTitled("Modifica Prestito/Restituzione Bruvano"));
            // The first Tab reaches bins lent, which shows the stored count. Two more Tabs reach
            // the location field.
            Key(VK_TAB);
            ASSERT_TRUE(WaitFor([&] { return Trim(FocusText()) == c.lent; }, "the bins lent field"));
            Key(VK_TAB);
            Key(VK_TAB);
            ASSERT_TRUE(WaitFor([&] { return FocusText().size() == 30; }, "the location field"));
            Idle();
            EXPECT_EQ(Trim(FocusText()), c.place);
            Click(Button(L"&AGGIORNA"));
            ASSERT_TRUE(WaitFor([&] { return done; }, "the dialog to close"));
        }
        EXPECT_EQ(Boxes(), (std::vector<std::string>(4, "Modifiche Salvate !")));
    });
    auto v = StoredMoves();
    ASSERT_EQ(v.size(), 4u);
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(v[i].place, cases[i].place) << i;
}

// A loan whose notes were cut in BRUVANO.FPT, opened for a change from the list with F2: the
// error handler is told and lets it go on (CONTINUA); the dialog opens with the notes empty
// and says on their page that they cannot be read; saved without touching them, the movement
// takes the change and the stored notes stay as they were.
TEST_F(MovementWin, UnreadableNotesOpenEmptyWithAWordAndStayAsTheyAre) {
    Add({{"01-10-2024", 10, 0, "", false, 42, "ROSSI MARIO"}});
    std::string stored;
    {
        Handle* h = OpenedTable(APRI_DB(kMovementsTable));
        ASSERT_TRUE(h->Lock());
        h->Put("NOTE", Value(std::string(300, 'n')));
        h->Commit();
        stored = h->GetRaw("NOTE");
        h->Close();
    }
    std::filesystem::resize_file("BRUVANO.FPT", std::filesystem::file_size("BRUVANO.FPT") - 200);
    std::vector<ErrorObject> raised;
    RunGui([&] {
        HookBoxes();
        ErrorHandler before;
        std::shared_ptr<TMdiFrame> frame;
        OnGui([&] {
            // Every error is recorded, and returning false lets the program go on.
            before = SetErrorHandler([&](const ErrorObject& e) {
                raised.push_back(e);
                return Value(false);  // "&CONTINUA"
            });
            // A real MDI frame. BRV_BRW opens the movements list in it as the active child.
            frame = TMdiFrame::New({.nBottom = 700, .nRight = 1000, .cTitle = "Gestione Bruvano", .lPixel = true});
            SetMainWindow(frame);
            frame->Activate();
            BRV_BRW();
        });
        // F2 goes to the list's client window, brought to the front and given the focus.
        HWND brw = testgui::Read<HWND>([&] { return frame->oWndClient->GetActive()->oClient->hWnd; });
        Front(GetAncestor(brw, GA_ROOT));
        OnGui([brw] { SetFocus(brw); });
        PressKey(VK_F2);
        ASSERT_TRUE(DialogTitled("Modifica Prestito/Restituzione Bruvano"));
        HWND dlg = TopDialog();
        // Opening the dialog raises exactly one error, naming BRUVANO.FPT.
        ASSERT_EQ(testgui::Read<size_t>([&] { return raised.size(); }), 1u);
        EXPECT_NE(raised[0].fileName.find("BRUVANO.FPT"), std::string::npos) << raised[0].fileName;
        EXPECT_NE(raised[0].description.find("Verifica Archivi"), std::string::npos) << raised[0].description;

        // The notes page, chosen with the mouse: the field is empty, the word beneath it whole.
        const HWND tab = Descendants(dlg, "SysTabControl32").at(0);
        RECT r{};
        OnGui([&] { SendMessageW(tab, TCM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&r)); });
        Front(dlg);
        ClickAt(tab, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
        HWND note = nullptr, word = nullptr;
        ASSERT_TRUE(WaitFor(
            [&] {
                for (HWND e : Descendants(dlg, "Edit"))
                    if ((GetWindowLongW(e, GWL_STYLE) & ES_MULTILINE) && IsWindowVisible(e)) note = e;
                for (HWND l : Descendants(dlg, "Static"))
                    if (TextOf(l) == kNotesUnreadableWord && IsWindowVisible(l)) word = l;
                return note && word;
            },
            "the notes page with its word"));
        EXPECT_EQ(TextOf(note), "");
        // DT_CALCRECT measures the word in the label's own font. The word is whole when it fits
        // the label's client rectangle and the label's top lies at or below the field's bottom,
        // both taken in screen coordinates.
        const bool whole = testgui::Read<bool>([word, note] {
            RECT box{}, need{}, field{}, label{};
            GetClientRect(word, &box);
            HDC dc = GetDC(word);
            HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(word, WM_GETFONT, 0, 0)));
            DrawTextW(dc, Widen(kNotesUnreadableWord).c_str(), -1, &need, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
            SelectObject(dc, old);
            ReleaseDC(word, dc);
            GetWindowRect(note, &field);
            GetWindowRect(word, &label);
            return need.right <= box.right && need.bottom <= box.bottom && label.top >= field.bottom;
        });
        EXPECT_TRUE(whole) << "the word is cut or lies over the notes";

        MouseClick(Button(L"&AGGIORNA"));
        ASSERT_TRUE(WaitFor([&] { return !TopDialog(); }, "the dialog to close"));
        EXPECT_EQ(Boxes(), (std::vector<std::string>{"Modifiche Salvate !"}));
        OnGui([&] {
            frame->oWndClient->GetActive()->End();
            SetErrorHandler(before);
        });
        Idle();
    });
    Handle* h = OpenedTable(APRI_DB(kMovementsTable));
    ASSERT_NE(h, nullptr);
    h->GoTop();
    // The raw note is unchanged and the lent count is still 10.
    EXPECT_EQ(h->GetRaw("NOTE"), stored);
    EXPECT_EQ(h->Get("DATI").Number(), 10);
    h->Close();
}

TEST_F(MovementWin, ListShowsDateOrderAndSearchFindsAProducer) {
    // Added out of date order. The list must show them by date.
    Add({{"05-10-2024", 3, 0, "", false, 7, "VERDI LUCA"},
         {"01-10-2024", 2, 0, "", false, 42, "ROSSI MARIO"},
         {"03-10-2024", 0, 1, "C1", true, 9, "BIANCHI ANNA"}});
    RunGui([&] {
        std::shared_ptr<TMdiFrame> frame;
        OnGui([&] {
            frame = TMdiFrame::New({.nBottom = 700, .nRight = 1000, .cTitle = "Gestione Bruvano", .lPixel = true});
            SetMainWindow(frame);
            frame->Activate();
            BRV_BRW();
        });
        // Reads the active MDI child afresh on each call.
        auto list = [&] { return testgui::Read<std::shared_ptr<TMdiChild>>([&] { return frame->oWndClient->GetActive(); }); };
        ASSERT_NE(list(), nullptr);
        EXPECT_EQ(testgui::Read<std::string>([&] { return list()->GetText(); }),
                  "PRESTITO/RESTITUZIONE BRUVANO - [ 3 Prestiti/Restituzioni Bruvano ]");
        auto current = [&] {
            return testgui::Read<std::string>([&] {
                auto brw = std::dynamic_pointer_cast<TWBrowse>(list()->oClient);
                return Trim(brw->Table()->Get("DESFOR").Text());
            });
        };
        auto rows = [&] {
            return testgui::Read<std::vector<std::string>>([&] {
                auto brw = std::dynamic_pointer_cast<TWBrowse>(list()->oClient);
                Handle* h = brw->Table();
                std::vector<std::string> v;
                const uint32_t at = h->RecNo();
                // Walks the table from the top, painting each row through bLine and bClrText, then
                // returns to where it was. A text colour of (0, 128, 0) adds "|green".
                for (h->GoTop(); !h->Eof(); h->Skip(1)) {
                    auto line = brw->bLine(*brw);
                    const bool green = brw->bClrText() == MakeRgb(0, 128, 0);
                    v.push_back(line[0].Text() + "|" + line[1].Text() + "|" + Trim(line[2].Text()) + "|" +
                                Trim(line[3].Text()) + "|" + line[6].Text() + (green ? "|green" : ""));
                }
                h->Goto(at);
                return v;
            });
        };
        // Only the movement added as milled comes out green.
        EXPECT_EQ(rows(), (std::vector<std::string>{"01-10-2024|ROSSI MARIO |2|0|", "03-10-2024|BIANCHI ANNA |0|1||green",
                                                     "05-10-2024|VERDI LUCA |3|0|"}));
        EXPECT_EQ(current(), "ROSSI MARIO");
        // A letter typed in the list opens the search seeded with it.
        HWND brwWnd = testgui::Read<HWND>([&] { return list()->oClient->hWnd; });
        // The letter V opens the search seeded with it, so typing "ERDI" makes VERDI.
        Key('V', brwWnd);
        ASSERT_TRUE(DialogTitled("Ricerca Prestito/Restituzione Bruvano"));
        Type("ERDI");
        Key(VK_RETURN);
        ASSERT_TRUE(WaitFor([&] { return !TopDialog() || TextOf(TopDialog()) != "Ricerca Prestito/Restituzione Bruvano"; },
                            "the search to close"));
        Idle();
        // 2000 is passed to WaitFor as its time limit.
        EXPECT_TRUE(WaitFor([&] { return current() == "VERDI LUCA"; }, "the producer found", 2000)) << current();
        OnGui([&] { list()->End(); });
        Idle();
        // Closing the list must also close its handle BRU_1.
        EXPECT_EQ(testgui::Read<int>([] { return Tables::Find("BRU_1") ? 1 : 0; }), 0);
    });
}

}  // namespace
}  // namespace bruvano
