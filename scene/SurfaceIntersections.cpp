#include "scene/SurfaceIntersections.h"

#include "faces/LFaceLaserParams.h"
#include "platform/host/TriangleMath.h"
#include "scene/EdgeFlags.h"
#include "scene/ExtractionChunks.h"
#include "scene/LEmissionContext.h"
#include "scene/LLineExtractor.h"
#include "scene/TriangleIntersection.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace {

using V = LVector3Dt<double>;

/// The intersection set of the clip triangle's face, or null.
const LFaceLaserParams* SetOf(const LLineExtractor& x, const LClipTriangle& t) noexcept {
    const LRenderNode& node = x.renderNodes[t.owner];
    return x.geometry.faceData[node.firstFace + t.face].isectParams;
}

/// Whether the triangle takes part with `set` (its own intersection set, or null).
bool TakesPart(const LClipTriangle& t, const LFaceLaserParams* set) noexcept {
    if (set == nullptr || t.nullFace) {
        return false;
    }
    const uint32_t kinds = static_cast<uint32_t>(set->edgeKinds);
    return (kinds & (t.backFacing ? kEdgeBackFacing : kEdgeFrontFacing)) != 0;
}

/// The weights of the screen point `p` of clip triangle `c` relative to the three corners of
/// c's face (slot order). A face that no view plane cut is its clip triangle, and the weights
/// are barycentric in c's screen triangle (x and y, single precision). A face cut into pieces
/// has clip triangles whose corners are not its own; there the point goes back to camera space
/// and takes its barycentric weights in the face's camera-space triangle, whose corners may lie
/// beyond the view.
Point3 FaceWeights(const LLineExtractor& x, const LClipTriangle& c, const LRenderNode& node,
                   const LFaceData& face, const V& p) {
    if (face.inside) {
        const auto flat = [](const V& v) {
            return Point3(static_cast<float>(v.x), static_cast<float>(v.y), 0.0f);
        };
        return BaryCoords(flat(c.v[0]), flat(c.v[1]), flat(c.v[2]), flat(p));
    }
    const LXArray<LVector3Dt<double>>& vectors = x.geometry.vectors;
    const V& q0 = vectors[node.firstVector + face.v[0]];
    const V& q1 = vectors[node.firstVector + face.v[1]];
    const V& q2 = vectors[node.firstVector + face.v[2]];
    V point;
    x.ScreenToCamera(point, p);
    const V n = (q1 - q0).Cross(q2 - q0);
    const double area = n.Dot(n);
    if (!(area > 0.0) || !std::isfinite(area)) {
        return Point3(1.0f / 3.0f, 1.0f / 3.0f, 1.0f / 3.0f);
    }
    const double w0 = (q1 - point).Cross(q2 - point).Dot(n) / area;
    const double w1 = (q2 - point).Cross(q0 - point).Dot(n) / area;
    return Point3(static_cast<float>(w0), static_cast<float>(w1),
                  static_cast<float>(1.0 - w0 - w1));
}

/// The blend of the three corner colours `run` + `index[k]` of c's face at the screen point `p`.
LZdvXColor BlendAt(const LLineExtractor& x, const LClipTriangle& c, const LRenderNode& node,
                   const LFaceData& face, int32_t run, const int32_t (&index)[3], const V& p) {
    const Point3 w = FaceWeights(x, c, node, face, p);
    const LXArray<LZdvXColor>& colors = x.geometry.colors;
    return BlendColors3(colors[run + index[0]], colors[run + index[1]], colors[run + index[2]], w.x,
                        w.y, w.z);
}

/// The candidates of a probe triangle in the tree's order: the tile index's for its box when
/// the index is usable; else those of the tree laid out flat (LTriangleBoxes.h), whose node and
/// triangle boxes drop candidates whose exact box test would fail before their clip triangles
/// are read; else the tree walk's. Every triangle whose box meets the probe's is among them.
class ProbeWalk {
public:
    const LClipTriangle* First(const LRenderGeometry& store, const LClipTriangle& probe,
                               std::vector<int32_t>& ranks) {
        geometry = &store;
        candidates = &ranks;
        cursor = 0;
        if (store.TilesUsable() && store.tiles.BoxCandidates(probe.box, ranks)) {
            mode = Mode::Tiles;
            return Next();
        }
        if (store.treeBoxes.Ready() && !store.acceptEveryNode) {
            mode = Mode::Flat;
            return Triangle(flat.Start(store.treeBoxes, probe.box));
        }
        mode = Mode::Tree;
        return tree.Start(store, 1, probe);
    }

    const LClipTriangle* Next() noexcept {
        switch (mode) {
        case Mode::Tiles:
            if (cursor >= candidates->size()) {
                return nullptr;
            }
            return &geometry->clipTriangles[geometry->tiles.TriangleAt((*candidates)[cursor++])];
        case Mode::Flat:
            return Triangle(flat.Next());
        case Mode::Tree:
            return tree.Next();
        }
        return nullptr;
    }

private:
    enum class Mode { Tree, Tiles, Flat };

    const LClipTriangle* Triangle(int32_t index) const noexcept {
        return index != 0 ? &geometry->clipTriangles[index] : nullptr;
    }

    const LRenderGeometry* geometry = nullptr;
    const std::vector<int32_t>* candidates = nullptr;
    Mode mode = Mode::Tree;
    size_t cursor = 0; ///< the next of the tile candidates
    LTriangleBoxes::Walk flat;
    LTriHalfSpaceTriItor tree;
};

class Intersections {
public:
    explicit Intersections(LEmissionContext& c)
        : context(c), x(c.extractor), geometry(c.extractor.geometry),
          minLength(c.extractor.cvtPars.o_max_epsilon_minlen) {}

    /// False when the abort byte stopped the pass.
    bool Probe(const LClipTriangle& g);

private:
    void Emit(const LClipTriangle& c, const LFaceLaserParams& set, const V& x0, const V& x1);

    LEmissionContext& context;
    const LLineExtractor& x;
    const LRenderGeometry& geometry;
    double minLength;
    ProbeWalk walk;
};

bool Intersections::Probe(const LClipTriangle& g) {
    const LFaceLaserParams* gs = SetOf(x, g);
    if (!TakesPart(g, gs) || !gs->isectGenerate) {
        return true;
    }
    for (const LClipTriangle* r = walk.First(geometry, g, context.probeCandidates); r != nullptr;
         r = walk.Next()) {
        if (geometry.Aborted()) {
            return false;
        }
        // The exact box test first: it reads the candidate alone.
        if (!g.box.Overlaps(r->box)) {
            continue;
        }
        const LFaceLaserParams* rs = SetOf(x, *r);
        if (!TakesPart(*r, rs) || !rs->isectReceive) {
            continue;
        }
        if (rs->isectGenerate && gs->isectReceive && g.owner >= r->owner) {
            if (g.owner > r->owner || g.face >= r->face ||
                std::find(std::begin(r->neighbours), std::end(r->neighbours), g.face) !=
                    std::end(r->neighbours)) {
                continue;
            }
        }
        V x0;
        V x1;
        ++context.pairsTested;
        if (!IntersectTriangleTriangle(x.cvtPars, g.v, r->v, x0, x1, x.perspective)) {
            continue;
        }
        ++context.pairsFound;
        if (!(std::fabs(x1.x - x0.x) >= minLength || std::fabs(x1.y - x0.y) >= minLength)) {
            continue;
        }
        bool chooseG = false;
        if (gs->isectPriority != rs->isectPriority) {
            chooseG = gs->isectPriority > rs->isectPriority;
        } else {
            chooseG = x.renderNodes[g.owner].size < x.renderNodes[r->owner].size;
        }
        if (chooseG) {
            Emit(g, *gs, x0, x1);
        } else {
            Emit(*r, *rs, x0, x1);
        }
    }
    return !geometry.Aborted();
}

void Intersections::Emit(const LClipTriangle& c, const LFaceLaserParams& set, const V& x0,
                         const V& x1) {
    const LRenderNode& node = x.renderNodes[c.owner];
    context.SetLineColor(context.CachedLineColor(c.owner, set.color, c.materialId));
    const LFaceData& face = geometry.faceData[node.firstFace + c.face];
    const int32_t shaded = node.ShadedRun(set.color.source);
    if (shaded > 0) {
        context.SetLineColorRange(BlendAt(x, c, node, face, shaded, face.v, x0),
                                  BlendAt(x, c, node, face, shaded, face.v, x1));
    }
    if (set.color.useVertexColor && node.firstVertexColorFace > 0) {
        const TVFace& tv = geometry.tvFaces[node.firstVertexColorFace + c.face];
        const int32_t index[3] = {static_cast<int32_t>(tv.t[0]), static_cast<int32_t>(tv.t[1]),
                                  static_cast<int32_t>(tv.t[2])};
        context.SetLineColorRange(BlendAt(x, c, node, face, node.firstVertexColor, index, x0),
                                  BlendAt(x, c, node, face, node.firstVertexColor, index, x1));
    }
    const uint32_t flags = kEdgeVisible | kEdgeMayBeHidden | kEdgeIntersection |
                           (c.backFacing ? kEdgeBackFacing : kEdgeFrontFacing);
    EmitEdgeSegment(context, set, set, set, c.owner, c.face, -1, nullptr, flags,
                    static_cast<uint32_t>(set.edgeKinds), x0, x1);
}

} // namespace

void ComputeSurfaceIntersections(LEmissionContext& context, int32_t first, int32_t end) {
    const LRenderGeometry& geometry = context.extractor.geometry;
    const int32_t count = geometry.clipTriangles.GetCount();
    if (count <= 1) {
        return;
    }
    first = std::max(first, 1);
    end = std::min(end, count);
    Intersections pass(context);
    for (int32_t i = first; i < end; ++i) {
        if (geometry.Aborted() || !pass.Probe(geometry.clipTriangles[i])) {
            return;
        }
    }
}

void ComputeSurfaceIntersections(LEmissionContext& context) {
    ComputeSurfaceIntersections(context, 1, std::numeric_limits<int32_t>::max());
}

void ComputeSurfaceIntersections(LLineExtractor& x, LEmissionContext& context) {
    const int32_t workers = ResolveWorkerCount(x.workerCount);
    const int32_t count = x.geometry.clipTriangles.GetCount() - 1;
    if (workers == 1 || count < 2) {
        ComputeSurfaceIntersections(context);
        return;
    }
    const int32_t size = ChunkSize(count, workers, 64);
    const int32_t chunks = (count + size - 1) / size;
    x.emissionChunks.Run(x, context, chunks, [size](LEmissionContext& chunk, int32_t i) {
        const int32_t first = 1 + i * size;
        ComputeSurfaceIntersections(chunk, first, first + size);
    });
}
