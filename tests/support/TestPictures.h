#pragma once

// Where the window tests keep the pictures they take for review: a folder of the running case's
// own under the system's temporary folder, never the working folder (a run from the source tree
// would leave them there to be committed).

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace test_support {

/// The path of the picture `name` (a plain file name) of the running case:
/// <temporary folder>/vp-test-pictures/<suite>.<case>/<name>, its folder made on first use.
/// `name` as it stands when it names a folder (it holds a '/') or no case runs.
inline std::string TestPicturePath(const std::string& name) {
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    if (name.find('/') != std::string::npos || test == nullptr) {
        return name;
    }
    std::string caseName = std::string(test->test_suite_name()) + "." + test->name();
    for (char& c : caseName) {
        c = c == '/' ? '_' : c; // A parameterised case's name holds '/'.
    }
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / "vp-test-pictures" / caseName;
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    return (folder / name).string();
}

} // namespace test_support
