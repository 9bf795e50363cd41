#pragma once

// The inputs of the import's fuzz target: the first byte chooses the file's extension (the
// format Assimp is asked for first), the rest is the file.

#include <cstddef>
#include <cstdint>
#include <iterator>

namespace fuzz {

inline constexpr const char* kImportExtensions[] = {"glb", "gltf", "obj", "ply",
                                                    "stl", "dae",  "3ds", "fbx"};
inline constexpr size_t kImportExtensionCount = std::size(kImportExtensions);

/// The first byte of an input for a file of extension number `index`.
inline constexpr uint8_t ImportFormatByte(size_t index) {
    return static_cast<uint8_t>(index);
}

} // namespace fuzz
