#include "platform/win/Find.h"

#include "platform/win/KernelInternal.h"
#include "platform/win/LastError.h"
#include "platform/win/Path.h"
#include "platform/win/PathInternal.h"
#include "platform/win/PosixOwners.h"
#include "platform/win/SaveFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using win32_posix::UniqueDir;
using win32_posix::UniqueFd;

// Seconds from 1 January 1601 to 1 January 1970, and file-time units per second.
constexpr int64_t kEpochDifference = 11644473600LL;
constexpr int64_t kUnitsPerSecond = 10000000LL;

struct Entry {
    std::string linuxName;
    std::string ansiName;
    unsigned char type = DT_UNKNOWN; // as the listing gave it
};

// An open search, named by a handle of the kernel handle table. Invariants: `folder` stays open
// until FindClose, which deletes the search; `entries` is the sorted listing taken when the
// search started and `position` the index of the next one to report.
struct Search {
    UniqueFd folder;
    std::string folderPath;
    std::vector<Entry> entries;
    size_t position = 0;
    bool kindsOnly = false; // FindFirstFileKindsA's search
};

// Entries a folder's listing makes room for before it reads the first.
constexpr size_t kListedAtOnce = 128;

constexpr auto kSearchKind = static_cast<uint8_t>(win32_kernel::HandleKind::Search);

// A handle for the search; null when the table cannot take it.
HANDLE Register(Search* search) {
    std::lock_guard lock(win32_kernel::KernelLock());
    return win32_kernel::KernelHandles().Insert(search, kSearchKind);
}

// The open search named by `handle`, or null; with `unlink` set its handle is closed.
Search* Find(HANDLE handle, bool unlink) {
    std::lock_guard lock(win32_kernel::KernelLock());
    HandleTable& handles = win32_kernel::KernelHandles();
    return static_cast<Search*>(unlink ? handles.Remove(handle, kSearchKind)
                                       : handles.Find(handle, kSearchKind));
}

FILETIME FileTimeFrom(const timespec& time) {
    const int64_t units = (static_cast<int64_t>(time.tv_sec) + kEpochDifference) * kUnitsPerSecond +
                          time.tv_nsec / 100;
    const uint64_t clamped = units < 0 ? 0 : static_cast<uint64_t>(units);
    return FILETIME{static_cast<DWORD>(clamped), static_cast<DWORD>(clamped >> 32)};
}

// "." and ".." first, then without regard to case, then by bytes.
bool ListsBefore(const Entry& a, const Entry& b) {
    const auto rank = [](const std::string& name) {
        if (name.empty() || name[0] != '.') {
            return 2;
        }
        return name == "." ? 0 : name == ".." ? 1 : 2;
    };
    const int ra = rank(a.ansiName);
    const int rb = rank(b.ansiName);
    if (ra != rb) {
        return ra < rb;
    }
    const int order = win32_path::CompareAnsiNoCase(a.ansiName, b.ansiName);
    if (order != 0) {
        return order < 0;
    }
    return a.ansiName < b.ansiName;
}

// Lets the test double see the entry.
void ShowEntryToFake(const Search& search, const Entry& entry, WIN32_FIND_DATAA& data) {
    if (const auto fake = GetFileSystemFakes().findData) {
        std::string path = search.folderPath;
        if (path.empty() || path.back() != '/') {
            path += '/';
        }
        path += entry.linuxName;
        fake(path.c_str(), data);
    }
}

// Fills `data` from the entry; false when it no longer exists (or cannot be read).
bool FillEntry(const Search& search, const Entry& entry, WIN32_FIND_DATAA& data) {
    struct stat info;
    if (::fstatat(search.folder.Get(), entry.linuxName.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
        return false;
    }
    std::memset(&data, 0, sizeof data);
    DWORD attributes = 0;
    uint64_t size = 0;
    if (S_ISLNK(info.st_mode)) {
        attributes |= FILE_ATTRIBUTE_REPARSE_POINT;
        data.dwReserved0 = IO_REPARSE_TAG_SYMLINK;
        struct stat target;
        if (::fstatat(search.folder.Get(), entry.linuxName.c_str(), &target, 0) == 0 &&
            S_ISDIR(target.st_mode)) {
            attributes |= FILE_ATTRIBUTE_DIRECTORY;
        }
    } else if (S_ISDIR(info.st_mode)) {
        attributes |= FILE_ATTRIBUTE_DIRECTORY;
    } else {
        attributes |= FILE_ATTRIBUTE_ARCHIVE;
        size = static_cast<uint64_t>(info.st_size);
    }
    if (!S_ISLNK(info.st_mode) && (info.st_mode & S_IWUSR) == 0) {
        attributes |= FILE_ATTRIBUTE_READONLY;
    }
    data.dwFileAttributes = attributes;
    data.ftLastWriteTime = FileTimeFrom(info.st_mtim);
    data.ftCreationTime = data.ftLastWriteTime;
    data.ftLastAccessTime = FileTimeFrom(info.st_atim);
    data.nFileSizeHigh = static_cast<DWORD>(size >> 32);
    data.nFileSizeLow = static_cast<DWORD>(size);
    // Names are at most 255 bytes on Linux, so they always fit.
    std::strncpy(data.cFileName, entry.ansiName.c_str(), MAX_PATH - 1);
    ShowEntryToFake(search, entry, data);
    return true;
}

// Fills the name and the kind of an entry the listing typed as a folder or as no link; an entry
// of another type (a link, or one the file system does not type) is read as FillEntry reads it.
bool FillKind(const Search& search, const Entry& entry, WIN32_FIND_DATAA& data) {
    if (entry.type == DT_UNKNOWN || entry.type == DT_LNK) {
        return FillEntry(search, entry, data);
    }
    std::memset(&data, 0, sizeof data);
    data.dwFileAttributes =
        entry.type == DT_DIR ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_ARCHIVE;
    std::strncpy(data.cFileName, entry.ansiName.c_str(), MAX_PATH - 1);
    ShowEntryToFake(search, entry, data);
    return true;
}

// Reports the search's next entry (for a search of all details one that still exists); false
// at the end.
bool NextEntry(Search& search, WIN32_FIND_DATAA& data) {
    while (search.position < search.entries.size()) {
        const Entry& entry = search.entries[search.position++];
        if (search.kindsOnly ? FillKind(search, entry, data) : FillEntry(search, entry, data)) {
            return true;
        }
    }
    return false;
}

// Lists the entries of the open folder whose names match `pattern`, sorted.
bool ListFolder(Search& search, std::string_view pattern) {
    UniqueFd copy(::dup(search.folder.Get()));
    if (!copy.IsOpen()) {
        SetLastErrorFromErrno(errno);
        return false;
    }
    const UniqueDir dir(::fdopendir(copy.Get()));
    if (dir == nullptr) {
        SetLastErrorFromErrno(errno);
        return false;
    }
    // The stream owns the copy from here on.
    static_cast<void>(copy.Release());
    // Room for a usual folder at once: growing one entry at a time copies the list many times.
    search.entries.reserve(kListedAtOnce);
    // readdir tells the folder's end from a failure only by errno: a search of a folder that
    // could not be read to its end fails, rather than find a part of it.
    for (;;) {
        if (const int error = DiskFaultAt(DiskStep::List, ::dirfd(dir.get())); error != 0) {
            SetLastErrorFromErrno(error);
            return false;
        }
        errno = 0;
        const dirent* item = ::readdir(dir.get());
        if (item == nullptr) {
            if (errno != 0) {
                SetLastErrorFromErrno(errno);
                return false;
            }
            break;
        }
        Entry entry;
        entry.linuxName = item->d_name;
        entry.type = item->d_type;
        if (entry.linuxName.find('\\') != std::string::npos ||
            !win32_path::Utf8ToAnsi(entry.linuxName, entry.ansiName)) {
            win32_path::ReportUntranslatableName(search.folderPath, item->d_name);
            continue;
        }
        if (win32_path::MatchAnsiWildcard(pattern, entry.ansiName)) {
            search.entries.push_back(std::move(entry));
        }
    }
    std::sort(search.entries.begin(), search.entries.end(), ListsBefore);
    return true;
}

bool HasWildcard(std::string_view text) {
    return text.find_first_of("*?") != std::string_view::npos;
}

// Starts the search; false with the last error set.
bool StartSearch(const char* name, Search& search) {
    const std::string_view text(name);
    const size_t cut = text.find_last_of("\\/:");
    const std::string_view last = cut == std::string_view::npos ? text : text.substr(cut + 1);
    if (last.empty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return false;
    }
    const bool wild = HasWildcard(last);
    std::string linuxName;
    if (wild) {
        const std::string folder(text.substr(0, cut == std::string_view::npos ? 0 : cut + 1));
        if (!TranslatePath(folder.empty() ? "." : folder.c_str(), search.folderPath)) {
            return false;
        }
    } else {
        std::string linuxPath;
        if (!TranslatePath(name, linuxPath)) {
            return false;
        }
        win32_path::SplitLinuxPath(linuxPath, search.folderPath, linuxName);
    }
    if (FakeRefuses(FakedCall::Search, search.folderPath)) {
        return false;
    }
    search.folder.Reset(::open(search.folderPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!search.folder.IsOpen()) {
        SetLastError(errno == ENOENT || errno == ENOTDIR ? ERROR_PATH_NOT_FOUND
                                                         : Win32ErrorFromErrno(errno));
        return false;
    }
    if (wild) {
        if (!ListFolder(search, last)) {
            return false;
        }
    } else {
        Entry entry;
        entry.linuxName = linuxName;
        if (!win32_path::Utf8ToAnsi(linuxName, entry.ansiName)) {
            SetLastError(ERROR_NO_UNICODE_TRANSLATION);
            return false;
        }
        search.entries.push_back(std::move(entry));
    }
    return true;
}

} // namespace

namespace {

HANDLE FirstEntry(LPCSTR name, WIN32_FIND_DATAA* data, bool kindsOnly) noexcept {
    if (name == nullptr || data == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    std::unique_ptr<Search> search;
    try {
        search = std::make_unique<Search>();
        search->kindsOnly = kindsOnly;
        if (!StartSearch(name, *search)) {
            return INVALID_HANDLE_VALUE;
        }
        if (!NextEntry(*search, *data)) {
            SetLastError(ERROR_FILE_NOT_FOUND);
            return INVALID_HANDLE_VALUE;
        }
    } catch (const std::bad_alloc&) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return INVALID_HANDLE_VALUE;
    }
    HANDLE handle = Register(search.get());
    if (handle == nullptr) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return INVALID_HANDLE_VALUE;
    }
    // The table holds the search from here on.
    static_cast<void>(search.release());
    return handle;
}

} // namespace

HANDLE FindFirstFileA(LPCSTR name, WIN32_FIND_DATAA* data) noexcept {
    return FirstEntry(name, data, false);
}

HANDLE FindFirstFileKindsA(LPCSTR name, WIN32_FIND_DATAA* data) noexcept {
    return FirstEntry(name, data, true);
}

BOOL FindEntryDetailsA(HANDLE handle, WIN32_FIND_DATAA* data) noexcept {
    Search* search = Find(handle, false);
    if (search == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (data == nullptr || search->position == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    try {
        WIN32_FIND_DATAA full{};
        if (!FillEntry(*search, search->entries[search->position - 1], full)) {
            SetLastError(ERROR_FILE_NOT_FOUND);
            return FALSE;
        }
        *data = full;
    } catch (const std::bad_alloc&) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
    return TRUE;
}

BOOL FindNextFileA(HANDLE handle, WIN32_FIND_DATAA* data) noexcept {
    Search* search = Find(handle, false);
    if (search == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (data == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    try {
        if (!NextEntry(*search, *data)) {
            SetLastError(ERROR_NO_MORE_FILES);
            return FALSE;
        }
    } catch (const std::bad_alloc&) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
    return TRUE;
}

BOOL FindClose(HANDLE handle) noexcept {
    Search* search = Find(handle, true);
    if (search == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    delete search;
    return TRUE;
}

bool FindNameMatchesA(LPCSTR pattern, LPCSTR name) noexcept {
    return pattern != nullptr && name != nullptr && win32_path::MatchAnsiWildcard(pattern, name);
}
