#pragma once

// The bundled example: a few of the host's primitives written as a glTF file through Assimp's
// exporter, and a scene description that imports it and adds a camera, a light, the render
// settings and the plug-in's modifier. `vorpane_example` writes both into examples/.

#include <string>

namespace host {

/// Writes the example's glTF file (binary glTF) to `path`; false with `error` set on failure.
bool WriteExampleGltf(const std::string& path, std::string& error);

/// The example's scene description, importing the glTF file named `gltfName` (relative to the
/// description's folder).
std::string ExampleDescription(const std::string& gltfName);

} // namespace host
