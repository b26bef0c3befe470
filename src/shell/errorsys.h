#pragma once
// The run-time error handler's portable half: the one-line error text, the report written
// to errore.log, the silent kinds, and the secrets the report never shows. The dialog, the
// stack walk and the fault filters are the Win32 half (shell/win/errorsys_win.h).
//
// Every error reaches the handler as a gui::ErrorObject: the window classes and the
// configuration raise one, the spreadsheet writer's record is turned into one, and a
// TableError caught where a window action or a table open ends becomes one here.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "gui/error.h"
#include "table/date.h"
#include "table/table.h"
#include "table/value.h"

namespace bruvano {

// The one-line error text: kind, subsystem/subcode, description, file or operation.
std::string ERRORMESSAGE(const gui::ErrorObject& e);

// A value's description for the log: a text between double quotes, an object by its class,
// a list by its length, anything else as text.
struct ObjectInfo {
    std::string className;
};
struct ListInfo {
    size_t length = 0;
};
std::string CGETINFO(const Value& v);
std::string CGETINFO(const ObjectInfo& o);
std::string CGETINFO(const ListInfo& l);
// A value as the log writes it: a text unchanged, a date dd-mm-yyyy, a logical .T./.F., a
// number trimmed and rounded, no value as nothing.
std::string LogValueText(const Value& v);

// The three kinds the handler absorbs without a word: a division by zero answers 0, a
// sharing conflict on open (21 with 32 or 5) or on append (40) sets the network-error flag
// and answers false. No value for every other error.
std::optional<Value> SilentAnswer(const gui::ErrorObject& e);

// The error record of a table error. The subsystem is the table engine's driver; the
// description is the engine's Italian text.
gui::ErrorObject TableErrorObject(const TableError& e, bool canRetry, bool canDefault);
// An exception the program did not expect (or one with no error record of its own): it can
// neither retry nor default.
gui::ErrorObject UnexpectedErrorObject(const std::string& what, const std::string& operation);

// ---- secrets ----
// Texts the report and the dialog never show: the service password, the operator key, a
// typed password while its prompt runs. Blank texts are ignored.
void AddSecret(const std::string& secret);
void RemoveSecret(const std::string& secret);
// A secret for as long as the scope lives (a password buffer while its dialog is open). The
// buffer is read when the error happens, so it may change meanwhile.
class SecretScope {
public:
    explicit SecretScope(const std::string& buffer);
    ~SecretScope();
    SecretScope(const SecretScope&) = delete;
    SecretScope& operator=(const SecretScope&) = delete;

private:
    const std::string* buffer_;
};
// The record with every secret masked: an argument that is or holds one becomes "********",
// and a secret inside the texts is masked where it stands.
gui::ErrorObject WithoutSecrets(const gui::ErrorObject& e);

// ---- the report ----
struct StackFrame {
    std::string file;     // source file, or the module when the source is not known
    std::string routine;  // routine name, "???" when not known
    int line = 0;
};

// What the report lists besides the error: the program, the stack, the system, the tables.
struct ReportFacts {
    Date date;
    std::string time;           // hh:mm:ss
    std::string exePath;
    int bits = 32;
    uint64_t exeSize = 0;
    long secondsFromStart = 0;
    std::vector<StackFrame> stack;  // from the routine that raised the error outwards
    std::string cpuName;
    int cpuMhz = 0;
    uint64_t physicalBytes = 0;
    int resources = 90;         // free system, GDI and user resources, in percent
    std::string compiler;
    int winMajor = 0, winMinor = 0, winBuild = 0;
    std::string servicePack;
    std::vector<std::string> captions;  // distinct captions of the top-level windows
    std::vector<std::string> drivers;   // the table engine's drivers
    std::string tables;                 // the open handles (Tables::Dump())
    std::vector<std::string> classes;   // classes known to the run
    int staticVariables = 0;
    uint64_t memoryInUse = 0, memoryPeak = 0;
    std::string systemText;  // the operating system's own text for the error's system code
};

// The whole report, lines ending CR LF. The record is taken as given (mask secrets first).
std::string ErrorReportText(const gui::ErrorObject& e, const ReportFacts& f);
// The "Called from" line of a frame.
std::string CalledFromLine(const StackFrame& s);

// Replaces <folder>/errore.log with the text and a 0x1A after it: the text goes to a
// temporary file of its own (created exclusively), which then replaces the log, so a crash
// while writing leaves the previous log whole. False when anything failed.
inline constexpr const char* kErrorLogName = "errore.log";
bool WriteErrorLog(const std::filesystem::path& folder, const std::string& text);

// ---- the system information (INFO_SYS) ----
struct SystemFacts {
    std::string maker;
    std::string osName;
    std::string cpu;
    uint64_t physicalBytes = 0;
    int screenWidth = 0, screenHeight = 0;
    std::string windowsFolder;
    std::string userName;
    std::string computerName;
    std::optional<std::string> ip;  // none when the network layer did not start
    std::string exePath;
    std::vector<std::string> args;
    std::string archiveFolder;
    uint64_t availableBytes = 0;
    std::optional<char> drive;  // the working folder's drive letter, none for a network path
    uint64_t freeBytes = 0;
};
// "1.234.567 KB": kilobytes with the mask "999,999,999,999 KB", points for commas, trimmed.
std::string KilobytesText(uint64_t kb);
// The free space: GB with two decimals, or MB under 1 GB ("512,00 MB").
std::string FreeSpaceText(uint64_t bytes);
// The seventeen lines, each ending with a carriage return.
std::string InfoSysText(const SystemFacts& f);

}  // namespace bruvano
