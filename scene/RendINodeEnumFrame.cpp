/*
 * Draws the mesh edges and contours of one scene node per call of Proc. Proc pairs the node with
 * its record by a running number; NodeEdges then goes through the faces of each parameter layer,
 * decides per edge which line kinds apply, clips, colours and projects it, and passes it to
 * EmitEdgeSegment. For a silhouette edge, CollectNeighbourFaces first gathers nearby front faces
 * through NeighbourSearch, whose marks hold for one query id. With several workers the same
 * drawing runs in chunks of faces, each on the emission context it is handed. Node records and
 * geometry must be filled before Proc runs.
 */
#include "scene/RendINodeEnumFrame.h"

#include "faces/LFaceLaserParams.h"
#include "platform/host/Node.h"
#include "platform/host/Renderer.h"
#include "scene/EdgeFlags.h"
#include "scene/EmitContours.h"
#include "scene/ExtractionChunks.h"
#include "scene/LLineExtractor.h"
#include "scene/LSceneWalk.h"
#include "scene/RendINodeEnumPass1.h"
#include "system/base/XAString.h"

#include <algorithm>
#include <cmath>

namespace {

using V = LVector3Dt<double>;
using Step = LEmissionContext::NeighbourStep;

/// The local-silhouette search of one query, its recursion unrolled onto `steps` (see the
/// header of CollectNeighbourFaces).
class NeighbourSearch {
public:
    // Steps already on the shared stack lie below `base` and are left alone; listed faces are
    // appended after the caller's `count`.
    NeighbourSearch(LTriVisitQuery& visits, std::vector<Step>& steps, bool sameMaterial, int32_t a,
                    int32_t b, const LFaceData* faces, int32_t numFaces, int32_t* list,
                    int32_t& count, int32_t limit)
        : visits(visits), steps(steps), base(steps.size()), sameMaterial(sameMaterial), a(a), b(b),
          faces(faces), numFaces(numFaces), list(list), count(count), limit(limit) {}

    /// Takes a step on `face` with `budget` (a first or a general one) and everything it leads
    /// to. False when the search stopped at the entry limit.
    bool Walk(int32_t face, int32_t budget, bool first) {
        if (!Enter(face, budget, first)) {
            return !stopped;
        }
        Run();
        return !stopped;
    }

    /// Whether the face has been visited in this query.
    [[nodiscard]] bool Visited(int32_t face) const noexcept {
        // A mark counts only with the current query id, so a new query need not clear the array; a
        // face past the array's end has no mark yet.
        return face < visits.marks.GetCount() && visits.marks[face].query == visits.queryId;
    }

    /// Whether `to` may be entered from `from` for a step with `budget`.
    [[nodiscard]] bool Enterable(int32_t from, int32_t to, int32_t budget) const noexcept {
        if (to < 0 || to >= numFaces) {
            return false;
        }
        // A face is entered again only with more budget than its mark holds, since only then can
        // it lead further; this also makes the search end. A face marked with 1 is refused at 1
        // and taken at 2.
        if (Visited(to) && visits.marks[to].depth >= budget) {
            return false;
        }
        return Joined(from, to);
    }

    /// The same surface: a shared smoothing-group bit, and the same material when asked.
    [[nodiscard]] bool Joined(int32_t from, int32_t to) const noexcept {
        if (sameMaterial && faces[from].materialId != faces[to].materialId) {
            return false;
        }
        return (faces[from].smGroup & faces[to].smGroup) != 0;
    }

    [[nodiscard]] bool Stopped() const noexcept { return stopped; }

private:
    /// The entry of a step: list the face when new and not back-facing, mark it, and push the
    /// step. False when nothing is pushed.
    bool Enter(int32_t face, int32_t budget, bool first) {
        // A full list refuses the step without setting `stopped`, so Walk still reports success;
        // only the entry limit or a mark that cannot be made counts as a failure.
        if (face < 0 || count >= limit || stopped) {
            return false;
        }
        if (entered >= kNeighbourEntryLimit || !MakeMark(face)) {
            stopped = true;
            steps.resize(base);
            return false;
        }
        ++entered;
        // Must come before the mark is written: afterwards Visited is true and the face would not
        // be listed. A face entered again with more budget is already marked, so it is not added
        // here twice.
        if (!Visited(face) && !faces[face].back && count < limit) {
            list[count++] = face;
        }
        visits.marks[face] = LTriVisitedId{visits.queryId, budget};
        steps.push_back(Step{face, budget, first, 0});
        return true;
    }

    /// Makes the mark of `face` exist; marks made here are zero.
    bool MakeMark(int32_t face) {
        const int32_t old = visits.marks.GetCount();
        if (face < old) {
            return true;
        }
        static_cast<void>(visits.marks.EnsureIndex(face));
        if (visits.marks.GetCount() <= face) {
            return false;
        }
        for (int32_t i = old; i <= face; ++i) {
            visits.marks[i] = LTriVisitedId{0, 0};
        }
        return true;
    }

    /// Whether the face has exactly one of the edge's two vertices.
    [[nodiscard]] bool TouchesOneEnd(int32_t face) const noexcept {
        int hits = 0;
        for (const int32_t corner : faces[face].v) {
            hits += corner == a || corner == b ? 1 : 0;
        }
        return hits == 1;
    }

    void Run() {
        while (steps.size() > base) {
            Step& top = steps.back();
            if (top.edge == 3) {
                steps.pop_back();
                continue;
            }
            const int32_t i = top.edge++;
            // Copied out because Enter may push onto `steps` and move its storage, which leaves
            // `top` dangling; the edge counter is advanced beforehand for the same reason.
            const int32_t face = top.face;
            const int32_t budget = top.budget;
            const bool first = top.first;
            const LFaceData& record = faces[face];
            const int32_t next = record.adj[i];
            if (!Enterable(face, next, budget)) {
                continue;
            }
            const bool visible = record.edgeVisible[i];
            // From a first step, a visible edge is free when the face behind it touches the query
            // edge at just one end, which lets the search turn around that vertex; another way out
            // costs 1 of the budget.
            if (first) {
                if (visible && TouchesOneEnd(next)) {
                    static_cast<void>(Enter(next, budget, false));
                } else if (budget > 0) {
                    static_cast<void>(Enter(next, budget - 1, false));
                }
            } else if (!visible) {
                // Past the first step, hidden edges cost nothing while budget is left and visible
                // ones cost 1. At budget 0 a front face behind a hidden edge is still listed, but
                // it gets no mark and no step, so the search goes no further there.
                if (budget > 0) {
                    static_cast<void>(Enter(next, budget, false));
                } else if (!faces[next].back && count < limit) {
                    list[count++] = next;
                }
            } else if (budget > 0) {
                static_cast<void>(Enter(next, budget - 1, false));
            }
        }
    }

    LTriVisitQuery& visits;
    std::vector<Step>& steps;
    size_t base;
    bool sameMaterial;
    int32_t a;
    int32_t b;
    const LFaceData* faces;
    int32_t numFaces;
    int32_t* list;
    int32_t& count;
    int32_t limit;
    int32_t entered = 0;
    bool stopped = false;
};

/// The facing filter: the set draws lines of the face's facing.
bool WantsFacing(uint32_t kinds, bool back) noexcept {
    return (kinds & (back ? kEdgeBackFacing : kEdgeFrontFacing)) != 0;
}

/// Draws one node's mesh edges (steps 5 and 6 of the edge pass).
class NodeEdges {
public:
    NodeEdges(LLineExtractor& x, LEmissionContext& c, const LRenderNode& r)
        : renderer(x), context(c), record(r), geometry(x.geometry),
          faces(&x.geometry.faceData[r.firstFace]), maps(SlotMaps::For(r.mirrored)) {}

    /// Draws the faces `first` to `end` - 1 of the layer. False when the abort byte stopped it.
    bool DrawLayer(const LFaceParamLayer& layer, int32_t first, int32_t end);

private:
    void DrawEdge(const LFaceParamLayer& layer, const LFaceParamRef* refs, int32_t e, int32_t k,
                  const LFaceLaserParams& ps, const LFaceLaserParams& pe,
                  const LFaceLaserParams& p);

    LLineExtractor& renderer;
    LEmissionContext& context;
    const LRenderNode& record;
    LRenderGeometry& geometry;
    const LFaceData* faces;
    SlotMaps maps;
};

bool NodeEdges::DrawLayer(const LFaceParamLayer& layer, int32_t first, int32_t end) {
    const LFaceParamRef* refs = layer.GetRefs(record.numFaces);
    end = std::min(end, record.numFaces);
    for (int32_t e = std::max(first, 0); e < end; ++e) {
        if (geometry.Aborted()) {
            return false;
        }
        const LFaceData& face = faces[e];
        if (face.culled || face.nullFace) {
            continue;
        }
        // `pv` carries each edge's end over as the next one's start, which saves a lookup: k = 0,
        // 1, 2 take corners 0-1, 1-2 and 2-0. `maps` turns the corner into the slot that fits the
        // node's mirroring.
        const LFaceLaserParams* pv = layer.Lookup(refs, e, kPartVertex0 + maps.vertex[0]);
        for (int32_t k = 0; k < 3; ++k) {
            const LFaceLaserParams* ps = pv;
            const LFaceLaserParams* pe =
                layer.Lookup(refs, e, kPartVertex0 + maps.vertex[(k + 1) % 3]);
            const LFaceLaserParams* p = layer.Lookup(refs, e, kPartEdge0 + maps.edge[k]);
            pv = pe;
            DrawEdge(layer, refs, e, k, *ps, *pe, *p);
        }
    }
    return true;
}

void NodeEdges::DrawEdge(const LFaceParamLayer& layer, const LFaceParamRef* refs, int32_t e,
                         int32_t k, const LFaceLaserParams& ps, const LFaceLaserParams& pe,
                         const LFaceLaserParams& p) {
    const LFaceData& face = faces[e];
    uint32_t kinds = static_cast<uint32_t>(p.edgeKinds);
    if (!WantsFacing(kinds, face.back)) {
        return;
    }

    // The neighbour across the edge.
    int32_t id = face.materialId;
    bool neighbourBack = face.back;
    int32_t neighbourId = face.materialId;
    bool smooth = true;
    const int32_t n = face.adj[k];
    if (n >= 0) {
        const LFaceData& other = faces[n];
        neighbourBack = other.back;
        neighbourId = other.materialId;
        smooth = (face.smGroup & other.smGroup) != 0;
        const int32_t otherEdge = face.adjEdge[k];
        const LFaceLaserParams* q = refs != nullptr && otherEdge >= 0
                                        ? layer.Lookup(refs, n, kPartEdge0 + maps.edge[otherEdge])
                                        : layer.Lookup(nullptr, n, kPartEdge0);
        if (!other.nullFace && WantsFacing(static_cast<uint32_t>(q->edgeKinds), other.back)) {
            id = std::max(id, neighbourId);
            // One face gives up the one-sided kinds that both sets want, so the pair does not draw
            // them twice: a back face yields to a front one, and with equal facing the higher
            // index yields. With faces 3 and 7 both front-facing, 7 drops them and 3 keeps them.
            if ((!other.back && face.back) || (other.back == face.back && n < e)) {
                kinds &= ~(static_cast<uint32_t>(q->edgeKinds) & kEdgeOneSidedKinds);
            }
        }
    }

    // The flag word.
    uint32_t flags = kEdgeBase;
    if (face.edgeVisible[k]) {
        flags |= kEdgeMaxDefined;
    }
    flags |= face.back ? kEdgeBackFacing : kEdgeFrontFacing;
    if (n < 0) {
        flags |= kEdgeBoundary;
    } else {
        // Only the front face of a front-back pair gets the fold bits, so the back face does not
        // report the same fold again.
        if (!face.back && neighbourBack) {
            flags |= kEdgeFoldKinds;
        }
        if (!smooth) {
            flags |= kEdgeCrease;
        }
        if (face.materialId != neighbourId) {
            flags |= kEdgeMaterialChange;
        }
        // The separate fold bits are kept only when the set wants some of kEdgeFoldKinds but not
        // all; with none or all wanted they shrink to kEdgeFold.
        if ((flags & kEdgeFold) != 0) {
            const uint32_t foldKinds = kinds & kEdgeFoldKinds;
            if (foldKinds == 0 || foldKinds == kEdgeFoldKinds) {
                flags = (flags & ~kEdgeFoldKinds) | kEdgeFold;
            }
        }
    }
    if (!EdgeFlagsWanted(flags, kinds)) {
        return;
    }

    // Corners that want repeated points.
    const int32_t a = face.v[k];
    const int32_t b = face.v[(k + 1) % 3];
    if (p.creaseRepeatOn && p.creaseRepeat > 0) {
        // With hardCount 2 and creaseExtra 2 (and creaseExtraOn), the vertex is a corner for an
        // edge that is not a crease, but not for a crease; from 3 up it is one for both.
        const auto corner = [&](int32_t vertex) {
            const int32_t hard = geometry.vertData[record.firstVert + vertex].hardCount;
            return hard >= 3 ||
                   (p.creaseExtraOn && (flags & kEdgeCrease) == 0 && hard >= p.creaseExtra);
        };
        if (corner(a)) {
            flags |= kEdgeStartCorner;
        }
        if (corner(b)) {
            flags |= kEdgeEndCorner;
        }
    }

    // Copies, since clipping may shorten the line while other edges still read the shared
    // vertices. The clip works in camera space, so it comes before the projection.
    V start = geometry.vectors[record.firstVector + a];
    V end = geometry.vectors[record.firstVector + b];
    if (!face.inside && !renderer.ClipToFrustum(start, end, flags)) {
        return;
    }

    // Colour: the set's base colour, then shaded and vertex colours; the last one wins.
    context.SetLineColor(context.CachedLineColor(record.nodeNumber, p.color, id));
    const int32_t shaded = record.ShadedRun(p.color.source);
    if (shaded > 0) {
        context.SetLineColorRange(geometry.colors[shaded + a], geometry.colors[shaded + b]);
    }
    if (p.color.useVertexColor && record.firstVertexColorFace > 0) {
        const TVFace& tv = geometry.tvFaces[record.firstVertexColorFace + e];
        context.SetLineColorRange(
            geometry.colors[record.firstVertexColor + static_cast<int32_t>(tv.t[k])],
            geometry.colors[record.firstVertexColor + static_cast<int32_t>(tv.t[(k + 1) % 3])]);
    }

    V screenStart;
    V screenEnd;
    renderer.CameraToScreen(screenStart, start);
    renderer.CameraToScreen(screenEnd, end);
    const double minLength = renderer.cvtPars.o_max_epsilon_minlen;
    // The line stays when either axis reaches the minimum; its true length is not asked. With a
    // minimum of 2, a 1.5 by 1.5 line is dropped though it is about 2.1 long. The negated form
    // also drops a line whose differences are NaN.
    if (!(std::fabs(screenEnd.x - screenStart.x) >= minLength ||
          std::fabs(screenEnd.y - screenStart.y) >= minLength)) {
        return;
    }

    const int32_t* skip = nullptr;
    // Only a silhouette seen from its front face needs the list. The search starts at the back
    // face behind the edge and collects front faces; one that hit its limit still hands over what
    // it found.
    if ((flags & (kEdgeSilhouette | kEdgeLocalSilhouette)) != 0 && !face.back && n >= 0 &&
        faces[n].back) {
        int32_t count = 0;
        if (!CollectNeighbourFaces(*context.visits, context.steps, p.localSilhouette, p.locSilMatId,
                                   n, a, b, faces, record.numFaces, context.neighbours, count,
                                   LEmissionContext::kNeighbourLimit)) {
            ++context.limitedSearches;
        }
        if (count > 0) {
            context.neighbours[count] = -1;
            skip = context.neighbours;
        }
    }
    EmitEdgeSegment(context, p, ps, pe, record.nodeNumber, e, n, skip, flags, kinds, screenStart,
                    screenEnd);
}

} // namespace

void NextVisitQuery(LTriVisitQuery& visits) noexcept {
    // Unsigned addition lets the id wrap without signed overflow. When it comes round to 0, old
    // marks could match ids about to be used again, so they are reset and counting resumes at 1; 0
    // stays reserved for marks not yet visited.
    visits.queryId = static_cast<int32_t>(static_cast<uint32_t>(visits.queryId) + 1u);
    if (visits.queryId == 0) {
        for (int32_t i = 0; i < visits.marks.GetCount(); ++i) {
            visits.marks[i].query = 0;
        }
        visits.queryId = 1;
    }
}

bool CollectNeighbourFaces(LTriVisitQuery& visits,
                           std::vector<LEmissionContext::NeighbourStep>& steps, int32_t budget,
                           bool sameMaterial, int32_t startFace, int32_t a, int32_t b,
                           const LFaceData* faces, int32_t numFaces, int32_t* list, int32_t& count,
                           int32_t limit) {
    if (startFace < 0 || startFace >= numFaces || count >= limit) {
        return true;
    }
    NextVisitQuery(visits);
    NeighbourSearch search(visits, steps, sameMaterial, a, b, faces, numFaces, list, count, limit);
    if (!search.Walk(startFace, budget, true)) {
        return false;
    }
    const LFaceData& start = faces[startFace];
    // The walk above can leave neighbours out: at budget 0 its first step does not cross a hidden
    // edge, yet here the face behind one starts a first step of its own. A visible edge costs 1,
    // so at budget 0 it is not crossed here either.
    for (int32_t i = 0; i < 3; ++i) {
        const int32_t next = start.adj[i];
        if (next < 0 || next >= numFaces || search.Visited(next) ||
            !search.Joined(startFace, next)) {
            continue;
        }
        bool going = true;
        if (!start.edgeVisible[i]) {
            going = search.Walk(next, budget, true);
        } else if (budget > 0) {
            going = search.Walk(next, budget - 1, true);
        }
        if (!going) {
            return false;
        }
    }
    return true;
}

void RendINodeEnumFrame::Proc(INode* node) {
    ObjectState state;
    if (EvaluateSceneNode(node, walk, state) != LSceneNodeKind::Taken) {
        return;
    }
    // Counted for each taken node, even one that draws nothing, since the number is the record's
    // index. This walk must take nodes in the order renderNodes was filled in; the check of
    // record.node catches a mismatch.
    const int32_t number = ++renderer.nodeNumber;
    if (number >= renderer.renderNodes.GetCount()) {
        return;
    }
    const LRenderNode& record = renderer.renderNodes[number];
    if (record.node != node) {
        return;
    }
    if (walk.progress != nullptr) {
        const XAString<char> title = XAString<char>::Format("Rendering '%s'...", node->GetName());
        walk.progress->SetTitle(title.CStr() != nullptr ? title.CStr() : "");
    }
    if (!record.HasGeometry()) {
        return;
    }
    const LFaceParamStore* store = record.store.Get();
    if (store == nullptr) {
        return;
    }
    const int32_t workers = ResolveWorkerCount(renderer.workerCount);
    if (workers == 1) {
        NodeEdges edges(renderer, context, record);
        for (int32_t l = 0; l < store->GetLayerCount(); ++l) {
            const LFaceParamLayer& layer = store->GetLayerAt(l);
            if (layer.GetSetCount() == 0) {
                continue;
            }
            if (!edges.DrawLayer(layer, 0, record.numFaces)) {
                return;
            }
        }
        EmitNodeContours(context, number);
        return;
    }

    // Chunks of whole faces, in the order of the sequential pass: each layer with sets, then
    // each contour record.
    std::vector<ChunkRange>& chunks = chunkList;
    chunks.clear();
    const int32_t size = ChunkSize(record.numFaces, workers, 256);
    // Splits the node's faces into half-open ranges: 600 faces at size 256 give [0, 256), [256,
    // 512) and [512, 600).
    const auto add = [&](int32_t what) {
        for (int32_t f = 0; f < record.numFaces; f += size) {
            chunks.push_back(ChunkRange{what, f, std::min(f + size, record.numFaces)});
        }
    };
    for (int32_t l = 0; l < store->GetLayerCount(); ++l) {
        if (store->GetLayerAt(l).GetSetCount() != 0) {
            add(l);
        }
    }
    for (int32_t c = 0; c < record.contourCount; ++c) {
        // Negative values stand for contours, so one field tells them from layers: contour 2 is
        // stored as -3, and firstContour - 1 - (-3) gives firstContour + 2 again.
        add(-1 - c);
    }
    renderer.emissionChunks.Run(
        renderer, context, static_cast<int32_t>(chunks.size()),
        [&](LEmissionContext& chunkContext, int32_t i) {
            const ChunkRange& chunk = chunks[static_cast<size_t>(i)];
            if (chunk.what >= 0) {
                // Built per chunk because NodeEdges is tied to one emission context. The result
                // can be dropped: a later edge chunk checks for an abort before its first face.
                NodeEdges edges(renderer, chunkContext, record);
                static_cast<void>(
                    edges.DrawLayer(store->GetLayerAt(chunk.what), chunk.first, chunk.end));
            } else {
                EmitContours(chunkContext, number,
                             renderer.geometry.contours[record.firstContour - 1 - chunk.what],
                             chunk.first, chunk.end);
            }
        });
}
