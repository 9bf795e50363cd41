#pragma once

// Scenes from other 3-D programs (glTF, FBX, OBJ, Collada, 3DS and the rest Assimp reads) into
// the host's node tree.
//
// What the import makes of a file:
// - Each node of the file becomes a node, with its transform and its children; the file's root
//   node becomes a node only when it has meshes or a transform of its own. Coordinates are kept
//   as the file has them (a y-up file stays y-up).
// - A node's meshes become one mesh object (nodes with the same meshes share it). Polygons are
//   fanned from their first corner: the polygon's border edges are visible, the fan's diagonals
//   invisible; points and lines are left out. Vertices are welded where their positions are
//   exactly equal. Colour set 0 goes to map channel 0, texture-coordinate set k to channel
//   k + 1 (map vertices welded by exact value). Faces whose corner normals agree at both ends
//   of an edge they share are smoothed together: each such group of faces gets a smoothing
//   group bit that no face group touching it has, where 32 bits allow. Meshes without normals
//   get Assimp's, smoothed up to 30 degrees.
// - The materials of a node's meshes form its multi material (one standard material per
//   material of the file, shared); the face's material id is the mesh's place in it.
// - Cameras and lights sit on the node of their name, looking along its negative z axis. A
//   camera whose field of view is not in (0, 180) degrees, or an orthographic one with a width
//   of 0 or less, is refused (it would divide by zero later), naming the camera.
// - The first animation moves the nodes: each animated node gets transform keys at the
//   animation's key times, with rotations sampled in between so that no step turns more than
//   a few degrees.

#include "platform/host/Node.h"

#include <string>

namespace host {

/// What an import made.
struct ImportSummary {
    int nodes = 0;
    int meshes = 0; ///< mesh objects (shared ones once)
    int cameras = 0;
    int lights = 0;
    int64_t faces = 0; ///< triangles of every node (shared meshes counted per node)
    /// The time the first animation spans; empty without one.
    Interval animation;
};

/// Imports the file at `path` (a Linux path) under `parent`. False, with `error` naming the file
/// and the fault and `parent` unchanged, when the file cannot be read or holds something this
/// host refuses.
bool ImportScene(const std::string& path, INode* parent, ImportSummary& summary,
                 std::string& error);

} // namespace host
