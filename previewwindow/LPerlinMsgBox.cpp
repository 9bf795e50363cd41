/*
 * Holds the program's one fog noise state and moves its volume to and from cache files. FogState
 * owns the state, and the accessors read or set its parts; a file's name comes from the three
 * sizes, its place from the folder functions. The box's CheckAbort lets a running generation be
 * stopped.
 */
#include "previewwindow/LPerlinMsgBox.h"

#include "platform/user/ShellFolder.h"
#include "system/archive/LArchiveFile.h"

FogProgramState& FogState() noexcept {
    static FogProgramState state;
    return state;
}

bool LPerlinMsgBox::CheckAbort() {
    // Messages are handled before the tests, because they may press the button or destroy the
    // window.
    if (!PumpMessages(false)) {
        return true;
    }
    return m_hWnd == nullptr || GetPressedButton() >= 0;
}

LPerlinNoiseUChar& FogNoiseCache() noexcept {
    return FogState().cache;
}

bool IsFogCacheFromFile() noexcept {
    return FogState().fromFile;
}

void SetFogCacheFromFile(bool fromFile) noexcept {
    FogState().fromFile = fromFile;
}

bool IsFogGenerationAborted() noexcept {
    return FogState().aborted;
}

void SetFogGenerationAborted(bool aborted) noexcept {
    FogState().aborted = aborted;
}

XAString<char> FogCacheFileName(int p, int q, int r) {
    return XAString<char>::Format("F%dx%dx%d.dat", p, q, r);
}

XAFsName<char> FogCacheWriteFolder() {
    char folder[MAX_PATH] = {};
    // An answer other than S_OK, S_FALSE included, counts as no folder.
    if (SHGetFolderPathA(nullptr, CSIDL_LOCAL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, folder) !=
            S_OK ||
        folder[0] == '\0') {
        return XAFsName<char>();
    }
    return XAFsName<char>(folder).Combine("Ostravel\\SuperPreview");
}

std::vector<XAFsName<char>> FogCacheReadFolders() {
    std::vector<XAFsName<char>> folders;
    XAFsName<char> own = FogCacheWriteFolder();
    if (!own.IsEmpty()) {
        folders.push_back(own);
    }
    folders.push_back(GetModuleFolder(nullptr));
    folders.push_back(XAFsName<char>(".").GetFullPath());
    return folders;
}

bool ReadFogCacheFile(const char* path, LPerlinNoiseUChar& cache, int p, int q, int r) {
    cache.Clear();
    LArchiveFile file;
    if (!file.Open(path, LArchiveFile::kModeRead, true)) {
        return false;
    }
    cache.ReadServing(file, p, q, r);
    // Bytes after the volume: not a file this program wrote.
    if (!file.HasError() && file.Tell() != file.GetSize()) {
        // An error already set by the read is kept, not replaced.
        file.SetError("LPerlinNoiseUChar: data after the volume!");
    }
    if (file.HasError()) {
        // A partly filled volume must not pass for a usable one: HasData below is the result.
        cache.Clear();
    }
    static_cast<void>(file.Close(false));
    return cache.HasData();
}

bool WriteFogCacheFile(const char* path, const LPerlinNoiseUChar& cache) {
    const CError error = SaveArchiveFile(path, LSaveFolder::Create,
                                         [&cache](LArchiveBase& archive) { cache.Write(archive); });
    return !error.IsError();
}
