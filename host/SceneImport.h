#pragma once

// Scenes from other 3-D programs (glTF, FBX, OBJ, Collada, 3DS, PLY and STL) into the host's
// node tree.
//
// A file of another program is untrusted input: Assimp reads it in the importer process
// (ImportProcess.h, AssimpReader.h), which hands the host plain records (ImportedScene.h) that
// the host checks as it reads them. A crash, a hang or a runaway allocation of the importer is
// an error naming the file, and the scene is left as it was.
//
// What the import makes of a file:
// - Each node of the file becomes a node, with its transform and its children; the file's root
//   node becomes a node only when it has meshes or a transform of its own. Coordinates are kept
//   as the file has them (a y-up file stays y-up).
// - A node's meshes become one mesh object (nodes with the same meshes share it). Polygons are
//   cut into triangles inside themselves (ear clipping, so a concave L or arrow gets no
//   triangle outside it): the polygon's border edges are visible, the cuts inside it invisible;
//   points and lines are left out. Vertices are welded where their positions are exactly equal.
//   Colour set 0 goes to map channel 0, texture-coordinate set k to channel k + 1 (map vertices
//   welded by exact value).
// - Smoothing groups, and with them the creases the renderer draws:
//   - where the file has normals, faces are smoothed together across an edge when their corner
//     normals agree (within about 0.8 degrees) at both of its ends: split normals make a crease;
//   - where it has none, faces are smoothed together across an edge when the angle between
//     their face normals is at most the import's smoothing angle (30 degrees unless the scene
//     description's `import` says otherwise), as a 3-D host's auto-smooth does: hard edges
//     become creases, the facets of a round surface do not;
//   - faces without area (their area negligible against the square of their longest edge)
//     split nothing: they join a neighbour's group, and the faces on either side of them are
//     smoothed together when their face normals are (so a sliver inside a flat polygon leaves
//     it one group, and one along a hard edge keeps the crease).
//   Faces smoothed together, directly or through others, form a group; each group gets a
//   smoothing-group bit that no group touching it has, where 32 bits allow.
// - A vertex position that is not finite (a damaged file, or a glTF buffer of other bytes) is
//   refused, naming the node and the mesh.
// - The files the reader opened besides the imported file (a glTF's buffers, an OBJ's
//   materials) are reported with what the import made, so that no command writes over them.
// - The materials of a node's meshes form its multi material (one standard material per
//   material of the file, shared); the face's material id is the mesh's place in it.
// - Cameras and lights sit on the node of their name, looking along its negative z axis. A
//   camera whose field of view is not in (0, 180) degrees, or an orthographic one with a width
//   of 0 or less, is refused (it would divide by zero later), naming the camera. An
//   orthographic camera stays orthographic, showing the file's width across the frame; a
//   camera's aspect (width by height) is reported, so that a render without a size of its own
//   can take it.
// - Light intensities: glTF gives point and spot lights in candela and directional lights in
//   lux. The host's lights do not fall off with distance and light a white surface facing them
//   with their multiplier, so a glTF light becomes the multiplier that gives the brightness a
//   glTF viewer shows at unit exposure: E / pi, with E the illuminance in lux, for a point or
//   spot light taken at its distance from the centre of the scene's meshes (at least half the
//   diagonal of their bounds). Other formats' light colours are the host's multipliers as they
//   stand.
// - The first animation moves the nodes: each animated node gets transform keys at the
//   animation's key times (of its positions, rotations and scalings together), which the node
//   interpolates as the file does: positions and scalings linearly, rotations along the shorter
//   arc.

#include "host/ImportProcess.h"
#include "platform/host/Node.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace host {

/// What an import is doing.
enum class ImportStage {
    kReading,  ///< the importer process reads the file
    kBuilding, ///< the host builds the nodes of what it handed over
};

/// How a file is imported.
/// What an import does with a file whose up axis is +Y (glTF, Collada, a file whose reader says
/// so): turn it to the host's +Z, or leave its axes as the file has them.
enum class UpAxis {
    kTurnToZ,
    kAsInFile,
};

struct ImportOptions {
    /// kTurnToZ: a +Y-up file is turned +90 degrees about X, (x, y, z) to (x, -z, y), so that
    /// its up is the host's; its cameras and lights turn with it.
    UpAxis upAxis = UpAxis::kTurnToZ;
    /// The largest angle, degrees, between the faces of a smooth surface in a file without
    /// normals; [0, 180].
    double smoothingDegrees = 30.0;
    ImportLimits limits;
    /// The importer program; empty: ImporterProgram().
    std::string program;
    /// Told, when set, what the import of the file `path` does while it runs: kReading every
    /// few milliseconds while the importer reads it, kBuilding once as the host builds the nodes.
    std::function<void(const std::string& path, ImportStage stage)> progress;
};

/// What an import made.
struct ImportSummary {
    int nodes = 0;
    int meshes = 0; ///< mesh objects (shared ones once)
    int cameras = 0;
    int lights = 0;
    int64_t faces = 0; ///< triangles of every node (shared meshes counted per node)
    /// The time the first animation spans; empty without one.
    Interval animation;
    /// The aspect (width by height) of each camera node whose file gives one.
    std::vector<std::pair<INode*, float>> cameraAspects;
    /// The files the import read besides the imported file (a glTF's buffers, an OBJ's
    /// materials, a texture the reader loaded), as absolute paths: the scene reads them as much
    /// as the file itself.
    std::vector<std::string> companions;
    /// The files its materials name as textures (ImportedScene::textures), as absolute paths,
    /// whether or not they are there: the scene names them, and a command keeps them as it keeps
    /// what it reads.
    std::vector<std::string> textures;
};

/// Imports the file at `path` (a Linux path) under `parent`. False, with `error` naming the file
/// and the fault and `parent` unchanged, when the file cannot be read (what does not open, a
/// folder or a pipe said before the importer starts, in the system's words: "cannot import
/// 'a.glb': No such file or directory"), the importer fails or the file holds something this
/// host refuses.
bool ImportScene(const std::string& path, INode* parent, ImportSummary& summary, std::string& error,
                 const ImportOptions& options = ImportOptions());

/// Builds what the importer handed over under `parent`, as ImportScene does after the importer
/// ends. False with `error` (the fault, without the file's name) and `parent` unchanged when the
/// scene holds something the host refuses or memory runs out.
bool BuildImportedScene(const ImportedScene& scene, INode* parent, const ImportOptions& options,
                        ImportSummary& summary, std::string& error);

} // namespace host
