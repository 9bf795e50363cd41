#include "scene/SContext.h"

#include "scene/DefObjLight.h"
#include "scene/DumMtl.h"
#include "tests/platform/host/NearValues.h"
#include "tests/scene/ShadeScene.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

using shade_fixtures::MakeMesh;
using shade_fixtures::MakeQuad;
using shade_fixtures::Placement;
using shade_fixtures::Scene;

/// A context on the render instance of one node, as the colouring sets it up.
class ContextOn {
public:
    ContextOn(const Mesh& mesh, const Matrix3& tm = Matrix3(), Mtl* material = nullptr) {
        node = scene.AddMesh(mesh, tm);
        if (material != nullptr) {
            node->SetMtl(material);
        }
        CollectRenderInstances(scene.request, node, nullptr, &mesh, false, scene.table);
        sc.SetNode(node, nullptr, 0);
        sc.SetMesh(scene.table.instances[0]->mesh);
        sc.ComputeObjectBox();
        sc.SetFaceNumber(0);
        sc.SetFaceNormals();
        sc.SetBaryCoords(Point3(1.0f / 3, 1.0f / 3, 1.0f / 3));
    }

    /// Adds a white default light at `position` and brings the lights up to date.
    DefObjLight& Light(const Point3& position) {
        LightState state;
        Matrix3 tm;
        tm.SetTrans(position);
        auto* entry = new LShadeLight();
        auto* desc = new DefObjLight(state, tm);
        entry->desc = desc;
        EXPECT_TRUE(sc.AddLight(entry));
        sc.UpdateLights();
        return *desc;
    }

    Scene scene;
    INode* node = nullptr;
    SContext sc;
};

// The default material lit by one light, worked by hand: wire colour (0.6, 0.4, 0.2), normal and
// reflection (0, 0, 1), specular 0.2 with exponent 4.
TEST(SContextTest, DefaultMaterialUnderOneLight) {
    struct Case {
        const char* name;
        Point3 light;
        bool ambientOnly;
        Color ambient;
        Color expected;
    };
    const Color d(0.6f, 0.4f, 0.2f);
    const float dot60 = 0.5f;
    const float spec60 = dot60 * dot60 * dot60 * dot60 * dot60 * 0.2f;
    // clang-format off
    const Case cases[] = {
        // In front: diffuse 1, highlight 1^4 x 1.
        {"omni in front", Point3(0, 0, 10), false, Color(1, 1, 1),
         d * 1.3f + Color(0.2f, 0.2f, 0.2f)},
        // Behind the surface: only 0.3 x ambientLight x diffuse.
        {"omni behind", Point3(0, 0, -10), false, Color(0.5f, 0.5f, 0.5f), d * 0.15f},
        // At 60 degrees: diffuse 0.5, highlight 0.5^4 x 0.5.
        {"omni at 60 degrees", Point3(866.0254f, 0, 500), false, Color(1, 1, 1),
         d * (0.3f + dot60) + Color(spec60, spec60, spec60)},
        // Ambient only: its colour times the ambient colour, nothing else.
        {"ambient-only light", Point3(0, 0, 10), true, Color(1, 1, 1), d * 0.3f + d},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ContextOn on(MakeQuad(1.0f, 0.0f));
        on.sc.SetPoint(Point3());
        on.sc.SetView(Point3(0, 0, -1));
        on.sc.SetAmbient(c.ambient);
        on.Light(c.light).ambientOnly = c.ambientOnly ? TRUE : FALSE;
        DumMtl material(0x00336699);
        EXPECT_EQ(material.shininess, 4.0f);
        material.Shade(on.sc);
        ExpectNear(on.sc.out.c, c.expected, 1e-4f);
        ExpectNear(on.sc.out.t, Color());
    }
}

// Reflection and refraction about the normal (0, 0, 1).
TEST(SContextTest, ReflectAndRefract) {
    struct Case {
        const char* name;
        bool headLight;
        bool backFace;
        Point3 view;
        float ior; ///< NaN: the reflection
        Point3 expected;
    };
    const float h = std::sqrt(0.5f);
    const float nan = std::nanf("");
    const Point3 grazing = Normalize(Point3(1, 0, -0.2f));
    // clang-format off
    const Case cases[] = {
        {"reflection, mode 1: the mirror image", false, false, Point3(h, 0, -h), nan,
         Point3(h, 0, h)},
        {"reflection, mode 2: the reversed normal", true, false, Point3(h, 0, -h), nan,
         Point3(0, 0, -1)},
        {"refraction, ior 0: straight on", false, false, Point3(0.6f, 0, -0.8f), 0.0f,
         Point3(0.6f, 0, -0.8f)},
        {"refraction, ior 1.5 at 45 degrees", false, false, Point3(h, 0, -h), 1.5f,
         Point3(h / 1.5f, 0, -std::sqrt(1 - 0.5f / 2.25f))},
        {"total internal reflection", false, true, grazing, 2.0f,
         Point3(grazing.x, 0, -grazing.z)},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ContextOn on(MakeQuad(1.0f, 0.0f));
        on.sc.SetProjFlag(c.headLight);
        on.sc.backFace = c.backFace ? TRUE : FALSE;
        on.sc.SetView(c.view);
        EXPECT_EQ(on.sc.ProjType(), c.headLight ? 1 : 0);
        ExpectNear(std::isnan(c.ior) ? on.sc.ReflectVector() : on.sc.RefractVector(c.ior),
                   c.expected);
    }
}

// Texture coordinates: a missing channel, a mapped one, and the face-map squares.
TEST(SContextTest, ChannelCoordinates) {
    Mesh quad = MakeQuad(1.0f, 0.0f);
    quad.setNumMapVerts(1, 4);
    const Point3 uv[4] = {Point3(0, 0, 0), Point3(1, 0, 0), Point3(1, 1, 0), Point3(0, 1, 0)};
    for (int i = 0; i < 4; ++i) {
        quad.mapVerts(1)[i] = uv[i];
    }
    quad.mapFaces(1)[0].setTVerts(0, 1, 2);
    quad.mapFaces(1)[1].setTVerts(0, 2, 3);
    ContextOn on(quad);
    on.sc.SetBaryCoords(Point3(0.5f, 0.25f, 0.25f));
    ExpectNear(on.sc.UVW(3), Point3());
    ExpectNear(on.sc.UVW(1), Point3(0.5f, 0.25f, 0));
    ExpectNear(on.sc.UVW(-1), Point3());
    EXPECT_FALSE(on.sc.LoadChannelUVW(100));
}

TEST(SContextTest, FaceMapStartsAtEntryTwoMinusH) {
    struct Case {
        const char* name;
        DWORD v[3];
        int visible[3];
        Point3 expected[3];
    };
    const Point3 a0(0, 0, 0), a1(1, 0, 0), a2(1, 1, 0);
    const Point3 b0(1, 1, 0), b1(0, 1, 0), b2(0, 0, 0);
    // clang-format off
    const Case cases[] = {
        // h = 2: table by corners 1 and 2, entry 0 on.
        {"all visible, ascending", {0, 1, 2}, {1, 1, 1}, {a0, a1, a2}},
        {"all visible, descending", {0, 2, 1}, {1, 1, 1}, {b0, b1, b2}},
        // h = 0: table by corners 2 and 0, entry 2 on.
        {"edge 0 invisible", {0, 1, 2}, {0, 1, 1}, {b2, b0, b1}},
        {"edge 0 invisible, turned", {2, 0, 1}, {0, 1, 1}, {a2, a0, a1}},
        // h = 1: table by corners 0 and 1, entry 1 on.
        {"edge 1 invisible", {0, 1, 2}, {1, 0, 1}, {a1, a2, a0}},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Mesh mesh = MakeMesh({Point3(0, 0, 0), Point3(1, 0, 0), Point3(0, 1, 0)}, {{0, 1, 2}});
        Face& face = mesh.getFace(0);
        face.setVerts(c.v[0], c.v[1], c.v[2]);
        face.setEdgeVisFlags(c.visible[0], c.visible[1], c.visible[2]);
        auto* material = new StdMtl();
        material->faceMap = true;
        ContextOn on(mesh, Matrix3(), material);
        ASSERT_TRUE(on.sc.LoadChannelUVW(2));
        for (int k = 0; k < 3; ++k) {
            ExpectNear(on.sc.cornerUVW[2][k], c.expected[k]);
        }
        // Channel 0 is never face mapped; the mesh lacks it, so its corners stay.
        on.sc.cornerUVW[0][1] = Point3(7, 7, 7);
        ASSERT_TRUE(on.sc.LoadChannelUVW(0));
        ExpectNear(on.sc.cornerUVW[0][1], Point3(7, 7, 7));
    }
}

// Corner normals of a roof (ridge along y at x = 0, z = 1) turned a quarter about z: render
// normals come from object space through the object transform, face normals are world space.
TEST(SContextTest, CornerNormalsBySmoothingGroup) {
    struct Case {
        const char* name;
        DWORD left;  ///< groups of the two left faces
        DWORD right; ///< groups of the two right faces
        bool specified;
        Point3 expected[3]; ///< corners of face 0: eave (-1, -1, 0), ridge, eave (-1, 1, 0)
    };
    const float h = std::sqrt(0.5f);
    // World: object x becomes y, object y becomes -x.
    const Point3 leftSlope(0, -h, h);
    const Point3 up(0, 0, 1);
    // clang-format off
    const Case cases[] = {
        {"one group: the ridge averages both slopes", 1, 1, false, {leftSlope, up, leftSlope}},
        {"two groups: the ridge takes its own group's", 1, 2, false,
         {leftSlope, leftSlope, leftSlope}},
        {"group 0: the face normal", 0, 1, false, {leftSlope, leftSlope, leftSlope}},
        {"specified normal at the ridge", 1, 1, true, {leftSlope, Point3(-1, 0, 0), leftSlope}},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Mesh roof = MakeMesh(
            {Point3(0, -1, 1), Point3(0, 1, 1), Point3(-1, -1, 0), Point3(-1, 1, 0),
             Point3(1, -1, 0), Point3(1, 1, 0)},
            {{2, 0, 3, c.left}, {0, 1, 3, c.left}, {0, 4, 5, c.right}, {0, 5, 1, c.right}});
        if (c.specified) {
            roof.setSpecifiedNormal(0, Point3(0, 2, 0));
        }
        ContextOn on(roof, Placement(Point3(3, 0, 0), std::numbers::pi_v<float> / 2));
        for (int k = 0; k < 3; ++k) {
            SCOPED_TRACE(k);
            ExpectNear(on.sc.cornerNormals[k], c.expected[k]);
        }
        ExpectNear(on.sc.Normal(), Normalize(c.expected[0] + c.expected[1] + c.expected[2]));
    }
}

TEST(SContextTest, RayFootprint) {
    ContextOn on(MakeQuad(1.0f, 0.0f));
    on.sc.SetView(Point3(0, 0, -1));
    ExpectNear(on.sc.DP(), Point3(0.1f, 0.1f, 0.1f));
    on.sc.SetView(Point3(1, 0, 0));
    ExpectNear(on.sc.DP(), Point3(1.1f, 1.1f, 1.1f));
    Point3 dx(5, 5, 5), dy(6, 6, 6);
    on.sc.DP(dx, dy);
    ExpectNear(dx, Point3(5, 5, 5));
}

// Faces and objects without extent: every answer stays finite, the undefined ones are 0.
TEST(SContextTest, NoDivisionByAZeroExtent) {
    Mesh mesh = MakeQuad(1.0f, 2.0f);
    mesh.setNumFaces(3, TRUE);
    mesh.getFace(2).setVerts(1, 1, 1);
    mesh.getFace(2).setSmGroup(1);
    mesh.setNumMapVerts(1, 1);
    ContextOn on(mesh, Placement(Point3(0, 0, 1)));
    on.sc.SetPoint(Point3(0.5f, 0.5f, 3.0f));
    on.sc.SetView(Point3(0, 0, -1));
    // The quad is flat: its box has no extent along z.
    EXPECT_EQ(on.sc.PObjRelBox().z, 0.0f);
    EXPECT_EQ(on.sc.DPObjRelBox().z, 0.0f);
    EXPECT_NEAR(on.sc.PObjRelBox().x, 0.5f, 1e-6f);
    // A face whose corners coincide has no size and no curvature.
    on.sc.SetFaceNumber(2);
    on.sc.SetFaceNormals();
    ExpectNear(on.sc.DUVW(1), Point3());
    EXPECT_EQ(on.sc.duvwScale, 0.0f);
    EXPECT_EQ(on.sc.Curve(), 0.0f);
    Point3 dP[3];
    on.sc.DPdUVW(dP, 1);
    for (const Point3& v : dP) {
        EXPECT_TRUE(std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z));
    }
}

} // namespace
