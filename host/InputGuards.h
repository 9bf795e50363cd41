#pragma once

// What keeps a command from destroying what it reads. A render replaces its output places as a
// whole (the frames' folder, the renderer's files and catalogue folder): it refuses, before it
// writes anything, when one of them is, or holds, its scene, the scene's source, a file the scene
// imports, a file an import reads beside it (a glTF's buffer, an OBJ's materials), the plug-in, a
// file the command loads or the program's settings. A save refuses to write over the scene's
// source, a file the scene imports or a file an import reads. Files are compared as the file
// system knows them (device and inode), so that another name of the same file (a link, "./a",
// "x/../a") is caught too.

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

/// Whether replacing `places` (files and folders, Linux paths) leaves every file of `reads`
/// where it is: each read file is taken by its real path (its links followed), and it and each
/// folder above it are compared by device and inode with each place as it is named, and with
/// what a place that is a link names (a replace may take the link or what it names). False with
/// `error` naming the place, what it holds and that nothing was written. Places and files that
/// do not exist are passed over.
bool ReplacesNothingRead(const std::vector<std::string>& places, const std::vector<ReadFile>& reads,
                         std::string& error);

/// The files a render of the session's scene reads: the scene as the command named it, the
/// source it was read from, the files it imports and those their imports read beside them
/// (HostScene::companions), the plug-in, the files the command loads
/// besides (`HostSession::loadedFiles`) and the folder of the program's settings, which holds
/// the remembered laser device.
std::vector<ReadFile> RenderReads(const HostSession& session);

/// Before a render makes or writes anything: whether replacing the host's `hostPlaces` and the
/// places the renderer names (Renderer::GetOutputPlaces) leaves what the render reads where it
/// is (ReplacesNothingRead). When not, says why on the session's error stream.
bool RenderKeepsWhatItReads(HostSession& session,
                            const std::vector<std::filesystem::path>& hostPlaces);

/// Whether saving the session's scene to `target` would write over the source the scene is read
/// from, a file it imports or a file an import reads beside it: the same path, or the same file
/// (device and inode, links followed). True with `error` saying which; a saved scene itself may be
/// saved over, as its source stays.
bool SavesOverItsSource(const HostSession& session, const std::string& target, std::string& error);

} // namespace host
