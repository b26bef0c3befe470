/*
 * Checks how a movement is saved, changed and deleted through BRV_REG and read back through
 * BRV_RIE, and checks the pure rules behind the entry dialog. Each fixture test starts from an
 * empty movements table and one descriptor whose alias is opened on it. Every message box a save
 * shows takes its reply from `answers`, and the test reads the shown boxes back from `boxes`. A
 * save with no queued reply therefore depends on the fixture's default. The last tests need no
 * table and call the rule functions directly.
 */
#include "bins/movement_entry.h"

#include <gtest/gtest.h>

#include "bins/movements_fixture.h"

#include <deque>
#include <filesystem>
#include <fstream>

#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "bins/movements.h"
#include "gui/error.h"
#include "shell/settings.h"
#include "shell/shell_fixture.h"
#include "shell/tables.h"

namespace bruvano {
namespace {

using test::ShellTest;

class MovementEntry : public ShellTest {
protected:
    // The table must exist before APRI_DB opens it for the descriptor. The ASSERT ends the test at
    // once if the alias could not be opened, so no later step uses a null handle.
    void SetUp() override {
        ShellTest::SetUp();
        test::CreateMovementsTable();
        d = MovementDescriptor();
        d.cAlias = APRI_DB(kMovementsTable);
        ASSERT_NE(d.Table(), nullptr);
    }
    // Buffers for a movement of producer `code` in new mode, dated 15-10-2024, with a fixed name
    // and city. Only the lent and returned counts vary between tests.
    MovementBuffers Loan(double code, double lent, double returned) {
        MovementBuffers b = NewMovementBuffers(kModeNew, *Date::Parse("15-10-2024"));
        b.aCODFOR = code;
        b.aDESFOR = "ROSSI MARIO";
        b.aCITTA = "BARI";
        b.aDATI = lent;
        b.aRESI = returned;
        return b;
    }
    // A failed count gives -1, so it never equals an expected count such as 0 or 1.
    long Count() { return CountMovements().value_or(-1); }

    ListDescriptor d;
    struct : TextLabel {
        void SetText(const std::string&) override {}
    } label_;
    struct : ProgressMeter {
        void Set(double) override {}
    } meter_;
};

TEST_F(MovementEntry, NewMovementIsStoredWithItsMessage) {
    MovementBuffers b = Loan(42, 5, 0);
    b.aLOCAZIO = "A3";
    b.aNUMERI = "1-5";
    b.aNOTE = "consegnati";
    // The reply to the information box that follows the save.
    answers.push_back(true);
    EXPECT_TRUE(BRV_REG(kModeNew, d, b));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].kind, gui::MsgKind::Info);
    EXPECT_EQ(boxes[0].text, "Prestiti/Restituzioni Bruvano Salvato !");

    Handle* h = d.Table();
    h->GoTop();
    MovementBuffers r;
    ASSERT_TRUE(BRV_RIE(*h, r));
    EXPECT_EQ(r.aDATAREG.Format(), "15-10-2024");
    EXPECT_EQ(r.aDATI, 5);
    EXPECT_EQ(r.aRESI, 0);
    // Locations come back padded to their 30-character field.
    EXPECT_EQ(r.aLOCAZIO, "A3" + std::string(28, ' '));
    EXPECT_EQ(r.aNOTE, "consegnati");
    EXPECT_EQ(r.aCODFOR, 42);
    // The search code is the producer code right-aligned in six characters: 42 gives four blanks,
    // then "42".
    EXPECT_EQ(r.aSRCFOR, "    42");
    EXPECT_EQ(r.aDESFOR.substr(0, 12), "ROSSI MARIO ");
    EXPECT_FALSE(r.aMOLE);
    EXPECT_TRUE(r.aDATAMOLE.Empty());
    EXPECT_EQ(Count(), 1);
}

// With nothing lent and nothing returned, the save is refused before any box, so no reply is
// queued. One queued reply then suffices for the valid return below.
TEST_F(MovementEntry, NoBinsNoRecordAndNoMessage) {
    EXPECT_FALSE(BRV_REG(kModeNew, d, Loan(42, 0, 0)));
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(Count(), 0);
    // A return alone is a movement.
    answers.push_back(true);
    EXPECT_TRUE(BRV_REG(kModeNew, d, Loan(42, 0, 3)));
    EXPECT_EQ(Count(), 1);
}

TEST_F(MovementEntry, MilledMarkKeepsOrClearsTheMillingDate) {
    Handle* h = d.Table();
    MovementBuffers b = Loan(7, 2, 0);
    b.aMOLE = true;
    b.aDATAMOLE = *Date::Parse("01-11-2024");  // loaded from a movement milled elsewhere
    // Three replies, one for each of the three saves' boxes.
    answers = {true, true, true};
    ASSERT_TRUE(BRV_REG(kModeNew, d, b));
    EXPECT_EQ(h->Get("DATAMOLE").AsDate().Format(), "01-11-2024");

    MovementBuffers r;
    ASSERT_TRUE(BRV_RIE(*h, r));
    r.aMOLE = false;
    // Clearing the milled mark in change mode also clears the stored milling date.
    ASSERT_TRUE(BRV_REG(kModeChange, d, r));
    EXPECT_FALSE(h->Get("MOLE").Logical());
    EXPECT_TRUE(h->Get("DATAMOLE").AsDate().Empty());
    EXPECT_EQ(boxes.back().text, "Modifiche Salvate !");

    // Ticked in the dialog: milled without a date.
    ASSERT_TRUE(BRV_RIE(*h, r));
    // Setting the mark again does not invent a date: DATAMOLE stays empty.
    r.aMOLE = true;
    ASSERT_TRUE(BRV_REG(kModeChange, d, r));
    EXPECT_TRUE(h->Get("MOLE").Logical());
    EXPECT_TRUE(h->Get("DATAMOLE").AsDate().Empty());
}

// A second handle locks the only record. Both change and delete then ask Retry/Cancel once, and
// Cancel makes BRV_REG return false. DATI afterwards is still 5, so neither mode wrote anything.
TEST_F(MovementEntry, RefusedLockChangesNothingAndSaysNothing) {
    answers.push_back(true);
    ASSERT_TRUE(BRV_REG(kModeNew, d, Loan(42, 5, 0)));
    Handle* other = OpenedTable(APRI_DB(kMovementsTable));
    other->GoTop();
    ASSERT_TRUE(other->Lock());
    Handle* h = d.Table();
    h->GoTop();
    MovementBuffers r;
    ASSERT_TRUE(BRV_RIE(*h, r));
    r.aDATI = 9;
    for (int mode : {kModeChange, kModeDelete}) {
        boxes.clear();
        answers.push_back(false);  // Cancel on the Retry/Cancel question
        EXPECT_FALSE(BRV_REG(mode, d, r)) << mode;
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].kind, gui::MsgKind::RetryCancel);
    }
    other->Unlock();
    h->GoTop();
    EXPECT_EQ(h->Get("DATI").Number(), 5);
    EXPECT_EQ(Count(), 1);
}

// Delete works on the record the table handle is on, so the buffers can be empty. A deleted
// movement no longer counts.
TEST_F(MovementEntry, DeleteHidesTheMovement) {
    answers = {true, true};
    ASSERT_TRUE(BRV_REG(kModeNew, d, Loan(42, 5, 0)));
    d.Table()->GoTop();
    EXPECT_TRUE(BRV_REG(kModeDelete, d, MovementBuffers{}));
    EXPECT_EQ(boxes.back().text, "Prestiti/Restituzioni Bruvano Cancellato !");
    EXPECT_EQ(Count(), 0);
    // On an empty list there is nothing to change or delete.
    d.Table()->GoTop();
    // GoTop finds no movement that is not deleted, so the change is refused.
    EXPECT_FALSE(BRV_REG(kModeChange, d, Loan(42, 1, 0)));
}

// Two workstations' handles lending at once: both movements land, and each balance counts
// what the other has committed.
TEST_F(MovementEntry, TwoHandlesAppendAndSeeEachOther) {
    // A second descriptor with its own alias, so the two saves below go through different handles
    // on the same file.
    ListDescriptor e = MovementDescriptor();
    e.cAlias = APRI_DB(kMovementsTable);
    answers = {true, true, true};
    ASSERT_TRUE(BRV_REG(kModeNew, d, Loan(42, 5, 0)));
    ASSERT_TRUE(BRV_REG(kModeNew, e, Loan(42, 3, 0)));
    ASSERT_TRUE(BRV_REG(kModeNew, d, Loan(42, 0, 2)));
    EXPECT_EQ(Count(), 3);
    // Balance 5 + 3 lent minus 2 returned gives 6. The handle `d` saw the loan made through `e`.
    EXPECT_EQ(ProducerBinStatus(42)->balance, 6);
}

#ifndef _WIN32
// Two workstations lending at the same time: every movement of both lands, and the balance
// counts them all.
TEST_F(MovementEntry, TwoProcessesLendAtOnce) {
    // Tables are closed before forking, and each child opens its own handle through APRI_DB.
    Tables::CloseAll();
    const int kEach = 60;
    auto lend = [&](double code) {
        pid_t pid = fork();
        if (pid == 0) {
            // Boxes in the child are answered by a hook, since the parent's reply queue is not
            // read there.
            gui::SetMsgBoxHook([](const gui::MsgBoxRequest&) { return true; });
            int saved = 0;
            try {
                ListDescriptor mine = MovementDescriptor();
                mine.cAlias = APRI_DB(kMovementsTable);
                for (int i = 0; i < kEach; ++i) saved += BRV_REG(kModeNew, mine, Loan(code, 2, 1)) ? 1 : 0;
                Tables::CloseAll();
            } catch (...) {
            }
            // Exit status 0 only if all 60 saves succeeded. An exception leaves `saved` short and
            // gives 1.
            _exit(saved == kEach ? 0 : 1);
        }
        return pid;
    };
    const pid_t a = lend(42), b = lend(42);
    for (pid_t p : {a, b}) {
        int st = 0;
        waitpid(p, &st, 0);
        EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0);
    }
    EXPECT_EQ(Count(), 2 * kEach);
    // Each movement lends 2 and returns 1, a net of 1. So 2 × 60 movements give a balance of 120.
    EXPECT_EQ(ProducerBinStatus(42)->balance, 2 * kEach);
}
#endif

// Notes that cannot be read go to the run-time error handler with the file and the remedy;
// its retry reads again, its default loads the movement whole but for empty notes, and a
// save that leaves them alone keeps the stored reference (the archive check clears it). New
// notes typed over them are written. An untouched note is never written again.
TEST_F(MovementEntry, UnreadableNotesLoadEmptyAndStayAsTheyAre) {
    namespace fs = std::filesystem;
    // The first two cases overwrite the note's reference in the record; the third shortens the
    // memo file.
    const struct {
        const char* damage;
        const char* file;
        bool retried;
    } cases[] = {{"a block past the file's end", "BRUVANO.FPT", false},
                 {"a reference that is no number", "BRUVANO.DBF", false},
                 {"the memo file cut inside the note", "BRUVANO.FPT", true}};  // last: no memo is written after it
    std::vector<gui::ErrorObject> raised;
    std::deque<bool> retries;
    // The handler records every raised error and answers retry from the front of `retries`. An
    // empty queue gives false, which takes the default.
    const gui::ErrorHandler before = gui::SetErrorHandler([&](const gui::ErrorObject& e) {
        raised.push_back(e);
        const bool retry = !retries.empty() && retries.front();
        if (!retries.empty()) retries.pop_front();
        return Value(retry);
    });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.damage);
        Handle* h = d.Table();
        MovementBuffers b = Loan(42, 10, 0);
        // 300 characters, so the note is stored in the memo file rather than inline.
        b.aNOTE = std::string(300, 'n');
        answers = {true, true, true, true};
        ASSERT_TRUE(BRV_REG(kModeNew, d, b));
        MovementBuffers r;
        ASSERT_TRUE(BRV_RIE(*h, r));
        EXPECT_TRUE(r.lNoteRead);
        r.aRESI = 1;
        // A change that leaves the note untouched must not grow the memo file.
        const auto fpt = fs::file_size("BRUVANO.FPT");
        ASSERT_TRUE(BRV_REG(kModeChange, d, r));
        EXPECT_EQ(fs::file_size("BRUVANO.FPT"), fpt);

        if (c.retried) {
            // Removing 200 bytes cuts the file inside the 300-character note written last.
            fs::resize_file("BRUVANO.FPT", fpt - 200);
        } else {
            // The reference written into the file as another program would leave it.
            const uint32_t recno = h->RecNo();
            const std::streamoff at = h->Field(h->FieldPos("NOTE")).offset;
            Tables::CloseAll();
            std::fstream f("BRUVANO.DBF", std::ios::binary | std::ios::in | std::ios::out);
            unsigned char head[12] = {};
            f.read(reinterpret_cast<char*>(head), sizeof head);
            // The DBF header keeps its length in bytes 8–9 and the record length in bytes 10–11,
            // low byte first. With a header of 610, records of 378 and recno 3, the field starts
            // at 610 + 2 × 378 + at.
            f.seekp(head[8] + 256 * head[9] + (recno - 1) * (head[10] + 256 * head[11]) + at);
            // Ten characters over the reference: one that is not a number for the DBF case, and a
            // block number far past the end for the memo case.
            f << (c.file == std::string("BRUVANO.DBF") ? "   12x4567" : "0000999999");
            f.close();
            d.cAlias = APRI_DB(kMovementsTable);
            h = d.Table();
            ASSERT_NE(h, nullptr);
            h->Goto(recno);
        }
        const std::string ref = h->GetRaw("NOTE");
        raised.clear();
        // In the retried case the first error asks retry, and the second, raised by the repeated
        // read, takes the default.
        retries = {c.retried, false};
        ASSERT_TRUE(BRV_RIE(*h, r));
        // One raised error, or two when a retry read the truncated file again.
        ASSERT_EQ(raised.size(), c.retried ? 2u : 1u);
        EXPECT_TRUE(raised[0].canRetry);
        EXPECT_TRUE(raised[0].canDefault);
        EXPECT_EQ(fs::path(raised[0].fileName).filename(), c.file);
        EXPECT_NE(raised[0].description.find("eseguire la Verifica Archivi"), std::string::npos)
            << raised[0].description;
        EXPECT_FALSE(r.lNoteRead);
        EXPECT_EQ(r.aNOTE, "");
        EXPECT_EQ(r.aDATI, 10);
        EXPECT_EQ(r.aRESI, 1);

        r.aRESI = 2;
        ASSERT_TRUE(BRV_REG(kModeChange, d, r));
        EXPECT_EQ(h->Get("RESI").Number(), 2);
        // Saving other fields leaves the unreadable reference exactly as stored.
        EXPECT_EQ(h->GetRaw("NOTE"), ref);
        if (!c.retried) {
            // The memo file itself is whole: new notes take the place of the unreadable ones.
            r.aNOTE = "riletti";
            ASSERT_TRUE(BRV_REG(kModeChange, d, r));
            MovementBuffers again;
            ASSERT_TRUE(BRV_RIE(*h, again));
            EXPECT_TRUE(again.lNoteRead);
            EXPECT_EQ(again.aNOTE, "riletti");
        }
        // Saves showed one box each: new, two changes, and a third change when notes were retyped;
        // that gives 4, or 3 in the retried case.
        EXPECT_EQ(boxes.size(), c.retried ? 3u : 4u);
        boxes.clear();
        answers.clear();
    }
    gui::SetErrorHandler(before);
}

// Zero and positive counts pass with no refusal; any negative count is refused with kNegativeBins.
TEST(MovementRules, BinCountsAreNeverNegative) {
    EXPECT_FALSE(BinCountRefusal(0));
    EXPECT_FALSE(BinCountRefusal(12));
    ASSERT_TRUE(BinCountRefusal(-1));
    EXPECT_EQ(*BinCountRefusal(-1), kNegativeBins);
}

// The pre-fill comes only with returned bins, and never replaces a stored location when
// changing a movement.
TEST(MovementRules, LocationPrefillOnlyForReturnsAndNeverOverAStoredOne) {
    // Both locations fill the 30-character field: one all blanks, one "A3" then 28 blanks.
    const std::string blank(30, ' '), stored = "A3" + std::string(28, ' ');
    struct Case {
        int mode;
        double returned;
        const std::string& location;
        bool applies;
    } cases[] = {
        {kModeNew, 4, blank, true},      {kModeNew, 4, stored, true},     {kModeChange, 4, blank, true},
        {kModeChange, 4, stored, false}, {kModeDelete, 4, blank, false},  {kModeView, 4, blank, false},
        {kModeNew, 0, blank, false},     {kModeNew, 0, stored, false},    {kModeChange, 0, blank, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LocationPrefillApplies(c.mode, c.returned, c.location), c.applies)
            << c.mode << " " << c.returned << " '" << c.location << "'";
}

// 0 is written as "nessun", 1 in the singular, and larger counts in the plural with a dot for
// thousands, as in 1.234.
TEST(MovementRules, CountedTitle) {
    EXPECT_EQ(MovementsTitle(0), "PRESTITO/RESTITUZIONE BRUVANO - [ nessun Prestito/Restituzione Bruvano ]");
    EXPECT_EQ(MovementsTitle(1), "PRESTITO/RESTITUZIONE BRUVANO - [ 1 Prestito/Restituzione Bruvano ]");
    EXPECT_EQ(MovementsTitle(1234), "PRESTITO/RESTITUZIONE BRUVANO - [ 1.234 Prestiti/Restituzioni Bruvano ]");
}

}  // namespace
}  // namespace bruvano
