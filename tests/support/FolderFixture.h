#pragma once

// A test whose files live in a folder of its own: the folder must exist, and its paths come in
// both forms, the Linux one the test makes files with and the Windows one the system is given.

#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

class FolderFixture : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(m_temp.Path().empty()); }

    /// `relative` inside the folder, for the test's own file calls.
    [[nodiscard]] std::filesystem::path Linux(const std::string& relative) const {
        return m_temp.Path() / relative;
    }

    /// The Windows form of a path (of the folder or any other).
    [[nodiscard]] static std::string Windows(const std::filesystem::path& path) {
        return WindowsPath(path.string());
    }

    /// Makes the file `relative` inside the folder holding `text`.
    void MakeFile(const std::string& relative, const std::string& text = "abc") const {
        m_temp.MakeFile(relative, text);
    }

    TempFolder m_temp;
};
