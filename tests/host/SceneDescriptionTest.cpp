#include "host/SceneDescription.h"

#include "host/HostModifiers.h"
#include "platform/host/Camera.h"
#include "platform/host/Interface.h"
#include "platform/host/Light.h"
#include "platform/host/Material.h"
#include "platform/host/TriObject.h"
#include "tests/host/HostTestSupport.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>
#include <ostream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

class SceneDescriptionTest : public testing::Test {
protected:
    void SetUp() override {
        GetCOREInterface()->ResetScene();
        SetFrameRate(30);
        GetCOREInterface()->SetRootNode(scene.Root());
        options.classes = [this](const std::string& name) { return plugin.FindClass(name); };
    }
    void TearDown() override {
        AnimateOff();
        GetCOREInterface()->ResetScene();
        SetFrameRate(30);
    }

    bool Read(const std::string& text, std::string& error) {
        return host::ReadSceneDescription(text, "/shows/test.vpscene", scene, options, error);
    }

    // Reads `text` into a fresh scene: it must fail with an error that begins with the file and
    // then `wanted` (its line and what it says).
    void ExpectRefused(const std::string& text, const char* wanted) {
        GetCOREInterface()->ResetScene();
        host::HostScene fresh;
        std::string error;
        EXPECT_FALSE(
            host::ReadSceneDescription(text, "/shows/test.vpscene", fresh, options, error));
        const std::string begins = std::string("/shows/test.vpscene:") + wanted;
        EXPECT_EQ(error.substr(0, begins.size()), begins) << error;
    }

    int Faces(const char* name, TimeValue t = 0) {
        INode* node = scene.FindNode(name);
        EXPECT_NE(node, nullptr) << name;
        const ObjectState os = node->EvalWorldState(t);
        Object* object = os.obj;
        return object && object->IsSubClassOf(triObjectClassID)
                   ? static_cast<TriObject*>(object)->GetMesh().getNumFaces()
                   : -1;
    }

    host::Plugin plugin = host_test::LoadTestPlugin();
    host::HostScene scene;
    host::DescriptionOptions options;
};

TEST_F(SceneDescriptionTest, SettingsPrimitivesAndViews) {
    std::string error;
    ASSERT_TRUE(Read(R"(# settings
fps 25
range 0 50
time 10
ambient 0.1 0.2 0.3
material red diffuse 1 0 0 shininess 0.5
material both multi red red
box Box 2 3 4 at 1 2 3 material both
sphere Ball 1 segments 8 parent Box
plane Floor 10 10 segments 2 3 hidden
torus Ring 2 0.5 segments 12 6 rotate 90 0 0 renderable off
rect Frame 4 3 thickness 0.5
camera "Eye Cam" fov 60 clip 1 500 at 0 -10 5 target 0 0 0
light Sun spot color 1 1 0.5 intensity 2 falloff 40 hotspot 50 exclude Floor at 0 0 20 target 0 0 0
node Group at 5 0 0
env vorPaneMaxDest "/tmp/out dir"
render size 320 200 type region region 10 20 100 120 nth 2 hidden on frames 2 8
viewport layout 1
viewport 2 camera "Eye Cam" active safeframe on size 400 300
viewport 1 front zoom 2
view camera "Eye Cam"
)",
                     error))
        << error;
    Interface* core = GetCOREInterface();
    const int tpf = GetTicksPerFrame();
    EXPECT_EQ(GetFrameRate(), 25);
    EXPECT_EQ(core->GetAnimRange(), Interval(0, 50 * tpf));
    EXPECT_EQ(core->GetTime(), 10 * tpf);
    Interval valid = FOREVER;
    EXPECT_EQ(core->GetAmbient(0, valid), Point3(0.1f, 0.2f, 0.3f));
    EXPECT_EQ(core->GetRendWidth(), 320);
    EXPECT_EQ(core->GetRendNThFrame(), 2);
    EXPECT_EQ(core->GetRendTimeType(), REND_TIMERANGE);
    EXPECT_EQ(core->GetRendStart(), 2 * tpf);
    EXPECT_EQ(core->GetRendEnd(), 8 * tpf);
    EXPECT_EQ(scene.render.type, RENDTYPE_REGION);
    EXPECT_EQ(scene.render.region[3], 120);
    EXPECT_TRUE(scene.render.hidden);
    EXPECT_EQ(scene.render.camera, "Eye Cam");
    ASSERT_EQ(scene.environment.size(), 1u);
    EXPECT_EQ(scene.environment[0].second, "/tmp/out dir");

    EXPECT_EQ(Faces("Box"), 12);
    EXPECT_EQ(Faces("Ball"), 8 + 8 + 8 * 2 * 2) << "two caps and two bands of quads";
    EXPECT_EQ(Faces("Floor"), 2 * 2 * 3);
    EXPECT_EQ(Faces("Ring"), 12 * 6 * 2);
    EXPECT_EQ(scene.FindNode("Ball")->GetParentNode(), scene.FindNode("Box"));
    EXPECT_TRUE(scene.FindNode("Floor")->IsNodeHidden());
    EXPECT_FALSE(scene.FindNode("Ring")->Renderable());
    EXPECT_EQ(scene.FindNode("Box")->GetNodeTM(0).GetTrans(), Point3(1, 2, 3));
    EXPECT_EQ(scene.FindNode("Box")->GetMtl()->NumSubMtls(), 2);
    EXPECT_EQ(scene.FindNode("Frame")->GetObjectRef()->SuperClassID(), SHAPE_CLASS_ID);

    INode* eye = scene.FindNode("Eye Cam");
    ASSERT_NE(eye, nullptr);
    const CameraState& camera = static_cast<StdCamera*>(eye->GetObjectRef())->settings;
    EXPECT_NEAR(camera.fov, 60.0 * 3.14159265358979 / 180.0, 1e-6);
    EXPECT_TRUE(camera.manualClip);
    EXPECT_EQ(camera.yon, 500.0f);
    // Pointed at its target: its negative z axis runs from (0, -10, 5) to the origin.
    const Point3 look = -Normalize(eye->GetNodeTM(0).GetRow(2));
    const Point3 wanted = Normalize(Point3(0, 10, -5));
    EXPECT_NEAR(DotProd(look, wanted), 1.0f, 1e-6f);
    auto* sun = static_cast<StdLight*>(scene.FindNode("Sun")->GetObjectRef());
    EXPECT_EQ(sun->settings.type, SPOT_LGT);
    EXPECT_EQ(sun->settings.hotsize, 40.0f) << "the hot spot lies inside the fall-off";
    EXPECT_EQ(sun->GetExclList().FindNode(scene.FindNode("Floor")), 0);

    EXPECT_EQ(core->GetViewportLayout(), VP_LAYOUT_1);
    EXPECT_EQ(core->GetActiveViewportIndex(), 1);
    EXPECT_EQ(core->GetActiveViewExp().GetViewCamera(), eye);
    EXPECT_TRUE(core->GetActiveViewExp().getSFDisplay());
    EXPECT_EQ(core->GetActiveViewExp().getGW()->getWinSizeX(), 400);
    EXPECT_EQ(core->GetViewExp(0)->GetViewType(), VIEW_FRONT);
    EXPECT_EQ(core->GetViewExp(0)->GetScreenScaleFactor(Point3()), 800.0f);
}

TEST_F(SceneDescriptionTest, PipelineStepsWorkOnTheMesh) {
    std::string error;
    ASSERT_TRUE(Read("box A 1 1 1\n"
                     "box B 1 1 1 at 5 0 0\n"
                     "select A faces 0-3 7\n"
                     "clonefaces A\n"
                     "deletefaces A 0 1\n"
                     "attach A B\n"
                     "box C 1 1 1\n"
                     "select C vertices 0 1\n",
                     error))
        << error;
    // 12 + 5 cloned - 2 deleted + 12 attached.
    EXPECT_EQ(Faces("A"), 27);
    const ObjectState os = scene.FindNode("A")->EvalWorldState(0);
    const Mesh& mesh = static_cast<TriObject*>(static_cast<Object*>(os.obj))->GetMesh();
    EXPECT_EQ(mesh.getNumVerts(), 16);
    // B's corner at (5.5, 0.5, 1) lands in A's space unchanged: A stands at the origin.
    EXPECT_EQ(mesh.getVert(8 + 6), Point3(5.5f, 0.5f, 1.0f));
    const ObjectState c = scene.FindNode("C")->EvalWorldState(0);
    const Mesh& selected = static_cast<TriObject*>(static_cast<Object*>(c.obj))->GetMesh();
    EXPECT_EQ(selected.selLevel, MESH_VERTEX);
    EXPECT_EQ(selected.vertSel.NumberSet(), 2);
}

// The plug-in's modifier by its internal name, its parameters set by theirs, frame keys.
TEST_F(SceneDescriptionTest, ThePluginsModifierWithParametersAndKeys) {
    std::string error;
    ASSERT_TRUE(Read("box A 1 1 1\n"
                     "modifier A vorPaneMax Layer 2 CustomColor 0 1 0 EnSilhouette off\n"
                     "modifier A VORPANEMAX\n"
                     "key A 10 modifier 1 ContourMin 0.5 Layer 4\n"
                     "key A 20 modifier LocalSilhouette 7\n"
                     "key A 30 at 0 0 3\n",
                     error))
        << error;
    INode* node = scene.FindNode("A");
    ASSERT_EQ(node->NumModifiers(), 2);
    IParamBlock2* lower = node->GetModifier(0)->GetParamBlock(0);
    IParamBlock2* upper = node->GetModifier(1)->GetParamBlock(0);
    ASSERT_NE(lower, nullptr);
    const int tpf = GetTicksPerFrame();
    EXPECT_EQ(lower->GetInt(34), 4) << "Layer is not animatable: the key is its value";
    EXPECT_EQ(lower->GetPoint3(10), Point3(0, 1, 0));
    EXPECT_EQ(lower->GetInt(9), 3) << "the plug-in's accessor switched the colour source";
    EXPECT_EQ(lower->GetInt(0), 0);
    EXPECT_EQ(lower->NumKeys(30), 2);
    EXPECT_FLOAT_EQ(lower->GetFloat(30, 5 * tpf), 0.25f);
    EXPECT_EQ(upper->GetInt(2, 20 * tpf), 7) << "the key goes to the last modifier";
    EXPECT_EQ(lower->GetInt(2, 20 * tpf), 0);
    EXPECT_FALSE(Animating()) << "animate mode ends with the key";
    EXPECT_EQ(node->GetNodeTM(15 * tpf).GetTrans(), Point3(0, 0, 1.5f));

    const int before = host_test::PluginState().modifierEvaluations;
    node->EvalWorldState(0);
    EXPECT_EQ(host_test::PluginState().modifierEvaluations, before + 2);
    EXPECT_EQ(host_test::PluginState().lastLayer, 1) << "the upper modifier keeps its default";
}

// Rotation keys of a quarter to a whole turn about each axis, on a box, a camera and a light:
// between the keys the node turns rigidly (every corner of the 2 x 2 x 2 box around its origin
// keeps its distance from the centre, and the axes stay square and of unit length), mid-way
// by half the keyed angle about the keyed axis, and a whole turn goes round once.
TEST_F(SceneDescriptionTest, RotationKeysTurnTheNodeRigidly) {
    struct Row {
        const char* made; // the statement that makes node N
        int axis;         // 0 x, 1 y, 2 z
        float degrees;
    };
    std::vector<Row> rows;
    for (const char* made : {"box N 2 2 2 at 0 0 -1", "camera N", "light N omni"}) {
        for (int axis = 0; axis < 3; ++axis) {
            for (const float degrees : {90.0f, 180.0f, 270.0f, 360.0f}) {
                rows.push_back({made, axis, degrees});
            }
        }
    }
    const int tpf = GetTicksPerFrame();
    for (const Row& row : rows) {
        Point3 turn;
        turn[row.axis] = row.degrees;
        std::ostringstream text;
        text << row.made << "\nkey N 10 rotate " << turn.x << " " << turn.y << " " << turn.z
             << "\n";
        SCOPED_TRACE(text.str());
        GetCOREInterface()->ResetScene();
        host::HostScene fresh;
        std::string error;
        ASSERT_TRUE(
            host::ReadSceneDescription(text.str(), "/shows/test.vpscene", fresh, options, error))
            << error;
        INode* node = fresh.FindNode("N");
        ASSERT_NE(node, nullptr);
        for (int frame = 0; frame <= 10; ++frame) {
            SCOPED_TRACE(frame);
            const Matrix3 tm = node->GetNodeTM(frame * tpf);
            const Point3 centre = Point3() * tm;
            for (const float x : {-1.0f, 1.0f}) {
                for (const float y : {-1.0f, 1.0f}) {
                    for (const float z : {-1.0f, 1.0f}) {
                        EXPECT_NEAR(Length(Point3(x, y, z) * tm - centre), std::sqrt(3.0f), 1e-5f);
                    }
                }
            }
            for (int i = 0; i < 3; ++i) {
                EXPECT_NEAR(Length(tm.GetRow(i)), 1.0f, 1e-5f);
                EXPECT_NEAR(DotProd(tm.GetRow(i), tm.GetRow((i + 1) % 3)), 0.0f, 1e-5f);
            }
            EXPECT_NEAR(Length(tm.GetRow(row.axis) - turn / row.degrees), 0.0f, 1e-5f)
                << "the keyed axis stays";
        }
        // The angle through which the axis after the keyed one has turned, about the keyed one.
        const auto angle = [&](int frame) {
            const Point3 turned = node->GetNodeTM(frame * tpf).GetRow((row.axis + 1) % 3);
            const double degrees =
                std::atan2(turned[(row.axis + 2) % 3], turned[(row.axis + 1) % 3]) * 180.0 /
                std::numbers::pi;
            return degrees < -1e-3 ? degrees + 360.0 : degrees;
        };
        EXPECT_NEAR(angle(5), row.degrees / 2, 1e-3) << "mid-way, half the key";
        EXPECT_NEAR(angle(2), row.degrees / 5, 1e-3) << "at an even speed";
    }
}

TEST_F(SceneDescriptionTest, ErrorsNameTheFileAndTheLine) {
    struct Row {
        const char* text;
        const char* error;
    };
    const Row rows[] = {
        {"box A 1 1 1\nsquare B 1\n", "2: unknown statement 'square'"},
        {"\n\ncamera C fov 0\n", "3: camera 'C': a field of view of 0 degrees is outside (0, 180)"},
        {"camera C fov 180\n", "1: camera 'C': a field of view of 180 degrees is outside (0, 180)"},
        {"viewport 3 top zoom 0\n", "1: viewport 3: a zoom of 0 is not above 0"},
        {"viewport 2 perspective fov -5\n",
         "1: viewport 2: a field of view of -5 degrees is outside (0, 180)"},
        {"box A 1 1 1\nbox A 2 2 2\n", "2: a node named 'A' exists already"},
        {"box A 1 x 1\n", "1: expected the length (a number), not 'x'"},
        {"box A 1 1 1e999\n", "1: expected the height (a number), not '1e999'"},
        {"box A 1 1 0\n", "1: the height must be above 0"},
        {"box A 1 1 1 color red\n", "1: unexpected 'color'"},
        {"node A parent Nobody\n", "1: no node named 'Nobody'"},
        {"box \"A 1 1 1\n", "1: a quoted word is not closed on its line"},
        {"range 10 0\n", "1: the range ends before it starts"},
        // Frame numbers whose time does not fit the 32-bit ticks say why.
        {"range 0 13421773\n",
         "1: expected the last frame (a whole number from -13421772 to 13421772), not '13421773' "
         "(at 30 frames a second: times are counted in ticks, 4800 a second, in 32 bits)"},
        // A byte-order mark is skipped at the start only; elsewhere it shows in the message.
        {"box A 1 1 1\n\xEF\xBB\xBF"
         "box B 1 1 1\n",
         "2: unknown statement '\\xEF\\xBB\\xBFbox'"},
        {"\x01sphere S 1\n", "1: unknown statement '\\x01sphere'"},
        {"fps 0\n", "1: expected the frame rate (a whole number from 1 to 4800), not '0'"},
        {"render type fisheye\n",
         "1: unknown render type 'fisheye' (normal, region, blowup, selection, crop)"},
        {"camera C\nselect C faces 1\n", "2: node 'C' holds no mesh"},
        {"box A 1 1 1\nselect A faces 3-1\n", "2: the range '3-1' ends before it starts"},
        {"box A 1 1 1\nbox B 1 1 1\nattach A B\nattach B A\n",
         "4: attaching 'A' to 'B' would attach 'B' to itself"},
        {"box A 1 1 1\nattach A A\n", "2: attaching 'A' to 'A' would attach 'A' to itself"},
        {"box A 1 1 1\nmodifier A Bend\n", "2: the plug-in has no class named 'Bend'"},
        {"box A 1 1 1\nmodifier A vorPaneMaxRenderer\n",
         "2: class 'vorPaneMaxRenderer' is not a modifier"},
        {"box A 1 1 1\nmodifier A vorPaneMax Depth 3\n",
         "2: the modifier has no parameter 'Depth'"},
        {"box A 1 1 1\nmodifier A vorPaneMax EnSilhouette maybe\n",
         "2: expected on or off for EnSilhouette, not 'maybe'"},
        {"box A 1 1 1\nkey A 5 modifier Layer 2\n", "2: node 'A' has no plug-in modifier"},
        {"view camera Nobody\n", "1: node 'Nobody' holds no camera"},
        {"env A=B 1\n", "1: 'A=B' cannot name an environment variable"},
        {"import missing.obj\n", "1: cannot import '/shows/missing.obj': "},
        {"import a.obj smoothing 200\n", "1: a smoothing angle of 200 degrees is outside [0, 180]"},
        {"import a.obj smooth 20\n", "1: unexpected 'smooth'"},
        {"camera C ortho width 0\n", "1: the orthographic width must be above 0"},
        {"renderer\n", "1: expected FIELD=VALUE"},
        {"renderer swfOutput on\n", "1: expected FIELD=VALUE, not 'swfOutput'"},
        {"renderer =1\n", "1: expected FIELD=VALUE, not '=1'"},
        {"renderer colour=red\n", "1: the renderer has no setting 'colour'"},
        {"box A 1 1 1\nrenderer swfOutput=on PaletteName=ilda\n",
         "2: renderer setting 'paletteName' is not kept in scenes; set it with env "
         "vorPaneMaxColor"},
        {"renderer lastSceneFileName=x.max\n",
         "1: renderer setting 'lastSceneFileName' is not kept in scenes"},
        {"renderer timeDuration=10\n",
         "1: renderer setting 'timeDuration' is not kept in scenes; set it with env "
         "vorPaneMaxTimeDuration"},
        {"renderer displayWhileRendering=on\n",
         "1: renderer setting 'displayWhileRendering' (chunk 14) is never taken from a scene"},
        {"renderer loadIntoDeviceMemory=on\n",
         "1: renderer setting 'loadIntoDeviceMemory' (chunk 17) is never taken from a scene; set "
         "it with env vorPaneMaxLoad"},
        {"renderer swfOutput=maybe\n", "1: expected on or off for swfOutput, not 'maybe'"},
        {"renderer maxFps=nan\n", "1: expected a number for maxFps, not 'nan'"},
        {"renderer customFrameRate=1e999\n",
         "1: expected a number for customFrameRate, not '1e999'"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        ExpectRefused(row.text, row.error);
    }
}

// An output's name on a drive needs the drive's folder (VORPANE_DRIVE_<letter>, from the
// environment or an `env` above it): without one the name would be written at the top of the
// file system, so it is refused with the line and the variable to set.
TEST_F(SceneDescriptionTest, OutputNamesOnADriveNeedItsFolder) {
    unsetenv("VORPANE_DRIVE_D");
    unsetenv("VORPANE_DRIVE_E");
    setenv("VORPANE_DRIVE_F", "/f", 1);
    struct Row {
        const char* text;
        const char* error; // null: taken
    };
    const Row rows[] = {
        {"renderer swfOutput=on swfFile=\"D:\\\\out\\\\my show.swf\"\n",
         "1: swfFile 'D:\\out\\my show.swf': the drive D: stands for no folder here, and the name "
         "would be written at the top of the file system in its place; set VORPANE_DRIVE_D to the "
         "folder it stands for (in the environment, or with env VORPANE_DRIVE_D FOLDER above this "
         "line)"},
        {"env VORPANE_DRIVE_D \"\"\nrenderer controllerFile=d:show.ani\n",
         "2: controllerFile 'd:show.ani': the drive D: stands for no folder here"},
        {"renderer ildaFile=E:\\x.ild\nenv VORPANE_DRIVE_E /e\n",
         "1: ildaFile 'E:\\x.ild': the drive E: stands for no folder here"},
        {"env VORPANE_DRIVE_D /d\nrenderer swfFile=\"D:\\\\out\\\\my show.swf\"\n", nullptr},
        {"env VORPANE_DRIVE_E /e\nenv VORPANE_DRIVE_E /other\nrenderer lpvFile=e:x.lpv\n", nullptr},
        {"renderer ldsFile=F:\\x.lds swfFile=\\x.swf controllerFile=/x.ani\n", nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        if (row.error != nullptr) {
            ExpectRefused(row.text, row.error);
            continue;
        }
        GetCOREInterface()->ResetScene();
        host::HostScene fresh;
        std::string error;
        EXPECT_TRUE(
            host::ReadSceneDescription(row.text, "/shows/test.vpscene", fresh, options, error))
            << error;
    }
    unsetenv("VORPANE_DRIVE_F");
}

// Words that name files or folders refuse a NUL (which would cut the name short) and other
// control bytes, in quotes too, with the file and the line.
TEST_F(SceneDescriptionTest, FileNamesRefuseControlBytes) {
    using namespace std::string_literals;
    struct Row {
        std::string text;
        const char* error;
    };
    const Row rows[] = {
        {"box A 1 1 1\nrenderer swfFile=\"a\0b.swf\"\n"s,
         "2: the file name 'a\\x00b.swf' holds a control byte, which no file name here may hold"},
        {"renderer controllerFile=\"x\x1B[2J.ani\"\n"s,
         "1: the file name 'x\\x1B[2J.ani' holds a control byte"},
        {"renderer ildaFile=a\x7F.ild\n"s, "1: the file name 'a\\x7F.ild' holds a control byte"},
        {"import \"a\x01.obj\"\n"s, "1: the file name 'a\\x01.obj' holds a control byte"},
        {"env vorPaneMaxDest \"out\0/x\"\n"s, "1: the value 'out\\x00/x' holds a control byte"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.error);
        ExpectRefused(row.text, row.error);
    }
}

// Attaches nest at most 64 deep, however the run of them is built: down from its head, up from
// its tail, or two runs joined in the middle. Each attach evaluates the next node's pipeline
// within its own, so a longer run would take as many call levels.
TEST_F(SceneDescriptionTest, AttachesNestAtMost64Deep) {
    std::string boxes;
    for (int i = 0; i <= 65; ++i) {
        boxes += "box B" + std::to_string(i) + " 1 1 1\n";
    }
    const auto attach = [](int i) {
        return "attach B" + std::to_string(i) + " B" + std::to_string(i + 1) + "\n";
    };
    std::string down = boxes;
    std::string up = boxes;
    std::string joined = boxes;
    for (int i = 0; i < 64; ++i) {
        down += attach(i);                     // B0 to B64
        up += attach(64 - i);                  // B65 back to B1
        joined += attach(i < 32 ? i : 96 - i); // B0 to B32, then B65 back to B33
    }
    struct Row {
        const char* name;
        std::string text;
        std::string refused; // The 65th attach's error.
    };
    const Row rows[] = {
        {"down from the head", down + attach(64),
         "131: attaching 'B65' to 'B64' would nest attaches 65 deep (at most 64)"},
        {"up from the tail", up + attach(0),
         "131: attaching 'B1' to 'B0' would nest attaches 65 deep (at most 64)"},
        {"two runs joined", joined + attach(32),
         "131: attaching 'B33' to 'B32' would nest attaches 65 deep (at most 64)"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        GetCOREInterface()->ResetScene();
        {
            host::HostScene fresh;
            std::string error;
            const std::string sixtyFour = row.text.substr(0, row.text.rfind("attach"));
            EXPECT_TRUE(host::ReadSceneDescription(sixtyFour, "/d.vpscene", fresh, options, error))
                << error;
        }
        GetCOREInterface()->ResetScene();
        host::HostScene fresh;
        std::string error;
        EXPECT_FALSE(host::ReadSceneDescription(row.text, "/d.vpscene", fresh, options, error));
        EXPECT_EQ(error, "/d.vpscene:" + row.refused);
    }
}

// A description saved with a byte-order mark reads as without one, and a description is known
// by its first statement whatever its name.
TEST_F(SceneDescriptionTest, ByteOrderMarkAndRecognition) {
    std::string error;
    ASSERT_TRUE(Read("\xEF\xBB\xBF# a comment\nbox A 1 1 1\n", error)) << error;
    EXPECT_NE(scene.FindNode("A"), nullptr);

    TempFolder folder;
    struct Row {
        const char* name;
        std::string bytes;
        bool description;
    };
    const Row rows[] = {
        {"show.txt", "\xEF\xBB\xBF\n# the show\n\n  box A 1 1 1\n", true},
        {"camera", "camera Eye fov 40", true},
        // Files of other programs, a typo, a description's words out of place, binary bytes.
        {"tri.obj", "# made by hand\no tri\nv 0 0 0\nf 1 2 3\n", false},
        {"part.stl", "solid part\nendsolid part\n", false},
        {"typo.txt", "bx A 1 1 1\n", false},
        {"quoted.txt", "\"box\" A 1 1 1\n", false},
        {"binary.bin", std::string("box\0A", 5), false},
        {"empty.txt", "", false},
        // Past the first 4 KiB nothing is looked at.
        {"late.txt", std::string(4096, '\n') + "box A 1 1 1\n", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        host_test::WriteFile(folder.PathOf(row.name), row.bytes);
        EXPECT_EQ(host::LooksLikeSceneDescription(folder.PathOf(row.name)), row.description);
    }
    EXPECT_FALSE(host::LooksLikeSceneDescription(folder.PathOf("none.txt")));
}

// `renderer` statements become the renderer's chunks, as a saved scene holds them: a flag
// byte, a little-endian double, a text and its NUL; a later value replaces an earlier one, and a
// quoted value follows its `FIELD=` as a word of its own.
TEST_F(SceneDescriptionTest, RendererSettingsBecomeTheirChunks) {
    std::string error;
    ASSERT_TRUE(Read("env VORPANE_DRIVE_D /d\n"
                     "renderer swfOutput=on MAXFPS=60 swfFile=\"D:\\\\my show.swf\"\n"
                     "renderer controllerFile= quickRendering=yes\n"
                     "renderer swfOutput=off # the last one counts\n",
                     error))
        << error;
    const host::RendererChunks expected = {
        {13, {0x00}},
        {15, {0x01}},
        {19, {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x4E, 0x40}},
        {22, {0x00}},
        {23, {'D', ':', '\\', 'm', 'y', ' ', 's', 'h', 'o', 'w', '.', 's', 'w', 'f', 0x00}},
    };
    EXPECT_EQ(scene.rendererChunks, expected);
}

TEST_F(SceneDescriptionTest, ImportsRelativeToTheDescription) {
    TempFolder folder;
    host_test::WriteFile(folder.PathOf("tri.obj"), "o tri\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
    host_test::WriteFile(folder.PathOf("scene.vpscene"), "import tri.obj\nnode tri at 1 0 0\n");
    std::string error;
    ASSERT_TRUE(host::LoadSceneDescription(folder.PathOf("scene.vpscene"), scene, options, error))
        << error;
    EXPECT_EQ(scene.Root()->NumberOfChildren(), 1);
    EXPECT_EQ(scene.FindNode("tri"), scene.Root()->GetChildNode(0)) << "found by its name";

    options.allowImport = false;
    host::HostScene other;
    EXPECT_FALSE(host::ReadSceneDescription("import tri.obj\n", folder.PathOf("x.vpscene"), other,
                                            options, error));
    EXPECT_EQ(error, folder.PathOf("x.vpscene") + ":1: import is not allowed here");
    EXPECT_FALSE(host::LoadSceneDescription(folder.PathOf("none.vpscene"), other, options, error));
}

// The smoothing angle of an import: a cube of shared vertices without normals creases at its
// edges up to 90 degrees, and is smooth beyond.
TEST_F(SceneDescriptionTest, ImportTakesItsSmoothingAngle) {
    TempFolder folder;
    host_test::WriteFile(folder.PathOf("cube.obj"),
                         "o Cube\nv 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 0 0 1\nv 1 0 1\n"
                         "v 1 1 1\nv 0 1 1\nf 1 4 3 2\nf 5 6 7 8\nf 1 2 6 5\nf 2 3 7 6\n"
                         "f 3 4 8 7\nf 4 1 5 8\n");
    for (const auto& [words, groups] :
         {std::pair<std::string, size_t>{"", 6}, {" smoothing 89", 6}, {" smoothing 90", 1}}) {
        SCOPED_TRACE(words);
        GetCOREInterface()->ResetScene();
        host::HostScene fresh;
        std::string error;
        ASSERT_TRUE(host::ReadSceneDescription("import cube.obj" + words + "\n",
                                               folder.PathOf("scene.vpscene"), fresh, options,
                                               error))
            << error;
        INode* cube = fresh.FindNode("Cube");
        ASSERT_NE(cube, nullptr);
        const Mesh& mesh = static_cast<TriObject*>(cube->GetObjectRef())->GetMesh();
        std::set<DWORD> seen;
        for (int f = 0; f < mesh.getNumFaces(); ++f) {
            seen.insert(mesh.getFace(f).getSmGroup());
        }
        EXPECT_EQ(seen.size(), groups);
    }
}

// An orthographic camera shows the width it is given, else the width its perspective view shows
// at its target.
TEST_F(SceneDescriptionTest, OrthographicCamerasAndTheirWidth) {
    std::string error;
    ASSERT_TRUE(Read("camera Given fov 60 ortho width 12 at 0 0 10\n"
                     "camera Aimed fov 90 ortho at 0 0 10 target 0 0 2\n"
                     "camera Round fov 50\n",
                     error))
        << error;
    struct Row {
        const char* name;
        bool ortho;
        double width;
    };
    const Row rows[] = {{"Given", true, 12.0}, {"Aimed", true, 16.0}, {"Round", false, -1.0}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const CameraState& state =
            static_cast<StdCamera*>(scene.FindNode(row.name)->GetObjectRef())->settings;
        EXPECT_EQ(state.isOrtho != FALSE, row.ortho);
        if (row.width > 0.0) {
            EXPECT_NEAR(OrthoWidth(state), row.width, 1e-4);
        }
    }
}

// 200,000 nodes, each found by its name as later statements name it: a box every tenth, every
// node hung below one made before it, and a key on the last. Each look-up is one in a table of
// names, so the description loads in a time linear in its length.
TEST_F(SceneDescriptionTest, TwoHundredThousandNodesByName) {
    constexpr int kNodes = 200000;
    std::string text;
    text.reserve(static_cast<size_t>(kNodes) * 40);
    for (int i = 0; i < kNodes; ++i) {
        const std::string name = "N" + std::to_string(i);
        text += i % 10 == 0 ? "box " + name + " 1 1 1" : "node " + name;
        if (i > 0) {
            text += " parent N" + std::to_string(i / 2);
        }
        text += "\n";
    }
    text += "key N" + std::to_string(kNodes - 1) + " 10 at 1 2 3\n";
    std::string error;
    ASSERT_TRUE(Read(text, error)) << error;
    EXPECT_EQ(scene.Root()->NumberOfChildren(), 1);
    const host::SceneCounts counts = host::CountScene(scene, 0);
    EXPECT_EQ(counts.nodes, kNodes);
    EXPECT_EQ(counts.meshes, kNodes / 10);
    INode* last = scene.FindNode("N" + std::to_string(kNodes - 1));
    ASSERT_NE(last, nullptr);
    EXPECT_STREQ(last->GetParentNode()->GetName(),
                 ("N" + std::to_string((kNodes - 1) / 2)).c_str());
}

} // namespace

namespace {

/// One parameter as the modifier's table gives it, in the words of docs/scene-format.md.
struct DocumentedParameter {
    std::string name;
    std::string type;
    std::string range;
    std::string defaultValue;
    bool operator==(const DocumentedParameter&) const = default;
};

std::ostream& operator<<(std::ostream& out, const DocumentedParameter& p) {
    return out << p.name << " | " << p.type << " | " << p.range << " | " << p.defaultValue;
}

/// The rows of plugin/ModifierParamsTable.def as the documents give them: the type's word, the
/// range ("LOW to HIGH"; the radio buttons' and the combo box's from their values and entries;
/// a colour's "0 to 1 each") and the default (on or off; a colour's three numbers).
std::vector<DocumentedParameter> TableParameters(const std::string& table) {
    const std::regex row(R"(MOD_PARAM\(\s*\d+,\s*(\w+),\s*(\w+),\s*\w+,\s*\d+,\s*)"
                         R"((\([^)]*\)|[-\d.]+),\s*(RANGE\(\s*([-\d.]+),\s*([-\d.]+)\)|NO_RANGE),)"
                         R"(\s*(RADIO\(\d+,\s*\([^)]*\),\s*\(([^)]*)\)\)|COMBOBOX\(\d+,\s*\d+,)"
                         R"(\s*\(([^)]*)\)\)|\w+(\([^)]*\))?))");
    const std::map<std::string, std::string> types = {
        {"BOOL", "truth value"}, {"INT", "integer"}, {"FLOAT", "number"}, {"RGBA", "colour"}};
    std::vector<DocumentedParameter> parameters;
    for (auto it = std::sregex_iterator(table.begin(), table.end(), row);
         it != std::sregex_iterator(); ++it) {
        const std::smatch& m = *it;
        DocumentedParameter p{m[1], types.at(m[2]), "", m[3]};
        const auto numbers = [](const std::string& list) {
            std::vector<long> values;
            std::stringstream in(list);
            for (std::string word; std::getline(in, word, ',');) {
                values.push_back(std::stol(word));
            }
            return values;
        };
        if (m[2] == "BOOL") {
            p.defaultValue = p.defaultValue == "1" ? "on" : "off";
        } else if (m[2] == "RGBA") {
            p.range = "0 to 1 each";
            std::string spaced;
            for (const long v : numbers(p.defaultValue.substr(1, p.defaultValue.size() - 2))) {
                spaced += (spaced.empty() ? "" : " ") + std::to_string(v);
            }
            p.defaultValue = spaced;
        } else if (m[5].matched) {
            p.range = m[5].str() + " to " + m[6].str();
        } else if (m[8].matched) {
            const std::vector<long> values = numbers(m[8]);
            p.range = std::to_string(*std::min_element(values.begin(), values.end())) + " to " +
                      std::to_string(*std::max_element(values.begin(), values.end()));
        } else if (m[9].matched) {
            p.range = "0 to " + std::to_string(numbers(m[9]).size() - 1);
        }
        parameters.push_back(p);
    }
    return parameters;
}

/// The rows of the table under "### The modifier's parameters" in the documents.
std::vector<DocumentedParameter> DocumentParameters(const std::string& page) {
    const size_t start = page.find("### The modifier's parameters");
    std::vector<DocumentedParameter> parameters;
    if (start == std::string::npos) {
        return parameters;
    }
    const std::regex row(R"(^\| `(\w+)` \| ([^|]+) \| ([^|]*) \| ([^|]+) \| [^|]+ \|$)");
    std::stringstream in(page.substr(start));
    std::string line;
    std::getline(in, line);
    bool inTable = false;
    while (std::getline(in, line) && !(inTable && line.empty()) && !line.starts_with("#")) {
        std::smatch m;
        if (std::regex_match(line, m, row)) {
            inTable = true;
            const auto trimmed = [](std::string text) {
                while (!text.empty() && text.back() == ' ') {
                    text.pop_back();
                }
                return text;
            };
            parameters.push_back({m[1], trimmed(m[2]), trimmed(m[3]), trimmed(m[4])});
        }
    }
    return parameters;
}

} // namespace

// docs/scene-format.md lists every parameter of the modifier, in the order of its table, with
// the type, range and default the table gives: what a scene may set is found in the documents.
TEST(SceneFormatDocumentTest, ListsTheModifiersParameters) {
    const std::string source = VP_SOURCE_DIR;
    const std::vector<DocumentedParameter> table =
        TableParameters(host_test::ReadFile(source + "/plugin/ModifierParamsTable.def"));
    ASSERT_EQ(table.size(), 50u);
    EXPECT_EQ(DocumentParameters(host_test::ReadFile(source + "/docs/scene-format.md")), table);
}
