/*
 * Runs the scene importer as a separate process, so that a crash, a hang or runaway memory there
 * ends as an error text and not in the host. RunImporter starts the program with a pipe as its
 * standard output, collects the bytes under one deadline and one memory limit, waits for the exit
 * and only then has the bytes decoded into the scene. The guards Child and Fd clean up on every
 * return, so an early failure leaves neither a running importer nor an open read end.
 */
#include "host/ImportProcess.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace host {
namespace {

using Clock = std::chrono::steady_clock;

/// How often the host looks at the importer's memory while it waits for its bytes.
constexpr std::chrono::milliseconds kWatchStep(10);
constexpr const char* kProgramName = "vorpane_import";

/// A started importer: killed and reaped when it goes, unless it has been reaped already.
class Child {
public:
    ~Child() {
        // Signalling pid -1 would reach every process the host may signal, so a child that was
        // never started or is already reaped must keep pid at -1.
        if (pid > 0) {
            kill(pid, SIGKILL);
            Reap(nullptr);
        }
    }

    /// Waits for the child's end; its status into `status` when given.
    void Reap(int* status) {
        int value = 0;
        // A signal to the host can interrupt the wait; without the retry the killed child would
        // stay a zombie.
        while (waitpid(pid, &value, 0) < 0 && errno == EINTR) {
        }
        pid = -1;
        if (status != nullptr) {
            *status = value;
        }
    }

    /// The child's status when it has ended (its pid is then cleared); false while it runs.
    bool Ended(int& status) {
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            pid = -1;
            return true;
        }
        return false;
    }

    /// The child's resident memory in bytes, 0 when it cannot be read.
    size_t Resident() const {
        char path[64];
        std::snprintf(path, sizeof path, "/proc/%d/statm", static_cast<int>(pid));
        std::FILE* file = std::fopen(path, "r");
        if (file == nullptr) {
            return 0;
        }
        unsigned long size = 0;
        unsigned long resident = 0;
        const int read = std::fscanf(file, "%lu %lu", &size, &resident);
        std::fclose(file);
        // statm counts pages: 25600 resident pages of 4096 bytes give 104857600 bytes, which is
        // 100 MiB. A result of 0 passes the limit check, so an unreadable entry doesn't fail the
        // import.
        return read == 2 ? resident * static_cast<size_t>(sysconf(_SC_PAGESIZE)) : 0;
    }

    pid_t pid = -1;
};

/// The read end of a pipe, closed when it goes.
struct Fd {
    ~Fd() {
        if (fd >= 0) {
            close(fd);
        }
    }
    int fd = -1;
};

std::string SignalText(int signal) {
    const char* name = strsignal(signal);
    return "signal " + std::to_string(signal) + (name != nullptr ? std::string(", ") + name : "");
}

} // namespace

std::string ImporterProgram() {
    // An empty variable counts as unset. A given path is not tested here; a wrong one shows when
    // the spawn fails.
    if (const char* given = std::getenv("VORPANE_IMPORTER"); given != nullptr && *given != '\0') {
        return given;
    }
    std::error_code failure;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", failure);
    const std::filesystem::path beside = self.parent_path() / kProgramName;
    if (!failure && std::filesystem::exists(beside, failure)) {
        return beside.string();
    }
#if defined(VP_IMPORTER_IN_BUILD)
    return VP_IMPORTER_IN_BUILD;
#else
    return beside.string();
#endif
}

bool RunImporter(const std::string& program, const std::string& path, const ImportLimits& limits,
                 ImportedScene& scene, std::string& error, const std::function<void()>& waiting) {
    // Limits of zero or less become 1, so the deadline and the memory bound always exist.
    const int seconds = limits.seconds > 0 ? limits.seconds : 1;
    const int mebibytes = limits.mebibytes > 0 ? limits.mebibytes : 1;
    const size_t memory = static_cast<size_t>(mebibytes) << 20;
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) {
        error = std::string("cannot start the importer: ") + std::strerror(errno);
        return false;
    }
    Fd readEnd{ends[0]};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    // The duplicate on standard output does not carry O_CLOEXEC, so it survives the exec while
    // both original pipe ends close.
    posix_spawn_file_actions_adddup2(&actions, ends[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    // The importer gets the three streams and nothing else of the host's.
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    const std::string secondsText = std::to_string(seconds);
    const std::string memoryText = std::to_string(mebibytes);
    std::vector<char*> args = {const_cast<char*>(program.c_str()), const_cast<char*>(path.c_str()),
                               const_cast<char*>(secondsText.c_str()),
                               const_cast<char*>(memoryText.c_str()), nullptr};
    Child child;
    const int spawned =
        posix_spawn(&child.pid, program.c_str(), &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The host must drop its own write end, or the read below would never report the end of the
    // stream.
    close(ends[1]);
    if (spawned != 0) {
        // The pid is unspecified after a failed spawn; resetting it keeps the destructor from
        // killing a stranger.
        child.pid = -1;
        error = "cannot start the importer '" + program + "': " + std::strerror(spawned);
        return false;
    }

    // One deadline on the steady clock covers both the reading and the wait for the exit, so
    // changes to the system time don't move it.
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(seconds);
    const std::string overTime = "the importer did not finish within " + secondsText + " s";
    const std::string overMemory = "the importer took more than " + memoryText + " MiB";
    std::vector<uint8_t> bytes;
    for (;;) {
        if (waiting) {
            waiting();
        }
        if (child.Resident() > memory) {
            error = overMemory;
            return false;
        }
        const Clock::time_point now = Clock::now();
        if (now >= deadline) {
            error = overTime;
            return false;
        }
        // The wait ends at the next memory check or the deadline, whichever is nearer. Rounding up
        // matters: 0.4 ms left becomes 1 ms, where truncation to 0 would make poll spin.
        const auto wait = std::min<Clock::duration>(kWatchStep, deadline - now);
        pollfd watch{readEnd.fd, POLLIN, 0};
        const int ready = poll(&watch, 1,
                               static_cast<int>(std::max<int64_t>(
                                   1, std::chrono::ceil<std::chrono::milliseconds>(wait).count())));
        if (ready < 0 && errno != EINTR) {
            error = std::string("cannot read the importer: ") + std::strerror(errno);
            return false;
        }
        // A timeout or an interrupted poll goes round again, which repeats the memory and deadline
        // checks.
        if (ready <= 0) {
            continue;
        }
        uint8_t chunk[65536];
        const ssize_t n = read(readEnd.fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            error = std::string("cannot read the importer: ") + std::strerror(errno);
            return false;
        }
        if (n == 0) {
            break;
        }
        // The bytes held in the host obey the same limit as the importer's own memory, tested
        // before the buffer grows.
        if (bytes.size() + static_cast<size_t>(n) > memory) {
            error = overMemory;
            return false;
        }
        bytes.insert(bytes.end(), chunk, chunk + n);
    }

    int status = 0;
    // The end of the stream only means that the output is closed; the process may still be
    // running, so its exit is awaited under the same deadline.
    while (!child.Ended(status)) {
        if (Clock::now() >= deadline) {
            error = overTime;
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // This test comes first because an exit status has meaning only for a process that ended
    // normally.
    if (WIFSIGNALED(status)) {
        error = "the importer crashed (" + SignalText(WTERMSIG(status)) + ")";
        return false;
    }
    std::string refusal;
    std::string damage;
    const bool read = DecodeImportedScene(bytes.data(), bytes.size(), scene, refusal, damage);
    // A nonzero exit status outranks whatever the decoder said, so even bytes that decode
    // completely are reported as a failure.
    if (WEXITSTATUS(status) != 0) {
        error = "the importer failed (exit status " + std::to_string(WEXITSTATUS(status)) + ")";
        return false;
    }
    if (!read) {
        error = refusal.empty() ? damage : refusal;
        return false;
    }
    return true;
}

} // namespace host
