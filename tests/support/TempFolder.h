#pragma once

// A fresh, empty folder under the system's temporary folder, removed with everything in it when
// the object goes.

#include <cstdlib>
#include <filesystem>
#include <string>

/// The Windows form of a Linux path: '\\' for '/'.
[[nodiscard]] inline std::string WindowsPath(std::string path) {
    for (char& c : path) {
        c = c == '/' ? '\\' : c;
    }
    return path;
}

class TempFolder {
public:
    /// Makes the folder; an empty path when it cannot be made.
    TempFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "vp-test-XXXXXX").string();
        if (mkdtemp(pattern.data()) != nullptr) {
            m_path = pattern;
        }
    }
    ~TempFolder() {
        std::error_code ignored;
        if (!m_path.empty()) {
            std::filesystem::remove_all(m_path, ignored);
        }
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    [[nodiscard]] const std::filesystem::path& Path() const { return m_path; }

    /// The full name of `name` inside the folder.
    [[nodiscard]] std::string PathOf(const char* name) const { return (m_path / name).string(); }

private:
    std::filesystem::path m_path;
};
