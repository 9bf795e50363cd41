#include "platform/host/ViewportScene.h"

#include "platform/host/Camera.h"
#include "platform/host/Node.h"
#include "platform/host/TriObject.h"
#include "tests/platform/host/HostFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <tuple>
#include <utility>

namespace {

using host_fixtures::MakeCube;
using host_fixtures::MakeMesh;

// A scene root with one child holding `mesh`, moved by `tm`; the root owns the child.
INode* AddMeshNode(INode& root, const Mesh& mesh, const Matrix3& tm, DWORD wire = 0x00B0B0B0) {
    auto* node = new INode();
    auto* object = new TriObject();
    object->GetMesh() = mesh;
    node->SetObjectRef(object);
    node->SetTransformKey(0, tm);
    node->SetWireColor(wire);
    root.AttachChild(node);
    return node;
}

Matrix3 Moved(const Point3& by) {
    return Matrix3(Point3(1, 0, 0), Point3(0, 1, 0), Point3(0, 0, 1), by);
}

using Segment = std::tuple<LONG, LONG, LONG, LONG>;

// A line's ends in a fixed order, so that lines compare whatever way they were drawn.
Segment Ends(const WireLine& line) {
    std::pair<LONG, LONG> a{line.from.x, line.from.y};
    std::pair<LONG, LONG> b{line.to.x, line.to.y};
    if (b < a) {
        std::swap(a, b);
    }
    return {a.first, a.second, b.first, b.second};
}

// The top view of a unit cube, the view 10 units wide across the shorter side (480 pixels): 48
// pixels a unit. Its top and bottom squares fall on one square whose left upper corner is the
// cube's corner (0, 1) and whose right lower one is (1, 0), around the window's centre; the
// vertical edges fall on points. Each edge is drawn once, in the node's wire colour.
TEST(ViewportSceneTest, AnAxisViewDrawsTheVisibleEdgesOnce) {
    INode root;
    AddMeshNode(root, MakeCube([](int) { return 1u; }), Moved(Point3()), RGB(10, 20, 30));
    ViewExp view(0);
    ASSERT_TRUE(view.SetView(VIEW_TOP));
    ASSERT_TRUE(view.SetWidth(10.0f));
    const std::vector<WireLine> lines = ViewportWireframe(&root, view, 0, 640, 480);
    // 12 faces of 3 edges: 18 edges, each once (the diagonals are edges too: all are visible).
    ASSERT_EQ(lines.size(), 18u);
    std::set<LONG> xs;
    std::set<LONG> ys;
    for (const WireLine& line : lines) {
        EXPECT_EQ(line.colour, RGB(10, 20, 30));
        for (const POINT& end : {line.from, line.to}) {
            xs.insert(end.x);
            ys.insert(end.y);
        }
    }
    EXPECT_EQ(xs, (std::set<LONG>{320, 368}));
    EXPECT_EQ(ys, (std::set<LONG>{192, 240}));

    // Invisible edges (a quad's diagonal) are left out, and so are faces that name no vertex.
    Mesh quad = MakeMesh({Point3(0, 0, 0), Point3(1, 0, 0), Point3(1, 1, 0), Point3(0, 1, 0)},
                         {{0, 1, 2}, {0, 2, 3}, {0, 7, 1}});
    quad.getFace(0).setEdgeVisFlags(1, 1, 0);
    quad.getFace(1).setEdgeVisFlags(0, 1, 1);
    INode quadRoot;
    AddMeshNode(quadRoot, quad, Moved(Point3()));
    std::set<Segment> drawn;
    for (const WireLine& line : ViewportWireframe(&quadRoot, view, 0, 640, 480)) {
        drawn.insert(Ends(line));
    }
    EXPECT_EQ(drawn, (std::set<Segment>{{320, 192, 368, 192},
                                        {320, 192, 320, 240},
                                        {320, 240, 368, 240},
                                        {368, 192, 368, 240}}));

    // Hidden nodes draw nothing; neither does a scene without meshes or a window without pixels.
    root.GetChildNode(0)->Hide(TRUE);
    EXPECT_TRUE(ViewportWireframe(&root, view, 0, 640, 480).empty());
    EXPECT_TRUE(ViewportWireframe(nullptr, view, 0, 640, 480).empty());
    EXPECT_TRUE(ViewportWireframe(&quadRoot, view, 0, 0, 480).empty());
}

// A camera view projects through the camera: its field of view spans the window's width, a
// point off the axis lands where the angle puts it, lines are cut at the near plane, and what
// lies behind the camera is not drawn; an orthographic camera spans its width across the window.
TEST(ViewportSceneTest, ACameraViewProjectsThroughItsCamera) {
    INode root;
    // The camera at the origin looks down the -z axis with 90 degrees across.
    auto* cameraNode = new INode();
    auto* camera = new StdCamera();
    camera->settings.fov = 1.5707964f;
    camera->settings.tdist = 10.0f;
    cameraNode->SetObjectRef(camera);
    cameraNode->SetTransformKey(0, Moved(Point3()));
    root.AttachChild(cameraNode);
    // A segment 10 in front from x = 0 to x = 5 (at y = 2.5), and one from 10 in front to 10
    // behind at x = 5.
    const Mesh lines =
        MakeMesh({Point3(0, 2.5f, -10), Point3(5, 2.5f, -10), Point3(5, 0, -10), Point3(5, 0, 10)},
                 {{0, 1, 1}, {2, 3, 3}});
    AddMeshNode(root, lines, Moved(Point3()));
    ViewExp view(3);
    ASSERT_TRUE(view.SetView(VIEW_CAMERA, cameraNode));

    const std::vector<WireLine> drawn = ViewportWireframe(&root, view, 0, 640, 480);
    std::set<Segment> segments;
    for (const WireLine& line : drawn) {
        segments.insert(Ends(line));
    }
    // 320 pixels for tan(45) = 1: x = 320 + 320 x / depth, y = 240 - 320 y / depth. The second
    // line runs from (5, 0, -10) to the near plane at 0.1 in front, where x / depth is 50: cut
    // to the margin of a window's width beyond the right side.
    ASSERT_EQ(segments.size(), 2u);
    EXPECT_TRUE(segments.count({320, 160, 480, 160}));
    const Segment cut = *std::find_if(segments.begin(), segments.end(),
                                      [](const Segment& s) { return std::get<1>(s) == 240; });
    EXPECT_EQ(std::get<0>(cut), 480);
    EXPECT_EQ(std::get<2>(cut), 1280) << "cut at the window's margin";

    // Orthographic: the camera's width (2 x 10 x tan 45 = 20) across the 640 pixels.
    camera->settings.isOrtho = TRUE;
    NotifyHostEdit();
    segments.clear();
    for (const WireLine& line : ViewportWireframe(&root, view, 0, 640, 480)) {
        segments.insert(Ends(line));
    }
    EXPECT_TRUE(segments.count({320, 160, 480, 160}));
    EXPECT_TRUE(segments.count({480, 240, 480, 240})) << "a line along the view is a point";
}

// Framing a box: a parallel view is moved over its centre and shows it with a tenth to spare
// across the side it fills; a perspective view stands back until every corner is inside; views
// through a node, empty boxes and windows without pixels are refused.
TEST(ViewportSceneTest, ViewsFrameTheSceneBox) {
    INode root;
    AddMeshNode(root, MakeCube([](int) { return 1u; }), Moved(Point3(100, 200, 0)));
    AddMeshNode(root, MakeCube([](int) { return 1u; }), Moved(Point3(103, 200, 0)));
    const Box3 box = SceneMeshBox(&root, 0);
    EXPECT_EQ(box.pmin, Point3(100, 200, 0));
    EXPECT_EQ(box.pmax, Point3(104, 201, 1));

    const auto corners = [&box](const ViewExp& view, int width, int height) {
        const ViewportProjection projection(view, 0, width, height);
        std::vector<std::pair<double, double>> points;
        for (int corner = 0; corner < 8; ++corner) {
            const Point3 p((corner & 1) ? box.pmax.x : box.pmin.x,
                           (corner & 2) ? box.pmax.y : box.pmin.y,
                           (corner & 4) ? box.pmax.z : box.pmin.z);
            double x = 0.0;
            double y = 0.0;
            EXPECT_TRUE(projection.ToWindow(p * projection.ViewTM(), x, y));
            points.emplace_back(x, y);
        }
        return points;
    };
    // Top: 4 units across 640 pixels fill the width, 4 x 1.1 / (640 / 480) wide.
    ViewExp top(0);
    top.SetView(VIEW_TOP);
    ASSERT_TRUE(ZoomViewToBox(top, box, 640, 480));
    EXPECT_NEAR(top.GetScreenScaleFactor(Point3()), 4.0 * 1.1 * 480 / 640, 1e-4);
    double left = 1e9;
    double right = -1e9;
    for (const auto& [x, y] : corners(top, 640, 480)) {
        left = std::min(left, x);
        right = std::max(right, x);
        EXPECT_GE(y, 0.0);
        EXPECT_LE(y, 480.0);
    }
    EXPECT_NEAR((left + right) / 2, 320.0, 1e-3) << "centred";
    EXPECT_NEAR(right - left, 640.0 / 1.1, 1e-2);

    ViewExp user(3);
    ASSERT_TRUE(ZoomViewToBox(user, box, 640, 480));
    for (const auto& [x, y] : corners(user, 640, 480)) {
        EXPECT_GT(x, 0.0);
        EXPECT_LT(x, 640.0);
        EXPECT_GT(y, 0.0);
        EXPECT_LT(y, 480.0);
    }

    INode cameraNode;
    cameraNode.SetObjectRef(new StdCamera());
    ViewExp camera(2);
    camera.SetView(VIEW_CAMERA, &cameraNode);
    EXPECT_FALSE(ZoomViewToBox(camera, box, 640, 480));
    EXPECT_FALSE(ZoomViewToBox(top, Box3(), 640, 480));
    EXPECT_FALSE(ZoomViewToBox(top, box, 640, 0));
}

} // namespace
