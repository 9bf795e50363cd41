#include "scene/LLineExtractor.h"

#include "platform/host/Renderer.h"
#include "scene/EdgeFlags.h"
#include "scene/SceneTolerances.h"
#include "tests/scene/NearVectors.h"
#include "tests/scene/SceneFixtures.h"
#include "tests/support/FailingAllocator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

namespace {

using scene_fixtures::MakeFace;
using scene_fixtures::SetPerspective640;
using scene_fixtures::V;

bool IsFinite(const V& p) {
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

TEST(LLineExtractorTest, SetupProjectionByRenderType) {
    struct Case {
        const char* name;
        int projType;
        int renderType;
        FrameRendParams frame;
        double scaleX;
        double scaleY;
        double centreX;
        double centreY;
        LFrameEdges edges;
        int width;
        int height;
    };
    const double s45 = -320.0 / std::tan(0.785398163 * 0.5);
    FrameRendParams region;
    region.regxmin = 100;
    region.regxmax = 199;
    region.regymin = 50;
    region.regymax = 149;
    FrameRendParams blowup;
    blowup.blowupCenter = Point2(100.0f, 200.0f);
    blowup.blowupFactor = Point2(2.0f, 4.0f);
    const FrameRendParams none;
    const LFrameEdges full{0, 640, 480, 0};
    // clang-format off
    const Case cases[] = {
        // name, then projection, render type, frame parameters; scales, centre, edges, size
        {"perspective 45 degrees", PROJ_PERSPECTIVE, RENDTYPE_NORMAL, none,
         s45, s45, 320, 240, full, 640, 480},
        {"orthographic zoom 1", PROJ_PARALLEL, RENDTYPE_NORMAL, none,
         1.2, 1.2, 320, 240, full, 640, 480},
        {"region keeps the projection", PROJ_PERSPECTIVE, RENDTYPE_REGION, region,
         s45, s45, 320, 240, {100, 200, 430, 330}, 640, 480},
        {"region crop", PROJ_PERSPECTIVE, RENDTYPE_REGIONCROP, region,
         s45, s45, 320 - 100, 240 - 330, {0, 100, 100, 0}, 100, 100},
        {"blow-up", PROJ_PERSPECTIVE, RENDTYPE_BLOWUP, blowup,
         2 * s45, 4 * s45, 320 + (320 - 100) * 2, 240 - (240 - 200) * 4, full, 640, 480},
        {"selection renders as normal", PROJ_PARALLEL, RENDTYPE_SELECT, region,
         1.2, 1.2, 320, 240, full, 640, 480},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LLineExtractor e;
        e.frameWidth = 640;
        e.frameHeight = 480;
        e.offsetX = 5.0;
        ViewParams view;
        view.projType = c.projType;
        view.fov = 0.785398163f;
        view.zoom = 1.0f;
        const LFrameEdges edges = e.SetupProjection(view, c.renderType, c.frame);
        EXPECT_EQ(e.perspective, c.projType == PROJ_PERSPECTIVE);
        EXPECT_NEAR(e.scaleX, c.scaleX, 1e-4);
        EXPECT_NEAR(e.scaleY, c.scaleY, 1e-4);
        EXPECT_NEAR(e.invScaleX * e.scaleX, 1.0, 1e-15);
        EXPECT_NEAR(e.invScaleY * e.scaleY, 1.0, 1e-15);
        EXPECT_DOUBLE_EQ(e.centreX, c.centreX);
        EXPECT_DOUBLE_EQ(e.centreY, c.centreY);
        EXPECT_EQ(e.offsetX, 0.0);
        EXPECT_EQ(edges.left, c.edges.left);
        EXPECT_EQ(edges.right, c.edges.right);
        EXPECT_EQ(edges.top, c.edges.top);
        EXPECT_EQ(edges.bottom, c.edges.bottom);
        EXPECT_EQ(e.frameWidth, c.width);
        EXPECT_EQ(e.frameHeight, c.height);
    }
    LLineExtractor e;
    e.frameWidth = 640;
    e.frameHeight = 480;
    ViewParams view;
    static_cast<void>(e.SetupProjection(view, RENDTYPE_NORMAL, FrameRendParams()));
    EXPECT_NEAR(e.scaleX, -772.5, 0.05);
}

// CameraToScreen then ScreenToCamera gives the point back, with and without eye offsets, and
// writes its output after reading its input.
TEST(LLineExtractorTest, ProjectionRoundTrips) {
    struct Case {
        const char* name;
        bool perspective;
        double offsetX;
        double offsetY;
    };
    static const Case cases[] = {
        {"perspective", true, 0.0, 0.0},
        {"perspective with offsets", true, 5.0, -3.0},
        {"orthographic", false, 0.0, 0.0},
        {"orthographic with offsets", false, -7.5, 2.0},
    };
    static const V points[] = {V(0, 0, -1), V(10, -20, -300), V(-0.25, 0.5, -0.01),
                               V(1e4, 3e3, -5e4)};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LLineExtractor e;
        e.frameWidth = 640;
        e.frameHeight = 480;
        ViewParams view;
        view.projType = c.perspective ? PROJ_PERSPECTIVE : PROJ_PARALLEL;
        static_cast<void>(e.SetupProjection(view, RENDTYPE_NORMAL, FrameRendParams()));
        e.offsetX = c.offsetX;
        e.offsetY = c.offsetY;
        for (const V& p : points) {
            V screen;
            e.CameraToScreen(screen, p);
            V back;
            e.ScreenToCamera(back, screen);
            ExpectNear(back, p, 1e-9 * (1.0 + p.Length()));
            V inPlace = p;
            e.CameraToScreen(inPlace, inPlace);
            EXPECT_EQ(inPlace, screen);
            e.ScreenToCamera(inPlace, inPlace);
            EXPECT_EQ(inPlace, back);
        }
        V axis;
        e.CameraToScreen(axis, V(-c.offsetX, -c.offsetY, -2.0));
        EXPECT_DOUBLE_EQ(axis.x, 320.0) << "the view axis projects to the centre";
        EXPECT_DOUBLE_EQ(axis.y, 240.0);
        EXPECT_DOUBLE_EQ(axis.z, c.perspective ? -0.5 : 2.0);
    }
}

// The side planes keep exactly what projects within the visible edges, for both projections
// and with the eye offsets a stereo eye sets (an orthographic view used to ignore them).
TEST(LLineExtractorTest, SidePlanesKeepWhatProjectsInsideTheEdges) {
    struct Case {
        const char* name;
        int projType;
        double offsetX;
        double offsetY;
    };
    static const Case cases[] = {
        {"perspective", PROJ_PERSPECTIVE, 0.0, 0.0},
        {"perspective, eye shifted", PROJ_PERSPECTIVE, 5.0, -2.0},
        {"orthographic", PROJ_PARALLEL, 0.0, 0.0},
        {"orthographic, eye shifted", PROJ_PARALLEL, 5.0, -2.0},
    };
    FrameRendParams region;
    region.regxmin = 100;
    region.regxmax = 199;
    region.regymin = 50;
    region.regymax = 149;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LLineExtractor e;
        e.frameWidth = 640;
        e.frameHeight = 480;
        ViewParams view;
        view.projType = c.projType;
        const LFrameEdges edges = e.SetupProjection(view, RENDTYPE_REGION, region);
        e.offsetX = c.offsetX;
        e.offsetY = c.offsetY;
        e.SetupViewPlanes(edges, 1.0, 0.0);
        struct Probe {
            double x;
            double y;
            int plane; // the one plane the point is outside of, or -1
        };
        const Probe probes[] = {
            {150, 380, -1},
            {100.01, 429.99, -1},
            {99.99, 380, LLineExtractor::XMinPlane},
            {200.01, 380, LLineExtractor::XMaxPlane},
            {150, 430.01, LLineExtractor::YMaxPlane},
            {150, 329.99, LLineExtractor::YMinPlane},
        };
        for (const Probe& probe : probes) {
            for (double depthZ : {-1.0, -50.0}) {
                V screen(probe.x, probe.y, c.projType == PROJ_PERSPECTIVE ? 1.0 / depthZ : -depthZ);
                V camera;
                e.ScreenToCamera(camera, screen);
                for (int k = LLineExtractor::XMinPlane; k <= LLineExtractor::YMinPlane; ++k) {
                    EXPECT_EQ(e.viewPlanes[k].IsOutside(camera), k == probe.plane)
                        << "probe (" << probe.x << ", " << probe.y << ") plane " << k;
                }
            }
        }
    }
}

// The chain clips by near and far only while they are enabled; the side planes always.
TEST(LLineExtractorTest, ClipChainWithNearAndFarOnAndOff) {
    struct Case {
        const char* name;
        float yon;
        LTrianglePoints t;
        int appended;
        double minDepthZ; // no camera z of a kept corner lies nearer than -minDepthZ
        double maxDepthZ; // nor farther than -maxDepthZ
    };
    // Two corners 10 units in front of the eye, well inside the frame; the third varies.
    const V a(-1, -1, -10);
    const V b(1, -1, -10);
    const Case cases[] = {
        {"in view", 100.0f, {a, b, V(0, 1, -10)}, 1, 10, 10},
        {"one corner before the near plane", 100.0f, {a, b, V(0, 0, -0.5)}, 2, 1, 10},
        {"one corner beyond the far plane", 100.0f, {a, b, V(0, 0, -200)}, 2, 10, 100},
        {"wholly before the near plane", 100.0f, {a * 0.05, b * 0.05, V(0, 0.1, -0.5)}, 0, 0, 0},
        {"near plane off: corner close to the eye kept", 0.0f, {a, b, V(0, 0, -0.5)}, 1, 0.5, 10},
        {"far plane off: far corner kept", 0.0f, {a, b, V(0, 0, -200)}, 1, 10, 200},
        {"beside the frame", 100.0f, {V(50, -1, -10), V(60, -1, -10), V(55, 1, -10)}, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LLineExtractor e;
        static_cast<void>(SetPerspective640(e, 1.0f, c.yon));
        EXPECT_EQ(e.nearFarEnabled, c.yon > 0.0f);
        e.geometry.Clear();
        LTrianglePoints t = c.t;
        EXPECT_EQ(e.AddClipTriangleClipped(3, MakeFace(7, 1, 2, -1), 4, t, false, false, true),
                  c.appended);
        ASSERT_EQ(e.geometry.clipTriangles.GetCount(), 1 + c.appended);
        for (int32_t i = 1; i <= c.appended; ++i) {
            const LClipTriangle& ct = e.geometry.clipTriangles[i];
            EXPECT_EQ(ct.owner, 3);
            EXPECT_EQ(ct.face, 7);
            EXPECT_EQ(ct.neighbours[1], 2);
            EXPECT_EQ(ct.materialId, 4);
            EXPECT_TRUE(ct.hides);
            for (const V& s : ct.v) {
                V camera;
                e.ScreenToCamera(camera, s);
                EXPECT_GE(-camera.z, c.minDepthZ - 1e-9);
                EXPECT_LE(-camera.z, c.maxDepthZ + 1e-9);
                EXPECT_GE(s.x, -1e-9);
                EXPECT_LE(s.x, 640 + 1e-9);
            }
        }
    }
}

// A perspective view without near and far planes: its side planes meet in the eye, so a point
// there lies inside all four. The implicit near plane keeps it from the projection.
TEST(LLineExtractorTest, EyePointNeverReachesTheProjection) {
    for (double offset : {0.0, 5.0}) {
        SCOPED_TRACE(offset);
        LLineExtractor e;
        static_cast<void>(SetPerspective640(e, 1.0f, 0.0f));
        e.offsetX = offset;
        e.offsetY = -offset;
        e.SetupViewPlanes(LFrameEdges{0, 640, 480, 0}, 1.0, 0.0);
        ASSERT_FALSE(e.nearFarEnabled);
        const V eye(-offset, offset, 0.0);
        for (int k = LLineExtractor::XMinPlane; k <= LLineExtractor::YMinPlane; ++k) {
            EXPECT_FALSE(e.viewPlanes[k].IsOutside(eye)) << "the side planes keep the eye";
        }

        // A segment from the eye into the view keeps its far part, cut just in front of the eye.
        V p0 = eye;
        V p1(-offset, offset, -10.0);
        uint32_t flags = kEdgeEndBits;
        ASSERT_TRUE(e.ClipToFrustum(p0, p1, flags));
        EXPECT_NEAR(p0.z, -kImplicitNearDistance, 1e-15);
        EXPECT_EQ(p1, V(-offset, offset, -10.0)) << "a valid point stays as it was";
        EXPECT_EQ(flags, kEdgeEndIsEnd);
        V screen;
        EXPECT_TRUE(IsFinite(e.CameraToScreen(screen, p0)));

        // A face with a corner in the eye becomes finite clip triangles.
        e.geometry.Clear();
        LTrianglePoints t{eye, V(-1 - offset, -1 + offset, -10), V(1 - offset, -1 + offset, -10)};
        const int appended = e.AddClipTriangleClipped(1, MakeFace(0), 0, t, false, false, true);
        EXPECT_GE(appended, 1);
        for (int32_t i = 1; i < e.geometry.clipTriangles.GetCount(); ++i) {
            for (const V& s : e.geometry.clipTriangles[i].v) {
                EXPECT_TRUE(IsFinite(s));
                EXPECT_LE(std::fabs(s.z), 1.0 / kImplicitNearDistance * (1 + 1e-9));
            }
        }

        // Handed over unclipped, the corner is refused: no clip triangle and no failure.
        const int32_t before = e.geometry.clipTriangles.GetCount();
        LTrianglePoints direct{eye, V(-1, -1, -10), V(1, -1, -10)};
        EXPECT_EQ(e.AddClipTriangle(1, MakeFace(0), 0, direct, false, false, true), 0);
        EXPECT_EQ(e.geometry.clipTriangles.GetCount(), before);
        EXPECT_EQ(e.geometry.failedClipTriangles, 0);
    }
    // A near distance of 0 is raised to the implicit one.
    LLineExtractor e;
    static_cast<void>(SetPerspective640(e, 0.0f, 100.0f));
    EXPECT_EQ(e.viewPlanes[LLineExtractor::NearPlane].point.z, -kImplicitNearDistance);
}

// Valid faces come through the implicit plane exactly as through the direct append.
TEST(LLineExtractorTest, ImplicitNearPlaneLeavesValidFacesAlone) {
    LLineExtractor e;
    static_cast<void>(SetPerspective640(e, 1.0f, 0.0f));
    LTrianglePoints clipped{V(-0.5, -0.5, -2), V(0.5, -0.5, -3), V(0, 0, -0.001)};
    LTrianglePoints direct = clipped;
    ASSERT_EQ(e.AddClipTriangleClipped(1, MakeFace(0), 0, clipped, false, false, true), 1);
    ASSERT_EQ(e.AddClipTriangle(1, MakeFace(0), 0, direct, false, false, true), 1);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(e.geometry.clipTriangles[1].v[i], e.geometry.clipTriangles[2].v[i]);
    }
}

// An occluder that cannot be appended is counted, so that the frame can fail instead of
// drawing the lines it hides.
TEST(LLineExtractorTest, FailedAppendIsCounted) {
    LLineExtractor e;
    static_cast<void>(SetPerspective640(e, 1.0f, 100.0f));
    e.geometry.Clear();
    // Fill the first block, so that the next append must allocate.
    const int32_t capacity = e.geometry.clipTriangles.items.GetCapacity();
    ASSERT_NE(e.geometry.clipTriangles.Alloc(capacity - 1), 0);
    {
        ScopedAllocationLimit noMemory(0);
        LTrianglePoints t{V(-1, -1, -10), V(1, -1, -10), V(0, 1, -10)};
        EXPECT_EQ(e.AddClipTriangleClipped(1, MakeFace(0), 0, t, false, false, true), 0);
        LTrianglePoints u{V(-1, -1, -10), V(1, -1, -10), V(0, 0, -0.5)};
        EXPECT_EQ(e.AddClipTriangleClipped(1, MakeFace(1), 0, u, false, false, true), 0);
    }
    EXPECT_EQ(e.geometry.failedClipTriangles, 3) << "one for the face, two for the cut face";
    EXPECT_EQ(e.geometry.clipTriangles.GetCount(), capacity);
    e.geometry.Clear();
    EXPECT_EQ(e.geometry.failedClipTriangles, 0);
}

// The store polls the extractor's abort byte, which another thread sets.
TEST(LLineExtractorTest, AbortByteIsTheStoresAbortFlag) {
    LLineExtractor e;
    EXPECT_EQ(e.geometry.abortFlag, &e.timeSliceExpired);
    EXPECT_FALSE(e.geometry.Aborted());
    std::thread timer([&e] { e.timeSliceExpired.store(1); });
    timer.join();
    EXPECT_TRUE(e.geometry.Aborted());
}

} // namespace
