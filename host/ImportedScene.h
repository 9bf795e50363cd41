#pragma once

// A scene of another 3-D program as the importer process hands it to the host: meshes of
// triangles, materials, the node tree, cameras, lights and one animation, in plain records of
// our own, and their byte form on the importer's pipe.
//
// The importer (`vorpane_import`) reads the file through Assimp in a process of its own and
// writes the scene with EncodeImportedScene; the host reads the bytes with DecodeImportedScene,
// which trusts nothing in them: every count is held to the bytes that are left before anything
// is allocated for it, every index to what it names, and a stream that ends early, holds more
// than its records or names a wrong version is refused. So a broken or hostile importer costs
// the host an error message, never its memory or its life.
//
// Byte form (little-endian; floats IEEE 754; a text is a u32 length and its bytes):
//
//     "VPIMPORT" u32 version (3) u8 kind
//     kind 0 (a scene):  u32 flags, materials, meshes, nodes, cameras, lights, animation, files,
//                        textures
//     kind 1 (refused):  text, the importer's reason
//     "END!"
//
// The records follow in the order of the structs below, field by field; each list is a u32
// count and its records (a file's or a texture's record is its name, a text). An optional array
// is a u8 (0 none, 1 present) and, when present, one element per vertex.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace host {

using Vec3 = std::array<float, 3>;

struct ImportedMaterial {
    enum : uint8_t { kDiffuse = 1, kAmbient = 2, kSpecular = 4, kShininess = 8 };
    uint8_t has = 0; ///< which of the values below the file gave
    Vec3 diffuse{};
    Vec3 ambient{};
    Vec3 specular{};
    float shininess = 0.0f; ///< the file's specular exponent
};

/// One triangle of a mesh: its corners (indices of the mesh's vertices) and which of its edges
/// (bit k: corner k to corner k + 1) border the polygon it was made from.
struct ImportedTriangle {
    std::array<uint32_t, 3> corner{};
    uint8_t visible = 0;
};

/// One texture-coordinate set of a mesh.
struct ImportedUvSet {
    uint32_t set = 0;         ///< the file's set number
    std::vector<Vec3> values; ///< one per vertex
};

struct ImportedMesh {
    uint32_t material = kNoMaterial; ///< index into the scene's materials, or kNoMaterial
    std::vector<Vec3> positions;
    std::vector<Vec3> normals; ///< one per vertex, or none
    std::vector<Vec3> colours; ///< colour set 0 (red, green, blue), one per vertex, or none
    std::vector<ImportedUvSet> uvSets;
    std::vector<ImportedTriangle> triangles;

    static constexpr uint32_t kNoMaterial = 0xFFFFFFFFu;
};

/// A node: listed after its parent, so a parent index is always below the node's own.
struct ImportedNode {
    std::string name;
    int32_t parent = -1; ///< index into the scene's nodes, or -1 for a node at the top
    std::array<float, 16>
        transform{}; ///< row-major, for column vectors (translation in the last column)
    std::vector<uint32_t> meshes; ///< indices into the scene's meshes
};

/// A camera, named after the node it sits on, in that node's space.
struct ImportedCamera {
    std::string name;
    Vec3 position{};
    Vec3 lookAt{};
    Vec3 up{};
    float horizontalFov = 0.0f;         ///< the whole angle, radians; perspective cameras
    float orthographicHalfWidth = 0.0f; ///< above 0 for an orthographic camera
    float clipNear = 0.0f;
    float clipFar = 0.0f;
    float aspect = 0.0f; ///< width by height; 0 when the file gives none
};

struct ImportedLight {
    enum Type : uint8_t { kPoint = 0, kDirectional = 1, kSpot = 2, kAmbient = 3 };
    std::string name;
    uint8_t type = kPoint;
    Vec3 colour{}; ///< colour times intensity, in the file's units
    Vec3 position{};
    Vec3 direction{};
    Vec3 up{};
    float innerCone = 0.0f; ///< half angles, radians
    float outerCone = 0.0f;
};

template <class V>
struct ImportedKey {
    double time = 0.0;
    V value{};
};

/// The keys of one animated node, by the node's name.
struct ImportedChannel {
    std::string node;
    std::vector<ImportedKey<Vec3>> positions;
    std::vector<ImportedKey<std::array<float, 4>>> rotations; ///< quaternions w, x, y, z
    std::vector<ImportedKey<Vec3>> scalings;
};

struct ImportedAnimation {
    double ticksPerSecond = 0.0;
    double duration = 0.0;
    std::vector<ImportedChannel> channels;
};

struct ImportedScene {
    enum : uint32_t {
        /// Light colours are photometric (candela for point and spot lights, lux for directional
        /// ones), as glTF gives them; otherwise they are the file's plain multipliers.
        kPhotometricLights = 1,
        /// The file's up axis is +Y (glTF, Collada as Assimp reads it, or a file whose reader
        /// says so); the host turns it to its own +Z as it builds the scene.
        kYUp = 2,
    };
    uint32_t flags = 0;
    std::vector<ImportedMaterial> materials;
    std::vector<ImportedMesh> meshes;
    std::vector<ImportedNode> nodes;
    std::vector<ImportedCamera> cameras;
    std::vector<ImportedLight> lights;
    std::vector<ImportedAnimation> animations; ///< the first animation of the file, or none
    /// Every file the reader opened to read the scene, the imported file among them, as
    /// absolute paths: a glTF's buffers, an OBJ's materials, textures the reader loaded. The host
    /// keeps them from the places a command writes, as it does the imported file.
    std::vector<std::string> files;
    /// The files the materials name as their textures (which the reader does not open), each
    /// once, as absolute paths: a name relative to the imported file's folder, as the reader
    /// finds its buffers and materials. Textures the file carries in itself are not among them.
    /// The host keeps them from the places a command writes too.
    std::vector<std::string> textures;
};

/// The byte form of a scene.
std::string EncodeImportedScene(const ImportedScene& scene);

/// The byte form of a refusal: the importer's reason, which the host shows.
std::string EncodeImportRefusal(const std::string& reason);

/// Reads the byte form. True with `scene` filled when it holds a whole, consistent scene; false
/// with `refusal` set when it holds the importer's reason; false with `error` saying what is
/// wrong with the bytes otherwise (`scene` is then left empty).
bool DecodeImportedScene(const uint8_t* data, size_t size, ImportedScene& scene,
                         std::string& refusal, std::string& error);

/// Whether `extension` (without its point, in lower case) is one of the formats the importer
/// reads: gltf, glb, fbx, obj, dae, 3ds, ply, stl.
bool IsImportExtension(const std::string& extension);

/// Whether the file name `path` ends in the extension of a format the importer reads (in any
/// case).
bool IsImportFileName(const std::string& path);

} // namespace host
