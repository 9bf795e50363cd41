/*
 * Walks a tree in pre-order and hands out the clip triangles in its nodes' lists one at a time,
 * skipping subtrees the iterator rejects; without a tree it runs through the clip triangles by
 * index. Start gives the first triangle, Next the following ones, and null ends the walk. The
 * shared steps are templates over the iterator type, so each variant applies its own Accept. The
 * store is kept by pointer and must outlive the walk.
 */
#include "scene/LTriHalfSpace.h"

#include "scene/LRenderGeometry.h"

bool LTriHalfSpaceItor::Accept(const LTriHalfSpace& /*node*/) const noexcept {
    return true;
}

template <typename Itor>
const LClipTriangle* LTriHalfSpaceItor::StartWith(Itor& self, const LRenderGeometry& store,
                                                  int32_t nodeIndex) noexcept {
    geometry = &store;
    node = nodeIndex;
    // Kept apart from `node`, which moves, so that climbing stops here and never leaves the
    // subtree asked for.
    top = nodeIndex;
    position = 0;
    triangle = nullptr;
    flat = !store.HasTree();
    if (flat) {
        // No tree: every clip triangle in index order, as an unsplit root would give them.
        if (store.clipTriangles.GetCount() < 2) {
            return End();
        }
        position = 1;
        triangle = &store.clipTriangles[1];
        return triangle;
    }
    if (nodeIndex <= 0 || nodeIndex >= store.treeNodes.GetCount()) {
        return End();
    }
    return SeekWith(self, 0);
}

const LClipTriangle* LTriHalfSpaceItor::Start(const LRenderGeometry& store,
                                              int32_t nodeIndex) noexcept {
    return StartWith(*this, store, nodeIndex);
}

template <typename Itor>
const LClipTriangle* LTriHalfSpaceItor::NextWith(Itor& self) noexcept {
    if (node == 0) {
        triangle = nullptr;
        return nullptr;
    }
    if (flat) {
        ++position;
        if (position >= geometry->clipTriangles.GetCount()) {
            return End();
        }
        triangle = &geometry->clipTriangles[position];
        return triangle;
    }
    // A node's list ends at a 0: with 4, 9, 0 the seek gives 4, the next call 9, and the one after
    // reads 0 and seeks below this node.
    if (position != 0) {
        ++position;
        const LTriInd index = geometry->triLists[position];
        if (index != 0) {
            triangle = &geometry->clipTriangles[index];
            return triangle;
        }
    }
    return SeekWith(self, node);
}

const LClipTriangle* LTriHalfSpaceItor::Next() noexcept {
    return NextWith(*this);
}

// `from` tells how the walk reached c: 0 enters it, c itself goes on below it, and a child's
// number means that child's subtree is done. With children 2 and 3 under 1, the nodes are entered
// as 1, 2, 3.
template <typename Itor>
const LClipTriangle* LTriHalfSpaceItor::SeekWith(Itor& self, int32_t from) noexcept {
    if (node == 0 || geometry == nullptr || flat) {
        return End();
    }
    const LXArray<LTriHalfSpace>& nodes = geometry->treeNodes;
    int32_t c = node;
    bool descend = from == 0; // c is a node to enter, not one to move on from
    for (;;) {
        if (!descend) {
            // Find the next node to enter: below c when its own list is done, else c's high
            // child after its low subtree, else up.
            const LTriHalfSpace& current = nodes[c];
            if (from == c && current.lowChild != 0) {
                c = current.lowChild;
            } else if (from == c && current.highChild != 0) {
                c = current.highChild;
            } else if (from != c && from == current.lowChild && current.highChild != 0) {
                c = current.highChild;
            } else {
                if (c == top || current.parent == 0) {
                    return End();
                }
                from = c;
                c = current.parent;
                continue;
            }
        }
        descend = false;
        const LTriHalfSpace& entered = nodes[c];
        // The qualified call picks Accept by the template argument. After a rejection `from`
        // differs from c, so the node's children are passed over and its parent may offer the high
        // child next.
        if (!geometry->acceptEveryNode && !self.Itor::Accept(entered)) {
            // Skip the subtree: move on from c at its parent.
            if (c == top || entered.parent == 0) {
                return End();
            }
            from = c;
            c = entered.parent;
            continue;
        }
        if (entered.list != 0 && geometry->triLists[entered.list] != 0) {
            node = c;
            position = entered.list;
            triangle = &geometry->clipTriangles[geometry->triLists[position]];
            return triangle;
        }
        from = c; // nothing of its own: go on below it
    }
}

const LClipTriangle* LTriHalfSpaceItor::Seek(int32_t from) noexcept {
    return SeekWith(*this, from);
}

int32_t LTriHalfSpaceItor::TriangleIndex() const noexcept {
    if (triangle == nullptr) {
        return 0;
    }
    // Without a tree `position` is the triangle's own index; with one it is a slot in `triLists`.
    return flat ? position : geometry->triLists[position];
}

const LClipTriangle* LTriHalfSpaceItor::End() noexcept {
    node = 0;
    position = 0;
    triangle = nullptr;
    return nullptr;
}

// Repeated here because the base Next would seek with the base Accept, which rejects nothing.
const LClipTriangle* LTriHalfSpaceLineItor::Next() noexcept {
    return NextWith(*this);
}

bool LTriHalfSpaceLineItor::Accept(const LTriHalfSpace& n) const noexcept {
    return n.box.OverlapsSegmentXY(start, end);
}

const LClipTriangle* LTriHalfSpaceLineItor::Start(const LRenderGeometry& store, int32_t nodeIndex,
                                                  const LVector3Dt<double>& segmentStart,
                                                  const LVector3Dt<double>& segmentEnd) noexcept {
    // Stored first, since StartWith may already test the start node against the segment.
    start = segmentStart;
    end = segmentEnd;
    return StartWith(*this, store, nodeIndex);
}

const LClipTriangle* LTriHalfSpaceTriItor::Next() noexcept {
    return NextWith(*this);
}

// Tests whole nodes only, so a triangle handed out may still miss the probe's box.
bool LTriHalfSpaceTriItor::Accept(const LTriHalfSpace& n) const noexcept {
    return n.box.Overlaps(probe.box);
}

const LClipTriangle* LTriHalfSpaceTriItor::Start(const LRenderGeometry& store, int32_t nodeIndex,
                                                 const LClipTriangle& t) noexcept {
    probe = t;
    return StartWith(*this, store, nodeIndex);
}
