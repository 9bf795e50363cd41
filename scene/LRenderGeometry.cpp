#include "scene/LRenderGeometry.h"

#include "scene/SceneTolerances.h"

#include <algorithm>
#include <climits>

namespace {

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

// The side of the split along one axis that three coordinates lie on: wholly below or above the
// middle line, else wholly beyond the lower or (failing that) within the upper quarter line;
// 0 when the triangle straddles the axis.
int32_t SideOf(double a, double b, double c, const SplitLines& lines, int32_t lowBit,
               int32_t highBit) noexcept {
    const double lo = std::min({a, b, c});
    const double hi = std::max({a, b, c});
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

void ExtendOver(LBoundBox3D& box, const LClipTriangle& t) noexcept {
    box.Extend(t.v[0]);
    box.Extend(t.v[1]);
    box.Extend(t.v[2]);
}

} // namespace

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
    failedClipTriangles = 0;
    treeReady = false;
}

int32_t LRenderGeometry::BuildTriangleTree() {
    treeReady = false;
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
        ExtendOver(rootNode.box, clipTriangles[i]);
    }
    triLists[list + m - 1] = 0;

    (void)SplitTriangleTree(root);
    treeReady = true;
    return root;
}

bool LRenderGeometry::SplitTriangleTree(int32_t nodeIndex) {
    if (Aborted()) {
        return false;
    }
    if (nodeIndex <= 0 || nodeIndex >= treeNodes.GetCount()) {
        return false;
    }
    const LBoundBox3D box = treeNodes[nodeIndex].box;
    const int32_t list = treeNodes[nodeIndex].list;
    const SplitLines xLines = MakeSplitLines(box.minX, box.maxX);
    const SplitLines yLines = MakeSplitLines(box.minY, box.maxY);
    if (list == 0) {
        return false;
    }

    int32_t n = 0;
    int32_t xStraddlers = 0;
    int32_t yStraddlers = 0;
    for (int32_t p = list; triLists[p] != 0; ++p) {
        LClipTriangle& t = clipTriangles[triLists[p]];
        t.work = SideOf(t.v[0].x, t.v[1].x, t.v[2].x, xLines, kLowX, kHighX) |
                 SideOf(t.v[0].y, t.v[1].y, t.v[2].y, yLines, kLowY, kHighY);
        xStraddlers += (t.work & (kLowX | kHighX)) == 0 ? 1 : 0;
        yStraddlers += (t.work & (kLowY | kHighY)) == 0 ? 1 : 0;
        ++n;
    }
    if (n <= 4) {
        return false;
    }

    const bool xUsable = xStraddlers < n;
    const bool yUsable = yStraddlers < n;
    bool alongX = false;
    if (xUsable && (!yUsable || box.maxX - box.minX > box.maxY - box.minY)) {
        alongX = true;
    } else if (!yUsable) {
        return false;
    }
    const int32_t lowBit = alongX ? kLowX : kLowY;
    const int32_t highBit = alongX ? kHighX : kHighY;

    int32_t lo = 0;
    int32_t hi = 0;
    for (int32_t p = list; triLists[p] != 0; ++p) {
        const int32_t work = clipTriangles[triLists[p]].work;
        lo += (work & lowBit) != 0 ? 1 : 0;
        hi += (work & highBit) != 0 ? 1 : 0;
    }
    const int32_t s = n - lo - hi;

    const int32_t first = treeNodes.Alloc((lo > 0 ? 1 : 0) + (hi > 0 ? 1 : 0));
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
        LTriHalfSpace& child = treeNodes[low];
        child.Reset();
        child.list = lowList;
        child.parent = nodeIndex;
        treeNodes[nodeIndex].lowChild = low;
    }
    if (high != 0) {
        LTriHalfSpace& child = treeNodes[high];
        child.Reset();
        child.list = highList;
        child.parent = nodeIndex;
        treeNodes[nodeIndex].highChild = high;
    }

    std::copy(&triLists[list], &triLists[list] + n + 1, &triScratch[list]);
    int32_t own = list;
    int32_t pl = lowList;
    int32_t ph = highList;
    for (int32_t p = list; triScratch[p] != 0; ++p) {
        const int32_t index = triScratch[p];
        const LClipTriangle& t = clipTriangles[index];
        if ((t.work & lowBit) != 0) {
            triLists[pl++] = index;
            ExtendOver(treeNodes[low].box, t);
        } else if ((t.work & highBit) != 0) {
            triLists[ph++] = index;
            ExtendOver(treeNodes[high].box, t);
        } else {
            triLists[own++] = index;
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
        treeNodes[nodeIndex].list = 0;
    }

    if (low != 0) {
        (void)SplitTriangleTree(low);
    }
    if (high != 0) {
        (void)SplitTriangleTree(high);
    }
    return true;
}
