/*
 * Tests the operators dialog and the operators table records it edits. It covers old-password
 * checks, the fields and action button of each mode, the window title, enciphered storage, code
 * checks, the login table probe, saving a new operator whose code is taken, the list filter, the
 * login code lookup and the program password prompt. Stored builds buffers the way a record is
 * read back: old and current password equal, typed check password separate. OperatorRecords runs
 * PRG_INIT, OPE_DB and OPE_IDX over the shell fixture before each test. OperatorSave also keeps a
 * list descriptor on its own open handle, and message boxes and prepared answers come from the
 * fixture.
 */
#include "operators/opdialog.h"

#include <gtest/gtest.h>

#include "config/password.h"
#include "operators/cipher.h"
#include "operators/login.h"
#include "operators/optable.h"
#include "operators/settings.h"
#include "operators/shipped_settings.h"
#include "shell/settings.h"
#include "shell/shell_fixture.h"
#include "shell/tables.h"
#include "table/strings.h"

namespace bruvano {
namespace {

using test::ShellTest;

std::string Pad(std::string s) {
    // resize both cuts and fills, so the result is always exactly ten characters.
    s.resize(10, ' ');
    return s;
}

// aOLDPASS and aPASSWORD both hold the stored password, as ReadOperator fills them, and aCHKPASS
// holds what was typed.
OperatorBuffers Stored(const std::string& old, const std::string& typed) {
    OperatorBuffers b = NewOperatorBuffers();
    b.aOLDPASS = Pad(old);
    b.aPASSWORD = Pad(old);
    b.aCHKPASS = Pad(typed);
    return b;
}

TEST(OldPassword, MatchAndWhetherTheFieldMayBeLeft) {
    struct Case { const char* old; const char* typed; bool matches; bool leaves; };
    // Matching compares the whole padded ten characters. Leaving the field is refused only for an
    // empty entry while a password is stored.
    const Case cases[] = {
        {"ROSSI", "ROSSI", true, true},
        {"ROSSI", "ROSS", false, true},       // a wrong password may be left, it only matches nothing
        {"ROSSI", "", false, false},          // empty is refused while a password is stored
        {"ROSSI", " ROSSI", false, true},     // exact on the 10 characters
        {"", "", true, true},                 // saved without a password: empty is the match
        {"", "X", false, true},
    };
    for (const Case& c : cases) {
        OperatorBuffers b = Stored(c.old, c.typed);
        EXPECT_EQ(OldPasswordMatches(b), c.matches) << c.old << "|" << c.typed;
        EXPECT_EQ(OldPasswordFieldAccepts(b), c.leaves) << c.old << "|" << c.typed;
    }
}

TEST(OperatorDialog, FieldsAndButtonOfEachMode) {
    // mode, old password typed right: code, level, old field, name, password, action, enabled
    struct Case { int mode; bool right; bool code, level, old, name, pass; const char* action; bool enabled; };
    const Case cases[] = {
        {kModeNew, false, true, true, false, true, true, "&SALVA", true},
        {kModeChange, false, false, false, true, false, false, "&AGGIORNA", false},
        {kModeChange, true, false, false, true, true, true, "&AGGIORNA", true},
        {kModeDelete, false, false, false, true, false, false, "&CANCELLA", false},
        {kModeDelete, true, false, false, true, false, false, "&CANCELLA", true},
        {kModeView, true, false, false, false, false, false, nullptr, false},
    };
    for (const Case& c : cases) {
        // In change mode, name and password open only once the old password is right. In delete
        // mode only the button waits on it, and only new mode opens code and level. View mode has
        // no action at all.
        OperatorFieldRules r = OperatorRules(c.mode, Stored("SEGRETO", c.right ? "SEGRETO" : "ALTRO"));
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << (c.right ? " right" : " wrong"));
        EXPECT_EQ(r.codeEditable, c.code);
        EXPECT_EQ(r.levelEditable, c.level);
        EXPECT_EQ(r.oldPasswordShown, c.old);
        EXPECT_EQ(r.nameEditable, c.name);
        EXPECT_EQ(r.passwordEditable, c.pass);
        EXPECT_STREQ(r.action ? r.action : "", c.action ? c.action : "");
        EXPECT_EQ(r.actionEnabled, c.enabled);
    }
    // An operator saved without a password can be changed and deleted with the field empty.
    EXPECT_TRUE(OperatorRules(kModeChange, Stored("", "")).actionEnabled);
    EXPECT_TRUE(OperatorRules(kModeDelete, Stored("", "")).actionEnabled);
}

TEST(OperatorDialog, WindowTitleCounts) {
    // Zero reads "nessun", one is singular, and thousands are grouped with dots.
    EXPECT_EQ(OperatorWindowTitle(0), "TABELLA OPERATORI - [ nessun Operatore ]");
    EXPECT_EQ(OperatorWindowTitle(1), "TABELLA OPERATORI - [ 1 Operatore ]");
    EXPECT_EQ(OperatorWindowTitle(999), "TABELLA OPERATORI - [ 999 Operatori ]");
    EXPECT_EQ(OperatorWindowTitle(1234), "TABELLA OPERATORI - [ 1.234 Operatori ]");
    EXPECT_EQ(OperatorWindowTitle(1234567), "TABELLA OPERATORI - [ 1.234.567 Operatori ]");
}

class OperatorRecords : public ShellTest {
protected:
    // The order matters: the shell first, then the program state, then OPE_DB, then OPE_IDX driven
    // by a progress dialog's label and meter.
    void SetUp() override {
        ShellTest::SetUp();
        PRG_INIT();
        OPE_DB();
        auto dlg = ui.OpenProgress("t");
        OPE_IDX(dlg->Label(), dlg->Meter());
    }
    // Appends a record through the table's opened handle. OPE_REPL writes the buffers, enciphering
    // the password as the next test checks. Commit and close release the handle, so later checks
    // see the slot free again.
    void Add(int code, const std::string& name, int level, const std::string& password, bool deleted = false) {
        Handle* h = OpenedTable(APRI_DB(kOperatorsTable));
        ASSERT_TRUE(h->Append());
        OperatorBuffers b = NewOperatorBuffers();
        b.aCODOPE = code;
        b.aDESOPE = name;
        b.aDESOPE.resize(50, ' ');
        b.aLIVOPE = level;
        b.aPASSWORD = Pad(password);
        OPE_REPL(*h, b);
        if (deleted) h->Delete();
        h->Commit();
        h->Close();
    }
};

TEST_F(OperatorRecords, PasswordStoredEncipheredAndReadBack) {
    Add(5, "MARIO", 2, "SEGRETO");
    Add(6, "ANNA", 9, "");
    Handle* h = OpenedTable(APRI_DB(kOperatorsTable));
    h->SetOrder(1);
    ASSERT_TRUE(h->Seek(Value(5)));
    // GetRaw gives the stored bytes: ten bytes of cipher under the shipped key, with the plain
    // text nowhere in them.
    const std::string raw = h->GetRaw("PASSWORD");
    EXPECT_EQ(raw.size(), 10u);
    EXPECT_EQ(raw, ENCRYPT("SEGRETO   ", test::ShippedSettings().operatorKey));
    EXPECT_EQ(raw.find("SEGRETO"), std::string::npos);
    OperatorBuffers b;
    // ReadOperator deciphers into both aPASSWORD and aOLDPASS, and leaves the check field blank.
    ReadOperator(*h, b);
    EXPECT_EQ(b.aCODOPE, 5);
    EXPECT_EQ(b.aLIVOPE, 2);
    EXPECT_EQ(b.aPASSWORD, "SEGRETO   ");
    EXPECT_EQ(b.aOLDPASS, "SEGRETO   ");
    EXPECT_EQ(b.aCHKPASS, std::string(10, ' '));
    // Without a password: the encipherment of ten blanks, which is not ten blanks.
    ASSERT_TRUE(h->Seek(Value(6)));
    EXPECT_EQ(h->GetRaw("PASSWORD"), ENCRYPT(std::string(10, ' '), test::ShippedSettings().operatorKey));
    EXPECT_NE(h->GetRaw("PASSWORD"), std::string(10, ' '));
    h->Close();
}

TEST_F(OperatorRecords, CodeCheckOfANewOperator) {
    Add(5, "MARIO", 2, "X");
    // Code 0 is refused along with any code in use. The check closes the handle it opened, so the
    // free slot is back to 1.
    EXPECT_FALSE(OperatorCodeFree(0));
    EXPECT_FALSE(OperatorCodeFree(5));
    EXPECT_TRUE(OperatorCodeFree(4));
    EXPECT_TRUE(OperatorCodeFree(6));
    EXPECT_EQ(Tables::FreeSlot(), 1);  // its handle closed
    EXPECT_EQ(CountOperators(), 1u);
}

TEST_F(OperatorRecords, LoginFindsNothingToAskOnlyInATableThatOpensEmpty) {
    // Only live records count. A table holding only deleted ones probes as Empty.
    EXPECT_EQ(ProbeOperatorsTable().state, OperatorsTableState::Empty);
    Add(3, "GONE", 1, "", true);
    EXPECT_EQ(ProbeOperatorsTable().state, OperatorsTableState::Empty);  // deleted ones do not count
    Add(7, "MARIO", 2, "SEGRETO");
    EXPECT_EQ(ProbeOperatorsTable().state, OperatorsTableState::HasOperators);
    EXPECT_EQ(Tables::FreeSlot(), 1);

    // Kept exclusively by another user: asked to retry, and closed whether he retries or not.
    Handle* other = Tables::Open("OPERATOR", "OTHER", true);
    ASSERT_NE(other, nullptr);
    for (bool retry : {false, true}) {
        // answers supplies the retry reply. Either way the probe returns Busy after one box
        // showing OpenBusyText.
        answers = {retry};
        EXPECT_EQ(ProbeOperatorsTable().state, OperatorsTableState::Busy) << retry;
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, OpenBusyText(kOperatorsTable));
        boxes.clear();
    }
    other->Close();

    // Damaged, or gone: the file is named and the archive check offered.
    std::filesystem::resize_file("OPERATOR.DBF", 40);
    OperatorsProbe p = ProbeOperatorsTable();
    EXPECT_EQ(p.state, OperatorsTableState::Damaged);
    EXPECT_EQ(p.file, "OPERATOR.DBF");
    // The text names the file, quotes the damage found and offers the archive check. The second
    // argument decides whether the service password is mentioned.
    const std::string text = DamagedOperatorsText(p, true);
    EXPECT_EQ(text.rfind("Il file OPERATOR.DBF ", 0), 0u) << text;
    EXPECT_NE(text.find(p.damage), std::string::npos) << text;
    EXPECT_NE(text.find("Verifica Archivi"), std::string::npos) << text;
    EXPECT_NE(text.find("Password di servizio"), std::string::npos) << text;
    EXPECT_EQ(DamagedOperatorsText(p, false).find("Password di servizio"), std::string::npos);
    std::filesystem::remove("OPERATOR.DBF");
    // A missing file is also Damaged and shows no box; every path leaves the handle slot free.
    EXPECT_EQ(ProbeOperatorsTable().state, OperatorsTableState::Damaged);
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(Tables::FreeSlot(), 1);
}

// The list's own handle, as the operators window holds it.
class OperatorSave : public OperatorRecords {
protected:
    void SetUp() override {
        OperatorRecords::SetUp();
        // The alias comes from APRI_DB; Table() being non-null shows it resolved to an open
        // handle.
        d = OperatorsListDescriptor();
        d.cAlias = APRI_DB(kOperatorsTable);
        ASSERT_NE(d.Table(), nullptr);
    }
    OperatorBuffers New(int code, const std::string& name) {
        OperatorBuffers b = NewOperatorBuffers();
        b.aCODOPE = code;
        // Pad cuts the name to ten characters here, unlike Add, which pads to 50.
        b.aDESOPE = Pad(name);
        return b;
    }
    // Code of each operator by name, in record order.
    std::string Codes() {
        // Its own handle, so the list descriptor's position is left alone.
        OwnHandle h(kOperatorsTable);
        std::string s;
        for (h->GoTop(); !h->Eof(); h->Skip())
            s += Trim(h->Get("DESOPE").Text()) + "=" + std::to_string(static_cast<int>(h->Get("CODOPE").Number())) + " ";
        return s;
    }
    // Texts of the message boxes shown, in order.
    std::vector<std::string> Texts() {
        std::vector<std::string> v;
        for (const auto& b : boxes) v.push_back(b.text);
        return v;
    }
    ListDescriptor d;
};

TEST_F(OperatorSave, ACodeTakenSinceTheCheckGivesTheNextFreeOne) {
    // Codes 4, 5, 7 and 999 are in use. Typed 3 is free and kept; 4 moves to 6 because 5 is taken
    // too; 999 comes back to 1.
    for (int code : {4, 5, 7, 999}) Add(code, "OP" + std::to_string(code), 1, "");
    struct Case { int typed; int saved; } cases[] = {{3, 3}, {4, 6}, {999, 1}};
    for (const Case& c : cases) {
        boxes.clear();
        answers = {true, true};
        OperatorBuffers b = New(c.typed, "NEW" + std::to_string(c.typed));
        // Every save shows "Operatore Salvato !", followed by OperatorCodeChangedText when the
        // code moved.
        ASSERT_TRUE(OPE_REG(kModeNew, d, b));
        EXPECT_EQ(b.aCODOPE, c.saved);
        std::vector<std::string> expected{"Operatore Salvato !"};
        if (c.saved != c.typed) expected.push_back(OperatorCodeChangedText(c.typed, c.saved));
        EXPECT_EQ(Texts(), expected) << c.typed;
    }
    EXPECT_EQ(Codes(), "OP4=4 OP5=5 OP7=7 OP999=999 NEW3=3 NEW4=6 NEW999=1 ");
    // The last save used both prepared answers.
    EXPECT_TRUE(answers.empty());
}

// Two workstations append the same new code at once: the one that appended first keeps it,
// even when the later one looks before the first has written its record.
TEST_F(OperatorSave, OfTwoSavedAtOnceTheLaterTakesTheNextCode) {
    // The first workstation holds a blank appended record that is locked but not yet written.
    Handle* first = OpenedTable(APRI_DB(kOperatorsTable));
    ASSERT_TRUE(first->Append());  // appended, not written yet
    // onWait runs when OPE_REG waits. On the first call it writes PRIMO with code 4, commits and
    // unlocks; clearing first makes later waits do nothing.
    ui.onWait = [&](int) {
        if (!first) return;
        OperatorBuffers b = New(4, "PRIMO");
        OPE_REPL(*first, b);
        first->Commit();
        first->Unlock();
        first = nullptr;
    };
    answers = {true, true};
    OperatorBuffers b = New(4, "SECONDO");
    ASSERT_TRUE(OPE_REG(kModeNew, d, b));
    EXPECT_EQ(first, nullptr);  // waited for the first one's record
    // After waiting, OPE_REG sees code 4 taken and saves at the next one, 5.
    EXPECT_EQ(b.aCODOPE, 5);
    EXPECT_EQ(Texts(), (std::vector<std::string>{"Operatore Salvato !", OperatorCodeChangedText(4, 5)}));
    EXPECT_EQ(Codes(), "PRIMO=4 SECONDO=5 ");
}

TEST_F(OperatorSave, TheFilterLeavesOutThePassword) {
    // A stub list UI: search is declined, and the filter prompt records its title and the offered
    // field names, then picks LIVOPE = 9.
    struct FilterSeen : ListKitUi {
        bool SearchPrompt(const std::string&, const std::string&, std::string&, const std::string&) override {
            return false;
        }
        std::optional<FilterChoice> FilterPrompt(const std::string& title, const std::vector<FieldInfo>& fields,
                                                 const std::string&, const std::string&) override {
            seen = title;
            for (const auto& f : fields) seen += "|" + f.name;
            return FilterChoice{3, "9"};  // the third offered: LIVOPE
        }
        std::optional<int> Popup(const ListDescriptor&, int, int, const std::vector<PopupItem>&) override {
            return std::nullopt;
        }
        std::string seen;
    } lui;
    Add(1, "UNO", 9, "");
    Add(2, "DUE", 1, "");
    // The stub is swapped in only around the filter call, and the previous UI is put back.
    ListKitUi* old = SetListUi(&lui);
    EXPECT_TRUE(BRW_FILTRO(d));
    SetListUi(old);
    // PASSWORD is not among the offered fields.
    EXPECT_EQ(lui.seen, "Filtro Operatore|CODOPE|DESOPE|LIVOPE");
    Handle& h = *d.Table();
    h.GoTop();
    // Only UNO has level 9, so the filtered list holds one record.
    EXPECT_EQ(Trim(h.Get("DESOPE").Text()), "UNO");
    h.Skip();
    EXPECT_TRUE(h.Eof());
}

TEST_F(OperatorRecords, CodeLookupOfTheLogin) {
    Add(7, "MARIO", 2, "SEGRETO");
    Add(12, "ANNA", 9, "");
    Handle* h = OpenedTable(APRI_DB(kOperatorsTable));
    // Found: the identified operator, with the password deciphered and padded.
    auto op = SeekOperator(*h, 7);
    ASSERT_TRUE(op);
    EXPECT_EQ(op->level, 2);
    EXPECT_EQ(op->password, "SEGRETO   ");
    // Not found: the picker opens at the nearest following code, or at the last operator.
    EXPECT_FALSE(SeekOperator(*h, 0));
    EXPECT_EQ(h->Get("CODOPE").Number(), 7);
    EXPECT_FALSE(SeekOperator(*h, 9));
    EXPECT_EQ(h->Get("CODOPE").Number(), 12);
    EXPECT_FALSE(SeekOperator(*h, 50));
    EXPECT_EQ(h->Get("CODOPE").Number(), 12);
    h->Close();
    // Blank stored password: an empty field logs in; the code field must still hold him.
    IdentifiedOperator anna{12, "ANNA", 9, std::string(10, ' ')};
    EXPECT_TRUE(ConfirmLogin(anna, 12, std::string(10, ' ')));
    EXPECT_FALSE(ConfirmLogin(anna, 13, std::string(10, ' ')));
    EXPECT_FALSE(ConfirmLogin(std::nullopt, 0, ""));
}

TEST(PasswordPrompt, StoredVerifierClearPasswordOrServicePassword) {
    // The verifier built from lower-case "abc" accepts "ABC", and blanks around the entry are
    // ignored. While a verifier is stored, the service password does not pass.
    const std::string verifier = MakePasswordVerifier("abc", std::string(16, 'S'), 1000);
    EXPECT_TRUE(PromptPasswordPasses(verifier, "ABC"));
    EXPECT_TRUE(PromptPasswordPasses(verifier, "  ABC "));
    EXPECT_FALSE(PromptPasswordPasses(verifier, "AB"));
    EXPECT_FALSE(PromptPasswordPasses(verifier, test::ShippedSettings().servicePassword));
    // A stored value that is not a verifier is compared as plain text.
    EXPECT_TRUE(PromptPasswordPasses("ABC", "ABC"));  // an earlier release's clear password
    // Blank c_PASS: only the service password.
    EXPECT_TRUE(PromptPasswordPasses(std::string(15, ' '), test::ShippedSettings().servicePassword));
    // An empty stored value also takes only the trimmed service password, and an empty entry
    // fails.
    EXPECT_TRUE(PromptPasswordPasses("", " TRAQ "));
    EXPECT_FALSE(PromptPasswordPasses("", ""));
    EXPECT_FALSE(PromptPasswordPasses("", "ABC"));
}

}  // namespace
}  // namespace bruvano
