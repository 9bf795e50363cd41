// The registry store in text files: one file per hive in the store folder, in the text form of
// RegistryTree.cpp.
//
// How the files are kept:
// - Every call takes an exclusive flock on "registry.lock" in the folder for its whole read, change
//   and write, so stores in several processes (or several stores in one) take turns and no
//   change is lost between them. When the lock file cannot be opened (a folder that does not exist
//   yet, or one the user may not write to, where no change can be written either) the call goes
//   on without it. A call waits for the lock at most the store's lock wait (10 s unless made with
//   another), then fails with ERROR_TIMEOUT: a process that hangs while holding it stops no other
//   for good.
// - A hive's file is read only when it is a regular file of at most kMaxHiveBytes: it is opened
//   without following a link and without waiting for a writer, so a link (to a device that never
//   ends, say) or a pipe never holds the reader under the lock. Anything else is moved aside with
//   a report, as a file that cannot be parsed is.
// - Every call reads the hive's file again and parses it when its text differs from the text the
//   store last read or wrote, so a change made by another process is always seen. The files are
//   small and read only when a key is opened or a value read or written.
// - A change is written through a save (SaveFile.h): a new file "<file>.~vp<process
//   id>-<number>.tmp" in the same folder, flushed to the disk, and renamed over the hive's file, so
//   the file is at every moment either the old or the new text. The new file takes the permission
//   bits of the file it replaces (a new hive's file those the umask gives). Such files that a
//   writer left (a crash) are deleted by the next write under the lock, where no other writer can
//   be at work. When the write fails the store forgets its tree and reads the file again on the
//   next call.
// - A file that cannot be parsed is renamed to "<file>.corrupt-<date>-<time>" (never over an
//   existing file) with a report on stderr, and the hive starts empty; its bytes stay as they
//   were. When it cannot be moved, the hive fails with ERROR_BADDB and the file is left alone.

#include "platform/win/LastError.h"
#include "platform/win/PosixOwners.h"
#include "platform/win/RegistryBackend.h"
#include "platform/win/RegistryTree.h"
#include "platform/win/SaveFile.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <new>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

using win32_posix::UniqueFd;
using win32_registry::HiveName;
using win32_registry::RegistryTree;

// How many "-N" suffixes a file moved aside may try before giving up.
constexpr int kMaxAsideAttempts = 100;

// The largest hive file read: far beyond any the program writes, small enough to read at once.
constexpr off_t kMaxHiveBytes = 64 << 20;

// How long a call waits for the folder's lock by default, and how often it tries meanwhile.
constexpr std::chrono::milliseconds kDefaultLockWait{10000};
constexpr std::chrono::milliseconds kLockRetry{5};

// Makes `folder` and its missing parents, for the user alone. Returns 0 or an errno value.
int MakeFolderTree(const std::string& folder) {
    for (size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
        const std::string prefix = folder.substr(0, slash);
        if (mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST) {
            return errno;
        }
        if (slash == std::string::npos) {
            return 0;
        }
    }
}

// An exclusive flock on the store folder's lock file, held for the life of the object; none when
// the file cannot be opened (or is no regular file). Waits at most `wait` for the lock.
class FolderLock {
public:
    FolderLock(const std::string& folder, std::chrono::milliseconds wait) {
        const std::string path = folder + "/" + kRegistryLockFileName;
        m_fd.Reset(
            open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600));
        struct stat info;
        if (!m_fd.IsOpen() || fstat(m_fd.Get(), &info) != 0 || !S_ISREG(info.st_mode)) {
            m_fd.Reset();
            return;
        }
        const auto deadline = std::chrono::steady_clock::now() + wait;
        while (flock(m_fd.Get(), LOCK_EX | LOCK_NB) != 0) {
            if (errno == EWOULDBLOCK && std::chrono::steady_clock::now() < deadline) {
                std::this_thread::sleep_for(kLockRetry);
            } else if (errno != EINTR) {
                m_timedOut = errno == EWOULDBLOCK;
                m_fd.Reset();
                return;
            }
        }
    }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    /// Whether the lock is held.
    [[nodiscard]] bool IsHeld() const { return m_fd.IsOpen(); }

    /// Whether another holder kept the lock longer than the wait.
    [[nodiscard]] bool TimedOut() const { return m_timedOut; }

private:
    UniqueFd m_fd; // Closing it releases the lock.
    bool m_timedOut = false;
};

// What reading a hive's file found.
enum class HiveFile { Read, Missing, NotRegular, TooLarge };

// Reads the whole file `path` into `text` when it is a regular file of at most kMaxHiveBytes; a
// link is not followed and a pipe is not waited for. A missing file is the empty text. Returns 0
// or an errno value; `found` tells what was there.
int ReadWholeFile(const std::string& path, std::string& text, HiveFile& found) {
    text.clear();
    found = HiveFile::Read;
    const UniqueFd file(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    if (!file.IsOpen()) {
        if (errno == ENOENT) {
            found = HiveFile::Missing;
            return 0;
        }
        if (errno == ELOOP) {
            found = HiveFile::NotRegular;
            return 0;
        }
        return errno;
    }
    struct stat info;
    if (fstat(file.Get(), &info) != 0) {
        return errno;
    }
    if (!S_ISREG(info.st_mode)) {
        found = HiveFile::NotRegular;
        return 0;
    }
    if (info.st_size > kMaxHiveBytes) {
        found = HiveFile::TooLarge;
        return 0;
    }
    char buffer[16384];
    for (;;) {
        const ssize_t n = read(file.Get(), buffer, sizeof buffer);
        if (n == 0) {
            return 0;
        }
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        try {
            text.append(buffer, static_cast<size_t>(n));
        } catch (const std::bad_alloc&) {
            return ENOMEM;
        }
        // A file that grows while it is read stops at the limit too.
        if (text.size() > static_cast<size_t>(kMaxHiveBytes)) {
            text.clear();
            found = HiveFile::TooLarge;
            return 0;
        }
    }
}

// Writes `text` through a save of `path` (SaveFile.h): a new file in the same folder, flushed to
// the disk and renamed over `path`, taking the permission bits of the file it replaces. `sweep`
// says which new files of earlier writes go first. Returns 0 or an errno value.
int ReplaceFile(const std::string& path, const std::string& text, SaveFileSweep sweep) {
    SaveFile save;
    int error = save.Create(path, sweep);
    if (error == 0) {
        error = save.Write(text.data(), text.size());
    }
    return error == 0 ? save.Commit() : error;
}

// Renames `path` to a free name "<path>.corrupt-YYYYMMDD-HHMMSS[-N]" and stores it in `aside`.
// Returns 0 or an errno value.
int MoveAside(const std::string& path, std::string& aside) {
    const time_t now = time(nullptr);
    tm local{};
    localtime_r(&now, &local);
    char stamp[32];
    strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    const std::string base = path + ".corrupt-" + stamp;
    for (int attempt = 1; attempt <= kMaxAsideAttempts; ++attempt) {
        aside = attempt == 1 ? base : base + "-" + std::to_string(attempt);
        if (renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE) == 0) {
            return 0;
        }
        if (errno == EINVAL || errno == ENOSYS) {
            // A file system without renameat2's flags: a hard link never replaces a file either.
            if (link(path.c_str(), aside.c_str()) == 0) {
                return unlink(path.c_str()) == 0 ? 0 : errno;
            }
        }
        if (errno != EEXIST) {
            return errno;
        }
    }
    return EEXIST;
}

class FileRegistryBackend final : public RegistryBackend {
public:
    FileRegistryBackend(std::string folder, std::chrono::milliseconds lockWait) noexcept
        : m_folder(std::move(folder)), m_lockWait(lockWait) {}

    DWORD CreateKey(RegistryHive hive, std::string_view path, bool& created) noexcept override {
        return Change(hive, [path, &created](RegistryTree& tree) {
            static_cast<void>(tree.Create(path, created));
            return created;
        });
    }

    DWORD SetValue(RegistryHive hive, std::string_view path, std::string_view name, DWORD type,
                   std::string_view data) noexcept override {
        return Change(hive, [&](RegistryTree& tree) { return tree.Set(path, name, type, data); });
    }

    DWORD QueryValue(RegistryHive hive, std::string_view path, std::string_view name, DWORD& type,
                     std::string& data) noexcept override {
        if (m_folder.empty()) {
            return ERROR_PATH_NOT_FOUND;
        }
        try {
            const FolderLock lock(m_folder, m_lockWait);
            if (lock.TimedOut()) {
                return ERROR_TIMEOUT;
            }
            const DWORD error = Refresh(hive);
            if (error != ERROR_SUCCESS) {
                return error;
            }
            return win32_registry::CopyValue(State(hive).tree.FindValue(path, name), type, data);
        } catch (const std::bad_alloc&) {
            return ERROR_NOT_ENOUGH_MEMORY;
        }
    }

private:
    // A hive as the store last read or wrote it. Invariant: when `loaded`, `tree` is the parse
    // of `text`, which is the file's content as last read or written (empty: no file).
    struct HiveState {
        RegistryTree tree;
        std::string text;
        bool loaded = false;
    };

    HiveState& State(RegistryHive hive) noexcept { return m_hives[static_cast<int>(hive)]; }

    // The hive's file name, "<hive name>.txt".
    static std::string FileName(RegistryHive hive) { return std::string(HiveName(hive)) + ".txt"; }

    std::string PathOf(RegistryHive hive) const { return m_folder + "/" + FileName(hive); }

    // Runs `change` on the hive's current tree under the folder lock and writes the file when
    // it reports a change.
    template <class ChangeFn>
    DWORD Change(RegistryHive hive, ChangeFn&& change) noexcept {
        if (m_folder.empty()) {
            return ERROR_PATH_NOT_FOUND;
        }
        HiveState& state = State(hive);
        try {
            const int folderError = MakeFolderTree(m_folder);
            const FolderLock lock(m_folder, m_lockWait);
            if (lock.TimedOut()) {
                return ERROR_TIMEOUT;
            }
            DWORD error = Refresh(hive);
            if (error != ERROR_SUCCESS) {
                return error;
            }
            if (!change(state.tree)) {
                return ERROR_SUCCESS;
            }
            // Under the lock no other writer is at work: every new file of an earlier write
            // was left by one that did not finish.
            error = folderError != 0 ? Win32ErrorFromErrno(folderError)
                                     : Save(hive, lock.IsHeld() ? SaveFileSweep::All
                                                                : SaveFileSweep::EndedWriters);
            if (error != ERROR_SUCCESS) {
                state.loaded = false;
            }
            return error;
        } catch (const std::bad_alloc&) {
            state.loaded = false;
            return ERROR_NOT_ENOUGH_MEMORY;
        }
    }

    // Brings the hive's tree up to its file.
    DWORD Refresh(RegistryHive hive) {
        HiveState& state = State(hive);
        const std::string path = PathOf(hive);
        std::string text;
        HiveFile found = HiveFile::Read;
        if (const int error = ReadWholeFile(path, text, found); error != 0) {
            return Win32ErrorFromErrno(error);
        }
        std::string fault;
        switch (found) {
        case HiveFile::Read:
        case HiveFile::Missing:
            if (state.loaded && text == state.text) {
                return ERROR_SUCCESS;
            }
            if (state.tree.FromText(text, fault)) {
                state.text = std::move(text);
                state.loaded = true;
                return ERROR_SUCCESS;
            }
            break;
        case HiveFile::NotRegular:
            fault = "not a regular file";
            break;
        case HiveFile::TooLarge:
            fault = "larger than " + std::to_string(kMaxHiveBytes >> 20) + " MiB";
            break;
        }
        // Reported on stderr: this layer lies below the debug log, and a damaged registry file
        // must not wait for a box.
        std::string aside;
        if (const int error = MoveAside(path, aside); error != 0) {
            std::fprintf(stderr,
                         "registry: %s cannot be read (%s) nor moved aside (%s); it is left as "
                         "it is and its keys cannot be used\n",
                         path.c_str(), fault.c_str(), std::strerror(error));
            state.loaded = false;
            return ERROR_BADDB;
        }
        std::fprintf(stderr, "registry: %s cannot be read (%s); moved aside to %s\n", path.c_str(),
                     fault.c_str(), aside.c_str());
        std::string ignored;
        static_cast<void>(state.tree.FromText({}, ignored));
        state.text.clear();
        state.loaded = true;
        return ERROR_SUCCESS;
    }

    // Writes the hive's tree to its file.
    DWORD Save(RegistryHive hive, SaveFileSweep sweep) {
        HiveState& state = State(hive);
        std::string text = state.tree.ToText(HiveName(hive));
        if (const int error = ReplaceFile(PathOf(hive), text, sweep); error != 0) {
            return Win32ErrorFromErrno(error);
        }
        state.text = std::move(text);
        return ERROR_SUCCESS;
    }

    const std::string m_folder;
    const std::chrono::milliseconds m_lockWait;
    HiveState m_hives[kRegistryHiveCount];
};

} // namespace

std::unique_ptr<RegistryBackend> MakeFileRegistryBackend(std::string folder) {
    return MakeFileRegistryBackend(std::move(folder), kDefaultLockWait);
}

std::unique_ptr<RegistryBackend> MakeFileRegistryBackend(std::string folder,
                                                         std::chrono::milliseconds lockWait) {
    return std::make_unique<FileRegistryBackend>(std::move(folder), lockWait);
}

std::string RegistryStoreFolder() {
    const char* own = std::getenv("VORPANE_CONFIG_DIR");
    if (own != nullptr && own[0] != '\0') {
        return own;
    }
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg != nullptr && xdg[0] == '/') {
        return std::string(xdg) + "/vorpane";
    }
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] != '\0') {
        return std::string(home) + "/.config/vorpane";
    }
    return {};
}
