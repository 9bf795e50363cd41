/*
 * Checks the plug-in loader against real libraries: one that loads, whose classes, action table
 * and notifications are then exercised, and others that must be refused with a telling error.
 * LoadTestPlugin supplies the loaded plug-in, and PluginState the counters its callbacks bump. The
 * tests read those counters first and compare differences, so they do not depend on what ran
 * earlier in the process.
 */
#include "host/PluginLoader.h"

#include "platform/host/Interface.h"
#include "platform/host/Notify.h"
#include "tests/host/HostTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using host_test::LoadTestPlugin;
using host_test::PluginState;

TEST(PluginLoaderTest, ClassesAndActionTables) {
    const host::Plugin plugin = LoadTestPlugin();
    EXPECT_EQ(plugin.description, "vorPane max test plug-in");
    // An assertion, not an expectation, because the lines below index both entries.
    ASSERT_EQ(plugin.classes.size(), 2u);
    EXPECT_EQ(plugin.classes[0]->SuperClassID(), RENDERER_CLASS_ID);
    EXPECT_STREQ(ClassDescName(plugin.classes[0]->ClassName()), "") << "a null name is empty";
    EXPECT_EQ(plugin.FindClass("VORPANEMAX"), plugin.classes[1]);
    EXPECT_EQ(plugin.FindClass("vorPaneMaxRenderer"), plugin.classes[0]);
    EXPECT_EQ(plugin.FindClass("none"), nullptr);
    EXPECT_EQ(plugin.FindKind(OSM_CLASS_ID), plugin.classes[1]);
    EXPECT_EQ(plugin.FindClass(OSM_CLASS_ID, plugin.classes[1]->ClassID()), plugin.classes[1]);
    // The class ID exists but under another superclass, so this lookup must match both IDs.
    EXPECT_EQ(plugin.FindClass(RENDERER_CLASS_ID, plugin.classes[1]->ClassID()), nullptr);

    // The table the renderer's descriptor made is the host's now; its commands reach the
    // plug-in's callback.
    ActionTable* table = GetCOREInterface()->GetActionManager()->FindTable(0x4336508D);
    ASSERT_NE(table, nullptr);
    EXPECT_STREQ(table->GetName(), "") << "a null name is empty";
    ASSERT_EQ(table->Count(), 3);
    // Doubles as the index of the next log entry: with 2 commands already run, 40009 must land in
    // executed[2] and the count become 3.
    const int before = PluginState().executedCount;
    EXPECT_TRUE(table->GetAction(40009)->ExecuteAction());
    ASSERT_EQ(PluginState().executedCount, before + 1);
    EXPECT_EQ(PluginState().executed[before], 40009);
}

TEST(PluginLoaderTest, NamesWhatIsWrong) {
    struct Row {
        const char* path;
        std::string error;
    };
    // Must outlive the rows, since the last one keeps only a pointer to its characters.
    const std::string missing = std::string(VP_SOURCE_DIR) + "/no/such/plugin.so";
    const Row rows[] = {
        {VP_TEST_PLUGIN_WITHOUT_PC,
         std::string("plug-in '") + VP_TEST_PLUGIN_WITHOUT_PC + "' does not export 'pc'"},
        {VP_TEST_PLUGIN_OLD, std::string("plug-in '") + VP_TEST_PLUGIN_OLD +
                                 "' is built for host version 0x36B01000; this host offers "
                                 "0x36B02600"},
        {missing.c_str(), "cannot load plug-in '" + missing + "': "},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.path);
        host::Plugin plugin;
        std::string error;
        EXPECT_FALSE(host::LoadPlugin(row.path, plugin, error));
        // Only the beginning is compared, because the last row's message goes on after the colon
        // with a reason that is not fixed here.
        EXPECT_EQ(error.substr(0, row.error.size()), row.error);
    }
}

// The plug-in registers its procedures with the registry of the shared host library, the same
// the host broadcasts through; its shut-down procedure takes both procedures off during the
// broadcast that runs it.
TEST(PluginLoaderTest, OneNotificationRegistryAcrossTheBoundary) {
    LoadTestPlugin();
    test_plugin::State& state = PluginState();
    const int startups = state.notifications[NOTIFY_SYSTEM_STARTUP];
    const int shutdowns = state.notifications[NOTIFY_SYSTEM_SHUTDOWN];
    const int shutdownProcs = state.shutdownProcCalls;
    EXPECT_EQ(NumNotifications(NOTIFY_SYSTEM_SHUTDOWN), 2);
    BroadcastNotification(NOTIFY_SYSTEM_STARTUP);
    EXPECT_EQ(state.notifications[NOTIFY_SYSTEM_STARTUP], startups + 1);

    const int exits = state.exitCalls;
    EXPECT_TRUE(GetCOREInterface()->RunExitCallbacks());
    EXPECT_EQ(state.exitCalls, exits + 1);
    EXPECT_EQ(GetCOREInterface()->NumExitCallbacks(), 0) << "it took itself off";

    // The shut-down procedure runs first and removes the counting one, which the broadcast must
    // then skip although it was registered when the broadcast began.
    BroadcastNotification(NOTIFY_SYSTEM_SHUTDOWN);
    EXPECT_EQ(state.shutdownProcCalls, shutdownProcs + 1);
    EXPECT_EQ(state.notifications[NOTIFY_SYSTEM_SHUTDOWN], shutdowns)
        << "removed during the broadcast before its turn";
    EXPECT_EQ(NumNotifications(NOTIFY_SYSTEM_SHUTDOWN), 0);
    // With the counting procedure gone, a second start-up broadcast adds nothing: from 0, the
    // count went to 1 above and stays 1.
    BroadcastNotification(NOTIFY_SYSTEM_STARTUP);
    EXPECT_EQ(state.notifications[NOTIFY_SYSTEM_STARTUP], startups + 1);
}

} // namespace
