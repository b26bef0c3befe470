/*
 * Builds the texts of the program's error handling: the one-line error message, the log report
 * with its sections, and the Italian system-information text. It also masks registered secrets in
 * error objects before they are shown or logged. Secrets come from two shared lists: copies added
 * with AddSecret, and buffers registered for the life of a SecretScope. Both are read only when an
 * error is processed, so a buffer counts with what it holds at that moment. WriteErrorLog writes
 * the report to a freshly created temporary file and renames it onto the log name only when the
 * whole text went out.
 */
#include "shell/errorsys.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include "gui/picture.h"
#include "shell/settings.h"
#include "table/strings.h"

namespace bruvano {
namespace {

// Right-aligned in the given width: Padded(7, 4) is "   7".
std::string Padded(int n, int width) {
    char b[32];
    std::snprintf(b, sizeof b, "%*d", width, n);
    return b;
}

std::string Replaced(std::string s, char from, char to) {
    std::replace(s.begin(), s.end(), from, to);
    return s;
}

// Secrets live as copies or as buffers read when an error happens.
std::vector<std::string>& Secrets() {
    static std::vector<std::string> s;
    return s;
}
std::vector<const std::string*>& SecretBuffers() {
    static std::vector<const std::string*> b;
    return b;
}
// Blank entries are skipped, and the rest are trimmed before matching; a null buffer pointer is
// skipped too.
std::vector<std::string> CurrentSecrets() {
    std::vector<std::string> out;
    for (const auto& s : Secrets())
        if (!IsBlank(s)) out.push_back(Trim(s));
    for (const std::string* b : SecretBuffers())
        if (b && !IsBlank(*b)) out.push_back(Trim(*b));
    return out;
}

constexpr const char* kMasked = "********";

// A secret inside a free text is masked only when it is long enough not to hit ordinary
// words by chance; arguments are masked also when they equal a short one.
constexpr size_t kMinInText = 3;

// The search resumes just past the inserted mask, so with secret "abc", "pw=abc abc" becomes
// "pw=******** ********". Secrets under kMinInText are left alone here.
std::string MaskIn(std::string text, const std::vector<std::string>& secrets) {
    for (const auto& s : secrets) {
        if (s.size() < kMinInText) continue;
        for (size_t at = text.find(s); at != std::string::npos; at = text.find(s, at + std::strlen(kMasked)))
            text.replace(at, s.size(), kMasked);
    }
    return text;
}

}  // namespace

std::string ERRORMESSAGE(const gui::ErrorObject& e) {
    std::string s;
    if (e.severity > 1)
        s = "Error ";
    else if (e.osCode == 0)
        s = "Warning ";
    else
        s = "(DOS Error " + std::to_string(e.osCode) + ") ";
    s += e.subSystem.empty() ? "???" : e.subSystem;
    s += e.subCode ? "/" + std::to_string(e.subCode) : "/???";
    if (!e.description.empty()) s += "  " + e.description;
    if (!e.fileName.empty())
        s += ": " + e.fileName;
    else if (!e.operation.empty())
        s += ": " + e.operation;
    return s;
}

std::string LogValueText(const Value& v) {
    switch (v.type()) {
        case Value::Type::Text: return v.Text();
        case Value::Type::Date: return v.AsDate().Format();
        case Value::Type::Logical: return v.Logical() ? ".T." : ".F.";
        // A nil value falls out of the switch and logs as an empty string.
        case Value::Type::Number: return NumberText(v.Number());
        case Value::Type::Nil: break;
    }
    return {};
}

std::string CGETINFO(const Value& v) {
    // Text is quoted, so the empty string shows as two quote marks; other values appear as in the
    // log.
    if (v.IsText()) return "\"" + v.Text() + "\"";
    return LogValueText(v);
}
std::string CGETINFO(const ObjectInfo& o) { return "Class: " + o.className; }
std::string CGETINFO(const ListInfo& l) { return "Len: " + Padded(static_cast<int>(l.length), 4); }

std::optional<Value> SilentAnswer(const gui::ErrorObject& e) {
    // A generic code of 5 is always answered with 0, whatever canDefault says.
    if (e.genCode == 5) return Value(0);
    const bool busyOpen = e.genCode == kErrOpen && (e.osCode == 32 || e.osCode == 5);
    // A failed open with one of those two OS codes, or a failed append lock, is answered false
    // only when the error allows a default. The table layer's network-error flag is set first;
    // nullopt leaves the error to be shown.
    if ((busyOpen || e.genCode == kErrAppendLock) && e.canDefault) {
        Tables::SetNetErr(true);
        return Value(false);
    }
    return std::nullopt;
}

gui::ErrorObject TableErrorObject(const TableError& e, bool canRetry, bool canDefault) {
    gui::ErrorObject o;
    o.genCode = e.Code();
    o.osCode = e.OsCode();
    o.severity = 2;
    o.subSystem = Tables::DriverName();  // the table driver raised it
    // Generic code and subcode both come from the table error's code, and severity 2 makes
    // ERRORMESSAGE begin with "Error ".
    o.subCode = e.Code();
    o.description = e.what();
    o.fileName = e.File();
    o.operation = e.Operation();
    o.canRetry = canRetry;
    o.canDefault = canDefault;
    return o;
}

gui::ErrorObject UnexpectedErrorObject(const std::string& what, const std::string& operation) {
    gui::ErrorObject o;
    o.severity = 2;
    o.subSystem = "BASE";
    o.description = what;
    o.operation = operation;
    return o;
}

void AddSecret(const std::string& secret) {
    // Blank secrets are ignored. A secret added twice needs two RemoveSecret calls, since each
    // call erases only the first equal copy.
    if (!IsBlank(secret)) Secrets().push_back(secret);
}
void RemoveSecret(const std::string& secret) {
    auto& s = Secrets();
    if (auto it = std::find(s.begin(), s.end(), secret); it != s.end()) s.erase(it);
}

// Only the pointer is kept, so the buffer must outlive the scope; the destructor removes one
// matching pointer.
SecretScope::SecretScope(const std::string& buffer) : buffer_(&buffer) { SecretBuffers().push_back(buffer_); }
SecretScope::~SecretScope() {
    auto& b = SecretBuffers();
    if (auto it = std::find(b.begin(), b.end(), buffer_); it != b.end()) b.erase(it);
}

gui::ErrorObject WithoutSecrets(const gui::ErrorObject& e) {
    const std::vector<std::string> secrets = CurrentSecrets();
    // With no secrets the error comes back as an unchanged copy.
    if (secrets.empty()) return e;
    gui::ErrorObject o = e;
    // A text argument is masked whole when its trimmed value equals any secret, or contains one of
    // at least kMinInText characters; other argument types stay.
    for (Value& a : o.args) {
        if (!a.IsText()) continue;
        const std::string t = Trim(a.Text());
        for (const auto& s : secrets)
            if (t == s || (s.size() >= kMinInText && t.find(s) != std::string::npos)) a = Value(kMasked);
    }
    o.description = MaskIn(o.description, secrets);
    o.fileName = MaskIn(o.fileName, secrets);
    o.operation = MaskIn(o.operation, secrets);
    return o;
}

std::string CalledFromLine(const StackFrame& s) {
    return "   Called from: " + s.file + " => " + s.routine + "(" + std::to_string(s.line) + ")";
}

std::string ErrorReportText(const gui::ErrorObject& e, const ReportFacts& f) {
    std::string out;
    // Every report line ends with CR LF.
    auto line = [&](const std::string& s) { out += s + "\r\n"; };
    char b[256];

    line("Application");
    line("===========");
    line("   Errore verificatosi il " + f.date.Format() + ", " + f.time);
    line("   Path and name: " + f.exePath + " (" + std::to_string(f.bits) + " bits)");
    line("   Size: " + Trim(Transform(Value(static_cast<double>(f.exeSize)), "9,999,999 bytes")));
    // A negative time counts as 0; 3725 seconds read "1 hours 2 mins 5 secs".
    const long t = std::max(0L, f.secondsFromStart);
    line("   Time from start: " + std::to_string(t / 3600) + " hours " + std::to_string(t / 60 % 60) + " mins " +
         std::to_string(t % 60) + " secs ");
    line("   ERRORE: " + ERRORMESSAGE(e));
    // The system's own words stay here, in the log; the user reads the Italian description.
    if (e.osCode && !f.systemText.empty())
        line("   Errore di sistema: " + std::to_string(e.osCode) + " (" + f.systemText + ")");
    if (!e.args.empty()) {
        line("   Args:");
        for (size_t n = 0; n < e.args.size(); ++n)
            line("     [" + Padded(static_cast<int>(n + 1), 4) + "] = " + e.args[n].TypeLetter() + "   " +
                 LogValueText(e.args[n]));
    }

    line("");
    line("Stack Calls");
    line("===========");
    // At most 72 frames are listed, here and again under the variables.
    for (size_t n = 0; n < f.stack.size() && n < 72; ++n) line(CalledFromLine(f.stack[n]));

    line("");
    line("System");
    line("======");
    line("   CPU type: " + f.cpuName + " " + std::to_string(f.cpuMhz) + " Mhz");
    // Whole megabytes plus one, so exactly 8 GiB reads 8193 megs.
    line("   Hardware memory: " + std::to_string(f.physicalBytes / (1024 * 1024) + 1) + " megs");
    line("");
    // One resources figure fills all three lines.
    const std::string r = std::to_string(f.resources);
    line("   Free System resources: " + r + " %");
    line("        GDI    resources: " + r + " %");
    line("        User   resources: " + r + " %");
    line("");
    line("   Compiler version: " + f.compiler);
    line("   Windows version: " + std::to_string(f.winMajor) + "." + std::to_string(f.winMinor) + ", Build " +
         std::to_string(f.winBuild) + " " + f.servicePack);
    line("");
    line("   Windows total applications running: " + std::to_string(f.captions.size()));
    for (size_t n = 0; n < f.captions.size(); ++n)
        line("    " + Padded(static_cast<int>(n + 1), 3) + " " + f.captions[n]);

    line("");
    line("Variables in use");
    line("================");
    line("   Procedure     Type   Value");
    line("   ==========================");
    for (size_t n = 0; n < f.stack.size() && n < 72; ++n) line("   " + f.stack[n].routine);

    line("");
    line("Linked table drivers");
    line("====================");
    for (const auto& d : f.drivers) line("   " + d);

    line("");
    line("DataBases in use");
    line("================");
    // The tables text goes in as given, with no line end added.
    out += f.tables;

    line("");
    line("Classes in use:");
    line("===============");
    for (size_t n = 0; n < f.classes.size(); ++n) line("   " + Padded(static_cast<int>(n + 1), 3) + " " + f.classes[n]);

    line("");
    line("Memory Analysis");
    line("===============");
    line("      " + std::to_string(f.staticVariables) + " Static variables");
    line("");
    line("   Dynamic memory consume:");
    std::snprintf(b, sizeof b, "      Actual  Value: %10llu bytes", static_cast<unsigned long long>(f.memoryInUse));
    line(b);
    std::snprintf(b, sizeof b, "      Highest Value: %10llu bytes", static_cast<unsigned long long>(f.memoryPeak));
    line(b);
    return out;
}

namespace {
// Creates a new file that did not exist; -1 when it exists or cannot be made.
int CreateExclusive(const std::filesystem::path& p) {
#ifdef _WIN32
    // The exclusive flag makes the open fail when the name already exists, so another writer's
    // temporary file is never reused.
    return _wopen(p.wstring().c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
#else
    return ::open(p.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
#endif
}
bool WriteAll(int fd, const std::string& bytes) {
    size_t done = 0;
    // Writes can be partial, so the loop continues from where the last one stopped; a zero or
    // negative result ends it with false.
    while (done < bytes.size()) {
#ifdef _WIN32
        const int n = _write(fd, bytes.data() + done, static_cast<unsigned>(bytes.size() - done));
#else
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
#endif
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}
int CloseFd(int fd) {
#ifdef _WIN32
    return _close(fd);
#else
    return ::close(fd);
#endif
}
}  // namespace

bool WriteErrorLog(const std::filesystem::path& folder, const std::string& text) {
    const auto target = folder / kErrorLogName;
    std::random_device rd;
    std::filesystem::path temp;
    int fd = -1;
    // Up to 20 random names are tried; when all of them exist or cannot be made, nothing is
    // written and the result is false.
    for (int tries = 0; tries < 20 && fd < 0; ++tries) {
        temp = folder / (std::string(kErrorLogName) + "." + std::to_string(rd() % 1000000) + ".tmp");
        fd = CreateExclusive(temp);
    }
    if (fd < 0) return false;
    // A single 0x1A byte follows the report text.
    const bool written = WriteAll(fd, text + '\x1A');
    const bool closed = CloseFd(fd) == 0;
    std::error_code ec;
    // The rename runs only after a complete write and a successful close. On any failure the
    // temporary file is removed and the log name is left as it was.
    if (written && closed) std::filesystem::rename(temp, target, ec);
    if (!written || !closed || ec) {
        std::filesystem::remove(temp, ec);
        return false;
    }
    return true;
}

std::string KilobytesText(uint64_t kb) {
    // The commas the picture inserts become dots.
    return Trim(Replaced(Transform(Value(static_cast<double>(kb)), "999,999,999,999 KB"), ',', '.'));
}

std::string FreeSpaceText(uint64_t bytes) {
    const double gb = static_cast<double>(bytes) / (1024.0 * 1024.0 * 1024.0);
    // Below 1 GiB the figure is given in megabytes instead, so 536870912 bytes show as 512 MB.
    const bool mb = gb < 1.0;
    const double n = mb ? static_cast<double>(bytes) / (1024.0 * 1024.0) : gb;
    return Trim(Transform(Value(n), "@E 999,999,999,999,999,999.99")) + (mb ? " MB" : " GB");
}

std::string InfoSysText(const SystemFacts& f) {
    std::string out;
    // Lines here end with CR alone, unlike the log report.
    auto line = [&](const std::string& s) { out += s + "\r"; };
    line(f.maker);
    line(std::string("Database Engine: ") + Tables::DriverName() + "  " + ".dbf" + "/" + ".cdx");
    line("");
    line("Sistema Operativo: " + f.osName);
    line("Computer: " + Trim(f.cpu));
    // 655360 bytes are added before rounding to whole megabytes, so 8 GiB gives 8192.625 and then
    // 8193.
    const auto physMb = static_cast<long long>(std::llround((static_cast<double>(f.physicalBytes) + 655360.0) / 1048576.0));
    line("Memoria Fisica: " + KilobytesText(f.physicalBytes / 1024) + "  [" + std::to_string(physMb) + " MB]");
    line("Risoluzione Schermo: " + std::to_string(f.screenWidth) + " x " + std::to_string(f.screenHeight) + " pixel");
    line("Percorso Windows: " + Trim(f.windowsFolder));
    line("Nome Utente: " + Trim(f.userName));
    line("Nome Computer: " + f.computerName);
    // The IP line appears only when an address is known.
    if (f.ip) line("Indirizzo IP: " + *f.ip);
    line("");
    line("Percorso programma: " + f.exePath);
    if (!f.args.empty()) {
        std::string p = "Parametri programma:";
        for (const auto& a : f.args) p += " " + a;
        line(p);
    }
    line("Percorso degli archivi:  " + f.archiveFolder);
    const uint64_t availKb = f.availableBytes / 1024;
    line("Memoria disponibile: " + KilobytesText(availKb) + "  [" +
         std::to_string(std::llround(static_cast<double>(availKb) / 1024.0)) + " MB]");
    // Without a drive letter, the free space is not computed and the remote-disk line is written
    // instead.
    if (f.drive)
        line(std::string("Spazio libero su disco ") + *f.drive + ":  " + FreeSpaceText(f.freeBytes));
    else
        line("Spazio libero su disco: Disco Remoto non calcolabile");
    return out;
}

}  // namespace bruvano
