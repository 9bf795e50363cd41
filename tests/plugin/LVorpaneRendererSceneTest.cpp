// The renderer's output settings in the scene: the chunks Save writes (byte for byte), what Load
// takes of well-formed and damaged chunks, the renaming of default output names when the scene
// is saved under another name, and the environment's overrides.

#include "plugin/LVorpaneRenderer.h"
#include "plugin/RendererOutputNames.h"
#include "tests/plugin/ChangedSettings.h"
#include "tests/plugin/PluginTestSupport.h"
#include "tests/support/TableEnvironment.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <map>
#include <string>
#include <vector>

namespace {

using plugin_test::Bytes;
using plugin_test::Chunk;
using plugin_test::ChunkFile;
using plugin_test::Describe;
using plugin_test::DoubleBytes;
using plugin_test::OpenedChunk;
using plugin_test::PluginFixture;

class LVorpaneRendererSceneTest : public PluginFixture {
protected:
    void SetUp() override {
        PluginFixture::SetUp();
        renderer.SetEnvironmentSource(&environment);
    }

    /// The file Save makes: the renderer's chunks inside one top chunk.
    Bytes Saved(LVorpaneRenderer& from) {
        ISave save;
        save.BeginChunk(plugin_test::kRendererChunk);
        EXPECT_EQ(from.Save(&save), IO_OK);
        save.EndChunk();
        EXPECT_TRUE(save.Good());
        return save.FileBytes();
    }

    /// Loads the chunks of `file` into `into`.
    void LoadInto(LVorpaneRenderer& into, const Bytes& file) {
        OpenedChunk opened(file);
        EXPECT_EQ(into.Load(opened.Get()), IO_OK);
    }

    TableEnvironment environment;
    LVorpaneRenderer renderer;
};

// The default settings as Save writes them, worked out from the chunk table: each chunk a
// little-endian u16 id and u32 length, then its content; 21 chunks, 167 bytes.
TEST_F(LVorpaneRendererSceneTest, DefaultSaveByteForByte) {
    const Bytes expected = {
        'V',  'P',  'S',  'C',  0x01, 0x00, 0x00, 0x00, // the host's file header
        0x11, 0x00, 0xA7, 0x00, 0x00, 0x00,             // the renderer's chunk: 167 bytes
        0x0A, 0x00, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, // 10 reserved: 0
        0x0B, 0x00, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, // 11 reserved: 0
        0x0C, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00,                   // 12 controllerFileOutput
        0x0D, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00,                   // 13 controllerFile ""
        0x16, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00,                   // 22 swfOutput
        0x18, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00,                   // 24 protectSwfLpv
        0x17, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00,                   // 23 swfFile ""
        0x0E, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00,                   // 14 displayWhileRendering
        0x0F, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00,                   // 15 quickRendering
        0x10, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01,                   // 16 dynamicRendering 1
        0x11, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00,                   // 17 loadIntoDeviceMemory
        0x12, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00,                   // 18 customFrameRateOn
        0x13, 0x00, 0x08, 0x00, 0x00, 0x00,                         // 19 maxFps 30.0
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x3E, 0x40,             //    0x403E000000000000
        0x14, 0x00, 0x08, 0x00, 0x00, 0x00,                         // 20 customFrameRate 12.5
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x29, 0x40,             //    0x4029000000000000
        0x15, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01,                   // 21 maxFpsOn 1
        0x19, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00,                   // 25 ildaOutput
        0x1A, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00,                   // 26 ildaFile ""
        0x1B, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00,                   // 27 ldsOutput
        0x1C, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00,                   // 28 ldsFile ""
        0x1E, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00,                   // 30 lpvOutput
        0x1F, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00,                   // 31 lpvFile ""
    };
    EXPECT_EQ(Saved(renderer), expected);
}

// Every stored field goes out and comes back; the fields without a chunk, and the two a scene
// never switches on, keep the loading renderer's values.
TEST_F(LVorpaneRendererSceneTest, SaveAndLoadRoundTrip) {
    renderer.outputSettings = plugin_test::ChangedOutputSettings();
    const LRendererOutputSettings& s = renderer.outputSettings;
    SetSceneFile("/shows/show.max");
    const Bytes file = Saved(renderer);

    LVorpaneRenderer loaded;
    loaded.SetEnvironmentSource(&environment);
    LoadInto(loaded, file);
    const LRendererOutputSettings expected = plugin_test::AsLoadedFromScene(s);
    EXPECT_EQ(Describe(loaded.outputSettings), Describe(expected));
    loaded.outputSettings.loadIntoDeviceMemory = loaded.outputSettings.displayWhileRendering = 1;
    EXPECT_EQ(Saved(loaded), file);
}

// What Load makes of single chunks, well-formed and damaged: the expected settings are the
// defaults with the row's change.
TEST_F(LVorpaneRendererSceneTest, LoadTable) {
    using Change = std::function<void(LRendererOutputSettings&)>;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    struct Case {
        const char* what;
        std::vector<Chunk> chunks;
        Change change;
    };
    const Case cases[] = {
        {"chunks 14 and 17 holding 1 are ignored", {{14, {1}}, {17, {1}}}, {}},
        {"chunk 29 is skipped", {{29, {1}}}, {}},
        {"an id above 31 is skipped", {{32, {1}}, {40, DoubleBytes(1.0)}, {0xFFFF, {1}}}, {}},
        {"an id below 10 is skipped", {{9, {1}}, {1, {1}}}, {}},
        {"reserved chunks are read over", {{10, {1, 2, 3, 4}}, {11, {9}}}, {}},
        {"a flag byte 2 sets the flag", {{12, {2}}}, [](auto& s) { s.controllerFileOutput = 1; }},
        {"a flag byte 0 clears it",
         {{16, {0}}, {21, {0}}},
         [](auto& s) { s.dynamicRendering = s.maxFpsOn = 0; }},
        {"an empty flag chunk changes nothing", {{16, {}}, {25, {}}}, {}},
        {"a flag chunk reads its first byte",
         {{15, {1, 0, 0}}},
         [](auto& s) { s.quickRendering = 1; }},
        {"a double chunk of 4 bytes changes nothing", {{19, {0, 0, 0x4E, 0x40}}}, {}},
        {"a NaN double changes nothing", {{19, DoubleBytes(nan)}, {20, DoubleBytes(-nan)}}, {}},
        {"an infinite double changes nothing",
         {{19, DoubleBytes(infinity)}, {20, DoubleBytes(-infinity)}},
         {}},
        {"finite doubles are taken, also out of range",
         {{19, DoubleBytes(-5.0)}, {20, DoubleBytes(1e300)}},
         [](auto& s) {
             s.maxFps = -5.0;
             s.customFrameRate = 1e300;
         }},
        {"a text without its NUL is read to the chunk's end",
         {{13, {'a', '.', 'a', 'n', 'i'}}},
         [](auto& s) { s.controllerFile = "a.ani"; }},
        {"a text is read to its first NUL",
         {{23, {'x', 0, 'y', 0}}},
         [](auto& s) { s.swfFile = "x"; }},
        {"an empty text chunk empties the name", {{31, {}}}, {}},
        {"a later chunk wins",
         {{18, {1}}, {18, {0}}, {26, {'a', 0}}, {26, {'b', 0}}},
         [](auto& s) { s.ildaFile = "b"; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LVorpaneRenderer loaded;
        loaded.SetEnvironmentSource(&environment);
        loaded.outputSettings.lpvFile = "set.lpv"; // an empty text chunk must empty it
        LoadInto(loaded, ChunkFile(c.chunks));
        LRendererOutputSettings expected;
        expected.lpvFile = std::string(c.what).starts_with("an empty text") ? "" : "set.lpv";
        if (c.change) {
            c.change(expected);
        }
        EXPECT_EQ(Describe(loaded.outputSettings), Describe(expected));
    }
}

// A damaged chunk file: chunks after a chunk that runs past its container are not reached, and
// what came before stays loaded. Load succeeds, and without any chunk it keeps the defaults.
TEST_F(LVorpaneRendererSceneTest, LoadStopsAtABrokenChunk) {
    Bytes file = ChunkFile({{12, {1}}, {22, {1}}});
    // The second inner chunk's length: 1 becomes 0x7FFFFFFF.
    const std::size_t length = 8 + 6 + 7 + 2;
    ASSERT_EQ(file[length], 1);
    file[length] = 0xFF;
    file[length + 1] = 0xFF;
    file[length + 2] = 0xFF;
    file[length + 3] = 0x7F;
    LoadInto(renderer, file);
    EXPECT_EQ(renderer.outputSettings.controllerFileOutput, 1);
    EXPECT_EQ(renderer.outputSettings.swfOutput, 0);

    LVorpaneRenderer empty;
    empty.SetEnvironmentSource(&environment);
    LoadInto(empty, ChunkFile({}));
    EXPECT_EQ(Describe(empty.outputSettings), Describe(LRendererOutputSettings()));
    EXPECT_EQ(empty.Load(nullptr), IO_OK);
}

// Load records the host's scene file, and Save the one it saves under.
TEST_F(LVorpaneRendererSceneTest, LastSceneFileName) {
    SetSceneFile("C:\\scenes\\Loaded.max");
    LoadInto(renderer, ChunkFile({}));
    EXPECT_STREQ(renderer.outputSettings.lastSceneFileName.CStr(), "C:\\scenes\\Loaded.max");
    SetSceneFile("C:\\scenes\\Saved.max");
    static_cast<void>(Saved(renderer));
    EXPECT_STREQ(renderer.outputSettings.lastSceneFileName.CStr(), "C:\\scenes\\Saved.max");
}

// Outputs named after the scene follow it to its new name when it is saved as another file; the
// names the user chose stay.
TEST_F(LVorpaneRendererSceneTest, SaveRenamesDefaultOutputs) {
    struct Case {
        const char* what;
        const char* lastScene;
        const char* scene;
        LRendererOutputSettings before;
        LRendererOutputSettings after;
    };
    const auto make = [](const char* controller, const char* swf, const char* ilda, const char* lds,
                         const char* lpv) {
        LRendererOutputSettings s;
        s.controllerFile = controller;
        s.swfFile = swf;
        s.ildaFile = ilda;
        s.ldsFile = lds;
        s.lpvFile = lpv;
        return s;
    };
    const Case cases[] = {
        {"the first save: Default takes the scene's name", "", "C:\\scenes\\Show.max",
         make("D:\\out\\Default.ani", "D:\\out\\Default.swf", "Default.ild", "", "x.lpv"),
         make("D:\\out\\Show.ani", "D:\\out\\Show.swf", "Show.ild", "", "x.lpv")},
        {"saved under another name", "C:\\scenes\\My show.max", "C:\\scenes\\Finale.max",
         make("D:\\out\\My-show.ani", "D:\\out\\My show.swf", "D:\\out\\custom.ild",
              "D:\\out\\MY SHOW.lds", "D:\\out\\My show.dat"),
         make("D:\\out\\Finale.ani", "D:\\out\\Finale.swf", "D:\\out\\custom.ild",
              "D:\\out\\Finale.lds", "D:\\out\\Finale.dat")},
        {"the controller's default is the device-compatible name", "C:\\a\\My show.max",
         "C:\\a\\Next one.max", make("D:\\out\\My show.ani", "D:\\out\\My-show.swf", "", "", ""),
         make("D:\\out\\My show.ani", "D:\\out\\My-show.swf", "", "", "")},
        {"a device-compatible new name", "C:\\a\\Old.max", "C:\\a\\#Long scene name here.max",
         make("E:\\Old.ani", "E:\\Old", "", "", ""),
         make("E:\\_Long-scene-na.ani", "E:\\#Long scene name here", "", "", "")},
        {"saved without a scene name", "C:\\a\\Old.max", "", make("Old.ani", "Old.swf", "", "", ""),
         make("Default.ani", "Default.swf", "", "", "")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LVorpaneRenderer saving;
        saving.outputSettings = c.before;
        saving.outputSettings.lastSceneFileName = c.lastScene;
        SetSceneFile(c.scene);
        static_cast<void>(Saved(saving));
        LRendererOutputSettings expected = c.after;
        expected.lastSceneFileName = c.scene;
        EXPECT_EQ(Describe(saving.outputSettings), Describe(expected));
    }
}

TEST_F(LVorpaneRendererSceneTest, DefaultOutputNames) {
    EXPECT_STREQ(DefaultOutputBaseName("swf", "C:\\x\\Show 1.max").CStr(), "Show 1");
    EXPECT_STREQ(DefaultOutputBaseName("ANI", "C:\\x\\Show 1.max").CStr(), "Show-1");
    EXPECT_STREQ(DefaultOutputBaseName("ani", "").CStr(), "Default");
    EXPECT_STREQ(DefaultOutputBaseName("lpv", "C:\\x\\").CStr(), "Default");
    SetSceneFile("/home/shows/Show 1.max");
    EXPECT_STREQ(SceneOutputBaseName("ani").CStr(), "Show-1");
    EXPECT_STREQ(SceneOutputFileName("ani").CStr(), "Show-1.ani");
    EXPECT_STREQ(SceneOutputFileName("ild").CStr(), "Show 1.ild");
    SetSceneFile(nullptr);
    EXPECT_STREQ(SceneOutputFileName("swf").CStr(), "Default.swf");
}

// The environment's overrides, one row per variable with the edge cases; each row starts from
// the defaults with the row's `before` and expects its `after` on top.
TEST_F(LVorpaneRendererSceneTest, EnvironmentOverrides) {
    using Change = std::function<void(LRendererOutputSettings&)>;
    struct Case {
        std::map<std::string, std::string> variables;
        Change before;
        Change after;
    };
    const Change customOn = [](auto& s) {
        s.customFrameRateOn = 1;
        s.customFrameRate = 20.0;
    };
    const Change customOff = [](auto& s) { s.customFrameRateOn = 0; };
    const Case cases[] = {
        // The output folder: the scene's default names, the flags untouched.
        {{{"vorPaneMaxDest", "E:\\render"}},
         [](auto& s) { s.swfFile = "old.swf"; },
         [](auto& s) {
             s.controllerFile = "E:\\render\\Show-1.ani";
             s.ildaFile = "E:\\render\\Show 1.ild";
             s.ldsFile = "E:\\render\\Show 1.lds";
             s.swfFile = "E:\\render\\Show 1.swf";
             s.lpvFile = "E:\\render\\Show 1.lpv";
         }},
        {{{"vorPaneMaxDest", ""}},
         {},
         [](auto& s) {
             s.controllerFile = "Show-1.ani";
             s.ildaFile = "Show 1.ild";
             s.ldsFile = "Show 1.lds";
             s.swfFile = "Show 1.swf";
             s.lpvFile = "Show 1.lpv";
         }},
        // Flags: only a leading "0" means off; an empty value means on.
        {{{"vorPaneMaxZdv", "0"}},
         [](auto& s) { s.controllerFileOutput = 1; },
         [](auto& s) { s.controllerFileOutput = 0; }},
        {{{"vorPaneMaxZdv", "no"}}, {}, [](auto& s) { s.controllerFileOutput = 1; }},
        {{{"vorPaneMaxIld", ""}}, {}, [](auto& s) { s.ildaOutput = 1; }},
        {{{"vorPaneMaxLds", "1"}}, {}, [](auto& s) { s.ldsOutput = 1; }},
        {{{"vorPaneMaxSwf", "yes"}}, {}, [](auto& s) { s.swfOutput = 1; }},
        {{{"vorPaneMaxLpv", "01"}},
         [](auto& s) { s.lpvOutput = 1; },
         [](auto& s) { s.lpvOutput = 0; }},
        {{{"vorPaneMaxLoad", "1"}}, {}, [](auto& s) { s.loadIntoDeviceMemory = 1; }},
        {{{"vorPaneMaxProtectSwf", "1"}}, {}, [](auto& s) { s.protectSwfLpv = 1; }},
        {{{"vorPaneMaxProtectLpv", "1"}}, {}, [](auto& s) { s.protectSwfLpv = 1; }},
        {{{"vorPaneMaxProtectSwf", "1"}, {"vorPaneMaxProtectLpv", "0"}},
         {},
         [](auto& s) { s.protectSwfLpv = 0; }},
        {{{"vorPaneMaxProtectSwf", "0"}, {"vorPaneMaxProtectSwfLpv", "x"}},
         {},
         [](auto& s) { s.protectSwfLpv = 1; }},
        {{{"vorPaneMaxDynamicRendering", "0"}}, {}, [](auto& s) { s.dynamicRendering = 0; }},
        // The custom frame rate: a number above 0 switches it on; anything else off, keeping
        // the rate.
        {{{"vorPaneMaxCustomFps", "50"}},
         {},
         [](auto& s) {
             s.customFrameRateOn = 1;
             s.customFrameRate = 50.0;
         }},
        // The number at the start counts; what follows it is not read.
        {{{"vorPaneMaxCustomFps", "0.5\t"}},
         {},
         [](auto& s) {
             s.customFrameRateOn = 1;
             s.customFrameRate = 0.5;
         }},
        {{{"vorPaneMaxCustomFps", "50fps"}},
         {},
         [](auto& s) {
             s.customFrameRateOn = 1;
             s.customFrameRate = 50.0;
         }},
        {{{"vorPaneMaxCustomFps", "0"}}, customOn, customOff},
        {{{"vorPaneMaxCustomFps", "-25"}}, customOn, customOff},
        {{{"vorPaneMaxCustomFps", "fast"}}, customOn, customOff},
        {{{"vorPaneMaxCustomFps", " 50"}}, customOn, customOff},
        {{{"vorPaneMaxCustomFps", ""}}, customOn, customOff},
        {{{"vorPaneMaxCustomFps", "nan"}}, customOn, customOff},
        {{{"vorPaneMaxCustomFps", "inf"}}, customOn, customOff},
        {{{"vorPaneMaxCustomFps", "1e400"}}, customOn, customOff},
        // The SWF line width: a number of at least 0.
        {{{"vorPaneMaxSwfLineWidth", "2.5"}}, {}, [](auto& s) { s.swfLineWidth = 2.5; }},
        {{{"vorPaneMaxSwfLineWidth", "0"}}, {}, [](auto& s) { s.swfLineWidth = 0.0; }},
        {{{"vorPaneMaxSwfLineWidth", "-1"}}, {}, {}},
        {{{"vorPaneMaxSwfLineWidth", "1e999"}}, {}, {}},
        {{{"vorPaneMaxSwfLineWidth", "NaN"}}, {}, {}},
        // The time range: any number, no range check.
        {{{"vorPaneMaxTimeRelStart", "0.25"}, {"vorPaneMaxTimeRelEnd", "-3"}},
         {},
         [](auto& s) {
             s.timeRelStart = 0.25;
             s.timeRelEnd = -3.0;
         }},
        {{{"vorPaneMaxTimeRelStart", "1e400"}, {"vorPaneMaxTimeRelEnd", "half"}}, {}, {}},
        {{{"vorPaneMaxTimeDuration", "20"}},
         {},
         [](auto& s) {
             s.timeDuration = 20.0;
             s.durationGiven = 1;
         }},
        {{{"vorPaneMaxTimeDuration", "-1e-3"}},
         {},
         [](auto& s) {
             s.timeDuration = -0.001;
             s.durationGiven = 1;
         }},
        {{{"vorPaneMaxTimeDuration", "inf"}}, {}, {}},
        {{{"vorPaneMaxTimeDuration", std::string(400, '9') + "e-399"}}, {}, {}},
        // The palette: the text as it stands.
        {{{"vorPaneMaxColor", "RAINBOW"}}, {}, [](auto& s) { s.paletteName = "RAINBOW"; }},
        {{{"vorPaneMaxColor", ""}},
         [](auto& s) { s.paletteName = "ilda"; },
         [](auto& s) { s.paletteName = ""; }},
        // Nothing set: nothing changes.
        {{}, {}, {}},
    };
    SetSceneFile("C:\\shows\\Show 1.max");
    for (const Case& c : cases) {
        std::string name;
        for (const auto& [variable, value] : c.variables) {
            name += variable + "=\"" + value + "\" ";
        }
        SCOPED_TRACE(name);
        environment.variables = c.variables;
        LVorpaneRenderer overridden;
        LRendererOutputSettings expected;
        if (c.before) {
            c.before(overridden.outputSettings);
            c.before(expected);
        }
        if (c.after) {
            c.after(expected);
        }
        overridden.ApplyEnvironmentOverrides(&environment);
        EXPECT_EQ(Describe(overridden.outputSettings), Describe(expected));
    }
}

// A value read otherwise than given is said in the host's log, as the renderer's warning naming
// the variable and how it was read; 0 and 1, numbers in their range and 0 for no custom frame
// rate say nothing.
TEST_F(LVorpaneRendererSceneTest, OverridesReadOtherwiseThanGivenAreSaid) {
    const std::string flag = " (a value starting with 0 is off, any other on; give 0 or 1)";
    const std::string noRate =
        " is no frame rate (a number above 0, or 0 for none): the custom frame rate is off";
    const struct {
        std::map<std::string, std::string> variables;
        std::vector<std::string> said;
    } cases[] = {
        {{{"vorPaneMaxZdv", "0"}, {"vorPaneMaxSwf", "1"}, {"vorPaneMaxCustomFps", "0"}}, {}},
        {{{"vorPaneMaxSwfLineWidth", "0"}, {"vorPaneMaxTimeRelEnd", "-3"}}, {}},
        {{{"vorPaneMaxSwf", "off"}}, {"vorPaneMaxSwf: 'off' is read as on" + flag}},
        {{{"vorPaneMaxIld", ""}}, {"vorPaneMaxIld: '' is read as on" + flag}},
        {{{"vorPaneMaxLpv", "00"}}, {"vorPaneMaxLpv: '00' is read as off" + flag}},
        {{{"vorPaneMaxCustomFps", "fast"}}, {"vorPaneMaxCustomFps: 'fast'" + noRate}},
        {{{"vorPaneMaxCustomFps", "-25"}}, {"vorPaneMaxCustomFps: '-25'" + noRate}},
        {{{"vorPaneMaxSwfLineWidth", "-1"}},
         {"vorPaneMaxSwfLineWidth: '-1' is no line width (a number of at least 0): the width is "
          "left as it was"}},
        {{{"vorPaneMaxTimeRelStart", "half"}, {"vorPaneMaxTimeDuration", "inf"}},
         {"vorPaneMaxTimeRelStart: 'half' is no number: it is left out",
          "vorPaneMaxTimeDuration: 'inf' is no number: it is left out"}},
    };
    LogSys& log = *GetCOREInterface()->Log();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.said.empty() ? "nothing said" : c.said.front());
        environment.variables = c.variables;
        log.Clear();
        LVorpaneRenderer overridden;
        overridden.ApplyEnvironmentOverrides(&environment);
        std::vector<std::string> said;
        for (const LogSys::Entry& entry : log.Entries()) {
            EXPECT_EQ(entry.type, SYSLOG_WARN);
            EXPECT_EQ(entry.title, LVorpaneRenderer::kLogTitle);
            said.push_back(entry.text);
        }
        EXPECT_EQ(said, c.said);
    }
    log.Clear();
}

// Load applies the overrides after the chunks, so they win over the scene.
TEST_F(LVorpaneRendererSceneTest, LoadAppliesTheOverridesLast) {
    environment.variables = {{"vorPaneMaxSwf", "0"}, {"vorPaneMaxLoad", "1"}};
    LoadInto(renderer, ChunkFile({{22, {1}}, {17, {0}}, {12, {1}}}));
    EXPECT_EQ(renderer.outputSettings.swfOutput, 0);
    EXPECT_EQ(renderer.outputSettings.loadIntoDeviceMemory, 1);
    EXPECT_EQ(renderer.outputSettings.controllerFileOutput, 1);
}

} // namespace
