#pragma once

// The shading context of the colouring: everything a material asks about the point it shades,
// for one node's render instance in world space. The lights are prepared with an identity
// world-to-camera transform, so the camera space of the host's interfaces is world space here.
// One context lives on the stack for one colouring call (ShadePointColor.h).
//
// Invariants:
// - `lights` holds the lights handed to materials, `nLights` of them once `UpdateLights` or
//   `ComputeShadows` ran; `allLights` holds every light of the call while shadows are tested. An
//   entry may stand in both; the context owns every entry and deletes each exactly once, with its
//   descriptor.
// - `mesh` is the render instance's (world-space vertices and face normals, object-space render
//   normals); `faceNumber` names one of its faces whenever a material shades.
// - `cornerUVW` and `bumpVectors` keep their last values per channel between faces.
//
// Operations the host's ShadeContext answers the same way stay the host's (InMtlEditor false,
// Antialias 0, NodeID -1, GetIOR 1, UVWNormal (0, 0, 1), the super-sampling, cache and render-
// element queries, the background, the environment and `DiffuseIllum`).

#include "platform/host/Matrix3.h"
#include "platform/host/Mesh.h"
#include "platform/host/Object.h"
#include "platform/host/ShadeContext.h"
#include "platform/host/Tab.h"

#include <atomic>
#include <cstdint>

class INode;
class LightObject;
class LRenderInstance;
class LRenderInstanceTable;
class LSceneRayTree;

/// One light as the context holds it.
struct LShadeLight {
    LShadeLight() = default;
    ~LShadeLight();
    LShadeLight(const LShadeLight&) = delete;
    LShadeLight& operator=(const LShadeLight&) = delete;

    /// The descriptor, owned: a scene light's own, or a `DefObjLight`.
    ObjLightDesc* desc = nullptr;
    /// The scene light's object; null for default and head lights.
    LightObject* lightObject = nullptr;
    /// Holds `lightObject` for the entry's life.
    ObjectState held;
    /// 1 when the light is blocked for the current point.
    int32_t shadowed = 0;
    /// Distance from the light to the current point.
    float distance = 0.0f;
};

/// The render context handed to the lights' `Update`.
class RContext : public RendContext {
public:
    Color GlobalLightLevel() const override { return Color(1.0f, 1.0f, 1.0f); }
};

/// How the shadow test searches an instance's faces.
enum class LShadowSearch {
    RayTree,        ///< the instance's ray tree (the same answers, less work)
    ReferenceLoops, ///< every face in order
};

class SContext : public ShadeContext {
public:
    SContext();
    /// Deletes every light entry once.
    ~SContext() override;
    SContext(const SContext&) = delete;
    SContext& operator=(const SContext&) = delete;

    // Set-up by the colouring.
    /// Stores node, object and time; `objTM` := the node's object transform after space warps.
    void SetNode(INode* shadedNode, Object* evalObject, TimeValue time);
    void SetMesh(Mesh* instanceMesh) { mesh = instanceMesh; }
    /// `objectBox` := the box of the three corners of every face of `mesh`.
    void ComputeObjectBox();
    void SetFaceNumber(int face) { faceNumber = face; }
    void SetMtlNum(int id) { mtlNum = id; }
    void SetBaryCoords(const Point3& b) { baryCoords = b; }
    void SetPoint(const Point3& p) { point = p; }
    void SetProjFlag(bool on) { projFlag = on; }
    void SetAmbient(const Color& c) { ambientLight = c; }
    void SetCamPos(const Point3& p) { camPos = p; }
    /// Fills `cornerNormals` for face `faceNumber`: a specified render normal; the face normal
    /// (already world space, only normalised) when the vertex has no normals or the face no
    /// smoothing group; the one normal; or the first extra normal sharing a group with the face.
    /// Render normals are carried by `objTM` as vectors and normalised.
    void SetFaceNormals();

    // Lights.
    /// Appends an entry to `lights` and takes it over; false (the caller keeps it) when the table
    /// cannot grow.
    [[nodiscard]] bool AddLight(LShadeLight* entry);
    /// Appends every entry of `lights` to `allLights` (shared, not copied); false when the table
    /// cannot grow.
    [[nodiscard]] bool ShareLightsForShadows();
    /// Deletes every entry (each once) and empties both tables; `nLights` := 0.
    void ClearLights();
    /// Brings every entry of `lights` to the time (no global context, shadows off, shadow
    /// geometry changed) and to the identity camera; `nLights` := their number.
    void UpdateLights();
    /// Decides `shadowed` for every entry of `allLights` at `point` and rebuilds `lights` from the
    /// unshadowed ones. Instances are tested only when the node receives shadows; stops when the
    /// abort byte (may be null) is set.
    void ComputeShadows(const std::atomic<uint8_t>* abortFlag, LRenderInstanceTable& table);
    /// Marks the lights of `allLights` that the instance blocks at `point`: not the node's own,
    /// nor one that casts no shadows; a light whose shadow list keeps it from the node, that has
    /// no light object or whose shadow switch is off is passed over; then the sphere, the box
    /// and the faces, which must be hit nearer than the light's distance.
    void ShadowByInstance(const std::atomic<uint8_t>* abortFlag, LRenderInstance& instance,
                          LShadowSearch search);
    /// Decides `shadowed` of one light at `point` from the instances the scene's ray tree hands
    /// on: exactly what `ShadowByInstance` over every instance decides for it.
    void ShadowByScene(const std::atomic<uint8_t>* abortFlag, const LSceneRayTree& tree,
                       LShadeLight& entry);

    // Channel coordinates.
    /// Fills `cornerUVW` of `channel` for the current face: face-map coordinates for a channel
    /// other than 0 when the node's material asks for face mapping, else the face's map
    /// vertices when the mesh has the channel, else unchanged. False for a channel outside
    /// 0..99.
    bool LoadChannelUVW(int channel);

    // ShadeContext.
    int ProjType() override { return projFlag ? 1 : 0; }
    LightDesc* Light(int n) override;
    TimeValue CurTime() override { return t; }
    INode* Node() override { return node; }
    Object* GetEvalObject() override { return object; }
    Point3 BarycentricCoords() override { return baryCoords; }
    int FaceNumber() override { return faceNumber; }
    /// `Normalize` of the corner normals blended by the barycentric coordinates.
    Point3 Normal() override;
    Point3 GNormal() override;
    /// The largest change of normal across the face per unit, times `RayDiam`; negated for a back
    /// face. 0 for a face whose corners coincide or lie on a line through their centroid.
    float Curve() override;
    Point3 V() override { return view; }
    void SetView(Point3 p) override { view = p; }
    /// -N in mode 2 (`projFlag`); otherwise V mirrored about N.
    Point3 ReflectVector() override;
    /// The ray refracted by `ior` (its inverse on a front face; 1 for an ior of 0); the reflected
    /// ray under total internal reflection.
    Point3 RefractVector(float ior) override;
    Point3 CamPos() override { return camPos; }
    Point3 P() override { return point; }
    void DP(Point3& dpdx, Point3& dpdy) override;
    /// (d, d, d) with d = `RayDiam` x 1.1 / (|N . V| + 0.1).
    Point3 DP() override;
    Point3 PObj() override;
    Point3 DPObj() override;
    Box3 ObjectBox() override { return objectBox; }
    /// Per axis 2 (PObj - box minimum) / (box extent) - 1; 0 on an axis where the box has no
    /// extent.
    Point3 PObjRelBox() override;
    /// Per axis 2 / (box extent) x DPObj; 0 on an axis where the box has no extent.
    Point3 DPObjRelBox() override;
    void ScreenUV(Point2& uv, Point2& duv) override;
    /// The face's map vertices of `channel` blended by the barycentric coordinates; (0, 0, 0)
    /// when the mesh lacks the channel.
    Point3 UVW(int channel = 0) override;
    /// Half the spread of the channel's corner coordinates, scaled by the ray's footprint over
    /// the face's size; (0, 0, 0) for a face without size.
    Point3 DUVW(int channel = 0) override;
    /// The unit bump vectors of the channel's mapping on the current face.
    void DPdUVW(Point3 dP[3], int channel = 0) override;
    float RayDiam() override { return 0.1f; }
    Point3 PointTo(const Point3& p, RefFrame frame) override;
    Point3 PointFrom(const Point3& p, RefFrame frame) override;
    Point3 VectorTo(const Point3& v, RefFrame frame) override;
    Point3 VectorFrom(const Point3& v, RefFrame frame) override;
    void SetGBufferID(int id) override { gbufferId = id; }

    Tab<LShadeLight*> lights;
    Tab<LShadeLight*> allLights;
    Matrix3 objTM;
    Point3 cornerNormals[3];
    INode* node = nullptr;
    Object* object = nullptr;
    Mesh* mesh = nullptr;
    Point3 baryCoords;
    int32_t faceNumber = 0;
    Point3 point;
    Point3 view;
    Point3 camPos;
    TimeValue t = 0;
    Point3 cornerUVW[MAX_MESHMAPS][3];
    Point3 bumpVectors[MAX_MESHMAPS][3];
    Box3 objectBox;
    RContext renderContext;
    float duvwScale = 0.0f;
    float curvature = 0.0f;
    bool projFlag = false;
    int gbufferId = 0;

private:
    /// Whether the instance may cast shadows on the node: another node's, casting shadows, with a
    /// mesh.
    [[nodiscard]] bool CastsOnNode(const LRenderInstance& instance) const;
    /// Whether the lights' shadows can fall on the node at all: it has a light object whose
    /// shadow switch is on and whose shadow list does not keep it from the node.
    [[nodiscard]] bool CanShadowNode(const LShadeLight& entry) const;
    /// Whether the instance blocks the light at `point`: the sphere, the box, then a face hit
    /// nearer than the light's distance.
    [[nodiscard]] bool InstanceBlocks(const std::atomic<uint8_t>* abortFlag,
                                      LRenderInstance& instance, const LShadeLight& entry,
                                      LShadowSearch search) const;
    /// The corners of face `faceNumber` in `r_corners`; false when the face or a vertex lies
    /// outside the mesh.
    bool FaceCorners(Point3 (&r_corners)[3]) const;
    /// `duvwScale` for the current face; 0 for a face without size.
    void ComputeDuvwScale();
    void DeleteLightEntries();

    Matrix3 objTMInverse;
};
