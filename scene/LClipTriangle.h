#pragma once

// A clip triangle: a face of the frame (or a piece of one, after the view planes cut it),
// projected to the screen, that may hide lines. The scene collection makes one per occluding
// face piece (`LLineExtractor::AddClipTriangle`), the triangle tree sorts them, and edge emission
// asks each triangle the tree yields to cut a segment (`ClipSegment`).
//
// Screen space holds (x, y, depth): x and y in pixels of the output bitmap, depth growing with
// the distance from the eye (1/z in a perspective view, -z in an orthographic one).
//
// Invariants:
// - `box` is the screen-space box of the three vertices `v`, made by `Set`.
// - `work` belongs to the triangle tree's build; nothing else reads it.
// - Plain data, copied bitwise; the default triangle has an empty box, no neighbours and zeros.

#include "scene/LBoundBox3D.h"
#include "scene/LClipPlane.h"

#include <cstdint>
#include <type_traits>

class LLineExtractor;
struct LFaceData;

struct LClipTriangle {
    /// The number of pieces `ClipSegment` can make of a segment, and the size of the arrays the
    /// caller supplies for them.
    static constexpr int ClipPieceCount = 4;

    LBoundBox3D box;
    /// Scratch bits of the triangle tree's build. It sits beside the box, from which the build
    /// reads everything else it needs, so that a split touches one cache line per triangle.
    int32_t work = 0;
    int32_t owner = 0;                    ///< the scene node's number in the frame (1-based)
    int32_t neighbours[3] = {-1, -1, -1}; ///< the faces across the face's three edges; -1 none
    int32_t face = 0;                     ///< the face's index in its node's render mesh
    int32_t materialId = 0;
    bool nullFace = false;   ///< the face's normal is (near) zero
    bool backFacing = false; ///< the face points away from the eye
    bool hides = false;      ///< the face hides lines (its set's hiding switch for its facing)
    LTrianglePoints v;       ///< screen-space vertices (x, y, depth)

    /// Fills every field: owner, the face record's `adj` as `neighbours` and its `face`, the
    /// material id, the screen-space vertices and the three flags; `work` becomes 0 and `box`
    /// the box of the vertices.
    void Set(int32_t ownerNode, const LFaceData& faceRecord, int32_t material,
             const LTrianglePoints& screen, bool back, bool null, bool hidesLines) noexcept;

    /// Cuts the screen-space segment p0-p1 of a line by this triangle into at most
    /// `ClipPieceCount` pieces, each with its parameter range along the segment (0 at p0, 1 at
    /// p1) and its flag word, and returns their number.
    ///
    /// `node` is the line's node number, `faceA` and `faceB` its adjacent faces (node-local, -1
    /// none), `localFaces` the line's nearby faces of the same node ended by a negative entry (or
    /// null), `flags` its flag word (EdgeFlags.h) and `mask` the selection mask of its parameter
    /// set. Tolerances come from the extractor's conversion record, the projection type from its
    /// `perspective`.
    ///
    /// A segment this triangle does not affect comes back as one piece 0..1 with `flags`
    /// unchanged (return 1): its own face or a neighbour of the same facing, a triangle wholly
    /// behind it, one it misses on screen. Otherwise the pieces before, in front of, behind and
    /// after the triangle are written in line order: a piece behind a hiding triangle is marked
    /// hidden (0x8000 for 0x4000), pieces shorter than the clip parameter tolerance are absorbed
    /// by the next, neighbours with equal flags merge, and pieces whose flags fail `mask` are
    /// dropped, so 0 means nothing of the segment is wanted. Writes nothing but the three arrays;
    /// allocates nothing.
    [[nodiscard]] int ClipSegment(const LLineExtractor& extractor, int32_t node, int32_t faceA,
                                  int32_t faceB, const int32_t* localFaces, uint32_t flags,
                                  uint32_t mask, const LVector3Dt<double>& p0,
                                  const LVector3Dt<double>& p1, uint32_t (&r_flags)[ClipPieceCount],
                                  double (&r_start)[ClipPieceCount],
                                  double (&r_end)[ClipPieceCount]) const noexcept;
};

static_assert(std::is_trivially_copyable_v<LClipTriangle>);
