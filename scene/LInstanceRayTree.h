#pragma once

// A bounding-volume hierarchy over the faces of one render instance's mesh, for the one question
// the shadow search asks of an instance: does the ray hit the front of some face at a distance
// from its origin below a limit? The answer is exactly the linear search's (`RayHitsMesh`, then
// the distance of its nearest hit compared with the limit): a nearest hit lies below the limit
// exactly when some hit does, and every face a ray may hit is tested with `RayHitsTriangle`
// itself.
//
// Why no face is missed. `RayHitsTriangle` accepts a hit by weights solved about the world
// origin in single precision, so it may accept a point a little outside its face. For each face
// the build bounds how far (from the float error of the determinants and of the hit point), as
// c0 + c1 R for rays whose hits within the limit lie at most R from the origin (max norm); a
// node's box is widened by the largest such margin of its faces before the ray is tested against
// it in double precision. Faces for which no useful bound exists (a plane through or near the
// world origin, where the solution divides by a determinant of about 0, or coordinates that are
// not finite) are tested on every query; faces without a normal never hit and are left out.
//
//   nodes[0]  root: box of every bounded face, widest margins of them
//     |-- nodes[1]          left child (always the next node)
//     `-- nodes[right]      right child
//   a leaf holds `count` faces of `tris` from `first` on; the faces of a node are contiguous.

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

    /// Faces in the tree and faces tested on every query.
    [[nodiscard]] int32_t BoundedFaces() const noexcept { return static_cast<int32_t>(tris.size()); }
    [[nodiscard]] int32_t UnboundedFaces() const noexcept {
        return static_cast<int32_t>(always.size());
    }

private:
    struct Tri {
        Point3 a;
        Point3 b;
        Point3 c;
        double c0; ///< margin: c0 + c1 R
        double c1;
    };

    struct Node {
        float lo[3];
        float hi[3];
        double c0; ///< largest margin coefficients of the node's faces
        double c1;
        int32_t first; ///< first face (a leaf) or -1
        int32_t count; ///< faces of a leaf
        int32_t right; ///< right child of an inner node
    };

    /// Appends the node of faces first .. first + count - 1 of `work` and its subtree; returns
    /// its index.
    int32_t BuildNode(std::vector<Tri>& work, int32_t first, int32_t count);
    [[nodiscard]] bool Accepts(const Tri& tri, const LRay& ray, float limit) const noexcept;

    std::vector<Tri> tris;
    std::vector<Tri> always;
    std::vector<Node> nodes;
};
