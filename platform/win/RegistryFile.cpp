// The registry store in text files: one file per hive in the store folder, in the text form of
// RegistryTree.cpp.
//
// How the files are kept:
// - Every call takes an exclusive flock on "registry.lock" in the folder for its whole read, change
//   and write, so stores in several processes (or several stores in one) take turns and no
//   change is lost between them. When the lock file cannot be opened (a folder that does not exist
//   yet, or one the user may not write to, where no change can be written either) the call goes
//   on without it.
// - Every call reads the hive's file again and parses it when its text differs from the text the
//   store last read or wrote, so a change made by another process is always seen. The files are
//   small and read only when a key is opened or a value read or written.
// - A change is written to a new temporary file in the same folder, flushed to the disk, and
//   renamed over the hive's file, so the file is at every moment either the old or the new text.
//   When the write fails the store forgets its tree and reads the file again on the next call.
// - A file that cannot be parsed is renamed to "<file>.corrupt-<date>-<time>" (never over an
//   existing file) with a report on stderr, and the hive starts empty; its bytes stay as they
//   were. When it cannot be moved, the hive fails with ERROR_BADDB and the file is left alone.

#include "platform/win/LastError.h"
#include "platform/win/PosixOwners.h"
#include "platform/win/RegistryBackend.h"
#include "platform/win/RegistryInternal.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <new>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using win32_posix::UniqueFd;
using win32_registry::HiveName;
using win32_registry::RegistryTree;

constexpr const char* kLockFileName = "registry.lock";

// How many "-N" suffixes a file moved aside may try before giving up.
constexpr int kMaxAsideAttempts = 100;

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
// the file cannot be opened.
class FolderLock {
public:
    explicit FolderLock(const std::string& folder) {
        const std::string path = folder + "/" + kLockFileName;
        m_fd.Reset(open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
        if (!m_fd.IsOpen()) {
            return;
        }
        while (flock(m_fd.Get(), LOCK_EX) != 0) {
            if (errno != EINTR) {
                m_fd.Reset();
                return;
            }
        }
    }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

private:
    UniqueFd m_fd; // Closing it releases the lock.
};

// Reads the whole file `path` into `text`; a missing file is the empty text. Returns 0 or an
// errno value.
int ReadWholeFile(const std::string& path, std::string& text) {
    text.clear();
    const UniqueFd file(open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!file.IsOpen()) {
        return errno == ENOENT ? 0 : errno;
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
    }
}

// Writes `text` to a new temporary file in `folder`, flushes it to the disk and renames it to
// `path`; the temporary file is removed when a step fails. Returns 0 or an errno value.
int ReplaceFile(const std::string& folder, const std::string& path, const std::string& fileName,
                const std::string& text) {
    std::string temp = folder + "/." + fileName + ".XXXXXX";
    const int fd = mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) {
        return errno;
    }
    int error = 0;
    for (size_t done = 0; done < text.size() && error == 0;) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n >= 0) {
            done += static_cast<size_t>(n);
        } else if (errno != EINTR) {
            error = errno;
        }
    }
    if (error == 0 && fsync(fd) != 0) {
        error = errno;
    }
    if (close(fd) != 0 && error == 0) {
        error = errno;
    }
    if (error == 0 && rename(temp.c_str(), path.c_str()) != 0) {
        error = errno;
    }
    if (error != 0) {
        unlink(temp.c_str());
        return error;
    }
    // Make the rename itself durable; a failure here loses nothing that is not already written.
    const int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        fsync(dir);
        close(dir);
    }
    return 0;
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
    explicit FileRegistryBackend(std::string folder) noexcept : m_folder(std::move(folder)) {}

    DWORD CreateKey(RegistryHive hive, std::string_view path, bool& created) noexcept override {
        return Change(hive, [path, &created](RegistryTree& tree) {
            (void)tree.Create(path, created);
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
            const FolderLock lock(m_folder);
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
            const FolderLock lock(m_folder);
            DWORD error = Refresh(hive);
            if (error != ERROR_SUCCESS) {
                return error;
            }
            if (!change(state.tree)) {
                return ERROR_SUCCESS;
            }
            error = folderError != 0 ? Win32ErrorFromErrno(folderError) : Save(hive);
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
        if (const int error = ReadWholeFile(path, text); error != 0) {
            return Win32ErrorFromErrno(error);
        }
        if (state.loaded && text == state.text) {
            return ERROR_SUCCESS;
        }
        std::string fault;
        if (state.tree.FromText(text, fault)) {
            state.text = std::move(text);
            state.loaded = true;
            return ERROR_SUCCESS;
        }
        // FIXME: route these reports to printff once the diagnostics exist.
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
        (void)state.tree.FromText({}, ignored);
        state.text.clear();
        state.loaded = true;
        return ERROR_SUCCESS;
    }

    // Writes the hive's tree to its file.
    DWORD Save(RegistryHive hive) {
        HiveState& state = State(hive);
        std::string text = state.tree.ToText(HiveName(hive));
        if (const int error = ReplaceFile(m_folder, PathOf(hive), FileName(hive), text);
            error != 0) {
            return Win32ErrorFromErrno(error);
        }
        state.text = std::move(text);
        return ERROR_SUCCESS;
    }

    const std::string m_folder;
    HiveState m_hives[kRegistryHiveCount];
};

} // namespace

std::unique_ptr<RegistryBackend> MakeFileRegistryBackend(std::string folder) {
    return std::make_unique<FileRegistryBackend>(std::move(folder));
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
