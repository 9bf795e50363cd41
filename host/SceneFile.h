#pragma once

// Saved scenes: what `vorpane save` writes, a chunk file (platform/host/Chunks.h) of
//
//     kSourceChunk       C string: the path of the description or file of another program the
//                        scene was read from (the scene itself is read from there again),
//                        relative to the saved file's folder
//     kSavedFromChunk    C string: the same source's absolute path when it was saved
//     kRenderFramesChunk the render's frames as the host kept them (RenderFrames.h), which
//                        stand over those the source gives
//     kClassChunk        u32 super class, u32 class id part A, u32 part B: whose data follows
//     kDescriptorChunk   a class descriptor's own chunks (for each class that NeedsToSave)
//     kClassChunk, kRendererChunk   the renderer's chunks
//
// in this order; the renderer's chunks lie directly inside its chunk, as its Load reads them.
// The renderer's output names that its scene gave relative to itself are saved relative to the
// saved file, so that a folder holding both travels whole. A saved scene is read from its source
// beside it (the relative path), else from where it was saved (the absolute one); a file saved
// before kSavedFromChunk existed holds an absolute path in kSourceChunk; one saved before
// kRenderFramesChunk existed renders the frames its source gives.

#include "host/HostScene.h"
#include "host/PluginLoader.h"
#include "host/RenderFrames.h"
#include "platform/host/Renderer.h"

#include <optional>
#include <string>
#include <vector>

namespace host {

inline constexpr USHORT kSourceChunk = 0x0001;
inline constexpr USHORT kSavedFromChunk = 0x0002;
inline constexpr USHORT kRenderFramesChunk = 0x0003;
inline constexpr USHORT kClassChunk = 0x0010;
inline constexpr USHORT kRendererChunk = 0x0011;
inline constexpr USHORT kDescriptorChunk = 0x0012;

/// The largest saved scene the host reads.
inline constexpr uintmax_t kMaxSceneFileBytes = uintmax_t{256} << 20;

/// Writes the scene's chunks to `path` (the render's frames as the host holds them now), the
/// source relative to the file's folder; the renderer's
/// output names of the chunks `relativeNames` (those the scene gave relative to itself) are
/// written relative to the file's folder too. False with `error` set when a class or the
/// renderer fails to save (`failedClass` then true) or the file cannot be written.
bool SaveSceneFile(const std::string& path, const std::string& source, const Plugin& plugin,
                   Renderer* renderer, bool& failedClass, std::string& error,
                   const std::vector<USHORT>& relativeNames = {});

/// Whether `path` names an entry that is neither a file nor a folder (a pipe, a socket, a
/// device), which is never opened: a pipe may wait for ever, a device never end. True with
/// `error` saying what it is ("'in.obj' is a pipe, not a file"); false for a file, a folder or
/// a missing entry.
bool IsSpecialFile(const std::string& path, std::string& error);

/// Whether the file at `path` opens to be read, asked before anything reads it. False with
/// `reason` in the system's words for an entry that is not there or cannot be opened ("No such
/// file or directory", "Not a directory" for a path through a file, "Permission denied"), for a
/// folder ("Is a directory") and for a pipe, a socket or a device, which is never opened ("it
/// is a pipe, not a file").
bool CanReadFile(const std::string& path, std::string& reason);

/// Whether `path` names a folder, an entry that IsSpecialFile refuses, or a file that
/// CanReadFile cannot open: what a command cannot take as its scene, whatever its name. True
/// with `error` saying what it is ("'shows' is a folder, not a scene file", "cannot read
/// 'show.glb': No such file or directory"); false for a file that opens.
bool IsNoSceneFile(const std::string& path, std::string& error);

/// Whether the file at `path` starts as a saved scene; false without opening it for a pipe or a
/// device (IsSpecialFile).
bool IsSceneFile(const std::string& path);

/// A saved scene read into memory.
class SceneFile {
public:
    /// Reads the file, its source chunks and its render's frames; false with `error` set when it
    /// is no saved scene, is damaged (its render's frames too) or names no source.
    bool Read(const std::string& path, std::string& error);
    /// The source to read the scene from: beside the file, else where it was saved from; the
    /// first of them when neither is there (SourceFound false).
    const std::string& Source() const { return source; }
    [[nodiscard]] bool SourceFound() const { return sourceFound; }
    /// The render's frames the file keeps; none for a file saved before it kept them.
    [[nodiscard]] const std::optional<RenderFrames>& Frames() const { return frames; }
    /// Where the source was looked for, for a message that says so ("'a' or 'b'").
    [[nodiscard]] std::string SourcePlaces() const;

    /// Gives each class descriptor of `plugin` its chunk (Load). Classes the plug-in no longer
    /// has are passed over; `warnings` names them.
    void LoadDescriptors(const Plugin& plugin, std::vector<std::string>& warnings) const;
    /// Gives the renderer its chunk (Load); a scene saved with another renderer class, or
    /// without one, gives it the settings the description gave (LoadRendererSettings). False
    /// when the renderer's Load fails.
    bool LoadRenderer(Renderer* renderer, const RendererChunks& described) const;
    /// The chunks of the renderer's chunk of `renderer`'s class into `chunks`; false when the
    /// file holds none (or a damaged one).
    bool RendererChunksFor(Renderer* renderer, RendererChunks& chunks) const;

private:
    std::vector<uint8_t> bytes;
    std::string path;
    std::string source;
    bool sourceFound = false;
    std::optional<RenderFrames> frames;
    // The places the source was looked for, in order.
    std::vector<std::string> places;
};

/// Gives the renderer a chunk holding `chunks` to load from (a scene that was not saved: the
/// settings its description gave, or none).
bool LoadRendererSettings(Renderer* renderer, const RendererChunks& chunks);

} // namespace host
