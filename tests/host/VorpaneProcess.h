#pragma once

// Files written for a test, and `vorpane` (VP_VORPANE) run as a program of its own: to its end
// (also on a pseudo-terminal), or started and later waited for while the test drives its
// windows.

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <utility>
#include <vector>

extern char** environ;

namespace host_test {

inline void WriteFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

/// Whether what the run with its output in `folder` wrote to stderr so far holds `text`.
inline bool ErrorOutputHolds(const std::string& folder, const std::string& text) {
    return ReadFile(folder + "/stderr.txt").find(text) != std::string::npos;
}

/// Has the runs started after it draw with Mesa's llvmpipe on one thread, as on any machine
/// without a graphics card.
inline void DrawWithLlvmpipe() {
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    setenv("GALLIUM_DRIVER", "llvmpipe", 1);
    setenv("LP_NUM_THREADS", "1", 1);
}

/// What a run of `vorpane` gave.
struct Run {
    int code = -1;
    std::string out;
    std::string err;
};

/// The program's words: `vorpane` and `args`.
inline std::vector<std::string> VorpaneWords(const std::vector<std::string>& args) {
    std::vector<std::string> words = {VP_VORPANE};
    words.insert(words.end(), args.begin(), args.end());
    return words;
}

/// The argument vector over `words` (which must outlive it), ended by a null.
inline std::vector<char*> Argv(std::vector<std::string>& words) {
    std::vector<char*> argv;
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    return argv;
}

/// Starts the program `words[0]` (a path) with the rest of `words` as its arguments, its output
/// going to files in `folder`; its process id, or -1 when it cannot be started.
inline pid_t StartProgram(const std::string& folder, std::vector<std::string> words) {
    std::vector<char*> argv = Argv(words);
    const std::string outPath = folder + "/stdout.txt";
    const std::string errPath = folder + "/stderr.txt";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
        pid = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

/// Starts `vorpane` with `args`, its output going to files in `folder`; its process id, or -1
/// when it cannot be started.
inline pid_t StartVorpane(const std::string& folder, const std::vector<std::string>& args) {
    return StartProgram(folder, VorpaneWords(args));
}

/// Waits for the run `pid` started in `folder` to end and gives what it wrote. With a `limit`
/// (not zero), a run still going then is killed (its code is -1).
inline Run FinishVorpane(pid_t pid, const std::string& folder,
                         std::chrono::seconds limit = std::chrono::seconds(0)) {
    Run run;
    if (pid > 0) {
        // With a limit the end is awaited on the process's descriptor, which polls readable
        // when the process has ended.
        const int ending =
            limit.count() != 0 ? static_cast<int>(syscall(SYS_pidfd_open, pid, 0)) : -1;
        if (ending >= 0) {
            pollfd end{ending, POLLIN, 0};
            if (poll(&end, 1, static_cast<int>(limit.count() * 1000)) != 1) {
                kill(pid, SIGKILL);
            }
            close(ending);
        }
        int status = 0;
        if (waitpid(pid, &status, 0) == pid && WIFEXITED(status)) {
            run.code = WEXITSTATUS(status);
        }
    }
    run.out = ReadFile(folder + "/stdout.txt");
    run.err = ReadFile(folder + "/stderr.txt");
    return run;
}

/// Runs `vorpane` with `args` to its end, its output going to files in `folder`.
inline Run Vorpane(const std::string& folder, std::initializer_list<std::string> args) {
    return FinishVorpane(StartVorpane(folder, args), folder);
}

/// Runs `vorpane` with `args` to its end with its stderr on a pseudo-terminal (raw: what it
/// writes arrives as written) and its stdout in a file in `folder`; `err` holds what the
/// terminal received. None when no pseudo-terminal can be had.
inline std::optional<Run> VorpaneOnTerminal(const std::string& folder,
                                            std::initializer_list<std::string> args) {
    const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
        if (master >= 0) {
            close(master);
        }
        return std::nullopt;
    }
    const std::string terminal = ptsname(master);
    const int slave = open(terminal.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    termios mode{};
    if (slave < 0 || tcgetattr(slave, &mode) != 0) {
        close(master);
        if (slave >= 0) {
            close(slave);
        }
        return std::nullopt;
    }
    cfmakeraw(&mode);
    tcsetattr(slave, TCSANOW, &mode);
    std::vector<std::string> words = VorpaneWords(args);
    std::vector<char*> argv = Argv(words);
    const std::string outPath = folder + "/stdout.txt";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_adddup2(&actions, slave, 2);
    pid_t pid = -1;
    if (posix_spawn(&pid, VP_VORPANE, &actions, nullptr, argv.data(), environ) != 0) {
        pid = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    close(slave);
    Run run;
    // Read until the last writer has gone (EIO on Linux), so that the terminal never fills.
    char chunk[4096];
    for (ssize_t n = 0; pid > 0 && (n = read(master, chunk, sizeof chunk)) != 0;) {
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            break;
        }
        run.err.append(chunk, static_cast<size_t>(n));
    }
    close(master);
    int status = 0;
    if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status)) {
        run.code = WEXITSTATUS(status);
    }
    run.out = ReadFile(outPath);
    return run;
}

} // namespace host_test
