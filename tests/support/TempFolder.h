#pragma once

// A fresh, empty folder under the system's temporary folder, removed with everything in it when
// the object goes, and the Windows form of the paths in it.

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

/// The Windows form of a Linux path: '\' for '/'.
inline std::string WindowsPath(std::string path) {
    std::replace(path.begin(), path.end(), '/', '\\');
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

    /// The full name of `relative` inside the folder in Windows form.
    [[nodiscard]] std::string WindowsPathOf(const std::string& relative) const {
        return WindowsPath((m_path / relative).string());
    }

    /// Makes the file `relative` inside the folder, with its folders, holding `text`.
    void MakeFile(const std::string& relative, const std::string& text = "abc") const {
        const std::filesystem::path path = m_path / relative;
        std::error_code ignored;
        std::filesystem::create_directories(path.parent_path(), ignored);
        std::ofstream(path, std::ios::binary) << text;
    }

private:
    std::filesystem::path m_path;
};
