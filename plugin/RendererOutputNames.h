#pragma once

// Default names of the renderer's output files, derived from the scene's file name: a scene
// "Show 1.vpscene" gives "Show 1.swf", and "Show-1.ani" for the controller's animation file,
// whose name must suit the controller (MakeDeviceCompatibleName). An unsaved scene gives
// "Default".
// The renderer renames outputs that still carry the old default when the scene is saved under
// another name, and the environment's output folder ("vorPaneMaxDest") takes these names.

#include "system/base/XAString.h"

/// The extensions of the five outputs.
inline constexpr const char* kControllerFileExtension = "ani";
inline constexpr const char* kSwfFileExtension = "swf";
inline constexpr const char* kIldaFileExtension = "ild";
inline constexpr const char* kLdsFileExtension = "lds";
inline constexpr const char* kLpvFileExtension = "lpv";

/// The base name the host gives an unsaved scene's outputs.
inline constexpr const char* kDefaultOutputBaseName = "Default";

/// The default base name (no folder, no extension) of the output with `extension` for the
/// scene file `sceneFileName`: the scene's base name, "Default" when that is empty, passed
/// through MakeDeviceCompatibleName when the extension is "ani" (compared without regard to
/// case).
[[nodiscard]] XAString<char> DefaultOutputBaseName(const char* extension,
                                                   const XAString<char>& sceneFileName) noexcept;

/// DefaultOutputBaseName for the host's current scene file (empty for an unsaved scene).
[[nodiscard]] XAString<char> SceneOutputBaseName(const char* extension) noexcept;

/// SceneOutputBaseName with "." and the extension appended.
[[nodiscard]] XAString<char> SceneOutputFileName(const char* extension) noexcept;

/// The host's current scene file, as it reports it (empty for an unsaved scene).
[[nodiscard]] XAString<char> CurrentSceneFileName() noexcept;
