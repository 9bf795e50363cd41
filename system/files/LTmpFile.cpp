#include "system/files/LTmpFile.h"

#include "platform/win/File.h"
#include "platform/win/FileSystem.h"
#include "platform/win/Find.h"
#include "platform/win/Handle.h"
#include "platform/win/LastError.h"
#include "platform/win/Path.h"
#include "platform/win/SaveFile.h"
#include "platform/win/Thread.h"
#include "platform/win/Time.h"
#include "system/base/MemHelpers.h"
#include "system/base/StrHelpers.h"
#include "system/files/FsLayer.h"
#include "system/files/Random.h"
#include "system/tasks/LTask.h"
#include "system/tasks/SysTime.h"

#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <new>
#include <string>
#include <unistd.h>

namespace {

// The final path of `target`, links resolved, when it names an existing file; otherwise
// `target` as given (a new file, or one whose path cannot be resolved).
XAFsName<char> FinalPathOf(const char* target) {
    const HANDLE file = CreateFileA(target, 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return XAFsName<char>(target);
    }
    XAString<char> final;
    const DWORD room = GetFinalPathNameByHandleA(file, nullptr, 0, 0);
    char* buffer = room > 1 ? final.GetBuffer(static_cast<int32_t>(room - 1)) : nullptr;
    const bool resolved =
        buffer != nullptr && GetFinalPathNameByHandleA(file, buffer, room, 0) == room - 1;
    static_cast<void>(CloseHandle(file));
    return resolved ? XAFsName<char>(final) : XAFsName<char>(target);
}

// Deletes in `folder` the new files of saves that processes no longer running left behind: of
// saves of the file named `name`, or of any file when `name` is empty. A file of this process,
// or of one still running, may be a save in progress and stays. Returns how many went.
int RemoveStaleSaveFilesIn(const XAFsName<char>& folder, const char* name) {
    WIN32_FIND_DATAA data;
    const HANDLE search = FindFirstFileA(folder.Combine("*.tmp").CStr(), &data);
    if (search == INVALID_HANDLE_VALUE) {
        return 0;
    }
    int removed = 0;
    do {
        uint32_t process = 0;
        if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 &&
            ParseSaveFileName(data.cFileName, name, process) && IsStaleSaveFile(process) &&
            DeleteFileA(folder.Combine(data.cFileName).CStr())) {
            ++removed;
        }
    } while (FindNextFileA(search, &data));
    static_cast<void>(FindClose(search));
    return removed;
}

// Makes a new empty file of the first name `nameOf(n)` gives that does not exist, for n = `seed`,
// `seed` + 1, ..., at most `attempts` names, with `attributes` (FILE_ATTRIBUTE_TEMPORARY: the
// user's alone; FILE_ATTRIBUTE_NORMAL: what a new file gets). Each is created exclusively: a name
// that exists (a file, a folder, a planted link) is never opened, only passed over. Returns the
// name, or the empty name with the last error set.
template <class NameOf>
XAFsName<char> CreateFirstFree(uint32_t seed, int attempts, DWORD attributes, NameOf nameOf) {
    for (int attempt = 0; attempt < attempts; ++attempt, ++seed) {
        const XAFsName<char> candidate = nameOf(seed);
        const HANDLE file = CreateFileA(candidate.CStr(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                        attributes, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            static_cast<void>(CloseHandle(file));
            return candidate;
        }
        const DWORD error = GetLastError();
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) {
            return XAFsName<char>();
        }
    }
    return XAFsName<char>();
}

} // namespace

LTmpFile::~LTmpFile() {
    DeleteNow();
}

void LTmpFile::Set(const char* name) noexcept {
    DeleteNow();
    XAFsName<char>::operator=(XAFsName<char>(name).GetFullPath());
    m_marked = *this;
}

bool LTmpFile::Create(bool mark, const char* folder, const char* extension) noexcept {
    DeleteNow();
    const XAFsName<char> place =
        XAFsName<char>(folder != nullptr && folder[0] != '\0' ? folder : ".").GetFullPath();
    if (place.IsEmpty() || FsMakeFolderTree(place.AnsiToOem().CStr()) != 0) {
        return false;
    }
    const XAFsName<char> made = CreateFirstFree(
        FirstNameNumber(), kMaxCreateAttempts, FILE_ATTRIBUTE_TEMPORARY, [&](uint32_t seed) {
            const XAFsName<char> name = place.Combine(XAString<char>::Format("xy%h", seed).CStr());
            return extension != nullptr && extension[0] != '\0'
                       ? XAFsName<char>(name + "." + extension)
                       : name;
        });
    if (made.IsEmpty()) {
        return false;
    }
    XAFsName<char>::operator=(made);
    if (mark) {
        m_marked = made;
    }
    return true;
}

bool LTmpFile::CreateFor(const char* target, MissingFolder missing) noexcept {
    DeleteNow();
    m_target = XAFsName<char>();
    if (target == nullptr || target[0] == '\0') {
        SetLastError(ERROR_INVALID_NAME);
        return false;
    }
    const XAFsName<char> final = FinalPathOf(target);
    XAFsName<char> folder = final.GetDirectory();
    const XAFsName<char> name = final.GetFileName();
    if (name.IsEmpty()) {
        SetLastError(ERROR_INVALID_NAME);
        return false;
    }
    if (folder.IsEmpty()) {
        folder = ".";
    }
    SetErrorMode(SEM_FAILCRITICALERRORS);
    if (missing == MissingFolder::Create && FsCheckFolder(folder.AnsiToOem().CStr()) != 0 &&
        FsMakeFolderTree(folder.AnsiToOem().CStr()) != 0) {
        // FsMakeFolderTree left why as the last error (a file on the way: "Not a directory").
        return false;
    }
    if (!CreateSaveFile(folder, name.CStr(), FILE_ATTRIBUTE_NORMAL)) {
        return false;
    }
    m_target = final;
    return true;
}

bool LTmpFile::CreateIn(const char* folder, const char* name) noexcept {
    DeleteNow();
    if (name == nullptr || name[0] == '\0' || XAFsName<char>(name).GetFileName() != name) {
        SetLastError(ERROR_INVALID_NAME);
        return false;
    }
    const XAFsName<char> place =
        XAFsName<char>(folder != nullptr && folder[0] != '\0' ? folder : ".").GetFullPath();
    SetErrorMode(SEM_FAILCRITICALERRORS);
    if (place.IsEmpty() || FsMakeFolderTree(place.AnsiToOem().CStr()) != 0) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return false;
    }
    return CreateSaveFile(place, name, FILE_ATTRIBUTE_TEMPORARY);
}

int LTmpFile::RemoveStaleFiles(const char* folder) noexcept {
    if (folder == nullptr || folder[0] == '\0') {
        return 0;
    }
    SetErrorMode(SEM_FAILCRITICALERRORS);
    return RemoveStaleSaveFilesIn(XAFsName<char>(folder), "");
}

bool LTmpFile::CreateSaveFile(const XAFsName<char>& folder, const char* name,
                              DWORD attributes) noexcept {
    RemoveStaleSaveFilesIn(folder, name);
    const uint32_t process = GetCurrentProcessId();
    const XAFsName<char> made =
        CreateFirstFree(FirstNameNumber(), kMaxCreateAttempts, attributes, [&](uint32_t seed) {
            try {
                return folder.Combine(SaveFileName(name, process, seed).c_str());
            } catch (const std::bad_alloc&) {
                return XAFsName<char>();
            }
        });
    if (made.IsEmpty()) {
        return false;
    }
    XAFsName<char>::operator=(made);
    m_marked = made;
    return true;
}

namespace {

// Takes the file or folder (`flags` O_DIRECTORY) at the system's path `path` to the disk: 0, or
// an errno value.
int SyncPath(const XAFsName<char>& path, int flags) noexcept {
    std::string linux;
    if (path.IsEmpty() || !TranslatePath(path.CStr(), linux)) {
        return ENOENT;
    }
    const int fd = ::open(linux.c_str(), O_RDONLY | O_CLOEXEC | flags);
    if (fd < 0) {
        return errno;
    }
    const int error = SyncToDisk(fd);
    ::close(fd);
    return error;
}

} // namespace

bool LTmpFile::ReplaceTarget() noexcept {
    if (m_target.IsEmpty() || m_marked.IsEmpty()) {
        SetLastError(ERROR_INVALID_FUNCTION);
        return false;
    }
    if (const int error = SyncFile(); error != 0) {
        SetLastErrorFromErrno(error);
        return false;
    }
    // An existing file keeps its permission bits; a missing one is simply made.
    bool replaced = ReplaceFileA(m_target.CStr(), m_marked.CStr(), nullptr, 0, nullptr, nullptr);
    if (!replaced && GetLastError() == ERROR_FILE_NOT_FOUND) {
        replaced = MoveFileExA(m_marked.CStr(), m_target.CStr(), MOVEFILE_REPLACE_EXISTING);
    }
    if (!replaced) {
        return false;
    }
    Keep();
    XAFsName<char>::operator=(m_target);
    m_target = XAFsName<char>();
    // The rename to the disk too: until then a crash may bring the earlier file back.
    if (const int error = SyncPath(GetDirectory(), O_DIRECTORY); error != 0) {
        SetLastErrorFromErrno(error);
        return false;
    }
    return true;
}

int LTmpFile::SyncFile() const noexcept {
    return SyncPath(*this, 0);
}

void LTmpFile::TakeOver(LTmpFile& other) noexcept {
    if (&other == this) {
        return;
    }
    DeleteNow();
    XAFsName<char>::operator=(other);
    m_marked = other.m_marked;
    m_target = other.m_target;
    other.m_marked = XAString<char>();
    other.m_target = XAFsName<char>();
    other.XAFsName<char>::operator=(XAFsName<char>());
}

uint32_t LTmpFile::FirstNameNumber() noexcept {
    const auto task = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(GetTask()));
    return task ^ static_cast<uint32_t>(GetSysTicks()) ^ static_cast<uint32_t>(NextRandom()) ^
           timeGetTime() ^ (GetCurrentProcessId() << 8);
}

void LTmpFile::DeleteNow() noexcept {
    m_target = XAFsName<char>();
    if (!m_marked.IsEmpty()) {
        // Only a file or a link goes: a folder of that name is never wiped.
        SetErrorMode(SEM_FAILCRITICALERRORS);
        static_cast<void>(DeleteFileA(m_marked.CStr()));
        m_marked = XAString<char>();
    }
    XAFsName<char>::operator=(XAFsName<char>());
}
