#include "system/defines/LTmpFile.h"

#include "platform/win/File.h"
#include "platform/win/FileSystem.h"
#include "platform/win/Find.h"
#include "platform/win/Handle.h"
#include "platform/win/LastError.h"
#include "platform/win/Thread.h"
#include "platform/win/Time.h"
#include "system/defines/FsLayer.h"
#include "system/defines/LTask.h"
#include "system/defines/MemHelpers.h"
#include "system/defines/Random.h"
#include "system/defines/StrHelpers.h"
#include "system/defines/SysTime.h"

#include <cstdint>

namespace {

// The new file of a save of "<name>" is "<name>.~vp<PPPPPPPP>-<NNNNNNNN>.tmp": the process id and
// a number, eight upper-case hexadecimal digits each. At most the first kSaveNameLength
// characters of the name are used, so the file's name stays within every file system's limit.
constexpr int kSaveNameLength = 64;
constexpr const char* kSaveMark = ".~vp";
constexpr const char* kSaveExtension = ".tmp";
constexpr int kHexDigits = 8;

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

// The value of `count` upper-case hexadecimal digits at `text`; false when one is none.
bool ParseHex(const char* text, int count, uint32_t& value) {
    value = 0;
    for (int i = 0; i < count; ++i) {
        const char c = text[i];
        uint32_t digit;
        if (c >= '0' && c <= '9') {
            digit = static_cast<uint32_t>(c - '0');
        } else if (c >= 'A' && c <= 'F') {
            digit = static_cast<uint32_t>(c - 'A' + 10);
        } else {
            return false;
        }
        value = value * 16 + digit;
    }
    return true;
}

// The process id in `entry` when it is the name of a save's new file whose name part is
// `prefix` ("<name>.~vp"); false for any other name.
bool SaveFileOwner(const char* entry, const XAString<char>& prefix, uint32_t& process) {
    const int32_t length = SafeStrLen(entry);
    const int32_t expected = prefix.GetLength() + 2 * kHexDigits + 1 + SafeStrLen(kSaveExtension);
    uint32_t number = 0;
    return length == expected && MemEqual(entry, prefix.GetLength(), prefix.CStr()) != 0 &&
           ParseHex(entry + prefix.GetLength(), kHexDigits, process) &&
           entry[prefix.GetLength() + kHexDigits] == '-' &&
           ParseHex(entry + prefix.GetLength() + kHexDigits + 1, kHexDigits, number) &&
           StrEqual(entry + length - SafeStrLen(kSaveExtension), kSaveExtension);
}

// Whether the process `process` is running (or may be: an answer other than "no such process").
bool ProcessRuns(uint32_t process) {
    const HANDLE handle = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, process);
    if (handle != nullptr) {
        static_cast<void>(CloseHandle(handle));
        return true;
    }
    return GetLastError() != ERROR_INVALID_PARAMETER;
}

// Deletes the new files of saves of `name` in `folder` that processes no longer running left
// behind. A file of this process, or of one still running, may be a save in progress and stays.
void RemoveStaleSaveFiles(const XAFsName<char>& folder, const XAString<char>& prefix) {
    WIN32_FIND_DATAA data;
    const XAFsName<char> pattern = folder.Combine((prefix + "*" + kSaveExtension).CStr());
    const HANDLE search = FindFirstFileA(pattern.CStr(), &data);
    if (search == INVALID_HANDLE_VALUE) {
        return;
    }
    const uint32_t self = GetCurrentProcessId();
    do {
        uint32_t process = 0;
        if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 &&
            SaveFileOwner(data.cFileName, prefix, process) && process != self &&
            !ProcessRuns(process)) {
            static_cast<void>(DeleteFileA(folder.Combine(data.cFileName).CStr()));
        }
    } while (FindNextFileA(search, &data));
    static_cast<void>(FindClose(search));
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
        SetLastError(ERROR_PATH_NOT_FOUND);
        return false;
    }
    const XAString<char> prefix = XAString<char>(name.CStr(), kSaveNameLength) + kSaveMark;
    RemoveStaleSaveFiles(folder, prefix);
    const uint32_t process = GetCurrentProcessId();
    // With the permissions of a new file of the user's.
    const XAFsName<char> made = CreateFirstFree(
        FirstNameNumber(), kMaxCreateAttempts, FILE_ATTRIBUTE_NORMAL, [&](uint32_t seed) {
            return folder.Combine(
                XAString<char>::Format("%s%h-%h%s", prefix.CStr(), process, seed, kSaveExtension)
                    .CStr());
        });
    if (made.IsEmpty()) {
        return false;
    }
    XAFsName<char>::operator=(made);
    m_marked = made;
    m_target = final;
    return true;
}

bool LTmpFile::ReplaceTarget() noexcept {
    if (m_target.IsEmpty() || m_marked.IsEmpty()) {
        SetLastError(ERROR_INVALID_FUNCTION);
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
    return true;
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
