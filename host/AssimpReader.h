#pragma once

// The importer process's reading of a file of another 3-D program through Assimp into the
// plain records of ImportedScene.h. It runs in `vorpane_import` only, never in the host: Assimp
// is not safe against hostile files (it crashes, hangs or allocates without end on some), so the
// host reads what this process hands it and survives whatever happens here.
//
// - Only the readers of the formats the host names are on: glTF (.gltf, .glb), FBX, OBJ,
//   Collada (.dae), 3DS, PLY and STL. A file of another format is refused, naming them.
// - Polygons are cut into triangles by Assimp's triangulation (ear clipping on the polygon's
//   plane), so a concave polygon gets triangles inside itself only; the edges of a triangle that
//   lie on its polygon's border are marked visible, the cuts inside it not. When the
//   triangulation's result cannot be matched to the polygons it came from, that mesh's polygons
//   are fanned from their first corner instead. Points and lines are left out.
// - Normals, vertex colours and texture coordinates are passed on as the file has them; none
//   are made up (the host builds smoothing groups itself where a file has no normals).
// - The root node is passed on only when it has meshes or a transform of its own; nodes are
//   listed parent first.
// - A camera's or light's position is in its node's space. Assimp's glTF reader repeats the
//   node's translation as the position, although the node's transform holds it already: such a
//   position is passed on as the origin, so the translation counts once.
// - glTF light colours are their colour times their intensity (candela, lux): the scene is
//   marked as having photometric lights.
// - Every file a reader opens (the file itself, a glTF's buffers, an OBJ's materials, a texture
//   it loads) is listed in the scene's `files`, and every file the materials name as a texture
//   (relative to the file's folder; none of them is opened) in its `textures`, so that the host
//   keeps each from what it writes.

#include "host/ImportedScene.h"

#include <string>

namespace host {

/// The formats the importer reads, for messages: "glTF, FBX, OBJ, Collada, 3DS, PLY and STL".
extern const char* const kImportFormats;

/// Reads the file at `path` into `scene`. False with `reason` naming the fault (Assimp's own
/// text and the files it read beside the file, or the format) when the file cannot be read. Throws
/// std::bad_alloc when memory runs out.
bool ReadWithAssimp(const std::string& path, ImportedScene& scene, std::string& reason);

} // namespace host
