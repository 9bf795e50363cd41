#include "scene/ShadePointColor.h"

#include "platform/host/Light.h"
#include "platform/host/Material.h"
#include "platform/host/Node.h"
#include "scene/DefObjLight.h"
#include "scene/DumMtl.h"
#include "scene/LRenderInstance.h"
#include "scene/NodeEnum.h"
#include "scene/SContext.h"
#include "scene/SceneTolerances.h"

#include <bit>
#include <new>

namespace {

// Barycentric weights of a shaded corner: its own and the two others'. The corner's point lies
// 1 % of the way towards the face's centre, and these are that point's weights, as single
// precision has held them ever since.
constexpr float kOwnWeight = std::bit_cast<float>(0x3F7E4B18u);   // 0.99333334
constexpr float kOtherWeight = std::bit_cast<float>(0x3B5A7400u); // 0.0033333302

// The default lights sit far away along one diagonal, the key light above and in front, the back
// light opposite it.
constexpr Point3 kKeyLightPosition(-900000.0f, -1000000.0f, 1500000.0f);
constexpr Point3 kBackLightPosition(900000.0f, 1000000.0f, -1500000.0f);

constexpr float kHeadLightGrey = 0.8f;

/// Appends an omni light of `colour` at `position` without light object; left out when memory
/// runs out.
void AddPlacedLight(SContext& context, const Color& colour, const Point3& position) {
    LightState state;
    state.type = OMNI_LGT;
    state.color = colour;
    state.intens = 1.0f;
    Matrix3 tm;
    tm.SetTrans(position);
    auto* desc = new (std::nothrow) DefObjLight(state, tm);
    if (desc == nullptr) {
        return;
    }
    auto* entry = new (std::nothrow) LShadeLight();
    if (entry == nullptr) {
        delete desc;
        return;
    }
    entry->desc = desc;
    if (!context.AddLight(entry)) {
        delete entry;
    }
}

/// The topmost ancestor of `node`.
INode* TopmostAncestor(INode* node) {
    while (node != nullptr && !node->IsRootNode() && node->GetParentNode() != nullptr) {
        node = node->GetParentNode();
    }
    return node;
}

/// Whether every corner of the face names a vertex of the mesh.
bool Inside(const Face& face, int32_t vertexCount) {
    const DWORD n = static_cast<DWORD>(vertexCount);
    return face.v[0] < n && face.v[1] < n && face.v[2] < n;
}

/// The light search's step at one node: a light object counts, and a usable one becomes an
/// entry of the context.
class LightSearch final : public INodeEnum {
public:
    LightSearch(INode* shaded, TimeValue time, SContext& lights, int32_t& found)
        : shadedNode(shaded), t(time), context(lights), count(found) {}

    void Proc(INode* node) override {
        const ObjectState state = node->EvalWorldState(t, TRUE);
        Object* object = state.obj;
        if (object == nullptr || object->SuperClassID() != LIGHT_CLASS_ID) {
            return;
        }
        // Every light object counts, usable or not: a scene with lights gets no default lights.
        ++count;
        auto* light = dynamic_cast<LightObject*>(object);
        if (light == nullptr || !node->Renderable() || !light->GetUseLight()) {
            return;
        }
        if (light->GetExclList().Excludes(shadedNode, NT_AFFECT_ILLUM)) {
            return;
        }
        auto* entry = new (std::nothrow) LShadeLight();
        if (entry == nullptr) {
            return;
        }
        entry->desc = light->CreateLightDesc(node, FALSE);
        entry->lightObject = light;
        entry->held = state;
        if (entry->desc == nullptr || !context.AddLight(entry)) {
            delete entry;
        }
    }

private:
    INode* shadedNode;
    TimeValue t;
    SContext& context;
    int32_t& count;
};

/// Frees the table's instances on every way out, unless they are the whole scene's.
class ReleaseInstances {
public:
    explicit ReleaseInstances(LRenderInstanceTable& instances) : table(instances) {}
    ~ReleaseInstances() { table.FreeUnlessCollected(); }
    ReleaseInstances(const ReleaseInstances&) = delete;
    ReleaseInstances& operator=(const ReleaseInstances&) = delete;

private:
    LRenderInstanceTable& table;
};

} // namespace

INode* GetLightRoot(const LShadeRequest& request, INode* node) {
    if (!request.materialEditorRender && request.scene != nullptr) {
        if (INode* root = request.scene->GetRootNode()) {
            return root;
        }
    }
    return TopmostAncestor(node);
}

void CollectSceneLights(INode* shadedNode, TimeValue t, SContext& context, int32_t& count,
                        const LShadeRequest& request) {
    INode* root = GetLightRoot(request, shadedNode);
    if (root == nullptr) {
        return;
    }
    for (int i = 0; i < root->NumberOfChildren(); ++i) {
        CollectLights(shadedNode, root->GetChildNode(i), t, context, count, request);
    }
}

void CollectLights(INode* shadedNode, INode* node, TimeValue t, SContext& context, int32_t& count,
                   const LShadeRequest& /*request*/) {
    LightSearch search(shadedNode, t, context, count);
    EnumNodeTreeChildrenFirst(node, search);
}

void AddDefaultLights(SContext& context, const LShadeRequest& request, bool backlightFlag) {
    const Color white(1.0f, 1.0f, 1.0f);
    AddPlacedLight(context, white, kKeyLightPosition);
    if (!request.materialEditorRender || backlightFlag) {
        AddPlacedLight(context, white, kBackLightPosition);
    }
}

void AddHeadLight(SContext& context, const Point3& position) {
    AddPlacedLight(context, Color(kHeadLightGrey, kHeadLightGrey, kHeadLightGrey), position);
}

bool ShadePointColor(LRenderInstanceTable& table, INode* node, Object* object, Mesh* mesh,
                     TimeValue t, const LShadeRequest& request, LZdvXColor* colours,
                     int32_t capacity) {
    // Destroyed in reverse order on every way out: the default material, the context with its
    // lights, then the instances unless they are the whole scene's.
    ReleaseInstances release(table);
    SContext sc;
    DumMtlHolder defaultMaterial;
    if (node == nullptr) {
        return false;
    }
    const bool headLight = request.mode == kShadeModeHeadLight;
    const bool shadows = request.shadows && !headLight;
    sc.SetNode(node, object, t);

    // Render instances: the whole scene once per frame for shadows, else the node's own (unless
    // an earlier call of the frame collected the scene).
    if (!table.collected) {
        if (shadows) {
            CollectRenderInstances(request, GetLightRoot(request, node), nullptr, nullptr, true,
                                   table);
            // A collection cut short by an abort is not the whole scene.
            table.collected = !request.Aborted();
        } else {
            CollectRenderInstances(request, node, object, mesh, false, table);
        }
    }
    if (request.Aborted()) {
        return false;
    }
    LRenderInstance* instance = FindRenderInstance(node, table);
    if (instance == nullptr || instance->mesh == nullptr) {
        return false;
    }
    Mesh& m = *instance->mesh;
    const int32_t n = m.getNumVerts();
    if (n > capacity || colours == nullptr) {
        return false;
    }
    int32_t* counts = table.VertexCounts(n);
    Point3* normals = table.VertexNormals(n);
    Point3* sums = table.VertexColours(n);
    if (counts == nullptr || normals == nullptr || sums == nullptr) {
        return false;
    }

    // The material, or the node's wire colour.
    Mtl* material = node->GetMtl();
    if (material == nullptr) {
        material = GetDefaultMaterial(defaultMaterial, node->GetWireColor());
        if (material == nullptr) {
            return false;
        }
    }

    // The context: the instance in world space, maps as asked, parallel projection for the head
    // light.
    sc.SetMesh(&m);
    sc.ComputeObjectBox();
    sc.doMaps = request.applyMaps ? TRUE : FALSE;
    sc.SetProjFlag(headLight);

    // Scene lights, or the default lights when the scene has no light object at all.
    if (request.mode == kShadeModeSceneLights) {
        int32_t count = 0;
        CollectSceneLights(node, t, sc, count, request);
        if (count == 0) {
            AddDefaultLights(sc, request, material->TestMtlFlag(MTL_MEDIT_BACKLIGHT) != FALSE);
        }
        sc.SetAmbient(request.scene != nullptr ? request.scene->GetAmbient(t) : Color());
    }
    if (shadows && !sc.ShareLightsForShadows()) {
        return false;
    }
    sc.UpdateLights();
    Interval valid = FOREVER;
    material->Update(t, valid);

    // Vertex normals: the sum of the world-space face normals around each vertex, normalised.
    for (int32_t i = 0; i < n; ++i) {
        normals[i] = Point3();
    }
    for (int f = 0; f < m.getNumFaces(); ++f) {
        const Face& face = m.getFace(f);
        if (!Inside(face, n)) {
            continue;
        }
        for (int k = 0; k < 3; ++k) {
            normals[face.v[k]] += m.getFaceNormal(f);
        }
    }
    for (int32_t i = 0; i < n; ++i) {
        normals[i] = Normalize(normals[i]);
        sums[i] = Point3();
        counts[i] = 0;
    }

    // Three points per face, each near a corner, shaded and summed per vertex.
    const Point3 weights[3] = {Point3(kOwnWeight, kOtherWeight, kOtherWeight),
                               Point3(kOtherWeight, kOwnWeight, kOtherWeight),
                               Point3(kOtherWeight, kOtherWeight, kOwnWeight)};
    for (int f = 0; f < m.getNumFaces(); ++f) {
        if (request.Aborted()) {
            return false;
        }
        const Face& face = m.getFace(f);
        if (!Inside(face, n)) {
            continue;
        }
        sc.SetFaceNumber(f);
        sc.SetMtlNum(face.getMatID());
        sc.SetFaceNormals();
        const Point3 centre =
            (m.getVert(static_cast<int>(face.v[0])) + m.getVert(static_cast<int>(face.v[1])) +
             m.getVert(static_cast<int>(face.v[2]))) /
            3.0f;
        for (int k = 0; k < 3; ++k) {
            const DWORD i = face.v[k];
            const Point3 v = m.getVert(static_cast<int>(i));
            const Point3 normal = normals[i];
            sc.SetCamPos(v + normal * kShadeCameraOffset);
            sc.SetPoint(v + (centre - v) * kShadeTowardsCentre);
            sc.SetView(-normal);
            sc.SetBaryCoords(weights[k]);
            if (headLight) {
                sc.ClearLights();
                AddHeadLight(sc, sc.camPos);
                sc.UpdateLights();
            } else if (shadows) {
                sc.ComputeShadows(request.abortFlag, table);
                if (request.Aborted()) {
                    return false;
                }
            }
            sc.ResetOutput();
            material->Shade(sc);
            sums[i] += Point3(sc.out.c.r, sc.out.c.g, sc.out.c.b);
            counts[i] += 1;
        }
    }

    // The averages; a vertex no face uses stays black.
    for (int32_t i = 0; i < n; ++i) {
        if (counts[i] > 0) {
            sums[i] /= static_cast<float>(counts[i]);
        }
        colours[i].SetRGBFloat(sums[i].x, sums[i].y, sums[i].z);
    }
    if (shadows) {
        // Every entry belongs to `allLights`.
        sc.lights.ZeroCount();
        sc.nLights = 0;
    }
    return true;
}
