#pragma once

// A bounding-volume hierarchy over the faces of one render instance's mesh, for the one question
// the shadow search asks of an instance: does the ray hit the front of some face at a distance
// from its origin below a limit? The answer is exactly the linear search's (`RayHitsMesh`, then
// the distance of its nearest hit compared with the limit): a nearest hit lies below the limit
// exactly when some hit does, and every face a ray may hit is tested with `RayHitsTriangle`
// itself.
//
// Why no face is missed. `RayHitsTriangle` accepts a hit by weights solved in single precision
// (about the world origin, or in the face's plane when that passes through it), so it may accept
// a point a little outside its face. For each face the build bounds how far, from the float error
// of the weights and of the hit point, as c0 + c1 R for rays whose hits within the limit lie at
// most R from the origin (max norm); the faces' tree (LMarginTree.h) widens each box by that
// margin. Faces for which no useful bound exists (a plane that passes near the world origin
// without passing through it, where the weights divide by a determinant of about 0, or
// coordinates that are not finite) are tested on every query; faces without a normal never hit
// and are left out.

#include "scene/LMarginTree.h"
#include "scene/RayHits.h"

#include <atomic>
#include <cstdint>
#include <vector>

class Mesh;

class LInstanceRayTree {
public:
    /// Builds the tree over the faces of `mesh`, corners 0, 1, 2 or, when `mirrored`, 2, 1, 0;
    /// faces with a vertex index outside the mesh are left out, as the linear search passes them
    /// over. False when memory runs out (the tree is then empty).
    [[nodiscard]] bool Build(const Mesh& mesh, bool mirrored);

    /// Whether `RayHitsTriangle` accepts some face with a hit h at `Length` (h - origin) below
    /// both `limit` and `kRayFar`. False as soon as the abort byte (may be null) is found set.
    [[nodiscard]] bool HitsNearer(const std::atomic<uint8_t>* abortFlag, const LRay& ray,
                                  float limit) const;

    /// The box and margins of every bounded face (see LMarginTree.h); false when there is none.
    [[nodiscard]] bool Bounds(LMarginTree::Item& r_bounds) const { return tree.Root(r_bounds); }

    /// Faces in the tree and faces tested on every query.
    [[nodiscard]] int32_t BoundedFaces() const noexcept { return tree.Count(); }
    [[nodiscard]] int32_t UnboundedFaces() const noexcept {
        return static_cast<int32_t>(always.size());
    }

private:
    struct Tri {
        Point3 a;
        Point3 b;
        Point3 c;
    };

    std::vector<Tri> tris; ///< the bounded faces, by item index
    std::vector<Tri> always;
    LMarginTree tree;
};
