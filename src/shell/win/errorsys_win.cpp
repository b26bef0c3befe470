// The handler's windows, its facts about the run and its fault catchers.
//
// Invariants: one handler runs at a time (an error raised while it runs ends the process at
// once); the report dialog is built from its own template with the plain dialog manager, so
// it works whatever state the window classes are in, and from the reserve thread, where it
// has no owner (the owner's thread is the one stopped by the fault).
#include "shell/win/errorsys_win.h"

#include <windows.h>
#include <dbghelp.h>
#include <psapi.h>

#include <cxxabi.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <memory>
#include <set>

#include "gui/dlgtemplate.h"
#include "gui/text.h"
#include "gui/win/window.h"
#include "reporting/filexls.h"
#include "table/os.h"
#include "table/strings.h"
#include "table/table.h"

namespace bruvano {
namespace {

ULONGLONG g_startTicks = 0;
bool g_startDone = false;
std::atomic<bool> g_inHandler{false};

// ---- symbols and stack ----

std::string Demangled(const char* raw) {
    std::string name = raw;
    // A stdcall routine's name ends with "@" and the size of its arguments.
    if (const size_t at = name.rfind('@'); at != std::string::npos && at + 1 < name.size() &&
                                           name.find_first_not_of("0123456789", at + 1) == std::string::npos)
        name.resize(at);
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> d(abi::__cxa_demangle(name.c_str(), nullptr, nullptr, &status), std::free);
    std::string s = status == 0 && d ? std::string(d.get()) : name;
    // Routine names without their parameter lists: the list is long and says little here.
    int depth = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s.compare(i, 21, "(anonymous namespace)") == 0) {
            i += 20;
            continue;
        }
        if (s[i] == '<' || s[i] == '{') ++depth;
        if (s[i] == '>' || s[i] == '}') --depth;
        if (s[i] == '(' && depth == 0 && i > 0 && s.compare(0, 9, "operator(") != 0 &&
            s.compare(i >= 9 ? i - 9 : 0, 9, "::operator") != 0) {
            s.resize(i);
            break;
        }
    }
    return s;
}

bool InProgram(const void* address) {
    HMODULE mod = nullptr;
    return GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                              static_cast<LPCWSTR>(address), &mod) &&
           mod == GetModuleHandleW(nullptr);
}

// Read when the first report walks a stack, never at start. One handler runs at a time, so
// the main thread and the reserve thread never read them at once.
void EnsureSymbols() {
    static bool ready = false;
    if (ready) return;
    ready = true;
    SymSetOptions(SYMOPT_DEFERRED_LOADS | SYMOPT_LOAD_LINES | SYMOPT_UNDNAME);
    SymInitialize(GetCurrentProcess(), nullptr, TRUE);
}

// The program's own routines from its COFF symbol table, which the symbol helper does not
// read for this compiler's programs: start address and name, in address order.
struct ProgramSymbol {
    uintptr_t addr;
    std::string name;
};

const std::vector<ProgramSymbol>& ProgramSymbols() {
    static std::vector<ProgramSymbol> table;
    static bool read = false;
    if (read) return table;
    read = true;
    wchar_t exe[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, exe, MAX_PATH);
    HANDLE f = CreateFileW(exe, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (f == INVALID_HANDLE_VALUE) return table;
    LARGE_INTEGER size{};
    std::string bytes;
    if (GetFileSizeEx(f, &size) && size.QuadPart < (256 << 20)) {
        bytes.resize(static_cast<size_t>(size.QuadPart));
        DWORD got = 0;
        if (!ReadFile(f, bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr) || got != bytes.size())
            bytes.clear();
    }
    CloseHandle(f);
    auto at = [&](size_t off, size_t n) { return off + n <= bytes.size(); };
    if (!at(0x40, 0)) return table;
    const DWORD peAt = *reinterpret_cast<const DWORD*>(&bytes[0x3C]);
    if (!at(peAt, 4 + sizeof(IMAGE_FILE_HEADER)) || bytes.compare(peAt, 4, std::string("PE\0\0", 4)) != 0)
        return table;
    IMAGE_FILE_HEADER fh;
    std::memcpy(&fh, &bytes[peAt + 4], sizeof fh);
    const size_t secAt = peAt + 4 + sizeof fh + fh.SizeOfOptionalHeader;
    if (!at(secAt, fh.NumberOfSections * sizeof(IMAGE_SECTION_HEADER))) return table;
    std::vector<IMAGE_SECTION_HEADER> sections(fh.NumberOfSections);
    std::memcpy(sections.data(), &bytes[secAt], sections.size() * sizeof(IMAGE_SECTION_HEADER));
    const size_t symAt = fh.PointerToSymbolTable, count = fh.NumberOfSymbols;
    const size_t strAt = symAt + count * 18;
    if (!symAt || !at(symAt, count * 18)) return table;
    const auto base = reinterpret_cast<uintptr_t>(GetModuleHandleW(nullptr));
    for (size_t i = 0; i < count; ++i) {
        const char* r = &bytes[symAt + i * 18];
        uint32_t value;
        int16_t section;
        std::memcpy(&value, r + 8, 4);
        std::memcpy(&section, r + 12, 2);
        const uint8_t storage = static_cast<uint8_t>(r[16]), aux = static_cast<uint8_t>(r[17]);
        i += aux;
        if (section <= 0 || section > static_cast<int>(sections.size()) || (storage != 2 && storage != 3)) continue;
        const IMAGE_SECTION_HEADER& sec = sections[static_cast<size_t>(section - 1)];
        if (!(sec.Characteristics & IMAGE_SCN_CNT_CODE)) continue;
        std::string name;
        uint32_t zero, off;
        std::memcpy(&zero, r, 4);
        std::memcpy(&off, r + 4, 4);
        if (zero == 0) {
            if (!at(strAt + off, 1)) continue;
            name = bytes.c_str() + strAt + off;
        } else {
            name.assign(r, strnlen(r, 8));
        }
        if (name.empty() || name[0] == '.') continue;
#ifndef _WIN64
        if (name[0] == '_') name.erase(0, 1);  // the 32-bit convention's underscore
#endif
        table.push_back({base + sec.VirtualAddress + value, std::move(name)});
    }
    std::sort(table.begin(), table.end(), [](const auto& a, const auto& b) { return a.addr < b.addr; });
    return table;
}

std::string ProgramRoutine(DWORD64 addr) {
    const auto& t = ProgramSymbols();
    auto it = std::upper_bound(t.begin(), t.end(), static_cast<uintptr_t>(addr),
                               [](uintptr_t a, const ProgramSymbol& s) { return a < s.addr; });
    return it == t.begin() ? std::string() : Demangled(std::prev(it)->name.c_str());
}

StackFrame Resolve(DWORD64 addr) {
    StackFrame f;
    HANDLE proc = GetCurrentProcess();
    alignas(SYMBOL_INFO) char buf[sizeof(SYMBOL_INFO) + 512] = {};
    auto* sym = reinterpret_cast<SYMBOL_INFO*>(buf);
    sym->SizeOfStruct = sizeof(SYMBOL_INFO);
    sym->MaxNameLen = 511;
    DWORD64 disp = 0;
    if (SymFromAddr(proc, addr, &disp, sym)) f.routine = Demangled(sym->Name);
    if (f.routine.empty() && InProgram(reinterpret_cast<const void*>(static_cast<uintptr_t>(addr))))
        f.routine = ProgramRoutine(addr);
    if (f.routine.empty()) f.routine = "???";
    IMAGEHLP_LINE64 line{};
    line.SizeOfStruct = sizeof line;
    DWORD ldisp = 0;
    if (SymGetLineFromAddr64(proc, addr, &ldisp, &line) && line.FileName) {
        std::string file = line.FileName;
        const size_t cut = file.find_last_of("\\/");
        f.file = cut == std::string::npos ? file : file.substr(cut + 1);
        f.line = static_cast<int>(line.LineNumber);
    } else {
        HMODULE mod = nullptr;
        wchar_t path[MAX_PATH] = {};
        if (GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                               reinterpret_cast<LPCWSTR>(static_cast<uintptr_t>(addr)), &mod) &&
            GetModuleFileNameW(mod, path, MAX_PATH)) {
            std::string p = Narrow(path);
            const size_t cut = p.find_last_of("\\/");
            f.file = cut == std::string::npos ? p : p.substr(cut + 1);
        } else {
            f.file = "???";
        }
    }
    return f;
}

constexpr int kMaxFrames = 72;

// The handler's own frames are left out: the report starts where the error was raised.
bool HandlerFrame(const StackFrame& f) {
    return f.routine.find("ERRORDIALOG") != std::string::npos || f.routine.find("CallStack") != std::string::npos;
}

// The frames of a stopped thread from its saved registers (the fault's context).
std::vector<StackFrame> WalkContext(CONTEXT ctx, HANDLE thread) {
    EnsureSymbols();
    STACKFRAME64 sf{};
#ifdef _WIN64
    const DWORD machine = IMAGE_FILE_MACHINE_AMD64;
    sf.AddrPC.Offset = ctx.Rip;
    sf.AddrFrame.Offset = ctx.Rbp;
    sf.AddrStack.Offset = ctx.Rsp;
#else
    const DWORD machine = IMAGE_FILE_MACHINE_I386;
    sf.AddrPC.Offset = ctx.Eip;
    sf.AddrFrame.Offset = ctx.Ebp;
    sf.AddrStack.Offset = ctx.Esp;
#endif
    sf.AddrPC.Mode = sf.AddrFrame.Mode = sf.AddrStack.Mode = AddrModeFlat;
    std::vector<StackFrame> out;
    while (out.size() < kMaxFrames &&
           StackWalk64(machine, GetCurrentProcess(), thread, &sf, &ctx, nullptr, SymFunctionTableAccess64,
                       SymGetModuleBase64, nullptr)) {
        if (!sf.AddrPC.Offset) break;
        out.push_back(Resolve(sf.AddrPC.Offset));
    }
    return out;
}

// ---- facts ----

std::string RegistryText(const wchar_t* key, const wchar_t* value) {
    HKEY h = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, key, 0, KEY_READ, &h) != ERROR_SUCCESS) return {};
    wchar_t buf[512] = {};
    DWORD size = sizeof buf - sizeof(wchar_t), type = 0;
    std::string out;
    if (RegQueryValueExW(h, value, nullptr, &type, reinterpret_cast<BYTE*>(buf), &size) == ERROR_SUCCESS &&
        (type == REG_SZ || type == REG_EXPAND_SZ))
        out = Narrow(buf);
    RegCloseKey(h);
    return out;
}

constexpr const wchar_t* kCpuKey = L"HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0";

int CpuMhz() {
    HKEY h = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kCpuKey, 0, KEY_READ, &h) != ERROR_SUCCESS) return 0;
    DWORD mhz = 0, size = sizeof mhz, type = 0;
    if (RegQueryValueExW(h, L"~MHz", nullptr, &type, reinterpret_cast<BYTE*>(&mhz), &size) != ERROR_SUCCESS ||
        type != REG_DWORD)
        mhz = 0;
    RegCloseKey(h);
    return static_cast<int>(mhz);
}

BOOL CALLBACK CollectCaption(HWND h, LPARAM p) {
    auto* set = reinterpret_cast<std::vector<std::string>*>(p);
    wchar_t t[256] = {};
    // Not GetWindowText: it would ask a window of a thread stopped by a fault, and wait.
    InternalGetWindowText(h, t, 256);
    const std::string c = Narrow(t);
    if (std::find(set->begin(), set->end(), c) == set->end()) set->push_back(c);
    return TRUE;
}

std::string ExePath() {
    wchar_t exe[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, exe, MAX_PATH);
    return Narrow(exe);
}

ReportFacts CollectFacts(std::vector<StackFrame> stack, int osCode) {
    ReportFacts f;
    SYSTEMTIME st{};
    GetLocalTime(&st);
    f.date = Date::FromYmd(st.wYear, st.wMonth, st.wDay);
    char b[32];
    std::snprintf(b, sizeof b, "%02d:%02d:%02d", st.wHour, st.wMinute, st.wSecond);
    f.time = b;
    f.exePath = ExePath();
    f.bits = sizeof(void*) * 8;
    WIN32_FILE_ATTRIBUTE_DATA fa{};
    if (GetFileAttributesExW(Widen(f.exePath).c_str(), GetFileExInfoStandard, &fa))
        f.exeSize = (static_cast<uint64_t>(fa.nFileSizeHigh) << 32) | fa.nFileSizeLow;
    f.secondsFromStart = static_cast<long>((GetTickCount64() - g_startTicks) / 1000);
    f.stack = std::move(stack);
    f.cpuName = Trim(GETCPU());
    f.cpuMhz = CpuMhz();
    MEMORYSTATUSEX ms{};
    ms.dwLength = sizeof ms;
    if (GlobalMemoryStatusEx(&ms)) f.physicalBytes = ms.ullTotalPhys;
    f.compiler = std::string("GCC ") + __VERSION__;
    const WindowsVersion v = GetWindowsVersion();
    f.winMajor = v.major;
    f.winMinor = v.minor;
    f.winBuild = v.build;
    f.servicePack = v.servicePack;
    EnumWindows(CollectCaption, reinterpret_cast<LPARAM>(&f.captions));
    f.drivers = {Tables::DriverName()};
    try {
        f.tables = Tables::Dump();
    } catch (...) {
    }
    std::set<std::string> classes;
    for (const auto& w : gui::GETALLWIN())
        if (w) classes.insert(w->ClassName());
    f.classes.assign(classes.begin(), classes.end());
    PROCESS_MEMORY_COUNTERS pmc{};
    pmc.cb = sizeof pmc;
    if (GetProcessMemoryInfo(GetCurrentProcess(), &pmc, sizeof pmc)) {
        f.memoryInUse = pmc.PagefileUsage;
        f.memoryPeak = pmc.PeakPagefileUsage;
    }
    f.systemText = OsSystemText(osCode);
    return f;
}

// ---- the dialog ----

enum : int { kChoiceNone = 0, kChoiceRetry = 1, kChoiceDefault = 2 };
enum : WORD { kIdLabel = 101, kIdList = 102, kIdEnd = 103, kIdRetry = 104, kIdDefault = 105, kIdShowLog = 106,
              kIdStack = 107 };

struct DialogState {
    std::string errorLine;
    std::vector<std::string> stack;
};

void ShowLog() {
    const std::wstring log = (std::filesystem::current_path() / kErrorLogName).wstring();
    std::wstring cmd = L"notepad.exe \"" + log + L"\"";
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
    }
}

INT_PTR CALLBACK ReportProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    switch (m) {
        case WM_INITDIALOG: {
            const auto* s = reinterpret_cast<const DialogState*>(l);
            SetDlgItemTextW(h, kIdLabel, Widen(s->errorLine).c_str());
            for (const auto& line : s->stack)
                SendDlgItemMessageW(h, kIdList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Widen(line).c_str()));
            SendDlgItemMessageW(h, kIdList, LB_SETCURSEL, 0, 0);
            SetForegroundWindow(h);
            SetFocus(GetDlgItem(h, kIdEnd));
            return FALSE;
        }
        case WM_COMMAND:
            switch (LOWORD(w)) {
                case kIdEnd:
                case IDCANCEL: EndDialog(h, kChoiceNone); return TRUE;
                case kIdRetry: EndDialog(h, kChoiceRetry); return TRUE;
                case kIdDefault: EndDialog(h, kChoiceDefault); return TRUE;
                case kIdShowLog: ShowLog(); return TRUE;
                default: break;
            }
            break;
        case WM_CLOSE: EndDialog(h, kChoiceNone); return TRUE;
        default: break;
    }
    return FALSE;
}

// "Report Errore": 400 x 292 pixels; the controls stand in the dialog layer's units, where a
// control's position counts twice (see ControlUnits).
int ShowReportDialog(const gui::ErrorObject& e, const std::vector<StackFrame>& stack, HWND owner) {
    using gui::PixelRect;
    const LONG base = GetDialogBaseUnits();
    const int bx = LOWORD(base), by = HIWORD(base);
    gui::DlgHeader hd;
    hd.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER | DS_SETFOREGROUND;
    hd.at = gui::DialogUnits(gui::DialogRect(0, 0, 0, 0, true, 400, 292), 0, 0, bx, by);
    hd.title = "Report Errore";
    auto item = [&](WORD id, const char* cls, const std::string& text, int top, int left, int width, int height,
                    DWORD style) {
        gui::DlgItem it;
        it.id = id;
        it.className = cls;
        it.caption = text;
        it.style = WS_CHILD | WS_VISIBLE | style;
        it.at = gui::ControlUnits(PixelRect{top, left, top + height, left + width}, bx, by);
        return it;
    };
    std::vector<gui::DlgItem> items;
    // The error line ends above "Mostra errore.log", and the list above the buttons, so no
    // control covers another.
    items.push_back(item(kIdLabel, "STATIC", "", 3, 3, 194, 17, SS_LEFT | SS_NOPREFIX));
    items.push_back(item(kIdShowLog, "BUTTON", "Mostra errore.log", 21, 150, 47, 10, BS_PUSHBUTTON | WS_TABSTOP));
    items.push_back(item(kIdStack, "STATIC", "Stack List", 24, 3, 60, 9, SS_LEFT));
    items.push_back(item(kIdList, "LISTBOX", "", 33, 3, 195, 96,
                         LBS_NOTIFY | LBS_NOINTEGRALHEIGHT | WS_VSCROLL | WS_HSCROLL | WS_BORDER | WS_TABSTOP));
    items.push_back(item(kIdEnd, "BUTTON", "&TERMINA", 130, 4, 36, 12, BS_DEFPUSHBUTTON | WS_TABSTOP));
    if (e.canRetry) items.push_back(item(kIdRetry, "BUTTON", "&RIPROVA", 130, 54, 36, 12, BS_PUSHBUTTON | WS_TABSTOP));
    if (e.canDefault)
        items.push_back(item(kIdDefault, "BUTTON", "&CONTINUA", 130, e.canRetry ? 100 : 54, 36, 12,
                             BS_PUSHBUTTON | WS_TABSTOP));
    const std::vector<uint8_t> tpl = gui::BuildDialogTemplate(hd, items);
    DialogState s;
    s.errorLine = "ERRORE: " + ERRORMESSAGE(e);
    for (const auto& f : stack) s.stack.push_back(Trim(CalledFromLine(f)));
    const INT_PTR r = DialogBoxIndirectParamW(GetModuleHandleW(nullptr), reinterpret_cast<LPCDLGTEMPLATEW>(tpl.data()),
                                              owner, ReportProc, reinterpret_cast<LPARAM>(&s));
    return r < 0 ? kChoiceNone : static_cast<int>(r);
}

// The report of an error, from the frames it was raised in: written, then shown; the choice.
int Report(const gui::ErrorObject& raw, std::vector<StackFrame> stack, HWND owner) {
    const gui::ErrorObject e = WithoutSecrets(raw);
    try {
        WriteErrorLog(std::filesystem::current_path(), ErrorReportText(e, CollectFacts(stack, e.osCode)));
    } catch (...) {
        // The log is a help, not a condition: the dialog shows all the same.
    }
    return ShowReportDialog(e, stack, owner);
}

// ---- faults: the reserve thread ----

HANDLE g_faultReady = nullptr;  // signalled by a faulting thread
EXCEPTION_POINTERS* g_fault = nullptr;
HANDLE g_faultThread = nullptr;  // the thread that faulted, for the stack walk
DWORD g_reserveId = 0;

std::string FaultDescription(DWORD code) {
    switch (code) {
        case EXCEPTION_ACCESS_VIOLATION: return "Accesso non valido alla memoria";
        case EXCEPTION_STACK_OVERFLOW: return "Spazio dello stack esaurito";
        case EXCEPTION_INT_DIVIDE_BY_ZERO: return "Divisione intera per zero";
        case EXCEPTION_ILLEGAL_INSTRUCTION: return "Istruzione non valida";
        case EXCEPTION_IN_PAGE_ERROR: return "Errore di lettura della memoria";
        default: return "Errore del processore";
    }
}

DWORD WINAPI ReserveThread(void*) {
    WaitForSingleObject(g_faultReady, INFINITE);
    const EXCEPTION_RECORD& r = *g_fault->ExceptionRecord;
    gui::ErrorObject e;
    e.severity = 2;
    e.subSystem = "BASE";
    e.description = FaultDescription(r.ExceptionCode);
    e.operation = "Processore";
    char b[64];
    std::snprintf(b, sizeof b, "0x%08lX", static_cast<unsigned long>(r.ExceptionCode));
    e.args.push_back(Value(std::string(b)));
    std::snprintf(b, sizeof b, "%p", r.ExceptionAddress);
    e.args.push_back(Value(std::string(b)));
    if (r.ExceptionCode == EXCEPTION_ACCESS_VIOLATION && r.NumberParameters >= 2) {
        std::snprintf(b, sizeof b, "%s %p", r.ExceptionInformation[0] == 1 ? "scrittura" : "lettura",
                      reinterpret_cast<void*>(r.ExceptionInformation[1]));
        e.args.push_back(Value(std::string(b)));
    }
    g_inHandler = true;
    Report(e, WalkContext(*g_fault->ContextRecord, g_faultThread), nullptr);
    // No flush: the stopped thread may be halfway through a table; the system frees its locks.
    TerminateProcess(GetCurrentProcess(), 1);
    return 0;
}

LONG WINAPI FaultFilter(EXCEPTION_POINTERS* p) {
    if (GetCurrentThreadId() == g_reserveId || g_inHandler.exchange(true)) TerminateProcess(GetCurrentProcess(), 1);
    DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &g_faultThread, 0, FALSE,
                    DUPLICATE_SAME_ACCESS);
    g_fault = p;
    SetEvent(g_faultReady);
    // The reserve thread ends the process.
    Sleep(INFINITE);
    return EXCEPTION_EXECUTE_HANDLER;
}

// A fault of the program's own code comes to the report at once, before a frame of the
// system (a window procedure's caller) could swallow it; faults that the system's libraries
// raise and handle themselves are left to them.
LONG WINAPI FaultFirst(EXCEPTION_POINTERS* p) {
    const EXCEPTION_RECORD& r = *p->ExceptionRecord;
    switch (r.ExceptionCode) {
        case EXCEPTION_STACK_OVERFLOW: return FaultFilter(p);
        case EXCEPTION_ACCESS_VIOLATION:
        case EXCEPTION_ILLEGAL_INSTRUCTION:
        case EXCEPTION_INT_DIVIDE_BY_ZERO:
        case EXCEPTION_PRIV_INSTRUCTION:
            return InProgram(r.ExceptionAddress) ? FaultFilter(p) : EXCEPTION_CONTINUE_SEARCH;
        default: return EXCEPTION_CONTINUE_SEARCH;
    }
}

// ---- exceptions ----

std::string WhatOf(std::exception_ptr p) {
    try {
        std::rethrow_exception(p);
    } catch (const std::exception& x) {
        return x.what();
    } catch (...) {
    }
    return "eccezione sconosciuta";
}

bool TableErrorOf(std::exception_ptr p, gui::ErrorObject& out) {
    try {
        std::rethrow_exception(p);
    } catch (const TableError& t) {
        out = TableErrorObject(t, false, true);
        return true;
    } catch (...) {
    }
    return false;
}

// An exception that left a window's event handler: a table error can go on with the event
// left undone; anything else can neither retry nor default.
bool ExceptionToHandler(std::exception_ptr p) {
    gui::ErrorObject e;
    if (!TableErrorOf(p, e)) {
        e = UnexpectedErrorObject("Eccezione non gestita", "");
        e.args.push_back(Value(WhatOf(p)));
    }
    const Value a = ERRORDIALOG(e);
    return a.IsLogical() && a.Logical();
}

void OnTerminate() {
    std::exception_ptr p = std::current_exception();
    gui::ErrorObject e = UnexpectedErrorObject("Eccezione non gestita", "");
    e.args.push_back(Value(p ? WhatOf(p) : std::string("terminate")));
    ERRORDIALOG(e);
    EndRun(1);
}

XlsErrorAnswer XlsToHandler(const XlsError& x) {
    gui::ErrorObject e;
    e.genCode = x.nGenCode;
    e.osCode = x.nOsCode;
    e.severity = x.nSeverity;
    e.subSystem = x.cSubsystem;
    e.subCode = x.nSubCode;
    e.description = x.cDescription;
    e.fileName = x.cFileName;
    e.operation = x.cOperation;
    e.canRetry = x.lCanRetry;
    e.canDefault = x.lCanDefault;
    const Value a = ERRORDIALOG(e);
    return a.IsLogical() && a.Logical() ? XlsErrorAnswer::Retry : XlsErrorAnswer::Default;
}

}  // namespace

std::vector<StackFrame> CallStack() {
    // On 32 bits the captured context is the caller's, read through this routine's frame
    // pointer: the program is built to keep frame pointers, or this would read whatever the
    // register holds. On 64 bits it is this routine's own.
    CONTEXT ctx{};
    ctx.ContextFlags = CONTEXT_FULL;
    RtlCaptureContext(&ctx);
    std::vector<StackFrame> frames = WalkContext(ctx, GetCurrentThread());
    // The report starts where the error was raised, past this routine and the handler.
    size_t from = 0;
    for (size_t i = 0; i < frames.size() && i < 12; ++i)
        if (HandlerFrame(frames[i])) from = i + 1;
    frames.erase(frames.begin(), frames.begin() + static_cast<std::ptrdiff_t>(from));
    return frames;
}

std::string GETCPU() { return RegistryText(kCpuKey, L"ProcessorNameString"); }

WindowsVersion GetWindowsVersion() {
    using RtlGetVersionFn = LONG(WINAPI*)(OSVERSIONINFOW*);
    WindowsVersion out;
    OSVERSIONINFOW v{};
    v.dwOSVersionInfoSize = sizeof v;
    if (auto fn = reinterpret_cast<RtlGetVersionFn>(
            reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "RtlGetVersion")));
        fn && fn(&v) == 0) {
        out.major = static_cast<int>(v.dwMajorVersion);
        out.minor = static_cast<int>(v.dwMinorVersion);
        out.build = static_cast<int>(v.dwBuildNumber);
        out.servicePack = Narrow(v.szCSDVersion);
    }
    return out;
}

void ErrorsysStartDone() { g_startDone = true; }

void EndRun(int code) {
    try {
        Tables::CloseAll();
    } catch (...) {
    }
    ExitProcess(static_cast<UINT>(code));
}

Value ERRORDIALOG(const gui::ErrorObject& e) {
    if (auto silent = SilentAnswer(e)) return *silent;
    if (g_inHandler.exchange(true)) TerminateProcess(GetCurrentProcess(), 1);
    struct Leave {
        ~Leave() { g_inHandler = false; }
    } leave;
    const int choice = Report(e, CallStack(), GetActiveWindow());
    const bool allowed = (choice == kChoiceRetry && e.canRetry) || (choice == kChoiceDefault && e.canDefault);
    if (!allowed || !g_startDone) EndRun(1);
    return Value(choice == kChoiceRetry);
}

void ERRORSYS() {
    g_startTicks = GetTickCount64();
    gui::SetErrorHandler(ERRORDIALOG);
    gui::SetExceptionSink(ExceptionToHandler);
    SetXlsErrorHandler(XlsToHandler);
    std::set_terminate(OnTerminate);
    // Room to report a stack overflow from the thread that overflowed.
    ULONG guarantee = 64 * 1024;
    SetThreadStackGuarantee(&guarantee);
    g_faultReady = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    g_faultThread = nullptr;
    HANDLE t = CreateThread(nullptr, 256 * 1024, ReserveThread, nullptr, 0, &g_reserveId);
    if (t) CloseHandle(t);
    AddVectoredExceptionHandler(1, FaultFirst);
    SetUnhandledExceptionFilter(FaultFilter);
    // No symbols yet: reading them for every loaded module took most of a start under Wine.
    // The first report reads them, from the reserve thread when the error is a fault.
}

}  // namespace bruvano
