#pragma once

// A fixture that puts a fresh registry store behind the registry calls for each test: the store
// in memory or the file store in a temporary folder (TEST_P over both), and brings back the
// store that was there when the test ends. No test reaches the user's own store.

#include "platform/win/RegistryBackend.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

enum class RegistryStoreKind {
    Memory,
    File,
};

class RegistryStoreFixture : public ::testing::TestWithParam<RegistryStoreKind> {
public:
    /// The name of each instantiation: Memory or File.
    static std::string KindName(const ::testing::TestParamInfo<RegistryStoreKind>& info) {
        return info.param == RegistryStoreKind::Memory ? "Memory" : "File";
    }

protected:
    void SetUp() override {
        ASSERT_FALSE(m_temp.Path().empty());
        m_previous = SetRegistryBackend(MakeStore());
    }

    void TearDown() override { static_cast<void>(SetRegistryBackend(std::move(m_previous))); }

    /// The folder of the file store (made by its first change).
    [[nodiscard]] std::string StoreFolder() const { return m_temp.PathOf("config/vorpane"); }

    /// For the file store, puts a new store on the same folder behind the calls, so that what
    /// follows reads the files, not what the old store kept; the memory store stays.
    void Reload() {
        if (GetParam() == RegistryStoreKind::File) {
            static_cast<void>(SetRegistryBackend(MakeStore()));
        }
    }

private:
    std::unique_ptr<RegistryBackend> MakeStore() const {
        return GetParam() == RegistryStoreKind::Memory ? MakeMemoryRegistryBackend()
                                                       : MakeFileRegistryBackend(StoreFolder());
    }

    TempFolder m_temp;
    std::unique_ptr<RegistryBackend> m_previous;
};

#define INSTANTIATE_REGISTRY_STORES(suite)                                                         \
    INSTANTIATE_TEST_SUITE_P(                                                                      \
        Stores, suite, ::testing::Values(RegistryStoreKind::Memory, RegistryStoreKind::File),      \
        RegistryStoreFixture::KindName)
