#pragma once

// What the plug-in's tests share: the plug-in's string table installed for a fake module, the
// host's current scene file set for a test, chunk files built and read through the host's
// chunk calls, and the output settings written out field by field for comparisons.

#include "platform/host/Chunks.h"
#include "platform/host/Interface.h"
#include "platform/user/StringResource.h"
#include "plugin/LRendererOutputSettings.h"
#include "plugin/ResourceString.h"
#include "resources/StringTable.h"
#include "tests/support/TableEnvironment.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace plugin_test {

using Bytes = std::vector<uint8_t>;

/// The id of the chunk a test wraps the renderer's chunks in, as the host does.
inline constexpr USHORT kRendererChunk = 0x0011;

/// The plug-in's module handle and string table for the life of a test; the host's scene file
/// empty (an unsaved scene) unless the test sets one; both restored afterwards.
class PluginFixture : public ::testing::Test {
protected:
    void SetUp() override {
        m_previousInstance = GetModuleInstance();
        SetModuleInstance(Module());
        SetModuleStringTable(Module(), [](UINT id) { return FindStringResource(id); });
        m_previousScene = GetCOREInterface()->GetCurFilePath();
        GetCOREInterface()->SetCurFilePath(nullptr);
    }

    void TearDown() override {
        GetCOREInterface()->SetCurFilePath(m_previousScene.c_str());
        SetModuleStringTable(Module(), nullptr);
        SetModuleInstance(m_previousInstance);
    }

    /// Makes `path` the host's current scene file.
    static void SetSceneFile(const char* path) { GetCOREInterface()->SetCurFilePath(path); }

    /// A handle no real module has.
    static HINSTANCE Module() {
        static int module;
        return reinterpret_cast<HINSTANCE>(&module);
    }

private:
    HINSTANCE m_previousInstance = nullptr;
    std::string m_previousScene;
};

/// One chunk: its id and its content.
struct Chunk {
    USHORT id;
    Bytes content;
};

/// A chunk file whose one top chunk holds `chunks`.
inline Bytes ChunkFile(const std::vector<Chunk>& chunks) {
    ISave save;
    save.BeginChunk(kRendererChunk);
    for (const Chunk& chunk : chunks) {
        save.BeginChunk(chunk.id);
        ULONG written = 0;
        if (!chunk.content.empty()) {
            save.Write(chunk.content.data(), static_cast<ULONG>(chunk.content.size()), &written);
        }
        save.EndChunk();
    }
    save.EndChunk();
    return save.FileBytes();
}

/// Opens `file` and its top chunk, ready for a Load of what it holds.
class OpenedChunk {
public:
    explicit OpenedChunk(const Bytes& file) : m_load(file.data(), file.size()) {
        std::string error;
        m_ok = m_load.ReadHeader(error) && m_load.OpenChunk() == IO_OK;
    }
    ILoad* Get() {
        EXPECT_TRUE(m_ok) << "the chunk file does not open";
        return &m_load;
    }

private:
    ILoad m_load;
    bool m_ok = false;
};

/// The little-endian bytes of a double.
inline Bytes DoubleBytes(double value) {
    const auto bits = std::bit_cast<uint64_t>(value);
    Bytes bytes;
    for (int i = 0; i < 8; ++i) {
        bytes.push_back(static_cast<uint8_t>(bits >> (8 * i)));
    }
    return bytes;
}

/// Every field of `s`, one per line, for comparisons that name what differs.
inline std::string Describe(const LRendererOutputSettings& s) {
    std::string text;
    const auto line = [&text](const char* name, const std::string& value) {
        text += std::string(name) + "=" + value + "\n";
    };
    const auto number = [](double value) {
        char buffer[40];
        std::snprintf(buffer, sizeof buffer, "%.17g", value);
        return std::string(buffer);
    };
    line("lastSceneFileName", s.lastSceneFileName.CStr());
    line("controllerFile", s.controllerFile.CStr());
    line("ildaFile", s.ildaFile.CStr());
    line("ldsFile", s.ldsFile.CStr());
    line("swfFile", s.swfFile.CStr());
    line("lpvFile", s.lpvFile.CStr());
    line("controllerFileOutput", std::to_string(s.controllerFileOutput));
    line("ildaOutput", std::to_string(s.ildaOutput));
    line("ldsOutput", std::to_string(s.ldsOutput));
    line("swfOutput", std::to_string(s.swfOutput));
    line("lpvOutput", std::to_string(s.lpvOutput));
    line("protectSwfLpv", std::to_string(s.protectSwfLpv));
    line("loadIntoDeviceMemory", std::to_string(s.loadIntoDeviceMemory));
    line("displayWhileRendering", std::to_string(s.displayWhileRendering));
    line("quickRendering", std::to_string(s.quickRendering));
    line("dynamicRendering", std::to_string(s.dynamicRendering));
    line("customFrameRateOn", std::to_string(s.customFrameRateOn));
    line("customFrameRate", number(s.customFrameRate));
    line("maxFpsOn", std::to_string(s.maxFpsOn));
    line("maxFps", number(s.maxFps));
    line("swfLineWidth", number(s.swfLineWidth));
    line("durationGiven", std::to_string(s.durationGiven));
    line("timeRelStart", number(s.timeRelStart));
    line("timeRelEnd", number(s.timeRelEnd));
    line("timeDuration", number(s.timeDuration));
    line("paletteName", s.paletteName.CStr());
    return text;
}

} // namespace plugin_test
