#include "scene/ExtractLaserFrame.h"

#include "conversion/picture/PicDump.h"
#include "host/HostScene.h"
#include "host/SceneDescription.h"
#include "host/SceneImport.h"
#include "platform/host/Interface.h"
#include "scene/ExtractionChunks.h"
#include "scene/LClipTriangle.h"
#include "scene/LLineExtractor.h"
#include "scene/MyRendererView.h"
#include "tests/scene/ExtractionFixtures.h"
#include "tests/support/FailingAllocator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using extraction_fixtures::OrthoRequest;
using extraction_fixtures::StoreCapacities;
using extraction_fixtures::Stroke;
using extraction_fixtures::StrokesOf;
using V = LVector3Dt<double>;

const std::string kSceneFolder = std::string(VP_SOURCE_DIR) + "/tests/scene/scenes/";
const std::string kGltfFolder = std::string(VP_SOURCE_DIR) + "/tests/host/scenes/";
const std::string kDumpFolder = std::string(VP_SOURCE_DIR) + "/tests/scene/dumps/";

/// A scene read from a description or a glTF file, with the view of its camera.
class LoadedScene {
public:
    explicit LoadedScene(const std::string& path) {
        GetCOREInterface()->ResetScene();
        GetCOREInterface()->SetRootNode(scene.Root());
        std::string error;
        if (path.ends_with(".vpscene")) {
            loaded = host::LoadSceneDescription(path, scene, host::DescriptionOptions(), error);
        } else {
            host::ImportSummary summary;
            loaded = host::ImportScene(path, scene.Root(), summary, error);
        }
        EXPECT_TRUE(loaded) << error;
        INode* camera = scene.FirstCamera();
        EXPECT_NE(camera, nullptr);
        if (camera != nullptr) {
            view = extraction_fixtures::ViewFromCamera(camera);
        }
    }
    ~LoadedScene() { GetCOREInterface()->ResetScene(); }

    /// A request for the scene's camera on a frame of `w` x `h`.
    LFrameRequest Request(LPic* picture, int w, int h) const {
        LFrameRequest request;
        request.sceneRoot = scene.Root();
        request.viewParams = view;
        request.rendParams.width = w;
        request.rendParams.height = h;
        request.picture = picture;
        return request;
    }

    host::HostScene scene;
    ViewParams view;
    bool loaded = false;
};

/// A segment's two ends in pixels relative to the frame's centre.
struct Segment {
    double x0, y0, x1, y1;
};

/// True when the strokes are the segments in some order and direction, within `tolerance`
/// pixels.
void ExpectSegments(const std::vector<Stroke>& strokes, std::vector<Segment> expected,
                    double centreX, double centreY, double tolerance) {
    ASSERT_EQ(strokes.size(), expected.size());
    for (const Stroke& s : strokes) {
        const double x0 = s.x0 - centreX;
        const double y0 = s.y0 - centreY;
        const double x1 = s.x1 - centreX;
        const double y1 = s.y1 - centreY;
        const auto same = [&](const Segment& e) {
            const bool forward =
                std::fabs(e.x0 - x0) < tolerance && std::fabs(e.y0 - y0) < tolerance &&
                std::fabs(e.x1 - x1) < tolerance && std::fabs(e.y1 - y1) < tolerance;
            const bool backward =
                std::fabs(e.x1 - x0) < tolerance && std::fabs(e.y1 - y0) < tolerance &&
                std::fabs(e.x0 - x1) < tolerance && std::fabs(e.y0 - y1) < tolerance;
            return forward || backward;
        };
        const auto found = std::find_if(expected.begin(), expected.end(), same);
        EXPECT_NE(found, expected.end())
            << "unexpected stroke (" << x0 << ", " << y0 << ") - (" << x1 << ", " << y1 << ")";
        if (found != expected.end()) {
            expected.erase(found);
        }
    }
}

// --- Hand-worked goldens ---

TEST(ExtractLaserFrameTest, CubeGivesOutlineAndFrontCreasesOnce) {
    const LoadedScene cube(kSceneFolder + "cube.vpscene");
    ASSERT_TRUE(cube.loaded);
    LLineExtractor x;
    LPic picture;
    ASSERT_TRUE(ExtractLaserFrame(x, cube.Request(&picture, 400, 400)));

    // Camera axes: x (1, 1, 0)/sqrt 2, y (-1, 1, 2)/sqrt 6. A corner (px, py, pz) lies at
    // ((px + py)/sqrt 2, (-px + py + 2 (pz - 50))/sqrt 6) pixels from the centre.
    const double a = 100.0 / std::sqrt(2.0); // 70.711
    const double b = 100.0 / std::sqrt(6.0); // 40.825
    const std::vector<Segment> expected = {
        // The outline: front/bottom, right/bottom, right/back, top/back, top/left, front/left.
        {-a, -b, 0, -2 * b},
        {0, -2 * b, a, -b},
        {a, -b, a, b},
        {a, b, 0, 2 * b},
        {0, 2 * b, -a, b},
        {-a, b, -a, -b},
        // The creases between the three front sides meet at the near corner (50, -50, 100).
        {0, 0, 0, -2 * b},
        {0, 0, a, b},
        {0, 0, -a, b},
    };
    ExpectSegments(StrokesOf(picture), expected, 200.0, 200.0, 1e-3);
    // Every stroke is the cube's (node 1): a lit start and a blanked end.
    for (int32_t i = 0; i < picture.GetCount(); ++i) {
        EXPECT_EQ(picture[i].group, 1);
        EXPECT_EQ(picture[i].blank, i % 2 == 1);
    }
}

TEST(ExtractLaserFrameTest, StripBeforeBoxCutsTheBoxEdgesBehindIt) {
    struct Case {
        const char* name;
        bool hiddenToo;
        std::vector<Segment> expected;
    };
    // Pixels from the centre: x, z - 50. The strip's outline, then the box's edges.
    const std::vector<Segment> strip = {
        {-10, -100, 10, -100}, {-10, 100, 10, 100}, {-10, -100, -10, 100}, {10, -100, 10, 100}};
    const auto with = [&strip](std::vector<Segment> box) {
        box.insert(box.end(), strip.begin(), strip.end());
        return box;
    };
    const Case cases[] = {
        {"visible lines", false,
         with({{-50, -50, -10, -50},
               {10, -50, 50, -50},
               {-50, 50, -10, 50},
               {10, 50, 50, 50},
               {-50, -50, -50, 50},
               {50, -50, 50, 50}})},
        {"visible and hidden lines of the box: its edges whole", true,
         with({{-50, -50, 50, -50}, {-50, 50, 50, 50}, {-50, -50, -50, 50}, {50, -50, 50, 50}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const LoadedScene scene(kSceneFolder + "plane_box.vpscene");
        ASSERT_TRUE(scene.loaded);
        if (c.hiddenToo) {
            // With fold and both silhouettes the box's outline is drawn as a fold: no
            // silhouette test is pending, so the line is not walked.
            extraction_fixtures::SetObjectParams(
                scene.scene.FindNode("Cube"),
                extraction_fixtures::WithKinds(LFaceLaserParams::kDefaultEdgeKinds |
                                               LFaceLaserParams::kFold |
                                               LFaceLaserParams::kHidden));
        }
        LLineExtractor x;
        LPic picture;
        ASSERT_TRUE(ExtractLaserFrame(x, scene.Request(&picture, 400, 400)));
        const std::vector<Stroke> strokes = StrokesOf(picture);
        ExpectSegments(strokes, c.expected, 200.0, 200.0, 1e-3);
        if (!c.hiddenToo) {
            // The two pieces of a cut edge follow each other in the edge's order.
            for (size_t i = 0; i + 1 < strokes.size(); ++i) {
                const auto horizontal = [](const Stroke& s) {
                    return std::fabs(s.y0 - s.y1) < 1e-6;
                };
                if (strokes[i].start->group == 1 && strokes[i + 1].start->group == 1 &&
                    horizontal(strokes[i]) && horizontal(strokes[i + 1]) &&
                    std::fabs(strokes[i].y0 - strokes[i + 1].y0) < 1e-6) {
                    const double d0 = strokes[i].x1 - strokes[i].x0;
                    const double d1 = strokes[i + 1].x1 - strokes[i + 1].x0;
                    EXPECT_GT(d0 * d1, 0.0) << "both pieces run the same way";
                    EXPECT_GT((strokes[i + 1].x0 - strokes[i].x1) * d0, 0.0)
                        << "the second piece comes after the first";
                }
            }
        }
    }
}

// --- The frame's road: progress, abort, stores ---

class RecordingProgress final : public RendProgressCallback {
public:
    void SetTitle(const char* title) override {
        titles.emplace_back(title);
        if (abortAt != nullptr && titles.back() == abortAt) {
            abortByte->store(1);
        }
    }
    int Progress(int, int) override { return RENDPROG_CONTINUE; }
    void SetSceneStats(int lights, int rayTraced, int shadowed, int objects, int faces) override {
        stats = {lights, rayTraced, shadowed, objects, faces};
    }

    std::vector<std::string> titles;
    std::array<int, 5> stats{};
    const char* abortAt = nullptr;
    std::atomic<uint8_t>* abortByte = nullptr;
};

TEST(ExtractLaserFrameTest, ProgressTitlesStatisticsAndAbort) {
    struct Case {
        const char* abortAt;
        bool result;
        std::vector<std::string> titles;
    };
    const Case cases[] = {
        {nullptr,
         true,
         {"Pass 1...", "Prepare Tree...", "Rendering...", "Rendering 'Cube'...",
          "Surface Intersections..."}},
        {"Prepare Tree...", false, {"Pass 1...", "Prepare Tree..."}},
        {"Rendering 'Cube'...",
         false,
         {"Pass 1...", "Prepare Tree...", "Rendering...", "Rendering 'Cube'..."}},
        {"Surface Intersections...",
         false,
         {"Pass 1...", "Prepare Tree...", "Rendering...", "Rendering 'Cube'...",
          "Surface Intersections..."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.abortAt != nullptr ? c.abortAt : "no abort");
        const LoadedScene cube(kSceneFolder + "cube.vpscene");
        LLineExtractor x;
        LPic picture;
        RecordingProgress progress;
        progress.abortAt = c.abortAt;
        progress.abortByte = &x.timeSliceExpired;
        LFrameRequest request = cube.Request(&picture, 400, 400);
        request.progress = &progress;
        EXPECT_EQ(ExtractLaserFrame(x, request), c.result);
        EXPECT_EQ(progress.titles, c.titles);
        // No light object; one mesh of 12 faces.
        EXPECT_EQ(progress.stats, (std::array<int, 5>{0, 0, 0, 1, 12}));
        // Aborted before the edge pass drew anything (an abort after it leaves what was drawn,
        // which the failed frame's caller drops).
        if (!c.result && c.titles.size() < 5) {
            EXPECT_EQ(picture.GetCount(), 0);
        }
    }
}

TEST(ExtractLaserFrameTest, ClipTriangleThatCannotBeStoredFailsTheFrame) {
    // A grid of 46 x 46 quads: more front faces than the clip triangles' first block holds.
    Mesh grid;
    constexpr int kN = 46;
    grid.setNumVerts((kN + 1) * (kN + 1));
    grid.setNumFaces(2 * kN * kN);
    for (int j = 0; j <= kN; ++j) {
        for (int i = 0; i <= kN; ++i) {
            grid.setVert(j * (kN + 1) + i, Point3(-150.0f + 6.0f * i, -150.0f + 6.0f * j, -10.0f));
        }
    }
    for (int j = 0; j < kN; ++j) {
        for (int i = 0; i < kN; ++i) {
            const DWORD v = static_cast<DWORD>(j * (kN + 1) + i);
            Face& first = grid.getFace(2 * (j * kN + i));
            first.setVerts(v, v + 1, v + kN + 2);
            first.setSmGroup(1);
            Face& second = grid.getFace(2 * (j * kN + i) + 1);
            second.setVerts(v, v + kN + 2, v + kN + 1);
            second.setSmGroup(1);
        }
    }
    // The same grid once without occluders (it warms every other array) and once with them.
    shade_fixtures::Scene plain;
    INode* quiet = plain.AddMesh(grid);
    LFaceLaserParams noOccluders = extraction_fixtures::WithKinds(0x5008);
    noOccluders.hideFront = false;
    noOccluders.isectGenerate = false;
    noOccluders.isectReceive = false;
    extraction_fixtures::SetObjectParams(quiet, noOccluders);
    shade_fixtures::Scene hiding;
    hiding.AddMesh(grid);

    LLineExtractor x;
    ASSERT_TRUE(ExtractLaserFrame(x, OrthoRequest(&plain.root, nullptr)));
    // The default store (the hiding grid's) is made once per process: before the limit.
    ASSERT_NE(GetDefaultFaceParamStore(0).Get(), nullptr);
    ASSERT_LT(x.geometry.clipTriangles.items.GetCapacity(), 2 * kN * kN);
    {
        ScopedAllocationLimit none(0);
        EXPECT_FALSE(ExtractLaserFrame(x, OrthoRequest(&hiding.root, nullptr)));
    }
    EXPECT_GT(x.geometry.failedClipTriangles, 0);
    EXPECT_TRUE(ExtractLaserFrame(x, OrthoRequest(&hiding.root, nullptr)));
}

// --- The 10k scenes of an independent tool ---

/// Whether the point `p` (screen x, y) lies inside the triangle's projection by at least
/// `margin` pixels from each side, and the triangle's depth there.
bool InsideBy(const LClipTriangle& t, const V& p, double margin, double& r_depth) {
    const V& a = t.v[0];
    const V& b = t.v[1];
    const V& c = t.v[2];
    const double area = (b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y);
    if (std::fabs(area) < 1e-12) {
        return false;
    }
    const double sign = area > 0 ? 1.0 : -1.0;
    const V* corners[3] = {&a, &b, &c};
    double w[3];
    for (int k = 0; k < 3; ++k) {
        const V& s = *corners[(k + 1) % 3];
        const V& e = *corners[(k + 2) % 3];
        const double cross = (e.x - s.x) * (p.y - s.y) - (p.x - s.x) * (e.y - s.y);
        const double length = std::hypot(e.x - s.x, e.y - s.y);
        if (sign * cross < margin * length) {
            return false;
        }
        w[k] = sign * cross / std::fabs(area);
    }
    r_depth = w[0] * a.z + w[1] * b.z + w[2] * c.z;
    return true;
}

/// Samples every drawn piece at a quarter, half and three quarters of its length and looks for
/// a hiding front face that covers the sample clearly and lies clearly nearer. Returns the
/// number of such samples (the cutting should have removed them).
int HiddenSamples(const LLineExtractor& x, const LPic& picture) {
    const LRenderGeometry& g = x.geometry;
    // A uniform grid of the hiding front triangles' boxes.
    constexpr int kCells = 64;
    const double cell = std::max(x.frameWidth, x.frameHeight) / static_cast<double>(kCells);
    std::vector<std::vector<int32_t>> grid(kCells * kCells);
    for (int32_t i = 1; i < g.clipTriangles.GetCount(); ++i) {
        const LClipTriangle& t = g.clipTriangles[i];
        if (!t.hides || t.backFacing) {
            continue;
        }
        const int x0 = std::clamp(static_cast<int>(std::floor(t.box.minX / cell)), 0, kCells - 1);
        const int x1 = std::clamp(static_cast<int>(std::floor(t.box.maxX / cell)), 0, kCells - 1);
        const int y0 = std::clamp(static_cast<int>(std::floor(t.box.minY / cell)), 0, kCells - 1);
        const int y1 = std::clamp(static_cast<int>(std::floor(t.box.maxY / cell)), 0, kCells - 1);
        for (int cy = y0; cy <= y1; ++cy) {
            for (int cx = x0; cx <= x1; ++cx) {
                grid[cy * kCells + cx].push_back(i);
            }
        }
    }
    int hidden = 0;
    for (int32_t i = 0; i + 1 < picture.GetCount(); i += 2) {
        V s;
        V e;
        x.CameraToScreen(s, picture[i].cameraPoint);
        x.CameraToScreen(e, picture[i + 1].cameraPoint);
        for (const double u : {0.25, 0.5, 0.75}) {
            const V p = s + (e - s) * u;
            const int cx = static_cast<int>(std::floor(p.x / cell));
            const int cy = static_cast<int>(std::floor(p.y / cell));
            if (cx < 0 || cy < 0 || cx >= kCells || cy >= kCells) {
                continue;
            }
            for (const int32_t index : grid[cy * kCells + cx]) {
                double depth = 0.0;
                if (InsideBy(g.clipTriangles[index], p, 1e-3, depth) &&
                    depth < p.z - 1e-4 * std::fabs(p.z)) {
                    ++hidden;
                    break;
                }
            }
        }
    }
    return hidden;
}

/// What the completeness check found.
struct Completeness {
    int64_t edges = 0;          ///< selected edges
    int64_t visibleSamples = 0; ///< samples no front face hides
    int64_t hiddenSamples = 0;
    int64_t overOwnSurface = 0;       ///< silhouette samples over a front face of their own node
    std::vector<std::string> undrawn; ///< visible samples no drawn piece passes within a pixel
};

/// Checks that the picture draws every visible part of the edges the default parameters select,
/// independently of the extraction's walks, cuts and classification: it selects the edges itself
/// from the collected meshes (camera-space vertices, faces, neighbours, smoothing groups and
/// materials): every front face's boundaries, the edges between a front and a back face
/// (silhouettes) and, between two front faces, creases (no common smoothing group) and material
/// changes. It samples each edge every 8 pixels or so and decides each sample's visibility by
/// casting a ray from the eye to it against every front face of the scene (the faces that hide
/// lines by default) except the edge's own two; a visible sample must lie within a pixel of a
/// drawn piece. Faces without area, and samples outside the frame, are passed over, and so are
/// silhouette samples that lie over (or within a pixel of) a front face of their own node: there
/// the edge is an outline only where the local-silhouette rule, which weighs the surface around
/// it, says so, and this check does not judge that rule.
Completeness CheckCompleteness(const LLineExtractor& x, const LPic& picture) {
    const LRenderGeometry& g = x.geometry;
    Completeness result;
    struct Face {
        V p[3];
        V s[3]; ///< on the screen
        int32_t node;
        int32_t local;
        bool back;
        bool null;
    };
    std::vector<Face> faces;
    std::vector<int32_t> nodeFirst(static_cast<size_t>(x.renderNodes.GetCount()), -1);
    for (int32_t n = 1; n < x.renderNodes.GetCount(); ++n) {
        const LRenderNode& record = x.renderNodes[n];
        if (record.node == nullptr || record.firstFace < 1 || record.firstVector < 1) {
            continue;
        }
        nodeFirst[static_cast<size_t>(n)] = static_cast<int32_t>(faces.size());
        for (int32_t f = 0; f < record.numFaces; ++f) {
            const LFaceData& data = g.faceData[record.firstFace + f];
            Face face{};
            for (int k = 0; k < 3; ++k) {
                face.p[k] = g.vectors[record.firstVector + data.v[k]];
                x.CameraToScreen(face.s[k], face.p[k]);
            }
            const V normal = (face.p[1] - face.p[0]).Cross(face.p[2] - face.p[1]);
            const double longest =
                std::max({(face.p[1] - face.p[0]).LengthSq(), (face.p[2] - face.p[1]).LengthSq(),
                          (face.p[0] - face.p[2]).LengthSq()});
            face.null = normal.LengthSq() <= 1e-12 * longest * longest;
            face.back = normal.Dot(face.p[0]) >= 0.0;
            face.node = n;
            face.local = f;
            faces.push_back(face);
        }
    }

    // The front faces by the screen cells their boxes cover.
    constexpr double kCell = 16.0;
    const int columns = static_cast<int>(std::ceil(x.frameWidth / kCell)) + 1;
    const int rows = static_cast<int>(std::ceil(x.frameHeight / kCell)) + 1;
    std::vector<std::vector<int32_t>> cells(static_cast<size_t>(columns * rows));
    const auto cellOf = [&](double px, double py) {
        return static_cast<size_t>(std::clamp(static_cast<int>(py / kCell), 0, rows - 1) * columns +
                                   std::clamp(static_cast<int>(px / kCell), 0, columns - 1));
    };
    for (size_t i = 0; i < faces.size(); ++i) {
        const Face& face = faces[i];
        if (face.back || face.null) {
            continue;
        }
        double x0 = 1e300, x1 = -1e300, y0 = 1e300, y1 = -1e300;
        bool behind = false;
        for (const V& p : face.p) {
            behind = behind || p.z > -1e-9;
            V s;
            x.CameraToScreen(s, p);
            x0 = std::min(x0, s.x);
            x1 = std::max(x1, s.x);
            y0 = std::min(y0, s.y);
            y1 = std::max(y1, s.y);
        }
        const int cx0 = behind ? 0 : std::clamp(static_cast<int>(x0 / kCell), 0, columns - 1);
        const int cx1 =
            behind ? columns - 1 : std::clamp(static_cast<int>(x1 / kCell), 0, columns - 1);
        const int cy0 = behind ? 0 : std::clamp(static_cast<int>(y0 / kCell), 0, rows - 1);
        const int cy1 = behind ? rows - 1 : std::clamp(static_cast<int>(y1 / kCell), 0, rows - 1);
        for (int cy = cy0; cy <= cy1; ++cy) {
            for (int cx = cx0; cx <= cx1; ++cx) {
                cells[static_cast<size_t>(cy * columns + cx)].push_back(static_cast<int32_t>(i));
            }
        }
    }
    // Whether the ray from the eye to `target` passes through face `i` before it arrives.
    const auto hides = [&faces](size_t i, const V& target) {
        const Face& face = faces[i];
        const V e1 = face.p[1] - face.p[0];
        const V e2 = face.p[2] - face.p[0];
        const V h = target.Cross(e2);
        const double det = e1.Dot(h);
        if (std::fabs(det) < 1e-300) {
            return false;
        }
        const V s = V() - face.p[0];
        const double u = s.Dot(h) / det;
        if (u < 0.0 || u > 1.0) {
            return false;
        }
        const V q = s.Cross(e1);
        const double v = target.Dot(q) / det;
        if (v < 0.0 || u + v > 1.0) {
            return false;
        }
        const double t = e2.Dot(q) / det;
        return t > 1e-9 && t < 1.0 - 1e-7;
    };

    // Whether face `i` covers the screen point `s`, or comes within kMargin pixels of it.
    constexpr double kMargin = 0.0;
    const auto covers = [&faces](size_t i, const V& s) {
        const V* c = faces[i].s;
        const double area =
            (c[1].x - c[0].x) * (c[2].y - c[0].y) - (c[2].x - c[0].x) * (c[1].y - c[0].y);
        if (std::fabs(area) < 1e-12) {
            return false;
        }
        for (int k = 0; k < 3; ++k) {
            const V& a = c[k];
            const V& b = c[(k + 1) % 3];
            const double cross = (b.x - a.x) * (s.y - a.y) - (s.x - a.x) * (b.y - a.y);
            if ((area > 0 ? cross : -cross) < -kMargin * std::hypot(b.x - a.x, b.y - a.y)) {
                return false;
            }
        }
        return true;
    };

    // The drawn pieces by the screen cells their boxes cover.
    struct Piece {
        V a, b;
    };
    std::vector<Piece> pieces;
    std::vector<std::vector<int32_t>> drawn(cells.size());
    for (int32_t i = 0; i + 1 < picture.GetCount(); i += 2) {
        Piece piece;
        x.CameraToScreen(piece.a, picture[i].cameraPoint);
        x.CameraToScreen(piece.b, picture[i + 1].cameraPoint);
        const int cx0 = std::clamp(static_cast<int>((std::min(piece.a.x, piece.b.x) - 1) / kCell),
                                   0, columns - 1);
        const int cx1 = std::clamp(static_cast<int>((std::max(piece.a.x, piece.b.x) + 1) / kCell),
                                   0, columns - 1);
        const int cy0 =
            std::clamp(static_cast<int>((std::min(piece.a.y, piece.b.y) - 1) / kCell), 0, rows - 1);
        const int cy1 =
            std::clamp(static_cast<int>((std::max(piece.a.y, piece.b.y) + 1) / kCell), 0, rows - 1);
        for (int cy = cy0; cy <= cy1; ++cy) {
            for (int cx = cx0; cx <= cx1; ++cx) {
                drawn[static_cast<size_t>(cy * columns + cx)].push_back(
                    static_cast<int32_t>(pieces.size()));
            }
        }
        pieces.push_back(piece);
    }
    const auto nearDrawn = [&](const V& s) {
        for (const int32_t i : drawn[cellOf(s.x, s.y)]) {
            const Piece& piece = pieces[static_cast<size_t>(i)];
            const double dx = piece.b.x - piece.a.x;
            const double dy = piece.b.y - piece.a.y;
            const double lengthSq = dx * dx + dy * dy;
            const double u =
                lengthSq > 0.0
                    ? std::clamp(((s.x - piece.a.x) * dx + (s.y - piece.a.y) * dy) / lengthSq, 0.0,
                                 1.0)
                    : 0.0;
            if (std::hypot(piece.a.x + u * dx - s.x, piece.a.y + u * dy - s.y) <= 1.0) {
                return true;
            }
        }
        return false;
    };

    for (size_t i = 0; i < faces.size(); ++i) {
        const Face& face = faces[i];
        if (face.back || face.null) {
            continue;
        }
        const LRenderNode& record = x.renderNodes[face.node];
        const LFaceData& data = g.faceData[record.firstFace + face.local];
        for (int k = 0; k < 3; ++k) {
            const int32_t nb = data.adj[k];
            const char* kind = nullptr;
            size_t other = faces.size();
            if (nb < 0) {
                kind = "boundary";
            } else {
                other = static_cast<size_t>(nodeFirst[static_cast<size_t>(face.node)] + nb);
                const LFaceData& neighbour = g.faceData[record.firstFace + nb];
                if (faces[other].null) {
                    continue;
                }
                if (faces[other].back) {
                    kind = "silhouette";
                } else if (nb > face.local) {
                    if ((data.smGroup & neighbour.smGroup) == 0) {
                        kind = "crease";
                    } else if (data.materialId != neighbour.materialId) {
                        kind = "material change";
                    }
                }
            }
            if (kind == nullptr) {
                continue;
            }
            ++result.edges;
            const V& a = face.p[k];
            const V& b = face.p[(k + 1) % 3];
            V sa;
            V sb;
            x.CameraToScreen(sa, a);
            x.CameraToScreen(sb, b);
            const int samples =
                std::clamp(static_cast<int>(std::hypot(sb.x - sa.x, sb.y - sa.y) / 8.0) + 1, 1, 64);
            for (int j = 0; j < samples; ++j) {
                const V sample = a + (b - a) * ((j + 0.5) / samples);
                V screen;
                x.CameraToScreen(screen, sample);
                if (sample.z > -1e-9 || screen.x < 2.0 || screen.y < 2.0 ||
                    screen.x > x.frameWidth - 2.0 || screen.y > x.frameHeight - 2.0) {
                    continue;
                }
                bool hidden = false;
                bool overOwn = false;
                for (const int32_t c : cells[cellOf(screen.x, screen.y)]) {
                    const auto candidate = static_cast<size_t>(c);
                    if (candidate == i || candidate == other) {
                        continue;
                    }
                    hidden = hidden || hides(candidate, sample);
                    overOwn = overOwn || (kind[0] == 's' && faces[candidate].node == face.node &&
                                          covers(candidate, screen));
                }
                if (overOwn && !hidden) {
                    ++result.overOwnSurface;
                    continue;
                }
                if (hidden) {
                    ++result.hiddenSamples;
                    continue;
                }
                ++result.visibleSamples;
                if (!nearDrawn(screen) && result.undrawn.size() < 1000) {
                    std::ostringstream text;
                    text << kind << " of node " << face.node << " face " << face.local << " edge "
                         << k << " at (" << screen.x << ", " << screen.y << ")";
                    result.undrawn.push_back(text.str());
                }
            }
        }
    }
    return result;
}

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

/// What the scene collection left in the stores, field by field (no padding): the node records,
/// vertices, vertex and face records and clip triangles.
std::string CollectedStores(const LLineExtractor& x) {
    std::string out;
    const auto put = [&out](const auto& value) {
        out.append(reinterpret_cast<const char*>(&value), sizeof(value));
    };
    const auto putBox = [&put](const LBoundBox3D& b) {
        for (const double d : {b.minX, b.maxX, b.minY, b.maxY, b.minZ, b.maxZ}) {
            put(d);
        }
    };
    const auto putPoint = [&put](const V& p) {
        put(p.x);
        put(p.y);
        put(p.z);
    };
    for (int32_t i = 1; i < x.renderNodes.GetCount(); ++i) {
        const LRenderNode& n = x.renderNodes[i];
        put(n.node != nullptr);
        putBox(n.box);
        for (const int32_t v : {n.numVerts, n.firstPoint, n.firstVector, n.firstVert, n.numFaces,
                                n.firstFace, n.contourCount, n.firstContour}) {
            put(v);
        }
        put(n.size);
    }
    const LRenderGeometry& g = x.geometry;
    for (int32_t i = 1; i < g.vectors.GetCount(); ++i) {
        putPoint(g.vectors[i]);
        put(g.points[i].x);
        put(g.points[i].y);
        put(g.points[i].z);
    }
    for (int32_t i = 1; i < g.vertData.GetCount(); ++i) {
        const LVertData& v = g.vertData[i];
        put(v.outcode);
        put(v.hardCount);
        for (int32_t k = 0; k < v.hardCount; ++k) {
            put(v.hardNeighbours[k]);
        }
    }
    for (int32_t i = 1; i < g.faceData.GetCount(); ++i) {
        const LFaceData& f = g.faceData[i];
        for (int k = 0; k < 3; ++k) {
            put(f.v[k]);
            put(f.adj[k]);
            put(f.adjEdge[k]);
            put(f.edgeVisible[k]);
        }
        for (const bool b : {f.culled, f.inside, f.back, f.nullFace}) {
            put(b);
        }
        put(f.face);
        put(f.smGroup);
        put(f.materialId);
        put(f.isectParams);
        put(f.occluder);
    }
    for (int32_t i = 1; i < g.clipTriangles.GetCount(); ++i) {
        const LClipTriangle& t = g.clipTriangles[i];
        putBox(t.box);
        for (const int32_t v :
             {t.owner, t.neighbours[0], t.neighbours[1], t.neighbours[2], t.face, t.materialId}) {
            put(v);
        }
        for (const bool b : {t.nullFace, t.backFacing, t.hides}) {
            put(b);
        }
        for (const V& p : t.v) {
            putPoint(p);
        }
    }
    return out;
}

class TenKSceneTest : public testing::TestWithParam<const char*> {};

TEST_P(TenKSceneTest, PictureIsStableCheckedAndPinned) {
    const std::string name = GetParam();
    const LoadedScene scene(kGltfFolder + name + ".glb");
    ASSERT_TRUE(scene.loaded);
    LLineExtractor x;
    LPic picture;
    LFrameCounts counts;
    ASSERT_TRUE(ExtractLaserFrame(x, scene.Request(&picture, 1024, 1024), &counts));
    ASSERT_GT(picture.GetCount(), 0);
    const std::string dump = DumpPicture(picture);

    // The cutting agrees with a plain test of each drawn piece against every hiding front face.
    EXPECT_EQ(HiddenSamples(x, picture), 0);
    // And nothing visible is lost: every visible sample of the selected edges is drawn.
    const Completeness complete = CheckCompleteness(x, picture);
    EXPECT_GT(complete.visibleSamples, 500);
    EXPECT_TRUE(complete.undrawn.empty())
        << complete.undrawn.size() << " of " << complete.visibleSamples
        << " visible samples are not drawn, the first: " << complete.undrawn.front();
    std::printf("%s: %lld edges, %lld visible samples drawn, %lld hidden, %lld silhouette samples "
                "over their own surface\n",
                name.c_str(), static_cast<long long>(complete.edges),
                static_cast<long long>(complete.visibleSamples),
                static_cast<long long>(complete.hiddenSamples),
                static_cast<long long>(complete.overOwnSurface));

    // A second frame grows no array of the store and gives the same picture and counts.
    const std::vector<int32_t> capacities = StoreCapacities(x.geometry);
    LPic again;
    LFrameCounts againCounts;
    ASSERT_TRUE(ExtractLaserFrame(x, scene.Request(&again, 1024, 1024), &againCounts));
    EXPECT_EQ(StoreCapacities(x.geometry), capacities);
    EXPECT_EQ(DumpPicture(again), dump);
    EXPECT_EQ(againCounts.lines, counts.lines);
    EXPECT_EQ(againCounts.pairsTested, counts.pairsTested);
    EXPECT_EQ(againCounts.pairsFound, counts.pairsFound);
    EXPECT_EQ(againCounts.clipSegmentCalls, counts.clipSegmentCalls);
    const std::string allCoresStores = CollectedStores(x);

    // One worker (the sequential path), two and all cores, each with the tree's walks, the
    // accept-all walk (walking every tree node changes nothing: the nodes a walk skips hold only
    // triangles that leave a line whole) and the screen-tile index, give the same picture; the
    // scene collection leaves the same stores. Where all cores are one or two, that case is one
    // of the others and runs once, as "all cores". All cores with the tree's walks are the two
    // frames above, which are not run a third time.
    enum class Walk { Tree, AcceptAll, Tiles };
    std::vector<int32_t> workerCounts = {1, 2, 0};
    const int32_t allCores = ResolveWorkerCount(0);
    if (allCores <= 2) {
        workerCounts.erase(workerCounts.begin() + (allCores == 1 ? 0 : 1));
    }
    std::string sequentialStores;
    for (const int32_t workers : workerCounts) {
        for (const Walk walk : {Walk::Tree, Walk::AcceptAll, Walk::Tiles}) {
            if (workers == 0 && walk == Walk::Tree) {
                continue;
            }
            SCOPED_TRACE(testing::Message()
                         << workers << " workers, walk " << static_cast<int>(walk));
            x.workerCount = workers;
            x.geometry.acceptEveryNode = walk == Walk::AcceptAll;
            x.geometry.useTiles = walk == Walk::Tiles;
            LPic parallel;
            LFrameCounts parallelCounts;
            ASSERT_TRUE(
                ExtractLaserFrame(x, scene.Request(&parallel, 1024, 1024), &parallelCounts));
            EXPECT_EQ(x.geometry.TilesUsable(), walk == Walk::Tiles);
            EXPECT_TRUE(DumpPicture(parallel) == dump);
            if (workers == workerCounts.front() && walk == Walk::Tree) {
                sequentialStores = CollectedStores(x);
                EXPECT_FALSE(sequentialStores.empty());
            } else {
                EXPECT_TRUE(CollectedStores(x) == sequentialStores);
            }
            EXPECT_EQ(parallelCounts.lines, counts.lines);
            EXPECT_EQ(parallelCounts.pairsTested, counts.pairsTested);
            EXPECT_EQ(parallelCounts.pairsFound, counts.pairsFound);
            if (walk == Walk::Tree) {
                EXPECT_EQ(parallelCounts.clipSegmentCalls, counts.clipSegmentCalls);
            }
        }
    }
    EXPECT_TRUE(allCoresStores == sequentialStores);
    x.geometry.useTiles = false;

    // The pinned picture.
    const std::string pinned = kDumpFolder + name + ".txt";
    if (std::getenv("VP_UPDATE_DUMPS") != nullptr) {
        std::ofstream(pinned, std::ios::binary | std::ios::trunc) << dump;
    }
    EXPECT_TRUE(ReadText(pinned) == dump)
        << "the picture differs from " << pinned << " (VP_UPDATE_DUMPS=1 rewrites it)";
}

// One suite per scene, so that each runs as a test of its own (a process each, side by side):
// the four in one would take minutes in the sanitizer build of a busy machine.
INSTANTIATE_TEST_SUITE_P(Boxes, TenKSceneTest, testing::Values("boxes_10k"));
INSTANTIATE_TEST_SUITE_P(Knot, TenKSceneTest, testing::Values("knot_10k"));
INSTANTIATE_TEST_SUITE_P(Planes, TenKSceneTest, testing::Values("planes_10k"));
INSTANTIATE_TEST_SUITE_P(Spheres, TenKSceneTest, testing::Values("spheres_10k"));

} // namespace
