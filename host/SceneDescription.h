#pragma once

// Scene descriptions (.vpscene): the host's text format for what files of other programs do
// not carry (render settings, viewports, the plug-in's modifiers with their parameters and
// keys, environment settings) and for scenes of primitives. docs/scene-format.md gives the
// grammar; a description is read statement by statement, each applied to the scene and the
// host's core interface in order.
//
// Errors name the file and the line ("scene.vpscene:12: ..."); the first one ends the reading,
// and the scene is then to be dropped (what came before it has been applied). A UTF-8
// byte-order mark at the start of the text is skipped.

#include "host/HostScene.h"
#include "host/SceneImport.h"

#include <functional>
#include <string>

class ClassDesc;

namespace host {

/// The plug-in's class of an internal name (compared without regard to case), or null.
using ClassFinder = std::function<ClassDesc*(const std::string& internalName)>;

struct DescriptionOptions {
    /// Whether `import` statements read files (the fuzz target reads none).
    bool allowImport = true;
    /// How `import` reads files (its `smoothing` word sets the angle).
    ImportOptions import;
    ClassFinder classes;
};

/// Applies the description `text`, read from `path` (a Linux path; imports are found relative
/// to its folder), to `scene` and the host's core interface. False with `error` set ("path:line:
/// what") at the first statement that fails.
bool ReadSceneDescription(const std::string& text, const std::string& path, HostScene& scene,
                          const DescriptionOptions& options, std::string& error);

/// Reads the file at `path` and applies it as above.
bool LoadSceneDescription(const std::string& path, HostScene& scene,
                          const DescriptionOptions& options, std::string& error);

/// Reads the file at `path` for its settings alone: applies its `env` and `renderer` statements
/// to `scene` (its environment and renderer settings) and passes the others over, importing
/// nothing, so that the renderer's output files are known before the scene is loaded. False
/// with `error` set when the file cannot be read or a statement read fails (the load says so
/// too).
bool ReadDescriptionSettings(const std::string& path, HostScene& scene, std::string& error);

/// Whether the file at `path` reads as a scene description whatever its name: text whose first
/// statement (after a byte-order mark, blank lines and comments, within its first 4 KiB) starts
/// with a statement's keyword. False for a file that cannot be read.
bool LooksLikeSceneDescription(const std::string& path);

} // namespace host
