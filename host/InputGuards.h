#pragma once

// What keeps a command from destroying what it reads. Every output of every command (a render's
// frames' folder and the renderer's files and catalogue folder, which it replaces as a whole;
// the preview's pictures' folder, which it clears; a screenshot; the viewports' pictures; a saved
// scene) is held, before the command writes anything, against what the run reads: its scene, the
// scene's source, a file the scene imports, a file an import reads beside it (a glTF's buffer, an
// OBJ's materials), a texture an import's materials name, the plug-in, a file the command loads
// and the program's settings. An output that is one of them, or a folder that holds one, is
// refused. Files are compared as the file system knows them (device and inode, links followed),
// so that another name of the same file (a link, "./a", "x/../a") is caught too, and by their
// resolved names, so that a name the run reads that is not there (a texture not found) is caught
// as well.

#include "host/HostSession.h"

#include <filesystem>
#include <string>
#include <vector>

namespace host {

/// A file a command reads, and what it is to the command ("the scene", "a file the scene
/// imports").
struct ReadFile {
    std::string path;
    std::string what;
};

/// Where an output meets what a command reads.
struct ReadClash {
    /// The output's place as the command names it.
    std::string place;
    /// The place for a message: "'<place>'", or "'<place>' (a link to '<target>')" when the
    /// place is a link that leads to what is read.
    std::string shown;
    /// The file read.
    ReadFile read;
    /// The place holds the file read (a folder above it), rather than being it.
    bool holds = false;
};

/// Whether writing, replacing or deleting `places` (files and folders, Linux paths) leaves every
/// file of `reads` where it is: each read file is taken by its real path (its links followed),
/// and it and each folder above it are compared by device and inode with each place as it is
/// named, and with what a place that is a link names (a replace may take the link or what it
/// names); and each read file's name, as given and resolved, is compared with each place's, so
/// that a place that names a read file or a folder above it is caught also when neither is
/// there. False with `clash` saying where the first place meets what is read.
[[nodiscard]] bool ReplacesNothingRead(const std::vector<std::string>& places,
                                       const std::vector<ReadFile>& reads, ReadClash& clash);

/// The files a run of the session reads: the scene as the command named it, the source it was
/// read from, the files it imports, those their imports read beside them (HostScene::companions),
/// the textures their materials name (HostScene::textures), the plug-in, the files the command
/// loads besides (`HostSession::loadedFiles`) and the program's settings (their folder and the
/// file of each hive in it), which hold the remembered laser device.
std::vector<ReadFile> RunReads(const HostSession& session);

/// How a refusal names an output that would replace what the run reads: who writes it ("the
/// screenshot"), why it is refused ("a command never writes over what it reads") and what to do
/// instead ("name another file").
struct OutputWords {
    const char* writer;
    const char* never;
    const char* instead;
};

/// The words of a screenshot's refusal and of the viewports' pictures'.
extern const OutputWords kScreenshotWords;
extern const OutputWords kViewportPictureWords;

/// Before a command writes anything: whether writing `places` leaves what the run reads
/// (RunReads) where it is (ReplacesNothingRead). When not, says on the session's error stream,
/// in `words`, which place would replace which file and that nothing was written.
[[nodiscard]] bool OutputsKeepWhatItReads(HostSession& session,
                                          const std::vector<std::string>& places,
                                          const OutputWords& words);

/// Before a render makes or writes anything: whether replacing the host's `hostPlaces` and the
/// places the renderer names (Renderer::GetOutputPlaces) leaves what the render reads where it
/// is (OutputsKeepWhatItReads, in a render's words).
[[nodiscard]] bool RenderKeepsWhatItReads(HostSession& session,
                                          const std::vector<std::filesystem::path>& hostPlaces);

/// Whether saving the session's scene to `target` would write over what the run reads (RunReads:
/// the source the scene is read from, a file it imports, a file an import reads beside it, a
/// texture its materials name, ...): the same name (as given, or resolved), or the same file
/// (device and inode, links followed). True with `error` saying which; a saved scene itself may be
/// saved over, as its source stays.
[[nodiscard]] bool SavesOverItsSource(const HostSession& session, const std::string& target,
                                      std::string& error);

} // namespace host
