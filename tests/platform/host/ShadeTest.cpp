#include "platform/host/Light.h"
#include "platform/host/Material.h"
#include "platform/host/Node.h"
#include "platform/host/ShadeContext.h"
#include "tests/platform/host/NearValues.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

/// A shading context of one point: its position, normal and view, the node it belongs to and
/// its lights. The reflection is the view mirrored about the normal.
class PointContext final : public ShadeContext {
public:
    LightDesc* Light(int n) override {
        return n >= 0 && n < static_cast<int>(lights.size()) ? lights[static_cast<size_t>(n)]
                                                             : nullptr;
    }
    INode* Node() override { return node; }
    Point3 P() override { return point; }
    Point3 Normal() override { return normal; }
    Point3 V() override { return view; }
    Point3 ReflectVector() override {
        return Normalize(view - normal * (2.0f * DotProd(view, normal)));
    }

    void Add(LightDesc* light) {
        lights.push_back(light);
        nLights = static_cast<int>(lights.size());
    }

    Point3 point;
    Point3 normal = Point3(0, 0, 1);
    Point3 view = Point3(0, 0, -1);
    INode* node = nullptr;
    std::vector<LightDesc*> lights;
};

/// A light of the scene: a node at a place with a StdLight, and the light's descriptor brought
/// up to date for a camera that is the world.
class SceneLight {
public:
    SceneLight(int type, const Point3& position) : light(new StdLight(type)) {
        Matrix3 tm;
        tm.SetTrans(position);
        node.SetTransformKey(0, tm);
        node.SetObjectRef(light);
    }

    /// A descriptor of the light as it is now.
    std::unique_ptr<ObjLightDesc> Describe() {
        std::unique_ptr<ObjLightDesc> desc(light->CreateLightDesc(&node));
        EXPECT_EQ(desc->Update(0, RendContext(), nullptr, FALSE, TRUE), 1);
        EXPECT_EQ(desc->UpdateViewDepParams(Matrix3()), 1);
        return desc;
    }

    /// Whether the light reaches `point` facing up, and with what colour.
    bool Lights(const Point3& point, INode* shaded = nullptr, Color* colour = nullptr) {
        std::unique_ptr<ObjLightDesc> desc = Describe();
        PointContext sc;
        sc.point = point;
        sc.node = shaded;
        Color c;
        Point3 dir;
        float dot = 0.0f;
        float diffuse = 0.0f;
        const bool lit = desc->Illuminate(sc, sc.normal, c, dir, dot, diffuse) != FALSE;
        if (colour) {
            *colour = c;
        }
        return lit;
    }

    INode node;
    StdLight* light;
};

// The standard material against values worked out by hand: an omni light at (0, 3, 4) above a
// point at the origin facing up, seen from above.
TEST(StdMtlTest, ShadeWithOneOmni) {
    struct Row {
        const char* name;
        Point3 position;
        Color color;
        float intensity;
        Color expected;
    };
    // diffuse (0.5, 0.4, 0.2), specular 0.5, exponent 2^(10 * 0.2) = 4, ambient light 0.2:
    // dot_nl = 0.8, the reflection (0, 0, 1) meets the light direction at 0.8, 0.8^4 = 0.4096.
    const Row rows[] = {
        {"white", Point3(0, 3, 4), Color(1, 1, 1), 1.0f,
         // (0.06 + 0.8) * diffuse + 0.4096 * 0.8 * 0.5
         Color(0.59384f, 0.50784f, 0.33584f)},
        {"orange, twice as bright", Point3(0, 3, 4), Color(1, 0.5f, 0), 2.0f,
         // L = (2, 1, 0): (0.06 + 0.8 L) * diffuse + 0.32768 L * 0.5
         Color(1.15768f, 0.50784f, 0.012f)},
        {"below the surface", Point3(0, -3, -4), Color(1, 1, 1), 1.0f,
         Color(0.03f, 0.024f, 0.012f)},
    };
    StdMtl material;
    material.diffuse = Color(0.5f, 0.4f, 0.2f);
    material.specular = Color(0.5f, 0.5f, 0.5f);
    material.shininess = 0.2f;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SceneLight scene(OMNI_LGT, row.position);
        scene.light->settings.color = row.color;
        scene.light->settings.intens = row.intensity;
        std::unique_ptr<ObjLightDesc> desc = scene.Describe();
        PointContext sc;
        sc.ambientLight = Color(0.2f, 0.2f, 0.2f);
        sc.Add(desc.get());
        sc.out.t = Color(1, 1, 1);
        material.Shade(sc);
        ExpectNear(sc.out.c, row.expected);
        EXPECT_EQ(sc.out.t, Color());
    }
}

TEST(StdMtlTest, AmbientOnlyAndSwitchedOffLights) {
    StdMtl material;
    material.ambient = Color(0.5f, 0.5f, 0.5f);
    material.diffuse = Color(1, 1, 1);
    SceneLight ambient(OMNI_LGT, Point3(0, 0, 5));
    ambient.light->settings.ambientOnly = TRUE;
    ambient.light->settings.color = Color(0.2f, 0.4f, 0.6f);
    SceneLight off(OMNI_LGT, Point3(0, 0, 5));
    off.light->settings.on = FALSE;
    std::unique_ptr<ObjLightDesc> a = ambient.Describe();
    std::unique_ptr<ObjLightDesc> o = off.Describe();
    PointContext sc;
    sc.ambientLight = Color();
    sc.Add(a.get());
    sc.Add(o.get());
    material.Shade(sc);
    ExpectNear(sc.out.c, Color(0.1f, 0.2f, 0.3f));
    EXPECT_EQ(sc.DiffuseIllum(), Color());

    // Without the ambient-only flag the first light lights the point straight on. The light is
    // changed in place, so the host must hear of the edit.
    ambient.light->settings.ambientOnly = FALSE;
    NotifyHostEdit();
    std::unique_ptr<ObjLightDesc> lit = ambient.Describe();
    sc.lights = {lit.get()};
    sc.nLights = 1;
    ExpectNear(sc.DiffuseIllum(), Color(0.2f, 0.4f, 0.6f));
    EXPECT_EQ(material.Requirements(0), 0u);
    material.faceMap = true;
    EXPECT_EQ(material.Requirements(0), MTLREQ_FACEMAP);
}

// A spot lights what lies inside its fall-off cone (a pyramid for a rectangular spot).
TEST(LightTest, SpotLightsInsideItsCone) {
    struct Row {
        const char* name;
        int shape;
        float aspect;
        Point3 point;
        bool lit;
    };
    // The spot hangs at (0, 0, 10) and looks down; fall-off 60 degrees: tan 30 = 0.577.
    const Row rows[] = {
        {"centre", CIRCLE_LIGHT, 1, Point3(0, 0, 0), true},
        {"inside", CIRCLE_LIGHT, 1, Point3(5, 0, 0), true},
        {"inside on a diagonal", CIRCLE_LIGHT, 1, Point3(4, 4, 0), true},
        {"outside", CIRCLE_LIGHT, 1, Point3(6, 0, 0), false},
        {"behind the spot", CIRCLE_LIGHT, 1, Point3(0, 0, 20), false},
        // Aspect 4: half-widths 11.5 in x and 2.9 in y at depth 10.
        {"wide spot, far in x", RECT_LIGHT, 4, Point3(11, 0, 0), true},
        {"wide spot, near in y", RECT_LIGHT, 4, Point3(0, 2.5f, 0), true},
        {"wide spot, too far in y", RECT_LIGHT, 4, Point3(0, 3, 0), false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SceneLight spot(SPOT_LGT, Point3(0, 0, 10));
        spot.light->settings.fallsize = 60.0f;
        spot.light->settings.shape = row.shape;
        spot.light->settings.aspect = row.aspect;
        EXPECT_EQ(spot.Lights(row.point), row.lit);
    }
}

TEST(LightTest, OmniAndDirectionalLights) {
    SceneLight omni(OMNI_LGT, Point3(0, 0, 10));
    EXPECT_TRUE(omni.Lights(Point3(1000, 0, 0)));
    EXPECT_FALSE(omni.Lights(Point3(0, 0, 20))); // above the light: seen from the back

    // A directional light shines down its negative z axis wherever it is placed.
    SceneLight sun(DIRECT_LGT, Point3(500, 500, -50));
    Color colour;
    EXPECT_TRUE(sun.Lights(Point3(0, 0, 0), nullptr, &colour));
    EXPECT_EQ(colour, Color(1, 1, 1));
    std::unique_ptr<ObjLightDesc> desc = sun.Describe();
    PointContext sc;
    Color c;
    Point3 dir;
    float dot = 0.0f;
    float coef = 0.0f;
    ASSERT_TRUE(desc->Illuminate(sc, Point3(0, 0, 1), c, dir, dot, coef));
    EXPECT_EQ(dir, Point3(0, 0, 1));
    EXPECT_FALSE(desc->Illuminate(sc, Point3(0, 0, -1), c, dir, dot, coef));

    EXPECT_EQ(omni.light->ClassID(), omniLightClassID);
    EXPECT_EQ(sun.light->ClassID(), directLightClassID);
    EXPECT_EQ(StdLight(7).settings.type, OMNI_LGT);
}

// Exclusion lists leave nodes out of (or, as include lists, restrict) what a light lights.
TEST(LightTest, ExclusionLists) {
    struct Row {
        const char* name;
        bool include;
        bool governsIllumination;
        bool listed;
        bool lit;
    };
    const Row rows[] = {
        {"excluded", false, true, true, false},
        {"not excluded", false, true, false, true},
        {"included", true, true, true, true},
        {"not included", true, true, false, false},
        {"excluded from shadows only", false, false, true, true},
        {"not included, shadows only", true, false, false, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        INode shaded;
        INode other;
        SceneLight omni(OMNI_LGT, Point3(0, 0, 10));
        ExclList& list = omni.light->GetExclList();
        list.SetFlag(NT_INCLUDE, row.include);
        list.SetFlag(NT_AFFECT_ILLUM, row.governsIllumination);
        list.AddNode(&other);
        if (row.listed) {
            list.AddNode(&shaded);
        }
        EXPECT_EQ(omni.Lights(Point3(), &shaded), row.lit);
        EXPECT_EQ(list.Excludes(&shaded, NT_AFFECT_ILLUM), !row.lit);
    }

    ExclList list;
    INode a;
    INode b;
    EXPECT_EQ(list.FindNode(&a), -1);
    EXPECT_EQ(list.AddNode(&a), 0);
    EXPECT_EQ(list.AddNode(&b), 1);
    EXPECT_EQ(list.AddNode(&a), 0);
    EXPECT_EQ(list.Count(), 2);
    EXPECT_EQ(list.FindNode(&b), 1);
    list.RemoveNode(0);
    EXPECT_EQ(list.FindNode(&b), 0);
    EXPECT_TRUE(list.Excludes(&b, NT_AFFECT_SHADOWCAST));
}

TEST(LightTest, DescriptorsWithoutALight) {
    ObjLightDesc desc(nullptr);
    EXPECT_EQ(desc.Update(0, RendContext(), nullptr, FALSE, TRUE), 0);
    INode empty;
    ObjLightDesc ofEmpty(&empty);
    EXPECT_EQ(ofEmpty.Update(0, RendContext(), nullptr, FALSE, TRUE), 0);

    // The camera moves the light: at (0, 3, 4) in the world, 10 in front of the camera.
    SceneLight omni(OMNI_LGT, Point3(0, 3, 4));
    std::unique_ptr<ObjLightDesc> moved = omni.Describe();
    Matrix3 worldToCam;
    worldToCam.SetTrans(Point3(0, 0, -10));
    moved->UpdateViewDepParams(worldToCam);
    EXPECT_EQ(moved->LightPosition(), Point3(0, 3, -6));
    EXPECT_EQ(Point3() * moved->camToLight, Point3(0, -3, 6));
}

// A multi material answers material id i with sub-material i mod count.
TEST(MultiMtlTest, SubMaterialsByIdModuloCount) {
    auto* multi = new MultiMtl();
    INode owner; // holds the multi material, which holds its subs
    owner.SetMtl(multi);
    ASSERT_TRUE(multi->SetNumSubMtls(3));
    const Color colours[] = {Color(1, 0, 0), Color(0, 1, 0), Color(0, 0, 1)};
    for (int i = 0; i < 3; ++i) {
        auto* sub = new StdMtl();
        sub->diffuse = colours[i];
        ASSERT_TRUE(multi->SetSubMtl(i, sub));
    }
    StdMtl outside; // refused before anything holds it
    EXPECT_FALSE(multi->SetSubMtl(3, &outside));
    EXPECT_EQ(multi->NumSubMtls(), 3);
    struct Row {
        int id;
        int slot;
    };
    const Row rows[] = {{0, 0}, {1, 1}, {2, 2}, {4, 1}, {7, 1}, {-1, 2}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        EXPECT_EQ(multi->GetDiffuse(row.id), colours[row.slot]);
        PointContext sc;
        sc.mtlNum = row.id;
        multi->Shade(sc); // no lights: 0.3 * ambient light * diffuse
        ExpectNear(sc.out.c, colours[row.slot] * 0.3f);
    }

    // An empty slot, and an empty multi material, are black.
    ASSERT_TRUE(multi->SetSubMtl(1, nullptr));
    EXPECT_EQ(multi->GetDiffuse(4), Color());
    ASSERT_TRUE(multi->SetNumSubMtls(0));
    EXPECT_EQ(multi->GetSpecular(0), Color());
    PointContext sc;
    sc.out.c = Color(1, 1, 1);
    multi->Shade(sc);
    EXPECT_EQ(sc.out.c, Color());
}

} // namespace
