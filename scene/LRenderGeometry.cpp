#include "scene/LRenderGeometry.h"

#include "scene/ExtractionChunks.h"
#include "scene/SceneTolerances.h"

#include <algorithm>
#include <climits>
#include <new>

namespace {

// Below this many clip triangles the tree is split on the calling thread alone.
constexpr int32_t kParallelTreeMinimum = 4096;

// Work bits of a clip triangle while its node is split: the side it lies on along x and y.
constexpr int32_t kLowX = 0x1;
constexpr int32_t kHighX = 0x2;
constexpr int32_t kLowY = 0x10;
constexpr int32_t kHighY = 0x20;

// The split thresholds of a box along one axis: the middle and the two quarter lines.
struct SplitLines {
    double mid;
    double q1;
    double q3;
};

SplitLines MakeSplitLines(double lo, double hi) noexcept {
    const double mid = (lo + hi) * 0.5;
    return SplitLines{mid, lo * 0.5 + mid * 0.5, hi * 0.5 + mid * 0.5};
}

// The side of the split along one axis that a triangle whose coordinates run from lo to hi lies
// on: wholly below or above the middle line, else wholly beyond the lower or (failing that)
// within the upper quarter line; 0 when the triangle straddles the axis. The triangle's box
// holds the least and greatest of its corners' coordinates exactly.
int32_t SideOf(double lo, double hi, const SplitLines& lines, int32_t lowBit,
               int32_t highBit) noexcept {
    if (hi < lines.mid - kTreeSplitEpsilon) {
        return lowBit;
    }
    if (lo > lines.mid + kTreeSplitEpsilon) {
        return highBit;
    }
    if (lo > lines.q1 + kTreeSplitEpsilon) {
        return highBit;
    }
    if (hi < lines.q3 - kTreeSplitEpsilon) {
        return lowBit;
    }
    return 0;
}

} // namespace

/// The nodes of a subtree split on a worker, as the split appends and reads them: element 0
/// reserved, element 1 the subtree's root.
struct LRenderGeometry::SubtreeNodes {
    std::vector<LTriHalfSpace>& nodes;

    int32_t Alloc(int32_t n) noexcept {
        const auto first = static_cast<int32_t>(nodes.size());
        try {
            nodes.resize(nodes.size() + static_cast<size_t>(n));
        } catch (const std::bad_alloc&) {
            return 0;
        }
        return first;
    }
    [[nodiscard]] int32_t GetCount() const noexcept { return static_cast<int32_t>(nodes.size()); }
    LTriHalfSpace& operator[](int32_t i) noexcept { return nodes[static_cast<size_t>(i)]; }
};

LRenderGeometry::LRenderGeometry()
    : clipTriangles(BlockSize), triLists(BlockSize), triScratch(BlockSize), treeNodes(BlockSize),
      visits(BlockSize), values(BlockSize), points(BlockSize), vectors(BlockSize),
      faceData(BlockSize), vertData(BlockSize), tvFaces(BlockSize), colors(BlockSize),
      contours(BlockSize) {
    Init();
}

void LRenderGeometry::Init() {
    clipTriangles.Reset(BlockSize);
    triLists.Reset(BlockSize);
    triScratch.Reset(BlockSize);
    treeNodes.Reset(BlockSize);
    visits.marks.Reset(BlockSize);
    values.Reset(BlockSize);
    points.Reset(BlockSize);
    vectors.Reset(BlockSize);
    faceData.Reset(BlockSize);
    vertData.Reset(BlockSize);
    tvFaces.Reset(BlockSize);
    colors.Reset(BlockSize);
    contours.Reset(BlockSize);
    tiles.Clear();
    treeBoxes.Clear();
    failedClipTriangles = 0;
    treeReady = false;
}

void LRenderGeometry::Clear() {
    clipTriangles.Clear();
    triLists.Clear();
    triScratch.Clear();
    treeNodes.Clear();
    visits.marks.Clear();
    values.Clear();
    points.Clear();
    vectors.Clear();
    faceData.Clear();
    vertData.Clear();
    tvFaces.Clear();
    colors.Clear();
    contours.Clear();
    tiles.Clear();
    treeBoxes.Clear();
    failedClipTriangles = 0;
    treeReady = false;
}

int32_t LRenderGeometry::BuildTriangleTree(LExtractionWorkers* pool, int32_t workers) {
    treeReady = false;
    tiles.Clear();
    treeBoxes.Clear();
    treeNodes.Clear();
    triLists.Clear();
    triScratch.Clear();

    const int32_t root = treeNodes.Alloc(1);
    if (root == 0) {
        return 0;
    }
    treeNodes[root].Reset();
    const int32_t m = clipTriangles.GetCount();
    if (m < 2) {
        treeReady = true;
        static_cast<void>(treeBoxes.Build(*this));
        return root;
    }

    // List space: 2k entries for each list of k triangles (the root one more), in both arrays at
    // the same indices. Both arrays were just cleared, so both hand out index 1.
    if (m > INT32_MAX / 2) {
        return 0;
    }
    const int32_t space = 2 * m - 1;
    const int32_t list = triLists.Alloc(space);
    if (list == 0 || triScratch.Alloc(space) != list) {
        return 0;
    }
    LTriHalfSpace& rootNode = treeNodes[root];
    rootNode.list = list;
    for (int32_t i = 1; i < m; ++i) {
        triLists[list + i - 1] = i;
        rootNode.box.Extend(clipTriangles[i].box);
    }
    triLists[list + m - 1] = 0;

    if (pool != nullptr && workers > 1 && m - 1 >= kParallelTreeMinimum) {
        SplitOnWorkers(root, *pool, workers);
    } else {
        static_cast<void>(SplitTriangleTree(root));
    }
    treeReady = true;
    // Without it the probes read the clip triangles.
    static_cast<void>(treeBoxes.Build(*this, pool, workers));
    return root;
}

bool LRenderGeometry::BuildTriangleTiles(double clipTolerance) {
    return useTiles && treeReady && tiles.Build(*this, clipTolerance);
}

template <typename Nodes>
bool LRenderGeometry::SplitNode(Nodes& nodes, int32_t nodeIndex, int32_t depth,
                                std::vector<int32_t>* deferred, int32_t depthLimit) {
    if (Aborted()) {
        return false;
    }
    if (nodeIndex <= 0 || nodeIndex >= nodes.GetCount()) {
        return false;
    }
    if (deferred != nullptr && depth >= depthLimit) {
        deferred->push_back(nodeIndex); // split later, on a worker
        return true;
    }
    const LBoundBox3D box = nodes[nodeIndex].box;
    const int32_t list = nodes[nodeIndex].list;
    const SplitLines xLines = MakeSplitLines(box.minX, box.maxX);
    const SplitLines yLines = MakeSplitLines(box.minY, box.maxY);
    if (list == 0) {
        return false;
    }
    int32_t n = 0;
    while (triLists[list + n] != 0) {
        ++n;
    }

    // Classify every triangle along both axes from its box, in one pass that also counts the
    // sides and grows the box each side's child would get. The node's 2n entries of triScratch
    // take the list (first n) and each triangle's side bits (next n), so that distributing
    // below reads no triangle again.
    LTriInd* const copy = &triScratch[list];
    LTriInd* const sides = copy + n;
    int32_t counts[4] = {0, 0, 0, 0}; // low x, high x, low y, high y
    LBoundBox3D sideBoxes[4];
    for (int32_t i = 0; i < n; ++i) {
        const LTriInd index = triLists[list + i];
        // Lists of big nodes jump across the clip triangles: fetch the box of a later one
        // while this one is classified (GCC and Clang builtin; a hint only).
        if (i + 16 < n) {
            __builtin_prefetch(&clipTriangles[triLists[list + i + 16]].box);
        }
        LClipTriangle& t = clipTriangles[index];
        const int32_t x = SideOf(t.box.minX, t.box.maxX, xLines, kLowX, kHighX);
        const int32_t y = SideOf(t.box.minY, t.box.maxY, yLines, kLowY, kHighY);
        t.work = x | y;
        copy[i] = index;
        sides[i] = x | y;
        if (x != 0) {
            const int k = x == kLowX ? 0 : 1;
            ++counts[k];
            sideBoxes[k].Extend(t.box);
        }
        if (y != 0) {
            const int k = y == kLowY ? 2 : 3;
            ++counts[k];
            sideBoxes[k].Extend(t.box);
        }
    }
    if (n <= 4) {
        return false;
    }

    // An axis can be used when some triangle lies on a side of it.
    const bool xUsable = counts[0] + counts[1] > 0;
    const bool yUsable = counts[2] + counts[3] > 0;
    bool alongX = false;
    if (xUsable && (!yUsable || box.maxX - box.minX > box.maxY - box.minY)) {
        alongX = true;
    } else if (!yUsable) {
        return false;
    }
    const int32_t lowBit = alongX ? kLowX : kLowY;
    const int32_t highBit = alongX ? kHighX : kHighY;
    const int32_t lo = counts[alongX ? 0 : 2];
    const int32_t hi = counts[alongX ? 1 : 3];
    const int32_t s = n - lo - hi;

    const int32_t first = nodes.Alloc((lo > 0 ? 1 : 0) + (hi > 0 ? 1 : 0));
    if (first == 0) {
        return false;
    }
    const int32_t low = lo > 0 ? first : 0;
    const int32_t high = hi > 0 ? first + (lo > 0 ? 1 : 0) : 0;

    // Carve the node's 2n entries: its own straddlers, then the low child's, then the high
    // child's region.
    const int32_t lowList = list + 2 * s;
    const int32_t highList = lowList + 2 * lo;
    if (low != 0) {
        LTriHalfSpace& child = nodes[low];
        child.Reset();
        child.box = sideBoxes[alongX ? 0 : 2];
        child.list = lowList;
        child.parent = nodeIndex;
        nodes[nodeIndex].lowChild = low;
    }
    if (high != 0) {
        LTriHalfSpace& child = nodes[high];
        child.Reset();
        child.box = sideBoxes[alongX ? 1 : 3];
        child.list = highList;
        child.parent = nodeIndex;
        nodes[nodeIndex].highChild = high;
    }

    // Distribute in list order, so every list keeps the order of its parent's.
    int32_t own = list;
    int32_t pl = lowList;
    int32_t ph = highList;
    for (int32_t i = 0; i < n; ++i) {
        if ((sides[i] & lowBit) != 0) {
            triLists[pl++] = copy[i];
        } else if ((sides[i] & highBit) != 0) {
            triLists[ph++] = copy[i];
        } else {
            triLists[own++] = copy[i];
        }
    }
    if (low != 0) {
        triLists[pl] = 0;
    }
    if (high != 0) {
        triLists[ph] = 0;
    }
    if (s > 0) {
        triLists[own] = 0;
    } else {
        nodes[nodeIndex].list = 0;
    }

    if (low != 0) {
        static_cast<void>(SplitNode(nodes, low, depth + 1, deferred, depthLimit));
    }
    if (high != 0) {
        static_cast<void>(SplitNode(nodes, high, depth + 1, deferred, depthLimit));
    }
    return true;
}

bool LRenderGeometry::SplitTriangleTree(int32_t nodeIndex) {
    return SplitNode(treeNodes, nodeIndex, 0, nullptr, 0);
}

void LRenderGeometry::SplitOnWorkers(int32_t root, LExtractionWorkers& pool, int32_t workers) {
    // The top of the tree on this thread, down to a depth that leaves a few subtrees per worker.
    int32_t depthLimit = 0;
    while ((int64_t{1} << depthLimit) < int64_t{4} * workers && depthLimit < 16) {
        ++depthLimit;
    }
    subtreeRoots.clear();
    static_cast<void>(SplitNode(treeNodes, root, 0, &subtreeRoots, depthLimit));
    const auto count = static_cast<int32_t>(subtreeRoots.size());
    if (static_cast<int32_t>(subtrees.size()) < count) {
        subtrees.resize(static_cast<size_t>(count));
    }

    // Each subtree on a worker, into nodes of its own: 0 reserved, 1 the subtree's root. The
    // subtrees own disjoint regions of the lists and disjoint triangles, and read the shared
    // nodes only.
    pool.Run(workers, count, [this](int32_t i) {
        std::vector<LTriHalfSpace>& own = subtrees[static_cast<size_t>(i)];
        try {
            own.resize(2);
        } catch (const std::bad_alloc&) {
            own.clear(); // the subtree stays a leaf
            return;
        }
        own[1] = treeNodes[subtreeRoots[static_cast<size_t>(i)]];
        own[1].parent = 0;
        SubtreeNodes nodes{own};
        static_cast<void>(SplitNode(nodes, 1, 0, nullptr, 0));
    });

    // Graft the subtrees in order: node j > 1 of subtree i becomes node base + j - 2.
    for (int32_t i = 0; i < count; ++i) {
        const std::vector<LTriHalfSpace>& own = subtrees[static_cast<size_t>(i)];
        const int32_t top = subtreeRoots[static_cast<size_t>(i)];
        const auto k = static_cast<int32_t>(own.size());
        if (k < 2) {
            continue;
        }
        int32_t base = 0;
        if (k > 2) {
            base = treeNodes.Alloc(k - 2);
            if (base == 0) {
                FlattenSubtree(top, own);
                continue;
            }
        }
        const auto map = [top, base](int32_t j) noexcept {
            return j == 0 ? 0 : j == 1 ? top : base + j - 2;
        };
        for (int32_t j = 2; j < k; ++j) {
            LTriHalfSpace n = own[static_cast<size_t>(j)];
            n.parent = map(n.parent);
            n.lowChild = map(n.lowChild);
            n.highChild = map(n.highChild);
            treeNodes[base + j - 2] = n;
        }
        LTriHalfSpace& root = treeNodes[top];
        root.list = own[1].list;
        root.lowChild = map(own[1].lowChild);
        root.highChild = map(own[1].highChild);
    }
}

void LRenderGeometry::FlattenSubtree(int32_t top, const std::vector<LTriHalfSpace>& own) {
    // The subtree's triangles in walk order go back into the top's list: gathered in the
    // scratch entries of its region first, since the subtree's lists lie in the same region.
    const int32_t list = treeNodes[top].list;
    int32_t count = 0;
    const auto gather = [&](const auto& self, int32_t j) -> void {
        const LTriHalfSpace& n = own[static_cast<size_t>(j)];
        if (n.list != 0) {
            for (int32_t e = n.list; triLists[e] != 0; ++e) {
                triScratch[list + count++] = triLists[e];
            }
        }
        if (n.lowChild != 0) {
            self(self, n.lowChild);
        }
        if (n.highChild != 0) {
            self(self, n.highChild);
        }
    };
    gather(gather, 1);
    for (int32_t e = 0; e < count; ++e) {
        triLists[list + e] = triScratch[list + e];
    }
    triLists[list + count] = 0;
}
