#pragma once

// What the host program's tests share: the test plug-in's state, files written for a test, and
// running `vorpane` as a program.

#include "host/PluginLoader.h"
#include "tests/host/TestPluginState.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <dlfcn.h>
#include <fcntl.h>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace host_test {

/// Loads the test plug-in (once per process: later loads find the same library) and returns it.
inline host::Plugin LoadTestPlugin() {
    host::Plugin plugin;
    std::string error;
    EXPECT_TRUE(host::LoadPlugin(VP_TEST_PLUGIN, plugin, error)) << error;
    return plugin;
}

/// The state the loaded test plug-in keeps.
inline test_plugin::State& PluginState() {
    void* library = dlopen(VP_TEST_PLUGIN, RTLD_NOW | RTLD_NOLOAD);
    EXPECT_NE(library, nullptr) << "the test plug-in is not loaded";
    auto state = reinterpret_cast<TestPluginStateExport>(dlsym(library, "vp_test_plugin_state"));
    dlclose(library);
    return *state();
}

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

/// Runs `vorpane` with `args`, its output going to files in `folder`.
inline Run Vorpane(const std::string& folder, std::initializer_list<std::string> args) {
    std::vector<std::string> words = {VP_VORPANE};
    words.insert(words.end(), args.begin(), args.end());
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
    Run run;
    pid_t pid = 0;
    if (posix_spawn(&pid, VP_VORPANE, &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        if (waitpid(pid, &status, 0) == pid && WIFEXITED(status)) {
            run.code = WEXITSTATUS(status);
        }
    }
    posix_spawn_file_actions_destroy(&actions);
    run.out = ReadFile(outPath);
    run.err = ReadFile(errPath);
    return run;
}

} // namespace host_test
