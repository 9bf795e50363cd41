// One laser frame: its file name, its projection for the output size and render type, the
// stereo eyes (time-multiplexed and both in one picture, anaglyph colours), the depth
// normalisation, an abort through the progress display, a time limit, a camera of no scale, the
// same lines from run to run on real scenes, and the view through a camera or light node.

#include "host/SceneImport.h"
#include "platform/host/Interface.h"
#include "plugin/InteractiveView.h"
#include "tests/plugin/RendererFixture.h"
#include "tests/support/Gate.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

namespace {

using renderer_test::OutputFrame;
using renderer_test::RendererFixture;

// A box in front of the camera "Cam" (perspective, 45 degrees), which sees it whole.
constexpr const char* kBoxScene = "box A 2 2 2\n"
                                  "camera Cam fov 45 at 0 0 10 target 0 0 0 up 0 1 0\n";

class LVorpaneRendererFrameTest : public RendererFixture {
protected:
    /// Renders one frame at t through the scene's camera "Cam" (null when there is none) and
    /// returns its result.
    bool Frame(bool sendLaser, TimeValue t = 0, const FrameRendParams& frp = FrameRendParams()) {
        return renderer->RenderLaserFrame(sendLaser, false, t, nullptr, frp, nullptr, nullptr,
                                          nullptr);
    }

    /// Opens a render through the camera "Cam".
    void OpenThroughCamera() {
        INode* camera = scene->FindNode("Cam");
        ASSERT_NE(camera, nullptr);
        ASSERT_EQ(Open(0, camera), 1);
    }
};

// The number in a frame's file name.
TEST_F(LVorpaneRendererFrameTest, FrameNumberText) {
    const std::pair<int32_t, const char*> rows[] = {
        {42, "0042"},
        {-7, "-0007"},
        {0, "0000"},
        {9999, "9999"},
        {12345, "12345"},
        {-12345, "-12345"},
        {-2147483647 - 1, "-2147483648"},
    };
    for (const auto& [number, text] : rows) {
        SCOPED_TRACE(number);
        EXPECT_STREQ(LaserFrameNumberText(number).CStr(), text);
    }
}

// The frame file name follows the stem: the host frame's number, or a count of the frames sent
// in a paced render.
TEST_F(LVorpaneRendererFrameTest, FrameFileName) {
    renderer->outputSettings.controllerFile = XAString<char>("/shows/show.ani");
    ASSERT_EQ(Open(), 1);
    const std::string stem = renderer->GetRenderState().framePathStem.CStr();
    EXPECT_EQ(stem, "/shows/show");
    ASSERT_TRUE(Frame(true, 42 * 160));
    ASSERT_TRUE(Frame(true, -7 * 160));
    renderer->Close(nullptr);

    // At a fixed rate the sent frames are counted.
    GetCOREInterface()->SetRendTimeType(REND_TIMESEGMENT);
    renderer->outputSettings.dynamicRendering = 0;
    renderer->outputSettings.customFrameRateOn = 1;
    ASSERT_EQ(Open(), 1);
    ASSERT_TRUE(Frame(true, 42 * 160));
    ASSERT_TRUE(Frame(false));
    ASSERT_TRUE(Frame(true));
    renderer->Close(nullptr);

    ASSERT_EQ(outputs.frames.size(), 5u);
    EXPECT_EQ(outputs.frames[0].fileName, stem + "0042.AI");
    EXPECT_EQ(outputs.frames[1].fileName, stem + "-0007.AI");
    EXPECT_EQ(outputs.frames[2].fileName, stem + "0001.AI");
    EXPECT_EQ(outputs.frames[3].fileName, stem + "0001.AI") << "an unsent frame counts no number";
    EXPECT_EQ(outputs.frames[4].fileName, stem + "0002.AI");
}

// The projection for the output size and the render type, one case per row.
TEST_F(LVorpaneRendererFrameTest, Projection) {
    struct Row {
        const char* what;
        int projType;
        int rendType;
        FrameRendParams frp;
        double scaleX, scaleY, centreX, centreY;
        int width, height;
    };
    FrameRendParams region;
    region.regxmin = 100;
    region.regxmax = 199;
    region.regymin = 50;
    region.regymax = 149;
    FrameRendParams blowUp;
    blowUp.blowupCenter = Point2(160.0f, 120.0f);
    blowUp.blowupFactor = Point2(2.0f, 2.0f);
    const double perspective = -320.0 / std::tan(0.785398 * 0.5);
    const Row rows[] = {
        {"perspective 45 degrees", PROJ_PERSPECTIVE, RENDTYPE_NORMAL, FrameRendParams(),
         perspective, perspective, 320, 240, 640, 480},
        {"orthographic zoom 1", PROJ_PARALLEL, RENDTYPE_NORMAL, FrameRendParams(), 1.2, 1.2, 320,
         240, 640, 480},
        {"region keeps the full frame", PROJ_PERSPECTIVE, RENDTYPE_REGION, region, perspective,
         perspective, 320, 240, 640, 480},
        {"crop: a 100 x 100 frame, centre moved", PROJ_PERSPECTIVE, RENDTYPE_REGIONCROP, region,
         perspective, perspective, 220, -90, 100, 100},
        {"blow-up by 2 at (160, 120)", PROJ_PERSPECTIVE, RENDTYPE_BLOWUP, blowUp, 2 * perspective,
         2 * perspective, 640, 0, 640, 480},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        ViewParams view;
        view.projType = row.projType;
        view.zoom = 1.0f;
        view.fov = 0.785398f;
        rp.rendType = row.rendType;
        ASSERT_EQ(Open(0, nullptr, view), 1);
        ASSERT_TRUE(Frame(true, 0, row.frp));
        EXPECT_NEAR(renderer->scaleX, row.scaleX, 1e-3);
        EXPECT_NEAR(renderer->scaleY, row.scaleY, 1e-3);
        EXPECT_NEAR(renderer->centreX, row.centreX, 1e-9);
        EXPECT_NEAR(renderer->centreY, row.centreY, 1e-9);
        EXPECT_EQ(renderer->frameWidth, row.width);
        EXPECT_EQ(renderer->frameHeight, row.height);
        renderer->Close(nullptr);
    }
    EXPECT_NEAR(perspective, -772.5, 0.1);
}

// Fault: a camera of no scale (zoom 0 from a saved view) gives the frame no lines, and the frame
// still counts.
TEST_F(LVorpaneRendererFrameTest, CameraWithoutScaleCounts) {
    Describe(kBoxScene);
    ViewParams view;
    view.projType = PROJ_PARALLEL;
    view.zoom = 0.0f;
    GetCOREInterface()->SetRendTimeType(REND_TIMESEGMENT);
    renderer->outputSettings.dynamicRendering = 0;
    ASSERT_EQ(Open(0, nullptr, view), 1);
    RenderFrames({0}, view);
    ASSERT_EQ(outputs.frames.size(), 1u);
    EXPECT_EQ(outputs.frames[0].points, 0);
    EXPECT_EQ(renderer->GetRenderState().laserFrameCount, 1);
    renderer->Close(nullptr);
}

// Time-multiplexed stereo alternates the eyes per sent frame (the left eye's shift is +half the
// eye distance); unsent frames keep the alternation. One eye only stays on its side.
TEST_F(LVorpaneRendererFrameTest, StereoEyeAlternation) {
    Describe(kBoxScene);
    PublishForRender([](LCvtPars& p) {
        p.o_max_3d_enabled = true;
        p.o_max_3d_zorlavan = true;
        p.o_max_3d_eye_dist = 10.0;
    });
    OpenThroughCamera();
    for (const bool send : {true, false, true, true}) {
        ASSERT_TRUE(Frame(send));
    }
    renderer->Close(nullptr);
    PublishForRender([](LCvtPars& p) {
        p.o_max_3d_right_only = true;
        p.o_max_3d_zorlavan = false;
    });
    OpenThroughCamera();
    ASSERT_TRUE(Frame(true));
    std::vector<double> shifts;
    for (const OutputFrame& frame : outputs.frames) {
        shifts.push_back(frame.offsetX);
    }
    EXPECT_EQ(shifts, (std::vector<double>{5.0, -5.0, -5.0, 5.0, -5.0}));
    renderer->Close(nullptr);
}

// Both eyes in one picture: the left eye's strokes first, drawn red, then the right eye's, drawn
// green and blue.
TEST_F(LVorpaneRendererFrameTest, AnaglyphHalves) {
    Describe(kBoxScene);
    PublishForRender([](LCvtPars& p) {
        p.o_max_3d_enabled = true;
        p.o_max_3d_anaglyph = true;
        // Eyes in one place see the same lines as one eye.
        p.o_max_3d_eye_dist = 0.0;
    });
    OpenThroughCamera();
    ASSERT_TRUE(Frame(true));
    renderer->Close(nullptr);
    PublishForRender([](LCvtPars& p) { p.o_max_3d_enabled = false; });
    OpenThroughCamera();
    ASSERT_TRUE(Frame(true));
    ASSERT_EQ(outputs.frames.size(), 2u);
    const LPic& stereo = *outputs.frames[0].picture;
    const int32_t mono = outputs.frames[1].points;
    ASSERT_GT(mono, 0);
    ASSERT_EQ(stereo.GetCount(), 2 * mono) << "two eyes of the same lines";
    for (int32_t i = 0; i < stereo.GetCount(); ++i) {
        SCOPED_TRACE(i);
        const LZdvXColor& c = stereo[i].color;
        if (i < mono) {
            EXPECT_EQ(c.g, 0);
            EXPECT_EQ(c.b, 0);
        } else {
            EXPECT_EQ(c.r, 0);
        }
    }
    // Nothing keeps the first eye's picture, which became the stereo one: after the next frame
    // only the test holds it.
    EXPECT_EQ(outputs.frames[0].picture.GetRefCount(), 1);
    renderer->Close(nullptr);
}

// The depth of a frame's points, one case per row (the offset 0 and the scale 1 unless a row
// says otherwise).
TEST_F(LVorpaneRendererFrameTest, DepthNormalisation) {
    struct Row {
        const char* what;
        bool preserve, centre, scaleDown;
        double offset, scale;
        std::vector<double> z;
        std::vector<double> expected;
    };
    const Row rows[] = {
        {"centred: [2, 4] to [-1, 1]", true, true, false, 0, 1, {2, 3, 4}, {-1, 0, 1}},
        {"scaled down: [0, 4] by 0.25", true, false, true, 0, 1, {0, 2, 4}, {0, 0.5, 1}},
        {"scaled down by the far negative end", true, false, true, 0, 1, {-8, 2}, {-1, 0.25}},
        {"offset and scale, clamped", true, true, true, 0.5, 4, {-1, 1}, {-1, 1}},
        {"no automatic option", true, false, false, 0, 1, {2, 4}, {2, 4}},
        {"depth not kept", false, true, true, 0, 1, {2, 4}, {2, 4}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        LCvtPars pars;
        pars.o_preserve_z = row.preserve;
        pars.o_preserve_z_auto_center = row.centre;
        pars.o_preserve_z_auto_scale_down = row.scaleDown;
        pars.o_preserve_z_offset = row.offset;
        pars.o_preserve_z_scale = row.scale;
        LPic picture;
        for (const double z : row.z) {
            LPicPoint point;
            point.Init(0, 0, z, 255, 255, 255, 0, false, 0, false);
            ASSERT_TRUE(picture.Append(point));
        }
        NormalizePictureDepth(picture, pars);
        std::vector<double> z;
        for (int32_t i = 0; i < picture.GetCount(); ++i) {
            z.push_back(picture[i].z);
        }
        EXPECT_EQ(z, row.expected);
    }
}

// Progress that answers "cancel" when asked; it records its titles.
class CancellingProgress final : public RendProgressCallback {
public:
    void SetTitle(const char* title) override { titles.push_back(title); }
    int Progress(int, int) override { return RENDPROG_ABORT; }
    void SetSceneStats(int, int, int, int, int) override {}
    std::vector<std::string> titles;
};

// The user's cancel in the progress display ends the frame before it extracts anything; Render
// stops the render and leaves no stale result of the frame before.
TEST_F(LVorpaneRendererFrameTest, AbortThroughProgress) {
    Describe(kBoxScene);
    OpenThroughCamera();
    outputs.Display({7});
    FrameRendParams frp;
    ViewParams view;
    ASSERT_EQ(renderer->Render(0, nullptr, frp, nullptr, nullptr, &view), 1);
    const LRenderResult& result = renderer->GetRenderResult();
    ASSERT_EQ(result.resultPointCount, 7);
    CancellingProgress progress;
    EXPECT_EQ(renderer->Render(160, nullptr, frp, nullptr, &progress, &view), 0);
    EXPECT_TRUE(progress.titles.empty());
    EXPECT_EQ(outputs.frames.size(), 1u) << "the cancelled frame outputs nothing";
    EXPECT_EQ(renderer->timeSliceExpired.load(), 1);
    EXPECT_EQ(result.resultPointCount, -1);
    EXPECT_EQ(result.displayedPointCount, -1);
    ASSERT_TRUE(result.resultPictures[1]);
    EXPECT_EQ(result.resultPictures[1]->GetCount(), 0);
    renderer->Close(nullptr);
}

// Progress that, at the scene collection, waits until the frame's time limit has fired.
class WaitForTimeLimit final : public RendProgressCallback {
public:
    explicit WaitForTimeLimit(const LVorpaneRenderer& r) : renderer(r) {}
    void SetTitle(const char* title) override {
        titles.push_back(title);
        if (titles.size() == 1) {
            const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            while (renderer.timeSliceExpired.load() == 0 &&
                   std::chrono::steady_clock::now() < limit) {
                std::this_thread::yield();
            }
        }
    }
    int Progress(int, int) override { return RENDPROG_CONTINUE; }
    void SetSceneStats(int, int, int, int, int) override {}
    const LVorpaneRenderer& renderer;
    std::vector<std::string> titles;
};

// An interactive frame with a time limit of one tick: the limit fires during the scene
// collection, and the frame ends with false after it, extracting nothing more.
TEST_F(LVorpaneRendererFrameTest, TimeLimitEndsAPreviewFrame) {
    Describe(kBoxScene);
    PublishForRender([](LCvtPars& p) {
        p.o_time_limit_en = true;
        p.o_time_limit = 0.01;
    });
    renderer->SetInteractiveMode(true);
    OpenThroughCamera();
    WaitForTimeLimit progress(*renderer);
    EXPECT_FALSE(renderer->RenderLaserFrame(true, false, 0, nullptr, FrameRendParams(), nullptr,
                                            &progress, nullptr));
    EXPECT_EQ(renderer->GetRenderResult().timeLimitTicks, 1);
    EXPECT_EQ(progress.titles, std::vector<std::string>{"Pass 1..."});
    EXPECT_TRUE(outputs.frames.empty());
    renderer->Close(nullptr);
}

// A renderer whose time-limit callback blocks until the test lets it go.
class BlockingTimerRenderer final : public LVorpaneRenderer {
public:
    void OnTimer() override {
        entered.Open();
        release.Wait();
        LVorpaneRenderer::OnTimer();
        finished.store(true);
    }
    Gate entered;
    Gate release;
    std::atomic<bool> finished{false};
};

// Fault: the time-limit callback could still run after its frame ended. Ending the frame waits
// for a callback in progress: once RenderLaserFrame returns, the callback has finished.
TEST_F(LVorpaneRendererFrameTest, FrameEndWaitsForTheTimeLimitCallback) {
    auto blocking = std::make_unique<BlockingTimerRenderer>();
    BlockingTimerRenderer& r = *blocking;
    renderer = std::move(blocking);
    renderer->SetDeviceConnectionCheck(&LaserAlwaysThere);
    renderer->SetInteractiveMode(true);
    PublishForRender([](LCvtPars& p) {
        p.o_time_limit_en = true;
        p.o_time_limit = 0.01;
    });
    ASSERT_EQ(Open(), 1);
    // The outputs run once the callback has entered; the callback goes on only then.
    struct Outputs final : LLaserFrameOutputInterface {
        explicit Outputs(BlockingTimerRenderer& renderer) : r(renderer) {}
        bool OutputLaserFrame(const LVorpaneRenderer&, const LLaserFrameOutput&,
                              LRenderResult&) override {
            r.entered.Wait();
            releaser = std::thread([this] { r.release.Open(); });
            return true;
        }
        BlockingTimerRenderer& r;
        std::thread releaser;
    } waiting(r);
    renderer->SetFrameOutputs(&waiting);
    const bool result = Frame(true);
    EXPECT_TRUE(r.finished.load()) << "the callback ran past the end of its frame";
    waiting.releaser.join();
    EXPECT_TRUE(result);
    renderer->Close(nullptr);
}

// The lines of real scenes are the same from run to run: the example (with the plug-in's
// modifier) and the 10k scenes of an independent tool's glTF exports, each through its camera.
TEST_F(LVorpaneRendererFrameTest, RealScenesAreTheSameFromRunToRun) {
    std::vector<std::string> sources = {std::string(VP_SOURCE_DIR) +
                                        "/examples/primitives.vpscene"};
    for (const char* name : {"boxes_10k", "knot_10k", "planes_10k", "spheres_10k"}) {
        sources.push_back(std::string(VP_SOURCE_DIR) + "/tests/host/scenes/" + name + ".glb");
    }
    renderer->SetFrameOutputs(nullptr);
    for (const std::string& source : sources) {
        SCOPED_TRACE(source);
        std::vector<std::vector<double>> runs;
        for (int run = 0; run < 2; ++run) {
            Interface* core = GetCOREInterface();
            core->SetRootNode(nullptr);
            scene = std::make_unique<host::HostScene>();
            core->SetRootNode(scene->Root());
            std::string error;
            if (source.ends_with(".vpscene")) {
                ASSERT_TRUE(host::LoadSceneDescription(source, *scene, options, error)) << error;
            } else {
                host::ImportSummary summary;
                ASSERT_TRUE(host::ImportScene(source, scene->Root(), summary, error)) << error;
            }
            INode* camera = scene->FirstCamera();
            ASSERT_NE(camera, nullptr);
            ASSERT_EQ(Open(0, camera), 1);
            ASSERT_TRUE(Frame(true));
            const LPic& picture = *renderer->GetRenderResult().resultPictures[0];
            std::vector<double> values;
            for (int32_t i = 0; i < picture.GetCount(); ++i) {
                const LPicPoint& p = picture[i];
                for (const double value :
                     {p.x, p.y, p.z, double(p.blank), double(p.group), double(p.color.r),
                      double(p.color.g), double(p.color.b)}) {
                    values.push_back(value);
                }
            }
            runs.push_back(values);
            renderer->Close(nullptr);
        }
        EXPECT_GT(runs[0].size(), 0u);
        EXPECT_EQ(runs[0], runs[1]);
    }
}

// The view through a node by the kind of its object, one case per row: a camera (its field of
// view, its manual clip range or none, orthographic with the width its target distance or its
// own width gives, shown across a 640 x 480 frame), a spotlight (its fall-off cone), a
// directional light (parallel), anything else (the range only).
TEST_F(LVorpaneRendererFrameTest, ViewFromCameraNode) {
    Describe("camera Clipped fov 60 clip 2 50 at 0 0 10 target 0 0 0 up 0 1 0\n"
             "camera Free fov 30 at 0 0 10 target 0 0 0 up 0 1 0\n"
             "camera Flat fov 90 ortho at 0 0 10 target 0 0 0 up 0 1 0\n"
             "camera Plan ortho width 8 at 0 0 10 target 0 0 0 up 0 1 0\n"
             "light Spot spot falloff 90 at 0 0 5 target 0 0 0 up 0 1 0\n"
             "light Sun direct at 0 0 5 target 0 0 0 up 0 1 0\n"
             "box Box 1 1 1 at 0 0 -3\n");
    struct Row {
        const char* node;
        int projType;
        double fov, hither, yon, farRange;
        double zoom; ///< 1: the view's own (not a camera's)
    };
    const double kNoFar = -1e30;
    const Row rows[] = {
        {"Clipped", PROJ_PERSPECTIVE, 60.0, 2.0, 50.0, 1000.0, 1.0},
        {"Free", PROJ_PERSPECTIVE, 30.0, 0.1, kNoFar, 1000.0, 1.0},
        // 20 wide (2 x 10 x tan 45) across 640 pixels: 480 / (400 zoom) = 640 / 20.
        {"Flat", PROJ_PARALLEL, 90.0, 0.1, kNoFar, 1000.0, 20.0 * 480.0 / 640.0 / 400.0},
        {"Plan", PROJ_PARALLEL, 45.0, 0.1, kNoFar, 1000.0, 8.0 * 480.0 / 640.0 / 400.0},
        {"Spot", PROJ_PERSPECTIVE, 90.0, 0.1, kNoFar, 500.0, 1.0},
        {"Sun", PROJ_PARALLEL, 7.0, 0.1, kNoFar, 500.0, 1.0},
        {"Box", PROJ_PARALLEL, 7.0, 0.1, kNoFar, 500.0, 1.0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.node);
        INode* node = scene->FindNode(row.node);
        ASSERT_NE(node, nullptr);
        ViewParams view;
        view.projType = PROJ_PARALLEL;
        view.fov = static_cast<float>(7.0 * 3.14159265358979323846 / 180.0);
        ViewFromCameraNode(node, 0, view, 640, 480);
        EXPECT_EQ(view.projType, row.projType);
        EXPECT_NEAR(view.fov * 180.0 / 3.14159265358979323846, row.fov, 1e-3);
        EXPECT_FLOAT_EQ(view.hither, static_cast<float>(row.hither));
        EXPECT_FLOAT_EQ(view.yon, static_cast<float>(row.yon));
        EXPECT_FLOAT_EQ(view.farRange, static_cast<float>(row.farRange));
        EXPECT_NEAR(view.zoom, row.zoom, 1e-6);
        // Every one of them looks along its negative z axis at the origin.
        const Point3 origin = Point3(0.0f, 0.0f, 0.0f) * view.affineTM;
        EXPECT_NEAR(origin.x, 0.0, 1e-4);
        EXPECT_NEAR(origin.y, 0.0, 1e-4);
        if (std::string(row.node) != "Box") {
            EXPECT_LT(origin.z, 0.0f);
        }
    }
    ViewParams untouched;
    ViewFromCameraNode(nullptr, 0, untouched);
    EXPECT_FLOAT_EQ(untouched.hither, ViewParams().hither);
}

} // namespace
