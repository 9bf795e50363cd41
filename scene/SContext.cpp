/*
 * Holds the shading state of one surface point and answers a material's queries about it: lights,
 * normals, reflected and refracted rays, object-space positions, map coordinates and bump
 * directions. The answers derive from shared members, so the node, mesh, face number, barycentric
 * coordinates and view have to be set before a query. `SetNode` supplies the transforms that
 * `SetFaceNormals` and the object-space queries use, and `SetFaceNormals` fills the corner normals
 * that `Normal` blends. Lights go through `AddLight`, `ShareLightsForShadows` and `UpdateLights`,
 * after which `ComputeShadows` reduces `lights` to those that reach the point. Missing meshes and
 * bad face or vertex indices yield neutral values instead of errors.
 */
#include "scene/SContext.h"

#include "platform/host/Light.h"
#include "platform/host/Material.h"
#include "platform/host/Node.h"
#include "platform/host/TriangleMath.h"
#include "scene/LRenderInstance.h"
#include "scene/LSceneRayTree.h"
#include "scene/RayHits.h"
#include "scene/SceneInternal.h"

#include <cmath>

namespace {

// The face-map tables: a face's corners take three consecutive entries of one of them.
constexpr Point3 kFaceMapA[3] = {Point3(0, 0, 0), Point3(1, 0, 0), Point3(1, 1, 0)};
// Tables A and B are the two halves of the unit square, split along the diagonal from (0, 0) to
// (1, 1). In both, entries 2 and 0 are the ends of that diagonal.
constexpr Point3 kFaceMapB[3] = {Point3(1, 1, 0), Point3(0, 1, 0), Point3(0, 0, 0)};

Point3 Abs(const Point3& p) {
    return Point3(std::fabs(p.x), std::fabs(p.y), std::fabs(p.z));
}

} // namespace

// An entry owns its light description, so deleting the entry ends the description too.
LShadeLight::~LShadeLight() {
    delete desc;
}

SContext::SContext() {
    mode = SCMODE_NORMAL;
    doMaps = TRUE;
    filterMaps = TRUE;
    shadow = FALSE;
    backFace = FALSE;
    mtlNum = 0;
    ambientLight = Color(1.0f, 1.0f, 1.0f);
    nLights = 0;
}

SContext::~SContext() {
    DeleteLightEntries();
}

void SContext::DeleteLightEntries() {
    // An entry of `allLights` may stand in `lights` too: those are deleted with `allLights`.
    for (int i = 0; i < lights.Count(); ++i) {
        // Compared by pointer: an entry standing in both lists must be deleted once only.
        bool shared = false;
        for (int j = 0; j < allLights.Count() && !shared; ++j) {
            shared = allLights[j] == lights[i];
        }
        if (!shared) {
            delete lights[i];
        }
    }
    for (int j = 0; j < allLights.Count(); ++j) {
        delete allLights[j];
    }
    // The pointers are dangling now; emptying both lists keeps a later `ClearLights` or the
    // destructor from deleting them again.
    lights.ZeroCount();
    allLights.ZeroCount();
}

// Both matrices are set together because the point and vector conversions use them as a pair.
// `SetFaceNormals` reads `objTM`, so it has to run after this.
void SContext::SetNode(INode* shadedNode, Object* evalObject, TimeValue time) {
    node = shadedNode;
    object = evalObject;
    t = time;
    objTM = node != nullptr ? node->GetObjTMAfterWSM(time) : Matrix3();
    objTMInverse = Inverse(objTM);
}

// Grows the box by face corners, not by the vertex list, so a vertex that no face uses does not
// widen it. Without a mesh the box stays as `Init` leaves it.
void SContext::ComputeObjectBox() {
    objectBox.Init();
    if (mesh == nullptr) {
        return;
    }
    const DWORD vertexCount = static_cast<DWORD>(mesh->getNumVerts());
    for (int f = 0; f < mesh->getNumFaces(); ++f) {
        const Face& face = mesh->getFace(f);
        for (int k = 0; k < 3; ++k) {
            if (face.v[k] < vertexCount) {
                objectBox += mesh->getVert(static_cast<int>(face.v[k]));
            }
        }
    }
}

// On false some corners may already be written: a bad index in corner 2 leaves corners 0 and 1
// filled. Callers must not use the array then.
bool SContext::FaceCorners(Point3 (&r_corners)[3]) const {
    if (mesh == nullptr || faceNumber < 0 || faceNumber >= mesh->getNumFaces()) {
        return false;
    }
    const Face& face = mesh->getFace(faceNumber);
    for (int k = 0; k < 3; ++k) {
        if (face.v[k] >= static_cast<DWORD>(mesh->getNumVerts())) {
            return false;
        }
        r_corners[k] = mesh->getVert(static_cast<int>(face.v[k]));
    }
    return true;
}

// Each corner starts with the face normal and gets a vertex normal only when one applies to this
// face, so a corner with a bad index or no smoothing still has a usable normal.
void SContext::SetFaceNormals() {
    if (mesh == nullptr || faceNumber < 0 || faceNumber >= mesh->getNumFaces()) {
        cornerNormals[0] = cornerNormals[1] = cornerNormals[2] = Point3();
        return;
    }
    const Face& face = mesh->getFace(faceNumber);
    // The face normal is world space already: only normalised.
    const Point3 faceNormal = Normalize(mesh->getFaceNormal(faceNumber));
    const DWORD groups = face.getSmGroup();
    for (int k = 0; k < 3; ++k) {
        cornerNormals[k] = faceNormal;
        if (face.v[k] >= static_cast<DWORD>(mesh->getNumVerts())) {
            continue;
        }
        const RVertex& rv = mesh->getRVert(static_cast<int>(face.v[k]));
        const bool specified = (rv.rFlags & SPECIFIED_NORMAL) != 0;
        const DWORD count = rv.rFlags & NORCT_MASK;
        // An explicitly specified normal applies even to a face without smoothing groups; a
        // computed one needs both a stored normal and a group on the face.
        if (!specified && (count == 0 || groups == 0)) {
            continue;
        }
        const Point3* normal = nullptr;
        // A single normal sits in `rn`; with several, the list `ern` holds one per smoothing set,
        // and the first that shares a bit with the face wins. A face with groups 0x5 takes a
        // normal with groups 0x4, but not one with 0x2.
        if (specified || count == 1) {
            normal = &rv.rn.getNormal();
        } else {
            for (const RNormal& extra : rv.ern) {
                if ((extra.getSmGroup() & groups) != 0) {
                    normal = &extra.getNormal();
                    break;
                }
            }
        }
        // A vertex whose normals share no group with the face (the host builds none such) keeps
        // the face normal.
        if (normal != nullptr) {
            // Vertex normals are still in object space, unlike the face normal. The transform may
            // scale, hence the normalisation afterwards.
            cornerNormals[k] = Normalize(VectorTransform(objTM, *normal));
        }
    }
}

// On false the entry was not stored, so the context will not delete it and it stays with the
// caller.
bool SContext::AddLight(LShadeLight* entry) {
    if (lights.Append(1, &entry) < 0) {
        return false;
    }
    return true;
}

// Puts the same pointers into `allLights`, the full set that `ComputeShadows` tests. Call it once
// per set of lights: a second call would list each entry twice, and `DeleteLightEntries` deletes
// everything in `allLights`. With no lights there is nothing to append and it succeeds.
bool SContext::ShareLightsForShadows() {
    return lights.Count() == 0 || allLights.Append(lights.Count(), lights.Addr(0)) >= 0;
}

void SContext::ClearLights() {
    DeleteLightEntries();
    nLights = 0;
}

// Evaluates the descriptions at the time given to `SetNode`. It must run before `ComputeShadows`,
// which reads the light positions.
void SContext::UpdateLights() {
    const Matrix3 identity;
    for (int i = 0; i < lights.Count(); ++i) {
        ObjLightDesc* desc = lights[i]->desc;
        desc->Update(t, renderContext, nullptr, FALSE, TRUE);
        desc->UpdateViewDepParams(identity);
    }
    nLights = lights.Count();
}

// Rebuilds `lights` from `allLights`, so the latter must have been filled by
// `ShareLightsForShadows`. Since `allLights` stays complete, the next point starts again from the
// full set. After an abort, lights not yet tested count as unshadowed.
void SContext::ComputeShadows(const std::atomic<uint8_t>* abortFlag, LRenderInstanceTable& table) {
    for (int i = 0; i < allLights.Count(); ++i) {
        LShadeLight* entry = allLights[i];
        entry->shadowed = 0;
        // The distance from light to shaded point bounds the search: only a hit nearer than this
        // blocks the light.
        entry->distance = Length(entry->desc->LightPosition() - point);
    }
    if (node != nullptr && node->RcvShadows()) {
        // The scene tree handles each light in one search over all instances. Without it, or when
        // reference loops are asked for, the instances are tried one by one.
        const LSceneRayTree* tree = table.referenceLoops ? nullptr : table.SceneRayTree();
        if (tree != nullptr) {
            for (int i = 0; i < allLights.Count() && !Aborted(abortFlag); ++i) {
                ShadowByScene(abortFlag, *tree, *allLights[i]);
            }
        } else {
            const LShadowSearch search =
                table.referenceLoops ? LShadowSearch::ReferenceLoops : LShadowSearch::RayTree;
            for (int i = 0; i < table.instances.Count() && !Aborted(abortFlag); ++i) {
                ShadowByInstance(abortFlag, *table.instances[i], search);
            }
        }
    }
    // `lights` never held more entries than `allLights`, so its storage takes them back.
    lights.ZeroCount();
    for (int i = 0; i < allLights.Count(); ++i) {
        LShadeLight* entry = allLights[i];
        if (entry->shadowed == 0) {
            static_cast<void>(lights.Append(1, &entry));
        }
    }
    nLights = lights.Count();
}

bool SContext::CastsOnNode(const LRenderInstance& instance) const {
    // An object never shadows itself.
    return instance.node != nullptr && instance.node != node && instance.node->CastShadows() &&
           instance.mesh != nullptr;
}

// A light without a light object, one whose exclusion list names the node, or one with shadows
// switched off cannot shadow it.
bool SContext::CanShadowNode(const LShadeLight& entry) const {
    return entry.lightObject != nullptr &&
           !entry.lightObject->GetExclList().Excludes(node, NT_AFFECT_SHADOWCAST) &&
           entry.lightObject->GetShadow();
}

// Tests run from cheap to costly: bounding sphere, box, then the faces through the instance's tree
// or, lacking one, through the mesh.
bool SContext::InstanceBlocks(const std::atomic<uint8_t>* abortFlag, LRenderInstance& instance,
                              const LShadeLight& entry, LShadowSearch search) const {
    const Point3 lp = entry.desc->LightPosition();
    const Point3 d = point - lp;
    const Point3 unit = Normalize(d);
    // The sphere first: the ray's line must pass within the instance's radius.
    const Point3 e = instance.centre - lp;
    // `along` is the centre's distance along the ray, so |e|² - along² is its squared distance
    // from the line. With e = (3, 4, 0) and unit = (1, 0, 0), along is 3 and the squared distance
    // 16: a squared radius of 9 gives 9 - 25 + 9 = -7 and is rejected, 25 gives 9 and goes on.
    const float along = DotProd(e, unit);
    if (instance.radiusSq - DotProd(e, e) + along * along < 0.0f) {
        return false;
    }
    const LRay ray{lp, d};
    if (!RayHitsBox(ray, instance.bound)) {
        return false;
    }
    const LInstanceRayTree* tree = search == LShadowSearch::RayTree ? instance.RayTree() : nullptr;
    if (tree != nullptr) {
        return tree->HitsNearer(abortFlag, ray, entry.distance);
    }
    Point3 hit;
    // A hit at or beyond the shaded point does not block the light.
    return RayHitsMesh(abortFlag, ray, instance, hit) && Length(hit - lp) < entry.distance;
}

void SContext::ShadowByInstance(const std::atomic<uint8_t>* abortFlag, LRenderInstance& instance,
                                LShadowSearch search) {
    if (!CastsOnNode(instance)) {
        return;
    }
    for (int i = 0; i < allLights.Count(); ++i) {
        LShadeLight* entry = allLights[i];
        if (entry->lightObject != nullptr &&
            entry->lightObject->GetExclList().Excludes(node, NT_AFFECT_SHADOWCAST)) {
            entry->shadowed = 0;
            continue;
        }
        // One blocker is enough, so a light already shadowed by an earlier instance is not
        // searched again.
        if (entry->shadowed == 1 || !CanShadowNode(*entry)) {
            continue;
        }
        if (InstanceBlocks(abortFlag, instance, *entry, search)) {
            entry->shadowed = 1;
        }
        if (Aborted(abortFlag)) {
            return;
        }
    }
}

void SContext::ShadowByScene(const std::atomic<uint8_t>* abortFlag, const LSceneRayTree& tree,
                             LShadeLight& entry) {
    // Over all instances the light ends up shadowed exactly when it can shadow the node and one
    // instance that casts on the node blocks it; the order of the instances does not matter.
    class Blocks final : public LInstanceVisitorInterface {
    public:
        Blocks(const SContext& context, const std::atomic<uint8_t>* abort, const LShadeLight& light)
            : sc(context), abortFlag(abort), entry(light) {}
        bool Visit(LRenderInstance& instance) override {
            return sc.CastsOnNode(instance) &&
                   sc.InstanceBlocks(abortFlag, instance, entry, LShadowSearch::RayTree);
        }

    private:
        const SContext& sc;
        const std::atomic<uint8_t>* abortFlag;
        const LShadeLight& entry;
    };

    // Returning here leaves the entry unshadowed, as `ComputeShadows` reset it.
    if (!CanShadowNode(entry)) {
        return;
    }
    Blocks blocks(*this, abortFlag, entry);
    const Point3 lp = entry.desc->LightPosition();
    if (tree.Search(abortFlag, LRay{lp, point - lp}, entry.distance, blocks)) {
        entry.shadowed = 1;
    }
}

// After `ComputeShadows`, `n` counts only the lights that reach the point, so an index does not
// identify the same light from point to point.
LightDesc* SContext::Light(int n) {
    return n >= 0 && n < lights.Count() ? lights[n]->desc : nullptr;
}

// A blend of unit normals is shorter than one unit: two at right angles, weighted one half each,
// give length 0.71. Hence the final normalisation.
Point3 SContext::Normal() {
    return Normalize(cornerNormals[0] * baryCoords.x + cornerNormals[1] * baryCoords.y +
                     cornerNormals[2] * baryCoords.z);
}

Point3 SContext::GNormal() {
    if (mesh == nullptr || faceNumber < 0 || faceNumber >= mesh->getNumFaces()) {
        return Point3();
    }
    return mesh->getFaceNormal(faceNumber);
}

// Measures how fast the normals turn across the face, scaled by the ray's diameter. A flat face
// with equal corner normals gives 0.
float SContext::Curve() {
    Point3 p[3];
    if (!FaceCorners(p)) {
        curvature = 0.0f;
        return curvature;
    }
    const Point3 nc = (cornerNormals[0] + cornerNormals[1] + cornerNormals[2]) / 3.0f;
    const Point3 pc = (p[0] + p[1] + p[2]) / 3.0f;
    float k[3];
    for (int i = 0; i < 3; ++i) {
        const Point3 offset = p[i] - pc;
        const float lengthSq = DotProd(offset, offset);
        // A corner at the centroid: the face has no extent to measure a change over.
        if (!(lengthSq > 0.0f)) {
            curvature = 0.0f;
            return curvature;
        }
        // The normal's change along the offset from the centroid, per unit length. An offset of
        // (2, 0, 0) with a normal difference of (0.5, 0, 0) gives 1 / 4 = 0.25.
        k[i] = DotProd(cornerNormals[i] - nc, offset) / lengthSq;
    }
    float largest = 0.0f;
    // Picks the value of largest magnitude but keeps its sign: 0.2, -0.5, 0.1 gives -0.5.
    if (std::fabs(k[1]) < std::fabs(k[0])) {
        largest = std::fabs(k[0]) <= std::fabs(k[2]) ? k[2] : k[0];
    } else {
        largest = std::fabs(k[1]) <= std::fabs(k[2]) ? k[2] : k[1];
    }
    curvature = largest * RayDiam();
    return backFace ? -curvature : curvature;
}

Point3 SContext::ReflectVector() {
    const Point3 n = Normal();
    if (projFlag) {
        return -n;
    }
    // Mirrors the view direction about the normal: view (0.6, 0, -0.8) and normal (0, 0, 1) give
    // (0.6, 0, 0.8).
    return Normalize(view - n * (2.0f * DotProd(view, n)));
}

Point3 SContext::RefractVector(float ior) {
    const Point3 n = Normal();
    const float c = DotProd(-view, n);
    // `eta` is the ratio of refractive indices: 1 / ior on entering through a front face, ior on
    // leaving through a back face. An ior of 0 on a front face keeps 1, which avoids the division.
    float eta = 1.0f;
    if (backFace) {
        eta = ior;
    } else if (ior != 0.0f) {
        eta = 1.0f / ior;
    }
    // `k` is the squared cosine of the refracted ray. At or below zero no ray passes and the light
    // is reflected totally: leaving with ior 1.5 and c = 0.5 gives 1 - 2.25 * 0.75 = -0.69.
    const float k = 1.0f - eta * eta * (1.0f - c * c);
    if (k <= 0.0f) {
        return ReflectVector();
    }
    return n * (eta * c - std::sqrt(k)) + view * eta;
}

void SContext::DP(Point3&, Point3&) {}

Point3 SContext::DP() {
    // The footprint grows as the surface turns away from the view. The 0.1 bounds it: face-on the
    // factor is 1.1 / 1.1 = 1, edge-on 1.1 / 0.1 = 11.
    const float d = RayDiam() * 1.1f / (std::fabs(DotProd(Normal(), view)) + 0.1f);
    return Point3(d, d, d);
}

Point3 SContext::PObj() {
    return point * objTMInverse;
}

Point3 SContext::DPObj() {
    // The footprint is an extent, not a position, so the translation must not enter.
    return VectorTransform(objTMInverse, DP());
}

Point3 SContext::PObjRelBox() {
    const Box3 box = ObjectBox();
    const Point3 p = PObj();
    Point3 result;
    for (int k = 0; k < 3; ++k) {
        const float extent = box.pmax[k] - box.pmin[k];
        // Maps the box to -1..1 on each axis: with pmin 2 and pmax 6, p = 5 gives 2 * 3 / 4 - 1 =
        // 0.5. An axis without extent gives 0 instead of dividing by zero.
        result[k] = extent != 0.0f ? 2.0f * (p[k] - box.pmin[k]) / extent - 1.0f : 0.0f;
    }
    return result;
}

Point3 SContext::DPObjRelBox() {
    const Box3 box = ObjectBox();
    const Point3 dp = DPObj();
    Point3 result;
    for (int k = 0; k < 3; ++k) {
        const float extent = box.pmax[k] - box.pmin[k];
        // The same scale as in `PObjRelBox` without the offset: over an extent of 4, a step of 0.1
        // becomes 0.05.
        result[k] = extent != 0.0f ? 2.0f / extent * dp[k] : 0.0f;
    }
    return result;
}

void SContext::ScreenUV(Point2& uv, Point2& duv) {
    uv = Point2(0.5f, 0.5f);
    duv = Point2(1.0f, 1.0f);
}

Point3 SContext::UVW(int channel) {
    if (mesh == nullptr || !mesh->mapSupport(channel) || faceNumber < 0 ||
        faceNumber >= mesh->getNumFaces()) {
        return Point3();
    }
    const TVFace& tv = mesh->mapFaces(channel)[faceNumber];
    const UVVert* verts = mesh->mapVerts(channel);
    const DWORD count = static_cast<DWORD>(mesh->getNumMapVerts(channel));
    // A map index outside the channel's vertices counts as the origin, so the other corners still
    // contribute.
    const auto at = [&](int k) { return tv.t[k] < count ? verts[tv.t[k]] : Point3(); };
    return at(0) * baryCoords.x + at(1) * baryCoords.y + at(2) * baryCoords.z;
}

// Fills `cornerUVW[channel]` for `DUVW` and `DPdUVW`. False means only that the channel is out of
// range and must not index the arrays. True does not promise new values: without a mesh, a valid
// face or map support the corners keep what they held.
bool SContext::LoadChannelUVW(int channel) {
    if (channel < 0 || channel >= MAX_MESHMAPS) {
        return false;
    }
    if (mesh == nullptr || faceNumber < 0 || faceNumber >= mesh->getNumFaces()) {
        return true;
    }
    Point3* corners = cornerUVW[channel];
    const Face& face = mesh->getFace(faceNumber);
    Mtl* material = node != nullptr ? node->GetMtl() : nullptr;
    if (channel != 0 && material != nullptr &&
        (material->Requirements(mtlNum) & MTLREQ_FACEMAP) != 0) {
        // The corner after the first invisible edge (edge 0, else 1, else none) starts the
        // square's walk; the winding of its vertex indices picks the table.
        const int h = face.getEdgeVis(0) == 0 ? 0 : (face.getEdgeVis(1) == 0 ? 1 : 2);
        const Point3* table = face.v[(h + 2) % 3] < face.v[h] ? kFaceMapA : kFaceMapB;
        for (int k = 0; k < 3; ++k) {
            // Puts the invisible edge on the square's diagonal. For h = 0, corners 0, 1, 2 take
            // entries 2, 0, 1, so the ends of edge 0 land on the diagonal's ends.
            corners[k] = table[(2 - h + k) % 3];
        }
        return true;
    }
    if (!mesh->mapSupport(channel)) {
        return true;
    }
    const TVFace& tv = mesh->mapFaces(channel)[faceNumber];
    const UVVert* verts = mesh->mapVerts(channel);
    const DWORD count = static_cast<DWORD>(mesh->getNumMapVerts(channel));
    for (int k = 0; k < 3; ++k) {
        corners[k] = tv.t[k] < count ? verts[tv.t[k]] : Point3();
    }
    return true;
}

void SContext::ComputeDuvwScale() {
    Point3 c[3];
    // Cleared first, so that a face without valid corners or size gives `DUVW` a zero footprint.
    duvwScale = 0.0f;
    if (!FaceCorners(c)) {
        return;
    }
    const Point3 d1 = Abs(c[1] - c[0]);
    const Point3 d2 = Abs(c[2] - c[0]);
    // The mean length of two edges' components. Edges (3, 0, 0) and (0, 3, 0) give 6 / 6 = 1, and
    // a footprint of 0.1 then yields a scale of 0.15. The components of `DP` are equal, so x
    // stands for all three.
    const float size = (d1.x + d1.y + d1.z + d2.x + d2.y + d2.z) / 6.0f;
    // A face whose corners coincide has no size to scale by.
    if (size > 0.0f) {
        duvwScale = std::fabs(DP().x) * 1.5f / size;
    }
}

Point3 SContext::DUVW(int channel) {
    if (!LoadChannelUVW(channel)) {
        return Point3();
    }
    ComputeDuvwScale();
    const Point3* uv = cornerUVW[channel];
    // The mean map extent of two edges times the footprint's share of the face. Map edges (0.5, 0,
    // 0) and (0, 0.5, 0) at scale 0.15 give 0.0375 in u and v.
    return (Abs(uv[1] - uv[0]) + Abs(uv[2] - uv[0])) * 0.5f * duvwScale;
}

void SContext::DPdUVW(Point3 dP[3], int channel) {
    if (!LoadChannelUVW(channel)) {
        dP[0] = dP[1] = dP[2] = Point3();
        return;
    }
    ComputeDuvwScale();
    Point3 corners[3];
    if (!FaceCorners(corners)) {
        // A failed `FaceCorners` may have written some corners, so all three are reset together.
        corners[0] = corners[1] = corners[2] = Point3();
    }
    Point3 vectors[3];
    ComputeBumpVectors(cornerUVW[channel], corners, vectors);
    for (int k = 0; k < 3; ++k) {
        // Only the directions are kept; their lengths are dropped.
        bumpVectors[channel][k] = Normalize(vectors[k]);
        dP[k] = bumpVectors[channel][k];
    }
}

// Only `REF_OBJECT` converts; for any other frame the point comes back unchanged. `PointFrom` is
// the inverse.
Point3 SContext::PointTo(const Point3& p, RefFrame frame) {
    return frame == REF_OBJECT ? p * objTMInverse : p;
}

Point3 SContext::PointFrom(const Point3& p, RefFrame frame) {
    return frame == REF_OBJECT ? p * objTM : p;
}

// Like `PointTo`, but a direction must not pick up the node's translation, hence
// `VectorTransform`.
Point3 SContext::VectorTo(const Point3& v, RefFrame frame) {
    return frame == REF_OBJECT ? VectorTransform(objTMInverse, v) : v;
}

Point3 SContext::VectorFrom(const Point3& v, RefFrame frame) {
    return frame == REF_OBJECT ? VectorTransform(objTM, v) : v;
}
