// The error handler's portable half: the one-line text, the log's descriptions, the report
// from a fixed error and two open tables, the silent kinds, the secrets, the log file, and
// the number formats of the system information.
#include "shell/errorsys.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "gui/error.h"
#include "shell/tables.h"
#include "support/scratch.h"
#include "table/table.h"

namespace bruvano {
namespace {

// Reads the whole file in binary mode, so the CR LF pairs and the trailing 0x1A byte that
// WriteErrorLog adds reach the comparison unchanged. A file that cannot be opened gives an empty
// string.
std::string ReadFile(const std::filesystem::path& p) {
    std::ifstream f(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

// Fills only the fields that the one-line message and the report read. Every other field keeps its
// default, so tests that need genCode, canDefault or args set them afterwards.
gui::ErrorObject Err(int severity, int osCode, std::string sub, int subCode, std::string desc, std::string file,
                     std::string op) {
    gui::ErrorObject e;
    e.severity = severity;
    e.osCode = osCode;
    e.subSystem = std::move(sub);
    e.subCode = subCode;
    e.description = std::move(desc);
    e.fileName = std::move(file);
    e.operation = std::move(op);
    return e;
}

TEST(ErrorMessage, KindSubsystemDescriptionAndFileOrOperation) {
    const struct {
        gui::ErrorObject e;
        const char* text;
    } cases[] = {
        {Err(2, 0, "GUI", 3, "Cannot create Dialog Box", "", "Titolo"), "Error GUI/3  Cannot create Dialog Box: Titolo"},
        {Err(2, 32, "DBF/CDX", 21, "Aperto altrove", "FORNITO.DBF", "open"),
         "Error DBF/CDX/21  Aperto altrove: FORNITO.DBF"},
        {Err(1, 0, "FileXLS", 3, "Data type XLS no support", "", ""), "Warning FileXLS/3  Data type XLS no support"},
        {Err(1, 5, "DBF/CDX", 21, "", "", "open"), "(DOS Error 5) DBF/CDX/21: open"},
        {Err(0, 0, "", 0, "", "", ""), "Warning ???" "/???"},
        {Err(2, 0, "", 0, "Descrizione", "", ""), "Error ???" "/???  Descrizione"},
    };
    for (const auto& c : cases) EXPECT_EQ(ERRORMESSAGE(c.e), c.text);
}

// CGETINFO describes one value for the log. Texts are quoted, numbers are rounded to no decimals
// (12.6 gives 13), and logicals print as .T./.F. Dates print day-month-year and an empty Value
// gives nothing. Objects give their class and lists their length right-aligned after "Len:".
TEST(ErrorMessage, CgetinfoDescribesEveryKindOfValue) {
    const struct {
        Value v;
        const char* text;
    } cases[] = {
        {Value("Rossi"), "\"Rossi\""},   {Value(""), "\"\""},
        {Value(12.6), "13"},             {Value(-3), "-3"},
        {Value(true), ".T."},            {Value(false), ".F."},
        {Value(Date::FromYmd(2024, 3, 5)), "05-03-2024"},
        {Value(), ""},
    };
    // Streaming the expected text labels which case failed.
    for (const auto& c : cases) EXPECT_EQ(CGETINFO(c.v), c.text) << c.text;
    EXPECT_EQ(CGETINFO(ObjectInfo{"TDIALOG"}), "Class: TDIALOG");
    EXPECT_EQ(CGETINFO(ListInfo{9}), "Len:    9");
}

// SilentAnswer returns a value when the handler must answer by itself, with no report. Division by
// zero (genCode 5) answers the number 0.
TEST(ErrorHandler, DivisionByZeroAndSharingConflictsAreSilent) {
    // NetErr is shared state. It is cleared before and after the test, so no flag left by other
    // code decides these checks.
    Tables::SetNetErr(false);
    gui::ErrorObject div;
    div.genCode = 5;
    ASSERT_TRUE(SilentAnswer(div));
    EXPECT_EQ(*SilentAnswer(div), Value(0));

    const struct {
        int gen, os;
        bool canDefault, silent;
    } cases[] = {
        {21, 32, true, true}, {21, 5, true, true}, {40, 0, true, true},
        {21, 32, false, false}, {21, 2, true, false}, {40, 0, false, false}, {32, 0, true, false},
    };
    for (const auto& c : cases) {
        // Cleared for every case, so the NetErr check shows only what this call set.
        Tables::SetNetErr(false);
        gui::ErrorObject e;
        e.genCode = c.gen;
        e.osCode = c.os;
        e.canDefault = c.canDefault;
        const auto a = SilentAnswer(e);
        EXPECT_EQ(a.has_value(), c.silent) << c.gen << "/" << c.os;
        EXPECT_EQ(Tables::NetErr(), c.silent) << c.gen << "/" << c.os;
        if (a) {
            EXPECT_EQ(*a, Value(false));
        }
    }
    // Left cleared so later tests start without a raised NetErr.
    Tables::SetNetErr(false);
}

// AddSecret registers a text for the whole process until RemoveSecret. SecretScope registers the
// typed buffer only while it lives. In args a value containing a secret is replaced whole by eight
// asterisks ("x TRAQ y" becomes "********"). In the description only the word is masked. The
// padded typed buffer matches the unpadded "SEGRETA", so its trailing spaces are not part of the
// secret.
TEST(ErrorHandler, SecretsNeverReachTheReport) {
    AddSecret("TRAQ");
    std::string typed = "SEGRETA        ";
    gui::ErrorObject e = Err(2, 0, "CONFIG", 1, "Valore SEGRETA non valido", "", "CFG_REG");
    e.args = {Value("SEGRETA"), Value("x TRAQ y"), Value("PROD"), Value(3)};
    {
        SecretScope scope(typed);
        const gui::ErrorObject clean = WithoutSecrets(e);
        EXPECT_EQ(clean.args[0], Value("********"));
        EXPECT_EQ(clean.args[1], Value("********"));
        EXPECT_EQ(clean.args[2], Value("PROD"));
        EXPECT_EQ(clean.args[3], Value(3));
        EXPECT_EQ(clean.description, "Valore ******** non valido");
        // The report is built from the masked copy with default facts, and neither secret may
        // appear anywhere in it.
        const std::string report = ErrorReportText(clean, ReportFacts{});
        EXPECT_EQ(report.find("SEGRETA"), std::string::npos);
        EXPECT_EQ(report.find("TRAQ"), std::string::npos);
    }
    // Once its prompt is gone, the typed buffer is an ordinary text again.
    EXPECT_EQ(WithoutSecrets(e).args[0], Value("SEGRETA"));
    // RemoveSecret must pair AddSecret, or every later test in the process would still see "TRAQ"
    // masked.
    RemoveSecret("TRAQ");
    EXPECT_EQ(WithoutSecrets(e).args[1], Value("x TRAQ y"));
}

// Each test runs in a fresh scratch working folder. TearDown closes every table, so the next test
// starts with no open aliases or areas.
class ErrorReport : public ::testing::Test {
protected:
    void TearDown() override { Tables::CloseAll(); }
    test::ScratchWorkingFolder folder_{"bruvano_errorlog"};
};

// FORNITO first gets its CODFOR1 tag through a handle that is then closed. Both tables are then
// opened by APRI_DB, which is how the report's table section sees them.
TEST_F(ErrorReport, SectionsAndLineFormatsFromAFixedErrorAndTwoOpenTables) {
    Tables::Create("FORNITO", {{"CODFOR", 'N', 6, 0}, {"DESFOR", 'C', 20, 0}});
    Tables::Create("BRUVANO", {{"CODFOR", 'N', 6, 0}});
    {
        Handle* f = Tables::Open("FORNITO", "FOR_1", true, 1);
        f->CreateTag("CODFOR1", "CODFOR");
        f->Close();
    }
    // OpenedTable turns the alias returned by APRI_DB into a handle. Both are asserted before any
    // use.
    Handle* f = OpenedTable(APRI_DB("FORNITO"));
    Handle* b = OpenedTable(APRI_DB("BRUVANO"));
    ASSERT_TRUE(f && b);
    // Makes the CODFOR1 tag the active order. The expected fragment shows it on the "=>" line
    // under FOR_1.
    f->SetOrder(1);

    gui::ErrorObject e = Err(2, 0, "DBF/CDX", 24, "Scrittura non riuscita", "BRUVANO.DBF", "Commit");
    e.args = {Value("ROSSI"), Value(12), Value(Date::FromYmd(2024, 11, 2)), Value(true), Value()};
    ReportFacts r;
    r.date = Date::FromYmd(2024, 11, 2);
    r.time = "09:05:07";
    r.exePath = "C:\\BRUVANO\\bruvano.exe";
    // Printed with comma thousands ("1,234,567"), unlike the dot grouping of the system
    // information texts.
    r.exeSize = 1234567;
    // 3*3600 + 4*60 + 5 = 11045 seconds, which the report must print as "3 hours 4 mins 5 secs "
    // with its trailing space.
    r.secondsFromStart = 3 * 3600 + 4 * 60 + 5;
    r.stack = {{"movements.cpp", "BRV_REG", 120}, {"window.cpp", "FrameworkProc", 80}};
    r.cpuName = "Prova CPU";
    r.cpuMhz = 2600;
    // One byte under 2048 MiB, yet the report prints "2048 megs". The megabytes are therefore not
    // truncated, since truncation would give 2047.
    r.physicalBytes = 2048ull * 1024 * 1024 - 1;
    r.compiler = "GCC 12";
    r.winMajor = 6, r.winMinor = 1, r.winBuild = 7601, r.servicePack = "Service Pack 1";
    // The empty second caption still counts: "running: 2", and its line is just the number.
    r.captions = {"Gestione Bruvano", ""};
    r.drivers = {Tables::DriverName()};
    // Dump reports the tables open right now. This is why both are opened before the facts are
    // filled.
    r.tables = Tables::Dump();
    r.classes = {"TDIALOG", "TMDIFRAME"};
    r.memoryInUse = 1048576;
    r.memoryPeak = 2097152;
    const std::string t = ErrorReportText(e, r);

    // The thirty spaces between an alias and "RddName:" in the expected table lines.
    const std::string pad(30, ' ');
    // These are fragments in report order, not the whole text. The "90 %" resource lines and "0
    // Static variables" come from no fact set here.
    const std::string expected[] = {
        "Application\r\n===========\r\n   Errore verificatosi il 02-11-2024, 09:05:07\r\n"
        "   Path and name: C:\\BRUVANO\\bruvano.exe (32 bits)\r\n   Size: 1,234,567 bytes\r\n"
        "   Time from start: 3 hours 4 mins 5 secs \r\n"
        "   ERRORE: Error DBF/CDX/24  Scrittura non riuscita: BRUVANO.DBF\r\n"
        "   Args:\r\n     [   1] = C   ROSSI\r\n     [   2] = N   12\r\n     [   3] = D   02-11-2024\r\n"
        "     [   4] = L   .T.\r\n     [   5] = U   \r\n",
        "\r\nStack Calls\r\n===========\r\n   Called from: movements.cpp => BRV_REG(120)\r\n"
        "   Called from: window.cpp => FrameworkProc(80)\r\n",
        "\r\nSystem\r\n======\r\n   CPU type: Prova CPU 2600 Mhz\r\n   Hardware memory: 2048 megs\r\n\r\n"
        "   Free System resources: 90 %\r\n        GDI    resources: 90 %\r\n        User   resources: 90 %\r\n\r\n"
        "   Compiler version: GCC 12\r\n   Windows version: 6.1, Build 7601 Service Pack 1\r\n\r\n"
        "   Windows total applications running: 2\r\n      1 Gestione Bruvano\r\n      2 \r\n",
        "\r\nVariables in use\r\n================\r\n   Procedure     Type   Value\r\n"
        "   ==========================\r\n   BRV_REG\r\n   FrameworkProc\r\n",
        "\r\nLinked table drivers\r\n====================\r\n   DBF/CDX\r\n",
        "\r\nDataBases in use\r\n================\r\n\r\n"
        "  1:    FOR_1" + pad + "RddName: DBF/CDX\r\n",
        "        => CODFOR                             CODFOR1\r\n",
        "\r\n  2: => BRU_2" + pad + "RddName: DBF/CDX\r\n",
        "\r\nClasses in use:\r\n===============\r\n     1 TDIALOG\r\n     2 TMDIFRAME\r\n",
        "\r\nMemory Analysis\r\n===============\r\n      0 Static variables\r\n\r\n   Dynamic memory consume:\r\n"
        "      Actual  Value:    1048576 bytes\r\n      Highest Value:    2097152 bytes\r\n",
    };
    // Each fragment is searched from where the previous one was found, so the fragments must
    // appear in this order. A failure prints the missing fragment and then the full report.
    size_t from = 0;
    for (const std::string& part : expected) {
        const size_t at = t.find(part, from);
        ASSERT_NE(at, std::string::npos) << part << "\n---\n" << t;
        from = at;
    }
    // The report's last line, like every other, ends in CR LF.
    EXPECT_EQ(t.substr(t.size() - 2), "\r\n");
}

// WriteErrorLog replaces the file instead of appending to it and adds one 0x1A byte after the
// text.
TEST_F(ErrorReport, LogReplacesThePreviousOneWholeAndEndsWith1A) {
    const auto dir = std::filesystem::current_path();
    ASSERT_TRUE(WriteErrorLog(dir, "prima"));
    EXPECT_EQ(ReadFile(dir / kErrorLogName), std::string("prima\x1A"));
    ASSERT_TRUE(WriteErrorLog(dir, "seconda\r\n"));
    EXPECT_EQ(ReadFile(dir / kErrorLogName), std::string("seconda\r\n\x1A"));
    // The scratch folder starts empty, so exactly one entry must remain. Any temporary or backup
    // file left next to the log would fail the count.
    size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        ++files;
        EXPECT_EQ(entry.path().filename(), kErrorLogName);
    }
    EXPECT_EQ(files, 1u);
    // A folder that cannot hold the log: false, and nothing to stop the handler.
    EXPECT_FALSE(WriteErrorLog(dir / "manca", "testo"));
}

// FreeSpaceText shows MB below 1 GiB and GB from 1 GiB on. It uses two decimals after a comma and
// dots between thousands: 1536 << 30 bytes gives "1.536,00 GB". KilobytesText only groups
// thousands with dots and shows no decimals.
TEST(InfoSys, NumberFormats) {
    EXPECT_EQ(FreeSpaceText(512ull << 20), "512,00 MB");
    EXPECT_EQ(FreeSpaceText(250ull << 30), "250,00 GB");
    EXPECT_EQ(FreeSpaceText(1ull << 30), "1,00 GB");
    EXPECT_EQ(FreeSpaceText(1536ull << 30), "1.536,00 GB");
    EXPECT_EQ(KilobytesText(0), "0 KB");
    EXPECT_EQ(KilobytesText(999), "999 KB");
    EXPECT_EQ(KilobytesText(16777216), "16.777.216 KB");
    EXPECT_EQ(KilobytesText(123456789012ull), "123.456.789.012 KB");
}

// InfoSysText separates lines with a bare CR, and an empty line shows as CR CR. The CPU text is
// trimmed on both sides and the Windows folder on the right. 8 << 30 physical bytes print as
// 8.388.608 KB.
TEST(InfoSys, SeventeenLinesWithTheirConditions) {
    SystemFacts f;
    f.maker = "Il produttore";
    f.osName = "Windows 6.1";
    f.cpu = "  Prova CPU  ";
    f.physicalBytes = 8ull << 30;
    f.screenWidth = 1280;
    f.screenHeight = 1024;
    f.windowsFolder = "C:\\windows ";
    f.userName = "mario";
    f.computerName = "UFFICIO";
    f.ip = "192.0.2.7";
    f.exePath = "C:\\BRUVANO\\bruvano.exe";
    f.archiveFolder = "C:\\DATI\\";
    f.availableBytes = 2ull << 30;
    f.drive = 'C';
    f.freeBytes = 512ull << 20;
    EXPECT_EQ(InfoSysText(f),
              "Il produttore\rDatabase Engine: DBF/CDX  .dbf/.cdx\r\rSistema Operativo: Windows 6.1\r"
              "Computer: Prova CPU\rMemoria Fisica: 8.388.608 KB  [8193 MB]\rRisoluzione Schermo: 1280 x 1024 pixel\r"
              "Percorso Windows: C:\\windows\rNome Utente: mario\rNome Computer: UFFICIO\rIndirizzo IP: 192.0.2.7\r\r"
              "Percorso programma: C:\\BRUVANO\\bruvano.exe\rPercorso degli archivi:  C:\\DATI\\\r"
              "Memoria disponibile: 2.097.152 KB  [2048 MB]\rSpazio libero su disco C:  512,00 MB\r");
    // An absent IP drops its line entirely. An absent drive turns the disk line into "Disco Remoto
    // non calcolabile". Arguments are joined with single spaces after "Parametri programma:".
    f.ip.reset();
    f.drive.reset();
    f.args = {"/a", "b"};
    const std::string t = InfoSysText(f);
    EXPECT_EQ(t.find("Indirizzo IP"), std::string::npos);
    EXPECT_NE(t.find("\rParametri programma: /a b\r"), std::string::npos);
    EXPECT_NE(t.find("\rSpazio libero su disco: Disco Remoto non calcolabile\r"), std::string::npos);
}

}  // namespace
}  // namespace bruvano
