#pragma once

// A fixture for the tests of the OpenGL defaults and the publication of the preview values: a
// registry store in memory that logs what reaches it, the preview's globals built afresh for
// each test (and taken down before the fixture checks that the registry is as it was), and
// helpers that store and read the OpenGL switches.

#include "platform/win/LastError.h"
#include "platform/win/RegistryBackend.h"
#include "preview/LSuperPreviewParsGlobals.h"
#include "system/files/LRegKey.h"
#include "tests/preview/SuperPreviewParsTesting.h"
#include "tests/support/ValueTrace.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

/// A store in memory that logs every call as "create <path>", "set <name>" or "query <name>",
/// and refuses to store the value `refusedName`.
class LoggedRegistryStore : public RegistryBackend {
public:
    DWORD CreateKey(RegistryHive hive, std::string_view path, bool& created) noexcept override {
        log.push_back("create " + std::string(path));
        return m_store->CreateKey(hive, path, created);
    }
    DWORD SetValue(RegistryHive hive, std::string_view path, std::string_view name, DWORD type,
                   std::string_view data) noexcept override {
        log.push_back("set " + std::string(name));
        if (name == refusedName) {
            return ERROR_DISK_FULL;
        }
        return m_store->SetValue(hive, path, name, type, data);
    }
    DWORD QueryValue(RegistryHive hive, std::string_view path, std::string_view name, DWORD& type,
                     std::string& data) noexcept override {
        log.push_back("query " + std::string(name));
        return m_store->QueryValue(hive, path, name, type, data);
    }

    /// The logged calls that begin with `prefix` ("set ", ...), without it.
    [[nodiscard]] std::vector<std::string> Calls(std::string_view prefix) const {
        std::vector<std::string> calls;
        for (const std::string& entry : log) {
            if (entry.starts_with(prefix)) {
                calls.push_back(entry.substr(prefix.size()));
            }
        }
        return calls;
    }

    std::vector<std::string> log;
    std::string refusedName;

private:
    std::unique_ptr<RegistryBackend> m_store = MakeMemoryRegistryBackend();
};

/// The base path the plug-in sets, and the key of its OpenGL switches below the store.
inline constexpr const char* kPreviewBasePath = "vorPane max ZDV\\SuperPreview";
inline constexpr const char* kPreviewOpenGlKey = "vorPane max ZDV\\SuperPreview\\OpenGL";

/// The six switches: value name and field.
struct OpenGlSwitchName {
    const char* name;
    bool LSuperPreviewPars::*field;
};
inline constexpr OpenGlSwitchName kOpenGlSwitchNames[] = {
    {"ForceGeneric", &LSuperPreviewPars::o_force_generic_opengl},
    {"EnhancedLines", &LSuperPreviewPars::o_enhanced_lines},
    {"EnhancedLinesBeam", &LSuperPreviewPars::o_enhanced_lines_beam},
    {"BeamProfile", &LSuperPreviewPars::o_beam_profile},
    {"PolygonSmooth", &LSuperPreviewPars::o_polygon_smooth},
    {"Fog3d", &LSuperPreviewPars::o_fog_3d},
};

class SuperPreviewRegistryFixture : public ValueFixture {
protected:
    void SetUp() override {
        ValueFixture::SetUp();
        auto store = std::make_unique<LoggedRegistryStore>();
        m_store = store.get();
        m_previousStore = SetRegistryBackend(std::move(store));
        m_globals.emplace();
    }

    // The handlers leave the registry before the fixture checks it.
    void TearDown() override {
        m_globals.reset();
        static_cast<void>(SetRegistryBackend(std::move(m_previousStore)));
        ValueFixture::TearDown();
    }

    [[nodiscard]] LSuperPreviewParsGlobals& Globals() { return *m_globals; }

    /// The committed value of row `i`'s handler.
    [[nodiscard]] const LValue& Live(std::size_t i) {
        return Globals().GetHandler(i).GetLiveValue();
    }

    /// Stores the DWORD values `values` (name, value) in `key` below the program's store, then
    /// clears the log.
    void StoreValues(const char* key, const std::vector<std::pair<const char*, int32_t>>& values) {
        LRegKey open(key, true);
        for (const auto& [name, value] : values) {
            EXPECT_TRUE(open.WriteInt(name, value)) << name;
        }
        m_store->log.clear();
    }

    /// The DWORD `name` of `key`, or nullopt when it cannot be read; clears the log.
    std::optional<int32_t> StoredValue(const char* key, const char* name) {
        LRegKey open(key, false);
        int32_t value = 0;
        const bool read = open.ReadInt(name, &value);
        m_store->log.clear();
        return read ? std::optional<int32_t>(value) : std::nullopt;
    }

    LoggedRegistryStore* m_store = nullptr;
    std::unique_ptr<RegistryBackend> m_previousStore;
    std::optional<LSuperPreviewParsGlobals> m_globals;
};
