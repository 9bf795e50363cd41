#pragma once

// What tests of saves need: the id of a process that has ended (whose leftovers a save may
// delete), the name a save gives its new file, and the permission bits of a file.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

/// The id of a child process that has ended and been reaped: no process runs under it (until the
/// system hands the id out again, which takes it a full turn of its ids).
inline uint32_t EndedProcessId() {
    const pid_t child = ::fork();
    if (child == 0) {
        ::_exit(0);
    }
    int status = 0;
    EXPECT_GT(child, 0);
    EXPECT_EQ(::waitpid(child, &status, 0), child);
    return static_cast<uint32_t>(child);
}

/// The name a save of `name` gives its new file in process `process` with number `number`.
inline std::string SaveFileName(const std::string& name, uint32_t process, uint32_t number) {
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, ".~vp%08X-%08X.tmp", process, number);
    return name + suffix;
}

/// The permission bits of the file `path` (a link followed); 0 when it cannot be read.
inline unsigned ModeOf(const std::filesystem::path& path) {
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 ? static_cast<unsigned>(info.st_mode & 07777) : 0;
}

/// Sets the process's umask for the scope.
class ScopedUmask {
public:
    explicit ScopedUmask(mode_t mask) : m_previous(::umask(mask)) {}
    ~ScopedUmask() { ::umask(m_previous); }
    ScopedUmask(const ScopedUmask&) = delete;
    ScopedUmask& operator=(const ScopedUmask&) = delete;

private:
    mode_t m_previous;
};
