#pragma once

// What `vorpane` checks and catches around a command, so that the user is told in this program's
// words: a file given for something it is not (a settings file that is none), the outputs it or
// the renderer cannot write (the C library's reason, "Not a directory", "Read-only file system",
// in place of the renderer's box and its system's texts), and SIGINT, SIGTERM and SIGHUP, which
// stop a render between its steps rather than kill it, once however many of one stop come.

#include "platform/controls/MessageBox.h"

#include <functional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

class TakenFolder;
struct FolderLockConflict;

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
/// ShownPath gives it, in quotes as every message has its paths.
std::string ShownFileLine(const std::string& line);

/// A line of the renderer's report of an output it does not offer, "<output> '<path>'", with
/// the path as ShownPath gives it.
std::string ShownOutputLine(const std::string& line);

/// What an output is: a file, or a folder put in place as a whole (the render's frames).
enum class OutputKind {
    kFile,
    kFolder,
};

/// Why no command may write its output `name` in the held folder `folder` (one rule for every
/// output of every command, the renderer's files included): a symbolic link is there (a command
/// replaces regular files, never a link or what it leads to), or a FIFO, a device or a socket
/// (which a new file would replace, or a write block on). Looked at through the folder's
/// descriptor, never following a link. Empty when nothing, a regular file or a folder (which the
/// write itself finds and reports) is there.
std::string OutputNameRefusal(const TakenFolder& folder, const std::string& name);

/// Why no command may write a file into the folder `named` (open as `folder`) when the holds of
/// the folders it lies in (FolderLock::TryLockAroundAt) were refused for `conflict`: what holds
/// it (RenderOutputSet::HeldReason), the folder a render writes into said as that.
std::string HeldAroundReason(const std::string& named, const TakenFolder& folder,
                             const FolderLockConflict& conflict);

/// Why the output `path` cannot be written, as the C library states it ("Not a directory",
/// "Read-only file system", "Permission denied", "Is a directory", "No such file or directory"),
/// found by looking at it (a folder's place taken by a file is "Not a directory") and its folder
/// without writing anything; empty when nothing is found in the way.
std::string WriteFailureReason(const std::string& path, OutputKind kind = OutputKind::kFile);

/// Why a folder could not be made, create_directories having answered `failure`, in the C
/// library's words: the failure's, else "Not a directory" (a file takes its place).
std::string FolderFailureReason(const std::error_code& failure);

/// The C library's words for the system error `win32` (the Win32 error number the platform
/// layer made of an errno value): "No space left on device" for ERROR_DISK_FULL; empty for a
/// number no errno value stands behind.
std::string LinuxReasonOf(DWORD win32);

/// `said` (the renderer's words) with each system text of a Win32 error in it ("There is not
/// enough space on the disk.") in the C library's words ("No space left on device").
std::string InLinuxWords(const std::string& said);

/// Why the file `path` could not be written, in the C library's words: WriteFailureReason, else
/// the calling thread's last Win32 error (a call of the platform layer failed) as LinuxReasonOf
/// says it, else "it could not be written".
std::string FailedWriteReason(const std::string& path);

/// While it lives, hears the renderer's boxes that say a file cannot be written ("Writing
/// '<path>' failed with: ..."): keeps the file's path, answers the box with its default button
/// and prints nothing, so that the command says it in its own words. Any other box goes on to the
/// responder that was in place. Where that responder lets boxes show as windows (a run on the X
/// server), every box shows as one, and the file of a box shown is kept all the same. Invariant:
/// `files` holds each path once, in the order heard.
class OutputFailureBoxes final : public MessageBoxResponder {
public:
    /// A file (or folder) that could not be written, and what the renderer said of it.
    struct Failure {
        std::string path;
        std::string said;
        OutputKind kind = OutputKind::kFile;
    };

    OutputFailureBoxes();
    ~OutputFailureBoxes();
    OutputFailureBoxes(const OutputFailureBoxes&) = delete;
    OutputFailureBoxes& operator=(const OutputFailureBoxes&) = delete;

    int Answer(const char* text, const char* caption, UINT type) override;
    [[nodiscard]] bool GivesWayToWindows() const noexcept override;
    void ShownOnScreen(const char* text, const char* caption, UINT type, int answer) override;

    /// Adds `path` (of `kind`, as ShownPath shows it) to the outputs that could not be written,
    /// with what was `said` of it, unless it is there (then a kFolder `kind` marks it a folder).
    void Add(const std::string& path, const std::string& said, OutputKind kind = OutputKind::kFile);

    /// The files that could not be written, each once.
    const std::vector<Failure>& Files() const { return files; }

    /// Where a file is found now, for Lines: its path and a note (" (...)") when that is not
    /// where its name says (a folder the command took was moved).
    using Place = std::function<std::pair<std::string, std::string>(const std::string& path)>;

    /// Each file as the command says it: "cannot write '<path>'<note>: <the C library's
    /// reason>", found by looking at it where `place` finds it (WriteFailureReason; by its name
    /// when `place` is empty), else what the renderer said with its system texts in the C
    /// library's words (a full disk: InLinuxWords).
    std::vector<std::string> Lines(const Place& place = {}) const;

private:
    /// Keeps the file of a box that says it cannot be written; whether the box said that.
    bool Hear(const char* text, const char* caption);

    MessageBoxResponder* next = nullptr;
    std::vector<Failure> files;
};

/// While it lives (a run of the program), SIGINT, SIGTERM and SIGHUP (a terminal closed, taken
/// as SIGTERM) are heard by the program. While a render listens (a Listening scope), the first of
/// them is noted (the handler sets an atomic value and ends the message loops, EndMessageLoops,
/// so that a box up is answered as Esc answers it) for the render to stop at its next step. Another
/// one within a second of the noted one is the same stop, and is dropped: `timeout` and process
/// managers send one to the process and one to its group, and Ctrl+C after a `kill` means the same.
/// Any other ends the program at once, as it would have without the handler: a signal while no
/// render listens, and one more than a second after the stop. The handlers that were in place come
/// back when it ends. One lives at a time.
class StopSignals {
public:
    StopSignals();
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    /// While it lives, a render listens: the first stop signal stops it rather than end the
    /// program. It starts with no signal noted. Made while a StopSignals lives.
    class Listening {
    public:
        Listening();
        ~Listening();
        Listening(const Listening&) = delete;
        Listening& operator=(const Listening&) = delete;
    };

    /// The signal that asked the render to stop (SIGINT, SIGTERM or SIGHUP), the first one heard
    /// since the render began to listen; 0 while none did.
    static int Caught();

    /// The signal's name for a message: "SIGINT", "SIGTERM", "SIGHUP".
    static const char* Name(int signal);
};

} // namespace host
