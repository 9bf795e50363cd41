#pragma once

// What `vorpane` checks and catches around a command, so that the user is told in this program's
// words: a file given for something it is not (a settings file that is none), the renderer's
// output files it cannot write (the C library's reason, "Not a directory", "Read-only file
// system", in place of the renderer's box), and SIGINT and SIGTERM, which stop a render between
// its steps rather than kill it.

#include "platform/controls/MessageBox.h"

#include <string>
#include <vector>

namespace host {

/// Whether `path` can be dropped on the Super Preview window as its settings file: a file (not a
/// folder, a pipe or a device) whose name ends in ".lpp". False with `error` saying why.
bool IsSettingsFile(const std::string& path, std::string& error);

/// How a file of the renderer's reads on the console: `path` (a name of the system's, as the
/// renderer names its files, or a Linux path) in the Linux form, in UTF-8 (UserPathOf:
/// "\\home\\you\\show.swf" reads "/home/you/show.swf"); as it stands when its drive stands for no
/// folder here (UnmappedDriveOf) or it has no Linux form.
std::string ShownPath(const std::string& path);

/// A line of the renderer's report of its files, "<path>: <reason>", with the path as
/// ShownPath gives it.
std::string ShownFileLine(const std::string& line);

/// A line of the renderer's report of an output it does not offer, "<output> '<path>'", with
/// the path as ShownPath gives it.
std::string ShownOutputLine(const std::string& line);

/// Why the file `path` cannot be written, as the C library states it ("Not a directory",
/// "Read-only file system", "Permission denied", "Is a directory", "No such file or directory"),
/// found by looking at the file and its folder without writing anything; empty when nothing is
/// found in the way.
std::string WriteFailureReason(const std::string& path);

/// While it lives, hears the renderer's boxes that say a file cannot be written ("Writing
/// '<path>' failed with: ..."): keeps the file's path, answers the box with its default button
/// and prints nothing, so that the command says it in its own words. Any other box goes on to the
/// responder that was in place. Invariant: `files` holds each path once, in the order heard.
class OutputFailureBoxes final : public MessageBoxResponder {
public:
    /// A file that could not be written, and what the renderer said of it.
    struct Failure {
        std::string path;
        std::string said;
    };

    OutputFailureBoxes();
    ~OutputFailureBoxes();
    OutputFailureBoxes(const OutputFailureBoxes&) = delete;
    OutputFailureBoxes& operator=(const OutputFailureBoxes&) = delete;

    int Answer(const char* text, const char* caption, UINT type) override;

    /// Adds `path` (as ShownPath shows it) to the files that could not be written, with what was
    /// `said` of it, unless it is there.
    void Add(const std::string& path, const std::string& said);

    /// The files that could not be written, each once.
    const std::vector<Failure>& Files() const { return files; }

    /// Each file as the command says it: "cannot write '<path>': <the C library's reason>", or
    /// what the renderer said when nothing is found in the way (a full disk).
    std::vector<std::string> Lines() const;

private:
    MessageBoxResponder* next = nullptr;
    std::vector<Failure> files;
};

/// While it lives, SIGINT and SIGTERM no longer end the program: the first of them is noted (the
/// handler sets an atomic flag and nothing else) for the render to stop at its next step; the
/// handler is reset as it runs, so a second signal ends the program as it would have. The
/// handlers that were in place come back when it ends.
class StopSignals {
public:
    StopSignals();
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    /// The signal that asked the render to stop (SIGINT or SIGTERM); 0 while none did.
    static int Caught();

    /// The signal's name for a message: "SIGINT", "SIGTERM".
    static const char* Name(int signal);
};

} // namespace host
