#include "host/CommandChecks.h"

#include "platform/win/Path.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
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

/// The signal that asked the render to stop; 0 while none did. Set by the handler alone.
std::atomic<int> stopSignal{0};
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler sets it");

/// The signals that stop a render.
constexpr int kStopSignals[] = {SIGINT, SIGTERM};

/// The handlers in place before StopSignals, by the index of kStopSignals.
struct sigaction previousHandlers[std::size(kStopSignals)];

extern "C" void NoteStopSignal(int signal) {
    int none = 0;
    stopSignal.compare_exchange_strong(none, signal);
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
    return split == std::string::npos ? ShownPath(line)
                                      : ShownPath(line.substr(0, split)) + line.substr(split);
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

std::string WriteFailureReason(const std::string& path) {
    struct stat entry {};
    if (stat(path.c_str(), &entry) == 0) {
        if (S_ISDIR(entry.st_mode)) {
            return std::strerror(EISDIR);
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

OutputFailureBoxes::OutputFailureBoxes() : next(SetMessageBoxResponder(this)) {}

OutputFailureBoxes::~OutputFailureBoxes() {
    SetMessageBoxResponder(next);
}

int OutputFailureBoxes::Answer(const char* text, const char* caption, UINT type) {
    const std::string_view box = text != nullptr ? text : "";
    const size_t end = box.find(kWritingPathEnd, kWritingStart.size());
    if (caption != nullptr && std::strcmp(caption, kRendererCaption) == 0 &&
        box.starts_with(kWritingStart) && end != std::string_view::npos) {
        const size_t said = box.find(kWritingSaidStart, end);
        Add(std::string(box.substr(kWritingStart.size(), end - kWritingStart.size())),
            said == std::string_view::npos
                ? std::string()
                : std::string(box.substr(said + kWritingSaidStart.size())));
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

void OutputFailureBoxes::Add(const std::string& path, const std::string& said) {
    // The box and the report may name one file in two forms.
    const std::string shown = ShownPath(path);
    if (std::none_of(files.begin(), files.end(),
                     [&shown](const Failure& failure) { return failure.path == shown; })) {
        files.push_back({shown, said});
    }
}

std::vector<std::string> OutputFailureBoxes::Lines() const {
    std::vector<std::string> lines;
    for (const Failure& failure : files) {
        std::string reason = WriteFailureReason(failure.path);
        if (reason.empty()) {
            reason = failure.said;
            // The renderer's words on one line.
            std::replace(reason.begin(), reason.end(), '\n', ' ');
        }
        lines.push_back("cannot write '" + failure.path + "': " + reason);
    }
    return lines;
}

StopSignals::StopSignals() {
    stopSignal.store(0);
    struct sigaction action {};
    action.sa_handler = NoteStopSignal;
    sigemptyset(&action.sa_mask);
    // Reset as it runs: a second signal ends the program as it would have.
    action.sa_flags = SA_RESETHAND;
    for (size_t i = 0; i < std::size(kStopSignals); ++i) {
        sigaction(kStopSignals[i], &action, &previousHandlers[i]);
    }
}

StopSignals::~StopSignals() {
    for (size_t i = 0; i < std::size(kStopSignals); ++i) {
        sigaction(kStopSignals[i], &previousHandlers[i], nullptr);
    }
}

int StopSignals::Caught() {
    return stopSignal.load();
}

const char* StopSignals::Name(int signal) {
    switch (signal) {
    case SIGINT:
        return "SIGINT";
    case SIGTERM:
        return "SIGTERM";
    default:
        return "a signal";
    }
}

} // namespace host
