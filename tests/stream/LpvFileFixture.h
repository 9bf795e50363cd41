#pragma once

// The fixture of the tests that write and read laser-preview stream files: a temporary folder
// for the files and the key setting from a registry store in memory (the default key), with the
// stream's error at hand.

#include "platform/win/RegistryBackend.h"
#include "stream/LLaserPreviewStream.h"
#include "system/archive/CError.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

class LpvFileFixture : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(m_temp.Path().empty());
        m_previousRegistry = SetRegistryBackend(MakeMemoryRegistryBackend());
    }

    void TearDown() override {
        static_cast<void>(SetRegistryBackend(std::move(m_previousRegistry)));
    }

    /// Writes `bytes` as the file at `path`.
    static void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
    }

    static CError ErrorOf(const LLaserPreviewStream& stream) {
        CError error;
        stream.GetError(error);
        return error;
    }

    static std::string TextOf(const LLaserPreviewStream& stream) {
        return ErrorOf(stream).GetErrorText().CStr();
    }

    TempFolder m_temp;

private:
    std::unique_ptr<RegistryBackend> m_previousRegistry;
};
