#pragma once

// The bundled example: a few of the host's primitives written as a glTF file through Assimp's
// exporter, and a scene description that imports it and adds a camera, a light, the render
// settings and the plug-in's modifier. `vorpane_example` writes both into examples/.

#include <string>

namespace host {

/// Writes the example's glTF file (binary glTF) to `path`; false with `error` set on failure.
bool WriteExampleGltf(const std::string& path, std::string& error);

/// What of the example a file holds.
enum class ExampleParts { All, BoxAlone };

/// Writes the example's primitives, or its box alone, to `path` through Assimp's exporter of
/// `format` (its id: "glb2", "obj", "plyb", "stl", "collada", "3ds", "fbx", ...); false with
/// `error` set on failure. The fuzz targets of the import start from such files.
bool ExportExample(const std::string& path, const std::string& format, ExampleParts parts,
                   std::string& error);

/// The example's scene description, importing the glTF file named `gltfName` (relative to the
/// description's folder).
std::string ExampleDescription(const std::string& gltfName);

} // namespace host
