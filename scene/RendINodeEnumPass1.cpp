#include "scene/RendINodeEnumPass1.h"

#include "faces/LVorpaneFaceData.h"
#include "faces/LVorpaneXTCObject.h"
#include "platform/host/Adjacency.h"
#include "platform/host/Node.h"
#include "scene/ExtractionChunks.h"
#include "scene/LLineExtractor.h"
#include "scene/LSceneWalk.h"
#include "scene/ShadePointColor.h"
#include "system/base/SaturatingCast.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>

namespace {

using V = LVector3Dt<double>;

// Outcode bits of the view planes.
constexpr int32_t kOutXMin = 0x1;
constexpr int32_t kOutXMax = 0x10;
constexpr int32_t kOutYMax = 0x100;
constexpr int32_t kOutYMin = 0x1000;
constexpr int32_t kOutNear = 0x10000;
constexpr int32_t kOutFar = 0x100000;

// Occluder bits of a face record.
constexpr int32_t kTreeFront = 0x1;
constexpr int32_t kTreeBack = 0x2;
constexpr int32_t kHidesFront = 0x4;
constexpr int32_t kHidesBack = 0x8;
constexpr int32_t kOccluderAll = 0xF;

// A node's visibility below this drops it from the frame.
constexpr float kMinVisibility = 0.1f;

// The smallest ranges of a node's vertices and faces that the workers take apart.
constexpr int32_t kMinVerticesPerRange = 4096;
constexpr int32_t kMinFacesPerRange = 1024;

/// The render mesh of a node, deleted at the end when the object says so.
struct RenderMesh {
    Mesh* mesh = nullptr;
    BOOL needDelete = FALSE;

    RenderMesh() = default;
    RenderMesh(const RenderMesh&) = delete;
    RenderMesh& operator=(const RenderMesh&) = delete;
    ~RenderMesh() {
        if (needDelete && mesh != nullptr) {
            delete mesh;
        }
    }
};

/// Whether the set's edge kinds enable front-facing lines with some but not all of fold,
/// silhouette and local silhouette: its silhouette tests need the node's own front faces.
bool WantsOwnFrontFaces(const LFaceLaserParams& p) {
    const int32_t fold = p.edgeKinds & 0x7;
    return (p.edgeKinds & LFaceLaserParams::kFrontfacing) != 0 && fold != 0 && fold != 0x7;
}

/// The sets of a layer as the optional data reads them: a per-face layer whose record count
/// differs from the mesh's face count has none.
int32_t UsableSetCount(const LFaceParamLayer& layer, int32_t numFaces) {
    if (layer.IsPerFace() && layer.GetRecordCount() != numFaces) {
        return 0;
    }
    return layer.GetSetCount();
}

/// A hard edge found by the face pass: its two vertices (node-local), recorded at both.
struct HardEdge {
    int32_t a;
    int32_t b;
};

/// One node's collection: the steps of the scene collection on the node's render mesh. The
/// sequential path runs `Collect`; the workers run the same steps on ranges of vertices and
/// faces (see RendINodeEnumPass1::Finish).
class NodeCollector {
public:
    NodeCollector(LLineExtractor& x, const LSceneWalk& w, INode* n, Object* o, LRenderNode& r,
                  const Mesh& m)
        : renderer(x), geometry(x.geometry), walk(w), node(n), object(o), record(r), mesh(m),
          maps(SlotMaps::For(r.mirrored)), numVerts(m.getNumVerts()), numFaces(m.getNumFaces()),
          store(r.store.Get()) {}

    /// The whole collection of the node, on the calling thread.
    void Collect(const Matrix3& objectToWorld);

    /// The node's runs of `points`, `vectors`, `vertData` and `faceData`; false when a store
    /// cannot grow.
    bool AllocateRuns();
    /// Transforms vertices begin .. end - 1 into camera space with their outcodes, growing
    /// `box` over them.
    void TransformVertices(const Matrix3& objectToCamera, int32_t begin, int32_t end,
                           LBoundBox3D& box);
    /// The face records of faces begin .. end - 1. Hard edges go to `hardEdges` in face order
    /// when given, else straight to the vertices. False when aborted.
    bool SetFaces(const AdjFaceList& adjacency, int32_t begin, int32_t end,
                  std::vector<HardEdge>* hardEdges);
    /// Records the hard edges at both of their vertices, in order.
    void RecordHardEdges(const std::vector<HardEdge>& hardEdges);
    void RecordHardEdges(const HardEdge& edge);
    void AssignParameterSets();
    /// Whether some face of the node may enter the triangle tree.
    [[nodiscard]] bool EntersTree() const;
    /// The clip triangles of faces begin .. end - 1, into `buffer` when given, else the store.
    /// False when aborted.
    bool AddClipTriangles(int32_t begin, int32_t end, LClipTriangleBuffer* buffer);
    /// The contour sources, vertex colours and shaded colours: from the mesh and the host
    /// alone, so the calling thread collects them while the workers wait for the geometry.
    void CollectMeshColours(const Matrix3& objectToWorld);

private:
    bool Aborted() const { return geometry.Aborted(); }
    /// The corners of face `f` in slot order; false (and no corners) when an index lies
    /// outside the mesh.
    bool SlotCorners(int32_t f, int32_t (&corners)[3]) const;
    void SetFace(const AdjFaceList& adjacency, int32_t f, LFaceData& face,
                 std::vector<HardEdge>* hardEdges);
    void CollectContours(const Matrix3& objectToWorld);
    void CollectVertexColours();
    void CollectShadedColours();
    /// Copies the map faces of `channel` in slot order into `tvFaces` from `first`; false when
    /// an index lies outside the channel's `count` map vertices.
    bool CopyMapFaces(int32_t channel, int32_t count, int32_t first);
    /// The neighbour across mesh edge `edge` of face `f`: -1 none or outside the faces.
    int32_t Neighbour(const AdjFaceList& adjacency, int32_t f, int32_t edge) const;

    LLineExtractor& renderer;
    LRenderGeometry& geometry;
    const LSceneWalk& walk;
    INode* node;
    Object* object;
    LRenderNode& record;
    const Mesh& mesh;
    SlotMaps maps;
    int32_t numVerts;
    int32_t numFaces;
    const LFaceParamStore* store;
};

int32_t NodeCollector::Neighbour(const AdjFaceList& adjacency, int32_t f, int32_t edge) const {
    const DWORD n = adjacency[f].f[edge];
    if (n == UNDEFINED || n >= static_cast<DWORD>(numFaces)) {
        return -1;
    }
    return static_cast<int32_t>(n);
}

bool NodeCollector::AllocateRuns() {
    const int32_t firstPoint = geometry.points.Alloc(numVerts);
    const int32_t firstVector = geometry.vectors.Alloc(numVerts);
    const int32_t firstVert = geometry.vertData.Alloc(numVerts);
    if (firstPoint == 0 || firstVector == 0 || firstVert == 0) {
        return false;
    }
    record.numVerts = numVerts;
    record.firstPoint = firstPoint;
    record.firstVector = firstVector;
    record.firstVert = firstVert;
    const int32_t firstFace = geometry.faceData.Alloc(numFaces);
    if (firstFace == 0) {
        return false;
    }
    record.numFaces = numFaces;
    record.firstFace = firstFace;
    return true;
}

void NodeCollector::TransformVertices(const Matrix3& objectToCamera, int32_t begin, int32_t end,
                                      LBoundBox3D& box) {
    if (begin >= end) {
        return;
    }
    objectToCamera.TransformPoints(mesh.getVertPtr(begin),
                                   &geometry.points[record.firstPoint + begin], end - begin);
    // The side planes, then depth: the near bit comes from the plane that clips in front (the
    // implicit near plane of a perspective view without near and far planes too, so that a
    // face with a corner at or behind the eye is never taken as inside and left unclipped);
    // the far bit only while the far plane is on.
    struct PlaneBit {
        const LClipPlane* plane;
        int32_t bit;
    };
    const PlaneBit planes[] = {
        {&renderer.viewPlanes[LLineExtractor::XMinPlane], kOutXMin},
        {&renderer.viewPlanes[LLineExtractor::XMaxPlane], kOutXMax},
        {&renderer.viewPlanes[LLineExtractor::YMaxPlane], kOutYMax},
        {&renderer.viewPlanes[LLineExtractor::YMinPlane], kOutYMin},
        {renderer.FrontPlane(), kOutNear},
        {renderer.nearFarEnabled ? &renderer.viewPlanes[LLineExtractor::FarPlane] : nullptr,
         kOutFar},
    };
    for (int32_t i = begin; i < end; ++i) {
        const Point3& p = geometry.points[record.firstPoint + i];
        V& v = geometry.vectors[record.firstVector + i];
        v = V(p.x, p.y, p.z);
        int32_t outcode = 0;
        for (const PlaneBit& plane : planes) {
            if (plane.plane != nullptr && plane.plane->IsOutside(v)) {
                outcode |= plane.bit;
            }
        }
        LVertData& data = geometry.vertData[record.firstVert + i];
        data = LVertData{};
        data.outcode = outcode;
        box.Extend(v);
    }
}

bool NodeCollector::SlotCorners(int32_t f, int32_t (&corners)[3]) const {
    const Face& source = mesh.getFace(f);
    for (int k = 0; k < 3; ++k) {
        const DWORD corner = source.getVert(maps.vertex[k]);
        if (corner >= static_cast<DWORD>(numVerts)) {
            return false;
        }
        corners[k] = static_cast<int32_t>(corner);
    }
    return true;
}

void NodeCollector::SetFace(const AdjFaceList& adjacency, int32_t f, LFaceData& face,
                            std::vector<HardEdge>* hardEdges) {
    face = LFaceData{};
    const Face& source = mesh.getFace(f);
    face.face = f;
    face.smGroup = source.getSmGroup();
    face.materialId = static_cast<int32_t>(source.getMatID());
    for (int k = 0; k < 3; ++k) {
        face.adj[k] = -1;
        face.adjEdge[k] = -1;
    }
    if (!SlotCorners(f, face.v)) {
        // A dead face: no pass reads its corners.
        face.v[0] = face.v[1] = face.v[2] = 0;
        face.culled = true;
        face.nullFace = true;
        return;
    }

    int32_t sum = 0;
    for (int k = 0; k < 3; ++k) {
        sum += geometry.vertData[record.firstVert + face.v[k]].outcode;
    }
    face.culled = ((sum + 0x111111) & 0x444444) != 0;
    face.inside = !face.culled && (sum & 0x333333) == 0;

    for (int k = 0; k < 3; ++k) {
        const int32_t n = Neighbour(adjacency, f, maps.edge[k]);
        face.adj[k] = n;
        face.edgeVisible[k] = source.getEdgeVis(maps.edge[k]) != 0;
        if (n < 0) {
            continue;
        }
        for (int j = 2; j >= 0; --j) {
            if (Neighbour(adjacency, n, maps.edge[j]) == f) {
                face.adjEdge[k] = j;
                break;
            }
        }
        if (face.adjEdge[k] >= 0 && mesh.getFace(n).getEdgeVis(maps.edge[face.adjEdge[k]]) != 0) {
            face.edgeVisible[k] = true;
        }
    }

    const V& p0 = geometry.vectors[record.firstVector + face.v[0]];
    const V& p1 = geometry.vectors[record.firstVector + face.v[1]];
    const V& p2 = geometry.vectors[record.firstVector + face.v[2]];
    const V n = (p1 - p0).Cross(p2 - p1);
    if (renderer.perspective) {
        face.back = n.Dot(p0 + V(renderer.offsetX, renderer.offsetY, 0.0)) >= 0.0;
    } else {
        face.back = n.z <= 0.0;
    }
    // Null when its area is negligible against the square of its longest edge: |n| is twice the
    // area, so the test holds at every scale (a 1 mm face in metres is as whole as a 1 m one).
    const double eps = renderer.cvtPars.o_max_epsilon_face_null;
    const double longestSq =
        std::max({(p1 - p0).LengthSq(), (p2 - p1).LengthSq(), (p0 - p2).LengthSq()});
    face.nullFace = eps >= 0.0 && n.LengthSq() <= eps * eps * longestSq * longestSq;

    if (face.nullFace) {
        return;
    }
    for (int k = 0; k < 3; ++k) {
        const int32_t n2 = face.adj[k];
        if (n2 < 0 || n2 >= f || (face.smGroup & mesh.getFace(n2).getSmGroup()) != 0) {
            continue;
        }
        const HardEdge edge{face.v[k], face.v[(k + 1) % 3]};
        if (hardEdges != nullptr) {
            hardEdges->push_back(edge);
        } else {
            RecordHardEdges(edge);
        }
    }
}

void NodeCollector::RecordHardEdges(const HardEdge& edge) {
    RecordHardEdge(geometry.vertData[record.firstVert + edge.a], edge.b);
    RecordHardEdge(geometry.vertData[record.firstVert + edge.b], edge.a);
}

void NodeCollector::RecordHardEdges(const std::vector<HardEdge>& hardEdges) {
    for (const HardEdge& edge : hardEdges) {
        RecordHardEdges(edge);
    }
}

bool NodeCollector::SetFaces(const AdjFaceList& adjacency, int32_t begin, int32_t end,
                             std::vector<HardEdge>* hardEdges) {
    for (int32_t f = begin; f < end; ++f) {
        if (Aborted()) {
            return false;
        }
        SetFace(adjacency, f, geometry.faceData[record.firstFace + f], hardEdges);
    }
    return true;
}

void NodeCollector::AssignParameterSets() {
    LFaceData* faces = &geometry.faceData[record.firstFace];
    int32_t mask = 0;
    const int32_t layers = store != nullptr ? store->GetLayerCount() : 0;
    for (int32_t l = 0; l < layers && mask != kOccluderAll; ++l) {
        const LFaceParamLayer& layer = store->GetLayerAt(l);
        if (layer.GetSetCount() == 0) {
            continue;
        }
        const LFaceParamRef* refs = layer.GetRefs(numFaces);
        if (refs != nullptr) {
            for (int32_t f = 0; f < numFaces && mask != kOccluderAll; ++f) {
                const LFaceLaserParams* p = layer.Lookup(refs, f, kPartFace);
                LFaceData& face = faces[f];
                if (p->isectGenerate || p->isectReceive) {
                    if ((p->edgeKinds & LFaceLaserParams::kFrontfacing) != 0) {
                        face.occluder |= kTreeFront;
                    }
                    if ((p->edgeKinds & LFaceLaserParams::kBackfacing) != 0) {
                        face.occluder |= kTreeBack;
                    }
                    if (face.isectParams == nullptr ||
                        p->isectPriority > face.isectParams->isectPriority) {
                        face.isectParams = p;
                    }
                }
                if (p->hideFront) {
                    face.occluder |= kTreeFront | kHidesFront;
                }
                if (p->hideBack) {
                    face.occluder |= kTreeBack | kHidesBack;
                }
                if (WantsOwnFrontFaces(*p)) {
                    mask |= kTreeFront;
                }
            }
            continue;
        }
        const LFaceLaserParams* p = layer.Lookup(nullptr, 0, kPartFace);
        if (p->isectGenerate || p->isectReceive) {
            if ((p->edgeKinds & LFaceLaserParams::kFrontfacing) != 0) {
                mask |= kTreeFront;
            }
            if ((p->edgeKinds & LFaceLaserParams::kBackfacing) != 0) {
                mask |= kTreeBack;
            }
            for (int32_t f = 0; f < numFaces; ++f) {
                LFaceData& face = faces[f];
                if (face.isectParams == nullptr ||
                    p->isectPriority > face.isectParams->isectPriority) {
                    face.isectParams = p;
                }
            }
        }
        if (p->hideFront) {
            mask |= kTreeFront | kHidesFront;
        }
        if (p->hideBack) {
            mask |= kTreeBack | kHidesBack;
        }
        if (WantsOwnFrontFaces(*p)) {
            mask |= kTreeFront;
        }
    }
    for (int32_t f = 0; f < numFaces; ++f) {
        faces[f].occluder |= mask;
    }
}

bool NodeCollector::EntersTree() const {
    for (int32_t f = 0; f < numFaces; ++f) {
        if ((geometry.faceData[record.firstFace + f].occluder & (kTreeFront | kTreeBack)) != 0) {
            return true;
        }
    }
    return false;
}

bool NodeCollector::AddClipTriangles(int32_t begin, int32_t end, LClipTriangleBuffer* buffer) {
    for (int32_t f = begin; f < end; ++f) {
        if (Aborted()) {
            return false;
        }
        // The record is copied: appending clip triangles never moves it, but the copy keeps
        // the call free of any aliasing with the store.
        const LFaceData face = geometry.faceData[record.firstFace + f];
        if (face.culled) {
            continue;
        }
        const bool enters =
            face.back ? (face.occluder & kTreeBack) != 0 : (face.occluder & kTreeFront) != 0;
        if (!enters) {
            continue;
        }
        const bool hides =
            face.back ? (face.occluder & kHidesBack) != 0 : (face.occluder & kHidesFront) != 0;
        LTrianglePoints corners = {geometry.vectors[record.firstVector + face.v[0]],
                                   geometry.vectors[record.firstVector + face.v[1]],
                                   geometry.vectors[record.firstVector + face.v[2]]};
        if (face.inside) {
            renderer.AddClipTriangle(record.nodeNumber, face, face.materialId, corners, face.back,
                                     face.nullFace, hides, buffer);
        } else {
            renderer.AddClipTriangleClipped(record.nodeNumber, face, face.materialId, corners,
                                            face.back, face.nullFace, hides, buffer);
        }
    }
    return true;
}

bool NodeCollector::CopyMapFaces(int32_t channel, int32_t count, int32_t first) {
    const TVFace* mapFaces = mesh.mapFaces(channel);
    if (mapFaces == nullptr) {
        return false;
    }
    for (int32_t f = 0; f < numFaces; ++f) {
        TVFace& out = geometry.tvFaces[first + f];
        for (int k = 0; k < 3; ++k) {
            const DWORD index = mapFaces[f].t[maps.vertex[k]];
            if (index >= static_cast<DWORD>(count)) {
                return false;
            }
            out.t[k] = index;
        }
    }
    return true;
}

void NodeCollector::CollectContours(const Matrix3& objectToWorld) {
    record.contourCount = 0;
    const int32_t layers = store != nullptr ? store->GetLayerCount() : 0;
    for (int32_t l = 0; l < layers; ++l) {
        const LFaceParamLayer& layer = store->GetLayerAt(l);
        const int32_t sets = UsableSetCount(layer, numFaces);
        const LFaceParamRef* refs = layer.IsPerFace() ? layer.GetRefs(numFaces) : nullptr;
        for (int32_t s = 0; s < sets; ++s) {
            const LFaceLaserParams& set = layer.GetSet(s);
            if ((set.edgeKinds & LFaceLaserParams::kContour) == 0) {
                continue;
            }
            const int32_t axis = set.contour.axis;
            int32_t firstValue = 0;
            int32_t firstTvFace = 0;
            if (axis >= 3 && axis <= 8) {
                firstValue = geometry.values.Alloc(numVerts);
                firstTvFace = geometry.tvFaces.Alloc(numFaces);
                if (firstValue == 0 || firstTvFace == 0) {
                    continue;
                }
                const int component = (axis - 3) % 3;
                for (int32_t i = 0; i < numVerts; ++i) {
                    Point3 p = mesh.getVert(i);
                    if (axis >= 6) {
                        p = p * objectToWorld;
                    }
                    geometry.values[firstValue + i] = p[component];
                }
                for (int32_t f = 0; f < numFaces; ++f) {
                    // The face's corners (a dead face's are 0).
                    int32_t corners[3] = {0, 0, 0};
                    if (!SlotCorners(f, corners)) {
                        corners[0] = corners[1] = corners[2] = 0;
                    }
                    TVFace& out = geometry.tvFaces[firstTvFace + f];
                    for (int k = 0; k < 3; ++k) {
                        out.t[k] = static_cast<DWORD>(corners[k]);
                    }
                }
            } else if (axis >= 0 && axis <= 2) {
                const int32_t channel = set.contour.channel;
                if (!mesh.mapSupport(channel)) {
                    continue;
                }
                const int32_t count = mesh.getNumMapVerts(channel);
                firstValue = geometry.values.Alloc(count);
                firstTvFace = geometry.tvFaces.Alloc(numFaces);
                if (firstValue == 0 || firstTvFace == 0 ||
                    !CopyMapFaces(channel, count, firstTvFace)) {
                    continue;
                }
                const UVVert* mapVerts = mesh.mapVerts(channel);
                for (int32_t i = 0; i < count; ++i) {
                    geometry.values[firstValue + i] = mapVerts[i][axis];
                }
            } else {
                continue;
            }
            const int32_t index = geometry.contours.Alloc(1);
            if (index == 0) {
                continue;
            }
            geometry.contours[index] = LContourData{&set, s, refs, firstValue, firstTvFace};
            if (record.contourCount == 0) {
                record.firstContour = index;
                record.contourCount = 1;
            } else if (index == record.firstContour + record.contourCount) {
                ++record.contourCount;
            }
        }
    }
}

void NodeCollector::CollectVertexColours() {
    if (!mesh.mapSupport(0)) {
        return;
    }
    bool wanted = false;
    const int32_t layers = store != nullptr ? store->GetLayerCount() : 0;
    for (int32_t l = 0; l < layers && !wanted; ++l) {
        const LFaceParamLayer& layer = store->GetLayerAt(l);
        const int32_t sets = UsableSetCount(layer, numFaces);
        for (int32_t s = 0; s < sets && !wanted; ++s) {
            wanted = layer.GetSet(s).color.useVertexColor;
        }
    }
    if (!wanted) {
        return;
    }
    const int32_t count = mesh.getNumMapVerts(0);
    const int32_t firstColour = geometry.colors.Alloc(count);
    const int32_t firstTvFace = geometry.tvFaces.Alloc(numFaces);
    if (firstColour == 0 || firstTvFace == 0 || !CopyMapFaces(0, count, firstTvFace)) {
        return;
    }
    const UVVert* mapVerts = mesh.mapVerts(0);
    for (int32_t i = 0; i < count; ++i) {
        geometry.colors[firstColour + i].SetRGBFloat(mapVerts[i].x, mapVerts[i].y, mapVerts[i].z);
    }
    record.firstVertexColor = firstColour;
    record.firstVertexColorFace = firstTvFace;
    record.perVertexColor = true;
}

void NodeCollector::CollectShadedColours() {
    const LCvtPars& pars = renderer.cvtPars;
    if (walk.previewRender && !pars.o_max_interactive_shading) {
        return;
    }
    bool wanted[3] = {false, false, false}; // sources 5, 6, 7
    const int32_t layers = store != nullptr ? store->GetLayerCount() : 0;
    for (int32_t l = 0; l < layers; ++l) {
        const LFaceParamLayer& layer = store->GetLayerAt(l);
        const int32_t sets = UsableSetCount(layer, numFaces);
        for (int32_t s = 0; s < sets; ++s) {
            const int32_t source = layer.GetSet(s).color.source;
            if (source >= kColorShaded && source <= kColorIlluminatedShadows) {
                wanted[source - kColorShaded] = true;
            }
        }
    }
    if (walk.previewRender) {
        wanted[0] = wanted[0] && pars.o_max_interactive_shaded;
        wanted[1] = wanted[1] && pars.o_max_interactive_illuminated;
        wanted[2] = wanted[2] && pars.o_max_interactive_shadowed;
    }
    int32_t* runs[3] = {&record.firstShaded, &record.firstIlluminated, &record.firstShadowed};
    for (int i = 0; i < 3; ++i) {
        if (!wanted[i] || numVerts == 0) {
            continue;
        }
        const int32_t first = geometry.colors.Alloc(numVerts);
        if (first == 0) {
            continue;
        }
        const int32_t source = kColorShaded + i;
        LShadeRequest request;
        request.abortFlag = &renderer.timeSliceExpired;
        request.view = walk.view;
        request.renderHidden = walk.renderHidden;
        request.selectedOnly = walk.selectedOnly;
        request.t = walk.t;
        request.shadows = source == kColorIlluminatedShadows;
        request.applyMaps = true;
        request.mode = source == kColorShaded ? kShadeModeHeadLight : kShadeModeSceneLights;
        request.materialEditorRender = walk.materialEditorRender;
        request.scene = walk.scene;
        // ShadePointColor only reads the mesh.
        Mesh* shaded = const_cast<Mesh*>(&mesh);
        const bool shadedOk = ShadePointColor(renderer.instances, node, object, shaded, walk.t,
                                              request, &geometry.colors[first], numVerts);
        if (Aborted()) {
            return;
        }
        if (shadedOk) {
            *runs[i] = first;
            record.perVertexColor = true;
        }
    }
}

void NodeCollector::CollectMeshColours(const Matrix3& objectToWorld) {
    CollectContours(objectToWorld);
    CollectVertexColours();
    CollectShadedColours();
}

void NodeCollector::Collect(const Matrix3& objectToWorld) {
    std::unique_ptr<AdjEdgeList> edges;
    std::unique_ptr<AdjFaceList> adjacency;
    try {
        edges = std::make_unique<AdjEdgeList>(mesh);
        adjacency = std::make_unique<AdjFaceList>(mesh, *edges);
    } catch (const std::bad_alloc&) {
        record.node = nullptr;
        return;
    }
    if (!AllocateRuns()) {
        record.node = nullptr;
        return;
    }
    record.box.SetEmpty();
    TransformVertices(objectToWorld * walk.worldToCamera, 0, numVerts, record.box);
    if (!SetFaces(*adjacency, 0, numFaces, nullptr)) {
        return;
    }
    AssignParameterSets();
    if (EntersTree() && !AddClipTriangles(0, numFaces, nullptr)) {
        return;
    }
    CollectMeshColours(objectToWorld);
    if (Aborted()) {
        return;
    }
    record.size = record.box.MaxExtent();
}

/// A node whose host calls are made and whose runs are allocated, its geometry left to the
/// workers: the render mesh stays alive until `Finish` is done with it.
struct PendingNode {
    int32_t number = 0;
    INode* node = nullptr;
    Object* object = nullptr;
    Matrix3 objectToWorld;
    std::unique_ptr<RenderMesh> mesh;
    std::unique_ptr<AdjEdgeList> edges;
    std::unique_ptr<AdjFaceList> adjacency; ///< null when it could not be built
    int32_t firstFaceRange = 0;             ///< its ranges of faces in the work's `faceRanges`
    int32_t faceRangeCount = 0;
    bool entersTree = false;
};

/// The hard edges of a range of faces in face order; `failed` when memory ran short.
struct RangeEdges {
    std::vector<HardEdge> edges;
    bool failed = false;
};

/// A range of a pending node's vertices or faces.
struct Range {
    int32_t node; ///< index in the pending nodes
    int32_t begin;
    int32_t end;
};

/// Makes sure `renderNodes` has an element at `index`: grown with fresh records, the reserve
/// at least twice the capacity.
bool EnsureRecord(XArray<LRenderNode>& nodes, int32_t index) {
    const int32_t old = nodes.GetCount();
    if (old > index) {
        return true;
    }
    if (!nodes.SetSize(index + 1)) {
        return false;
    }
    if (nodes.GetReserve() < nodes.GetCapacity() && nodes.GetCapacity() <= INT32_MAX / 2) {
        static_cast<void>(nodes.SetReserve(2 * nodes.GetCapacity()));
    }
    for (int32_t i = old; i <= index; ++i) {
        nodes[i].Reset();
    }
    return true;
}

/// Appends the clip triangles of the buffers to the store in buffer order, copied on the
/// workers; counts every one that could not be kept as failed. `offsets` has a place for each
/// buffer.
void AppendClipTriangles(LRenderGeometry& geometry, LExtractionWorkers& pool, int32_t workers,
                         const std::vector<LClipTriangleBuffer>& clipBuffers,
                         std::vector<int32_t>& offsets) {
    int64_t total = 0;
    for (size_t i = 0; i < clipBuffers.size(); ++i) {
        geometry.failedClipTriangles = SaturateToInt32(
            static_cast<double>(geometry.failedClipTriangles) + clipBuffers[i].failed);
        offsets[i] = static_cast<int32_t>(std::min<int64_t>(total, INT32_MAX));
        total += static_cast<int64_t>(clipBuffers[i].triangles.size());
    }
    if (total == 0) {
        return;
    }
    const int32_t first =
        total < INT32_MAX ? geometry.clipTriangles.Alloc(static_cast<int32_t>(total)) : 0;
    if (first == 0) {
        geometry.failedClipTriangles = SaturateToInt32(
            static_cast<double>(geometry.failedClipTriangles) + static_cast<double>(total));
        return;
    }
    pool.Run(workers, static_cast<int32_t>(clipBuffers.size()), [&](int32_t i) {
        const std::vector<LClipTriangle>& triangles = clipBuffers[static_cast<size_t>(i)].triangles;
        if (triangles.empty()) {
            return;
        }
        std::copy(triangles.begin(), triangles.end(),
                  &geometry.clipTriangles[first + offsets[static_cast<size_t>(i)]]);
    });
}

} // namespace

/// The nodes left to the workers and the work space of `Finish`.
struct RendINodeEnumPass1::Deferred {
    std::vector<std::unique_ptr<PendingNode>> pending;
    std::vector<Range> vertexRanges;
    std::vector<LBoundBox3D> boxes; ///< per range of vertices
    std::vector<Range> faceRanges;
    std::vector<RangeEdges> hardEdges;            ///< per range of faces
    std::vector<LClipTriangleBuffer> clipBuffers; ///< per range of faces
    std::vector<int32_t> offsets;                 ///< per range of faces, in the appended run
};

void RecordHardEdge(LVertData& vertex, int32_t other) noexcept {
    if (vertex.hardCount >= 3 || vertex.hardCount < 0) {
        return;
    }
    for (int32_t i = 0; i < vertex.hardCount; ++i) {
        if (vertex.hardNeighbours[i] == other) {
            return;
        }
    }
    vertex.hardNeighbours[vertex.hardCount++] = other;
}

RendINodeEnumPass1::RendINodeEnumPass1(LLineExtractor& renderer, const LSceneWalk& walk,
                                       LExtractionWorkers* pool, int32_t workers)
    : renderer(renderer), walk(walk), pool(pool), workers(pool != nullptr ? workers : 1),
      deferred(std::make_unique<Deferred>()) {}

RendINodeEnumPass1::~RendINodeEnumPass1() = default;

void RendINodeEnumPass1::Proc(INode* node) {
    LRenderGeometry& geometry = renderer.geometry;
    if (geometry.Aborted()) {
        return;
    }
    ObjectState state;
    const LSceneNodeKind kind = EvaluateSceneNode(node, walk, state);
    if (kind == LSceneNodeKind::Light) {
        ++renderer.lightCount;
        return;
    }
    if (kind != LSceneNodeKind::Taken) {
        return;
    }
    const int32_t number = ++renderer.nodeNumber;
    if (!EnsureRecord(renderer.renderNodes, number)) {
        return;
    }
    LRenderNode& record = renderer.renderNodes[number];
    record.Reset();
    if (node->GetVisibility(walk.t) < kMinVisibility) {
        return;
    }
    record.node = node;
    record.nodeNumber = number;
    record.colorTable.Build(geometry, node);

    const Matrix3 objectToWorld = node->GetObjTMAfterWSM(walk.t);
    record.mirrored = HasNegativeParity(objectToWorld);

    Object* object = state.obj;
    auto* geom = dynamic_cast<GeomObject*>(object);
    if (geom == nullptr || walk.view == nullptr) {
        return;
    }
    auto mesh = std::make_unique<RenderMesh>();
    mesh->mesh = geom->GetRenderMesh(walk.t, node, *walk.view, mesh->needDelete);
    if (mesh->mesh == nullptr) {
        return;
    }
    ++renderer.meshCount;
    renderer.meshFaceCount =
        SaturateToInt32(static_cast<double>(renderer.meshFaceCount) + mesh->mesh->getNumFaces());

    XRef<LFaceParamStore> store = GetMeshFaceParamStore(*mesh->mesh);
    if (store.Get() == nullptr) {
        store = GetObjectFaceParamStore(object);
    }
    if (store.Get() == nullptr) {
        store = GetDefaultFaceParamStore(walk.materialEditorRender ? 1 : 0);
    }
    record.store = store;

    NodeCollector collector(renderer, walk, node, object, record, *mesh->mesh);
    if (workers <= 1) {
        collector.Collect(objectToWorld);
        return;
    }
    // The runs in node order here, so that the workers fill them in place; then what comes from
    // the mesh and the host alone, while this thread still has the node.
    if (!collector.AllocateRuns()) {
        record.node = nullptr;
        return;
    }
    collector.CollectMeshColours(objectToWorld);
    try {
        auto next = std::make_unique<PendingNode>();
        next->number = number;
        next->node = node;
        next->object = object;
        next->objectToWorld = objectToWorld;
        next->mesh = std::move(mesh);
        deferred->pending.push_back(std::move(next));
    } catch (const std::bad_alloc&) {
        record.node = nullptr;
    }
}

bool RendINodeEnumPass1::Finish() {
    LRenderGeometry& geometry = renderer.geometry;
    std::vector<std::unique_ptr<PendingNode>>& pending = deferred->pending;
    std::vector<Range>& vertexRanges = deferred->vertexRanges;
    std::vector<Range>& faceRanges = deferred->faceRanges;
    std::vector<RangeEdges>& hardEdges = deferred->hardEdges;
    std::vector<LClipTriangleBuffer>& clipBuffers = deferred->clipBuffers;
    const auto count = static_cast<int32_t>(pending.size());
    const auto collector = [this](const PendingNode& p) {
        return NodeCollector(renderer, walk, p.node, p.object, renderer.renderNodes[p.number],
                             *p.mesh->mesh);
    };

    // Vertices and faces in ranges of at most a worker's share, whole nodes below the minimum.
    vertexRanges.clear();
    faceRanges.clear();
    const auto split = [this](std::vector<Range>& ranges, int32_t node, int32_t n,
                              int32_t minimum) {
        const int32_t size = ChunkSize(n, workers, minimum);
        for (int32_t begin = 0; begin < n; begin += size) {
            ranges.push_back(Range{node, begin, std::min(n, begin + size)});
        }
    };
    std::vector<LBoundBox3D>& boxes = deferred->boxes;
    try {
        for (int32_t j = 0; j < count; ++j) {
            PendingNode& p = *pending[static_cast<size_t>(j)];
            split(vertexRanges, j, p.mesh->mesh->getNumVerts(), kMinVerticesPerRange);
            p.firstFaceRange = static_cast<int32_t>(faceRanges.size());
            split(faceRanges, j, p.mesh->mesh->getNumFaces(), kMinFacesPerRange);
            p.faceRangeCount = static_cast<int32_t>(faceRanges.size()) - p.firstFaceRange;
        }
        boxes.assign(vertexRanges.size(), LBoundBox3D());
        hardEdges.resize(faceRanges.size());
        clipBuffers.resize(faceRanges.size());
        deferred->offsets.assign(faceRanges.size(), 0);
    } catch (const std::bad_alloc&) {
        pending.clear();
        return false;
    }
    const auto vertexCount = static_cast<int32_t>(vertexRanges.size());
    const auto faceCount = static_cast<int32_t>(faceRanges.size());

    // The adjacency of every node (its jobs first: they are the longest) and the vertices in
    // camera space.
    pool->Run(workers, count + vertexCount, [&](int32_t i) {
        if (geometry.Aborted()) {
            return;
        }
        if (i < count) {
            PendingNode& p = *pending[static_cast<size_t>(i)];
            try {
                p.edges = std::make_unique<AdjEdgeList>(*p.mesh->mesh);
                p.adjacency = std::make_unique<AdjFaceList>(*p.mesh->mesh, *p.edges);
            } catch (const std::bad_alloc&) {
                p.adjacency.reset();
            }
            return;
        }
        const Range& r = vertexRanges[static_cast<size_t>(i - count)];
        const PendingNode& p = *pending[static_cast<size_t>(r.node)];
        collector(p).TransformVertices(p.objectToWorld * walk.worldToCamera, r.begin, r.end,
                                       boxes[static_cast<size_t>(i - count)]);
    });
    if (geometry.Aborted()) {
        return true;
    }
    for (int32_t k = 0; k < vertexCount; ++k) {
        const Range& r = vertexRanges[static_cast<size_t>(k)];
        LRenderNode& record = renderer.renderNodes[pending[static_cast<size_t>(r.node)]->number];
        if (r.begin == 0) {
            record.box.SetEmpty();
        }
        record.box.Extend(boxes[static_cast<size_t>(k)]);
    }
    for (const std::unique_ptr<PendingNode>& p : pending) {
        if (p->adjacency == nullptr) {
            renderer.renderNodes[p->number].node = nullptr;
        }
    }

    // The face records, the hard edges of each range kept in face order.
    pool->Run(workers, faceCount, [&](int32_t i) {
        const Range& r = faceRanges[static_cast<size_t>(i)];
        const PendingNode& p = *pending[static_cast<size_t>(r.node)];
        RangeEdges& edges = hardEdges[static_cast<size_t>(i)];
        edges.edges.clear();
        edges.failed = false;
        if (p.adjacency != nullptr) {
            try {
                static_cast<void>(
                    collector(p).SetFaces(*p.adjacency, r.begin, r.end, &edges.edges));
            } catch (const std::bad_alloc&) {
                edges.failed = true;
            }
        }
    });
    if (geometry.Aborted()) {
        return true;
    }
    // A node whose hard edges could not all be kept is dropped, as one without adjacency.
    for (int32_t k = 0; k < faceCount; ++k) {
        if (hardEdges[static_cast<size_t>(k)].failed) {
            PendingNode& p = *pending[static_cast<size_t>(faceRanges[static_cast<size_t>(k)].node)];
            p.adjacency.reset();
            renderer.renderNodes[p.number].node = nullptr;
        }
    }

    // Per node: its hard edges in face order, its parameter sets.
    pool->Run(workers, count, [&](int32_t j) {
        PendingNode& p = *pending[static_cast<size_t>(j)];
        if (p.adjacency == nullptr || geometry.Aborted()) {
            return;
        }
        NodeCollector node = collector(p);
        for (int32_t k = 0; k < p.faceRangeCount; ++k) {
            node.RecordHardEdges(hardEdges[static_cast<size_t>(p.firstFaceRange + k)].edges);
        }
        node.AssignParameterSets();
        p.entersTree = node.EntersTree();
    });
    if (geometry.Aborted()) {
        return true;
    }

    // The clip triangles of each range apart, then appended in range order.
    pool->Run(workers, faceCount, [&](int32_t i) {
        const Range& r = faceRanges[static_cast<size_t>(i)];
        const PendingNode& p = *pending[static_cast<size_t>(r.node)];
        LClipTriangleBuffer& buffer = clipBuffers[static_cast<size_t>(i)];
        buffer.triangles.clear();
        buffer.failed = 0;
        if (p.entersTree) {
            try {
                // One triangle a face unless the view cuts it: mostly one block a range.
                buffer.triangles.reserve(static_cast<size_t>(r.end - r.begin));
            } catch (const std::bad_alloc&) {
                // each triangle that finds no room counts as failed
            }
            static_cast<void>(collector(p).AddClipTriangles(r.begin, r.end, &buffer));
        }
    });
    if (geometry.Aborted()) {
        return true;
    }
    AppendClipTriangles(geometry, *pool, workers, clipBuffers, deferred->offsets);
    for (const std::unique_ptr<PendingNode>& p : pending) {
        LRenderNode& record = renderer.renderNodes[p->number];
        record.size = record.box.MaxExtent();
    }
    pending.clear();
    return true;
}
