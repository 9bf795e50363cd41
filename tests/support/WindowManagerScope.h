#pragma once

// A window manager (openbox) on the X server of DISPLAY for the life of the scope, for the cases
// of a test program that otherwise runs without one: started as tests/scripts/with-xvfb.sh --wm
// starts it (its own home, no session manager) and waited for until it manages the screen;
// ended when the scope ends, so the program's other cases find the server as they expect it.

#include "tests/support/TempFolder.h"

#include <chrono>
#include <csignal>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace test_support {

class WindowManagerScope {
public:
    WindowManagerScope() {
        const std::string managing = m_home.PathOf("managing");
        const std::string home = "HOME=" + m_home.Path().string();
        std::vector<std::string> environment;
        for (char** at = environ; *at != nullptr; ++at) {
            if (std::string(*at).rfind("HOME=", 0) != 0) {
                environment.emplace_back(*at);
            }
        }
        environment.push_back(home);
        std::vector<std::string> words = {"/usr/bin/openbox", "--sm-disable", "--startup",
                                          "sh -c 'echo managing >" + managing + "'"};
        std::vector<char*> argv;
        for (std::string& word : words) {
            argv.push_back(word.data());
        }
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (std::string& entry : environment) {
            envp.push_back(entry.data());
        }
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        const std::string log = m_home.PathOf("openbox.log");
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT, 0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        if (posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) {
            m_pid = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (m_pid > 0 && !std::filesystem::exists(managing) &&
               std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        m_managing = std::filesystem::exists(managing);
    }

    ~WindowManagerScope() {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            int status = 0;
            waitpid(m_pid, &status, 0);
        }
    }

    WindowManagerScope(const WindowManagerScope&) = delete;
    WindowManagerScope& operator=(const WindowManagerScope&) = delete;

    /// Whether the manager runs and manages the screen.
    bool Managing() const { return m_managing; }

private:
    TempFolder m_home;
    pid_t m_pid = -1;
    bool m_managing = false;
};

} // namespace test_support
