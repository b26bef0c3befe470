/*
 * Tests the table-opening, record-locking and notice services against ShellTest's scripted
 * interface. Each TableServices test starts with a freshly created FORNITO table in the scratch
 * folder, and a second handle opened under the alias "OTHER" plays another user. The queued
 * answers decide each busy question, and every retry is counted as a wait on the fake clock, so a
 * five-second retry run costs no real time. HandleName and NoticeLayoutOf are checked as plain
 * functions without the fixture.
 */
#include "shell/tables.h"

#include <gtest/gtest.h>

#include <fstream>

#include "shell/shell_fixture.h"

namespace bruvano {
namespace {

using test::ShellTest;

// Every test of this fixture and of RecordLock starts with FORNITO holding a 6-digit numeric
// CODFOR and a 20-character DESFOR, with no records.
class TableServices : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        Tables::Create("FORNITO", {{"CODFOR", 'N', 6, 0}, {"DESFOR", 'C', 20, 0}});
    }
    // Another user: a handle that keeps the table exclusively.
    Handle* HoldExclusively() { return Tables::Open("FORNITO", "OTHER", true, 200); }
    // The hook fails any box that has no queued answer, so a caller of this check must have queued
    // exactly one answer for the single question.
    void ExpectOneBusyQuestion() {
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].kind, gui::MsgKind::RetryCancel);
        EXPECT_EQ(boxes[0].title, "Apertura Archivio");
        EXPECT_EQ(boxes[0].text, "L'Archivio FORNITO \xE8 occupato da un altro utente !");
    }
};

// Only the last path component counts, after either kind of separator, and a name shorter than
// three letters is kept whole, as "AB" gives "AB_2".
TEST(HandleNames, FirstThreeLettersAfterTheFolderAndTheSlot) {
    EXPECT_EQ(HandleName("FORNITO", 3), "FOR_3");
    EXPECT_EQ(HandleName("C:\\DATI\\BRUVANO", 12), "BRU_12");
    EXPECT_EQ(HandleName("dati/OPERATOR", 1), "OPE_1");
    EXPECT_EQ(HandleName("AB", 2), "AB_2");
}

// Slots are numbered from 1 and the lowest free one is taken. Once FOR_2 is closed, the next open
// gets 2 again rather than 4.
TEST_F(TableServices, NamesTheLowestFreeSlotAndOpensSharedUnlessModeIsOne) {
    const std::string a = APRI_DB("FORNITO");
    const std::string b = APRI_DB("FORNITO", 0);
    const std::string c = APRI_DB("FORNITO", 2);
    EXPECT_EQ(a, "FOR_1");
    EXPECT_EQ(b, "FOR_2");
    EXPECT_EQ(c, "FOR_3");
    for (const auto& n : {a, b, c}) {
        ASSERT_NE(OpenedTable(n), nullptr) << n;
        EXPECT_FALSE(OpenedTable(n)->Exclusive());
    }
    OpenedTable(b)->Close();
    EXPECT_EQ(APRI_DB("FORNITO"), "FOR_2");  // the freed slot is taken again
    // Every handle is closed first, so the exclusive open meets no shared user and asks no
    // question.
    Tables::CloseAll();

    const std::string x = APRI_DB("FORNITO", kModeExclusive);
    ASSERT_NE(OpenedTable(x), nullptr);
    EXPECT_TRUE(OpenedTable(x)->Exclusive());
    EXPECT_TRUE(boxes.empty());
}

// A false answer stops before any wait. The slot's name is still returned, but nothing is opened
// under it.
TEST_F(TableServices, CancelGivesUpAtOnceWithTheTableClosed) {
    ASSERT_NE(HoldExclusively(), nullptr);
    answers = {false};
    const std::string n = APRI_DB("FORNITO");
    EXPECT_EQ(n, "FOR_1");
    EXPECT_EQ(OpenedTable(n), nullptr);
    ExpectOneBusyQuestion();
    EXPECT_TRUE(ui.waits.empty());
}

// One retry answer covers the whole run. When the time runs out no second box appears, so the
// check still sees a single question.
TEST_F(TableServices, RetryTriesEveryTenthOfASecondForFiveSecondsThenSaysNothing) {
    ASSERT_NE(HoldExclusively(), nullptr);
    answers = {true};
    const std::string n = APRI_DB("FORNITO");
    EXPECT_EQ(OpenedTable(n), nullptr);
    ExpectOneBusyQuestion();
    // Tries at 0, 0.1 ... 5.1 s: the last wait is the one that takes the time past 5 s.
    EXPECT_EQ(ui.waits.size(), 51u);
    for (auto w : ui.waits) EXPECT_EQ(w, std::chrono::milliseconds(100));
}

// onWait gets the count of waits so far. Closing the other handle at the 20th wait lets the
// attempt right after it succeed, so exactly 20 waits are made.
TEST_F(TableServices, RetrySucceedsOnceTheOtherUserLetsGo) {
    Handle* other = HoldExclusively();
    ASSERT_NE(other, nullptr);
    ui.onWait = [&](int n) {
        if (n == 20) other->Close();  // after 2 s
    };
    answers = {true};
    const std::string n = APRI_DB("FORNITO");
    ASSERT_NE(OpenedTable(n), nullptr);
    EXPECT_EQ(ui.waits.size(), 20u);
    EXPECT_EQ(boxes.size(), 1u);
}

// A shared handle of another user blocks an exclusive open just as an exclusive handle blocks a
// shared one.
TEST_F(TableServices, AnExclusiveOpenMeetsASharedUser) {
    ASSERT_NE(Tables::Open("FORNITO", "OTHER", false, 200), nullptr);
    answers = {false};
    EXPECT_EQ(OpenedTable(APRI_DB("FORNITO", kModeExclusive)), nullptr);
    ExpectOneBusyQuestion();
}

// Only a busy table leads to a question. A missing file or a file that is not a table throws
// TableError at once.
TEST_F(TableServices, AFailureOtherThanABusyTableIsAnError) {
    EXPECT_THROW(APRI_DB("MANCANTE"), TableError);
    { std::ofstream("ROTTO.DBF") << "not a table at all, just some text long enough"; }
    EXPECT_THROW(APRI_DB("ROTTO"), TableError);
    EXPECT_TRUE(boxes.empty());
}

// The look-up's own handle: closed on the way out, by a return or an error, with the caller's
// table current again; a busy table or, when asked, any failing open leaves it empty.
TEST_F(TableServices, OwnHandleClosesHoweverTheLookUpEnds) {
    // The caller's handle is the one that must be current again after each OwnHandle ends.
    Handle* callers = OpenedTable(APRI_DB("FORNITO"));
    ASSERT_NE(callers, nullptr);
    std::string alias;
    {
        // OwnHandle opens a second handle of its own under its own alias, apart from the caller's.
        OwnHandle h("FORNITO");
        ASSERT_TRUE(h);
        alias = h.Alias();
        EXPECT_NE(h.get(), callers);
        EXPECT_EQ(Tables::Find(alias), h.get());
    }
    EXPECT_EQ(Tables::Find(alias), nullptr);
    EXPECT_EQ(Tables::Current(), callers);
    EXPECT_THROW(
        {
            OwnHandle h("FORNITO");
            alias = h.Alias();
            throw std::runtime_error("walk failed");
        },
        std::runtime_error);
    EXPECT_EQ(Tables::Find(alias), nullptr);
    EXPECT_EQ(Tables::Current(), callers);

    // By default a failing open throws. With Failing::Any the same failure gives an empty
    // OwnHandle instead.
    EXPECT_THROW(OwnHandle("MANCANTE"), TableError);
    EXPECT_FALSE(OwnHandle("MANCANTE", OwnHandle::Failing::Any));
    // The caller's shared handle is closed first, since it would keep the other user's exclusive
    // open from succeeding.
    callers->Close();
    ASSERT_NE(HoldExclusively(), nullptr);
    answers = {false};
    // A cancelled busy question gives an empty handle, not an exception.
    EXPECT_FALSE(OwnHandle("FORNITO"));
    ExpectOneBusyQuestion();
}

// Record 1 carries code 1, written through mine and unlocked. other is a second shared handle on
// the same table, placed on record 1.
class RecordLock : public TableServices {
protected:
    void SetUp() override {
        TableServices::SetUp();
        mine = OpenedTable(APRI_DB("FORNITO"));
        ASSERT_NE(mine, nullptr);
        // Append leaves the new record locked, which is why Unlock follows once the code is
        // written.
        ASSERT_TRUE(mine->Append());
        mine->Put("CODFOR", Value(1));
        mine->Unlock();
        other = Tables::Open("FORNITO", "OTHER", false, 200);
        ASSERT_NE(other, nullptr);
        other->GoTop();
    }
    void ExpectOneLockQuestion() {
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].kind, gui::MsgKind::RetryCancel);
        EXPECT_EQ(boxes[0].title, "Modifica Record");
        EXPECT_EQ(boxes[0].text, "Il Record \xE8 occupato da un altro utente !");
    }
    Handle* mine = nullptr;
    Handle* other = nullptr;
};

// R_LOCK locks the current record of the handle it is given.
TEST_F(RecordLock, AFreeRecordLocksWithoutAQuestion) {
    mine->GoTop();
    EXPECT_TRUE(R_LOCK(*mine));
    EXPECT_TRUE(mine->IsLocked(1));
    EXPECT_TRUE(boxes.empty());
}

TEST_F(RecordLock, CancelOrFiveSecondsOfRetriesGiveFalse) {
    ASSERT_TRUE(other->Lock());
    mine->GoTop();
    answers = {false};
    EXPECT_FALSE(R_LOCK(*mine));
    ExpectOneLockQuestion();
    EXPECT_TRUE(ui.waits.empty());

    // The boxes are cleared so that the check below counts only the retry run's question.
    boxes.clear();
    answers = {true};
    EXPECT_FALSE(R_LOCK(*mine));
    ExpectOneLockQuestion();
    EXPECT_EQ(ui.waits.size(), 51u);
    EXPECT_FALSE(mine->IsLocked(1));
}

// The lock is released at the 7th wait, so the attempt after it succeeds with 7 waits in all.
TEST_F(RecordLock, RetryGetsTheRecordWhenTheOtherUnlocks) {
    ASSERT_TRUE(other->Lock());
    ui.onWait = [&](int n) {
        if (n == 7) other->Unlock();
    };
    mine->GoTop();
    answers = {true};
    EXPECT_TRUE(R_LOCK(*mine));
    EXPECT_EQ(ui.waits.size(), 7u);
    EXPECT_TRUE(mine->IsLocked(1));
}

// A new record's code against the records before it: written ones count unless deleted; a
// blank that an appender which died left behind is not waited for; another workstation's
// append still being written is waited for as long as a busy record is, then passed over.
TEST_F(RecordLock, CodeTakenBeforeWaitsOnlyForAnAppendStillBeingWritten) {
    ASSERT_TRUE(other->Append());  // record 2: a deleted blank nobody holds
    other->Delete();
    other->Unlock();
    ASSERT_TRUE(other->Append());  // record 3: code 5, deleted since
    other->Put("CODFOR", Value(5));
    other->Delete();
    other->Unlock();
    // Worked cases. Code 1 before record 4 finds record 1, so the result is true. Before record 1
    // there is nothing, so false. Code 5 before record 4 matches only record 3, which is deleted,
    // so false.
    EXPECT_EQ(CodeTakenBefore("FORNITO", "CODFOR", 1, 4), true);
    EXPECT_EQ(CodeTakenBefore("FORNITO", "CODFOR", 1, 1), false);
    EXPECT_EQ(CodeTakenBefore("FORNITO", "CODFOR", 5, 4), false);
    EXPECT_TRUE(ui.waits.empty());
    // other keeps the lock that Append took on record 4 and never writes or unlocks it. The
    // look-up waits its 51 waits in silence, then passes the record over.
    ASSERT_TRUE(other->Append());  // record 4: appended elsewhere, never written
    EXPECT_EQ(CodeTakenBefore("FORNITO", "CODFOR", 2, 5), false);
    EXPECT_EQ(ui.waits.size(), 51u);
    EXPECT_TRUE(boxes.empty());
}

// The notice stays open while the object BOXMSG returns lives. ScriptUi joins the title and lines
// with "|" and records the close when the object is destroyed.
TEST_F(ShellTest, NoticeShowsTitleAndLinesUntilDropped) {
    {
        auto n = BOXMSG("Gestione Bruvano", "Generazione Archivio Produttori in corso ...");
        ASSERT_EQ(ui.events.size(), 1u);
        EXPECT_EQ(ui.events[0].text, "Gestione Bruvano|Generazione Archivio Produttori in corso ...");
    }
    ASSERT_EQ(ui.events.size(), 2u);
    EXPECT_EQ(ui.events[1].what, "close notice");
}

// Layout arithmetic, with a row of 16: one line gives 640 by 64, with the label at 0.35 × 16 =
// 5.6. Each further non-empty line adds 1.8 × 16 = 28.8, so the second label sits at 34.4. Four
// lines with one empty give 64 + 2 × 28.8 = 121.6.
TEST(NoticeLayout, HeightGrowsByOnePointEightRowsForEachFurtherLine) {
    NoticeLayout one = NoticeLayoutOf({"a"});
    EXPECT_DOUBLE_EQ(one.width, 640);
    EXPECT_DOUBLE_EQ(one.height, 64);
    ASSERT_EQ(one.labels.size(), 1u);
    EXPECT_DOUBLE_EQ(one.labels[0].top, 0.35 * 16);
    EXPECT_DOUBLE_EQ(one.labels[0].left, 4);
    EXPECT_DOUBLE_EQ(one.labels[0].width, 627);
    EXPECT_DOUBLE_EQ(one.labels[0].height, 25);

    NoticeLayout two = NoticeLayoutOf({"a", "b"});
    EXPECT_DOUBLE_EQ(two.height, 64 + 28.8);
    EXPECT_DOUBLE_EQ(two.labels[1].top, (0.35 + 1.8) * 16);

    // An empty line among the given ones adds no height.
    EXPECT_DOUBLE_EQ(NoticeLayoutOf({"a", "", "c", "d"}).height, 64 + 2 * 28.8);
}

}  // namespace
}  // namespace bruvano
