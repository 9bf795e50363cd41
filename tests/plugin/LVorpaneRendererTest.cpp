// The renderer class: what the descriptor, the renderer, its output settings and its host view
// are when made, the operations the host calls besides rendering (clone, reset, reference
// changes), the pages' slots, the timer and the view's projection.

#include "plugin/LVorpaneRenderer.h"

#include "plugin/QXRendererClassDesc.h"
#include "tests/plugin/PluginTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

namespace {

using plugin_test::Describe;
using plugin_test::PluginFixture;

class LVorpaneRendererTest : public PluginFixture {};

std::string Hex(ULONG value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08lx", static_cast<unsigned long>(value));
    return text;
}

std::string Text(const char* text) {
    return text != nullptr ? text : "(null)";
}

std::string Number(double value) {
    char text[40];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

// What the descriptor, a renderer it makes, the renderer's settings and its view are, one row
// each.
TEST_F(LVorpaneRendererTest, DefaultsAndIdentities) {
    QXRendererClassDesc desc;
    std::unique_ptr<Animatable, void (*)(Animatable*)> made(
        static_cast<Animatable*>(desc.Create(FALSE)), [](Animatable* a) { a->DeleteThis(); });
    ASSERT_NE(made, nullptr);
    auto* renderer = dynamic_cast<LVorpaneRenderer*>(made.get());
    ASSERT_NE(renderer, nullptr);
    MSTR className;
    renderer->GetClassName(className);
    PartID part = 0;
    RendParams rp;
    const LRendererOutputSettings& s = renderer->outputSettings;
    const LRenderState& state = renderer->GetRenderState();
    const LRenderResult& result = renderer->GetRenderResult();
    const MyRendererView& view = renderer->view;

    struct Row {
        const char* what;
        std::string actual;
        std::string expected;
    };
    const Row rows[] = {
        // The class descriptor.
        {"desc IsPublic", std::to_string(desc.IsPublic()), "1"},
        {"desc ClassName", Text(desc.ClassName()), "vorPane max Renderer"},
        {"desc SuperClassID", Hex(desc.SuperClassID()), "0x00000f00"},
        {"desc ClassID", Hex(desc.ClassID().PartA()) + " " + Hex(desc.ClassID().PartB()),
         "0x03cc356e 0x7bfa416a"},
        {"desc Category", Text(desc.Category()), ""},
        {"desc NumActionTables", std::to_string(desc.NumActionTables()), "1"},
        {"desc InternalName", Text(desc.InternalName()), "vorPaneMaxRenderer"},
        {"desc NeedsToSave without a manager", std::to_string(desc.NeedsToSave()), "0"},
        // The renderer.
        {"GetClassName", className, "vorPane max Renderer"},
        {"SuperClassID", Hex(renderer->SuperClassID()), "0x00000f00"},
        {"ClassID", Hex(renderer->ClassID().PartA()) + " " + Hex(renderer->ClassID().PartB()),
         "0x03cc356e 0x7bfa416a"},
        {"NotifyRefChanged", std::to_string(renderer->NotifyRefChanged(FOREVER, nullptr, part, 0)),
         std::to_string(REF_SUCCEED)},
        {"ApplyRenderEffects", std::to_string(renderer->ApplyRenderEffects(0, nullptr, false)),
         "0"},
        {"CreateParamDialog", std::to_string(renderer->CreateParamDialog(nullptr) == nullptr), "1"},
        {"paramDialogs",
         std::to_string(renderer->GetParamDialog(0) == nullptr &&
                        renderer->GetParamDialog(1) == nullptr),
         "1"},
        {"interactive mode", std::to_string(renderer->IsInteractiveMode()), "0"},
        {"render: open kind pacing timeline outputs",
         std::to_string(state.open) + std::to_string(static_cast<int>(state.kind)) +
             std::to_string(static_cast<int>(state.pacing)) +
             std::to_string(static_cast<int>(state.timeline)) +
             std::to_string(state.outputs.IsEmpty()),
         "00001"},
        {"setSwitched sceneRedrawDisabled renderBegun",
         std::to_string(state.setSwitched) + std::to_string(state.sceneRedrawDisabled) +
             std::to_string(state.renderBegun),
         "000"},
        {"effectiveFrameRate", Number(state.effectiveFrameRate), "25"},
        {"timeScale", Number(state.timeScale), "1"},
        {"previousSetIndex", std::to_string(state.previousSetIndex), "1"},
        {"timeSliceExpired", std::to_string(renderer->timeSliceExpired.load()), "0"},
        {"resultPointCount displayedPointCount",
         std::to_string(result.resultPointCount) + " " + std::to_string(result.displayedPointCount),
         "-1 -1"},
        {"displayRate", Number(result.displayRate), "0"},
        {"resultPictures",
         std::to_string(result.resultPictures[0].IsNull() && result.resultPictures[1].IsNull()),
         "1"},
        {"frame ticks",
         std::to_string(result.frameStartTicks) + " " + std::to_string(result.extractionEndTicks) +
             " " + std::to_string(result.frameEndTicks),
         "0 0 0"},
        {"swfOut open", std::to_string(renderer->GetSwfOut().IsOpen()), "0"},
        {"Open without a parameter manager",
         std::to_string(renderer->Open(nullptr, nullptr, nullptr, rp, nullptr)), "0"},
        // The output settings (every field).
        {"outputSettings", Describe(s),
         "lastSceneFileName=\ncontrollerFile=\nildaFile=\nldsFile=\nswfFile=\nlpvFile=\n"
         "controllerFileOutput=0\nildaOutput=0\nldsOutput=0\nswfOutput=0\nlpvOutput=0\n"
         "protectSwfLpv=0\nloadIntoDeviceMemory=0\ndisplayWhileRendering=0\nquickRendering=0\n"
         "dynamicRendering=1\ncustomFrameRateOn=0\ncustomFrameRate=12.5\nmaxFpsOn=1\nmaxFps=30\n"
         "swfLineWidth=1.5\ndurationGiven=0\ntimeRelStart=0\ntimeRelEnd=1\ntimeDuration=10\n"
         "paletteName=\n"},
        // The host view.
        {"view screen", std::to_string(view.screenW) + " x " + std::to_string(view.screenH),
         "640 x 480"},
        {"view projType flags", std::to_string(view.projType) + " " + std::to_string(view.flags),
         "-1 1"},
        {"view worldToView identity",
         std::to_string(view.worldToView.GetRow(0) == Point3(1, 0, 0) &&
                        view.worldToView.GetRow(1) == Point3(0, 1, 0) &&
                        view.worldToView.GetRow(2) == Point3(0, 0, 1) &&
                        view.worldToView.GetTrans() == Point3()),
         "1"},
        {"view extractor", std::to_string(view.GetExtractor() == nullptr), "1"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(row.actual, row.expected);
    }
}

// Without the plug-in's module handle the class name cannot be loaded: the descriptor passes the
// null on (the host reads it as empty) and the renderer names itself with the empty text.
TEST_F(LVorpaneRendererTest, ClassNameWithoutModule) {
    SetModuleInstance(nullptr);
    QXRendererClassDesc desc;
    EXPECT_EQ(desc.ClassName(), nullptr);
    LVorpaneRenderer renderer;
    MSTR name = "old";
    renderer.GetClassName(name);
    EXPECT_EQ(name, "");
}

// A clone is a renderer of its own with the output settings copied and nothing else; the reset
// brings the settings back to their defaults.
TEST_F(LVorpaneRendererTest, CloneCopiesTheSettingsAndResetRestoresThem) {
    LVorpaneRenderer renderer;
    renderer.outputSettings.swfFile = "D:\\out\\show.swf";
    renderer.outputSettings.swfOutput = 1;
    renderer.outputSettings.maxFps = 60.0;
    renderer.outputSettings.paletteName = "ilda";
    renderer.outputSettings.lastSceneFileName = "C:\\show.max";
    renderer.SetInteractiveMode(true);
    const std::string settings = Describe(renderer.outputSettings);

    RemapDir remap;
    ReferenceTarget* cloned = renderer.Clone(remap);
    ASSERT_NE(cloned, nullptr);
    auto* copy = dynamic_cast<LVorpaneRenderer*>(cloned);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(Describe(copy->outputSettings), settings);
    EXPECT_FALSE(copy->IsInteractiveMode());
    EXPECT_EQ(remap.FindMapping(&renderer), cloned);
    copy->outputSettings.swfFile = "other.swf";
    EXPECT_EQ(Describe(renderer.outputSettings), settings);
    cloned->DeleteThis();

    renderer.ResetParams();
    EXPECT_EQ(Describe(renderer.outputSettings), Describe(LRendererOutputSettings()));
}

// A page clears only its own slot: a page that was replaced leaves its successor in place.
TEST_F(LVorpaneRendererTest, ParamDialogSlots) {
    LVorpaneRenderer renderer;
    auto* first = reinterpret_cast<QXRendererParamDlg*>(0x1000);
    auto* second = reinterpret_cast<QXRendererParamDlg*>(0x2000);
    renderer.SetParamDialog(first, 0);
    renderer.SetParamDialog(second, 1);
    renderer.SetParamDialog(first, 2);
    EXPECT_EQ(renderer.GetParamDialog(0), first);
    EXPECT_EQ(renderer.GetParamDialog(1), second);
    EXPECT_EQ(renderer.GetParamDialog(2), nullptr);

    renderer.ClearParamDialog(second, 0);
    EXPECT_EQ(renderer.GetParamDialog(0), first) << "another page's slot stays";
    renderer.SetParamDialog(second, 0);
    renderer.ClearParamDialog(first, 0);
    EXPECT_EQ(renderer.GetParamDialog(0), second) << "the replaced page leaves its successor";
    renderer.ClearParamDialog(second, 0);
    renderer.ClearParamDialog(second, 1);
    EXPECT_EQ(renderer.GetParamDialog(0), nullptr);
    EXPECT_EQ(renderer.GetParamDialog(1), nullptr);
}

// The frame's time limit reaches the abort byte the extraction polls.
TEST_F(LVorpaneRendererTest, OnTimerSetsTheAbortByte) {
    LVorpaneRenderer renderer;
    LTimerCallbackInterface& callback = renderer;
    callback.OnTimer();
    EXPECT_EQ(renderer.timeSliceExpired.load(), 1);
    EXPECT_EQ(*renderer.geometry.abortFlag, 1);
}

// The view projects through the renderer's projection once it is set up for a frame, and hands
// x and y through before.
TEST_F(LVorpaneRendererTest, ViewProjectsThroughTheRenderer) {
    LVorpaneRenderer renderer;
    const Point2 plain = renderer.view.ViewToScreen(Point3(1.5f, -2.0f, -10.0f));
    EXPECT_EQ(plain.x, 1.5f);
    EXPECT_EQ(plain.y, -2.0f);

    renderer.frameWidth = 640;
    renderer.frameHeight = 480;
    ViewParams camera;
    camera.projType = PROJ_PERSPECTIVE;
    camera.fov = 1.5707963f; // 90 degrees: scale -320
    camera.affineTM.SetTrans(Point3(1, 2, 3));
    static_cast<void>(renderer.SetupProjection(camera, RENDTYPE_NORMAL, FrameRendParams()));
    renderer.view.Setup(&renderer, camera, 640, 480);
    EXPECT_EQ(renderer.view.GetExtractor(), &renderer);
    EXPECT_EQ(renderer.view.worldToView.GetTrans(), Point3(1, 2, 3));
    EXPECT_EQ(renderer.view.screenW, 640);

    const Point3 p(1.0f, -0.5f, -4.0f);
    const Point2 screen = renderer.view.ViewToScreen(p);
    LVector3Dt<double> expected;
    renderer.CameraToScreen(expected, LVector3Dt<double>(p.x, p.y, p.z));
    EXPECT_FLOAT_EQ(screen.x, static_cast<float>(expected.x));
    EXPECT_FLOAT_EQ(screen.y, static_cast<float>(expected.y));
    EXPECT_NEAR(screen.x, 320.0 + 80.0, 1e-3); // x -320 / -4 + 320
    EXPECT_NEAR(screen.y, 240.0 - 40.0, 1e-3);

    // A point at the eye has no finite projection; the view hands the infinities on as floats.
    const Point2 eye = renderer.view.ViewToScreen(Point3(1.0f, 1.0f, 0.0f));
    EXPECT_FALSE(std::isfinite(eye.x));
}

} // namespace
