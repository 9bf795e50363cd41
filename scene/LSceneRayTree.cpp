/*
 * Sorts instances into those a box can rule out, which enter a margin tree, those handed to every
 * ray that can hit at all, and those dropped. A search prepares the ray once, visits the unboxed
 * instances first and then lets the tree pick the rest. Item indices in the tree are positions in
 * `bounded`, so both must come from the same build.
 */
#include "scene/LSceneRayTree.h"

#include "scene/LInstanceRayTree.h"

#include <new>

bool LSceneRayTree::Build(const std::vector<Entry>& entries) {
    bounded.clear();
    always.clear();
    try {
        std::vector<LMarginTree::Item> items;
        for (const Entry& entry : entries) {
            LRenderInstance* instance = entry.instance;
            const LInstanceRayTree* faces = entry.faces;
            // No box can rule out a missing face tree or even one unbounded face, so the instance
            // bypasses the hierarchy.
            if (faces == nullptr || faces->UnboundedFaces() > 0) {
                always.push_back(instance);
                continue;
            }
            LMarginTree::Item item{};
            // No face a ray can hit: never handed on.
            if (!faces->Bounds(item)) {
                continue;
            }
            // Read before the push, so it names the slot the instance gets: entries always, boxed,
            // dropped, boxed give items 0 and 1.
            item.index = static_cast<int32_t>(bounded.size());
            bounded.push_back(instance);
            items.push_back(item);
        }
        if (tree.Build(std::move(items))) {
            return true;
        }
    } catch (const std::bad_alloc&) {
    }
    bounded.clear();
    always.clear();
    return false;
}

bool LSceneRayTree::Search(const std::atomic<uint8_t>* abortFlag, const LRay& ray, float limit,
                           LInstanceVisitorInterface& visitor) const {
    // Hands an item's instance on to the caller's visitor.
    class Forward final : public LMarginTreeVisitorInterface {
    public:
        Forward(const std::vector<LRenderInstance*>& items, LInstanceVisitorInterface& to)
            : instances(items), target(to) {}
        bool Visit(int32_t index) override {
            return target.Visit(*instances[static_cast<size_t>(index)]);
        }

    private:
        const std::vector<LRenderInstance*>& instances;
        LInstanceVisitorInterface& target;
    };

    LMarginTree::Reach reach;
    const LMarginTree::RayKind kind = LMarginTree::Prepare(ray, limit, reach);
    if (kind == LMarginTree::RayKind::Nothing) {
        return false;
    }
    // These visits happen outside the tree, so the loop polls the abort byte itself.
    for (LRenderInstance* instance : always) {
        if (abortFlag != nullptr && abortFlag->load(std::memory_order_relaxed) != 0) {
            return false;
        }
        if (visitor.Visit(*instance)) {
            return true;
        }
    }
    Forward forward(bounded, visitor);
    if (kind == LMarginTree::RayKind::Anything) {
        return tree.VisitAll(abortFlag, forward);
    }
    return tree.Search(abortFlag, reach, forward);
}
