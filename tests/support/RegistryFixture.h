#pragma once

// A fixture for tests that use the global message registry. Every test of a program shares the
// registry, so each test must leave the root with the children it found; the fixture checks that
// when the test ends.

#include "system/messages/LMsgRegistryNode.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

class RegistryFixture : public ::testing::Test {
protected:
    void SetUp() override { m_rootChildren = m_root->GetChildCount(); }
    void TearDown() override { EXPECT_EQ(m_root->GetChildCount(), m_rootChildren); }

    /// The path of a node read from the root: its ancestors' names and its own, joined by
    /// points; empty for the root.
    static std::string PathOf(const LMsgRegistryNode* node) {
        std::string path;
        for (; node != nullptr && node->GetParent() != nullptr; node = node->GetParent()) {
            path = std::string(node->GetName().CStr()) + (path.empty() ? "" : "." + path);
        }
        return path;
    }

    LMsgRegistryNode* const m_root = GetMsgRegistryRoot();
    // The number of children the root had when the test began.
    int32_t m_rootChildren = 0;
    // A log for LogReceiver.
    std::string m_log;
};
