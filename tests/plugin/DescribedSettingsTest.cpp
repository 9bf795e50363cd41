// The renderer's settings from a scene description reach the renderer through the chunks a saved
// scene holds: the host's `renderer` statement, the renderer's Load, and a scene saved and read
// back give the same settings.

#include "host/HostScene.h"
#include "host/PluginLoader.h"
#include "host/SceneDescription.h"
#include "host/SceneFile.h"
#include "plugin/LVorpaneRenderer.h"
#include "plugin/QXRendererClassDesc.h"
#include "tests/plugin/PluginTestSupport.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using plugin_test::Describe;
using plugin_test::PluginFixture;

class DescribedSettingsTest : public PluginFixture {};

TEST_F(DescribedSettingsTest, DescribedAndSavedScenesTakeOneRoad) {
    host::HostScene scene;
    host::DescriptionOptions options;
    options.allowImport = false;
    std::string error;
    ASSERT_TRUE(host::ReadSceneDescription(
        "renderer swfOutput=on SWFFILE=\"D:\\\\out\\\\my show.swf\" maxFps=60\n"
        "renderer dynamicRendering=off customFrameRateOn=yes customFrameRate=12\n"
        "renderer ldsFile=\"\" ildaOutput=1 ildaFile=E:\\ild\\x.ild lpvOutput=true\n"
        "renderer controllerFileOutput=on controllerFile=show.ani maxFpsOn=off\n"
        "renderer protectSwfLpv=on quickRendering=on swfOutput=on lpvFile=a.lpv ldsOutput=on\n",
        "/shows/described.vpscene", scene, options, error))
        << error;

    LRendererOutputSettings expected;
    expected.swfOutput = 1;
    expected.swfFile = "D:\\out\\my show.swf";
    expected.maxFps = 60.0;
    expected.dynamicRendering = 0;
    expected.customFrameRateOn = 1;
    expected.customFrameRate = 12.0;
    expected.ildaOutput = 1;
    expected.ildaFile = "E:\\ild\\x.ild";
    expected.lpvOutput = 1;
    expected.controllerFileOutput = 1;
    expected.controllerFile = "show.ani";
    expected.maxFpsOn = 0;
    expected.protectSwfLpv = 1;
    expected.quickRendering = 1;
    expected.lpvFile = "a.lpv";
    expected.ldsOutput = 1;

    // The description's road: its chunks, loaded as a scene that was not saved.
    plugin_test::TableEnvironment none;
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

} // namespace
