#include "system/tasks/Diagnostics.h"

#include "platform/win/AppendFile.h"
#include "platform/win/Path.h"
#include "platform/win/TakenFolder.h"
#include "system/base/StrHelpers.h"
#include "system/tasks/LMutex.h"
#include "system/tasks/SysTime.h"

#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

namespace {

constexpr int16_t kDisabled = -1;
constexpr int kEscape = 27;
// The box sink's buffer: the formatted text (at most kFormatMaxText characters) and the appended
// question fit.
constexpr size_t kBoxBufferSize = 320;
// Ticks of the box sink's beep (100 ms).
constexpr int kBoxBeepTicks = 10;

constexpr char kFailLine[] = "  --------------------------- FAIL ---------------------------\n";
constexpr char kNewLogLine[] =
    "\n------------------------------- new log -------------------------------------\n";
constexpr char kLogPath[] = "c:\\tmp\\printff.log";
constexpr char kReportToLogQuestion[] = "Report to c:\\tmp\\printff.log?";

// Switches; see the header. Read and written without a lock.
constinit std::atomic<bool> g_debuggerMode{false};
constinit std::atomic<bool> g_consoleMode{false};
constinit std::atomic<bool> g_fileMode{false};
constinit std::atomic<bool> g_printffOff{false};
constinit std::atomic<bool> g_printffDebuggerMode{false};
// Set when the program is being ended: every context counts as disabled.
constinit std::atomic<bool> g_allDisabled{false};

// The console of the reports; null means standard input and output.
constinit std::atomic<FILE*> g_consoleIn{nullptr};
constinit std::atomic<FILE*> g_consoleOut{nullptr};

// The log file, open from its first successful opening to the end of the process.
// Guarded by the SystemLock.
constinit FILE* g_log = nullptr;

const char* IconWord(ReportBoxIcon icon) {
    switch (icon) {
    case ReportBoxIcon::Error:
        return "error";
    case ReportBoxIcon::Question:
        return "question";
    case ReportBoxIcon::Information:
        return "information";
    }
    return "message";
}

// With no outlet installed: a box is written to stderr and answers Yes, so that no question
// passes unseen; the debugger's output goes to stderr.
class StderrReportOutlet final : public ReportOutlet {
public:
    ReportBoxAnswer ShowBox(const char* text, const char* caption, ReportBoxButtons,
                            ReportBoxIcon icon) override {
        std::fprintf(stderr, "[%s] %s\n", IconWord(icon), caption);
        for (const char* c = text; *c != '\0'; ++c) {
            std::fputc(*c == '\r' ? '\n' : *c, stderr);
        }
        std::fputs("\n(answered Yes: no one to ask)\n", stderr);
        return ReportBoxAnswer::Yes;
    }
    void WriteDebugger(const char* text) override { std::fputs(text, stderr); }
};

constinit StderrReportOutlet g_stderrOutlet;
constinit std::atomic<ReportOutlet*> g_outlet{&g_stderrOutlet};

ReportOutlet& Outlet() {
    return *g_outlet.load(std::memory_order_acquire);
}

ReportBoxAnswer ShowBox(const char* text, const char* caption, ReportBoxButtons buttons,
                        ReportBoxIcon icon) {
    return Outlet().ShowBox(text, caption, buttons, icon);
}

FILE* ConsoleIn() {
    FILE* in = g_consoleIn.load(std::memory_order_acquire);
    return in != nullptr ? in : stdin;
}

FILE* ConsoleOut() {
    FILE* out = g_consoleOut.load(std::memory_order_acquire);
    return out != nullptr ? out : stdout;
}

const char* OrEmpty(const char* text) {
    return text != nullptr ? text : "";
}

[[noreturn]] void EndProgram() {
    g_allDisabled.store(true, std::memory_order_release);
    // The report just written must not stay in a buffer; nothing else runs on the way out.
    std::fflush(nullptr);
    std::_Exit(kFailExitCode);
}

// Opens the log for appending; "c:\tmp\printff.log" lies below the folder of drive C, a folder
// other users may share: the log is a file of this user's there, made for the user alone when
// missing, and never reached through a link (none when anything else is at its name).
FILE* OpenLog() {
    try {
        std::string path;
        if (!TranslatePath(kLogPath, path)) {
            return nullptr;
        }
        const size_t slash = path.rfind('/');
        TakenFolder folder;
        if (slash == std::string::npos ||
            folder.Open(slash == 0 ? std::string("/") : path.substr(0, slash)) != 0) {
            return nullptr;
        }
        return AppendToFileIn(folder, path.substr(slash + 1));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

// Writes the text byte by byte and flushes. SystemLock held.
void WriteTo(FILE* file, const char* text) {
    for (const char* c = text; *c != '\0'; ++c) {
        std::fputc(*c, file);
    }
    std::fflush(file);
}

// Writes one text of the console-or-file sink. SystemLock held.
void WriteConsoleOrFile(const char* text) {
    if (!g_fileMode.load(std::memory_order_acquire)) {
        WriteTo(ConsoleOut(), text);
        return;
    }
    if (g_log == nullptr) {
        g_log = OpenLog();
        if (g_log == nullptr) {
            return;
        }
        WriteConsoleOrFile(kNewLogLine);
    }
    WriteTo(g_log, text);
}

// Asks on the console after the FAIL block; see cDEBUG.
void AskOnConsole(LDebugContext& context) {
    FILE* out = ConsoleOut();
    std::fputs("  (C)continue, (D)isable, De(B)ug, (F)ile, (E)xit?\r", out);
    std::fflush(out);
    FILE* in = ConsoleIn();
    for (;;) {
        const int c = std::fgetc(in);
        switch (c) {
        case EOF:
        case 'c':
        case 'C':
            return;
        case 'd':
        case 'D':
            context.disabled.store(kDisabled, std::memory_order_release);
            return;
        case 'b':
        case 'B':
            g_debuggerMode.store(true, std::memory_order_release);
            return;
        case 'f':
        case 'F':
            g_fileMode.store(true, std::memory_order_release);
            return;
        case 'e':
        case 'E':
        case kEscape:
            EndProgram();
        }
    }
}

void WriteFailBlock(const char* file, int line, const char* kind, const char* text,
                    const char* detail) {
    if (g_debuggerMode.load(std::memory_order_acquire)) {
        DebugOutputF("\n");
        DebugOutputF("%s", kFailLine);
        DebugOutputF("  File:  %s\n", file);
        DebugOutputF("  line:  %d\n", line);
        DebugOutputF("\n");
        DebugOutputF("  Cause: %s (%s%s)\n", kind, text, detail);
        DebugOutputF("%s", kFailLine);
        return;
    }
    FILE* out = ConsoleOut();
    std::fprintf(out, "\n%s  File:  %s\n  line:  %d\n\n  Cause: %s (%s%s)\n%s", kFailLine, file,
                 line, kind, text, detail, kFailLine);
    std::fflush(out);
}

// The second box after the answer No: "Report to c:\tmp\printff.log?". Yes switches console
// and file mode on and returns true.
bool AskReportToLog(const char* caption) {
    if (ShowBox(kReportToLogQuestion, caption, ReportBoxButtons::YesNo, ReportBoxIcon::Question) !=
        ReportBoxAnswer::Yes) {
        return false;
    }
    g_consoleMode.store(true, std::memory_order_release);
    g_fileMode.store(true, std::memory_order_release);
    return true;
}

// Formats a printff text into `text` (at least kFormatBufferSize bytes); false when printff is
// off.
bool FormatPrintff(char* text, const char* format, std::span<const FormatArg> args) {
    if (g_printffOff.load(std::memory_order_acquire)) {
        return false;
    }
    FormatTextV(text, format, args);
    return true;
}

} // namespace

constinit LDebugContext FailContext;

int cDEBUG(LDebugContext& context, const char* file, int line, const char* kind, const char* text,
           const char* detail) {
    if (context.disabled.load(std::memory_order_acquire) != 0 ||
        g_allDisabled.load(std::memory_order_acquire)) {
        return 0;
    }
    file = OrEmpty(file);
    if (file[0] == '.' && file[1] == '\\') {
        file += 2;
    }
    kind = OrEmpty(kind);
    text = OrEmpty(text);
    detail = OrEmpty(detail);

    const bool debugger = g_debuggerMode.load(std::memory_order_acquire);
    const bool fileMode = g_fileMode.load(std::memory_order_acquire);
    if (debugger || fileMode || g_consoleMode.load(std::memory_order_acquire)) {
        WriteFailBlock(file, line, kind, text, detail);
        if (!debugger && !fileMode) {
            AskOnConsole(context);
        }
        return 0;
    }

    char message[kFormatBufferSize];
    FormatText(message,
               "  File:  %s\r  Line:  %d\r\r  Cause: %s (%s%s)\r\rContinue to report cDEBUG?", file,
               line, kind, text, detail);
    switch (
        ShowBox(message, "System Failure!", ReportBoxButtons::YesNoCancel, ReportBoxIcon::Error)) {
    case ReportBoxAnswer::Cancel:
        EndProgram();
    case ReportBoxAnswer::No:
        if (!AskReportToLog("cDEBUG()")) {
            context.disabled.store(kDisabled, std::memory_order_release);
        }
        break;
    case ReportBoxAnswer::Yes:
    case ReportBoxAnswer::NotShown:
        break;
    }
    return 0;
}

int Fail(const char* file, int line) {
    return cDEBUG(FailContext, file, line, "Fail", "", "");
}

int FailT(const char* file, int line, const char* text) {
    return cDEBUG(FailContext, file, line, "FailT", text, "");
}

void PrintffDebugger(const char* format, std::span<const FormatArg> args) {
    char text[kFormatBufferSize];
    if (!FormatPrintff(text, format, args)) {
        return;
    }
    Outlet().WriteDebugger(text);
}

void PrintffToFile(const char* format, std::span<const FormatArg> args) {
    char text[kFormatBufferSize];
    if (!FormatPrintff(text, format, args)) {
        return;
    }
    SystemLockGuard lock;
    WriteConsoleOrFile(text);
}

void PrintffBox(const char* format, std::span<const FormatArg> args) {
    char text[kBoxBufferSize];
    if (!FormatPrintff(text, format, args)) {
        return;
    }
    SysBeep(kBoxBeepTicks);
    StrAppendSafe("\r\rContinue to display printff()?", text);
    switch (ShowBox(text, "printff()", ReportBoxButtons::YesNoCancel, ReportBoxIcon::Information)) {
    case ReportBoxAnswer::Cancel:
        std::fflush(nullptr);
        std::_Exit(kFailExitCode);
    case ReportBoxAnswer::No:
        if (!AskReportToLog("printff()")) {
            g_printffOff.store(true, std::memory_order_release);
        }
        break;
    case ReportBoxAnswer::Yes:
    case ReportBoxAnswer::NotShown:
        break;
    }
}

void PrintffArgs(const char* format, std::span<const FormatArg> args) {
    if (g_printffDebuggerMode.load(std::memory_order_acquire)) {
        PrintffDebugger(format, args);
    } else if (g_consoleMode.load(std::memory_order_acquire)) {
        PrintffToFile(format, args);
    } else {
        PrintffBox(format, args);
    }
}

void DebugOutputF(const char* format, ...) {
    if (format == nullptr) {
        return;
    }
    char text[kFormatBufferSize];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    Outlet().WriteDebugger(text);
}

ReportOutlet* SetReportOutlet(ReportOutlet* outlet) noexcept {
    return g_outlet.exchange(outlet != nullptr ? outlet : &g_stderrOutlet,
                             std::memory_order_acq_rel);
}

DiagnosticsSwitches GetDiagnosticsSwitches() noexcept {
    return {g_debuggerMode.load(), g_consoleMode.load(), g_fileMode.load(), g_printffOff.load(),
            g_printffDebuggerMode.load()};
}

void SetDiagnosticsSwitches(const DiagnosticsSwitches& switches) noexcept {
    g_debuggerMode.store(switches.debugger);
    g_consoleMode.store(switches.console);
    g_fileMode.store(switches.file);
    g_printffOff.store(switches.printffOff);
    g_printffDebuggerMode.store(switches.printffDebugger);
}

void SetDiagnosticsConsole(FILE* in, FILE* out) noexcept {
    g_consoleIn.store(in, std::memory_order_release);
    g_consoleOut.store(out, std::memory_order_release);
}

void ResetDiagnostics() noexcept {
    SetDiagnosticsSwitches({});
    g_allDisabled.store(false);
    FailContext.disabled.store(0);
    SystemLockGuard lock;
    if (g_log != nullptr) {
        std::fclose(g_log);
        g_log = nullptr;
    }
}
