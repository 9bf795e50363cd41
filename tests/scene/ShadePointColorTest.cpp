#include "scene/ShadePointColor.h"

#include "scene/LInstanceRayTree.h"
#include "scene/RayHits.h"
#include "tests/scene/ShadeScene.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <vector>

namespace {

using shade_fixtures::MakeBox;
using shade_fixtures::MakeMesh;
using shade_fixtures::MakeQuad;
using shade_fixtures::Matte;
using shade_fixtures::Placement;
using shade_fixtures::Scene;

using Colours = std::vector<LZdvXColor>;

bool Same(const LZdvXColor& a, const LZdvXColor& b) {
    return a.r == b.r && a.g == b.g && a.b == b.b && a.paletteIndex == b.paletteIndex;
}

void ExpectSame(const Colours& actual, const Colours& expected, size_t count) {
    ASSERT_GE(actual.size(), count);
    ASSERT_GE(expected.size(), count);
    for (size_t i = 0; i < count; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(actual[i].r, expected[i].r);
        EXPECT_EQ(actual[i].g, expected[i].g);
        EXPECT_EQ(actual[i].b, expected[i].b);
    }
}

LZdvXColor FromFloat(const Color& c) {
    LZdvXColor colour;
    colour.SetRGBFloat(c.r, c.g, c.b);
    return colour;
}

bool IsLit(const LZdvXColor& c) {
    return c.r > 20 || c.g > 20 || c.b > 20;
}

constexpr Color kGrey(0.5f, 0.5f, 0.5f);

// Which lights shine, by the scene's light objects and the render: an up-facing quad (vertices
// 0-3) and, 3 above it, a down-facing one (4-7) of one node, no ambient light.
TEST(ShadePointColorTest, LightsOfTheScene) {
    struct Case {
        const char* name;
        int source;
        bool materialEditor;
        bool backlightFlag;
        int lights; ///< 0 none, 1 one light above, 2 one light above switched off
        Color ambient;
        bool upLit;
        bool downLit;
    };
    // clang-format off
    const Case cases[] = {
        {"no light object: key and back light", 6, false, false, 0, Color(), true, true},
        {"material editor, no backlight flag: key light only", 6, true, false, 0, Color(), true,
         false},
        {"material editor, backlight flag: both", 6, true, true, 0, Color(), true, true},
        {"one light above", 6, false, false, 1, Color(), true, false},
        {"the only light off: ambient only", 6, false, false, 2, Color(0.2f, 0.2f, 0.2f),
         false, false},
        {"default lights with shadows", 7, false, false, 0, Color(), true, true},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scene scene;
        Mesh mesh = MakeQuad(1.0f, 0.0f);
        ASSERT_TRUE(mesh.AttachMesh(MakeQuad(1.0f, 3.0f, false)));
        INode* node = scene.AddMesh(mesh);
        StdMtl* material = Matte(kGrey);
        material->SetMtlFlag(MTL_MEDIT_BACKLIGHT, c.backlightFlag ? TRUE : FALSE);
        node->SetMtl(material);
        if (c.lights != 0) {
            INode* light = scene.AddLight(Point3(0, 0, 10));
            Scene::LightOf(light).settings.on = c.lights == 1 ? TRUE : FALSE;
        }
        scene.standIn.ambient = c.ambient;
        scene.request.materialEditorRender = c.materialEditor;
        scene.ForSource(c.source);
        Colours colours;
        ASSERT_TRUE(scene.Shade(node, colours));
        const LZdvXColor ambientOnly = FromFloat(c.ambient * 0.3f * kGrey);
        for (int i = 0; i < 8; ++i) {
            SCOPED_TRACE(i);
            const bool lit = i < 4 ? c.upLit : c.downLit;
            if (lit) {
                EXPECT_TRUE(IsLit(colours[static_cast<size_t>(i)]));
            } else {
                EXPECT_TRUE(Same(colours[static_cast<size_t>(i)], ambientOnly));
            }
        }
    }
}

// "Shaded" lights every point with its own head light: the scene's lights and ambient light
// change nothing.
TEST(ShadePointColorTest, ShadedIgnoresSceneLightsAndAmbient) {
    Colours alone;
    Colours lit;
    for (bool withLights : {false, true}) {
        Scene scene;
        INode* node = scene.AddMesh(MakeBox(Point3(-1, -1, -1), Point3(1, 1, 1)));
        node->SetMtl(Matte(kGrey));
        if (withLights) {
            Scene::LightOf(scene.AddLight(Point3(5, 5, 5))).settings.color = Color(1, 0, 0);
            scene.standIn.ambient = Color(0.5f, 0.5f, 0.5f);
        }
        scene.ForSource(5);
        ASSERT_TRUE(scene.Shade(node, withLights ? lit : alone));
    }
    ExpectSame(lit, alone, 8);
    EXPECT_TRUE(IsLit(alone[0]));
}

// Shadows on a floor (2 x 2 at z = 0) under a light at (0, 0, 10): each row builds the scene and
// expects the colours of the floor alone under that light ("open") or under the default lights,
// or black (no ambient light).
TEST(ShadePointColorTest, ShadowsByBlockerLightAndLists) {
    enum class Expect { Open, Black, OpenUnderDefaultLights };
    struct Case {
        const char* name;
        std::function<void(Scene&, INode* floor, INode* light)> build;
        Expect expected;
    };
    const auto blockerAt = [](Scene& scene, float z) {
        return scene.AddMesh(MakeBox(Point3(-3, -3, z), Point3(3, 3, z + 1)));
    };
    const auto between = [blockerAt](Scene& scene, INode*, INode*) { blockerAt(scene, 4); };
    const auto list = [](INode* light, ULONG flag, bool include, INode* node) {
        ExclList& exclusions = Scene::LightOf(light).exclusions;
        exclusions.SetFlag(NT_AFFECT_ILLUM | NT_AFFECT_SHADOWCAST, FALSE);
        exclusions.SetFlag(flag);
        exclusions.SetFlag(NT_INCLUDE, include ? TRUE : FALSE);
        if (node != nullptr) {
            exclusions.AddNode(node);
        }
    };
    // clang-format off
    const Case cases[] = {
        {"blocker between", between, Expect::Black},
        {"blocker behind", [blockerAt](Scene& s, INode*, INode*) { blockerAt(s, -5); },
         Expect::Open},
        {"back face towards the light",
         [](Scene& s, INode*, INode*) { s.AddMesh(MakeQuad(3.0f, 5.0f, false)); }, Expect::Open},
        {"front face towards the light",
         [](Scene& s, INode*, INode*) { s.AddMesh(MakeQuad(3.0f, 5.0f, true)); }, Expect::Black},
        {"blocker outside the light's path",
         [](Scene& s, INode*, INode*) { s.AddMesh(MakeBox(Point3(4, 4, 4), Point3(5, 5, 5))); },
         Expect::Open},
        {"no shadow switch",
         [between](Scene& s, INode* f, INode* l) {
             between(s, f, l);
             Scene::LightOf(l).settings.shadow = FALSE;
         }, Expect::Open},
        {"floor does not receive shadows",
         [between](Scene& s, INode* f, INode* l) {
             between(s, f, l);
             f->SetRcvShadows(FALSE);
         }, Expect::Open},
        {"default lights: a blocker between casts nothing",
         [between](Scene& s, INode* f, INode* l) {
             delete l;
             between(s, f, nullptr);
         }, Expect::OpenUnderDefaultLights},
        {"blocker casts no shadows",
         [blockerAt](Scene& s, INode*, INode*) { blockerAt(s, 4)->SetCastShadows(FALSE); },
         Expect::Open},
        {"illumination: excluded",
         [list](Scene&, INode* f, INode* l) { list(l, NT_AFFECT_ILLUM, false, f); },
         Expect::Black},
        {"illumination: include list without the floor",
         [list](Scene&, INode*, INode* l) { list(l, NT_AFFECT_ILLUM, true, nullptr); },
         Expect::Black},
        {"illumination: include list with the floor",
         [list](Scene&, INode* f, INode* l) { list(l, NT_AFFECT_ILLUM, true, f); },
         Expect::Open},
        {"shadows: excluded",
         [between, list](Scene& s, INode* f, INode* l) {
             between(s, f, l);
             list(l, NT_AFFECT_SHADOWCAST, false, f);
         }, Expect::Open},
        {"shadows: include list without the floor",
         [between, list](Scene& s, INode* f, INode* l) {
             between(s, f, l);
             list(l, NT_AFFECT_SHADOWCAST, true, nullptr);
         }, Expect::Open},
        {"shadows: include list with the floor",
         [between, list](Scene& s, INode* f, INode* l) {
             between(s, f, l);
             list(l, NT_AFFECT_SHADOWCAST, true, f);
         }, Expect::Black},
    };
    // clang-format on
    Colours open;
    Colours openUnderDefaultLights;
    for (bool light : {true, false}) {
        Scene scene;
        INode* floor = scene.AddMesh(MakeQuad(1.0f, 0.0f));
        floor->SetMtl(Matte(kGrey));
        if (light) {
            scene.AddLight(Point3(0, 0, 10));
        }
        scene.ForSource(7);
        Colours& colours = light ? open : openUnderDefaultLights;
        ASSERT_TRUE(scene.Shade(floor, colours));
        ASSERT_TRUE(IsLit(colours[0]));
    }
    for (bool reference : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            SCOPED_TRACE(reference ? "reference loops" : "ray trees");
            Scene scene;
            INode* floor = scene.AddMesh(MakeQuad(1.0f, 0.0f));
            floor->SetMtl(Matte(kGrey));
            INode* light = scene.AddLight(Point3(0, 0, 10));
            c.build(scene, floor, light);
            scene.table.referenceLoops = reference;
            scene.ForSource(7);
            Colours colours;
            ASSERT_TRUE(scene.Shade(floor, colours));
            if (c.expected == Expect::Open) {
                ExpectSame(colours, open, 4);
            } else if (c.expected == Expect::OpenUnderDefaultLights) {
                ExpectSame(colours, openUnderDefaultLights, 4);
            } else {
                ExpectSame(colours, Colours(4, FromFloat(Color())), 4);
            }
        }
    }
}

// A floor lit from above with a blocker over half of it, hung at the end of a chain of 200,000
// empty nodes: the light search and the collection of the shadows' instances walk down the whole
// chain (without a call stack as deep) and give the colours of the same scene below the root.
TEST(ShadePointColorTest, ADeepChainOfNodesShadesAsTheSceneBelowTheRoot) {
    Colours flat;
    Colours deep;
    for (const bool chained : {false, true}) {
        Scene scene;
        INode* parent = &scene.root;
        if (chained) {
            for (int i = 0; i < 200000; ++i) {
                auto* node = new INode();
                ASSERT_TRUE(parent->AttachChild(node));
                parent = node;
            }
        }
        INode* floor = scene.AddMesh(MakeQuad(1.0f, 0.0f), Matrix3(), parent);
        floor->SetMtl(Matte(kGrey));
        scene.AddMesh(MakeBox(Point3(0, -3, 4), Point3(3, 3, 5)), Matrix3(), parent);
        ASSERT_TRUE(parent->AttachChild(scene.AddLight(Point3(0, 0, 10))));
        scene.ForSource(7);
        Colours& colours = chained ? deep : flat;
        ASSERT_TRUE(scene.Shade(floor, colours));
    }
    // Vertices 0 and 3 (x = -1) in the light, 1 and 2 (x = 1) in the blocker's shadow.
    EXPECT_TRUE(IsLit(flat[0]) && IsLit(flat[3]));
    EXPECT_TRUE(Same(flat[1], FromFloat(Color())) && Same(flat[2], FromFloat(Color())));
    ExpectSame(deep, flat, 4);
}

// An object never shadows itself: a quad above the floor in the floor's own mesh casts nothing.
TEST(ShadePointColorTest, AnObjectNeverShadowsItself) {
    Colours open;
    Colours own;
    for (bool roof : {false, true}) {
        Scene scene;
        Mesh mesh = MakeQuad(1.0f, 0.0f);
        if (roof) {
            ASSERT_TRUE(mesh.AttachMesh(MakeQuad(3.0f, 5.0f)));
        }
        INode* floor = scene.AddMesh(mesh);
        floor->SetMtl(Matte(kGrey));
        scene.AddLight(Point3(0, 0, 10));
        scene.ForSource(7);
        ASSERT_TRUE(scene.Shade(floor, roof ? own : open));
    }
    ExpectSame(own, open, 4);
}

/// A material that sets the abort byte when it shades for the `when`-th time.
class AbortingMtl final : public StdMtl {
public:
    AbortingMtl(std::atomic<uint8_t>& abortByte, int when) : abort(abortByte), at(when) {}
    void Shade(ShadeContext& sc) override {
        if (++calls == at) {
            abort.store(1);
        }
        StdMtl::Shade(sc);
    }

    std::atomic<uint8_t>& abort;
    int at;
    int calls = 0;
};

// Every way the call gives up leaves the colours as they were.
TEST(ShadePointColorTest, FailuresLeaveTheColoursUntouched) {
    struct Case {
        const char* name;
        int source;
        std::function<INode*(Scene&)> build;
        int32_t capacity; ///< -1: the mesh's vertex count
    };
    const auto box = [](Scene& s) { return s.AddMesh(MakeBox(Point3(0, 0, 0), Point3(1, 1, 1))); };
    // clang-format off
    const Case cases[] = {
        {"capacity one short", 6, box, 7},
        {"abort in the face loop", 6,
         [box](Scene& s) {
             INode* node = box(s);
             node->SetMtl(new AbortingMtl(s.abort, 5));
             return node;
         }, -1},
        {"abort in the face loop, with shadows", 7,
         [box](Scene& s) {
             INode* node = box(s);
             node->SetMtl(new AbortingMtl(s.abort, 5));
             s.AddLight(Point3(3, 3, 3));
             return node;
         }, -1},
        {"abort before", 6,
         [box](Scene& s) {
             s.abort.store(1);
             return box(s);
         }, -1},
        {"hidden node: no instance in the scene's collection", 7,
         [box](Scene& s) {
             INode* node = box(s);
             node->Hide(TRUE);
             return node;
         }, -1},
    };
    // clang-format on
    LZdvXColor sentinel;
    sentinel.SetRGB(1, 2, 3);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scene scene;
        INode* node = c.build(scene);
        scene.ForSource(c.source);
        Colours colours(8, sentinel);
        EXPECT_FALSE(scene.Shade(node, colours, c.capacity));
        for (const LZdvXColor& colour : colours) {
            EXPECT_TRUE(Same(colour, sentinel));
        }
        // Without a collection of the whole scene the call frees the instance it made.
        if (!scene.table.collected) {
            EXPECT_EQ(scene.table.instances.Count(), 0);
        }
    }
}

TEST(ShadePointColorTest, AVertexNoFaceUsesIsBlack) {
    Scene scene;
    Mesh mesh = MakeQuad(1.0f, 0.0f);
    mesh.setNumVerts(5, TRUE);
    mesh.setVert(4, Point3(0, 0, 1));
    INode* node = scene.AddMesh(mesh);
    node->SetMtl(Matte(kGrey));
    scene.AddLight(Point3(0, 0, 10));
    scene.ForSource(6);
    Colours colours;
    ASSERT_TRUE(scene.Shade(node, colours));
    EXPECT_TRUE(IsLit(colours[0]));
    EXPECT_TRUE(Same(colours[4], FromFloat(Color())));
}

/// A material that asks the context everything a mapped material asks and remembers whether
/// every answer was finite.
class MappedMtl final : public StdMtl {
public:
    void Shade(ShadeContext& sc) override {
        Point3 dP[3];
        sc.DPdUVW(dP, 1);
        const Point3 values[] = {sc.UVW(1),
                                 sc.DUVW(1),
                                 dP[0],
                                 dP[1],
                                 dP[2],
                                 sc.PObjRelBox(),
                                 sc.DPObjRelBox(),
                                 sc.PObj(),
                                 sc.DPObj(),
                                 sc.DP(),
                                 sc.RefractVector(1.5f),
                                 sc.ReflectVector()};
        for (const Point3& v : values) {
            finite = finite && std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
        }
        finite = finite && std::isfinite(sc.Curve());
        ++calls;
        StdMtl::Shade(sc);
    }

    bool finite = true;
    int calls = 0;
};

// A flat quad (no extent along z) with a face whose corners coincide, under a mapped material:
// every value the material reads is finite.
TEST(ShadePointColorTest, MappedMaterialOnFlatAndCollapsedFaces) {
    for (int source : {5, 6, 7}) {
        SCOPED_TRACE(source);
        Scene scene;
        Mesh mesh = MakeQuad(1.0f, 0.0f);
        mesh.setNumFaces(3, TRUE);
        mesh.getFace(2).setVerts(2, 2, 2);
        mesh.getFace(2).setSmGroup(1);
        mesh.setNumMapVerts(1, 4);
        for (int i = 0; i < 4; ++i) {
            mesh.mapVerts(1)[i] = Point3(static_cast<float>(i & 1), static_cast<float>(i >> 1), 0);
        }
        mesh.mapFaces(1)[0].setTVerts(0, 1, 3);
        mesh.mapFaces(1)[1].setTVerts(0, 3, 2);
        mesh.mapFaces(1)[2].setTVerts(3, 3, 3);
        INode* node = scene.AddMesh(mesh);
        auto* material = new MappedMtl();
        node->SetMtl(material);
        scene.AddLight(Point3(1, 2, 10));
        scene.ForSource(source);
        Colours colours;
        ASSERT_TRUE(scene.Shade(node, colours));
        EXPECT_EQ(material->calls, 9);
        EXPECT_TRUE(material->finite);
    }
}

/// A random scene: a floor of side 12 through the world origin, boxes on, above and under it
/// (some mirrored, some turned), three lights that cast shadows; everything scaled by `scale`.
std::vector<INode*> RandomScene(Scene& scene, std::mt19937& rng, float scale) {
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::vector<INode*> nodes;
    nodes.push_back(scene.AddMesh(MakeQuad(6.0f * scale, 0.0f)));
    const int boxes = 6 + static_cast<int>(unit(rng) * 10);
    for (int i = 0; i < boxes; ++i) {
        const Point3 size(0.3f + 1.5f * unit(rng), 0.3f + 1.5f * unit(rng), 0.2f + unit(rng));
        // Some stand on the floor, in its plane through the origin; some hang below it.
        const float lift = unit(rng);
        const float z = lift < 0.15f ? -3.0f : (lift < 0.45f ? 0.0f : unit(rng) * 4);
        const Point3 at((unit(rng) * 10 - 5) * scale, (unit(rng) * 10 - 5) * scale, z * scale);
        const Point3 mirror(unit(rng) < 0.2f ? -scale : scale, scale, scale);
        nodes.push_back(
            scene.AddMesh(MakeBox(Point3(), size), Placement(at, unit(rng) * 6, mirror)));
    }
    for (int i = 0; i < 3; ++i) {
        INode* light =
            scene.AddLight(Point3((unit(rng) * 16 - 8) * scale, (unit(rng) * 16 - 8) * scale,
                                  (4 + unit(rng) * 8) * scale));
        Scene::LightOf(light).settings.color = Color(unit(rng), unit(rng), unit(rng));
    }
    for (INode* node : nodes) {
        node->SetMtl(Matte(Color(0.3f + 0.7f * unit(rng), 0.3f + 0.7f * unit(rng), 0.5f)));
    }
    return nodes;
}

// Seeded property: the ray trees and the node map give exactly the colours of the linear loops,
// at unit scale and with the scene 40 times as large.
TEST(ShadePointColorTest, RayTreesAndNodeMapGiveTheReferenceColours) {
    int shadowed = 0;
    for (uint32_t seed = 1; seed <= 12; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 rng(seed);
        Scene scene;
        const std::vector<INode*> nodes = RandomScene(scene, rng, seed % 3 == 0 ? 40.0f : 1.0f);
        LRenderInstanceTable reference;
        reference.referenceLoops = true;
        LRenderInstanceTable unshadowed;
        for (INode* node : nodes) {
            const ObjectState state = node->EvalWorldState(0);
            Mesh* mesh = &dynamic_cast<TriObject*>(static_cast<Object*>(state.obj))->GetMesh();
            const int32_t n = mesh->getNumVerts();
            Colours fast(static_cast<size_t>(n));
            Colours slow(static_cast<size_t>(n));
            Colours lit(static_cast<size_t>(n));
            scene.ForSource(7);
            ASSERT_TRUE(ShadePointColor(scene.table, node, state.obj, mesh, 0, scene.request,
                                        fast.data(), n));
            ASSERT_TRUE(ShadePointColor(reference, node, state.obj, mesh, 0, scene.request,
                                        slow.data(), n));
            scene.ForSource(6);
            ASSERT_TRUE(ShadePointColor(unshadowed, node, state.obj, mesh, 0, scene.request,
                                        lit.data(), n));
            ExpectSame(fast, slow, static_cast<size_t>(n));
            for (int32_t i = 0; i < n; ++i) {
                shadowed += Same(fast[static_cast<size_t>(i)], lit[static_cast<size_t>(i)]) ? 0 : 1;
            }
        }
        EXPECT_TRUE(scene.table.collected);
    }
    // The scenes do cast shadows.
    EXPECT_GT(shadowed, 50);
}

// Rays aimed at the corners, edges and centres of faces, and a hair beside them, from far and
// near: an instance's ray tree answers as the linear search does. The mesh holds a box far from
// the origin, a turned box, a floor through the origin and a sliver whose plane passes a hair
// from it (tested on every ray).
TEST(ShadePointColorTest, RayTreeAgreesOnCornersAndEdges) {
    Mesh mesh = MakeBox(Point3(30, 20, 5), Point3(31.5f, 20.25f, 9));
    ASSERT_TRUE(mesh.AttachMesh(MakeQuad(8.0f, 0.0f)));
    Mesh turned = MakeBox(Point3(-2, -1, 0), Point3(1, 2, 0.5f));
    const Matrix3 turn = Placement(Point3(-5, 3, 1), 0.7f, Point3(-1, 1, 2));
    turn.TransformPoints(turned.getVertPtr(0), turned.getNumVerts());
    ASSERT_TRUE(mesh.AttachMesh(turned));
    ASSERT_TRUE(mesh.AttachMesh(
        MakeMesh({Point3(1e-7f, 0, 0), Point3(3, 1e-7f, 2), Point3(1, 2, 3)}, {{0, 1, 2}})));
    Scene scene;
    INode* node = scene.AddMesh(mesh);
    AddRenderInstance(scene.request, node, scene.table);
    LRenderInstance* instance = FindRenderInstance(node, scene.table);
    ASSERT_NE(instance, nullptr);
    const LInstanceRayTree* tree = instance->RayTree();
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(tree->UnboundedFaces(), 1);
    EXPECT_EQ(tree->BoundedFaces(), mesh.getNumFaces() - 1);

    std::mt19937 rng(5);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    int hits = 0;
    int rays = 0;
    for (int f = 0; f < mesh.getNumFaces(); ++f) {
        const Face& face = instance->mesh->getFace(f);
        const Point3 c[3] = {instance->mesh->getVert(static_cast<int>(face.v[0])),
                             instance->mesh->getVert(static_cast<int>(face.v[1])),
                             instance->mesh->getVert(static_cast<int>(face.v[2]))};
        const Point3 targets[] = {c[0],
                                  c[1],
                                  c[2],
                                  (c[0] + c[1]) * 0.5f,
                                  (c[1] + c[2]) * 0.5f,
                                  (c[2] + c[0]) * 0.5f,
                                  (c[0] + c[1] + c[2]) / 3.0f};
        for (const Point3& target : targets) {
            for (int trial = 0; trial < 6; ++trial) {
                const float hair = trial < 2 ? 0.0f : 1e-6f * static_cast<float>(trial * trial);
                const Point3 aim = target + Point3(unit(rng), unit(rng), unit(rng)) * hair;
                const float far = trial % 2 == 0 ? 1000.0f : 12.0f;
                const Point3 origin = aim + Normalize(Point3(unit(rng), unit(rng), 1.5f)) * far;
                const LRay ray{origin, aim - origin};
                for (float beyond : {0.999999f, 1.0f, 1.5f}) {
                    const float limit = Length(aim - origin) * beyond;
                    Point3 hit;
                    const bool linear =
                        RayHitsMesh(nullptr, ray, *instance, hit) && Length(hit - origin) < limit;
                    ASSERT_EQ(tree->HitsNearer(nullptr, ray, limit), linear)
                        << "face " << f << " trial " << trial << " beyond " << beyond;
                    hits += linear ? 1 : 0;
                    ++rays;
                }
            }
        }
    }
    EXPECT_GT(hits, rays / 10);
}

// The ray tests on their own, worked by hand.
TEST(ShadePointColorTest, RayTests) {
    const Point3 a(0, 0, 1), b(1, 0, 1), c(0, 1, 1);
    Point3 hit;
    // Down through the triangle's front (its normal is +z): a hit at z = 1.
    EXPECT_TRUE(RayHitsTriangle(LRay{Point3(0.25f, 0.25f, 5), Point3(0, 0, -1)}, a, b, c, hit));
    EXPECT_EQ(hit, Point3(0.25f, 0.25f, 1));
    // From below, against the back: no hit; beside it: none; behind the origin: none.
    EXPECT_FALSE(RayHitsTriangle(LRay{Point3(0.25f, 0.25f, -5), Point3(0, 0, 1)}, a, b, c, hit));
    EXPECT_FALSE(RayHitsTriangle(LRay{Point3(0.75f, 0.75f, 5), Point3(0, 0, -1)}, a, b, c, hit));
    EXPECT_FALSE(RayHitsTriangle(LRay{Point3(0.25f, 0.25f, 0), Point3(0, 0, -1)}, a, b, c, hit));
    // The corners themselves count.
    EXPECT_TRUE(RayHitsTriangle(LRay{Point3(1, 0, 5), Point3(0, 0, -1)}, a, b, c, hit));
    const Point3 w = SolveBarycentric(a, b, c, Point3(0.25f, 0.5f, 1));
    EXPECT_EQ(w, Point3(0.25f, 0.25f, 0.5f));
    EXPECT_EQ(Determinant3(Point3(1, 0, 0), Point3(0, 2, 0), Point3(0, 0, 3)), 6.0f);

    // A triangle in a plane through the world origin: weights solved in its plane, so a ray
    // meeting the plane beside the triangle misses it.
    const Point3 p(5, 0, 0), q(6, 0, 0), r(5, 1, 0);
    EXPECT_EQ(Determinant3(p, q, r), 0.0f);
    EXPECT_FALSE(RayHitsTriangle(LRay{Point3(0, 0, 5), Point3(0, 0, -1)}, p, q, r, hit));
    EXPECT_TRUE(RayHitsTriangle(LRay{Point3(5.25f, 0.25f, 5), Point3(0, 0, -1)}, p, q, r, hit));
    EXPECT_EQ(SolveBarycentric(p, q, r, Point3(5.25f, 0.5f, 0)), Point3(0.25f, 0.25f, 0.5f));

    const Box3 box(Point3(0, 0, 0), Point3(1, 1, 1));
    EXPECT_TRUE(RayHitsBox(LRay{Point3(-1, 0.5f, 0.5f), Point3(1, 0, 0)}, box));
    EXPECT_FALSE(RayHitsBox(LRay{Point3(-1, 0.5f, 0.5f), Point3(-1, 0, 0)}, box));
    // Parallel to x within the box's y and z range, ends included; outside it: a miss.
    EXPECT_TRUE(RayHitsBox(LRay{Point3(-1, 1, 1), Point3(1, 0, 0)}, box));
    EXPECT_FALSE(RayHitsBox(LRay{Point3(-1, 1.5f, 0.5f), Point3(1, 0, 0)}, box));
    // Touching an edge counts.
    EXPECT_TRUE(RayHitsBox(LRay{Point3(-1, 0, 0.5f), Point3(1, 1, 0)}, box));
}

} // namespace
