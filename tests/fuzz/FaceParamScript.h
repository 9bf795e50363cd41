#pragma once

// The byte script of the per-face store's fuzz target (FaceParamStoreFuzz.cpp) and its seeds:
//
//     faces                   the store's first face count (FacesCreated(0, faces % 48))
//     step...                 each: an op byte (modulo kOpCount), then the op's bytes
//
// Op bytes, in order (a missing byte reads 0):
//     kStoreAll               layer, mark
//     kStoreFaces/Edges/Verts layer, mark, selection size, bit bytes (size / 8 rounded up);
//                             the vertex selection also: vertex count, then one byte per face
//                             corner (the corner's vertex index)
//     kCreated                at, num
//     kCloned, kDeletedSet    set size, bit bytes
//     kDeletedRange           from, num
//     kAllDeleted             -
//     kCopied                 from, to
//     kInterpolated           sources (1..4), per source a face byte (255 is -1) and a
//                             coefficient byte (/ 255), target
//     kAppend                 faces, layer, mark, per-face flag, face (a second store whose
//                             layer holds the mark for the whole object, or for that face)
// Layers are the byte modulo 8; a mark is a set's identity (its priority).

#include <cstdint>

namespace fuzz {

enum class FaceOp : uint8_t {
    kStoreAll,
    kStoreFaces,
    kStoreEdges,
    kStoreVerts,
    kCreated,
    kCloned,
    kDeletedSet,
    kDeletedRange,
    kAllDeleted,
    kCopied,
    kInterpolated,
    kAppend,
    kOpCount,
};

} // namespace fuzz
