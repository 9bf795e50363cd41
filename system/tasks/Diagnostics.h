#pragma once

// The program's last line of reporting: the failure report `cDEBUG` behind `Fail` and `FailT`,
// and the debug log `printff`. Both talk to the person at the machine: by default through message
// boxes that let the user go on, silence the report, switch to the log or end the program; after
// such a choice they write to the console, the debugger's output or the log file
// "c:\tmp\printff.log" (on Linux /tmp/printff.log below the folder of drive C).
//
// Switches (all off at load; only the user's answers turn them on, nothing turns them off):
// - debugger mode: cDEBUG writes its report to the debugger's output and asks nothing;
// - console mode: cDEBUG writes its report to the console and asks there; printff writes to the
//   console, or to the log file in file mode;
// - file mode: printff's console output goes to the log file instead; cDEBUG asks nothing;
// - printff off: printff writes nothing;
// - printff debugger mode: printff writes to the debugger's output (no answer turns it on).
//
// Ending the program: the answers "end" and "exit" disable every report and leave the process
// at once with exit code 20 (kFailExitCode), running no exit handlers.
//
// Threads: cDEBUG and the box and debugger sinks take no lock, so reports of several threads may
// interleave; the console-or-file sink writes and flushes under the SystemLock, so lines of
// different threads never mix in the log. The switches are atomic.

#include "system/base/FormatText.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <span>

/// The exit code of a program ended from a failure report.
inline constexpr int kFailExitCode = 20;

/// The context of a failure report. Once disabled (-1) it reports nothing more for the rest of
/// the run. Contexts live as long as the program (they are globals of their callers).
struct LDebugContext {
    std::atomic<int16_t> disabled{0};
};

/// The context that `Fail` and `FailT` share.
extern LDebugContext FailContext;

/// Reports a failure of kind `kind` at `file` and `line` with `text` and `detail` (null texts
/// count as empty; a file name starting with ".\" loses those two characters):
/// - nothing when `context` (or every context, after an "end") is disabled;
/// - in debugger, file or console mode the FAIL block goes to the debugger's output (debugger
///   mode) or the console; only in console mode (without debugger or file mode) it then asks
///   "(C)continue, (D)isable, De(B)ug, (F)ile, (E)xit?" and reads the console: C goes on, D
///   disables the context, B switches debugger mode on, F file mode, E or ESC ends the program;
///   the end of the input goes on;
/// - otherwise the box "System Failure!" asks: Yes goes on, Cancel ends the program, No asks
///   "Report to c:\tmp\printff.log?" whose Yes switches console and file mode on and whose No
///   disables the context. A box that fails goes on.
/// Returns 0 when it returns.
int cDEBUG(LDebugContext& context, const char* file, int line, const char* kind, const char* text,
           const char* detail);

/// cDEBUG on FailContext with kind "Fail": an operation the class does not implement.
int Fail(const char* file, int line);

/// cDEBUG on FailContext with kind "FailT" and `text`.
int FailT(const char* file, int line, const char* text);

/// The debugger sink: formats with the program's formatter (at most 255 characters) and sends
/// the text to the debugger's output. Nothing when printff is off.
void PrintffDebugger(const char* format, std::span<const FormatArg> args);

/// The console-or-file sink: formats, then under the SystemLock writes the text to the console,
/// or in file mode to the log file and flushes it. The first text that reaches the opened log in
/// a run is preceded by the line "------------------------------- new log ---...". When the log
/// cannot be opened the text is dropped and the next text tries again. Nothing when printff is
/// off.
void PrintffToFile(const char* format, std::span<const FormatArg> args);

/// The box sink: formats, beeps for 10 ticks and shows the text with "Continue to display
/// printff()?" in the box "printff()": Yes goes on, Cancel ends the program, No asks "Report to
/// c:\tmp\printff.log?" whose Yes switches console and file mode on and whose No switches printff
/// off. Nothing when printff is off.
void PrintffBox(const char* format, std::span<const FormatArg> args);

/// printff with an argument list that has been checked already: the debugger sink in printff
/// debugger mode, else the console-or-file sink in console mode, else the box sink.
void PrintffArgs(const char* format, std::span<const FormatArg> args);

/// The program's debug log: formats `format` (the program's own text, as FormatText, checked
/// against its letters) and writes it through one sink (PrintffArgs).
template <class... Args>
void printff(const char* format, const Args&... args) {
    const FormatArg list[] = {FormatArg(args)..., FormatArg()};
    PrintffArgs(format, std::span<const FormatArg>(list, sizeof...(Args)));
}

/// Formats with the standard runtime's printf rules (at most 255 characters; longer output is
/// cut) and sends the text to the debugger's output. `format` is the program's own text.
void DebugOutputF(const char* format, ...) __attribute__((format(printf, 1, 2)));

/// The switches as they stand.
struct DiagnosticsSwitches {
    bool debugger = false;
    bool console = false;
    bool file = false;
    bool printffOff = false;
    bool printffDebugger = false;
};
[[nodiscard]] DiagnosticsSwitches GetDiagnosticsSwitches() noexcept;

/// Sets the switches, for tests and for a host program that starts with a report mode chosen
/// on its command line (console mode without file mode is the only way to the console
/// question).
void SetDiagnosticsSwitches(const DiagnosticsSwitches& switches) noexcept;

/// For tests: the console that reports read from and write to (null restores standard input and
/// output).
void SetDiagnosticsConsole(FILE* in, FILE* out) noexcept;

/// For tests: every switch off, FailContext and the "every context" mark enabled, the log file
/// closed (the next opening writes the separator again). Call with no report running.
void ResetDiagnostics() noexcept;
