#include "system/defines/LTmpFile.h"

#include "platform/win/File.h"
#include "platform/win/FileSystem.h"
#include "platform/win/Handle.h"
#include "platform/win/LastError.h"
#include "platform/win/Thread.h"
#include "platform/win/Time.h"
#include "system/defines/FsLayer.h"
#include "system/defines/LTask.h"
#include "system/defines/Random.h"
#include "system/defines/SysTime.h"

#include <cstdint>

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
    uint32_t seed = FirstNameNumber();
    for (int attempt = 0; attempt < kMaxCreateAttempts; ++attempt) {
        XAFsName<char> candidate = place.Combine(XAString<char>::Format("xy%h", seed).CStr());
        ++seed;
        if (extension != nullptr && extension[0] != '\0') {
            candidate = XAFsName<char>(candidate + "." + extension);
        }
        // Created here, exclusively: a name that exists (a file, a folder, a planted link) is
        // never opened, only passed over.
        const HANDLE file = CreateFileA(candidate.CStr(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                        FILE_ATTRIBUTE_TEMPORARY, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            (void)CloseHandle(file);
            XAFsName<char>::operator=(candidate);
            if (mark) {
                m_marked = candidate;
            }
            return true;
        }
        const DWORD error = GetLastError();
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) {
            return false;
        }
    }
    return false;
}

uint32_t LTmpFile::FirstNameNumber() noexcept {
    const auto task = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(GetTask()));
    return task ^ static_cast<uint32_t>(GetSysTicks()) ^ static_cast<uint32_t>(NextRandom()) ^
           timeGetTime() ^ (GetCurrentProcessId() << 8);
}

void LTmpFile::DeleteNow() noexcept {
    if (!m_marked.IsEmpty()) {
        // Only a file or a link goes: a folder of that name is never wiped.
        SetErrorMode(SEM_FAILCRITICALERRORS);
        (void)DeleteFileA(m_marked.CStr());
        m_marked = XAString<char>();
    }
    XAFsName<char>::operator=(XAFsName<char>());
}
