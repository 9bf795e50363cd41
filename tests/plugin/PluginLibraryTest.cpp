// The plug-in library as the host loads it: its four exports, and the host program loading it,
// registering its action table and listing both classes, and its "Parameters" command opening the
// "Conversion Parameters" window over the host's main window. A program of its own: loading the
// library leaves the plug-in's procedures registered with the host for the rest of the process.

#include "host/PluginLoader.h"
#include "platform/controls/Controls.h"
#include "platform/host/Action.h"
#include "platform/host/HostWindows.h"
#include "platform/host/Interface.h"
#include "platform/host/Notify.h"
#include "platform/user/UiDriver.h"
#include "platform/user/Window.h"
#include "preview/LSuperPreviewParsGlobals.h"
#include "previewwindow/LSuperPreview.h"
#include "tests/host/HostTestSupport.h"
#include "tests/support/ArchiveBytes.h"
#include "tests/support/ImageFixtures.h"
#include "tests/support/ScriptedFileDialogs.h"
#include "tests/support/SquareStream.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <dlfcn.h>
#include <filesystem>
#include <memory>
#include <optional>
#include <sched.h>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using VersionExport = ULONG (*)();
using DescriptionExport = const char* (*)();
using CountExport = int (*)();
using ClassExport = ClassDesc* (*)(int);

const char* const kLibrary = VP_PLUGIN_LIBRARY;

// A PNG file read as RGB rows (empty when it cannot be read).
struct RgbPicture {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> pixels;
    [[nodiscard]] bool Lit(uint32_t x, uint32_t y) const {
        const uint8_t* p = &pixels[(y * width + x) * 3];
        return p[0] >= 40 || p[1] >= 40 || p[2] >= 40;
    }
};
RgbPicture ReadRgbPng(const std::string& path) {
    RgbPicture picture;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&image, path.c_str()) == 0) {
        return picture;
    }
    image.format = PNG_FORMAT_RGB;
    picture.pixels.resize(PNG_IMAGE_SIZE(image));
    if (png_image_finish_read(&image, nullptr, picture.pixels.data(), 0, nullptr) == 0) {
        picture.pixels.clear();
        return picture;
    }
    picture.width = image.width;
    picture.height = image.height;
    return picture;
}

// The first and last rows with a lit pixel between `from` and `rows` (fractions of the height),
// as fractions of the height.
std::pair<double, double> LitRows(const RgbPicture& picture, double rows, double from = 0) {
    const auto limit = static_cast<uint32_t>(rows * picture.height);
    uint32_t first = picture.height;
    uint32_t last = 0;
    for (auto y = static_cast<uint32_t>(from * picture.height); y < limit; ++y) {
        for (uint32_t x = 0; x < picture.width; ++x) {
            if (picture.Lit(x, y)) {
                first = std::min(first, y);
                last = std::max(last, y);
            }
        }
    }
    return {static_cast<double>(first) / picture.height,
            static_cast<double>(last) / picture.height};
}

// The windows of the programs the test starts draw with Mesa's llvmpipe on one thread, as the GL
// tests do.
void DrawWithLlvmpipe() {
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    setenv("GALLIUM_DRIVER", "llvmpipe", 1);
    setenv("LP_NUM_THREADS", "1", 1);
}

// A busy loop on one core, shared with the calling thread and every process it starts while the
// object lives (a child takes its parent thread's cores): a slow machine's one core.
class OneBusyCore {
public:
    OneBusyCore() {
        CPU_ZERO(&m_was);
        sched_getaffinity(0, sizeof m_was, &m_was);
        int core = 0;
        while (core < CPU_SETSIZE && !CPU_ISSET(core, &m_was)) {
            ++core;
        }
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(core, &one);
        sched_setaffinity(0, sizeof one, &one);
        m_busy = std::thread([this, one] {
            sched_setaffinity(0, sizeof one, &one);
            while (!m_stop.load(std::memory_order_relaxed)) {
            }
        });
    }
    ~OneBusyCore() {
        m_stop = true;
        m_busy.join();
        sched_setaffinity(0, sizeof m_was, &m_was);
    }
    OneBusyCore(const OneBusyCore&) = delete;
    OneBusyCore& operator=(const OneBusyCore&) = delete;

private:
    cpu_set_t m_was;
    std::atomic<bool> m_stop{false};
    std::thread m_busy;
};

// The lit pixels of a window's picture between the overlay's top lines and its bottom eighth.
int LitBelowTheOverlay(const RgbPicture& picture) {
    int lit = 0;
    for (uint32_t y = 24; y < picture.height * 7 / 8; ++y) {
        for (uint32_t x = 0; x < picture.width; ++x) {
            lit += picture.Lit(x, y) ? 1 : 0;
        }
    }
    return lit;
}

template <class T>
T Export(void* library, const char* name) {
    return reinterpret_cast<T>(dlsym(library, name));
}

// The exports: the version, the description, two classes on every call (the first starts the
// controller library's preload), the same descriptor for each index on every call and none
// outside them; nothing else is exported.
TEST(PluginLibraryTest, Exports) {
    void* library = dlopen(kLibrary, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    const auto pv = Export<VersionExport>(library, "pv");
    const auto pd = Export<DescriptionExport>(library, "pd");
    const auto pn = Export<CountExport>(library, "pn");
    const auto pc = Export<ClassExport>(library, "pc");
    ASSERT_TRUE(pv && pd && pn && pc);
    EXPECT_EQ(pv(), 0x36B02600u);
    ASSERT_NE(pd(), nullptr);
    EXPECT_STREQ(pd(), "vorPane max Renderer by Ostravel");
    // The preload's procedure for start-up and shut-down is registered once (this test runs
    // first in its process).
    const int startups = NumNotifications(NOTIFY_SYSTEM_STARTUP);
    EXPECT_EQ(pn(), 2);
    EXPECT_EQ(pn(), 2);
    EXPECT_EQ(NumNotifications(NOTIFY_SYSTEM_STARTUP), startups + 1);
    EXPECT_EQ(NumNotifications(NOTIFY_SYSTEM_SHUTDOWN), 1);

    ClassDesc* renderer = pc(0);
    ClassDesc* modifier = pc(1);
    ASSERT_NE(renderer, nullptr);
    ASSERT_NE(modifier, nullptr);
    EXPECT_EQ(pc(0), renderer);
    EXPECT_EQ(pc(1), modifier);
    EXPECT_EQ(pc(2), nullptr);
    EXPECT_EQ(pc(-1), nullptr);
    EXPECT_EQ(renderer->SuperClassID(), RENDERER_CLASS_ID);
    EXPECT_EQ(renderer->ClassID(), Class_ID(0x03cc356e, 0x7bfa416a));
    EXPECT_STREQ(renderer->ClassName(), "vorPane max Renderer");
    EXPECT_EQ(modifier->SuperClassID(), OSM_CLASS_ID);
    EXPECT_EQ(modifier->ClassID(), Class_ID(0x76980de7, 0x3eeb2a1f));
    EXPECT_STREQ(modifier->InternalName(), "vorPaneMax");

    for (const char* hidden : {"GetResourceString", "_Z17GetResourceStringi", "SystemLock"}) {
        SCOPED_TRACE(hidden);
        EXPECT_EQ(dlsym(library, hidden), nullptr);
    }
    // Never closed, as the host never closes it: its objects outlive every use.
}

// The host loads the library, registers the renderer's action table with its 21 commands and
// their texts, and `vorpane` lists both classes.
TEST(PluginLibraryTest, TheHostLoadsItAndListsBothClasses) {
    host::Plugin plugin;
    std::string error;
    ASSERT_TRUE(host::LoadPlugin(kLibrary, plugin, error)) << error;
    EXPECT_EQ(plugin.description, "vorPane max Renderer by Ostravel");
    ASSERT_EQ(plugin.classes.size(), 2u);
    EXPECT_EQ(plugin.FindClass("vorPaneMaxRenderer"), plugin.classes[0]);
    EXPECT_EQ(plugin.FindClass("vorPaneMax"), plugin.classes[1]);
    ActionTable* table = GetCOREInterface()->GetActionManager()->FindTable(0x4336508D);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->Count(), 21);
    EXPECT_STREQ(table->GetName(), "vorPane Renderer");
    MSTR text;
    ASSERT_NE(table->GetAction(40024), nullptr);
    table->GetAction(40024)->GetButtonText(text);
    EXPECT_EQ(text, "Super Peview Parameters");

    TempFolder folder;
    const std::string dir = folder.Path().string();
    setenv("VORPANE_CONFIG_DIR", dir.c_str(), 1);
    const host_test::Run run = host_test::Vorpane(
        dir, {"save", std::string(VP_SOURCE_DIR) + "/examples/primitives.vpscene",
              dir + "/saved.vpsc", "--plugin", kLibrary});
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_NE(run.out.find("': vorPane max Renderer by Ostravel (2 classes)\n"
                           "  renderer 'vorPane max Renderer' (vorPaneMaxRenderer)\n"
                           "  modifier 'vorPane Parameters' (vorPaneMax)\n"),
              std::string::npos)
        << run.out;
}

// `vorpane render` renders through the plug-in's renderer: without a laser device the renderer
// asks with the device dialog, which headless nobody answers, so the render does not start and the
// program says that one is needed and how to name one; with one (remembered in the program's
// store) every frame of the example renders.
TEST(PluginLibraryTest, TheHostRendersThroughTheRenderer) {
    TempFolder folder;
    const std::string dir = folder.Path().string();
    setenv("VORPANE_CONFIG_DIR", dir.c_str(), 1);
    const std::string example = VP_SOURCE_DIR "/examples/primitives.vpscene";
    host_test::Run run = host_test::Vorpane(
        dir, {"render", example, "--out", dir + "/none", "--plugin", kLibrary, "--quiet"});
    EXPECT_EQ(run.code, 1) << run.err;
    EXPECT_NE(run.err.find("vorpane: a render needs a laser device, and none is remembered: name "
                           "one with --device NAME"),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("dialog \"Select Merovantis ZDV\": no input to answer it, taken as "
                           "cancelled"),
              std::string::npos)
        << run.err;

    run = host_test::Vorpane(dir, {"render", example, "--out", dir + "/frames", "--device",
                                   "Laser 2", "--plugin", kLibrary});
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_NE(run.out.find("rendered 4 frames into"), std::string::npos) << run.out;
    for (const char* frame : {"0000", "0010", "0020", "0030"}) {
        const std::string png =
            host_test::ReadFile(dir + "/frames/frames/primitives" + frame + ".png");
        EXPECT_EQ(png.substr(1, 3), "PNG") << frame;
    }
}

// `render type crop` writes the region alone: images of the region's size holding the pixels
// `type region` draws there (a region inside the frame, and one at each of two corners). A crop
// that reaches past the frame is refused with the scene's code, naming the region.
TEST(PluginLibraryTest, ACroppedRenderIsTheRegionsPixels) {
    TempFolder folder;
    const std::string dir = folder.Path().string();
    setenv("VORPANE_CONFIG_DIR", dir.c_str(), 1);
    struct Row {
        int region[4];
    };
    const Row rows[] = {{{100, 60, 219, 179}}, {{0, 0, 159, 119}}, {{200, 140, 319, 239}}};
    // Renders the box through its camera as `type` with the region; the frame's PNG.
    const auto render = [&](const char* type, const int(&region)[4]) {
        const std::string name = std::string(type) + std::to_string(region[0]);
        host_test::WriteFile(dir + "/" + name + ".vpscene",
                             "box B 2 2 2 at 0 0 -1\n"
                             "camera Cam at 0 -8 6 target 0 0 0\n"
                             "render size 320 240 type " +
                                 std::string(type) + " region " + std::to_string(region[0]) + " " +
                                 std::to_string(region[1]) + " " + std::to_string(region[2]) + " " +
                                 std::to_string(region[3]) + "\n");
        const host_test::Run run = host_test::Vorpane(
            dir, {"render", dir + "/" + name + ".vpscene", "--out", dir + "/" + name, "--device",
                  "Laser 2", "--plugin", kLibrary, "--quiet"});
        EXPECT_EQ(run.code, 0) << run.err;
        return ReadRgbPng(dir + "/" + name + "/frames/" + name + "0000.png");
    };
    for (const Row& row : rows) {
        const int(&r)[4] = row.region;
        SCOPED_TRACE(std::to_string(r[0]) + " " + std::to_string(r[1]) + " " +
                     std::to_string(r[2]) + " " + std::to_string(r[3]));
        const RgbPicture region = render("region", r);
        const RgbPicture crop = render("crop", r);
        ASSERT_EQ(region.width, 320u);
        ASSERT_EQ(region.height, 240u);
        ASSERT_EQ(crop.width, static_cast<uint32_t>(r[2] - r[0] + 1));
        ASSERT_EQ(crop.height, static_cast<uint32_t>(r[3] - r[1] + 1));
        int lit = 0;
        int differ = 0;
        for (uint32_t y = 0; y < crop.height; ++y) {
            for (uint32_t x = 0; x < crop.width; ++x) {
                const uint8_t* a = &crop.pixels[(y * crop.width + x) * 3];
                const uint8_t* b = &region.pixels[((y + r[1]) * region.width + x + r[0]) * 3];
                differ += std::equal(a, a + 3, b) ? 0 : 1;
                lit += crop.Lit(x, y) ? 1 : 0;
            }
        }
        EXPECT_EQ(differ, 0);
        EXPECT_GT(lit, 20) << "the box's lines";
    }

    host_test::WriteFile(dir + "/far.vpscene",
                         "box B 2 2 2\nrender size 320 240 type crop region 100 60 320 179\n");
    const host_test::Run far =
        host_test::Vorpane(dir, {"render", dir + "/far.vpscene", "--out", dir + "/far", "--device",
                                 "Laser 2", "--plugin", kLibrary, "--quiet"});
    EXPECT_EQ(far.code, 3);
    EXPECT_NE(far.err.find("vorpane: the crop region 100 60 320 179 reaches past the render's "
                           "320 x 240 pixels"),
              std::string::npos)
        << far.err;
}

// `vorpane setup` opens the renderer's own page: headless nothing is clicked, and the page still
// fills the default path of the SWF output the scene switched on (the scene's folder and name),
// which the saved scene then holds.
TEST(PluginLibraryTest, TheHostSetsUpTheRendererThroughItsPage) {
    TempFolder folder;
    const std::string dir = folder.Path().string();
    setenv("VORPANE_CONFIG_DIR", dir.c_str(), 1);
    folder.MakeFile("show.vpscene", "renderer swfOutput=1\n");
    const host_test::Run help = host_test::Vorpane(dir, {"--help"});
    EXPECT_NE(help.out.find("vorpane setup SCENE [--save FILE]"), std::string::npos);
    const host_test::Run run =
        host_test::Vorpane(dir, {"setup", dir + "/show.vpscene", "--save", dir + "/show.vpsave",
                                 "--plugin", kLibrary, "--quiet"});
    ASSERT_EQ(run.code, 0) << run.err;
    const std::string saved = host_test::ReadFile(dir + "/show.vpsave");
    // In the system's form, as the renderer keeps its names.
    const std::string path = WindowsPath(dir + "/show.swf");
    EXPECT_NE(saved.find(std::string(path.c_str(), path.size() + 1)), std::string::npos)
        << "the saved scene holds the SWF output's default path";
}

// `vorpane preview` runs the plug-in's "Super Preview" action on the real window, converts the
// scene's current frame for it and writes its picture: the example's lines in the scene's place
// (the upper strokes in the upper half, as in the render's frames), the overlay's text only at
// the top left (the edit display of the client size; the PC rate, which starts switched off,
// nowhere). Without a laser device the picture cannot be converted, and the run says so.
TEST(PluginLibraryTest, TheHostPreviewsTheSceneInTheSuperPreviewWindow) {
    TempFolder folder;
    const std::string dir = folder.Path().string();
    setenv("VORPANE_CONFIG_DIR", dir.c_str(), 1);
    const host_test::Run help = host_test::Vorpane(dir, {"--help"});
    EXPECT_NE(help.out.find("vorpane preview SCENE [--device NAME] [--frames N] [--screenshot "
                            "FILE] [--show]"),
              std::string::npos);
    const std::string example = std::string(VP_SOURCE_DIR) + "/examples/primitives.vpscene";
    const std::string shot = dir + "/preview.png";
    DrawWithLlvmpipe();
    const host_test::Run none =
        host_test::Vorpane(dir, {"preview", example, "--screenshot", shot, "--plugin", kLibrary});
    EXPECT_EQ(none.code, 1) << none.err;
    EXPECT_NE(none.err.find("vorpane: the renderer did not convert the scene's picture: it needs "
                            "a laser device, and none is remembered (name one with --device "
                            "NAME)"),
              std::string::npos)
        << none.err;

    const host_test::Run run =
        host_test::Vorpane(dir, {"preview", example, "--device", "127.0.0.1", "--frames", "3",
                                 "--screenshot", shot, "--plugin", kLibrary});
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_NE(run.out.find("picture: frame 0, 640 x 480, view: Camera\n"), std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("Super Preview: 3 frames at 320 x 240\n"), std::string::npos) << run.out;
    EXPECT_FALSE(std::filesystem::exists(dir + "/primitives.ani")) << "no output file";
    const RgbPicture picture = ReadRgbPng(shot);
    ASSERT_EQ(picture.width, 320u);
    ASSERT_EQ(picture.height, 240u);
    EXPECT_GT(LitBelowTheOverlay(picture), 300) << "the example's lines";
    const auto [top, bottom] = LitRows(picture, 0.875);
    EXPECT_LT(top, 0.5);
    EXPECT_GT(bottom, 0.5);
}

// `vorpane preview --play` of the bundled example stream (examples/primitives.lpv): the
// example's converted pictures are drawn from the stream. The picture judged is the one at the
// position --seek sets, where the playback pauses: how long the window takes to start and draw
// does not move it.
TEST(PluginLibraryTest, TheHostPlaysTheExampleStream) {
    TempFolder folder;
    const std::string dir = folder.Path().string();
    setenv("VORPANE_CONFIG_DIR", dir.c_str(), 1);
    DrawWithLlvmpipe();
    const std::string stream = std::string(VP_SOURCE_DIR) + "/examples/primitives.lpv";
    const std::string shot = dir + "/play.png";
    // Once as it comes, and once on one core that a busy loop shares, with llvmpipe on one thread:
    // a redraw then outlasts the playback's timer period, and the command still ends.
    for (const bool slow : {false, true}) {
        SCOPED_TRACE(slow ? "on one busy core" : "as it comes");
        std::optional<OneBusyCore> busy;
        if (slow) {
            busy.emplace();
        }
        const host_test::Run run = host_test::FinishVorpane(
            host_test::StartVorpane(dir, {"preview", "--play", stream, "--seek", "1.5", "--frames",
                                          "3", "--screenshot", shot, "--plugin", kLibrary}),
            dir, std::chrono::seconds(240));
        busy.reset();
        ASSERT_EQ(run.code, 0) << run.err;
        EXPECT_NE(run.out.find("playing: SuperPreview - primitives.lpv\n"), std::string::npos)
            << run.out;
        EXPECT_NE(run.out.find("seek: 1.500 s\n"), std::string::npos) << run.out;
        const RgbPicture picture = ReadRgbPng(shot);
        ASSERT_EQ(picture.width, 320u);
        EXPECT_GT(LitBelowTheOverlay(picture), 300);
    }
}

// `vorpane preview --play` drops a recorded stream on the Super Preview window and, with
// --seek, moves the host's time slider: the playback pauses there and the stream's square is
// drawn (its middle dark); a file that is no stream ends the run with the scene's code.
TEST(PluginLibraryTest, TheHostPlaysAStreamInTheSuperPreviewWindow) {
    TempFolder folder;
    const std::string dir = folder.Path().string();
    setenv("VORPANE_CONFIG_DIR", dir.c_str(), 1);
    const host_test::Run help = host_test::Vorpane(dir, {"--help"});
    EXPECT_NE(help.out.find("vorpane preview [SCENE] --play FILE.lpv... [--seek T] [--settings "
                            "FILE.lpp]"),
              std::string::npos);

    const std::string show = dir + "/show.lpv";
    ASSERT_TRUE(test_support::RecordSquareStream(show, 2'000'000));
    DrawWithLlvmpipe();
    const std::string shot = dir + "/play.png";
    const host_test::Run run =
        host_test::Vorpane(dir, {"preview", "--play", show, "--seek", "0.5", "--frames", "2",
                                 "--screenshot", shot, "--plugin", kLibrary});
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_NE(run.out.find("playing: SuperPreview - show.lpv\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("seek: 0.500 s\n"), std::string::npos) << run.out;
    const RgbPicture picture = ReadRgbPng(shot);
    ASSERT_EQ(picture.width, 320u);
    int square = 0;
    for (uint32_t y = 40; y < 200; ++y) {
        for (uint32_t x = 40; x < 280; ++x) {
            square += picture.Lit(x, y) ? 1 : 0;
        }
    }
    EXPECT_GT(square, 200);
    EXPECT_FALSE(picture.Lit(160, 120));

    // A settings file with a grey background over the whole window, loaded before the playback:
    // the square's middle is grey now. A file that does not load ends the run.
    const std::string settings = dir + "/grey.lpp";
    {
        const LSuperPreviewParsGlobals globals;
        LSuperPreview source(false);
        *source.Pars().bgMode[0] = 1;
        *source.Pars().bgFilename[0] = XAString<char>("grey.png");
        PngSpec spec;
        spec.rows = {200, 200, 200};
        const XAString<char> bytes = archive_bytes::StringOf(EncodePng(spec));
        ASSERT_FALSE(source.Textures()
                         .UserBackground(0)
                         .LoadFile("grey.png", &bytes, 1, 1, 0, 0, 1)
                         .IsError());
        ASSERT_TRUE(source.SaveSettings(settings.c_str()));
    }
    const host_test::Run grey =
        host_test::Vorpane(dir, {"preview", "--play", show, "--seek", "0.5", "--settings", settings,
                                 "--screenshot", shot, "--plugin", kLibrary});
    ASSERT_EQ(grey.code, 0) << grey.err;
    EXPECT_NE(grey.out.find("settings: " + settings + "\n"), std::string::npos) << grey.out;
    EXPECT_TRUE(ReadRgbPng(shot).Lit(160, 120));
    const std::string notSettings = dir + "/notes.lpp";
    host_test::WriteFile(notSettings, "not settings");
    const host_test::Run unloaded = host_test::Vorpane(
        dir, {"preview", "--play", show, "--settings", notSettings, "--plugin", kLibrary});
    EXPECT_EQ(unloaded.code, 3) << unloaded.err;
    // The box ("Load failed!", the file, a blank line, why) and the console's line give one reason.
    const size_t box = unloaded.err.find("Load failed!\n" + notSettings + "\n\n");
    ASSERT_NE(box, std::string::npos) << unloaded.err;
    const size_t why = unloaded.err.find("\n\n", box) + 2;
    const std::string reason = unloaded.err.substr(why, unloaded.err.find('\n', why) - why);
    EXPECT_FALSE(reason.empty()) << unloaded.err;
    EXPECT_NE(unloaded.err.find("vorpane: cannot load the settings file '" + notSettings +
                                "': " + reason + "\n"),
              std::string::npos)
        << unloaded.err;

    const std::string notStream = dir + "/notes.lpv";
    host_test::WriteFile(notStream, "not a stream");
    const host_test::Run failed =
        host_test::Vorpane(dir, {"preview", "--play", notStream, "--plugin", kLibrary});
    EXPECT_EQ(failed.code, 3) << failed.err;
    EXPECT_NE(failed.err.find("OpenLpv failed!"), std::string::npos) << failed.err;
    EXPECT_NE(failed.err.find("vorpane: no stream file could be played"), std::string::npos);
    const host_test::Run misuse = host_test::Vorpane(dir, {"preview", "--seek", "1"});
    EXPECT_EQ(misuse.code, 2);
    EXPECT_NE(misuse.err.find("vorpane: --seek needs --play"), std::string::npos);
}

// `vorpane preview --render` renders the example while the Super Preview window shows each
// converted picture: the window's picture after each frame has the scene where the render's frame
// buffer has it (both 4:3; the window's overlay lies in its bottom eighth and, for the second
// after the window is sized, in its top tenth, where the scene has nothing).
TEST(PluginLibraryTest, TheHostRendersIntoTheSuperPreview) {
    TempFolder folder;
    const std::string dir = folder.Path().string();
    setenv("VORPANE_CONFIG_DIR", dir.c_str(), 1);
    DrawWithLlvmpipe();
    const std::string example = std::string(VP_SOURCE_DIR) + "/examples/primitives.vpscene";
    const host_test::Run run =
        host_test::Vorpane(dir, {"preview", example, "--render", "--out", dir + "/out", "--device",
                                 "Laser 2", "--plugin", kLibrary, "--quiet"});
    ASSERT_EQ(run.code, 0) << run.err;
    for (const char* frame : {"0000", "0030"}) {
        SCOPED_TRACE(frame);
        const std::string name = std::string("primitives") + frame + ".png";
        const RgbPicture rendered = ReadRgbPng(dir + "/out/frames/" + name);
        const RgbPicture shown = ReadRgbPng(dir + "/out/preview/" + name);
        ASSERT_EQ(rendered.width, 640u);
        ASSERT_EQ(shown.width, 320u);
        ASSERT_EQ(shown.height, 240u);
        const auto [renderedTop, renderedBottom] = LitRows(rendered, 0.875, 0.1);
        const auto [shownTop, shownBottom] = LitRows(shown, 0.875, 0.1);
        // The scene's upper strokes stand in the upper half of both.
        EXPECT_LT(renderedTop, 0.5);
        EXPECT_NEAR(shownTop, renderedTop, 0.03);
        EXPECT_NEAR(shownBottom, renderedBottom, 0.03);
    }
}

// The top-level window captioned `caption`, or null.
HWND TopLevelWindowCaptioned(const std::string& caption) {
    for (HWND window = GetTopWindow(nullptr); window != nullptr;
         window = GetWindow(window, GW_HWNDNEXT)) {
        char text[128] = {};
        GetWindowTextA(window, text, sizeof text);
        if (caption == text) {
            return window;
        }
    }
    return nullptr;
}

// The visible top-level window on top of all others, or null.
HWND TopVisibleWindow() {
    HWND window = GetTopWindow(nullptr);
    while (window != nullptr && IsWindowVisible(window) == FALSE) {
        window = GetWindow(window, GW_HWNDNEXT);
    }
    return window;
}

// The first window with the control id `id` below `root`, depth first, or null.
HWND DescendantWithId(HWND root, int id) {
    for (HWND child = GetWindow(root, GW_CHILD); child != nullptr;
         child = GetWindow(child, GW_HWNDNEXT)) {
        if (GetDlgCtrlID(child) == id) {
            return child;
        }
        if (HWND found = DescendantWithId(child, id)) {
            return found;
        }
    }
    return nullptr;
}

std::string TextOfWindow(HWND window) {
    char text[256] = {};
    GetWindowTextA(window, text, sizeof text);
    return text;
}

// The plug-in's "Parameters" command (40002) run through the host's action table: it opens the
// real "Conversion Parameters" window over the host's main window, whose toolbar reaches the
// plug-in's own parameter manager (reset, the reset menu, open, save and the set selector show
// in the window's fields); the close box hides it and the command brings the same window back
// on top.
// Loads the plug-in into the host, with its windows shown and the plug-in started, and returns
// the action of command `id` (null when any of it fails).
ActionItem* StartedPluginAction(int id, const TempFolder& config) {
    host::Plugin plugin;
    std::string error;
    if (!host::LoadPlugin(kLibrary, plugin, error)) {
        ADD_FAILURE() << error;
        return nullptr;
    }
    setenv("VORPANE_CONFIG_DIR", config.Path().c_str(), 1);
    if (!CreateHostWindows("vorpane")) {
        return nullptr;
    }
    ShowHostWindows();
    // The host starts the plug-in before any command runs.
    BroadcastNotification(NOTIFY_SYSTEM_STARTUP);
    return GetCOREInterface()->GetActionManager()->FindAction(0x4336508D, id);
}

TEST(PluginLibraryTest, TheParametersCommandOpensTheWindow) {
    TempFolder config;
    ActionItem* action = StartedPluginAction(40002, config);
    ASSERT_NE(action, nullptr);
    ASSERT_TRUE(action->ExecuteAction());
    DriverPumpUntilIdle();

    HWND window = TopLevelWindowCaptioned("vorPane max Parameters");
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(IsWindowVisible(window));
    EXPECT_EQ(GetWindow(window, GW_OWNER), HostMainWindow());
    EXPECT_EQ(TopVisibleWindow(), window);
    // The time limit of the "General" page (folded) and the set selector of the toolbar.
    HWND limit = DescendantWithId(window, 2205);
    HWND selector = DescendantWithId(window, 42004);
    ASSERT_NE(limit, nullptr);
    ASSERT_NE(selector, nullptr);
    EXPECT_EQ(SendMessageA(selector, CB_GETCURSEL, 0, 0), 0);
    const std::string realTimeDefault = TextOfWindow(limit);
    ASSERT_NE(realTimeDefault, "");
    ASSERT_NE(realTimeDefault, "7.00");

    // Typed into the real-time set and committed.
    const auto type = [limit](const std::string& text) {
        SetFocus(limit);
        SendMessageA(limit, EM_SETSEL, 0, -1);
        for (const char c : text) {
            DriverKeyStroke(c);
        }
        DriverKeyStroke(VK_RETURN);
        DriverPumpUntilIdle();
    };
    const auto command = [window](UINT id) {
        SendMessageA(window, WM_COMMAND, id, 0);
        DriverPumpUntilIdle();
    };
    // Opens the selector's list, moves by `key` and chooses.
    const auto choose = [selector](int key) {
        SetFocus(selector);
        const int alt[] = {VK_MENU, 0};
        DriverKeyStroke(VK_DOWN, alt);
        DriverKeyStroke(key);
        DriverKeyStroke(VK_RETURN);
        DriverPumpUntilIdle();
    };
    type("7");
    EXPECT_EQ(TextOfWindow(limit), "7.00");

    TempFolder folder;
    const std::string file = (folder.Path() / "seven.kfx").string();
    {
        // Save writes the working record to the chosen file; reset brings the active set's
        // default back; open loads the file again.
        ScriptedFileDialogs dialogs({file, file});
        command(42002);
        EXPECT_TRUE(std::filesystem::exists(file));
        command(42000);
        EXPECT_EQ(TextOfWindow(limit), realTimeDefault);
        command(42001);
        EXPECT_EQ(TextOfWindow(limit), "7.00");
        ASSERT_EQ(dialogs.dialogs.size(), 2u);
        EXPECT_TRUE(dialogs.dialogs[0].save);
        EXPECT_FALSE(dialogs.dialogs[1].save);
    }

    // The selector switches the plug-in's active set: the render set has its own time limit.
    choose(VK_DOWN);
    EXPECT_EQ(SendMessageA(selector, CB_GETCURSEL, 0, 0), 1);
    const std::string renderDefault = TextOfWindow(limit);
    EXPECT_NE(renderDefault, realTimeDefault);
    EXPECT_NE(renderDefault, "7.00");
    type("8");
    EXPECT_EQ(TextOfWindow(limit), "8.00");
    // The reset menu's items load the real-time or the render defaults into the active set.
    command(42003);
    EXPECT_EQ(TextOfWindow(limit), realTimeDefault);
    command(42005);
    EXPECT_EQ(TextOfWindow(limit), renderDefault);
    // The real-time set kept what was opened into it.
    choose(VK_UP);
    EXPECT_EQ(SendMessageA(selector, CB_GETCURSEL, 0, 0), 0);
    EXPECT_EQ(TextOfWindow(limit), "7.00");

    // While a field that takes text has the focus the host's shortcuts are off; they come back
    // when the close box hides the window.
    EXPECT_EQ(GetFocus(), limit);
    EXPECT_FALSE(AcceleratorsEnabled());
    // The close box hides the window; the command shows the same one on top again.
    SendMessageA(window, WM_CLOSE, 0, 0);
    DriverPumpUntilIdle();
    EXPECT_FALSE(IsWindowVisible(window));
    EXPECT_NE(GetFocus(), limit);
    EXPECT_TRUE(AcceleratorsEnabled());
    HWND other = CreateWindowExA(0, "STATIC", "other", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100,
                                 nullptr, nullptr, nullptr, nullptr);
    DriverPumpUntilIdle();
    EXPECT_EQ(TopVisibleWindow(), other);
    ASSERT_TRUE(action->ExecuteAction());
    DriverPumpUntilIdle();
    EXPECT_EQ(TopLevelWindowCaptioned("vorPane max Parameters"), window);
    EXPECT_TRUE(IsWindowVisible(window));
    EXPECT_EQ(TopVisibleWindow(), window);
    DestroyWindow(other);
    DriverPumpUntilIdle();
}

// The plug-in's "Super Peview Parameters" command (40024) run through the host's action table:
// with no Super Preview window yet it opens one, and over the host's main window the preview's
// parameter window, titled after the preview and holding its pages; the command again hides it,
// and once more shows the same window on top.
TEST(PluginLibraryTest, TheSuperPreviewParametersCommandTogglesItsWindow) {
    DrawWithLlvmpipe();
    TempFolder config;
    ActionItem* action = StartedPluginAction(40024, config);
    ASSERT_NE(action, nullptr);
    ASSERT_TRUE(action->ExecuteAction());
    DriverPumpUntilIdle();

    HWND window = TopLevelWindowCaptioned("SuperPreview Properties");
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(IsWindowVisible(window));
    EXPECT_EQ(GetWindow(window, GW_OWNER), HostMainWindow());
    EXPECT_EQ(TopVisibleWindow(), window);
    HWND preview = TopLevelWindowCaptioned("SuperPreview");
    ASSERT_NE(preview, nullptr);
    EXPECT_TRUE(IsWindowVisible(preview));
    // The Main page's graphics intensity field.
    EXPECT_NE(DescendantWithId(window, 2206), nullptr);

    ASSERT_TRUE(action->ExecuteAction());
    DriverPumpUntilIdle();
    EXPECT_TRUE(IsWindow(window));
    EXPECT_FALSE(IsWindowVisible(window));
    EXPECT_TRUE(IsWindowVisible(preview));
    ASSERT_TRUE(action->ExecuteAction());
    DriverPumpUntilIdle();
    EXPECT_EQ(TopLevelWindowCaptioned("SuperPreview Properties"), window);
    EXPECT_TRUE(IsWindowVisible(window));
    EXPECT_EQ(TopVisibleWindow(), window);
}

} // namespace
