#pragma once

// A file in a folder of the fuzz process's own that holds the current input, for the readers
// that read files by name.

#include "tests/support/TempFolder.h"

#include <cstdint>
#include <cstdio>
#include <string>

namespace fuzz {

/// Writes `size` bytes at `data` into the process's input file and returns its name; the
/// folder goes when the process ends.
inline const std::string& WriteInputFile(const uint8_t* data, size_t size,
                                         const char* name = "input") {
    static TempFolder folder;
    static std::string path;
    path = folder.PathOf(name);
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file != nullptr) {
        if (size > 0) {
            static_cast<void>(std::fwrite(data, 1, size, file));
        }
        std::fclose(file);
    }
    return path;
}

} // namespace fuzz
