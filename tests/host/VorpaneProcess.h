#pragma once

// Files written for a test, and `vorpane` (VP_VORPANE) run as a program of its own: to its end,
// or started and later waited for while the test drives its windows.

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/syscall.h>
#include <sys/wait.h>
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

/// What a run of `vorpane` gave.
struct Run {
    int code = -1;
    std::string out;
    std::string err;
};

/// Starts the program `words[0]` (a path) with the rest of `words` as its arguments, its output
/// going to files in `folder`; its process id, or -1 when it cannot be started.
inline pid_t StartProgram(const std::string& folder, std::vector<std::string> words) {
    std::vector<char*> argv;
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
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
    std::vector<std::string> words = {VP_VORPANE};
    words.insert(words.end(), args.begin(), args.end());
    return StartProgram(folder, std::move(words));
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

} // namespace host_test
