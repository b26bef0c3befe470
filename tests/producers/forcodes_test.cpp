// The new producer's code, the counted title, the duplicate question and the save.
#include "producers/forcodes.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "bins/movements.h"
#include "bins/producerbuf.h"
#include "gui/error.h"
#include "producers/fortable.h"
#include "producers/producer_record.h"
#include "shell/settings.h"
#include "shell/shell_fixture.h"
#include "shell/tables.h"
#include "table/strings.h"

namespace bruvano {
namespace {

using test::ShellTest;

class ProducerCodes : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        PRG_INIT();
        FOR_DB();
        BRV_DB();
        auto dlg = ui.OpenProgress("t");
        FOR_IDX(dlg->Label(), dlg->Meter());
        BRV_IDX(dlg->Label(), dlg->Meter());
    }
    struct P {
        int code;
        const char* name;
        const char* piva = "";
        const char* via = "";
        const char* citta = "";
    };
    void AddProducers(const std::vector<P>& ps) {
        Handle* h = OpenedTable(APRI_DB(kProducersTable));
        ASSERT_NE(h, nullptr);
        for (const auto& p : ps) {
            ASSERT_TRUE(h->Append());
            h->Put("CODFOR", Value(p.code));
            h->Put("DESFOR", Value(p.name));
            h->Put("PIVA", Value(p.piva));
            h->Put("VIA", Value(p.via));
            h->Put("CITTA", Value(p.citta));
            h->Put("CAP", Value("58100"));
            h->Put("PROV", Value("GR"));
            h->Unlock();
        }
        h->Close();
    }
    void DeleteProducer(int code) {
        Handle* h = OpenedTable(APRI_DB(kProducersTable));
        h->SetOrder(1);
        ASSERT_TRUE(h->Seek(Value(code), false));
        ASSERT_TRUE(h->Lock());
        h->Delete();
        h->Close();
    }
    void AddMovement(int code) {
        Handle* h = OpenedTable(APRI_DB(kMovementsTable));
        ASSERT_TRUE(h->Append());
        h->Put("CODFOR", Value(code));
        h->Put("DATAREG", Value(*Date::Parse("01-10-2026")));
        h->Close();
    }
};

TEST_F(ProducerCodes, EmptyArchiveGivesOne) { EXPECT_EQ(NextProducerCode(), 1.0); }

TEST_F(ProducerCodes, ADeletedProducersCodeIsNotGivenAgainWhileHisMovementsCarryIt) {
    std::vector<P> ps;
    for (int i = 1; i <= 10; ++i) ps.push_back({i, "PRODUTTORE"});
    AddProducers(ps);
    DeleteProducer(10);
    EXPECT_EQ(NextProducerCode(), 10.0);  // nothing carries code 10 any more
    AddMovement(10);
    AddMovement(3);
    EXPECT_EQ(NextProducerCode(), 11.0);
    // Packed away: the movements still hold the code.
    auto dlg = ui.OpenProgress("t");
    FOR_IDX(dlg->Label(), dlg->Meter());
    EXPECT_EQ(NextProducerCode(), 11.0);
    // Movements of a code above every producer.
    AddMovement(42);
    EXPECT_EQ(NextProducerCode(), 43.0);
}

TEST_F(ProducerCodes, TheListsFilterAndOrderDoNotCount) {
    AddProducers({{1, "ALFA"}, {7, "BETA"}, {3, "GAMMA"}});
    // The list's own handle: filtered to ALFA, ordered by name, standing on ALFA.
    Handle* list = OpenedTable(APRI_DB(kProducersTable));
    list->SetOrder(2);
    list->SetFilter(FieldFilter{"DESFOR", Value("ALFA")});
    list->GoTop();
    const uint32_t rec = list->RecNo();
    EXPECT_EQ(NextProducerCode(), 8.0);
    EXPECT_EQ(list->Order(), 2);
    EXPECT_EQ(list->RecNo(), rec);
    EXPECT_EQ(Tables::Current(), list);
    EXPECT_EQ(CountProducers(), 3u);  // the title counts the whole table too
}

TEST_F(ProducerCodes, CodesStopAtFiveDigits) {
    AddProducers({{99998, "ALFA"}});
    EXPECT_TRUE(ProducerCodeFits(*NextProducerCode()));
    AddProducers({{99999, "BETA"}});
    EXPECT_FALSE(ProducerCodeFits(*NextProducerCode()));
    EXPECT_FALSE(ProducerCodeFits(0));
}

TEST_F(ProducerCodes, ACodeTakenByAnEarlierRecordIsSeen) {
    AddProducers({{4, "ALFA"}, {4, "BETA"}, {5, "GAMMA"}});
    EXPECT_EQ(ProducerCodeTakenBefore(4, 2), true);   // BETA came second: he moves
    EXPECT_EQ(ProducerCodeTakenBefore(4, 1), false);  // ALFA keeps his code
    EXPECT_EQ(ProducerCodeTakenBefore(5, 3), false);
}

TEST(ProducersTitleText, Counts) {
    EXPECT_EQ(ProducersTitle(0), "ARCHIVIO PRODUTTORI - [ nessun Produttore ]");
    EXPECT_EQ(ProducersTitle(1), "ARCHIVIO PRODUTTORI - [ 1 Produttore ]");
    EXPECT_EQ(ProducersTitle(2), "ARCHIVIO PRODUTTORI - [ 2 Produttori ]");
    EXPECT_EQ(ProducersTitle(1234), "ARCHIVIO PRODUTTORI - [ 1.234 Produttori ]");
    EXPECT_EQ(ProducersTitle(1234567), "ARCHIVIO PRODUTTORI - [ 1.234.567 Produttori ]");
}

TEST_F(ProducerCodes, DuplicateQuestionNamesTheOtherProducer) {
    AddProducers({{3, "ROSSI", "01234567890", "VIA ROMA 1", "GROSSETO"},
                  {7, "BIANCHI", "01234567890"},
                  {9, "VERDI", "11111111111"}});
    std::vector<std::string> asked;
    auto ask = [&](const std::string& q) {
        asked.push_back(q);
        return false;
    };
    // Producer 3 himself stands first: the next holder of the number is found all the same.
    EXPECT_EQ(CheckDuplicate(7, "PIVA", "Partita IVA", "01234567890", 3, ask), false);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0],
              "Attenzione: Partita IVA 01234567890 gi\xE0 presente in archivio !\r"
              "Codice Produttore: 7\rBIANCHI \rConfermi ugualmente ?");
    EXPECT_EQ(CheckDuplicate(7, "PIVA", "Partita IVA", "01234567890", 0, ask), false);
    EXPECT_EQ(asked[1],
              "Attenzione: Partita IVA 01234567890 gi\xE0 presente in archivio !\r"
              "Codice Produttore: 3\rROSSI \rVIA ROMA 1\r58100  GROSSETO  GR\rConfermi ugualmente ?");
    // His own number, a prefix of another's, and an empty field ask nothing.
    EXPECT_EQ(CheckDuplicate(7, "PIVA", "Partita IVA", "11111111111", 9, ask), std::nullopt);
    EXPECT_EQ(CheckDuplicate(7, "PIVA", "Partita IVA", "0123", 0, ask), std::nullopt);
    EXPECT_EQ(CheckDuplicate(7, "PIVA", "Partita IVA", "", 0, ask), std::nullopt);
    EXPECT_EQ(asked.size(), 2u);
}

// The producer dialog's save: a new producer takes the next free code when he is saved, the
// codes his movements keep are never given again, and each mode tells its own message.
class ProducerSave : public ProducerCodes {
protected:
    void SetUp() override {
        ProducerCodes::SetUp();
        d = MakeListDescriptor(ListKind::Window, "FOR_", "FOR_STA", "FOR_SRC", "Produttore", "Produttori");
        d.cAlias = APRI_DB(kProducersTable);
        ASSERT_NE(d.Table(), nullptr);
        Prg().PRG_TIT = "Gestione Bruvano";
    }
    ProducerDialogBuffers Named(const char* name) {
        ProducerDialogBuffers b;
        b.aDESFOR = name;
        b.aDESFOR.resize(50, ' ');
        return b;
    }
    std::vector<std::pair<std::string, std::string>> Boxes() {
        std::vector<std::pair<std::string, std::string>> v;
        for (const auto& b : boxes) v.emplace_back(b.text, b.title);
        return v;
    }
    ListDescriptor d;
};

TEST_F(ProducerSave, NewChangeAndDeleteKeepTheCodesOfTheMovements) {
    AddProducers({{1, "ALFA"}});
    AddMovement(7);  // a producer deleted since: his movements keep code 7
    ProducerDialogBuffers b = Named("BETA");
    b.aCODFOR = 2;  // what the dialog showed when it opened
    answers = {true};
    EXPECT_TRUE(FOR_REG(kModeNew, d, b));
    EXPECT_EQ(b.aCODFOR, 8);
    Handle* h = d.Table();
    EXPECT_EQ(h->Get("CODFOR").Number(), 8);
    EXPECT_EQ(h->Get("DESFOR").Text().substr(0, 4), "BETA");
    EXPECT_EQ(Boxes(), (std::vector<std::pair<std::string, std::string>>{{kProducerSaved, "Gestione Bruvano"}}));

    boxes.clear();
    answers = {true, true};
    b.aVIA = "VIA ROMA 1";
    EXPECT_TRUE(FOR_REG(kModeChange, d, b));
    ProducerDialogBuffers read;
    FOR_RIE(*h, read);
    EXPECT_EQ(read.aVIA.substr(0, 10), "VIA ROMA 1");
    EXPECT_EQ(read.aCODFOR, 8);
    EXPECT_TRUE(FOR_REG(kModeDelete, d, read));
    EXPECT_TRUE(h->Deleted());
    EXPECT_EQ(Boxes(), (std::vector<std::pair<std::string, std::string>>{{kChangesSaved, "Gestione Bruvano"},
                                                                           {kProducerDeleted, "Gestione Bruvano"}}));
    EXPECT_EQ(CountProducers(), 1u);
    EXPECT_EQ(NextProducerCode(), 8.0);
}

// Two workstations save a new producer at once, both having read the same highest code: the
// one that appended first keeps it, even when the later one looks before the first has
// written its record.
TEST_F(ProducerSave, OfTwoSavedAtOnceTheLaterTakesTheNextCode) {
    AddProducers({{1, "ALFA"}});
    Handle* first = OpenedTable(APRI_DB(kProducersTable));
    ASSERT_TRUE(first->Append());  // appended, not written yet
    ui.onWait = [&](int) {
        if (!first) return;
        first->Put("CODFOR", Value(2));
        first->Put("DESFOR", Value("PRIMO"));
        first->Commit();
        first->Unlock();
        first = nullptr;
    };
    ProducerDialogBuffers b = Named("SECONDO");
    answers = {true};
    ASSERT_TRUE(FOR_REG(kModeNew, d, b));
    EXPECT_EQ(first, nullptr);  // waited for the first one's record
    EXPECT_EQ(b.aCODFOR, 3);
    OwnHandle h(kProducersTable);
    std::string codes;
    for (h->GoTop(); !h->Eof(); h->Skip())
        codes += Trim(h->Get("DESFOR").Text()) + "=" + std::to_string(static_cast<int>(h->Get("CODFOR").Number())) + " ";
    EXPECT_EQ(codes, "ALFA=1 PRIMO=2 SECONDO=3 ");
}

// A producer whose notes were cut in FORNITO.FPT: the error handler is told and its default
// loads him whole but for empty notes; a change that leaves them alone keeps the stored
// reference. The pickers copy him without a word: his notes are never shown there.
TEST_F(ProducerSave, UnreadableNotesLoadEmptyAndStayAsTheyAre) {
    ProducerDialogBuffers b = Named("ALFA");
    b.aNOTEFOR = std::string(300, 'n');
    answers = {true, true};
    ASSERT_TRUE(FOR_REG(kModeNew, d, b));
    Handle* h = d.Table();
    const std::string ref = h->GetRaw("NOTEFOR");
    std::filesystem::resize_file("FORNITO.FPT", std::filesystem::file_size("FORNITO.FPT") - 200);

    std::vector<gui::ErrorObject> raised;
    const gui::ErrorHandler before = gui::SetErrorHandler([&](const gui::ErrorObject& e) {
        raised.push_back(e);
        return Value(false);
    });
    ProducerDialogBuffers read;
    FOR_RIE(*h, read);
    ASSERT_EQ(raised.size(), 1u);
    EXPECT_EQ(std::filesystem::path(raised[0].fileName).filename(), "FORNITO.FPT");
    EXPECT_NE(raised[0].description.find("eseguire la Verifica Archivi"), std::string::npos);
    EXPECT_FALSE(read.lNoteRead);
    EXPECT_EQ(read.aNOTEFOR, "");
    EXPECT_EQ(Trim(read.aDESFOR), "ALFA");
    read.aVIA = "VIA ROMA 1";
    ASSERT_TRUE(FOR_REG(kModeChange, d, read));
    EXPECT_EQ(h->GetRaw("NOTEFOR"), ref);
    EXPECT_EQ(Trim(h->Get("VIA").Text()), "VIA ROMA 1");

    ProducerBuffers picked;
    CopyProducer(*h, picked);
    EXPECT_EQ(Trim(picked.aDESFOR), "ALFA");
    EXPECT_EQ(picked.aNOTEFOR, "");
    EXPECT_EQ(raised.size(), 1u);
    gui::SetErrorHandler(before);
}

TEST_F(ProducerSave, NothingIsSavedOnceTheCodesRunOutOrWithoutARecord) {
    AddProducers({{99999, "ULTIMO"}});
    ProducerDialogBuffers b = Named("NUOVO");
    answers = {true};
    EXPECT_FALSE(FOR_REG(kModeNew, d, b));
    EXPECT_EQ(Boxes(), (std::vector<std::pair<std::string, std::string>>{{kNoFreeProducerCode, "Gestione Bruvano"}}));
    EXPECT_EQ(CountProducers(), 1u);
    // Past the last record there is nothing to change or delete, and nothing is asked.
    boxes.clear();
    d.Table()->GoBottom();
    d.Table()->Skip(1);
    ASSERT_TRUE(d.Table()->Eof());
    EXPECT_FALSE(FOR_REG(kModeChange, d, b));
    EXPECT_FALSE(FOR_REG(kModeDelete, d, b));
    EXPECT_TRUE(boxes.empty());
}

}  // namespace
}  // namespace bruvano
