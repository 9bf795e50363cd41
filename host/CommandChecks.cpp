#include "host/CommandChecks.h"

#include "platform/outputs/RenderOutputSet.h"
#include "platform/user/MessageQueue.h"
#include "platform/win/FolderLock.h"
#include "platform/win/LastError.h"
#include "platform/win/Message.h"
#include "platform/win/Path.h"
#include "platform/win/TakenFolder.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace host {
namespace {

/// The caption of the renderer's boxes and how its box of a file it cannot write starts; the
/// path follows up to the quote that ends its line.
constexpr const char* kRendererCaption = "vorPane max Renderer";
constexpr std::string_view kWritingStart = "Writing '";
constexpr std::string_view kWritingPathEnd = "'\n";
constexpr std::string_view kWritingSaidStart = "failed with:\n\n";

/// The extension of the Super Preview's settings files.
constexpr std::string_view kSettingsExtension = ".lpp";

/// The stop a signal asked for while a render listened: the milliseconds of the monotonic clock
/// when it came, shifted left by 8, with the signal in the low 8 bits; 0 while none did. Set by
/// the handler alone, cleared when a render begins to listen.
std::atomic<int64_t> noted{0};
static_assert(std::atomic<int64_t>::is_always_lock_free, "the signal handler sets it");

/// Whether a render listens for a stop.
std::atomic<bool> listening{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the signal handler reads it");

/// How long after a stop another stop signal is the same stop, in milliseconds.
constexpr int64_t kSameStopMilliseconds = 1000;

/// The signals that stop a render: SIGHUP (the terminal closed) as SIGTERM.
constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

/// The handlers in place before StopSignals, by the index of kStopSignals.
struct sigaction previousHandlers[std::size(kStopSignals)];

/// The monotonic clock in milliseconds, at least 1 (clock_gettime may be called in a handler).
int64_t NowMilliseconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return std::max<int64_t>(static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000, 1);
}

extern "C" void HearStopSignal(int signal) {
    const int64_t now = NowMilliseconds();
    int64_t stop = noted.load();
    if (stop == 0 && listening.load() &&
        noted.compare_exchange_strong(stop, (now << 8) | (signal & 0xFF))) {
        // Whatever box, dialog or menu is up (a window of the render's own, or one it renders
        // under) is answered as Esc answers it, and the render stops at its next step.
        EndMessageLoops();
        return;
    }
    // `stop` holds the stop noted before (by another thread, perhaps, just now).
    if (stop != 0 && now - (stop >> 8) < kSameStopMilliseconds) {
        return;
    }
    // As it would have without this handler: the handler before takes it as the handler
    // returns (the signal is blocked until then).
    for (size_t i = 0; i < std::size(kStopSignals); ++i) {
        if (kStopSignals[i] == signal) {
            sigaction(signal, &previousHandlers[i], nullptr);
        }
    }
    raise(signal);
}

/// The errno values a failed write may meet, in the order in which each stands for its Win32
/// error when several map to one (ERROR_ACCESS_DENIED is EACCES before EPERM and EISDIR;
/// ERROR_DISK_FULL is ENOSPC before EDQUOT).
constexpr int kWriteErrors[] = {ENOSPC,    EDQUOT, EROFS,        EACCES, EPERM,  ENOTDIR,
                                ENOENT,    EISDIR, ENAMETOOLONG, EFBIG,  EIO,    EEXIST,
                                ENOTEMPTY, EBUSY,  ETXTBSY,      EMLINK, ELOOP,  EILSEQ,
                                EXDEV,     ENOMEM, EMFILE,       ESTALE, ENOTSUP};

/// `text` without the blanks and line breaks around it.
std::string_view Trimmed(std::string_view text) {
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

bool EndsWithNoCase(std::string_view text, std::string_view end) {
    return text.size() >= end.size() &&
           std::equal(end.begin(), end.end(), text.end() - static_cast<std::ptrdiff_t>(end.size()),
                      [](char a, char b) {
                          return std::tolower(static_cast<unsigned char>(a)) ==
                                 std::tolower(static_cast<unsigned char>(b));
                      });
}

} // namespace

bool IsSettingsFile(const std::string& path, std::string& error) {
    std::error_code failure;
    const std::filesystem::file_status status = std::filesystem::status(path, failure);
    if (failure || !std::filesystem::exists(status)) {
        error = "cannot read the settings file '" + path +
                "': " + (failure ? failure.message() : std::string(std::strerror(ENOENT)));
        return false;
    }
    if (!std::filesystem::is_regular_file(status)) {
        error = "'" + path + "' is " +
                (std::filesystem::is_directory(status) ? "a folder"
                 : std::filesystem::is_fifo(status)    ? "a pipe"
                                                       : "a device or a socket") +
                ", not a settings file (.lpp)";
        return false;
    }
    if (!EndsWithNoCase(path, kSettingsExtension)) {
        error = "'" + path +
                "' is not a settings file: the Super Preview's settings files end in " +
                std::string(kSettingsExtension);
        return false;
    }
    return true;
}

std::string ShownPath(const std::string& path) {
    std::string shown;
    if (UnmappedDriveOf(path.c_str()) != 0 || !UserPathOf(path.c_str(), PathText::kUtf8, shown)) {
        return path;
    }
    return shown;
}

std::string ShownFileLine(const std::string& line) {
    const size_t split = line.find(": ");
    return split == std::string::npos
               ? "'" + ShownPath(line) + "'"
               : "'" + ShownPath(line.substr(0, split)) + "'" + line.substr(split);
}

std::string ShownOutputLine(const std::string& line) {
    const size_t open = line.find('\'');
    const size_t close = line.rfind('\'');
    if (open == std::string::npos || close <= open) {
        return line;
    }
    return line.substr(0, open + 1) + ShownPath(line.substr(open + 1, close - open - 1)) +
           line.substr(close);
}

std::string OutputNameRefusal(const TakenFolder& folder, const std::string& name) {
    const char* what = nullptr;
    const TakenFolder::Entry kind = folder.KindOf(name);
    if (!IsRefusedOutput(kind, what)) {
        return std::string();
    }
    if (kind == TakenFolder::Entry::Link) {
        return "it is a symbolic link: a command replaces regular files only, never a link or "
               "what it leads to (remove the link, or name the file itself)";
    }
    return std::string("it is ") + what + ", not a regular file (a command replaces only those)";
}

std::string HeldAroundReason(const std::string& named, const TakenFolder& folder,
                             const FolderLockConflict& conflict) {
    // The render's own folder is said as the folder it writes into.
    FolderLockConflict said = conflict;
    if (said.kind == FolderLockConflict::Kind::Around && !said.folder.empty() &&
        folder.IsAt(said.folder)) {
        said.kind = FolderLockConflict::Kind::Folder;
    }
    return RenderOutputSet::HeldReason(named, said);
}

std::string WriteFailureReason(const std::string& path, OutputKind kind) {
    struct stat entry {};
    if (stat(path.c_str(), &entry) == 0) {
        if (kind == OutputKind::kFile && S_ISDIR(entry.st_mode)) {
            return std::strerror(EISDIR);
        }
        if (kind == OutputKind::kFolder && !S_ISDIR(entry.st_mode)) {
            return std::strerror(ENOTDIR);
        }
        if (access(path.c_str(), W_OK) != 0) {
            return std::strerror(errno);
        }
    } else if (errno != ENOENT) {
        return std::strerror(errno);
    }
    // The file is written beside its place and renamed over it: its folder must take files.
    std::filesystem::path folder = std::filesystem::path(path).parent_path();
    if (folder.empty()) {
        folder = ".";
    }
    if (stat(folder.c_str(), &entry) != 0) {
        return std::strerror(errno);
    }
    if (!S_ISDIR(entry.st_mode)) {
        return std::strerror(ENOTDIR);
    }
    if (access(folder.c_str(), W_OK | X_OK) != 0) {
        return std::strerror(errno);
    }
    return {};
}

std::string FolderFailureReason(const std::error_code& failure) {
    return failure ? failure.message() : std::string(std::strerror(ENOTDIR));
}

std::string LinuxReasonOf(DWORD win32) {
    for (const int error : kWriteErrors) {
        if (Win32ErrorFromErrno(error) == win32) {
            return std::strerror(error);
        }
    }
    return {};
}

std::string InLinuxWords(const std::string& said) {
    std::string text = said;
    for (const int error : kWriteErrors) {
        char system[256] = {};
        if (FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                           Win32ErrorFromErrno(error), 0, system, sizeof system, nullptr) == 0) {
            continue;
        }
        // "There is not enough space on the disk." becomes "No space left on device", the
        // full stop going with it.
        std::string_view words = Trimmed(system);
        if (words.ends_with('.')) {
            words.remove_suffix(1);
        }
        const std::string ours = std::strerror(error);
        for (size_t at = text.find(words); !words.empty() && at != std::string::npos;
             at = text.find(words, at + ours.size())) {
            const size_t end = at + words.size() < text.size() && text[at + words.size()] == '.'
                                   ? at + words.size() + 1
                                   : at + words.size();
            text.replace(at, end - at, ours);
        }
    }
    return text;
}

std::string FailedWriteReason(const std::string& path) {
    std::string reason = WriteFailureReason(path);
    if (reason.empty()) {
        reason = LinuxReasonOf(GetLastError());
    }
    return reason.empty() ? "it could not be written" : reason;
}

OutputFailureBoxes::OutputFailureBoxes() : next(SetMessageBoxResponder(this)) {}

OutputFailureBoxes::~OutputFailureBoxes() {
    SetMessageBoxResponder(next);
}

bool OutputFailureBoxes::Hear(const char* text, const char* caption) {
    const std::string_view box = text != nullptr ? text : "";
    const size_t end = box.find(kWritingPathEnd, kWritingStart.size());
    if (caption == nullptr || std::strcmp(caption, kRendererCaption) != 0 ||
        !box.starts_with(kWritingStart) || end == std::string_view::npos) {
        return false;
    }
    const size_t said = box.find(kWritingSaidStart, end);
    Add(std::string(box.substr(kWritingStart.size(), end - kWritingStart.size())),
        said == std::string_view::npos ? std::string()
                                       : std::string(box.substr(said + kWritingSaidStart.size())));
    return true;
}

int OutputFailureBoxes::Answer(const char* text, const char* caption, UINT type) {
    if (Hear(text, caption)) {
        return DefaultMessageBoxAnswer(type);
    }
    if (next != nullptr) {
        return next->Answer(text, caption, type);
    }
    // As the default responder does.
    std::fprintf(stderr, "%s: %s\n", caption != nullptr ? caption : "",
                 text != nullptr ? text : "");
    return DefaultMessageBoxAnswer(type);
}

bool OutputFailureBoxes::GivesWayToWindows() const noexcept {
    // SetMessageBoxResponder hands back the default responder, which gives way, where none was.
    return next == nullptr || next->GivesWayToWindows();
}

void OutputFailureBoxes::ShownOnScreen(const char* text, const char* caption, UINT type,
                                       int answer) {
    if (!Hear(text, caption) && next != nullptr) {
        next->ShownOnScreen(text, caption, type, answer);
    }
}

void OutputFailureBoxes::Add(const std::string& path, const std::string& said, OutputKind kind) {
    // The box and the report may name one file in two forms.
    const std::string shown = ShownPath(path);
    const auto found = std::find_if(files.begin(), files.end(), [&shown](const Failure& failure) {
        return failure.path == shown;
    });
    if (found == files.end()) {
        files.push_back({shown, said, kind});
    } else if (kind == OutputKind::kFolder) {
        // A box cannot tell a folder; the report that names it one can.
        found->kind = kind;
    }
}

std::vector<std::string> OutputFailureBoxes::Lines(const Place& place) const {
    std::vector<std::string> lines;
    for (const Failure& failure : files) {
        const auto [path, note] =
            place ? place(failure.path) : std::pair<std::string, std::string>(failure.path, "");
        std::string reason = WriteFailureReason(path, failure.kind);
        if (reason.empty()) {
            reason = std::string(Trimmed(InLinuxWords(failure.said)));
            // The renderer's words on one line.
            std::replace(reason.begin(), reason.end(), '\n', ' ');
        }
        lines.push_back("cannot write '" + path + "'" + note + ": " + reason);
    }
    return lines;
}

StopSignals::StopSignals() {
    noted.store(0);
    listening.store(false);
    struct sigaction action {};
    action.sa_handler = HearStopSignal;
    // One handler at a time on a thread: the second signal sees the first one's stop.
    sigemptyset(&action.sa_mask);
    for (const int signal : kStopSignals) {
        sigaddset(&action.sa_mask, signal);
    }
    action.sa_flags = 0;
    for (size_t i = 0; i < std::size(kStopSignals); ++i) {
        sigaction(kStopSignals[i], &action, &previousHandlers[i]);
    }
}

StopSignals::~StopSignals() {
    for (size_t i = 0; i < std::size(kStopSignals); ++i) {
        sigaction(kStopSignals[i], &previousHandlers[i], nullptr);
    }
    listening.store(false);
}

StopSignals::Listening::Listening() {
    noted.store(0);
    listening.store(true);
}

StopSignals::Listening::~Listening() {
    listening.store(false);
}

int StopSignals::Caught() {
    return static_cast<int>(noted.load() & 0xFF);
}

const char* StopSignals::Name(int signal) {
    switch (signal) {
    case SIGINT:
        return "SIGINT";
    case SIGTERM:
        return "SIGTERM";
    case SIGHUP:
        return "SIGHUP";
    default:
        return "a signal";
    }
}

} // namespace host
