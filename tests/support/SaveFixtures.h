#pragma once

// What tests of saves need: the id of a process that has ended (whose leftovers a save may
// delete), a writer killed at a write of its choice, the name a save gives its new file
// (SaveFileName of the layer), and the permission bits of a file.

#include "platform/win/SaveFile.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <sys/resource.h>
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

/// Runs `write` in a child process that the system kills, as a kill -9 would leave it, once it
/// has written `bytes` bytes of file data (RLIMIT_FSIZE: the write that finds no room more ends
/// the process with SIGXFSZ): 0 kills it at its first write, more at a later one. The test fails
/// unless the signal ended the child. Returns the child's id, which no process has after it.
/// Keep `write` short: the child of a program with threads may use only what no other thread
/// holds.
template <class Write>
uint32_t RunKilledWriter(size_t bytes, Write write) {
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        const rlimit core{0, 0};
        const rlimit size{bytes, bytes};
        ::setrlimit(RLIMIT_CORE, &core);
        ::signal(SIGXFSZ, SIG_DFL);
        ::setrlimit(RLIMIT_FSIZE, &size);
        write();
        ::_exit(0);
    }
    int status = 0;
    EXPECT_GT(child, 0);
    EXPECT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ)
        << "the writer was not killed (status " << status << ")";
    return static_cast<uint32_t>(child);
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
