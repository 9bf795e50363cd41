#pragma once

// The fog's progress box and the program-wide state of the fog volume: the noise cache that every
// preview window shares, where its cache files are looked for, and the flags the slot build and
// the frame cycle pass between them.
//
// The cache lives from its first use to the program's exit and survives the windows; it is keyed
// by size only. The flags and the nested-build guard are program-wide too. User-interface thread
// only. The slot's build: LPreviewTexturesFog.cpp.

#include "dialogs/LModelessMessageBox.h"
#include "preview/LPerlinNoise.h"
#include "system/base/XAString.h"
#include "system/files/XAFsName.h"

#include <vector>

/// The box "Creating Fog data, please wait..." with its "&Abort" button, asked by the noise once
/// per slice.
class LPerlinMsgBox : public LModelessMessageBox, public LPerlinNoiseCallback {
public:
    /// Dispatches the thread's waiting messages; true (stop) when a button closed the box, the
    /// box is gone or the pump met WM_QUIT (posted again for the application's loop).
    bool CheckAbort() override;
};

/// The program-wide state of the fog: the noise cache, where it came from, an aborted
/// generation, and the guard against a build nested in the progress box's messages.
struct FogProgramState {
    LPerlinNoiseUChar cache;
    bool fromFile = false;
    bool aborted = false;
    bool nestedBuild = false;
};
/// The one state (made on first use).
[[nodiscard]] FogProgramState& FogState() noexcept;

/// The program-wide fog noise (made on first use).
[[nodiscard]] LPerlinNoiseUChar& FogNoiseCache() noexcept;

/// Whether the cached noise came from a cache file (else it was generated).
[[nodiscard]] bool IsFogCacheFromFile() noexcept;
void SetFogCacheFromFile(bool fromFile) noexcept;

/// Set when a generation was aborted or ran out of memory; the next frame clears it and asks
/// for the 2-D fog.
[[nodiscard]] bool IsFogGenerationAborted() noexcept;
void SetFogGenerationAborted(bool aborted) noexcept;

/// "F<p>x<q>x<r>.dat".
[[nodiscard]] XAString<char> FogCacheFileName(int p, int q, int r);

/// The folder the cache files are written to: "Ostravel\SuperPreview" in the user's local
/// application-data folder; empty when the shell knows none.
[[nodiscard]] XAFsName<char> FogCacheWriteFolder();

/// The folders a cache file is looked for in, in order: the write folder (when there is one), the
/// host program's folder, the current folder made absolute.
[[nodiscard]] std::vector<XAFsName<char>> FogCacheReadFolders();

/// Reads the cache file `path` into `cache` for a texture of `p` x `q` x `r`
/// (LPerlinNoiseUChar::ReadServing: the first `r` slices of a volume `p` x `q` wide and high):
/// true when it opened as a file (not a pipe or a device), read without error and holds nothing
/// after the volume; otherwise `cache` ends empty.
bool ReadFogCacheFile(const char* path, LPerlinNoiseUChar& cache, int p, int q, int r);

/// Writes `cache` to `path` through a new file beside it that is renamed over it once complete,
/// making the folder when missing; a failure leaves an earlier file as it was.
bool WriteFogCacheFile(const char* path, const LPerlinNoiseUChar& cache);
