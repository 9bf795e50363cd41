#include "platform/win/SaveFile.h"

#include "platform/win/Handle.h"
#include "platform/win/LastError.h"
#include "platform/win/PosixOwners.h"
#include "platform/win/Thread.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using win32_posix::UniqueDir;
using win32_posix::UniqueFd;

constexpr std::string_view kSaveMark = ".~vp";
constexpr size_t kHexDigits = 8;
// "<mark><8 digits>-<8 digits>", before the extension.
constexpr size_t kSuffixLength = kSaveMark.size() + 2 * kHexDigits + 1;

// How many names Create tries: far more than chance clashes need, few enough that a folder
// filled with planted names cannot hold a writer for long.
constexpr int kMaxCreateAttempts = 1000;

// The failing disk of a test (SetDiskFault); null: none.
std::atomic<DiskFault> g_diskFault{nullptr};

// The part of `name` that goes into a new file's name: its first kSaveNameLength bytes, shorter
// by the bytes of a UTF-8 character the cut would split.
std::string_view NamePart(std::string_view name) {
    if (name.size() <= kSaveNameLength) {
        return name;
    }
    size_t length = kSaveNameLength;
    // A byte 10xxxxxx continues a character; cut before the byte that starts it.
    while (length > 0 && (static_cast<unsigned char>(name[length]) & 0xC0u) == 0x80u) {
        --length;
    }
    return name.substr(0, length > 0 ? length : kSaveNameLength);
}

// The value of the kHexDigits upper-case hexadecimal digits at `text`; false when one is none.
bool ParseHex(std::string_view text, uint32_t& value) {
    value = 0;
    for (const char c : text.substr(0, kHexDigits)) {
        uint32_t digit = 0;
        if (c >= '0' && c <= '9') {
            digit = static_cast<uint32_t>(c - '0');
        } else if (c >= 'A' && c <= 'F') {
            digit = static_cast<uint32_t>(c - 'A' + 10);
        } else {
            return false;
        }
        value = value * 16 + digit;
    }
    return text.size() >= kHexDigits;
}

// The folder and the name of the Linux path `path` ("." for a path without a folder).
void SplitPath(const std::string& path, std::string& folder, std::string& name) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        folder = ".";
        name = path;
    } else {
        folder = slash == 0 ? "/" : path.substr(0, slash);
        name = path.substr(slash + 1);
    }
}

// Deletes in the folder open on `dir` the save files of `name` (any name when empty) that
// `sweep` names; returns how many went. A list of its own: the descriptor's position stays.
int Sweep(int dir, std::string_view name, SaveFileSweep sweep) noexcept {
    UniqueFd own(::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    const UniqueDir list(own.IsOpen() ? ::fdopendir(own.Get()) : nullptr);
    if (list == nullptr) {
        return 0;
    }
    static_cast<void>(own.Release()); // the list owns it now
    int removed = 0;
    while (const dirent* entry = ::readdir(list.get())) {
        uint32_t process = 0;
        if (ParseSaveFileName(entry->d_name, name, process) &&
            (sweep == SaveFileSweep::All || IsStaleSaveFile(process)) &&
            // Only a file or a link goes: unlinkat refuses a folder.
            ::unlinkat(dir, entry->d_name, 0) == 0) {
            ++removed;
        }
    }
    return removed;
}

} // namespace

std::string SaveFileName(std::string_view name, uint32_t process, uint32_t number,
                         std::string_view extension) {
    char suffix[kSuffixLength + 1];
    std::snprintf(suffix, sizeof suffix, "%.*s%08X-%08X", static_cast<int>(kSaveMark.size()),
                  kSaveMark.data(), static_cast<unsigned>(process), static_cast<unsigned>(number));
    std::string result(NamePart(name));
    result += suffix;
    result += extension;
    return result;
}

bool ParseSaveFileName(std::string_view entry, std::string_view name, uint32_t& r_process,
                       std::string_view extension) noexcept {
    if (entry.size() <= kSuffixLength + extension.size() ||
        entry.substr(entry.size() - extension.size()) != extension) {
        return false;
    }
    entry.remove_suffix(extension.size());
    const std::string_view part = entry.substr(0, entry.size() - kSuffixLength);
    std::string_view suffix = entry.substr(part.size());
    if (!name.empty() && part != NamePart(name)) {
        return false;
    }
    if (suffix.substr(0, kSaveMark.size()) != kSaveMark) {
        return false;
    }
    suffix.remove_prefix(kSaveMark.size());
    uint32_t process = 0;
    uint32_t number = 0;
    if (!ParseHex(suffix, process) || suffix[kHexDigits] != '-' ||
        !ParseHex(suffix.substr(kHexDigits + 1), number)) {
        return false;
    }
    r_process = process;
    return true;
}

uint32_t NextSaveFileNumber() noexcept {
    static std::atomic<uint32_t> counter{
        static_cast<uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
        (static_cast<uint32_t>(::getpid()) << 12)};
    return counter.fetch_add(1, std::memory_order_relaxed);
}

bool IsStaleSaveFile(uint32_t process) noexcept {
    if (process == GetCurrentProcessId()) {
        return false;
    }
    // OpenProcess finds no process (ERROR_INVALID_PARAMETER) only when none runs under the id;
    // any other failure may hide one that runs.
    const DWORD saved = GetLastError();
    const HANDLE handle = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, process);
    const bool ended = handle == nullptr && GetLastError() == ERROR_INVALID_PARAMETER;
    if (handle != nullptr) {
        static_cast<void>(CloseHandle(handle));
    }
    SetLastError(saved);
    return ended;
}

DiskFault SetDiskFault(DiskFault fault) noexcept {
    return g_diskFault.exchange(fault, std::memory_order_acq_rel);
}

int DiskFaultAt(DiskStep step, int fd) noexcept {
    if (const DiskFault fault = g_diskFault.load(std::memory_order_acquire)) {
        return fault(step, fd);
    }
    if (step == DiskStep::Sync) {
        static std::atomic<unsigned long> s_syncs{0};
        const char* text = std::getenv("VORPANE_TEST_FAIL_SYNC");
        const unsigned long count = s_syncs.fetch_add(1, std::memory_order_relaxed) + 1;
        return text != nullptr && std::strtoul(text, nullptr, 10) == count ? EIO : 0;
    }
    if (step != DiskStep::List) {
        return 0;
    }
    const char* folder = std::getenv("VORPANE_TEST_FAIL_LIST");
    struct stat listed;
    struct stat named;
    return folder != nullptr && ::fstat(fd, &listed) == 0 && ::stat(folder, &named) == 0 &&
                   listed.st_dev == named.st_dev && listed.st_ino == named.st_ino
               ? EIO
               : 0;
}

int SyncToDisk(int fd) noexcept {
    if (const int error = DiskFaultAt(DiskStep::Sync, fd); error != 0) {
        return error;
    }
    return ::fsync(fd) == 0 ? 0 : errno;
}

int RemoveStaleSaveFiles(const std::string& folder) noexcept {
    TakenFolder held;
    return held.Open(folder) == 0 ? RemoveStaleSaveFiles(held) : 0;
}

int RemoveStaleSaveFiles(const TakenFolder& folder, std::string_view name) noexcept {
    return folder.IsOpen() ? Sweep(folder.Descriptor(), name, SaveFileSweep::EndedWriters) : 0;
}

SaveFile::~SaveFile() {
    Discard();
}

int SaveFile::Create(const TakenFolder& folder, const std::string& name,
                     SaveFileSweep sweep) noexcept {
    Discard();
    m_inPlace = false;
    if (name.empty()) {
        return EISDIR;
    }
    if (!IsPlainFileName(name)) {
        return EINVAL;
    }
    if (const int error = folder.Share(m_folder); error != 0) {
        return error;
    }
    try {
        static_cast<void>(Sweep(m_folder.Descriptor(), name, sweep));
        const uint32_t process = GetCurrentProcessId();
        for (int attempt = 0; attempt < kMaxCreateAttempts; ++attempt) {
            std::string made = SaveFileName(name, process, NextSaveFileNumber());
            const int fd = CreateFileIn(m_folder, made);
            if (fd >= 0) {
                m_fd = fd;
                m_name = std::move(made);
                m_target = name;
                return 0;
            }
            if (errno != EEXIST) {
                const int error = errno;
                m_folder.Close();
                return error;
            }
        }
        m_folder.Close();
        return EEXIST;
    } catch (const std::bad_alloc&) {
        m_folder.Close();
        return ENOMEM;
    }
}

int SaveFile::Create(const std::string& target, SaveFileSweep sweep) noexcept {
    Discard();
    m_inPlace = false;
    try {
        std::string folder;
        std::string name;
        SplitPath(target, folder, name);
        if (name.empty()) {
            return EISDIR;
        }
        TakenFolder held;
        if (const int error = held.Open(folder); error != 0) {
            return error;
        }
        return Create(held, name, sweep);
    } catch (const std::bad_alloc&) {
        return ENOMEM;
    }
}

std::string SaveFile::Path() const {
    if (m_name.empty()) {
        return std::string();
    }
    const std::string& folder = m_folder.Path();
    return folder.empty() || folder.back() == '/' ? folder + m_name : folder + "/" + m_name;
}

int SaveFile::Write(const void* data, size_t size) noexcept {
    if (m_fd < 0) {
        return EBADF;
    }
    const auto* bytes = static_cast<const char*>(data);
    for (size_t done = 0; done < size;) {
        const ssize_t n = ::write(m_fd, bytes + done, size - done);
        if (n >= 0) {
            done += static_cast<size_t>(n);
        } else if (errno != EINTR) {
            return errno;
        }
    }
    return 0;
}

int SaveFile::Commit() noexcept {
    m_inPlace = false;
    if (m_fd < 0) {
        return EBADF;
    }
    int error = 0;
    unsigned mode = 0;
    // A link the target is would be replaced by the file, not followed: only a file's bits count.
    if (m_folder.FileModeOf(m_target, mode) && ::fchmod(m_fd, mode) != 0) {
        error = errno;
    }
    if (error == 0) {
        error = SyncToDisk(m_fd);
    }
    UniqueFd file(m_fd);
    m_fd = -1;
    if (file.Close() != 0 && error == 0) {
        error = errno;
    }
    if (error == 0) {
        error = m_folder.Rename(m_name, m_target);
    }
    if (error != 0) {
        Discard();
        return error;
    }
    m_name.clear();
    m_inPlace = true;
    // The rename itself to the disk: until then a crash may bring the earlier file back, so a
    // failure is the caller's to say.
    const int synced = m_folder.Sync();
    m_folder.Close();
    return synced;
}

void SaveFile::Discard() noexcept {
    if (m_fd >= 0) {
        const UniqueFd file(m_fd);
        m_fd = -1;
    }
    if (!m_name.empty()) {
        static_cast<void>(m_folder.Delete(m_name));
        m_name.clear();
    }
    m_folder.Close();
}
