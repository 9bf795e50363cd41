#include "system/files/LTmpFile.h"

#include "platform/win/File.h"
#include "platform/win/FileSystem.h"
#include "platform/win/Handle.h"
#include "platform/win/LastError.h"
#include "platform/win/Path.h"
#include "platform/win/SaveFile.h"
#include "platform/win/Thread.h"
#include "platform/win/Time.h"
#include "system/base/MemHelpers.h"
#include "system/base/StrHelpers.h"
#include "system/files/FsError.h"
#include "system/files/FsLayer.h"
#include "system/files/Random.h"
#include "system/tasks/LTask.h"
#include "system/tasks/SysTime.h"

#include <cerrno>
#include <cstdint>
#include <new>
#include <string>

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

// `folder` joined with `name` as the held folder's path shows it (a Linux path).
XAFsName<char> ShownIn(const TakenFolder& folder, const char* name) {
    std::string path = folder.Path();
    if (path.empty() || path.back() != '/') {
        path += '/';
    }
    path += name;
    return XAFsName<char>(path.c_str());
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

bool LTmpFile::HoldFolder(const XAFsName<char>& folder) noexcept {
    std::string linux;
    if (!TranslatePath(folder.CStr(), linux)) {
        return false;
    }
    if (const int error = m_folder.Open(linux); error != 0) {
        SetLastErrorFromErrno(error, error == ENOENT || error == ENOTDIR
                                         ? ERROR_PATH_NOT_FOUND
                                         : Win32ErrorFromErrno(error));
        return false;
    }
    return true;
}

bool LTmpFile::Create(bool mark, const char* folder, const char* extension) noexcept {
    DeleteNow();
    const XAFsName<char> place =
        XAFsName<char>(folder != nullptr && folder[0] != '\0' ? folder : ".").GetFullPath();
    if (place.IsEmpty() || FsMakeFolderTree(place.AnsiToOem().CStr()) != 0 || !HoldFolder(place)) {
        m_folder.Close();
        return false;
    }
    // Each name is made exclusively: one that exists (a file, a folder, a planted link) is never
    // opened, only passed over.
    uint32_t seed = FirstNameNumber();
    for (int attempt = 0; attempt < kMaxCreateAttempts; ++attempt, ++seed) {
        XAString<char> name = XAString<char>::Format("xy%h", seed);
        if (extension != nullptr && extension[0] != '\0') {
            name += ".";
            name += extension;
        }
        const HANDLE file = CreateFileInFolder(m_folder, name.CStr(), GENERIC_READ | GENERIC_WRITE,
                                               FILE_ATTRIBUTE_TEMPORARY);
        if (file != INVALID_HANDLE_VALUE) {
            m_handle = file;
            m_fileName = name;
            XAFsName<char>::operator=(place.Combine(name.CStr()));
            if (mark) {
                m_marked = *this;
            }
            return true;
        }
        const DWORD error = GetLastError();
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) {
            break;
        }
    }
    m_folder.Close();
    return false;
}

bool LTmpFile::CreateFor(const char* target, MissingFolder missing) noexcept {
    DeleteNow();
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
    // A name no file system takes is refused as it is, before anything is made.
    if (const int error = PlainNameError(name.CStr()); error == ENAMETOOLONG) {
        SetLastErrorFromErrno(error);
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
    // The folder of the name the user gave is held from here on: the new file is made in it,
    // and renamed there over the name.
    if (!HoldFolder(folder)) {
        return false;
    }
    if (!CreateSaveFile(folder, name.CStr(), FILE_ATTRIBUTE_NORMAL)) {
        m_folder.Close();
        return false;
    }
    m_target = final;
    m_targetName = name;
    return true;
}

bool LTmpFile::CreateForIn(const TakenFolder& folder, const char* name) noexcept {
    DeleteNow();
    // A name too long for the file system is said when it is to take the target's place (the new
    // file's name is cut); one that is no name of the folder's is refused now.
    if (name == nullptr || PlainNameError(name) == EINVAL) {
        SetLastError(ERROR_INVALID_NAME);
        return false;
    }
    if (const int error = folder.Share(m_folder); error != 0) {
        SetLastErrorFromErrno(error,
                              error == EBADF ? ERROR_INVALID_HANDLE : Win32ErrorFromErrno(error));
        return false;
    }
    const XAFsName<char> shown = ShownIn(m_folder, "");
    if (!CreateSaveFile(shown, name, FILE_ATTRIBUTE_NORMAL)) {
        m_folder.Close();
        return false;
    }
    m_target = ShownIn(m_folder, name);
    m_targetName = name;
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
    if (place.IsEmpty()) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return false;
    }
    // A folder that cannot be made leaves the reason of the step that failed as the last error
    // ("Not a directory" for a file in a folder's place, the system's reason for a refused one).
    if (const int32_t made = FsMakeFolderTree(place.AnsiToOem().CStr()); made != 0) {
        if (made == FsError::NotFound) {
            SetLastErrorFromErrno(ENOENT, ERROR_PATH_NOT_FOUND);
        }
        return false;
    }
    if (!HoldFolder(place)) {
        return false;
    }
    if (!CreateSaveFile(place, name, FILE_ATTRIBUTE_TEMPORARY)) {
        m_folder.Close();
        return false;
    }
    return true;
}

int LTmpFile::RemoveStaleFiles(const char* folder) noexcept {
    if (folder == nullptr || folder[0] == '\0') {
        return 0;
    }
    // The folder is judged once and swept through its descriptor: a folder swapped for a link
    // meanwhile is not swept where it leads.
    try {
        std::string linux;
        TakenFolder held;
        if (!TranslatePath(folder, linux) || held.Open(linux) != 0) {
            return 0;
        }
        return RemoveStaleSaveFiles(held);
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

int LTmpFile::RemoveStaleFiles(const TakenFolder& folder) noexcept {
    return RemoveStaleSaveFiles(folder);
}

bool LTmpFile::CreateSaveFile(const XAFsName<char>& shownFolder, const char* name,
                              DWORD attributes) noexcept {
    try {
        static_cast<void>(RemoveStaleSaveFiles(m_folder, name));
        const uint32_t process = GetCurrentProcessId();
        uint32_t seed = FirstNameNumber();
        for (int attempt = 0; attempt < kMaxCreateAttempts; ++attempt, ++seed) {
            const std::string made = SaveFileName(name, process, seed);
            const HANDLE file = CreateFileInFolder(m_folder, made.c_str(),
                                                   GENERIC_READ | GENERIC_WRITE, attributes);
            if (file != INVALID_HANDLE_VALUE) {
                m_handle = file;
                m_fileName = made.c_str();
                XAFsName<char>::operator=(shownFolder.IsEmpty()
                                              ? ShownIn(m_folder, made.c_str())
                                              : shownFolder.Combine(made.c_str()));
                m_marked = *this;
                return true;
            }
            const DWORD error = GetLastError();
            if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) {
                return false;
            }
        }
        return false;
    } catch (const std::bad_alloc&) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return false;
    }
}

bool LTmpFile::ReplaceTarget() noexcept {
    if (m_targetName.IsEmpty() || m_marked.IsEmpty() || !m_folder.IsOpen()) {
        SetLastError(ERROR_INVALID_FUNCTION);
        return false;
    }
    CloseHandleNow();
    if (const int error = SyncFile(); error != 0) {
        SetLastErrorFromErrno(error);
        return false;
    }
    // An existing file keeps its permission bits; a missing one (or a link, which is replaced
    // as a name) leaves the new file's.
    unsigned mode = 0;
    if (m_folder.FileModeOf(m_targetName.CStr(), mode)) {
        if (const int error = m_folder.SetFileMode(m_fileName.CStr(), mode); error != 0) {
            SetLastErrorFromErrno(error);
            return false;
        }
    }
    if (!MoveFileInFolder(m_folder, m_fileName.CStr(), m_targetName.CStr())) {
        return false;
    }
    const XAFsName<char> target = m_target;
    m_marked = XAString<char>();
    m_fileName = m_targetName;
    m_targetName = XAString<char>();
    m_target = XAFsName<char>();
    XAFsName<char>::operator=(target);
    // The rename to the disk too: until then a crash may bring the earlier file back.
    if (const int synced = m_folder.Sync(); synced != 0) {
        SetLastErrorFromErrno(synced);
        return false;
    }
    return true;
}

int LTmpFile::SyncFile() const noexcept {
    if (m_folder.IsOpen() && !m_fileName.IsEmpty()) {
        return m_folder.Sync(m_fileName.CStr());
    }
    std::string linux;
    if (IsEmpty() || !TranslatePath(CStr(), linux)) {
        return ENOENT;
    }
    TakenFolder folder;
    const size_t slash = linux.rfind('/');
    if (const int error = folder.Open(slash == std::string::npos ? std::string(".")
                                      : slash == 0               ? std::string("/")
                                                                 : linux.substr(0, slash));
        error != 0) {
        return error;
    }
    return folder.Sync(linux.substr(slash + 1));
}

HANDLE LTmpFile::TakeHandle() noexcept {
    const HANDLE handle = m_handle;
    m_handle = INVALID_HANDLE_VALUE;
    return handle;
}

bool LTmpFile::MakeSpare(const char* name, LTmpFile& r_spare) const noexcept {
    r_spare.DeleteNow();
    if (!m_folder.IsOpen() || m_fileName.IsEmpty() || name == nullptr) {
        return false;
    }
    // A new name of a save's form is made and given up again, then taken by the link: only this
    // process makes names of its own id, so none other takes it meanwhile.
    if (!r_spare.CreateForIn(m_folder, name)) {
        return false;
    }
    r_spare.CloseHandleNow();
    const std::string spare = r_spare.m_fileName.CStr();
    if (m_folder.Delete(spare) != 0 || m_folder.Link(m_fileName.CStr(), spare) != 0) {
        r_spare.DeleteNow();
        return false;
    }
    r_spare.m_targetName = XAString<char>();
    r_spare.m_target = XAFsName<char>();
    return true;
}

void LTmpFile::TakeOver(LTmpFile& other) noexcept {
    if (&other == this) {
        return;
    }
    DeleteNow();
    XAFsName<char>::operator=(other);
    m_marked = other.m_marked;
    m_target = other.m_target;
    m_folder = std::move(other.m_folder);
    m_fileName = other.m_fileName;
    m_targetName = other.m_targetName;
    m_handle = other.m_handle;
    other.m_handle = INVALID_HANDLE_VALUE;
    other.m_marked = XAString<char>();
    other.m_target = XAFsName<char>();
    other.m_fileName = XAString<char>();
    other.m_targetName = XAString<char>();
    other.XAFsName<char>::operator=(XAFsName<char>());
}

uint32_t LTmpFile::FirstNameNumber() noexcept {
    const auto task = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(GetTask()));
    return task ^ static_cast<uint32_t>(GetSysTicks()) ^ static_cast<uint32_t>(NextRandom()) ^
           timeGetTime() ^ (GetCurrentProcessId() << 8);
}

void LTmpFile::Keep() noexcept {
    m_marked = XAString<char>();
}

void LTmpFile::CloseHandleNow() noexcept {
    if (m_handle != INVALID_HANDLE_VALUE) {
        static_cast<void>(CloseHandle(m_handle));
        m_handle = INVALID_HANDLE_VALUE;
    }
}

void LTmpFile::DeleteNow() noexcept {
    CloseHandleNow();
    m_target = XAFsName<char>();
    m_targetName = XAString<char>();
    if (!m_marked.IsEmpty()) {
        // Only a file or a link goes: a folder of that name is never wiped. A file made in a
        // held folder goes through it, whatever its path leads to now.
        SetErrorMode(SEM_FAILCRITICALERRORS);
        if (m_folder.IsOpen() && !m_fileName.IsEmpty()) {
            static_cast<void>(DeleteFileInFolder(m_folder, m_fileName.CStr()));
        } else {
            static_cast<void>(DeleteFileA(m_marked.CStr()));
        }
        m_marked = XAString<char>();
    }
    m_fileName = XAString<char>();
    m_folder.Close();
    XAFsName<char>::operator=(XAFsName<char>());
}
