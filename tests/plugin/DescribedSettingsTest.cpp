// The renderer's settings from a scene description reach the renderer through the chunks a saved
// scene holds: the host's `renderer` statement, the renderer's Load, and a scene saved and read
// back give the same settings.

#include "host/HostScene.h"
#include "host/PluginLoader.h"
#include "host/RendererSettings.h"
#include "host/SceneDescription.h"
#include "host/SceneFile.h"
#include "platform/win/Path.h"
#include "plugin/LVorpaneRenderer.h"
#include "plugin/QXRendererClassDesc.h"
#include "tests/plugin/ChangedSettings.h"
#include "tests/plugin/PluginTestSupport.h"
#include "tests/support/TableEnvironment.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using plugin_test::Describe;
using plugin_test::PluginFixture;

class DescribedSettingsTest : public PluginFixture {};

TEST_F(DescribedSettingsTest, DescribedAndSavedScenesTakeOneRoad) {
    host::HostScene scene;
    host::DescriptionOptions options;
    options.allowImport = false;
    std::string error;
    // Every field a description can set, as ChangedOutputSettings has it (its names are on the
    // drive D:, which the description gives a folder).
    ASSERT_TRUE(host::ReadSceneDescription(
        "env VORPANE_DRIVE_D /d\n"
        "renderer controllerFileOutput=on ildaOutput=1 ldsOutput=yes swfOutput=true lpvOutput=on\n"
        "renderer controllerFile=D:\\out\\show.ani ildaFile=\"D:\\\\out\\\\show.ild\"\n"
        "renderer ldsFile=D:\\out\\show.lds SWFFILE=D:\\out\\sh\xf6w.swf "
        "lpvFile=D:\\out\\show.lpv\n"
        "renderer protectSwfLpv=on quickRendering=on customFrameRateOn=on dynamicRendering=off\n"
        "renderer maxFpsOn=off customFrameRate=0.1 maxFps=123.456 swfOutput=on\n",
        "/shows/described.vpscene", scene, options, error))
        << error;
    LRendererOutputSettings expected =
        plugin_test::AsLoadedFromScene(plugin_test::ChangedOutputSettings());

    // The description's road: its chunks, loaded as a scene that was not saved.
    TableEnvironment none;
    LVorpaneRenderer described;
    described.SetEnvironmentSource(&none);
    ASSERT_TRUE(host::LoadRendererSettings(&described, scene.rendererChunks));
    EXPECT_EQ(Describe(described.outputSettings), Describe(expected));

    // The saved scene's road: the renderer saves them, and a new renderer loads the saved file.
    TempFolder folder;
    const std::string path = folder.PathOf("saved.vpsc");
    SetSceneFile(path.c_str());
    QXRendererClassDesc desc;
    host::Plugin plugin;
    plugin.classes.push_back(&desc);
    bool failedClass = false;
    ASSERT_TRUE(host::SaveSceneFile(path, "/shows/described.vpscene", plugin, &described,
                                    failedClass, error))
        << error;
    host::SceneFile saved;
    ASSERT_TRUE(saved.Read(path, error)) << error;
    LVorpaneRenderer loaded;
    loaded.SetEnvironmentSource(&none);
    ASSERT_TRUE(saved.LoadRenderer(&loaded, host::RendererChunks{{22, {0}}}));
    expected.lastSceneFileName = path.c_str();
    EXPECT_EQ(Describe(loaded.outputSettings), Describe(expected))
        << "the saved chunks win over the description's";
}

// Output names a description gives relative to itself are taken relative to it (the renderer
// gets them in the system's form), and a scene saved elsewhere writes them relative to the saved
// file, so that they name the same files from there; a name with a drive stays as it is.
TEST_F(DescribedSettingsTest, RelativeOutputNamesFollowTheFileThatHoldsThem) {
    TempFolder folder;
    folder.MakeFile("show/show.vpscene", "");
    const std::string description = folder.PathOf("show/show.vpscene");
    host::HostScene scene;
    host::DescriptionOptions options;
    options.allowImport = false;
    std::string error;
    ASSERT_TRUE(host::ReadSceneDescription(
        "env VORPANE_DRIVE_D /d\n"
        "renderer swfOutput=on swfFile=movies/movie.swf controllerFile=D:\\out\\show.ani\n",
        description, scene, options, error))
        << error;
    host::RendererChunks chunks = scene.rendererChunks;
    std::vector<USHORT> relative;
    ASSERT_TRUE(host::PlaceOutputNames(chunks, folder.PathOf("show"), relative, error)) << error;
    EXPECT_EQ(relative, std::vector<USHORT>{LVorpaneRenderer::kChunkSwfFile});
    TableEnvironment none;
    LVorpaneRenderer described;
    described.SetEnvironmentSource(&none);
    ASSERT_TRUE(host::LoadRendererSettings(&described, chunks));
    std::string inSystemForm;
    ASSERT_TRUE(WindowsPathOf(folder.PathOf("show").c_str(), inSystemForm));
    EXPECT_EQ(std::string(described.outputSettings.swfFile.CStr()),
              inSystemForm + "\\movies/movie.swf");

    const std::string path = folder.PathOf("saved/show.vps");
    std::filesystem::create_directory(folder.PathOf("saved"));
    SetSceneFile(path.c_str());
    host::Plugin plugin;
    bool failedClass = false;
    ASSERT_TRUE(
        host::SaveSceneFile(path, description, plugin, &described, failedClass, error, relative))
        << error;
    host::SceneFile saved;
    ASSERT_TRUE(saved.Read(path, error)) << error;
    host::RendererChunks written;
    ASSERT_TRUE(saved.RendererChunksFor(&described, written));
    const auto text = [&written](USHORT id) {
        const std::vector<uint8_t>& bytes = written[id];
        return std::string(bytes.begin(), std::find(bytes.begin(), bytes.end(), uint8_t{0}));
    };
    EXPECT_EQ(text(LVorpaneRenderer::kChunkSwfFile), "..\\show\\movies\\movie.swf");
    EXPECT_EQ(text(LVorpaneRenderer::kChunkControllerFile), "D:\\out\\show.ani");
    EXPECT_EQ(saved.Source(), description);
    EXPECT_TRUE(saved.SourceFound());
}

} // namespace
