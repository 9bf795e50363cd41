#pragma once

// An X server of a test's own for the life of the scope, with a screen of the size the test asks
// for: Xvfb without TCP, as tests/scripts/with-xvfb.sh starts one: on a display number of its own,
// named (a number another server holds is refused by that server's lock, and the next is tried),
// and never reset when its last client leaves, so that a connection made in that moment finds the
// server. DISPLAY names it while the scope lives (programs the test starts, and a
// WindowManagerScope made after it, use it), and names the display it named before afterwards.

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace test_support {

class XvfbScope {
public:
    XvfbScope(int width, int height) {
        if (const char* before = std::getenv("DISPLAY"); before != nullptr) {
            m_before = before;
        }
        const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
        // The numbers tried start at a place of this process's own among 20 to 1019, away from
        // the desktop's and from those with-xvfb.sh starts at for its own process.
        const int first = static_cast<int>(getpid() % 1000);
        for (int attempt = 0; attempt < kAttempts && !m_running; ++attempt) {
            Start(20 + (first + 500 + attempt) % 1000, screen);
        }
    }

    ~XvfbScope() {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            int status = 0;
            waitpid(m_pid, &status, 0);
        }
        if (m_before) {
            setenv("DISPLAY", m_before->c_str(), 1);
        } else {
            unsetenv("DISPLAY");
        }
    }

    XvfbScope(const XvfbScope&) = delete;
    XvfbScope& operator=(const XvfbScope&) = delete;

    /// Whether the server runs and DISPLAY names it.
    bool Running() const { return m_running; }

private:
    static constexpr int kAttempts = 64;

    // Starts Xvfb on display `number`; it runs when the server said it accepts connections, and
    // else has ended (the number held by another server, or another fault).
    void Start(int number, const std::string& screen) {
        int pipe[2] = {-1, -1};
        if (pipe2(pipe, O_CLOEXEC) != 0) {
            return;
        }
        std::vector<std::string> words = {"/usr/bin/Xvfb", ":" + std::to_string(number),
                                          "-displayfd",    "3",
                                          "-screen",       "0",
                                          screen,          "-nolisten",
                                          "tcp",           "-noreset"};
        std::vector<char*> argv;
        for (std::string& word : words) {
            argv.push_back(word.data());
        }
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, pipe[1], 3);
        if (posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
            m_pid = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        close(pipe[1]);
        // The server writes its display number once it accepts connections; the pipe ends with
        // nothing when it died.
        std::string said;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (m_pid > 0 && std::chrono::steady_clock::now() < deadline) {
            pollfd ready{pipe[0], POLLIN, 0};
            if (poll(&ready, 1, 100) <= 0) {
                continue;
            }
            char c = 0;
            if (read(pipe[0], &c, 1) != 1 || c == '\n') {
                break;
            }
            said += c;
        }
        close(pipe[0]);
        if (!said.empty()) {
            setenv("DISPLAY", (":" + said).c_str(), 1);
            m_running = true;
        } else if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            int status = 0;
            waitpid(m_pid, &status, 0);
            m_pid = -1;
        }
    }

    pid_t m_pid = -1;
    bool m_running = false;
    std::optional<std::string> m_before;
};

} // namespace test_support
