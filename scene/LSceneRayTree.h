#pragma once

// A bounding-volume hierarchy over the render instances of a scene, for the shadow search: which
// instances may a ray from a light block before it reaches the shaded point? Each instance enters
// with the box and margins of its own faces' ray tree (LInstanceRayTree.h), so the search hands on
// every instance with a face the ray may hit within the limit; instances with faces that have no
// bound are handed on for every ray, and instances without faces never.

#include "scene/LMarginTree.h"
#include "scene/RayHits.h"

#include <atomic>
#include <cstdint>
#include <vector>

class LInstanceRayTree;
class LRenderInstance;

/// Receives the instances a search reaches; returns true to end the search.
class LInstanceVisitorInterface {
public:
    virtual ~LInstanceVisitorInterface() = default;
    virtual bool Visit(LRenderInstance& instance) = 0;
};

class LSceneRayTree {
public:
    /// An instance as the tree takes it: the instance, handed back to the searches, and the ray
    /// tree of its faces (null when it could not be built: the instance is handed on for every
    /// ray).
    struct Entry {
        LRenderInstance* instance = nullptr;
        const LInstanceRayTree* faces = nullptr;
    };

    /// Builds the tree over `entries` (LRenderInstanceTable::SceneRayTree gives the instances
    /// with a mesh). False when memory runs out (the tree is then empty).
    [[nodiscard]] bool Build(const std::vector<Entry>& entries);

    /// Hands `visitor` every instance whose faces the ray may hit at a distance below `limit`
    /// (the unbounded ones first, in the table's order), until it returns true. Returns whether
    /// it did; false also as soon as the abort byte (may be null) is found set.
    [[nodiscard]] bool Search(const std::atomic<uint8_t>* abortFlag, const LRay& ray, float limit,
                              LInstanceVisitorInterface& visitor) const;

private:
    std::vector<LRenderInstance*> bounded; ///< by item index
    std::vector<LRenderInstance*> always;
    LMarginTree tree;
};
