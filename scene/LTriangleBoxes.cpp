#include "scene/LTriangleBoxes.h"

#include "scene/ExtractionChunks.h"
#include "scene/LRenderGeometry.h"

#include <algorithm>
#include <bit>
#include <limits>
#include <new>

namespace {

constexpr float kInfinity = std::numeric_limits<float>::infinity();
constexpr double kFloatMax = std::numeric_limits<float>::max();

// The fewest triangle boxes a worker rounds at a time.
constexpr int32_t kMinBoxesPerRange = 4096;

/// The float next to the finite `f` towards minus infinity (a bit step of its pattern).
float NextDown(float f) noexcept {
    if (f == 0.0f) {
        return -std::numeric_limits<float>::denorm_min();
    }
    const auto bits = std::bit_cast<uint32_t>(f);
    return std::bit_cast<float>(f > 0.0f ? bits - 1 : bits + 1);
}

/// The greatest float not above `d` (NaN stays NaN). Values beyond the float range are clamped
/// by hand: converting them is not defined.
float RoundDown(double d) noexcept {
    if (d > kFloatMax) {
        return std::numeric_limits<float>::max();
    }
    if (d < -kFloatMax) {
        return -kInfinity;
    }
    const auto f = static_cast<float>(d);
    return static_cast<double>(f) > d ? NextDown(f) : f;
}

/// The least float not below `d` (NaN stays NaN).
float RoundUp(double d) noexcept {
    return -RoundDown(-d);
}

} // namespace

LTriangleBoxes::Box LTriangleBoxes::Round(const LBoundBox3D& box) noexcept {
    return Box{RoundDown(box.minX), RoundUp(box.maxX),   RoundDown(box.minY),
               RoundUp(box.maxY),   RoundDown(box.minZ), RoundUp(box.maxZ)};
}

bool LTriangleBoxes::Build(const LRenderGeometry& store, LExtractionWorkers* pool,
                           int32_t workers) {
    ready = false;
    if (!store.HasTree() || store.treeNodes.GetCount() < 2) {
        return false;
    }
    try {
        nodes.clear();
        boxes.clear();
        triangles.clear();
        parents.clear();
        pending.clear();
        const auto entries = static_cast<size_t>(std::max(store.clipTriangles.GetCount() - 1, 0));
        boxes.reserve(entries);
        triangles.reserve(entries);
        nodes.reserve(static_cast<size_t>(store.treeNodes.GetCount() - 1));
        parents.reserve(nodes.capacity());

        // Depth first, own list before the low subtree before the high one, from a stack of
        // tree nodes with their parents' positions.
        pending.push_back({1, -1});
        while (!pending.empty()) {
            const Pending next = pending.back();
            pending.pop_back();
            const LTriHalfSpace& tree = store.treeNodes[next.index];
            Node node{Round(tree.box), static_cast<int32_t>(triangles.size()), 0, 0};
            if (tree.list != 0) {
                for (int32_t p = tree.list; store.triLists[p] != 0; ++p) {
                    triangles.push_back(store.triLists[p]);
                }
            }
            node.end = static_cast<int32_t>(triangles.size());
            const auto position = static_cast<int32_t>(nodes.size());
            node.skip = position + 1;
            nodes.push_back(node);
            parents.push_back(next.parent);
            for (const int32_t child : {tree.highChild, tree.lowChild}) {
                if (child != 0) {
                    pending.push_back({child, position});
                }
            }
        }
        // A subtree ends where the last of its descendants' subtrees ends; descendants follow
        // their node, so one backward sweep carries the ends up.
        for (auto i = static_cast<int32_t>(nodes.size()) - 1; i > 0; --i) {
            Node& parent = nodes[static_cast<size_t>(parents[static_cast<size_t>(i)])];
            parent.skip = std::max(parent.skip, nodes[static_cast<size_t>(i)].skip);
        }
        boxes.resize(triangles.size());
    } catch (const std::bad_alloc&) {
        return false;
    }
    // The triangles' boxes, read from the clip triangles in list order, in ranges.
    const auto count = static_cast<int32_t>(triangles.size());
    const int32_t size = ChunkSize(count, pool != nullptr ? workers : 1, kMinBoxesPerRange);
    const auto range = [&](int32_t r) {
        const int32_t end = std::min(count, (r + 1) * size);
        for (int32_t k = r * size; k < end; ++k) {
            boxes[static_cast<size_t>(k)] =
                Round(store.clipTriangles[triangles[static_cast<size_t>(k)]].box);
        }
    };
    const int32_t ranges = (count + size - 1) / size;
    if (pool != nullptr && workers > 1 && ranges > 1) {
        pool->Run(workers, ranges, range);
    } else {
        for (int32_t r = 0; r < ranges; ++r) {
            range(r);
        }
    }
    ready = true;
    return true;
}

int32_t LTriangleBoxes::Walk::Start(const LTriangleBoxes& layout,
                                    const LBoundBox3D& probe) noexcept {
    flat = &layout;
    probeBox = Round(probe);
    node = 0;
    entry = 0;
    end = 0;
    return Next();
}
