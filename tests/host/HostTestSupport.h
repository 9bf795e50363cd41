#pragma once

// What the host program's tests share: the test plug-in's state, and (VorpaneProcess.h) files
// written for a test and running `vorpane` as a program.

#include "host/PluginLoader.h"
#include "tests/host/TestPluginState.h"
#include "tests/host/VorpaneProcess.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <string>

namespace host_test {

/// Loads the test plug-in (once per process: later loads find the same library) and returns it.
inline host::Plugin LoadTestPlugin() {
    host::Plugin plugin;
    std::string error;
    EXPECT_TRUE(host::LoadPlugin(VP_TEST_PLUGIN, plugin, error)) << error;
    return plugin;
}

/// The state the loaded test plug-in keeps.
inline test_plugin::State& PluginState() {
    void* library = dlopen(VP_TEST_PLUGIN, RTLD_NOW | RTLD_NOLOAD);
    EXPECT_NE(library, nullptr) << "the test plug-in is not loaded";
    auto state = reinterpret_cast<TestPluginStateExport>(dlsym(library, "vp_test_plugin_state"));
    dlclose(library);
    return *state();
}

} // namespace host_test
