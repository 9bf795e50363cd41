#pragma once

// Scenes built in code for the colouring tests and benchmarks: a root with mesh and light nodes,
// the host's core interface as a stand-in that answers with that root and an ambient light, a
// render view, the request of one colour source and the renderer's instance table.

#include "platform/host/Light.h"
#include "platform/host/Material.h"
#include "platform/host/Node.h"
#include "platform/host/Renderer.h"
#include "platform/host/TriObject.h"
#include "scene/LRenderInstance.h"
#include "scene/LShadeRequest.h"
#include "scene/ShadePointColor.h"
#include "system/colours/LZdvXColor.h"
#include "tests/platform/host/HostFixtures.h"

#include <atomic>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <vector>

namespace shade_fixtures {

/// The view render meshes are asked for with; the host's objects do not look at it.
class TestView final : public View {
public:
    Point2 ViewToScreen(Point3 p) override { return Point2(p.x, p.y); }
};

/// The core interface of a scene of the test's own.
class SceneStandIn final : public LShadeSceneInterface {
public:
    INode* GetRootNode() override { return root; }
    Color GetAmbient(TimeValue) override { return ambient; }

    INode* root = nullptr;
    Color ambient;
};

using host_fixtures::MakeMesh;
using host_fixtures::Tri;

/// A square of side 2 s centred on (0, 0, z), facing up (+z) or down.
inline Mesh MakeQuad(float s, float z, bool up = true) {
    if (up) {
        return MakeMesh({Point3(-s, -s, z), Point3(s, -s, z), Point3(s, s, z), Point3(-s, s, z)},
                        {{0, 1, 2}, {0, 2, 3}});
    }
    return MakeMesh({Point3(-s, -s, z), Point3(s, -s, z), Point3(s, s, z), Point3(-s, s, z)},
                    {{0, 2, 1}, {0, 3, 2}});
}

/// The box from `lo` to `hi` with outward faces, one smoothing group per side.
inline Mesh MakeBox(const Point3& lo, const Point3& hi) {
    const DWORD quads[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 4, 6, 2},
                               {1, 3, 7, 5}, {0, 1, 5, 4}, {2, 6, 7, 3}};
    Mesh mesh;
    mesh.setNumVerts(8);
    mesh.setNumFaces(12);
    for (int i = 0; i < 8; ++i) {
        mesh.setVert(i, Point3((i & 1) != 0 ? hi.x : lo.x, (i & 2) != 0 ? hi.y : lo.y,
                               (i & 4) != 0 ? hi.z : lo.z));
    }
    for (int s = 0; s < 6; ++s) {
        const DWORD* q = quads[s];
        Face& first = mesh.getFace(2 * s);
        first.setVerts(q[0], q[1], q[2]);
        Face& second = mesh.getFace(2 * s + 1);
        second.setVerts(q[0], q[2], q[3]);
        for (Face* face : {&first, &second}) {
            face->setSmGroup(1u << s);
            face->setEdgeVisFlags(1, 1, 1);
        }
    }
    return mesh;
}

/// A transform: rotation by `angle` about z, scale per axis, then translation.
inline Matrix3 Placement(const Point3& at, float angle = 0.0f, const Point3& scale = {1, 1, 1}) {
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    return Matrix3(Point3(c * scale.x, s * scale.x, 0), Point3(-s * scale.y, c * scale.y, 0),
                   Point3(0, 0, scale.z), at);
}

/// A material of one diffuse colour without highlight.
inline StdMtl* Matte(const Color& diffuse) {
    auto* material = new StdMtl();
    material->diffuse = diffuse;
    material->ambient = diffuse;
    material->specular = Color();
    return material;
}

class Scene {
public:
    Scene() {
        standIn.root = &root;
        request.abortFlag = &abort;
        request.view = &view;
        request.scene = &standIn;
    }

    /// A node below `parent` (the root when null) with a mesh object placed by `tm`.
    INode* AddMesh(const Mesh& mesh, const Matrix3& tm = Matrix3(), INode* parent = nullptr) {
        auto* object = new TriObject();
        object->GetMesh() = mesh;
        auto* node = new INode();
        node->SetObjectRef(object);
        node->SetTransformKey(0, tm);
        (parent != nullptr ? parent : &root)->AttachChild(node);
        return node;
    }

    /// A node with a light of `type` at `position`, with its shadow switch.
    INode* AddLight(const Point3& position, bool shadow = true, int type = OMNI_LGT) {
        auto* light = new StdLight(type);
        light->settings.shadow = shadow ? TRUE : FALSE;
        auto* node = new INode();
        node->SetObjectRef(light);
        node->SetTransformKey(0, Placement(position));
        root.AttachChild(node);
        return node;
    }

    /// The light object of a node made by AddLight.
    static StdLight& LightOf(INode* node) { return *dynamic_cast<StdLight*>(node->GetObjectRef()); }

    /// Sets the request for a colour source: 5 "Shaded", 6 "Illuminated", 7 "Illuminated +
    /// Shadows".
    void ForSource(int source) {
        request.mode = source == 5 ? kShadeModeHeadLight : kShadeModeSceneLights;
        request.shadows = source == 7;
    }

    /// Colours the node's vertices with `ShadePointColor` into `r_colours` (sized to the node's
    /// mesh, unless `capacity` says otherwise).
    bool Shade(INode* node, std::vector<LZdvXColor>& r_colours, int32_t capacity = -1) {
        const ObjectState state = node->EvalWorldState(request.t);
        auto* object = dynamic_cast<TriObject*>(static_cast<Object*>(state.obj));
        Mesh* mesh = object != nullptr ? &object->GetMesh() : nullptr;
        const int32_t n = mesh != nullptr ? mesh->getNumVerts() : 0;
        if (r_colours.size() < static_cast<size_t>(n)) {
            r_colours.resize(static_cast<size_t>(n));
        }
        return ShadePointColor(table, node, state.obj, mesh, request.t, request, r_colours.data(),
                               capacity >= 0 ? capacity : n);
    }

    INode root;
    TestView view;
    SceneStandIn standIn;
    std::atomic<uint8_t> abort{0};
    LShadeRequest request;
    LRenderInstanceTable table;
};

} // namespace shade_fixtures
