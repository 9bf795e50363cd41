#pragma once

// What the host program's tests share: the test plug-in's state, and (VorpaneProcess.h) files
// written for a test and running `vorpane` as a program.

#include "host/PluginLoader.h"
#include "tests/host/TestPluginState.h"
#include "tests/host/VorpaneProcess.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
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

/// The 44 bytes of a glTF buffer of one triangle: three positions (floats) at 0, then its three
/// indices (unsigned shorts) at 36 and two bytes of padding. `corners` are the positions.
inline std::string TriangleBuffer(const std::array<float, 9>& corners = {0, 0, 0, 1, 0, 0, 0, 1,
                                                                         0}) {
    std::string bytes(44, '\0');
    std::memcpy(bytes.data(), corners.data(), 36);
    const unsigned short indices[3] = {0, 1, 2};
    std::memcpy(bytes.data() + 36, indices, sizeof indices);
    return bytes;
}

/// A glTF of one triangle node "Tri" whose data lies in the buffer file `buffer` (its name
/// relative to the glTF's folder; TriangleBuffer's bytes); with a `texture`, the triangle's
/// material names that image file as its base colour.
inline std::string TriangleGltf(const std::string& buffer, const std::string& texture = "") {
    const std::string material = texture.empty() ? std::string() : R"(,"material":0)";
    const std::string image =
        texture.empty() ? std::string()
                        : R"("materials":[{"pbrMetallicRoughness":{"baseColorTexture":)"
                          R"({"index":0}}}],"textures":[{"source":0}],"images":[{"uri":")" +
                              texture + R"("}],)";
    return R"({"asset":{"version":"2.0"},"scene":0,"scenes":[{"nodes":[0]}],)"
           R"("nodes":[{"name":"Tri","mesh":0}],)"
           R"("meshes":[{"primitives":[{"attributes":{"POSITION":0},"indices":1)" +
           material + R"(}]}],)" + image + R"("buffers":[{"uri":")" + buffer +
           R"(","byteLength":44}],"bufferViews":[{"buffer":0,"byteLength":36},)"
           R"({"buffer":0,"byteOffset":36,"byteLength":6}],)"
           R"("accessors":[{"bufferView":0,"componentType":5126,"count":3,"type":"VEC3",)"
           R"("min":[0,0,0],"max":[1,1,0]},)"
           R"({"bufferView":1,"componentType":5123,"count":3,"type":"SCALAR"}]})";
}

} // namespace host_test
