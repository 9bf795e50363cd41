#pragma once

// The renderer's settings as a scene description gives them (`renderer FIELD=VALUE ...`): the
// host turns each into the chunk a saved scene would hold for it, and the renderer loads those
// chunks as it loads a saved scene's, so described and saved scenes take one road.
//
// The fields are the renderer's output settings that scenes keep (docs/scene-format.md lists
// them with their chunks); each chunk holds, little-endian:
//
//     flag     one byte, 1 or 0           the words on, off, true, false, yes, no, 1, 0
//     double   eight bytes, IEEE 754      a finite number
//     text     the text and a NUL         one word (quoted for blanks), 8-bit as written
//
// A field the renderer keeps no chunk for (the palette, the SWF line width, the time range) or
// never takes from a scene (showing frames on the laser, loading the controller's memory) is
// refused with the reason and, where there is one, the environment variable that sets it.

#include "host/HostScene.h"

#include <string>
#include <utility>
#include <vector>

class ILoad;
class ISave;
class Renderer;

namespace host {

/// The environment variables a scene sets, in order (HostScene::environment).
using SceneEnvironment = std::vector<std::pair<std::string, std::string>>;

/// Puts the chunk of the renderer's setting `field` (compared without regard to case) with
/// `value` into `chunks`, replacing one given before. False with `error` set for a field the
/// renderer has no setting of, a setting scenes do not set, a value of the wrong form, or a file
/// name whose drive stands for no folder: VORPANE_DRIVE_<letter> is set (not empty) neither in
/// the environment nor by the scene's `environment` so far; the error names the variable.
bool SetRendererSetting(const std::string& field, const std::string& value, RendererChunks& chunks,
                        std::string& error, const SceneEnvironment& environment = {});

/// Writes `chunks` into the open chunk of `save`, in the order of their ids.
void PutRendererChunks(ISave& save, const RendererChunks& chunks);

/// The chunks `renderer` writes when the scene is saved (its Save) into `chunks`; false when it
/// fails or leaves them unbalanced.
bool GetSavedRendererChunks(Renderer* renderer, RendererChunks& chunks);

/// Reads the chunks directly inside the open chunk of `load` into `chunks` (a later chunk of an
/// id replaces an earlier one, as the renderer's Load would take it). False when a chunk runs
/// past its end.
bool GetRendererChunks(ILoad& load, RendererChunks& chunks);

// The renderer's output files as scenes name them (chunks 13, 23, 26, 28 and 31: the controller
// file, the SWF movie, the ILDA, LDS and laser-preview files). A name is relative unless it
// starts with a separator ('/' or '\') or a drive ("D:"); a relative name is relative to the
// scene that holds it. The renderer's names are names of the system's (Windows-1252, '\' and '/'
// both separators): a Linux path the host hands it (a folder, the scene's file) is turned into
// that form (RendererPathOf), and one that has none is refused, never handed on to name another
// file.

/// The ids of the output names' chunks.
inline constexpr USHORT kOutputNameChunks[] = {13, 23, 26, 28, 31};

/// The system's form of the Linux path `path` (WindowsPathOf: "out/a" is "out\\a"), in which the
/// renderer reads file names. False with `error` saying why for a path that has none: it holds a
/// '\' (a character of the name on Linux, a separator to the renderer) or a character beyond
/// Windows-1252.
bool RendererPathOf(const std::string& path, std::string& out, std::string& error);

/// The scene's file `path` as the host reports it to the renderer (Interface::SetCurFilePath):
/// absolute, in the system's form; the file's name alone when only its folder has no such form
/// (the renderer names its outputs after the name, and the scene's folder is then unknown to
/// it); empty (the renderer then names its outputs as for an unsaved scene, "Default") when the
/// name itself has none (RendererPathOf), which SceneNameRefusal refuses where outputs are
/// written.
std::string RendererSceneFile(const std::string& path);

/// Why the renderer cannot name its outputs after the scene file `path` (they take the scene's
/// name): its name has no form of the system's (RendererPathOf). Empty when it has one.
std::string SceneNameRefusal(const std::string& path);

/// Puts the folder `folder` (as the user wrote the scene's path; empty: the current folder),
/// in the system's form, before each relative output name in `chunks`; `placed` gets the ids of
/// the relative names. False with `error` set, `chunks` as they were, when a name is to be
/// placed and the folder has no form of the system's (RendererPathOf).
bool PlaceOutputNames(RendererChunks& chunks, const std::string& folder,
                      std::vector<USHORT>& placed, std::string& error);

/// Gives each output that `chunks` names not (no chunk, or the empty name) the name `defaults`
/// holds for it.
void FillOutputNames(RendererChunks& chunks, const RendererChunks& defaults);

/// Writes the output names of `ids` in `chunks` relative to the folder `folder` (a saved
/// scene's, a Linux path), where they have a relative form, in the system's form; names on a
/// drive stay as they are.
void RelativeOutputNames(RendererChunks& chunks, const std::vector<USHORT>& ids,
                         const std::string& folder);

/// `path` relative to the folder `folder` (both taken from the current folder when relative);
/// `path` itself when it has no relative form there.
std::string RelativePath(const std::string& path, const std::string& folder);

} // namespace host
