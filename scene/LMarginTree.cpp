/*
 * Builds a tree over boxes by median splits and searches it with a ray. `Build` takes the items
 * over; `BuildNode` reorders them and lays the nodes out depth first in one vector, so a left
 * child needs no stored index. A search starts with `Prepare`: on `Bounded` the filled `Reach`
 * goes to `Search`, while on `Anything` there is no usable `Reach` and `VisitAll` covers the items
 * instead. Searches leave the tree unchanged.
 */
#include "scene/LMarginTree.h"

#include "scene/SceneInternal.h"
#include "scene/SceneTolerances.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <new>

namespace {

/// Items per leaf.
constexpr int32_t kLeafItems = 4;

/// Deepest tree the search's stack holds: a median split halves the items at every level.
constexpr int kMaxDepth = 64;

} // namespace

bool LMarginTree::Build(std::vector<Item>&& source) {
    items = std::move(source);
    nodes.clear();
    if (items.empty()) {
        return true;
    }
    try {
        // An estimate, not a bound: ten items split into 5 + 5 and then 2 + 3 each, 7 nodes where
        // 6 are reserved, so the vector may still grow during the build.
        nodes.reserve(2 * (items.size() / kLeafItems + 1));
        BuildNode(0, static_cast<int32_t>(items.size()));
    } catch (const std::bad_alloc&) {
        items.clear();
        nodes.clear();
        return false;
    }
    return true;
}

int32_t LMarginTree::BuildNode(int32_t first, int32_t count) {
    const int32_t index = static_cast<int32_t>(nodes.size());
    // The slot is taken before the children are built, which puts the left child at `index + 1`.
    // The record is filled in a local and stored at the end, because the recursion can reallocate
    // `nodes` and would leave a reference dangling.
    nodes.push_back(Node{});
    Node node{};
    float centreLo[3] = {FLT_MAX, FLT_MAX, FLT_MAX};
    float centreHi[3] = {-FLT_MAX, -FLT_MAX, -FLT_MAX};
    for (int k = 0; k < 3; ++k) {
        node.lo[k] = FLT_MAX;
        node.hi[k] = -FLT_MAX;
    }
    for (int32_t i = first; i < first + count; ++i) {
        const Item& item = items[static_cast<size_t>(i)];
        for (int k = 0; k < 3; ++k) {
            node.lo[k] = std::min(node.lo[k], item.lo[k]);
            node.hi[k] = std::max(node.hi[k], item.hi[k]);
            // Halved before adding, so that the sum of two large floats cannot overflow.
            const float centre = item.lo[k] * 0.5f + item.hi[k] * 0.5f;
            centreLo[k] = std::min(centreLo[k], centre);
            centreHi[k] = std::max(centreHi[k], centre);
        }
        // Each coefficient takes its own maximum, so c0 + c1 R of the node is at least that of
        // each of its items for any R of 0 or more.
        node.c0 = std::max(node.c0, item.c0);
        node.c1 = std::max(node.c1, item.c1);
    }
    node.first = first;
    node.count = count;
    node.right = -1;
    if (count > kLeafItems) {
        int axis = 0;
        for (int k = 1; k < 3; ++k) {
            if (centreHi[k] - centreLo[k] > centreHi[axis] - centreLo[axis]) {
                axis = k;
            }
        }
        // Splitting by count rather than by position ends the recursion even when the centres
        // coincide. `nth_element` moves items only within this node's range, so the ranges of the
        // nodes above stay valid.
        const int32_t half = count / 2;
        const auto begin = items.begin() + first;
        std::nth_element(begin, begin + half, begin + count, [axis](const Item& l, const Item& r) {
            return l.lo[axis] * 0.5f + l.hi[axis] * 0.5f < r.lo[axis] * 0.5f + r.hi[axis] * 0.5f;
        });
        node.first = -1;
        node.count = 0;
        BuildNode(first, half);
        node.right = BuildNode(first + half, count - half);
    }
    nodes[static_cast<size_t>(index)] = node;
    return index;
}

LMarginTree::RayKind LMarginTree::Prepare(const LRay& ray, float limit, Reach& r_reach) {
    // No distance lies below a limit of 0 or NaN.
    if (!(limit > 0.0f)) {
        return RayKind::Nothing;
    }
    const Point3& o = ray.origin;
    const Point3& d = ray.dir;
    if (!std::isfinite(o.x) || !std::isfinite(o.y) || !std::isfinite(o.z) || !std::isfinite(d.x) ||
        !std::isfinite(d.y) || !std::isfinite(d.z)) {
        return RayKind::Anything;
    }
    for (int k = 0; k < 3; ++k) {
        r_reach.origin[k] = o[k];
        r_reach.dir[k] = d[k];
    }
    r_reach.length = std::sqrt(r_reach.dir[0] * r_reach.dir[0] + r_reach.dir[1] * r_reach.dir[1] +
                               r_reach.dir[2] * r_reach.dir[2]);
    // A ray without direction runs along every face's plane: it hits nothing.
    if (!(r_reach.length > 0.0)) {
        return RayKind::Nothing;
    }
    r_reach.reach = std::min(static_cast<double>(limit), static_cast<double>(kRayFar));
    const double extent = std::max(
        {std::fabs(r_reach.origin[0]), std::fabs(r_reach.origin[1]), std::fabs(r_reach.origin[2])});
    // Bounds the max norm of each point within `reach` of the origin: an origin of (3, -7, 2) and
    // a reach of 10 give 7 + 10 = 17 before the slack.
    r_reach.radius = (extent + r_reach.reach) * (1.0 + kRayRadiusSlack);
    return RayKind::Bounded;
}

bool LMarginTree::Search(const std::atomic<uint8_t>* abortFlag, const Reach& reach,
                         LMarginTreeVisitorInterface& visitor) const {
    if (nodes.empty()) {
        return false;
    }
    const auto meets = [&reach](const Node& node) {
        const double pad = node.c0 + node.c1 * reach.radius;
        double t0 = 0.0;
        // Parameters count in lengths of `dir`, which need not be a unit vector: a reach of 10
        // without pad and |dir| = 2 give t up to 5 before the slack.
        double t1 = (reach.reach + pad) / reach.length * (1.0 + kRayParameterSlack);
        for (int k = 0; k < 3; ++k) {
            const double lo = static_cast<double>(node.lo[k]) - pad;
            const double hi = static_cast<double>(node.hi[k]) + pad;
            // The ray runs parallel to these two sides, where dividing could give 0/0; the origin
            // has to lie between them.
            if (reach.dir[k] == 0.0) {
                if (reach.origin[k] < lo || reach.origin[k] > hi) {
                    return false;
                }
                continue;
            }
            double ta = (lo - reach.origin[k]) / reach.dir[k];
            double tb = (hi - reach.origin[k]) / reach.dir[k];
            if (ta > tb) {
                std::swap(ta, tb);
            }
            t0 = std::max(t0, ta);
            t1 = std::min(t1, tb);
            if (t0 > t1) {
                return false;
            }
        }
        return true;
    };
    int32_t stack[kMaxDepth];
    int top = 0;
    stack[top++] = 0;
    while (top > 0) {
        // An abort returns the same as a search without a hit; a caller must read the byte to tell
        // them apart.
        if (Aborted(abortFlag)) {
            return false;
        }
        const int32_t at = stack[--top];
        const Node& node = nodes[static_cast<size_t>(at)];
        if (!meets(node)) {
            continue;
        }
        if (node.first >= 0) {
            for (int32_t i = node.first; i < node.first + node.count; ++i) {
                if (visitor.Visit(items[static_cast<size_t>(i)].index)) {
                    return true;
                }
            }
            continue;
        }
        // The left child is pushed last and so visited next: items come in tree order, not by
        // distance. An inner node takes one entry off and puts two on, so the stack grows by at
        // most one per level.
        stack[top++] = node.right;
        stack[top++] = at + 1;
    }
    return false;
}

bool LMarginTree::VisitAll(const std::atomic<uint8_t>* abortFlag,
                           LMarginTreeVisitorInterface& visitor) const {
    for (const Item& item : items) {
        if (Aborted(abortFlag)) {
            return false;
        }
        if (visitor.Visit(item.index)) {
            return true;
        }
    }
    return false;
}

bool LMarginTree::Root(Item& r_root) const {
    if (nodes.empty()) {
        return false;
    }
    const Node& root = nodes.front();
    for (int k = 0; k < 3; ++k) {
        r_root.lo[k] = root.lo[k];
        r_root.hi[k] = root.hi[k];
    }
    r_root.c0 = root.c0;
    r_root.c1 = root.c1;
    // The result stands for the whole tree, so it carries no caller's index.
    r_root.index = -1;
    return true;
}
