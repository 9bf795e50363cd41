#pragma once

// Owners of POSIX resources, for the layer's own sources. Not for use outside platform/win.
//
// Each owner frees what it holds exactly once, on whichever way its scope is left: a return, a
// failure or an exception (std::bad_alloc from a string the layer builds). Freeing keeps errno,
// so a function may return or report the errno of the call that failed while its owners are
// still in scope.

#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <memory>
#include <unistd.h>

#pragma GCC visibility push(default)

namespace win32_posix {

/// An open file descriptor, or none (-1). Invariant: a held descriptor (0 or more) is open and
/// belongs to this owner alone; the owner closes it when it is destroyed or reset.
class UniqueFd {
public:
    /// An owner holding none.
    UniqueFd() noexcept = default;

    /// Takes `fd` over; a negative value (a failed open) holds none.
    explicit UniqueFd(int fd) noexcept : m_fd(fd < 0 ? -1 : fd) {}

    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    /// Takes `other`'s descriptor over; `other` holds none.
    UniqueFd(UniqueFd&& other) noexcept : m_fd(other.Release()) {}

    /// Closes the held descriptor and takes `other`'s over; `other` holds none.
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        if (this != &other) {
            Reset(other.Release());
        }
        return *this;
    }

    /// Closes the held descriptor, keeping errno.
    ~UniqueFd() { Reset(); }

    /// The held descriptor, or -1.
    [[nodiscard]] int Get() const noexcept { return m_fd; }

    /// True while a descriptor is held.
    [[nodiscard]] bool IsOpen() const noexcept { return m_fd >= 0; }

    /// Hands the descriptor on: returns it (or -1) and holds none.
    [[nodiscard]] int Release() noexcept {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }

    /// Closes the held descriptor (keeping errno) and takes `fd` over (negative: none).
    void Reset(int fd = -1) noexcept {
        if (m_fd >= 0) {
            const int saved = errno;
            ::close(m_fd);
            errno = saved;
        }
        m_fd = fd < 0 ? -1 : fd;
    }

    /// Closes the held descriptor now and returns close's result: 0, or -1 with errno set (the
    /// descriptor is gone either way). For callers that must know whether written data reached
    /// the file. 0 when none is held.
    int Close() noexcept {
        if (m_fd < 0) {
            return 0;
        }
        return ::close(Release());
    }

private:
    int m_fd = -1;
};

/// Closes a directory stream (and the descriptor under it), keeping errno.
struct DirCloser {
    void operator()(DIR* dir) const noexcept {
        const int saved = errno;
        ::closedir(dir);
        errno = saved;
    }
};

/// An open directory stream; null holds none.
using UniqueDir = std::unique_ptr<DIR, DirCloser>;

/// Frees a block that the C library allocated for the caller (realpath, strdup).
struct FreeDeleter {
    void operator()(void* block) const noexcept { std::free(block); }
};

/// A string that the C library allocated for the caller; null holds none.
using UniqueCString = std::unique_ptr<char, FreeDeleter>;

} // namespace win32_posix

#pragma GCC visibility pop
