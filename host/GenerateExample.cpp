// Writes the bundled example into a folder (examples/ of the project):
//
//     vorpane_example <folder>     writes <folder>/primitives.glb and primitives.vpscene
//
// The glTF file is made from the host's primitives through Assimp's exporter.

#include "host/ExampleScene.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: vorpane_example <folder>\n");
        return 2;
    }
    const std::filesystem::path folder(argv[1]);
    std::error_code failure;
    std::filesystem::create_directories(folder, failure);
    if (failure) {
        std::fprintf(stderr, "vorpane_example: cannot create '%s': %s\n", argv[1],
                     failure.message().c_str());
        return 5;
    }
    std::string error;
    if (!host::WriteExampleGltf((folder / "primitives.glb").string(), error)) {
        std::fprintf(stderr, "vorpane_example: %s\n", error.c_str());
        return 5;
    }
    const std::string description = host::ExampleDescription("primitives.glb");
    std::ofstream out(folder / "primitives.vpscene", std::ios::binary);
    if (!out.write(description.data(), static_cast<std::streamsize>(description.size()))) {
        std::fprintf(stderr, "vorpane_example: cannot write the description\n");
        return 5;
    }
    return 0;
}
