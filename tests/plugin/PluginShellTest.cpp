// The plug-in shell: the scene notifications and the counters that hold conversion back, the
// start-up and the shut-down with the order of their steps, the exit hook, and the search for the
// manual.

#include "plugin/PluginShell.h"

#include "controller/LControllerPreload.h"
#include "controller/LCvtConnectionLink.h"
#include "controller/LSelectZdvDialog.h"
#include "conversion/binding/ConversionCounters.h"
#include "conversion/engine/LCvtLink.h"
#include "platform/win/RegistryBackend.h"
#include "plugin/LVorpaneRenderer.h"
#include "plugin/ManualPath.h"
#include "plugin/QXRenderModifierClassDesc.h"
#include "system/files/LRegKey.h"
#include "tests/plugin/PluginShellFixture.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace plugin_shell_test;

class PluginShellTest : public PluginShellFixture {
protected:
    void SetUp() override {
        PluginShellFixture::SetUp();
        m_kicker->EnsureRegistered();
        m_manager->EnsureRegistered();
    }

    /// The Super Preview hand-off the engine uses now.
    static LSuperPreviewHandOffInterface* InstalledHandOff() {
        LSuperPreviewHandOffInterface* installed = SetSuperPreviewHandOff(nullptr);
        SetSuperPreviewHandOff(installed);
        return installed;
    }

    void Notify(int code) {
        NotifyInfo info;
        info.intcode = code;
        PluginNotifyProc(nullptr, &info);
    }
};

// Sequences of notifications with the nesting, the suppress counter and the redraws after each:
// a "post" releases every suspension taken since the last release, a "post" without a "pre"
// does nothing, and the pre-reset and pre-open notifications reset the sets.
TEST_F(PluginShellTest, SceneNotificationsHoldConversionBack) {
    struct Step {
        int code;
        int nesting;
        int suppress;
        int redraws; ///< redraw requests since the row began
    };
    struct Row {
        const char* name;
        std::function<void()> before;
        std::vector<Step> steps;
        std::function<void()> after;
    };
    const Row rows[] = {
        {"7 7 8 8: both suspensions end with the first post-new, the second does nothing",
         [this] { Publish([](LCvtPars& r) { r.o_max_interactive_rendering = true; }); },
         {{7, 1, 1, 0}, {7, 2, 2, 0}, {8, 0, 0, 1}, {8, 0, 0, 1}},
         nullptr},
        {"10 alone changes nothing", nullptr, {{10, 0, 0, 0}}, nullptr},
        {"11 12 and 24 25 and 70 71 pair up, the redraw only with interactive rendering on",
         nullptr,
         {{11, 1, 1, 0}, {12, 0, 0, 0}, {24, 1, 1, 0}, {26, 0, 0, 0}, {70, 1, 1, 0}, {71, 0, 0, 0}},
         nullptr},
        {"5 without 6: interactive rendering is off in the published values",
         [this] {
             Publish([](LCvtPars& r) {
                 r.o_max_interactive_rendering = true;
                 r.o_zdv_addr_or_name = "Laser 7";
                 r.o_max_clear_bg = true;
             });
         },
         {{5, 1, 1, 0}},
         [this] {
             EXPECT_EQ(Live("o_max_interactive_rendering"), 0);
             EXPECT_STREQ(Working().o_zdv_addr_or_name.CStr(), "Laser 7") << "device kept";
             EXPECT_FALSE(Working().o_max_clear_bg) << "the switches are reset";
             EXPECT_FALSE(m_kicker->GetJob().present) << "the conversion was cancelled";
         }},
        {"9 10: the device and the viewport switches are kept, the rest reset",
         [this] {
             Publish([](LCvtPars& r) {
                 r.o_max_interactive_rendering = true;
                 r.o_zdv_addr_or_name = "Laser 7";
                 r.o_max_clear_bg = true;
                 r.o_scale = 0.5;
             });
         },
         {{9, 1, 1, 0}, {10, 0, 0, 1}},
         [this] {
             EXPECT_STREQ(Working().o_zdv_addr_or_name.CStr(), "Laser 7");
             EXPECT_TRUE(Working().o_max_clear_bg);
             EXPECT_TRUE(Working().o_max_interactive_rendering);
             EXPECT_EQ(Working().o_scale, 1.0);
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Publish([](LCvtPars& r) { r = LCvtPars(); });
        if (row.before) {
            row.before();
        }
        m_kicker->SetPictureAndKick(SharedPoints(3), 1.0f, 1.0f);
        m_display.calls.clear();
        for (const Step& step : row.steps) {
            SCOPED_TRACE(step.code);
            Notify(step.code);
            EXPECT_EQ(m_shell->GetSceneEventNesting(), step.nesting);
            EXPECT_EQ(ConversionSuppressCount, step.suppress);
            const auto redraws =
                std::count(m_display.calls.begin(), m_display.calls.end(), "1,1,0");
            EXPECT_EQ(redraws, step.redraws);
        }
        if (row.after) {
            row.after();
        }
        // Whatever the row left held back.
        Notify(NOTIFY_SYSTEM_POST_NEW);
        ASSERT_EQ(ConversionSuppressCount, 0);
    }
}

// The start-up hands the colours over, builds the menu, registers the kicker and the manager and
// releases the load-time holds once; the procedures, registered through the action table, run
// it on 80 and the shut-down on 73, after which nothing of the shell hears the host.
TEST_F(PluginShellTest, StartUpAndShutDown) {
    ConversionSuppressCount = 1;
    ConversionDeferCount = 1;
    ActionTable* table = m_commands->CreateActionTable();
    ASSERT_NE(table, nullptr);
    ASSERT_TRUE(GetCOREInterface()->GetActionManager()->RegisterActionTable(table));
    EXPECT_EQ(NumNotifications(NOTIFY_SYSTEM_STARTUP), 1);
    EXPECT_EQ(NumNotifications(NOTIFY_SYSTEM_SHUTDOWN), 1);

    BroadcastNotification(NOTIFY_SYSTEM_STARTUP);
    EXPECT_TRUE(m_shell->IsStartupDone());
    EXPECT_EQ(GetCvtLink(), &GetCvtConnectionLink()) << "conversions reach the controller";
    EXPECT_EQ(InstalledHandOff(), m_hooks.get());
    EXPECT_EQ(m_ui.log.Events(), std::vector<std::string>{"colours"});
    EXPECT_EQ(m_ui.colors, &m_hooks->GetControlColors());
    EXPECT_TRUE(m_commands->IsMenuBuilt());
    EXPECT_TRUE(m_kicker->IsRegistered());
    EXPECT_TRUE(m_manager->IsRegistered());
    EXPECT_EQ(ConversionSuppressCount, 0);
    EXPECT_EQ(ConversionDeferCount, 0);
    BroadcastNotification(NOTIFY_SYSTEM_STARTUP);
    EXPECT_EQ(m_ui.log.Events().size(), 1u) << "once per process";

    // A window of each kind, then the shut-down.
    Publish([](LCvtPars& r) { r.o_max_interactive_rendering = true; });
    m_commands->ExecuteAction(PluginCommand::Parameters);
    m_hooks->SuperPreviewOpen();
    ASSERT_NE(m_ui.preview, nullptr);
    EXPECT_TRUE(m_hooks->GetTimeChangeCallback().IsRegistered());
    EXPECT_TRUE(m_shell->IsExitCallbackRegistered());
    m_ui.log.Clear();
    BroadcastNotification(NOTIFY_SYSTEM_SHUTDOWN);
    EXPECT_EQ(m_ui.log.Events(),
              (std::vector<std::string>{"preview destroyed", "parameters destroyed"}));
    EXPECT_FALSE(m_hooks->GetTimeChangeCallback().IsRegistered());
    EXPECT_FALSE(m_commands->GetParametersDialog());
    EXPECT_EQ(Live("o_max_interactive_rendering"), 0);
    EXPECT_EQ(ConversionSuppressCount, 1);
    EXPECT_EQ(ConversionDeferCount, 1);
    EXPECT_FALSE(m_shell->IsExitCallbackRegistered());
    EXPECT_TRUE(m_worker->IsStopped());
    const std::vector<std::string> link = m_controller.Events();
    EXPECT_NE(std::find(link.begin(), link.end(), "shutdown"), link.end())
        << "the Send Task's stop shut the controller connections down";
    EXPECT_EQ(InstalledHandOff(), nullptr);
    for (const int code : kPluginNotificationCodes) {
        EXPECT_EQ(NumNotifications(code), 0) << code;
    }
    EXPECT_EQ(NumNotifications(NOTIFY_SYSTEM_SHUTDOWN), 0);
}

// The release of the load-time holds: the deferral first, whose remembered redraw is dropped
// while the suppression still holds; a count already at 0 stays there.
TEST_F(PluginShellTest, StartUpReleasesTheLoadTimeHolds) {
    struct Row {
        int suppress;
        int defer;
        int suppressAfter;
        int deferAfter;
    };
    const Row rows[] = {{1, 1, 0, 0}, {0, 0, 0, 0}, {3, 2, 2, 1}, {-1, 0, 0, 0}};
    ASSERT_TRUE(GetCOREInterface()->GetActionManager()->RegisterActionTable(
        m_commands->CreateActionTable()));
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.suppress) + " " + std::to_string(row.defer));
        LPluginShell shell; // not installed; a start-up flag of its own
        ConversionSuppressCount = row.suppress;
        ConversionDeferCount = row.defer;
        shell.OnSystemStartup();
        EXPECT_EQ(ConversionSuppressCount, row.suppressAfter);
        EXPECT_EQ(ConversionDeferCount, row.deferAfter);
    }
    ConversionSuppressCount = 0;
    ConversionDeferCount = 0;
}

// The start-up gives the parameter manager the controller link's device dialog for its device
// choice, unless a dialog was given before.
TEST_F(PluginShellTest, StartUpGivesTheDeviceDialog) {
    ASSERT_TRUE(GetCOREInterface()->GetActionManager()->RegisterActionTable(
        m_commands->CreateActionTable()));
    ConversionSuppressCount = 0;
    ConversionDeferCount = 0;
    m_manager->SetDeviceSelector(nullptr);
    {
        LPluginShell shell; // not installed; a start-up flag of its own
        shell.OnSystemStartup();
    }
    EXPECT_EQ(m_manager->GetDeviceSelector(), &GetZdvDeviceSelector());
    m_manager->SetDeviceSelector(&m_selector);
    {
        LPluginShell shell;
        shell.OnSystemStartup();
    }
    EXPECT_EQ(m_manager->GetDeviceSelector(), &m_selector);
}

// pn's first call starts the controller library's preload, whose procedure hears the host's
// start-up and shut-down; later calls start nothing.
TEST_F(PluginShellTest, TheControllerPreloadStartsOnce) {
    struct Counts {
        std::atomic<int> starts{0};
        std::atomic<int> bodies{0};
    };
    static Counts counts;
    counts.starts = 0;
    counts.bodies = 0;
    const auto starter = [](const char* name, int priority, LTaskEntry entry, int stackSize,
                            void* userData, int argument) {
        counts.starts.fetch_add(1);
        return CreateTask(name, priority, entry, stackSize, userData, argument);
    };
    LControllerPreload preload([](void*) { counts.bodies.fetch_add(1); }, nullptr, starter);
    const int startups = NumNotifications(NOTIFY_SYSTEM_STARTUP);
    const int shutdowns = NumNotifications(NOTIFY_SYSTEM_SHUTDOWN);
    m_shell->StartControllerPreload(preload);
    m_shell->StartControllerPreload(preload);
    EXPECT_EQ(counts.starts.load(), 1);
    EXPECT_EQ(NumNotifications(NOTIFY_SYSTEM_STARTUP), startups + 1);
    EXPECT_EQ(NumNotifications(NOTIFY_SYSTEM_SHUTDOWN), shutdowns + 1);
    BroadcastNotification(NOTIFY_SYSTEM_STARTUP); // waits for the task to have started
    EXPECT_TRUE(preload.IsStarted());
    BroadcastNotification(NOTIFY_SYSTEM_SHUTDOWN); // joins it and takes the procedure off
    EXPECT_FALSE(preload.IsRunning());
    EXPECT_EQ(counts.bodies.load(), 1);
    EXPECT_EQ(NumNotifications(NOTIFY_SYSTEM_STARTUP), startups);
    EXPECT_EQ(NumNotifications(NOTIFY_SYSTEM_SHUTDOWN), shutdowns);
}

// The exit hook: registered once through the action table, it takes itself off when the host
// asks it (the shell still counts it registered), and the shut-down's unregistration does no
// harm then.
TEST_F(PluginShellTest, ExitHook) {
    Interface* core = GetCOREInterface();
    const int before = core->NumExitCallbacks();
    delete m_commands->CreateActionTable();
    delete m_commands->CreateActionTable();
    EXPECT_EQ(core->NumExitCallbacks(), before + 1);
    EXPECT_TRUE(core->RunExitCallbacks());
    EXPECT_EQ(core->NumExitCallbacks(), before);
    EXPECT_TRUE(m_shell->IsExitCallbackRegistered());
    m_shell->UnregisterExitCallback();
    EXPECT_FALSE(m_shell->IsExitCallbackRegistered());
    EXPECT_EQ(core->NumExitCallbacks(), before);
}

// Every string the plug-in names exists, so that no text it hands the host is null: the
// description, the renderer's name, the action table's name and commands, the modifier's names,
// its rollout titles, parameter names and combo-box entries.
TEST_F(PluginShellTest, EveryStringThePlugInUsesExists) {
    std::vector<int> ids = {
        1, LVorpaneRenderer::kClassNameString, kActionTableNameString, 1041, 1042, 1043, 1044};
    for (const ActionDescription& action : kActionDescriptions) {
        ids.insert(ids.end(), {action.mDescriptionResourceID, action.mShortNameResourceID,
                               action.mCategoryResourceID});
    }
    ModifierClassGlobals modifier;
    const ParamBlockDesc2& block = modifier.paramBlockDesc;
    for (int i = 0; i < block.NumRollouts(); ++i) {
        ids.push_back(block.GetRollout(i).title);
    }
    for (int i = 0; i < block.Count(); ++i) {
        const ParamDef* param = block.GetParamDef(i);
        ids.push_back(param->localName);
        if (param->ui.control == CONTROL_COMBOBOX) {
            ids.insert(ids.end(), param->ui.values.begin(), param->ui.values.end());
        }
    }
    EXPECT_GT(ids.size(), 100u);
    for (const int id : ids) {
        EXPECT_NE(GetResourceString(id), nullptr) << id;
    }
}

// --- The manual ---

class ManualSearchTest : public PluginShellFixture {
protected:
    /// Makes the file `name` (with its folders) in the temporary tree.
    void Make(const std::string& name) { m_tree.MakeFile(name, "%PDF"); }

    /// The Windows form of a path of the tree.
    std::string Windows(const std::string& name) const { return m_tree.WindowsPathOf(name); }

    /// Records `folder` of the tree as the product's folder.
    void SetProductFolder(const std::string& folder) {
        LRegKey key(HKEY_LOCAL_MACHINE, "\\Software\\Ostravel\\vorPane max ZDV", true);
        ASSERT_TRUE(key.WriteString(kManualPathValue, Windows(folder).c_str()));
    }

    TempFolder m_tree;
};

// Each step of the search order, in a tree of the test's own.
TEST_F(ManualSearchTest, SearchOrder) {
    struct Row {
        const char* name;
        const char* product; ///< the product's folder, or null for no registry value
        std::vector<std::string> files;
        const char* moduleFolder;
        const char* found; ///< "" for none
    };
    const Row rows[] = {
        {"the exact name in Docs first",
         "a",
         {"a/Docs/vorPane max Guide.pdf", "a/Docs/vorPane max ZDV Manual.pdf"},
         "m",
         "a/Docs/vorPane max ZDV Manual.pdf"},
        {"any matching file in Docs",
         "b",
         {"b/Docs/vorPane max Guide.pdf", "m/vorPane max.pdf"},
         "m",
         "b/Docs/vorPane max Guide.pdf"},
        {"in a sub-folder of Docs",
         "c",
         {"c/Docs/readme.pdf", "c/Docs/en/manuals/vorPane max Handbook.pdf"},
         "m",
         "c/Docs/en/manuals/vorPane max Handbook.pdf"},
        {"a Docs without a manual: the module's folder, sub-folders too",
         "d",
         {"d/Docs/other.pdf", "m/doc/vorPane max ZDV Manual.pdf"},
         "m",
         "m/doc/vorPane max ZDV Manual.pdf"},
        {"no registry value: the module's folder",
         nullptr,
         {"m/vorPane max.PDF"},
         "m",
         "m/vorPane max.PDF"},
        {"nothing anywhere", "e", {"e/Docs/x.pdf", "m/x.pdf"}, "m", ""},
        {"no module folder", nullptr, {"m/vorPane max.pdf"}, nullptr, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::filesystem::remove_all(m_tree.Path() / "m");
        for (const std::string& file : row.files) {
            Make(file);
        }
        // A fresh registry store for each row: the value is there only when the row names it.
        static_cast<void>(SetRegistryBackend(MakeMemoryRegistryBackend()));
        if (row.product != nullptr) {
            SetProductFolder(row.product);
        }
        const XAString<char> module(row.moduleFolder != nullptr ? Windows(row.moduleFolder).c_str()
                                                                : "");
        const XAString<char> found = SearchManualPath(module);
        EXPECT_STREQ(found.CStr(), row.found[0] != '\0' ? Windows(row.found).c_str() : "");
    }
}

// The shell searches once: a manual installed after an empty result is not found in this
// process.
TEST_F(ManualSearchTest, AnEmptyResultIsKept) {
    SetProductFolder("p");
    EXPECT_STREQ(m_shell->FindManualPath().CStr(), "");
    Make("p/Docs/vorPane max ZDV Manual.pdf");
    EXPECT_STREQ(m_shell->FindManualPath().CStr(), "");
    EXPECT_STREQ(FindManualPath().CStr(), "") << "the installed shell's";
    LPluginShell other; // not installed: a search of its own
    EXPECT_STREQ(other.FindManualPath().CStr(),
                 Windows("p/Docs/vorPane max ZDV Manual.pdf").c_str());
}

} // namespace
